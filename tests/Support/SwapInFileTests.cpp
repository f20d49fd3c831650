/*
 * Exercises swapInIfHolding, which puts an incoming file at a target path only if the target holds
 * the expected text. The tests steer it through two optional callables: one is told of each moment
 * between the steps, so a test can act as another program exactly there, and the other is asked
 * whether the swap is still wanted. Each test then checks the outcome together with what both
 * paths hold, because the incoming path may end up with the displaced text, with its own text, or
 * with nothing.
 */
#include "Support/SwapInFile.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace plivar {
namespace {

// How an editor saves: a new file renamed over the old.
void saveAsAnEditor(const std::string& path, const std::string& text)
{
    // The rename gives the target a new inode, which an overwrite in place would not. The
    // ".editor~" name keeps this file apart from the incoming one. A failed ASSERT here returns
    // from this helper only, and the calling test goes on.
    writeFileAtomically(path + ".editor~", text, WriteDurability::runningSystem);
    ASSERT_EQ(::rename((path + ".editor~").c_str(), path.c_str()), 0);
}

// lstat does not follow links, so a dangling link still counts as present. Any lstat failure
// counts as absent.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The order of the members matters: target and incoming are initialised from dir, so dir must come
// first. Both paths lie in one directory and so on one file system, which a rename between them
// would need.
struct Files {
    TempDirectory dir;
    std::string target = dir.filePath("page.tsx");
    std::string incoming = dir.filePath("incoming.tmp");
    Files()
    {
        writeFileAtomically(target, "old", WriteDurability::runningSystem);
        writeFileAtomically(incoming, "new", WriteDurability::runningSystem);
    }
};

TEST(SwapInFileTest, TheNewFileGoesInWhileTheTargetHoldsWhatTheChangeWasBuiltFromAndThePathIsNeverEmpty)
{
    Files files;
    // Collects each moment at which the path was missing, so a failure can be traced to a step.
    // The enum is stored as its number to give readable text.
    std::vector<std::string> absent;
    const auto outcome = swapInIfHolding(files.incoming, files.target, "old", [&](SwapInMoment moment) {
        if (!exists(files.target))
            absent.push_back(std::to_string(static_cast<int>(moment)));
    });
    EXPECT_EQ(outcome, SwapInOutcome::swappedIn);
    EXPECT_TRUE(absent.empty());
    EXPECT_EQ(readTextFile(files.target), "new");
    EXPECT_EQ(readTextFile(files.incoming), "old") << "what the target held, for the caller to remove";
}

TEST(SwapInFileTest, ATargetThatHoldsSomethingElseOrIsGoneIsLeftAlone)
{
    {
        Files files;
        saveAsAnEditor(files.target, "saved by the editor");
        EXPECT_EQ(swapInIfHolding(files.incoming, files.target, "old"), SwapInOutcome::heldOther);
        EXPECT_EQ(readTextFile(files.target), "saved by the editor");
    }
    {
        Files files;
        ::unlink(files.target.c_str());
        // A plain try block is used because the error code is checked too, not just the exception
        // type. FAIL is reached only if the call returns normally.
        try {
            swapInIfHolding(files.incoming, files.target, "old");
            FAIL() << "swapped into a file that is gone";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOENT);
        }
        EXPECT_FALSE(exists(files.target));
        EXPECT_EQ(readTextFile(files.incoming), "new");
    }
}

