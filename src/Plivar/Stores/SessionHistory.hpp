#pragma once
// The checkpoints of the open project session, and the snapshot files that
// let undo and redo write source files back.
//
// Every edit becomes one `Entry`. The first `cursor()` entries are applied;
// the rest form the redo branch, the next one to redo first. A new checkpoint
// is only ever added at the end, after the redo branch has been cut off.
// An entry is born `pending` (applied in the canvas, queued for saving) and
// becomes `committed` once the engine has written it; a committed entry
// holds, for each file the write touched, the names of two snapshot files in
// `rootDirectory()`: the file's whole text before and after the write.
//
// What "absent" means here, and why it matters: a file that did not exist on
// one side of a write has no snapshot file on that side (its key is none),
// never an empty one. Restoring that side therefore never writes an empty
// file over real content; the restore plan lists such paths apart
// (`RestorePlan::removals`): the editing store removes the file itself, and
// only while it still holds what the step left there.
// A committed entry without a single snapshot (no touched file could be
// resolved, or the snapshots failed after the engine had already written)
// is not restorable: `Entry::isRestorable()` is false and undo and redo must
// not send an empty restore for it.
//
// The snapshot directory is private: created 0700 (under the system's
// temporary directory unless one is given), its files 0600 and written
// atomically, emptied by `clear()` when a project closes and removed when the
// history is destroyed (a directory handed in that already existed keeps
// everything but the history's own files). Directories left behind by a crashed run of ours are
// removed when a history with the default directory is created. Snapshot
// file names are the path with "/" as "__" and ":" as "_", cut to a bounded
// length with a hash of the whole path when it is long, then "-", a fresh
// upper-case UUID and ".txt", so every file of every checkpoint is distinct.
//
// `changed` is emitted once per operation that changed `entries()` or
// `cursor()`, and not otherwise. Main thread only; the file operations are
// synchronous. Snapshot failures throw HistoryError with a user-readable
// message.

#include "Plivar/Models/EditAction.hpp"
#include "Plivar/Models/RestoreFile.hpp"
#include "Support/Json.hpp"
#include "Support/TempDirectory.hpp"

#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// A snapshot could not be taken, written or read back.
class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which side of a committed checkpoint is restored: undo writes the
// before-contents, redo the after-contents.
enum class RestoreDirection {
    undo,
    redo,
};

class SessionHistory {
public:
    using EntryKind = EditActionKind;
    using RestoreFile = plivar::RestoreFile;

    enum class EntryPhase {
        pending,
        committed,
    };

    // One file's whole text as the engine names it (relative to the project).
    struct Snapshot {
        std::string filePath;
        std::string content;
        bool operator==(const Snapshot&) const = default;
    };

    // The snapshot file names of one touched path; none for a side on which
    // the file did not exist.
    struct SnapshotReference {
        std::string filePath;
        std::optional<std::string> beforeKey;
        std::optional<std::string> afterKey;
        bool operator==(const SnapshotReference&) const = default;
    };

    // A line diff of one changed file, for the history list.
    struct FileChangeSummary {
        std::string filePath;
        // 1-based first differing line.
        std::int64_t startLine = 1;
        // The larger of the changed line counts before and after, at least 1.
        std::int64_t changedLineCount = 1;
        std::optional<std::string> preview;
        // First meaningful changed line on each side, trimmed, not shortened.
        std::optional<std::string> beforePreview;
        std::optional<std::string> afterPreview;
        // Up to three meaningful changed lines on each side, trimmed.
        std::vector<std::string> beforeSnippet;
        std::vector<std::string> afterSnippet;
        bool operator==(const FileChangeSummary&) const = default;
    };

    struct Entry {
        std::string id;
        EntryKind kind;
        std::string label;
        std::optional<std::string> detail;
        std::chrono::system_clock::time_point createdAt;
        EditAction action;
        EntryPhase phase;
        // Pending: the files the edit is expected to touch. Committed: the
        // sorted paths of its snapshots (or the expected files, when it was
        // committed without snapshots).
        std::vector<std::string> touchedFiles;
        // One per touched path, sorted by path; empty while pending.
        std::vector<SnapshotReference> snapshotReferences;
        // One per touched path whose content changed; empty while pending.
        std::vector<FileChangeSummary> changeSummaries;

