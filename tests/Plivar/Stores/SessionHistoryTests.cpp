/*
 * Exercises an undo and redo history in which edits are appended as pending checkpoints, committed
 * with before and after texts that land as files in a snapshot directory, walked with a cursor,
 * and turned into restore plans. Many cases share a fixture holding a temporary folder, one
 * history and a count of its change notifications; those on default directories, file names,
 * summaries and stale folders build what they need themselves. Assertions look both at the entry
 * list and at the directory on disk, because the two have to stay in step. Where setup already
 * raised notifications, the counter is set back to zero before the measured step.
 */
#include "Plivar/Stores/SessionHistory.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <dirent.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace plivar {
namespace {

using Snapshot = SessionHistory::Snapshot;
using Entry = SessionHistory::Entry;

// Only the element id varies, so tests can tell entries apart through `action.elementOid()`.
EditAction classEdit(const std::string& oid)
{
    return EditAction::ClassEdit {oid, "p-4", "p-2"};
}

// Sorted because readdir promises no order and callers compare whole vectors. A directory that
// cannot be opened gives an empty list, so an empty result alone does not prove that the folder
// exists.
std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    if (DIR* handle = ::opendir(directory.c_str())) {
        while (const dirent* item = ::readdir(handle)) {
            // Copied at once, since a later readdir call may overwrite the item it returned.
            const std::string name = item->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(handle);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type bits, so a private directory compares equal to 0700 and not 040700.
// After a failed lstat the zeroed struct makes the result 0, and the failure is recorded with the
// path.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// lstat looks at a link itself, so a link counts as present even when its target is gone.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A history whose snapshot directory lives in a private temporary folder.
class SessionHistoryTest : public testing::Test {
protected:
    // Default member initializers run before this body, so `history` is already built here.
    // Anything signalled during its own construction is therefore not counted.
    SessionHistoryTest() { history->changed.connect([this] { ++changes; }); }

    // A plain join that does not check the key, so tests can also name a file the history did not
    // write, such as stray.txt.
    std::string snapshotPath(const std::string& key) const { return history->rootDirectory() + "/" + key; }
    // An absent key records a failure and reads as empty text, so the test goes on without
    // dereferencing an empty optional.
    std::string snapshotContent(const std::optional<std::string>& key) const
    {
        EXPECT_TRUE(key.has_value());
        return key ? readTextFile(snapshotPath(*key)) : std::string();
    }
    // Appends and commits one checkpoint that changed `file` from `before` to `after`.
    void commitEdit(const std::string& oid, const std::string& file, const std::string& before,
        const std::string& after)
    {
        history->appendPending(classEdit(oid), std::nullopt, std::nullopt, {file});
        // The commit takes the oldest applied pending entry, so this completes the entry appended
        // above only if no earlier one is still pending. A failing ASSERT returns from this helper
        // alone; the calling test carries on.
        ASSERT_TRUE(history->commitOldestAppliedPendingEntry({{file, before}}, {{file, after}}));
    }

    // Must stay declared before `history`: its path is needed to construct the history, and since
    // members are destroyed in reverse order, the history goes while its parent folder still
    // exists.
    TempDirectory base;
    std::unique_ptr<SessionHistory> history = std::make_unique<SessionHistory>(base.filePath("snapshots"));
    int changes = 0;
};

TEST_F(SessionHistoryTest, StartsEmptyWithAPrivateDirectory)
{
    EXPECT_EQ(history->cursor(), 0u);
    EXPECT_TRUE(history->entries().empty());
    EXPECT_EQ(history->undoEntry(), std::nullopt);
    EXPECT_EQ(history->redoEntry(), std::nullopt);
    EXPECT_EQ(history->undoMenuTitle(), "Undo");
    EXPECT_EQ(history->redoMenuTitle(), "Redo");
    EXPECT_FALSE(history->hasPendingEntries());
    // The directory is made with the history, before any commit, and is open to its owner alone.
    EXPECT_EQ(modeOf(history->rootDirectory()), 0700u);
    EXPECT_TRUE(filesIn(history->rootDirectory()).empty());
}

TEST(SessionHistoryDirectoryTest, DefaultDirectoryIsPrivateAndRemovedWithTheHistory)
{
    // Declared outside the block so the path outlives the history and can be checked after its
    // destructor ran.
    std::string root;
    {
        SessionHistory history;
        root = history.rootDirectory();
        // Searching backwards from position 0 can match only at index 0, which makes this a
        // starts-with test.
        EXPECT_EQ(root.rfind(std::string(g_get_tmp_dir()) + "/plivar-session-history-", 0), 0u) << root;
        EXPECT_EQ(modeOf(root), 0700u);
        history.appendPending(classEdit("a"), std::nullopt, std::nullopt, {});
        history.commitOldestAppliedPendingEntry({{"a.tsx", "x"}}, {{"a.tsx", "y"}});
        // One checkpoint of one file stores two snapshots, its before text and its after text.
        EXPECT_EQ(filesIn(root).size(), 2u);
    }
    EXPECT_FALSE(exists(root));
}

TEST(SessionHistoryDirectoryTest, AGivenDirectoryThatExistedKeepsAllButOurFiles)
{
    TempDirectory given;
    writeFileAtomically(given.filePath("keep.txt"), "mine");
    {
        SessionHistory history(given.path());
        history.appendPending(classEdit("a"), std::nullopt, std::nullopt, {});
        history.commitOldestAppliedPendingEntry({{"a.tsx", "x"}}, {{"a.tsx", "y"}});
        // The user's keep.txt plus the two snapshots of one committed file.
        EXPECT_EQ(filesIn(given.path()).size(), 3u);
        history.clear();
        EXPECT_EQ(filesIn(given.path()), std::vector<std::string> {"keep.txt"});
        // This second checkpoint is left in place on purpose: clear() has dealt with the first, so
        // these files can only be removed by the destructor.
        history.appendPending(classEdit("b"), std::nullopt, std::nullopt, {});
        history.commitOldestAppliedPendingEntry({{"b.tsx", "x"}}, {{"b.tsx", "y"}});
    }
    EXPECT_EQ(filesIn(given.path()), std::vector<std::string> {"keep.txt"});
}

TEST_F(SessionHistoryTest, PendingEntriesTakeTheGivenTextsOrTheActionsOwn)
{
    history->appendPending(classEdit("a"), std::string("Update Classes on Card"), std::string("detail"), {"app/x.tsx"});
    history->appendPending(EditAction::Delete {"b"}, std::nullopt, std::nullopt, {});
    ASSERT_EQ(history->entries().size(), 2u);
    const Entry& first = history->entries()[0];
    EXPECT_EQ(first.label, "Update Classes on Card");
    EXPECT_EQ(first.detail, "detail");
    EXPECT_EQ(first.kind, EditActionKind::classEdit);
    EXPECT_EQ(first.phase, SessionHistory::EntryPhase::pending);
    EXPECT_EQ(first.touchedFiles, std::vector<std::string> {"app/x.tsx"});
    EXPECT_TRUE(first.snapshotReferences.empty());
    // A pending entry may already list touched files, but it holds no snapshots, so there is
    // nothing to restore from.
    EXPECT_FALSE(first.isRestorable());
    const Entry& second = history->entries()[1];
    EXPECT_EQ(second.label, "Delete Element");
    EXPECT_EQ(second.detail, "Removed b");
    EXPECT_EQ(second.kind, EditActionKind::delete_);
    EXPECT_NE(first.id, second.id);
    // The length of a UUID in text form: 32 hex digits and four hyphens.
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(history->cursor(), 2u);
    EXPECT_TRUE(history->hasPendingEntries());
    EXPECT_EQ(changes, 2);
}

// The cursor counts applied entries: the entry just before it is undone next, the entry at it is
// redone next. Three appends put it at 3; two undo moves bring it to 1, which leaves "Edit a" to
// undo and "Edit b" to redo.
TEST_F(SessionHistoryTest, CursorMovesAndMenuTitles)
{
    for (const char* oid : {"a", "b", "c"})
        history->appendPending(classEdit(oid), std::string("Edit ") + oid, std::nullopt, {});
    changes = 0;
    EXPECT_EQ(history->moveUndoCursor()->label, "Edit c");
    EXPECT_EQ(history->moveUndoCursor()->label, "Edit b");
    EXPECT_EQ(history->cursor(), 1u);
    EXPECT_EQ(history->undoEntry()->label, "Edit a");
    EXPECT_EQ(history->redoEntry()->label, "Edit b");
    EXPECT_EQ(history->undoMenuTitle(), "Undo Edit a");
    EXPECT_EQ(history->redoMenuTitle(), "Redo Edit b");
    EXPECT_EQ(changes, 2);

    // This move takes the cursor from 1 to 0. The next one finds nothing to undo, returns nullopt
    // and signals nothing, so the count ends at 3 and not 4.
    history->moveUndoCursor();
    EXPECT_EQ(history->moveUndoCursor(), std::nullopt);
    EXPECT_EQ(history->cursor(), 0u);
    EXPECT_EQ(changes, 3);
    // Three moves lead back from 0 to 3 and raise the count from 3 to 6; the extra move below
    // changes neither.
    for (int step = 0; step < 3; ++step)
        history->moveRedoCursor();
    EXPECT_EQ(history->moveRedoCursor(), std::nullopt);
    EXPECT_EQ(history->cursor(), 3u);
    EXPECT_EQ(changes, 6);
}

TEST_F(SessionHistoryTest, AppendingCutsTheRedoBranchWithItsSnapshotFiles)
{
    commitEdit("a", "app/a.tsx", "1", "2");
    commitEdit("b", "app/b.tsx", "3", "4");
    history->appendPending(classEdit("c"), std::nullopt, std::nullopt, {});
    // Copied rather than referenced, because the entry that owns these keys is dropped when the
    // branch is cut.
    const auto cutFiles = history->entries()[1].snapshotReferences[0];
    history->moveUndoCursor();
    history->moveUndoCursor();
    // Moving the cursor deletes nothing: both committed entries still hold two files each, and the
    // pending one has none.
    ASSERT_EQ(filesIn(history->rootDirectory()).size(), 4u);

    history->appendPending(classEdit("d"), std::nullopt, std::nullopt, {});
    // With the cursor at 1, the append drops "b" and "c" and puts "d" after "a", so two entries
    // remain and the cursor is 2.
    ASSERT_EQ(history->entries().size(), 2u);
    EXPECT_EQ(history->cursor(), 2u);
    EXPECT_EQ(*history->entries()[1].action.elementOid(), "d");
    EXPECT_FALSE(exists(snapshotPath(*cutFiles.beforeKey)));
    EXPECT_FALSE(exists(snapshotPath(*cutFiles.afterKey)));
    EXPECT_EQ(filesIn(history->rootDirectory()).size(), 2u);
}

// A commit names no entry and is matched by order alone, so callers have to commit in the order in
// which they appended.
TEST_F(SessionHistoryTest, CommitsTheOldestAppliedPendingEntryFirst)
{
    history->appendPending(classEdit("a"), std::nullopt, std::nullopt, {});
    history->appendPending(classEdit("b"), std::nullopt, std::nullopt, {});
    EXPECT_TRUE(history->commitOldestAppliedPendingEntry({{"a.tsx", "1"}}, {{"a.tsx", "2"}}));
    EXPECT_EQ(history->entries()[0].phase, SessionHistory::EntryPhase::committed);
    EXPECT_EQ(history->entries()[1].phase, SessionHistory::EntryPhase::pending);
    EXPECT_TRUE(history->commitOldestAppliedPendingEntry({{"b.tsx", "1"}}, {{"b.tsx", "2"}}));
    EXPECT_EQ(history->entries()[1].phase, SessionHistory::EntryPhase::committed);
    // No files were named when "b" was appended; the list comes from the paths handed to the
    // commit.
    EXPECT_EQ(history->entries()[1].touchedFiles, std::vector<std::string> {"b.tsx"});
    EXPECT_FALSE(history->hasPendingEntries());
    // With nothing pending the texts are refused and not written, so the folder keeps the four
    // files of "a" and "b".
    EXPECT_FALSE(history->commitOldestAppliedPendingEntry({{"c.tsx", "1"}}, {{"c.tsx", "2"}}));
    EXPECT_EQ(filesIn(history->rootDirectory()).size(), 4u);
}

TEST_F(SessionHistoryTest, PendingEntriesInTheRedoBranchAreNeverCommitted)
{
    commitEdit("a", "a.tsx", "1", "2");
    history->appendPending(classEdit("b"), std::nullopt, std::nullopt, {});
    // The cursor drops from 2 to 1, which puts the pending "b" in the redo branch. The entry
    // before the cursor is already committed, so there is nothing to commit.
    history->moveUndoCursor();
    EXPECT_FALSE(history->commitOldestAppliedPendingEntry({{"b.tsx", "1"}}, {{"b.tsx", "2"}}));
    history->moveUndoCursor();
    EXPECT_FALSE(history->commitOldestAppliedPendingEntry({{"b.tsx", "1"}}, {{"b.tsx", "2"}}));
    EXPECT_EQ(history->entries()[1].phase, SessionHistory::EntryPhase::pending);
    EXPECT_EQ(filesIn(history->rootDirectory()).size(), 2u);
    // This looks at the whole list, redo branch included, so it can be true while a commit still
    // returns false.
    EXPECT_TRUE(history->hasPendingEntries());
}

TEST_F(SessionHistoryTest, CommittingWritesExactPrivateSnapshotsAndKeepsIdentity)
{
    history->appendPending(classEdit("a"), std::string("Label"), std::string("Detail"), {"z.tsx"});
    // A copy, because the commit alters the stored entry and the identity checks below need its
    // earlier state.
    const Entry pending = history->entries()[0];
    // Carriage returns and a two-byte UTF-8 character would show up any newline conversion or
    // re-encoding, since the stored text has to match byte for byte.
    const std::string crlf = "line one\r\nl\xC3\xAFne two\r\n";
    changes = 0;
    ASSERT_TRUE(history->commitOldestAppliedPendingEntry(
        {{"z.tsx", crlf}, {"a/b.tsx", "same"}}, {{"z.tsx", crlf + "more\r\n"}, {"a/b.tsx", "same"}}));
    EXPECT_EQ(changes, 1);

    const Entry& entry = history->entries()[0];
    EXPECT_EQ(entry.id, pending.id);
    EXPECT_EQ(entry.label, "Label");
    EXPECT_EQ(entry.detail, "Detail");
    EXPECT_EQ(entry.createdAt, pending.createdAt);
    EXPECT_EQ(entry.action, pending.action);
    // The hint named only z.tsx; the commit replaces it with every path it was given, sorted.
    EXPECT_EQ(entry.touchedFiles, (std::vector<std::string> {"a/b.tsx", "z.tsx"}));
    ASSERT_EQ(entry.snapshotReferences.size(), 2u);
    EXPECT_EQ(entry.snapshotReferences[0].filePath, "a/b.tsx");
    EXPECT_EQ(entry.snapshotReferences[1].filePath, "z.tsx");
    EXPECT_EQ(snapshotContent(entry.snapshotReferences[1].beforeKey), crlf);
    EXPECT_EQ(snapshotContent(entry.snapshotReferences[1].afterKey), crlf + "more\r\n");
    // The unchanged file is kept but gets no summary.
    ASSERT_EQ(entry.changeSummaries.size(), 1u);
    EXPECT_EQ(entry.changeSummaries[0].filePath, "z.tsx");
    EXPECT_TRUE(entry.isRestorable());

    // A slash in the path becomes two underscores, followed by an uppercase UUID and the .txt
    // ending.
    const std::regex name("a__b\\.tsx-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.txt");
    EXPECT_TRUE(std::regex_match(*entry.snapshotReferences[0].beforeKey, name));
    // Each side gets a file of its own, even here where both texts are "same".
    EXPECT_NE(entry.snapshotReferences[0].beforeKey, entry.snapshotReferences[0].afterKey);
    for (const auto& file : filesIn(history->rootDirectory()))
        EXPECT_EQ(modeOf(snapshotPath(file)), 0600u) << file;
}

// A file that did not exist on one side of a write has no snapshot there: it
// is never recorded as empty text, and never restored as an empty file.
TEST_F(SessionHistoryTest, AMissingSideIsAbsentAndNeverRestoredAsAnEmptyFile)
{
    history->appendPending(classEdit("a"), std::nullopt, std::nullopt, {});
    ASSERT_TRUE(history->commitOldestAppliedPendingEntry(
        {{"deleted.tsx", "old body"}, {"emptied.tsx", "text"}, {"kept.tsx", ""}},
        {{"created.tsx", "new body"}, {"emptied.tsx", ""}, {"kept.tsx", "now"}}));
    const Entry entry = history->entries()[0];
    // References are sorted by path, which fixes the indexes used below: created, deleted,
    // emptied, kept.
    ASSERT_EQ(entry.snapshotReferences.size(), 4u);
    const auto& created = entry.snapshotReferences[0];
    const auto& deleted = entry.snapshotReferences[1];
    EXPECT_EQ(created.filePath, "created.tsx");
    EXPECT_EQ(created.beforeKey, std::nullopt);
    EXPECT_EQ(deleted.filePath, "deleted.tsx");
    EXPECT_EQ(deleted.afterKey, std::nullopt);
    // Two files each for emptied.tsx and kept.tsx, one each for created.tsx and deleted.tsx. An
    // existing but empty text still gets its file; an absent side gets none.
    EXPECT_EQ(filesIn(history->rootDirectory()).size(), 6u);

    using Step = SessionHistory::RestoreStep;
    // A plan keeps removals apart from writes. Undo removes created.tsx, which had no before side,
    // and writes the other three. Each step pairs the target text with the text of the opposite
    // side, where nullopt says that the file was absent there and an empty string says that it
    // existed without content.
    const auto undo = history->restorePlan(entry, RestoreDirection::undo);
    EXPECT_EQ(undo.removals, (std::vector<Step> {{{"created.tsx", ""}, std::string("new body")}}));
    EXPECT_EQ(undo.steps, (std::vector<Step> {
        {{"deleted.tsx", "old body"}, std::nullopt},
        {{"emptied.tsx", "text"}, std::string("")},
        // An empty file that existed is real content and is restored.
        {{"kept.tsx", ""}, std::string("now")},
    }));

    // The mirror image: deleted.tsx is now the removal, and created.tsx is written with no
    // opposite text.
    const auto redo = history->restorePlan(entry, RestoreDirection::redo);
    EXPECT_EQ(redo.removals, (std::vector<Step> {{{"deleted.tsx", ""}, std::string("old body")}}));
    EXPECT_EQ(redo.steps, (std::vector<Step> {
        {{"created.tsx", "new body"}, std::nullopt},
        {{"emptied.tsx", ""}, std::string("text")},
        {{"kept.tsx", "now"}, std::string("")},
    }));
    // The short form holds only the files to write. The removal of deleted.tsx does not appear in
    // it, so a caller that needs removals has to use the plan.
    EXPECT_EQ(history->restoreFiles(entry, RestoreDirection::redo),
        (std::vector<RestoreFile> {{"created.tsx", "new body"}, {"emptied.tsx", ""}, {"kept.tsx", "now"}}));

    // The diff still reads a missing side as empty text.
    ASSERT_EQ(entry.changeSummaries.size(), 4u);
    EXPECT_EQ(entry.changeSummaries[0].preview, "Added new body");
    EXPECT_EQ(entry.changeSummaries[1].preview, "Removed old body");
}

TEST_F(SessionHistoryTest, FilesWhoseSidesAreEqualAreNotRestored)
{
    commitEdit("a", "same.tsx", "unchanged", "unchanged");
    const Entry entry = history->entries()[0];
    // Restorable only says that snapshots are held. The plan can still be empty, because a file
    // with equal sides needs no write.
    EXPECT_TRUE(entry.isRestorable());
    EXPECT_TRUE(entry.changeSummaries.empty());
    EXPECT_TRUE(history->restoreFiles(entry, RestoreDirection::undo).empty());
    EXPECT_TRUE(history->restorePlan(entry, RestoreDirection::redo).steps.empty());
}

TEST_F(SessionHistoryTest, CheckpointsWithoutSnapshotsAreNotRestorable)
{
    history->appendPending(classEdit("a"), std::nullopt, std::nullopt, {"hint.tsx"});
    history->appendPending(classEdit("b"), std::nullopt, std::nullopt, {"other.tsx"});
    // Nothing resolved: committed, but there is nothing to write back.
    ASSERT_TRUE(history->commitOldestAppliedPendingEntry({}, {}));
    EXPECT_EQ(history->entries()[0].phase, SessionHistory::EntryPhase::committed);
    EXPECT_FALSE(history->entries()[0].isRestorable());
    // A commit with texts replaces the hinted files even when it was given none. The commit
    // without snapshots further down keeps its hint, as that is all that is known about the write.
    EXPECT_TRUE(history->entries()[0].touchedFiles.empty());

    // The engine wrote, the snapshots failed: committed so it is never sent
    // again, and marked as not restorable.
    changes = 0;
    ASSERT_TRUE(history->commitOldestAppliedPendingEntryWithoutSnapshots());
    const Entry entry = history->entries()[1];
    EXPECT_EQ(entry.phase, SessionHistory::EntryPhase::committed);
    EXPECT_FALSE(entry.isRestorable());
    EXPECT_EQ(entry.touchedFiles, std::vector<std::string> {"other.tsx"});
    // An entry without snapshots gives an empty plan instead of an error, so callers should ask
    // isRestorable() to tell this apart from a change with nothing to write.
    EXPECT_EQ(history->restorePlan(entry, RestoreDirection::undo), SessionHistory::RestorePlan {});
    EXPECT_TRUE(history->restoreFiles(entry, RestoreDirection::redo).empty());
    // The refused second call signals nothing, which keeps the count at 1.
    EXPECT_FALSE(history->commitOldestAppliedPendingEntryWithoutSnapshots());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(filesIn(history->rootDirectory()).empty());
}

TEST_F(SessionHistoryTest, DiscardingRemovesTheOldestAppliedPendingEntry)
{
    commitEdit("a", "a.tsx", "1", "2");
    history->appendPending(classEdit("b"), std::nullopt, std::nullopt, {});
    history->appendPending(classEdit("c"), std::nullopt, std::nullopt, {});
    changes = 0;
    // Skips the committed "a" and takes "b" out of the middle. The cursor drops from 3 to 2 along
    // with the list, so "c" still counts as applied.
    const auto discarded = history->discardOldestAppliedPendingEntry();
    ASSERT_TRUE(discarded);
    EXPECT_EQ(*discarded->action.elementOid(), "b");
    ASSERT_EQ(history->entries().size(), 2u);
    EXPECT_EQ(*history->entries()[1].action.elementOid(), "c");
    EXPECT_EQ(history->cursor(), 2u);
    EXPECT_EQ(changes, 1);

    history->moveUndoCursor(); // "c" now in the redo branch
    EXPECT_EQ(history->discardOldestAppliedPendingEntry(), std::nullopt);
    EXPECT_EQ(history->entries().size(), 2u);
}

TEST_F(SessionHistoryTest, AppendCommittedCutsTheRedoBranchFirst)
{
    commitEdit("a", "a.tsx", "1", "2");
    history->moveUndoCursor();
    const EditAction token = EditAction::DesignTokenUpdate {"t", "primary", "app/globals.css", {}, "#000", "#fff"};
    history->appendCommitted(token, std::nullopt, std::nullopt, {{"app/globals.css", "a"}}, {{"app/globals.css", "b"}});
    // The undone "a" is cut before the token edit is added, so one entry remains, and the two
    // files in the folder belong to the new entry.
    ASSERT_EQ(history->entries().size(), 1u);
    EXPECT_EQ(history->cursor(), 1u);
    const Entry& entry = history->entries()[0];
    EXPECT_EQ(entry.label, "Update Design Token");
    EXPECT_EQ(entry.detail, "primary in app/globals.css: #000 -> #fff");
    EXPECT_EQ(entry.phase, SessionHistory::EntryPhase::committed);
    EXPECT_EQ(filesIn(history->rootDirectory()).size(), 2u);

    // A failing write still cuts the branch and appends nothing.
    history->moveUndoCursor();
    changes = 0;
    EXPECT_THROW(history->appendCommitted(token, std::nullopt, std::nullopt, {{"x.css", "a"}, {"x.css", "b"}}, {}),
        HistoryError);
    EXPECT_TRUE(history->entries().empty());
    EXPECT_EQ(history->cursor(), 0u);
    // The one notification belongs to the cut. The append itself failed, because x.css came twice
    // with different contents.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(filesIn(history->rootDirectory()).empty());
}

// Each failing commit has to leave the entry, the notification count and the folder as they were,
// so that a later attempt can still succeed. The path with a NUL inside is built with an explicit
// length of 3, as a plain literal would end after "a".
TEST_F(SessionHistoryTest, AFailedCommitLeavesTheEntryPendingAndNoFiles)
{
    history->appendPending(classEdit("a"), std::nullopt, std::nullopt, {"a.tsx"});
    const Entry before = history->entries()[0];
    changes = 0;

    // The same path twice with different contents says nothing reliable.
    EXPECT_THROW(history->commitOldestAppliedPendingEntry({{"a.tsx", "1"}, {"a.tsx", "2"}}, {{"a.tsx", "3"}}),
        HistoryError);
    // A path that cannot name a file.
    EXPECT_THROW(history->commitOldestAppliedPendingEntry({{std::string("a\0b", 3), "1"}}, {}), HistoryError);
    // A folder open to other users is not written into.
    ASSERT_EQ(::chmod(history->rootDirectory().c_str(), 0755), 0);
    EXPECT_THROW(history->commitOldestAppliedPendingEntry({{"a.tsx", "1"}}, {{"a.tsx", "2"}}), HistoryError);
    // Put back so that the next case fails for its own reason and not because of the open mode.
    ASSERT_EQ(::chmod(history->rootDirectory().c_str(), 0700), 0);
    // Something else in the folder's place.
    ASSERT_TRUE(removeRecursively(history->rootDirectory()));
    // A plain file now stands at the directory's path, so the path exists but cannot hold
    // snapshots.
    writeFileAtomically(history->rootDirectory(), "not a folder");
    EXPECT_THROW(history->commitOldestAppliedPendingEntry({{"a.tsx", "1"}}, {{"a.tsx", "2"}}), HistoryError);

    // The whole entry is compared after four failed attempts: phase, hinted files and references
    // are all unchanged.
    EXPECT_EQ(history->entries()[0], before);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(::unlink(history->rootDirectory().c_str()), 0);
    // A folder that went missing is made again.
    EXPECT_TRUE(history->commitOldestAppliedPendingEntry({{"a.tsx", "1"}}, {{"a.tsx", "2"}}));
    EXPECT_EQ(modeOf(history->rootDirectory()), 0700u);
}

TEST_F(SessionHistoryTest, RestoringFailsWhenASnapshotIsMissingOrDamaged)
{
    commitEdit("a", "a.tsx", "before", "after");
    const Entry entry = history->entries()[0];
    const auto& reference = entry.snapshotReferences[0];

    // The bytes FF and FE never occur in valid UTF-8, so the snapshot is refused rather than
    // restored as damaged text.
    writeFileAtomically(snapshotPath(*reference.afterKey), "\xFF\xFE broken");
    EXPECT_THROW(history->restorePlan(entry, RestoreDirection::redo), HistoryError);

    ASSERT_EQ(::unlink(snapshotPath(*reference.beforeKey).c_str()), 0);
    // Caught by hand because the message is checked as well: it has to name the affected file.
    try {
        history->restoreFiles(entry, RestoreDirection::undo);
        FAIL() << "expected HistoryError";
    } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find("a.tsx"), std::string::npos) << error.what();
    }
    // The checkpoint still counts as applied after the failed attempts.
    EXPECT_EQ(history->cursor(), 1u);

    // A forged key cannot leave the snapshot folder.
    Entry forged = entry;
    // Keys are read from the entry passed in, so changing this copy is enough to reach the lookup,
    // while the stored entry stays as it was.
    forged.snapshotReferences[0].afterKey = "../outside.txt";
    EXPECT_THROW(history->restorePlan(forged, RestoreDirection::redo), HistoryError);
}

TEST_F(SessionHistoryTest, ClearEmptiesTheHistoryAndItsFolder)
{
    commitEdit("a", "a.tsx", "1", "2");
    history->appendPending(classEdit("b"), std::nullopt, std::nullopt, {});
    // The history made this folder itself, so clear() empties it completely, stray files included.
    // In a folder that existed beforehand, files that are not its own stay.
    writeFileAtomically(snapshotPath("stray.txt"), "left over");
    changes = 0;
    history->clear();
    EXPECT_TRUE(history->entries().empty());
    EXPECT_EQ(history->cursor(), 0u);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(exists(history->rootDirectory()));
    EXPECT_TRUE(filesIn(history->rootDirectory()).empty());
    // Clearing an empty history signals nothing, so the count stays at 1.
    history->clear();
    EXPECT_EQ(changes, 1);

    // Even with no entries left, clear() makes a missing folder again and gives it mode 0700.
    ASSERT_TRUE(removeRecursively(history->rootDirectory()));
    history->clear();
    EXPECT_EQ(modeOf(history->rootDirectory()), 0700u);
}

TEST(SessionHistoryNamesTest, SnapshotFileNames)
{
    const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
    // A slash turns into two underscores and a colon into one, while parentheses stay. In "C:/a:b"
    // the colon and slash together give three underscores, hence "C___a_b".
    const std::vector<std::pair<std::string, std::string>> cases {
        {"src/app/page.tsx", "src__app__page.tsx-" + uuid + ".txt"},
        {"app/(group)/page.tsx", "app__(group)__page.tsx-" + uuid + ".txt"},
        {"C:/a:b/c.tsx", "C___a_b__c.tsx-" + uuid + ".txt"},
        {"page.tsx", "page.tsx-" + uuid + ".txt"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(SessionHistory::snapshotFileName(path, uuid), name) << path;
}

TEST(SessionHistoryNamesTest, DeepPathsAreCappedWithAHash)
{
    const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
    std::string deep;
    // The 40 folders add up to 310 bytes: ten of 7 and thirty of 8, slashes included, with two
    // bytes for each accented letter. That is far beyond what a shortened name can hold.
    for (int level = 0; level < 40; ++level)
        deep += "d\xC3\xA9pt" + std::to_string(level) + "/";
    const std::string first = SessionHistory::snapshotFileName(deep + "page.tsx", uuid);
    const std::string second = SessionHistory::snapshotFileName(deep + "other.tsx", uuid);
    EXPECT_LE(first.size(), 160u);
    // The paths differ only in their last part, behind the cut, and share one id, so the
    // difference has to come from the hash.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("d\xC3\xA9pt0__d\xC3\xA9pt1__", 0), 0u);
    // A cut counted in bytes could split the two-byte letter, so the shortened name must still be
    // valid UTF-8.
    EXPECT_TRUE(g_utf8_validate(first.data(), static_cast<gssize>(first.size()), nullptr));
    // A path just at the limit is kept whole.
    const std::string limit(120, 'x');
    // 120 bytes of path, a hyphen, 36 characters of id and the ending make 161, so the bound of
    // 160 above holds for shortened names and not for this one.
    EXPECT_EQ(SessionHistory::snapshotFileName(limit, uuid), limit + "-" + uuid + ".txt");

    TempDirectory base;
    SessionHistory history(base.filePath("h"));
    history.appendPending(classEdit("a"), std::nullopt, std::nullopt, {});
    ASSERT_TRUE(history.commitOldestAppliedPendingEntry({{deep + "page.tsx", "a"}}, {{deep + "page.tsx", "b"}}));
    // The full path comes from the entry's reference, since the shortened file name no longer
    // contains it.
    EXPECT_EQ(history.restoreFiles(history.entries()[0], RestoreDirection::undo),
        (std::vector<RestoreFile> {{deep + "page.tsx", "a"}}));
}

TEST(SessionHistorySummaryTest, Summaries)
{
    using Summary = SessionHistory::FileChangeSummary;
    // The two lengths sit on either side of the preview limit: 48 characters are shown whole,
    // while 49 are cut to 45 plus three dots, which is 48 again.
    const std::string line48(48, 'a');
    const std::string line49(49, 'b');
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        Summary expected;
    };
    const std::vector<Case> cases {
        {"one line replaced", "a\nb\nc", "a\nB\nc", {"f", 2, 1, "b -> B", "b", "B", {"b"}, {"B"}}},
        {"line added at the end", "a", "a\nx", {"f", 2, 1, "Added x", std::nullopt, "x", {}, {"x"}}},
        {"line removed", "a\nb\nc", "a\nc", {"f", 2, 1, "Removed b", "b", std::nullopt, {"b"}, {}}},
        {"indentation only", "a\n  x\nc", "a\n    x\nc", {"f", 2, 1, "Changed x", "x", "x", {"x"}, {"x"}}},
        {"blank lines only", "a\n\nc", "a\n  \n\nc", {"f", 2, 1, std::nullopt, std::nullopt, std::nullopt, {}, {}}},
        {"two blank lines added", "a\nc", "a\n \n\t\nc",
            {"f", 2, 2, std::nullopt, std::nullopt, std::nullopt, {}, {}}},
        {"trailing newline added", "a", "a\n", {"f", 2, 1, std::nullopt, std::nullopt, std::nullopt, {}, {}}},
        {"from nothing", "", "x\ny", {"f", 1, 2, "Added x", std::nullopt, "x", {}, {"x", "y"}}},
        {"carriage returns stay on their lines", "a\r\nb\r\n", "a\r\nc\r\n",
            {"f", 2, 1, "b -> c", "b", "c", {"b"}, {"c"}}},
        {"48 characters shown whole", "x", line48, {"f", 1, 1, "x -> " + line48, "x", line48, {"x"}, {line48}}},
        {"49 characters cut to 45", "x", line49,
            {"f", 1, 1, "x -> " + std::string(45, 'b') + "...", "x", line49, {"x"}, {line49}}},
        {"snippets keep three meaningful lines", "top\nend", "top\n one\n\n two\nthree\nfour\nfive\nend",
            {"f", 2, 6, "Added one", std::nullopt, "one", {}, {"one", "two", "three"}}},
        {"prefix and suffix never overlap", "a\na", "a\na\na", {"f", 3, 1, "Added a", std::nullopt, "a", {}, {"a"}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SessionHistory::summarizeChange("f", testCase.before, testCase.after), testCase.expected);
    }
    // Equal texts give no summary at all, unlike a change in blank lines, which gives one without
    // a preview.
    EXPECT_EQ(SessionHistory::summarizeChange("f", "same", "same"), std::nullopt);
}

TEST(SessionHistorySummaryTest, JsonForms)
{
    const SessionHistory::FileChangeSummary summary {"app/page.tsx", 3, 2, "a -> b", "a", std::nullopt, {"a"}, {}};
    const Json encoded = encodeJson(summary);
    // An absent optional, here the after preview, leaves its key out, while an empty snippet is
    // still written as an empty array.
    EXPECT_EQ(encoded, Json::parse(R"({"filePath":"app/page.tsx","startLine":3,"changedLineCount":2,
        "preview":"a -> b","beforePreview":"a","beforeSnippet":["a"],"afterSnippet":[]})"));
    EXPECT_EQ(decodeJson<SessionHistory::FileChangeSummary>(encoded), summary);
    EXPECT_THROW(decodeJson<SessionHistory::FileChangeSummary>(Json::parse(R"({"filePath":"f","startLine":1})")),
        DecodingError);

    const SessionHistory::SnapshotReference created {"new.tsx", std::nullopt, "new.tsx-K.txt"};
    // The missing before side leaves its key out, so decoding brings back an absent side and not
    // an empty key.
    EXPECT_EQ(encodeJson(created), Json::parse(R"({"filePath":"new.tsx","afterKey":"new.tsx-K.txt"})"));
    EXPECT_EQ(decodeJson<SessionHistory::SnapshotReference>(encodeJson(created)), created);

    EXPECT_EQ(toString(SessionHistory::EntryPhase::pending), "pending");
    EXPECT_EQ(toString(SessionHistory::EntryPhase::committed), "committed");
    EXPECT_EQ(parseEnum<SessionHistory::EntryPhase>("committed"), SessionHistory::EntryPhase::committed);
}

TEST(SessionHistoryDirectoryTest, StaleDirectoriesOfGoneProcessesAreRemoved)
{
    TempDirectory parent;
    // A live history's directory name carries this process's id and start time.
    SessionHistory live;
    const std::string liveName = live.rootDirectory().substr(live.rootDirectory().rfind('/') + 1);
    const std::string prefix(SessionHistory::directoryPrefix);
    const std::string pid = std::to_string(::getpid());
    // Cuts out the start time between the hyphen after the process id and the last hyphen. With a
    // prefix of length P, id 1234 and start 5678, it begins at P + 5, the last hyphen is at P + 9,
    // and the length is 4.
    const std::string ownStart = liveName.substr(prefix.size() + pid.size() + 1,
        liveName.rfind('-') - prefix.size() - pid.size() - 1);

    const std::string alive = prefix + pid + "-" + ownStart + "-abcdef";
    // Linux does not hand out process ids this high, so no running process can own this name. The
    // link and the file below use such ids too, so only their type can spare them.
    const std::string gone = prefix + "999999999-5-abcdef";
    const std::string reused = prefix + pid + "-1" + ownStart + "-abcdef"; // same pid, other start
    // Carries the prefix, but what follows is not an id, a start time and a suffix, so it has to
    // be left alone.
    const std::string foreign = prefix + "notours";
    const std::string link = prefix + "999999998-5-abcdef";
    const std::string file = prefix + "999999997-5-abcdef";
    for (const auto& name : {alive, gone, reused, foreign})
        ASSERT_EQ(::mkdir(parent.filePath(name).c_str(), 0700), 0);
    // Gives the stale folder content, so removing it has to work on a folder that is not empty.
    writeFileAtomically(parent.filePath(gone + "/snapshot.txt"), "x");
    TempDirectory target;
    ASSERT_EQ(::symlink(target.path().c_str(), parent.filePath(link).c_str()), 0);
    writeFileAtomically(parent.filePath(file), "x");

    auto removed = SessionHistory::removeStaleDirectories(parent.path());
    // Both lists are sorted because the order in which folders are found is not part of the
    // contract.
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected {parent.filePath(gone), parent.filePath(reused)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    std::vector<std::string> left {alive, file, foreign, link};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(filesIn(parent.path()), left);
    // The link was neither followed nor removed, so the folder it points to is still there.
    EXPECT_TRUE(exists(target.path()));
}

} // namespace
} // namespace plivar