// A FIFO would hold a reader until a writer comes, a link leads elsewhere,
// a folder is no source: each is refused before anything is swapped, and
// stays where it is.
TEST(SwapInFileTest, AnythingButARegularFileAtTheTargetIsRefusedAndLeftAlone)
{
    // Each maker runs after the target has been unlinked, so the name is free for it. The linked
    // file holds exactly "old": if the link were followed, the comparison would succeed, so this
    // case shows that the kind of file decides.
    const std::vector<std::pair<const char*, std::function<void(const Files&)>>> cases = {
        {"a FIFO", [](const Files& f) { ASSERT_EQ(::mkfifo(f.target.c_str(), 0600), 0); }},
        {"a link to a file that holds the expected bytes",
         [](const Files& f) {
             writeFileAtomically(f.dir.filePath("elsewhere"), "old", WriteDurability::runningSystem);
             ASSERT_EQ(::symlink(f.dir.filePath("elsewhere").c_str(), f.target.c_str()), 0);
         }},
        {"a folder", [](const Files& f) { ASSERT_EQ(::mkdir(f.target.c_str(), 0700), 0); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        Files files;
        ::unlink(files.target.c_str());
        make(files);
        struct stat before {};
        // The inode is taken before and after the call to show that the same object is still
        // there, not a replacement of the same kind. lstat reads the link's own inode, not that of
        // the file it leads to.
        ASSERT_EQ(::lstat(files.target.c_str(), &before), 0);
        EXPECT_THROW(swapInIfHolding(files.incoming, files.target, "old"), NotARegularFile);
        struct stat after {};
        ASSERT_EQ(::lstat(files.target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(readTextFile(files.incoming), "new");
    }
}

// Unwanted right before the swap, or by the time it is done: the target
// holds what it held either way.
TEST(SwapInFileTest, ASwapNobodyWantsAnyMoreChangesNothing)
{
    for (const int wantedTimes : {0, 1}) {
        SCOPED_TRACE(wantedTimes);
        Files files;
        int asked = 0;
        // The post-increment makes the first wantedTimes answers yes and the next one no. With 0
        // the first question is refused and asked ends at 1. With 1 the first is granted, the
        // second refused, and asked ends at 2. The empty braces pass no moment callback.
        const auto outcome = swapInIfHolding(files.incoming, files.target, "old", {}, [&] { return asked++ < wantedTimes; });
        EXPECT_EQ(outcome, SwapInOutcome::abandoned);
        EXPECT_EQ(asked, wantedTimes + 1);
        EXPECT_EQ(readTextFile(files.target), "old");
        // The incoming file is checked only for the refusal before the swap, where it must still
        // hold its own text.
        if (wantedTimes == 0) {
            EXPECT_EQ(readTextFile(files.incoming), "new");
        }
    }
}

// Another program saves at moments between the steps (the n-th time that
// moment comes); whatever it saved last is in place at the end, and nothing
// of ours is left beside it.
TEST(SwapInFileTest, SavesAnotherProgramMakesWhileTheFileIsSwappedInAreKeptTheNewestInPlace)
{
    using Save = std::pair<std::pair<SwapInMoment, int>, std::string>;
    // A save is keyed by a moment and by which arrival at that moment it belongs to, counted from
    // 1.
    struct Case {
        const char* when;
        std::vector<Save> saves;
        SwapInOutcome outcome;
    };
    // The outcome turns on the first save. If it lands before the swap, the target no longer holds
    // "old" and the result is heldOther, whatever is saved later. If it lands only after the swap,
    // the swap itself was right and the result is swappedIn, although the editor's text is what
    // remains. The last save in each row carries the same text, so one check after the call serves
    // all rows.
    const std::vector<Case> cases = {
        {"over the new file once it is in: a later save", {{{SwapInMoment::afterSwap, 1}, "saved by the editor"}},
         SwapInOutcome::swappedIn},
        {"just before the swap", {{{SwapInMoment::beforeSwap, 1}, "saved by the editor"}}, SwapInOutcome::heldOther},
        {"before the swap, and again over the new file",
         {{{SwapInMoment::beforeSwap, 1}, "an older save"}, {{SwapInMoment::afterSwap, 1}, "saved by the editor"}},
         SwapInOutcome::heldOther},
        {"before the swap, and again before the swap back",
         {{{SwapInMoment::beforeSwap, 1}, "an older save"}, {{SwapInMoment::beforeSwapBack, 1}, "saved by the editor"}},
         SwapInOutcome::heldOther},
        // The third save gets the inode number our file had, were ours not held open.
        {"before the swap, and before each of two swaps back",
         {{{SwapInMoment::beforeSwap, 1}, "an older save"},
          {{SwapInMoment::beforeSwapBack, 1}, "a newer save"},
          {{SwapInMoment::beforeSwapBack, 2}, "saved by the editor"}},
         SwapInOutcome::heldOther},
        {"before the swap, and right after the swap back",
         {{{SwapInMoment::beforeSwap, 1}, "an older save"}, {{SwapInMoment::afterSwapBack, 1}, "saved by the editor"}},
         SwapInOutcome::heldOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        Files files;
        std::map<SwapInMoment, int> seen;
        const auto outcome = swapInIfHolding(files.incoming, files.target, "old", [&](SwapInMoment moment) {
            // A missing map entry starts at 0, so the first arrival gives 1 and the second 2,
            // which is how a row can pick the second beforeSwapBack. The map is new for each case,
            // so counts do not carry over.
            const int nth = ++seen[moment];
            for (const auto& [at, text] : c.saves) {
                if (at == std::pair(moment, nth))
                    saveAsAnEditor(files.target, text);
            }
        });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(readTextFile(files.target), "saved by the editor");
        // After swappedIn the incoming path is left out of the check, since it may hold the
        // displaced text for the caller to remove.
        if (outcome == SwapInOutcome::heldOther) {
            EXPECT_FALSE(exists(files.incoming));
        }
    }
}

} // namespace
} // namespace plivar
