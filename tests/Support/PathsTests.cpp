/*
 * Checks the path helpers at two levels. The standardizePath cases are plain strings that need no
 * files, only a known HOME, while root confinement and the resource lookup run against directories
 * and symlinks built in temporary directories. Expected values for the confinement tests are built
 * from the real path of the temporary directory, because the resolver answers with links already
 * followed. The last test instead looks at the running test binary and the build folder around it,
 * so it depends on where the binary was built.
 */
#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace plivar {
namespace {

// HOME is process-wide state, so each test runs with a fixed value and the earlier one is put back
// afterwards.
class StandardizePathTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string before setenv runs, since the pointer from getenv
        // may not survive a change to the variable. The fixed HOME ends in a slash on purpose:
        // "~/" must still come out as "/home/tester", with no doubled or trailing slash.
        if (const char* home = std::getenv("HOME"))
            savedHome_ = home;
        ::setenv("HOME", "/home/tester/", 1);
    }
    void TearDown() override
    {
        // An unset HOME differs from an empty one, so an empty optional leads to unsetenv and not
        // to setting "".
        if (savedHome_)
            ::setenv("HOME", savedHome_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> savedHome_;
};

TEST_F(StandardizePathTest, NormalisesLexically)
{
    // A ".." at the root of an absolute path is dropped, so "/a/b/../../.." ends at "/". In a
    // relative path it has nothing to cancel and is kept: in "a/../.." the first ".." removes "a"
    // and the second remains. The tilde stands for HOME only as the whole first component, which
    // is why "~other/x" and "a/~/b" come back unchanged.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/a//b///c/", "/a/b/c"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/../a", "/a"},
        {"./a/", "a"},
        {"a/..", "."},
        {"a/../..", ".."},
        {"../../a/../b", "../../b"},
        {"~", "/home/tester"},
        {"~/", "/home/tester"},
        {"~/projects//site/../app", "/home/tester/projects/app"},
        {"~other/x", "~other/x"},
        {"a/~/b", "a/~/b"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(standardizePath(example.input), example.expected) << "input: \"" << example.input << "\"";
}

// A project root with a symlink farm around it:
//   base/root/src/app.tsx
//   base/root/src/nested/
//   base/root/link-in     -> base/root/src
//   base/root/deep-link   -> base/root/src/nested
//   base/root/link-out    -> base/outside
//   base/root/dangling    -> base/outside/not-yet
//   base/root/loop        -> base/root/loop
//   base/outside/secret
class ResolvedWithinRootTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The temporary directory may itself lie behind a symlink, and the expected strings would
        // then not match resolved results. With a null second argument realpath allocates its
        // result, which is freed once base holds a copy.
        char* real = ::realpath(directory.path().c_str(), nullptr);
        base = real;
        std::free(real);
        root = base + "/root";
        ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/src").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/src/nested").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((base + "/outside").c_str(), 0700), 0);
        writeFileAtomically(root + "/src/app.tsx", "export default 1;\n");
        writeFileAtomically(base + "/outside/secret", "secret\n");
        ASSERT_EQ(::symlink((root + "/src").c_str(), (root + "/link-in").c_str()), 0);
        ASSERT_EQ(::symlink((root + "/src/nested").c_str(), (root + "/deep-link").c_str()), 0);
        ASSERT_EQ(::symlink((base + "/outside").c_str(), (root + "/link-out").c_str()), 0);
        // symlink does not look at its target, so a link to a missing path and a link to itself
        // can both be created.
        ASSERT_EQ(::symlink((base + "/outside/not-yet").c_str(), (root + "/dangling").c_str()), 0);
        ASSERT_EQ(::symlink((root + "/loop").c_str(), (root + "/loop").c_str()), 0);
    }

    TempDirectory directory;
    std::string base;
    std::string root;
};