        bool isPending() const { return phase == EntryPhase::pending; }
        // Committed with at least one snapshot: undo and redo can write its
        // files back through the engine.
        bool isRestorable() const { return phase == EntryPhase::committed && !snapshotReferences.empty(); }

        bool operator==(const Entry&) const = default;
    };

    // One file an undo or redo step writes back (or, in `removals`, the
    // file's path and an empty content).
    struct RestoreStep {
        RestoreFile file;
        // What the file should hold before the step (the other side of the
        // checkpoint); none when it should not exist. A file that differs
        // was changed outside the application since.
        std::optional<std::string> expectedContent;
        bool operator==(const RestoreStep&) const = default;
    };

    struct RestorePlan {
        // In path order. Paths whose two sides are equal are left out: there
        // is nothing to write.
        std::vector<RestoreStep> steps;
        // Paths that did not exist on the restored side (a file the edit
        // created, undone): never written as empty files (an empty file is
        // not the same as no file) but removed, with the content the other
        // side left there to check before removing.
        std::vector<RestoreStep> removals;
        bool operator==(const RestorePlan&) const = default;
    };

    // Without a directory: a fresh private directory under the system's
    // temporary directory, after removing stale ones of ours. With one: that
    // directory, created 0700 with missing parents when it does not exist.
    // A directory that cannot be created is not an error here; the first
    // snapshot write reports it.
    explicit SessionHistory(std::optional<std::string> rootDirectory = std::nullopt);
    // Removes the snapshot directory the history created, with everything in
    // it; in a directory it was given, only its own snapshot files.
    ~SessionHistory();
    SessionHistory(const SessionHistory&) = delete;
    SessionHistory& operator=(const SessionHistory&) = delete;

    // --- State
    const std::vector<Entry>& entries() const { return entries_; }
    // Number of applied entries, 0 … entries().size().
    std::size_t cursor() const { return cursor_; }
    const std::string& rootDirectory() const { return rootDirectory_; }
    // Any entry pending, applied or in the redo branch.
    bool hasPendingEntries() const;
    std::optional<Entry> undoEntry() const;
    std::optional<Entry> redoEntry() const;
    // "Undo " + the label of undoEntry(), or "Undo"; likewise for redo.
    std::string undoMenuTitle() const;
    std::string redoMenuTitle() const;

    // --- Checkpoints
    // Cuts the redo branch and appends a pending entry; an absent label or
    // detail takes the action's own. The cursor moves to the end.
    void appendPending(EditAction action, std::optional<std::string> label, std::optional<std::string> detail,
        std::vector<std::string> touchedFiles);

    // Writes the snapshot files and commits the oldest applied pending
    // entry. Returns false, writing nothing, when there is none (pending
    // entries in the redo branch are never committed). Throws HistoryError
    // when a path is named twice with different contents, is empty or holds
    // a NUL, or a file cannot be written; the entry then stays pending and
    // the files of this attempt are removed.
    bool commitOldestAppliedPendingEntry(const std::vector<Snapshot>& beforeSnapshots,
        const std::vector<Snapshot>& afterSnapshots);

    // Commits the oldest applied pending entry with no snapshots, for an edit
    // the engine has written whose snapshots could not be taken: the entry is
    // then not restorable, and the edit is never sent again. False when there
    // is no such entry.
    bool commitOldestAppliedPendingEntryWithoutSnapshots();

    // Removes the oldest applied pending entry (the checkpoint of an edit the
    // engine refused for good) and lowers the cursor past it. None when there
    // is no such entry.
    std::optional<Entry> discardOldestAppliedPendingEntry();

