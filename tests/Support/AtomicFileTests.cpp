/*
 * Checks file writing and reading against a real temporary directory, looking at the contents, the
 * permission bits and the directory listing after each operation. The listing matters as much as
 * the contents, since it reveals a temp file left behind by a write that succeeded or failed. The
 * tests cover replacing a file, creating one only if its name is free, and telling a missing file
 * from an empty or unreadable one.
 */
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

namespace plivar {
namespace {

class AtomicFileTest : public testing::Test {
protected:
    // Lists the names in a directory that must exist, without the "." and ".." entries.
    std::vector<std::string> entries(const std::string& path) const
    {
        std::vector<std::string> names;
        DIR* dir = ::opendir(path.c_str());
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        // readdir returns names in no set order, so they are sorted to let ElementsAre compare
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }

    mode_t modeOf(const std::string& path) const
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Masks off the file type bits and keeps the permissions along with the setuid, setgid and
        // sticky bits.
        return info.st_mode & 07777;
    }

    TempDirectory directory;
};

// A write that leaves the flushing to the kernel must look the same to
// readers as one that flushes.
constexpr WriteDurability kDurabilities[] = {WriteDurability::powerLoss, WriteDurability::runningSystem};

TEST_F(AtomicFileTest, WritesAndReplacesWholeContentsLeavingNoTempFile)
{
    for (const auto durability : kDurabilities) {
        const std::string path = directory.filePath("settings.json");
        writeFileAtomically(path, "first version, rather long\n", durability);
        // The second text is shorter than the first, so overwriting in place without truncating
        // would leave old bytes at the end. The explicit length of 12 (5 + 1 + 6) keeps the
        // embedded null byte, which a plain C string would stop at.
        writeFileAtomically(path, std::string("short\0binary", 12), durability);

        EXPECT_EQ(readTextFile(path), std::string("short\0binary", 12));
        EXPECT_THAT(entries(directory.path()), ElementsAre("settings.json"));
        ::unlink(path.c_str());
    }
}

TEST_F(AtomicFileTest, KeepsTheModeOfAReplacedFileAndUsesTheUmaskForANewOne)
{
    const std::string existing = directory.filePath("script.sh");
    writeFileAtomically(existing, "#!/bin/sh\n");
    // 0750 has execute bits, which no umask could produce from the usual 0666 for a new file, so
    // finding it afterwards proves that the mode was carried over.
    ASSERT_EQ(::chmod(existing.c_str(), 0750), 0);
    writeFileAtomically(existing, "#!/bin/sh\necho hi\n");
    EXPECT_EQ(modeOf(existing), 0750u);
    writeFileAtomically(existing, "#!/bin/sh\necho bye\n", WriteDurability::runningSystem);
    EXPECT_EQ(modeOf(existing), 0750u);

    // The umask belongs to the whole process, so it is put back right after the write. With 027 a
    // new file gets 0666 & ~027 = 0640.
    const mode_t previous = ::umask(027);
    writeFileAtomically(directory.filePath("new.txt"), "x");
    ::umask(previous);
    EXPECT_EQ(modeOf(directory.filePath("new.txt")), 0640u) << "mkstemp's 0600 must not leak into new files";
}

TEST_F(AtomicFileTest, AFailedWriteNamesThePathAndLeavesNothingBehind)
{
    // The parent directory does not exist, so the write fails early. The error must name the path
    // the caller asked for, whatever temp name was tried.
    const std::string missingDirectory = directory.filePath("no-such-dir/file.txt");
    try {
        writeFileAtomically(missingDirectory, "data");
        FAIL() << "expected std::system_error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_THAT(error.what(), HasSubstr(missingDirectory));
    }

    // rename() cannot put a file over a directory; the temp file must go.
    const std::string occupied = directory.filePath("occupied");
    ASSERT_EQ(::mkdir(occupied.c_str(), 0700), 0);
    try {
        writeFileAtomically(occupied, "data");
        FAIL() << "expected std::system_error";
    } catch (const std::system_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(occupied));
    }
    // Only the directory that blocked the rename may remain, and it must still be empty, so no
    // temp file was left beside it or inside it.
    EXPECT_THAT(entries(directory.path()), ElementsAre("occupied"));
    EXPECT_TRUE(entries(occupied).empty());
}