TEST_F(ResolvedWithinRootTest, FollowsLinksAndParentsLikeTheKernelAndRefusesEscapes)
{
    const std::optional<std::string> refused;
    // What counts is where the path ends, not what it passes through. For "link-out/../root/src"
    // the link leads to base/outside, ".." goes up to base, and root/src leads back inside, so it
    // is accepted. An absolute path is judged the same way: one under the root is returned,
    // "/etc/passwd" is refused.
    const struct {
        std::string relative;
        std::optional<std::string> expected;
    } cases[] = {
        {"src/app.tsx", root + "/src/app.tsx"},
        {"./src//app.tsx", root + "/src/app.tsx"},
        {"", root},
        {".", root},
        {"src/..", root},
        {"new/dir/file.txt", root + "/new/dir/file.txt"},
        {"link-in/app.tsx", root + "/src/app.tsx"},
        // ".." leaves the link's target, not the link: the kernel's answer.
        {"deep-link/../app.tsx", root + "/src/app.tsx"},
        {"link-out/../root/src", root + "/src"},
        {"..", refused},
        {"../outside/secret", refused},
        {"src/../../outside/secret", refused},
        {"link-out/secret", refused},
        {"link-out", refused},
        {"dangling", refused},
        {"loop/x", refused},
        // Not-yet-existing components are lexical; ".." back out of them
        // must still see the link that follows.
        {"missing/../link-out/secret", refused},
        {"missing/../src/app.tsx", root + "/src/app.tsx"},
        {root + "/src/app.tsx", root + "/src/app.tsx"},
        {"/etc/passwd", refused},
    };
    for (const auto& example : cases)
        EXPECT_EQ(resolvedWithinRoot(root, example.relative), example.expected) << "relative: " << example.relative;
}

TEST_F(ResolvedWithinRootTest, ComparesAgainstTheRealRoot)
{
    // The root is reached through an alias here, yet the answer must be spelled with the real
    // root. Comparing against the alias text would refuse every resolved path. A root that does
    // not exist gives no answer at all.
    ASSERT_EQ(::symlink(root.c_str(), (base + "/root-alias").c_str()), 0);
    EXPECT_EQ(resolvedWithinRoot(base + "/root-alias", "src/app.tsx"), root + "/src/app.tsx");
    EXPECT_EQ(resolvedWithinRoot(base + "/root-alias/", "../outside/secret"), std::nullopt);
    EXPECT_EQ(resolvedWithinRoot(base + "/no-such-root", "src/app.tsx"), std::nullopt);
}

// Only directories are created, not the executables, so the lookup has to work from the path text
// of the binary. Two layouts are accepted: share beside the binary's parent folder, as in
// prefix/bin, and share right beside the binary, as in bundle.
TEST(ResourcesDirectoryTest, FoundBesideTheBinaryOnly)
{
    TempDirectory directory;
    const std::string base = directory.path();
    // Creates each level in turn and ignores the result of mkdir, because a level such as "prefix"
    // already exists on the second call. For "prefix/share/plivar" the slices end at 6, 12 and 19,
    // and start becomes 20, which ends the loop.
    auto makeDirectories = [&](std::string relative) {
        std::string path = base;
        std::size_t start = 0;
        while (start < relative.size()) {
            // For the last component find returns npos, so it is capped at the length; otherwise
            // end + 1 would wrap to 0 and the loop would start over.
            const auto end = std::min(relative.find('/', start), relative.size());
            path += "/" + relative.substr(start, end - start);
            ::mkdir(path.c_str(), 0700);
            start = end + 1;
        }
    };
    makeDirectories("prefix/bin");
    makeDirectories("prefix/share/plivar");
    makeDirectories("bundle/share/plivar");
    makeDirectories("bare/bin");

    const struct {
        std::string executable;
        std::optional<std::string> expected;
    } cases[] = {
        {base + "/prefix/bin/plivar", base + "/prefix/share/plivar"},
        {base + "/bundle/plivar", base + "/bundle/share/plivar"},
        // A binary moved away from its resources finds none (never those of
        // the folder it was built from).
        {base + "/bare/bin/plivar", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(findResourcesDirectory(example.executable), example.expected) << "executable: " << example.executable;
}

TEST(ResourcesDirectoryTest, TheBuildFolderLeadsToTheEngineAndTheFixture)
{
    const auto executable = executablePath();
    ASSERT_TRUE(executable);
    // The leading slash makes the whole file name match, not just its ending.
    EXPECT_TRUE(executable->ends_with("/SupportUnitTests")) << *executable;
    const auto resources = resourcesDirectory();
    ASSERT_TRUE(resources);
    // The icons path climbs out with "..", so the icons folder has to be a sibling of the
    // resources folder.
    for (const char* file : {"engine/package.json", "fixture-workspace/src", "../icons/hicolor"})
        EXPECT_EQ(::access((*resources + "/" + file).c_str(), F_OK), 0) << *resources << "/" << file;
}

} // namespace
} // namespace plivar