    // Cuts the redo branch (first, even when the write then fails), writes
    // the snapshots and appends a committed entry at the end. Throws as
    // commitOldestAppliedPendingEntry; then nothing is appended.
    void appendCommitted(EditAction action, std::optional<std::string> label, std::optional<std::string> detail,
        const std::vector<Snapshot>& beforeSnapshots, const std::vector<Snapshot>& afterSnapshots);

    // --- Cursor
    // Return the entry stepped over; none and no change at either end.
    std::optional<Entry> moveUndoCursor();
    std::optional<Entry> moveRedoCursor();

    // --- Restoring
    // Reads both snapshot sides of every reference of `entry`. Throws
    // HistoryError when a snapshot file is missing or not UTF-8. Empty for an
    // entry that is not restorable.
    RestorePlan restorePlan(const Entry& entry, RestoreDirection direction) const;
    // The files of restorePlan(): what the engine's restore request carries.
    std::vector<RestoreFile> restoreFiles(const Entry& entry, RestoreDirection direction) const;

    // Empties the history and deletes its snapshot files; a directory the
    // history created is emptied whole and stays, re-created when missing.
    void clear();

    // --- Pure helpers
    // None when the texts are equal. A missing side is passed as "".
    static std::optional<FileChangeSummary> summarizeChange(const std::string& filePath, std::string_view before,
        std::string_view after);
    static std::optional<std::string> firstMeaningfulLine(const std::vector<std::string_view>& lines);
    static std::vector<std::string> snippetLines(const std::vector<std::string_view>& lines);
    // The snapshot file name for `filePath` with the given UUID text.
    static std::string snapshotFileName(std::string_view filePath, std::string_view uuid);

    // Removes the directories under `parent` that a history of a process no
    // longer running left behind: only directories named by this class,
    // owned by this user and not symlinks. Returns the paths removed.
    static std::vector<std::string> removeStaleDirectories(const std::string& parent);
    static constexpr std::string_view directoryPrefix = "plivar-session-history-";

    sigc::signal<void()> changed;

private:
    struct WrittenCheckpoint {
        std::vector<std::string> paths;
        std::vector<SnapshotReference> references;
        std::vector<FileChangeSummary> summaries;
    };

    Entry makeEntry(EditAction action, std::optional<std::string> label, std::optional<std::string> detail) const;
    // Index of the oldest pending entry among the applied ones.
    std::optional<std::size_t> oldestAppliedPendingIndex() const;
    // True when it removed anything.
    bool truncateRedoBranch();
    WrittenCheckpoint writeCheckpoint(const std::vector<Snapshot>& beforeSnapshots,
        const std::vector<Snapshot>& afterSnapshots);
    void writeSnapshotFile(const std::string& key, const std::string& filePath, const std::string& content);
    std::optional<std::string> readSnapshotFile(const std::optional<std::string>& key, const std::string& filePath) const;
    void removeSnapshotFile(const std::string& key) const noexcept;
    // Creates the directory when missing and checks it is private to us.
    void ensureDirectory() const;

    std::vector<Entry> entries_;
    std::size_t cursor_ = 0;
    std::string rootDirectory_;
    // Holds the default directory.
    std::optional<TempDirectory> ownedDirectory_;
    // The history made the directory (the default one, or a given one that
    // did not exist): it empties it whole and removes it at the end. In a
    // directory it was given, it only ever removes its own files.
    bool createdDirectory_ = false;
};

template <>
struct EnumStrings<SessionHistory::EntryPhase> {
    static constexpr std::array entries {
        std::pair { SessionHistory::EntryPhase::pending, std::string_view("pending") },
        std::pair { SessionHistory::EntryPhase::committed, std::string_view("committed") },
    };
};

// Keys are the field names; absent optionals are left out.
void fromJson(const Json& json, SessionHistory::SnapshotReference& value);
Json toJson(const SessionHistory::SnapshotReference& value);
void fromJson(const Json& json, SessionHistory::FileChangeSummary& value);
Json toJson(const SessionHistory::FileChangeSummary& value);

} // namespace plivar
