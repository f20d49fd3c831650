// Reading project files for history snapshots, on real files: a file is
// either absent (left out) or read whole; anything in between fails.

#include "Plivar/Stores/SnapshotReader.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plivar {
namespace {

class SessionHistorySnapshotTest : public testing::Test {
protected:
    SessionHistorySnapshotTest()
    {
        ::mkdir(project.filePath("app").c_str(), 0755);
        writeFileAtomically(project.filePath("app/page.tsx"), pageSource);
    }

    void write(const std::string& relative, const std::string& content)
    {
        writeFileAtomically(project.filePath(relative), content);
    }

    TempDirectory project;
    TempDirectory elsewhere;
    const std::string pageSource = "export default function Page() {\r\n  return <main>caf\xC3\xA9</main>;\r\n}\r\n";
};

TEST_F(SessionHistorySnapshotTest, ReadsExistingFilesWholeAndLeavesMissingOnesOut)
{
    const auto snapshots = readSnapshots(project.path(), {"app/page.tsx", "app/new.tsx", "nowhere/deep/x.tsx"});
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0], (SessionHistory::Snapshot {"app/page.tsx", pageSource}));
    EXPECT_EQ(readProjectFileForSnapshot(project.path(), "app/new.tsx"), std::nullopt);

    // Empty and NUL-holding files are real, valid content.
    write("empty.tsx", "");
    write("nul.txt", std::string("a\0b", 3));
    EXPECT_EQ(readProjectFileForSnapshot(project.path(), "empty.tsx"), std::string());
    EXPECT_EQ(readProjectFileForSnapshot(project.path(), "nul.txt"), std::string("a\0b", 3));
    // Paths that pass through the project's own symlinks stay inside it.
    ASSERT_EQ(::symlink("app", project.filePath("linked").c_str()), 0);
    EXPECT_EQ(readProjectFileForSnapshot(project.path(), "linked/page.tsx"), pageSource);
}

TEST_F(SessionHistorySnapshotTest, FilesThatExistButCannotBeReadFail)
{
    write("latin1.tsx", "caf\xE9");
    ::mkdir(project.filePath("folder.tsx").c_str(), 0755);
    ASSERT_EQ(::symlink("missing-target.tsx", project.filePath("dangling.tsx").c_str()), 0);
    ASSERT_EQ(::mkfifo(project.filePath("pipe.tsx").c_str(), 0600), 0);
    writeFileAtomically(elsewhere.filePath("secret.txt"), "secret");
    ASSERT_EQ(::symlink(elsewhere.filePath("secret.txt").c_str(), project.filePath("escape.tsx").c_str()), 0);
    writeFileAtomically(project.filePath("../outside-" + std::to_string(::getpid()) + ".tsx"), "x");

    const std::vector<std::string> failing {
        "latin1.tsx",   // not UTF-8
        "folder.tsx",   // not a regular file
        "dangling.tsx", // something is there, nothing can be read
        "pipe.tsx",     // would block an ordinary read
        "escape.tsx",   // leads out of the project
        "../outside-" + std::to_string(::getpid()) + ".tsx",
        elsewhere.filePath("secret.txt"),
        "",
    };
    for (const auto& path : failing) {
        SCOPED_TRACE(path);
        try {
            readSnapshots(project.path(), {"app/page.tsx", path});
            ADD_FAILURE() << "expected HistoryError";
        } catch (const HistoryError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    ::unlink(project.filePath("../outside-" + std::to_string(::getpid()) + ".tsx").c_str());
}

// Root reads a file whatever its mode, so the read runs in a child process
// that gives up root first, as a user's editor runs.
TEST_F(SessionHistorySnapshotTest, AFileWithoutReadPermissionFails)
{
    write("private.tsx", "x");
    ASSERT_EQ(::chmod(project.filePath("private.tsx").c_str(), 0), 0);
    ASSERT_EQ(::chmod(project.path().c_str(), 0711), 0); // an unprivileged user may pass through to it
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr uid_t nobody = 65534;
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                std::_Exit(3);
            try {
                readSnapshots(project.path(), {"private.tsx"});
            } catch (const HistoryError& error) {
                const bool namesIt = std::string(error.what()).find("private.tsx") != std::string::npos;
                std::_Exit(namesIt ? 0 : 2);
            }
            std::_Exit(1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SessionHistorySnapshotTest, AMissingProjectFolderFails)
{
    EXPECT_THROW(readSnapshots(project.filePath("gone"), {"app/page.tsx"}), HistoryError);
}

TEST_F(SessionHistorySnapshotTest, ReadsOnAWorkerAndKeepsTheErrorType)
{
    const auto snapshots = runUntilComplete(readSnapshotsInBackground(project.path(), {"app/page.tsx", "new.tsx"}));
    EXPECT_EQ(snapshots, (std::vector<SessionHistory::Snapshot> {{"app/page.tsx", pageSource}}));

    write("latin1.tsx", "caf\xE9");
    EXPECT_THROW(runUntilComplete(readSnapshotsInBackground(project.path(), {"latin1.tsx"})), HistoryError);
}

// The save path as the editing store walks it: an edit that creates a file
// leaves no before-snapshot, so undo never writes an empty file over it, and
// redo brings back exactly what the engine wrote.
TEST_F(SessionHistorySnapshotTest, AnEditThatCreatesAFileRoundTripsWithoutEmptyRestores)
{
    TempDirectory snapshots;
    SessionHistory history(snapshots.filePath("h"));
    const std::vector<std::string> files {"app/page.tsx", "components/Card.tsx"};
    history.appendPending(EditAction::CopyPaste {"s", "p", {}, "div", {}, {}}, std::nullopt, std::nullopt, {});

    const auto before = readSnapshots(project.path(), files);
    ::mkdir(project.filePath("components").c_str(), 0755);
    write("components/Card.tsx", "export function Card() {}\n");
    write("app/page.tsx", pageSource + "// pasted\n");
    const auto after = readSnapshots(project.path(), files);
    ASSERT_TRUE(history.commitOldestAppliedPendingEntry(before, after));

    const auto entry = history.entries()[0];
    const auto undo = history.restorePlan(entry, RestoreDirection::undo);
    EXPECT_EQ(undo.steps.size(), 1u);
    EXPECT_EQ(undo.steps[0].file, (RestoreFile {"app/page.tsx", pageSource}));
    EXPECT_EQ(undo.steps[0].expectedContent, pageSource + "// pasted\n");
    ASSERT_EQ(undo.removals.size(), 1u);
    EXPECT_EQ(undo.removals[0].file.file, "components/Card.tsx");
    EXPECT_EQ(undo.removals[0].expectedContent, "export function Card() {}\n");
    EXPECT_EQ(history.restoreFiles(entry, RestoreDirection::redo),
        (std::vector<RestoreFile> {{"app/page.tsx", pageSource + "// pasted\n"},
            {"components/Card.tsx", "export function Card() {}\n"}}));
}

} // namespace
} // namespace plivar
