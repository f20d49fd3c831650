/*
 * Checks the lifetime of a temporary directory on the real file system: private on creation,
 * removed with its contents on destruction, and owned by one object at a time across moves.
 */
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace plivar {
namespace {

// Uses lstat so that a leftover link counts as existing even if its target is gone.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

TEST(TempDirectoryTest, IsPrivateAndRemovedWithItsContentsButNotLinkTargets)
{
    TempDirectory outside;
    const std::string keep = outside.filePath("keep.txt");
    writeFileAtomically(keep, "must survive");

    // Declared outside the block so that the path can still be checked after the directory object
    // is destroyed.
    std::string path;
    {
        TempDirectory directory("plivar-test-XXXXXX");
        path = directory.path();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        ASSERT_EQ(::mkdir(directory.filePath("nested").c_str(), 0700), 0);
        writeFileAtomically(directory.filePath("nested/file.txt"), "x");
        // Both links lead into the other temporary directory. A removal that followed them would
        // delete keep.txt, which is checked after the block.
        ASSERT_EQ(::symlink(keep.c_str(), directory.filePath("link-to-file").c_str()), 0);
        ASSERT_EQ(::symlink(outside.path().c_str(), directory.filePath("link-to-dir").c_str()), 0);
    }
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(readTextFile(keep), "must survive");
}

TEST(TempDirectoryTest, MovingTransfersOwnership)
{
    // The optional lets the test destroy the moved-from object at a chosen point, while second
    // still owns the directory.
    std::optional<TempDirectory> first(std::in_place);
    const std::string firstPath = first->path();
    TempDirectory second(std::move(*first));
    EXPECT_TRUE(first->path().empty());
    first.reset();
    EXPECT_TRUE(exists(firstPath)) << "a moved-from object removes nothing";

    TempDirectory third;
    const std::string thirdPath = third.path();
    third = std::move(second);
    EXPECT_FALSE(exists(thirdPath)) << "assignment releases the directory it held";
    EXPECT_EQ(third.path(), firstPath);
}

} // namespace
} // namespace plivar