TEST_F(AtomicFileTest, AnExclusiveCreateNeverReplacesWhatHoldsTheName)
{
    const std::string path = directory.filePath("plivar.deb");
    const mode_t previous = ::umask(027);
    const bool created = createFileExclusively(path, std::string("new\0package", 11));
    ::umask(previous);
    ASSERT_TRUE(created);
    EXPECT_EQ(readTextFile(path), std::string("new\0package", 11));
    EXPECT_EQ(modeOf(path), 0640u);

    // A file, a folder and a dangling link all hold their name.
    ASSERT_EQ(::mkdir(directory.filePath("folder.deb").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("missing-target", directory.filePath("dangling.deb").c_str()), 0);
    for (const char* name : {"plivar.deb", "folder.deb", "dangling.deb"}) {
        SCOPED_TRACE(name);
        // What counts is whether the name is taken, not what it leads to. The dangling link is the
        // telling case: a check that followed links would find nothing there and go on to create
        // the target.
        EXPECT_FALSE(createFileExclusively(directory.filePath(name), "other bytes"));
    }
    EXPECT_EQ(readTextFile(path), std::string("new\0package", 11));
    // readlink adds no terminator. The zeroed buffer and the size reduced by one guarantee a null
    // byte at the end.
    char target[64] = {};
    ASSERT_GT(::readlink(directory.filePath("dangling.deb").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "missing-target");
    EXPECT_NE(::access(directory.filePath("missing-target").c_str(), F_OK), 0) << "nothing was written through the link";
    EXPECT_THAT(entries(directory.path()), ElementsAre("dangling.deb", "folder.deb", "plivar.deb"))
        << "no temp file is left";

    // Writers racing for one name: exactly one wins, and the file is its whole.
    const std::string raced = directory.filePath("raced.deb");
    std::vector<std::thread> writers;
    std::atomic<int> winner {-1};
    for (int i = 0; i < 8; ++i)
        writers.emplace_back([&, i] {
            // Each writer fills 64 KiB with its own letter, so writer 2 writes only 'c'. A file
            // mixed from two writers could not equal any single writer's text.
            if (createFileExclusively(raced, std::string(64 * 1024, static_cast<char>('a' + i)))) {
                // exchange returns the previous value, which is -1 for the first winner. A second
                // winner would find the first one's index there and fail the check.
                EXPECT_EQ(winner.exchange(i), -1);
            }
        });
    for (auto& writer : writers)
        writer.join();
    ASSERT_GE(winner.load(), 0);
    EXPECT_EQ(readTextFile(raced), std::string(64 * 1024, static_cast<char>('a' + winner.load())));
}

TEST_F(AtomicFileTest, MissingIsNotEmpty)
{
    const std::string missing = directory.filePath("absent.txt");
    const std::string empty = directory.filePath("empty.txt");
    writeFileAtomically(empty, "");

    // A missing file reads as nullopt and an empty one as an empty string, so callers can tell the
    // two apart. The throwing variant reports the missing file as FileMissing, with the path and
    // ENOENT.
    EXPECT_EQ(readTextFileIfPresent(missing), std::nullopt);
    EXPECT_EQ(readTextFileIfPresent(empty), std::optional<std::string>(""));
    EXPECT_EQ(readTextFile(empty), "");
    try {
        readTextFile(missing);
        FAIL() << "expected FileMissing";
    } catch (const FileMissing& error) {
        EXPECT_EQ(error.path(), missing);
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_THAT(error.what(), HasSubstr(missing));
    }

    // Other failures are errors, not "missing".
    try {
        readTextFile(directory.path());
        FAIL() << "expected std::system_error";
    } catch (const FileMissing&) {
        FAIL() << "a directory is not a missing file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EISDIR);
    }
}

// Project folders are not ours: a FIFO where a port file or package.json
// should be must fail the read, not block it until some writer turns up.
TEST_F(AtomicFileTest, AFifoIsRefusedInsteadOfBlockingTheRead)
{
    const std::string fifo = directory.filePath("engine.port");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The unary plus turns each lambda into a plain function pointer. That gives both the same
    // type, which the braced list needs, so one loop covers both read functions.
    for (const auto& read : {+[](const std::string& path) { (void)readTextFileIfPresent(path); },
             +[](const std::string& path) { (void)readTextFile(path); }}) {
        try {
            // Nobody opens the FIFO for writing, so a blocking open would hang here; merely
            // reaching a handler is part of the proof.
            read(fifo);
            FAIL() << "expected std::system_error";
        } catch (const FileMissing&) {
            FAIL() << "a FIFO is not a missing file";
        } catch (const std::system_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(fifo));
        }
    }
}

} // namespace
} // namespace plivar
