/*
 * Keeps a linear undo history of edits and stores, on disk, the text of the touched files before
 * and after them. `cursor_` splits `entries_`: those below it are applied, those from it on can be
 * redone, and adding an entry first cuts the redo part off. An entry is either added pending and
 * settled later, oldest first, or added already committed. Committing with snapshots writes one
 * file for each side of a path and a short diff summary. Restoring reads these files back into a
 * plan of writes and removals, which the caller carries out. The snapshot folder is a temporary
 * one or one the caller names, and cleanup depends on who created it.
 */
#include "Plivar/Stores/SessionHistory.hpp"

#include "Plivar/Models/UserCharacters.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Identifiers.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace plivar {

namespace {

std::string errnoText(int error)
{
    return g_strerror(error);
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks since
// boot. Together with the pid it names one process, also after pid reuse.
std::optional<std::string> processStartTime(const std::string& pid)
{
    gchar* contents = nullptr;
    gsize length = 0;
    const std::string path = "/proc/" + pid + "/stat";
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return std::nullopt;
    const std::string stat(contents, length);
    g_free(contents);
    // The command name (field 2) may hold spaces and parentheses; the fields
    // after it start past the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // The first token after the parenthesis is field 3, so the loop counts from there. In "42 (a
    // b) S 1 ..." the first round reads "S", the second "1", and the twentieth reads field 22.
    std::size_t position = close + 1;
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        while (position < stat.size() && stat[position] == ' ')
            ++position;
        const auto end = stat.find(' ', position);
        field = stat.substr(position, end == std::string::npos ? std::string::npos : end - position);
        // Text that ends before field 22 gives no start time. Only field 22 itself may run to the
        // end, so `position` is never used again after it becomes npos.
        if (end == std::string::npos && index < 22)
            return std::nullopt;
        position = end;
    }
    if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return field;
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    // The result holds at least one line: "" gives one empty line, and "a\n" gives "a" and "". The
    // views point into `text`, which must outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, newline - start));
        start = newline + 1;
    }
}

std::string shortPreview(const std::string& line)
{
    return shortenedText(line, 49, 45);
}

// Each side's content by path. Naming a path twice is accepted only with the
// same content: otherwise the snapshot would not say what the file held.
std::map<std::string, std::string> contentsByPath(const std::vector<SessionHistory::Snapshot>& snapshots)
{
    std::map<std::string, std::string> byPath;
    for (const auto& snapshot : snapshots) {
        if (snapshot.filePath.empty())
            throw HistoryError("A history snapshot has no file path.");
        if (snapshot.filePath.find('\0') != std::string::npos)
            throw HistoryError("A history snapshot names a file path with a NUL character.");
        // `emplace` leaves an existing entry as it is, so `existing->second` is still the first
        // content and can be compared with the second.
        const auto [existing, inserted] = byPath.emplace(snapshot.filePath, snapshot.content);
        if (!inserted && existing->second != snapshot.content)
            throw HistoryError("The history snapshots name " + snapshot.filePath + " twice with different contents.");
    }
    return byPath;
}

// Keys are names inside the snapshot directory, never paths.
bool isPlainFileName(const std::string& key)
{
    // References can also be read from JSON, so a key need not come from `snapshotFileName`. This
    // test keeps reading and deleting to direct children of the snapshot folder.
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos
        && key.find('\0') == std::string::npos;
}

} // namespace

// --- Construction

SessionHistory::SessionHistory(std::optional<std::string> rootDirectory)
{
    if (rootDirectory) {
        rootDirectory_ = std::move(*rootDirectory);
        struct stat info {};
        // Only a folder that was absent and then made here counts as created, because that flag
        // later permits removing it whole. A failure is not reported here; `ensureDirectory` tries
        // again at the first write.
        if (::lstat(rootDirectory_.c_str(), &info) != 0 && errno == ENOENT) {
            if (g_mkdir_with_parents(rootDirectory_.c_str(), 0700) == 0)
                createdDirectory_ = true;
        }
        return;
    }

    const char* temporary = g_get_tmp_dir();
    // Folders left by ended runs are cleared before this run adds its own.
    removeStaleDirectories(temporary);
    const std::string pid = std::to_string(::getpid());
    const std::string started = processStartTime("self").value_or("0");
    // `removeStaleDirectories` takes this name apart again, so the order of prefix, pid, start
    // time and six final characters must stay the same in both places.
    const std::string nameTemplate = std::string(directoryPrefix) + pid + "-" + started + "-XXXXXX";
    try {
        ownedDirectory_.emplace(nameTemplate);
        rootDirectory_ = ownedDirectory_->path();
        createdDirectory_ = true;
    } catch (const std::system_error&) {
        // Reported by the first snapshot write, which finds no directory.
        rootDirectory_ = std::string(temporary) + "/" + std::string(directoryPrefix) + pid + "-" + started + "-"
            + randomUUID();
    }
}

SessionHistory::~SessionHistory()
{
    if (ownedDirectory_)
        return; // TempDirectory removes it
    // A folder that existed before this object is never removed whole; for it only the files named
    // by the entries are deleted.
    if (createdDirectory_) {
        removeRecursively(rootDirectory_);
        return;
    }
    // A directory we were given and did not create: take back only our files.
    for (const auto& entry : entries_) {
        for (const auto& reference : entry.snapshotReferences) {
            if (reference.beforeKey)
                removeSnapshotFile(*reference.beforeKey);
            if (reference.afterKey)
                removeSnapshotFile(*reference.afterKey);
        }
    }
}

std::vector<std::string> SessionHistory::removeStaleDirectories(const std::string& parent)
{
    std::vector<std::string> removed;
    // Without /proc no process can be shown to be gone; remove nothing.
    if (!processStartTime("self"))
        return removed;
    DIR* directory = ::opendir(parent.c_str());
    if (!directory)
        return removed;
    // Names are gathered first and the folder closed before anything is deleted, so the listing is
    // not changed while it is being read.
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(directory)) {
        const std::string_view name(item->d_name);
        if (name.starts_with(directoryPrefix))
            names.emplace_back(name);
    }
    ::closedir(directory);

    for (const auto& name : names) {
        // <prefix><pid>-<start time>-<six random characters>
        const std::string_view rest = std::string_view(name).substr(directoryPrefix.size());
        // For a rest of "812-90417-aB3xYz" the dashes are at 3 and 9. That gives pid "812", start
        // time "90417" and 16 - 9 - 1 = 6 final characters.
        const auto firstDash = rest.find('-');
        if (firstDash == std::string_view::npos)
            continue;
        const auto secondDash = rest.find('-', firstDash + 1);
        if (secondDash == std::string_view::npos)
            continue;
        const std::string pid(rest.substr(0, firstDash));
        const std::string started(rest.substr(firstDash + 1, secondDash - firstDash - 1));
        // A name of any other shape is left alone. Demanding digits also means that the pid put
        // into the /proc path is a plain number.
        if (!isDigits(pid) || !isDigits(started) || rest.size() - secondDash - 1 != 6)
            continue;

        const std::string path = parent + "/" + name;
        struct stat info {};
        // `lstat` looks at the entry itself, so a link to a folder does not pass as one. Folders
        // of other users are skipped too.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A running process with the same pid is the owner only if it started at the same time. If
        // pid 812 now started at 120500 and the name says 90417, the number was reused and the
        // folder is stale.
        const auto running = processStartTime(pid);
        if (running && *running == started)
            continue; // its owner is alive
        // Only folders that were really removed are returned; one that resists stays for a later
        // run to try.
        if (removeRecursively(path))
            removed.push_back(path);
    }
    return removed;
}

void SessionHistory::ensureDirectory() const
{
    struct stat info {};
    if (::lstat(rootDirectory_.c_str(), &info) != 0) {
        // `errno` is saved at once because the folder creation below sets it anew. The message
        // then names the step that failed: the creation when the folder was absent, otherwise the
        // first `lstat`.
        const int error = errno;
        if (error != ENOENT || g_mkdir_with_parents(rootDirectory_.c_str(), 0700) != 0)
            throw HistoryError("Could not create the history folder " + rootDirectory_ + ": "
                + errnoText(error == ENOENT ? errno : error));
        // The first call failed and filled nothing in, so the new folder is examined again to give
        // the checks below real data.
        if (::lstat(rootDirectory_.c_str(), &info) != 0)
            throw HistoryError("Could not create the history folder " + rootDirectory_ + ": " + errnoText(errno));
    }
    // As `lstat` does not follow links, a link is refused even when it leads to a folder.
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
        throw HistoryError("The history folder " + rootDirectory_ + " is not a folder; snapshots are not written there.");
    // The mask picks the group and other permission bits: 0700 leaves 0 and passes, while 0755
    // leaves 055 and is refused. The same holds for a folder the caller named.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        throw HistoryError("The history folder " + rootDirectory_
            + " is open to other users; snapshots are not written there.");
}

// --- State

bool SessionHistory::hasPendingEntries() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.isPending(); });
}

std::optional<SessionHistory::Entry> SessionHistory::undoEntry() const
{
    // `cursor_` counts the applied entries. With three entries and a cursor of 2, undo offers
    // index 1 and redo offers index 2; at 0 there is nothing to undo, at 3 nothing to redo.
    if (cursor_ == 0)
        return std::nullopt;
    return entries_[cursor_ - 1];
}

std::optional<SessionHistory::Entry> SessionHistory::redoEntry() const
{
    if (cursor_ >= entries_.size())
        return std::nullopt;
    return entries_[cursor_];
}

std::string SessionHistory::undoMenuTitle() const
{
    return cursor_ > 0 ? "Undo " + entries_[cursor_ - 1].label : std::string("Undo");
}

std::string SessionHistory::redoMenuTitle() const
{
    return cursor_ < entries_.size() ? "Redo " + entries_[cursor_].label : std::string("Redo");
}

// --- Checkpoints

SessionHistory::Entry SessionHistory::makeEntry(EditAction action, std::optional<std::string> label,
    std::optional<std::string> detail) const
{
    // The initialisers run in the order written, so kind, label and detail are read from `action`
    // before it is moved into the entry. Moving that member further up would have them read a
    // moved-from object.
    Entry entry {
        .id = randomUUID(),
        .kind = action.kind(),
        .label = label ? std::move(*label) : action.historyLabel(),
        .detail = detail ? std::move(*detail) : action.historyDetail(),
        .createdAt = std::chrono::system_clock::now(),
        .action = std::move(action),
        .phase = EntryPhase::pending,
        .touchedFiles = {},
        .snapshotReferences = {},
        .changeSummaries = {},
    };
    return entry;
}

void SessionHistory::appendPending(EditAction action, std::optional<std::string> label,
    std::optional<std::string> detail, std::vector<std::string> touchedFiles)
{
    // The redo part must go first: only then does setting the cursor to the new size mark the new
    // entry, and no undone one, as applied.
    truncateRedoBranch();
    Entry entry = makeEntry(std::move(action), std::move(label), std::move(detail));
    // These paths hold until the entry is settled; a commit with snapshots replaces them with the
    // paths actually written.
    entry.touchedFiles = std::move(touchedFiles);
    entries_.push_back(std::move(entry));
    cursor_ = entries_.size();
    changed.emit();
}

std::optional<std::size_t> SessionHistory::oldestAppliedPendingIndex() const
{
    // Entries at or past the cursor are undone and do not count. With a committed and two pending
    // entries, a cursor of 3 gives index 1, while a cursor of 1 gives none.
    for (std::size_t index = 0; index < cursor_ && index < entries_.size(); ++index) {
        if (entries_[index].isPending())
            return index;
    }
    return std::nullopt;
}

bool SessionHistory::commitOldestAppliedPendingEntry(const std::vector<Snapshot>& beforeSnapshots,
    const std::vector<Snapshot>& afterSnapshots)
{
    const auto index = oldestAppliedPendingIndex();
    if (!index)
        return false;
    // Writing comes before any change to the entry. If it throws, the entry stays pending, nothing
    // is emitted and the caller can still commit or discard it.
    WrittenCheckpoint written = writeCheckpoint(beforeSnapshots, afterSnapshots);
    Entry& entry = entries_[*index];
    entry.phase = EntryPhase::committed;
    entry.touchedFiles = std::move(written.paths);
    entry.snapshotReferences = std::move(written.references);
    entry.changeSummaries = std::move(written.summaries);
    changed.emit();
    return true;
}

bool SessionHistory::commitOldestAppliedPendingEntryWithoutSnapshots()
{
    const auto index = oldestAppliedPendingIndex();
    if (!index)
        return false;
    // The entry keeps the touched files it was added with but gets no snapshot references, so a
    // restore plan for it is empty.
    entries_[*index].phase = EntryPhase::committed;
    changed.emit();
    return true;
}

std::optional<SessionHistory::Entry> SessionHistory::discardOldestAppliedPendingEntry()
{
    const auto index = oldestAppliedPendingIndex();
    if (!index)
        return std::nullopt;
    // Moved out before the erase so that it can be returned. A pending entry has no snapshot files
    // yet, so nothing needs deleting. With four entries, a cursor of 3 and index 1 removed, three
    // entries and a cursor of 2 remain, and redo still offers the same entry.
    Entry removed = std::move(entries_[*index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*index));
    --cursor_; // the entry was among the applied ones
    changed.emit();
    return removed;
}

void SessionHistory::appendCommitted(EditAction action, std::optional<std::string> label,
    std::optional<std::string> detail, const std::vector<Snapshot>& beforeSnapshots,
    const std::vector<Snapshot>& afterSnapshots)
{
    // The cut is not taken back when the write below fails. Observers must therefore hear of it
    // before the exception goes on, and only if something was really cut.
    const bool cut = truncateRedoBranch();
    WrittenCheckpoint written;
    try {
        written = writeCheckpoint(beforeSnapshots, afterSnapshots);
    } catch (...) {
        if (cut)
            changed.emit();
        throw;
    }
    // The entry is built after the files are written, so a failed checkpoint leaves no entry
    // behind.
    Entry entry = makeEntry(std::move(action), std::move(label), std::move(detail));
    entry.phase = EntryPhase::committed;
    entry.touchedFiles = std::move(written.paths);
    entry.snapshotReferences = std::move(written.references);
    entry.changeSummaries = std::move(written.summaries);
    entries_.push_back(std::move(entry));
    cursor_ = entries_.size();
    changed.emit();
}

bool SessionHistory::truncateRedoBranch()
{
    if (cursor_ >= entries_.size())
        return false;
    // The keys are known only through these entries, so the files are deleted before the entries
    // are. Nothing is emitted here; the callers do that once for the whole operation.
    for (auto entry = entries_.begin() + static_cast<std::ptrdiff_t>(cursor_); entry != entries_.end(); ++entry) {
        for (const auto& reference : entry->snapshotReferences) {
            if (reference.beforeKey)
                removeSnapshotFile(*reference.beforeKey);
            if (reference.afterKey)
                removeSnapshotFile(*reference.afterKey);
        }
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(cursor_), entries_.end());
    return true;
}

SessionHistory::WrittenCheckpoint SessionHistory::writeCheckpoint(const std::vector<Snapshot>& beforeSnapshots,
    const std::vector<Snapshot>& afterSnapshots)
{
    // Both sides are checked in full before the first write, so bad input leaves no file behind.
    const auto before = contentsByPath(beforeSnapshots);
    const auto after = contentsByPath(afterSnapshots);
    // The sorted union of both sides gives references, summaries and paths the same order, and
    // names a path once even when it is on both sides.
    std::set<std::string> paths;
    for (const auto& [path, content] : before)
        paths.insert(path);
    for (const auto& [path, content] : after)
        paths.insert(path);

    WrittenCheckpoint written;
    // With no paths the folder is not needed, so an entry without snapshots can be committed even
    // when the folder is unusable.
    if (paths.empty())
        return written;
    ensureDirectory();

    std::vector<std::string> keysWritten;
    try {
        for (const auto& path : paths) {
            // A key stays empty for a side on which the file did not exist: no before key for a
            // created file, no after key for a deleted one.
            SnapshotReference reference {path, std::nullopt, std::nullopt};
            if (const auto found = before.find(path); found != before.end()) {
                const std::string key = snapshotFileName(path, randomUUID());
                writeSnapshotFile(key, path, found->second);
                // Noted only after the write succeeded. A write that fails removes its own partial
                // file, so the handler below has just the finished ones to delete.
                keysWritten.push_back(key);
                reference.beforeKey = key;
            }
            if (const auto found = after.find(path); found != after.end()) {
                const std::string key = snapshotFileName(path, randomUUID());
                writeSnapshotFile(key, path, found->second);
                keysWritten.push_back(key);
                reference.afterKey = key;
            }
            written.references.push_back(std::move(reference));
        }
    } catch (...) {
        // Nothing refers to a half-written checkpoint's files.
        for (const auto& key : keysWritten)
            removeSnapshotFile(key);
        throw;
    }

    // A named string lets both branches of the conditionals below refer to a lasting object, so no
    // file content is copied and no view is left pointing at a temporary. Paths whose two sides
    // are equal get no summary, so there may be fewer summaries than paths.
    static const std::string missing;
    for (const auto& path : paths) {
        const auto beforeContent = before.find(path);
        const auto afterContent = after.find(path);
        // A side the file did not exist on reads as empty text in the diff
        // only; nothing is written for it.
        if (auto summary = summarizeChange(path, beforeContent != before.end() ? beforeContent->second : missing,
                afterContent != after.end() ? afterContent->second : missing))
            written.summaries.push_back(std::move(*summary));
    }
    written.paths.assign(paths.begin(), paths.end());
    return written;
}

void SessionHistory::writeSnapshotFile(const std::string& key, const std::string& filePath,
    const std::string& content)
{
    const std::string path = rootDirectory_ + "/" + key;
    // Created exclusively and private first; the atomic write keeps the mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The exclusive flag makes the call fail if the name is already taken, so an existing file is
    // not overwritten.
    if (fd < 0)
        throw HistoryError("Could not write the history snapshot of " + filePath + ": " + errnoText(errno));
    ::close(fd);
    try {
        // Nothing reads a snapshot after a restart (a crashed run's directory
        // is removed), and a flush here would stall the edit on the main thread.
        writeFileAtomically(path, content, WriteDurability::runningSystem);
    } catch (const std::system_error& error) {
        ::unlink(path.c_str());
        throw HistoryError("Could not write the history snapshot of " + filePath + ": " + error.code().message());
    }
}

void SessionHistory::removeSnapshotFile(const std::string& key) const noexcept
{
    // The result of the deletion is ignored, because this runs in the destructor and in error
    // handling, where a file that is already gone changes nothing.
    if (isPlainFileName(key))
        ::unlink((rootDirectory_ + "/" + key).c_str());
}

// --- Cursor

std::optional<SessionHistory::Entry> SessionHistory::moveUndoCursor()
{
    // The entry is fetched before the cursor moves, since afterwards the same question would give
    // the one before it. This only moves the cursor; restoring the files is a separate step. A
    // pending entry that is passed over here no longer counts as applied.
    auto entry = undoEntry();
    if (!entry)
        return std::nullopt;
    --cursor_;
    changed.emit();
    return entry;
}

std::optional<SessionHistory::Entry> SessionHistory::moveRedoCursor()
{
    // Mirrors the undo step: the entry at the cursor is taken first, then counted as applied.
    auto entry = redoEntry();
    if (!entry)
        return std::nullopt;
    ++cursor_;
    changed.emit();
    return entry;
}

// --- Restoring

std::optional<std::string> SessionHistory::readSnapshotFile(const std::optional<std::string>& key,
    const std::string& filePath) const
{
    // No key means the file did not exist on that side. An empty file is a different case and
    // gives an empty string.
    if (!key)
        return std::nullopt;
    if (!isPlainFileName(*key))
        throw HistoryError("The history snapshot of " + filePath + " has an invalid name.");
    std::string content;
    try {
        content = readTextFile(rootDirectory_ + "/" + *key);
    } catch (const FileMissing&) {
        throw HistoryError("The history snapshot of " + filePath + " is missing; this step cannot be restored.");
    } catch (const std::system_error& error) {
        throw HistoryError("Could not read the history snapshot of " + filePath + ": " + error.code().message());
    }
    if (!isValidUtf8(content))
        throw HistoryError("The history snapshot of " + filePath + " is not valid UTF-8 text.");
    return content;
}

SessionHistory::RestorePlan SessionHistory::restorePlan(const Entry& entry, RestoreDirection direction) const
{
    RestorePlan plan;
    if (!entry.isRestorable())
        return plan;
    for (const auto& reference : entry.snapshotReferences) {
        // Both sides are read for either direction: one to restore, the other as the content
        // expected before restoring. An unreadable snapshot throws here, so the caller gets a full
        // plan or none.
        auto before = readSnapshotFile(reference.beforeKey, reference.filePath);
        auto after = readSnapshotFile(reference.afterKey, reference.filePath);
        // These are references to the two strings above, so moving from them below also empties
        // `before` or `after`.
        auto& restored = direction == RestoreDirection::undo ? before : after;
        auto& expected = direction == RestoreDirection::undo ? after : before;
        // The file did not exist on the side being restored. If an edit created a file holding
        // "x", undo plans a removal that expects "x", and redo plans a write of "x" that expects
        // no file. When neither side has the file, nothing is planned.
        if (!restored) {
            if (expected)
                plan.removals.push_back({RestoreFile {reference.filePath, {}}, std::move(expected)});
            continue;
        }
        // An unchanged file needs no write. The comparison has to come before the moves in the
        // next statement.
        if (before && after && *before == *after)
            continue;
        plan.steps.push_back({RestoreFile {reference.filePath, std::move(*restored)}, std::move(expected)});
    }
    return plan;
}

std::vector<RestoreFile> SessionHistory::restoreFiles(const Entry& entry, RestoreDirection direction) const
{
    // Only the writes are returned. A caller that must also delete files the edit created needs
    // `restorePlan`, whose removals are left out here.
    auto plan = restorePlan(entry, direction);
    std::vector<RestoreFile> files;
    files.reserve(plan.steps.size());
    for (auto& step : plan.steps)
        files.push_back(std::move(step.file));
    return files;
}

void SessionHistory::clear()
{
    // Taken before the reset, because afterwards the lists no longer show whether there was
    // anything to report.
    const bool hadState = !entries_.empty() || cursor_ != 0;
    for (const auto& entry : entries_) {
        for (const auto& reference : entry.snapshotReferences) {
            if (reference.beforeKey)
                removeSnapshotFile(*reference.beforeKey);
            if (reference.afterKey)
                removeSnapshotFile(*reference.afterKey);
        }
    }
    entries_.clear();
    cursor_ = 0;

    try {
        // Emptying the folder whole waits for this check: if the path is now a link or is open to
        // others, it throws and the emptying is skipped. It also makes the folder again if it has
        // vanished.
        ensureDirectory();
        // A directory of our own is emptied whole (files of failed removals
        // included); in one we were given only our own files were removed.
        if (createdDirectory_) {
            if (DIR* directory = ::opendir(rootDirectory_.c_str())) {
                std::vector<std::string> names;
                while (const dirent* item = ::readdir(directory)) {
                    const std::string_view name(item->d_name);
                    // The entries for the folder itself and its parent must be left out, or the
                    // removal below would reach beyond its contents.
                    if (name != "." && name != "..")
                        names.emplace_back(name);
                }
                ::closedir(directory);
                for (const auto& name : names)
                    removeRecursively(rootDirectory_ + "/" + name);
            }
        }
    } catch (const HistoryError&) {
        // The next snapshot write reports what is wrong with the folder.
    }
    // Problems with the folder do not stop this notice, as the history in memory is empty either
    // way.
    if (hadState)
        changed.emit();
}

// --- Pure helpers

std::string SessionHistory::snapshotFileName(std::string_view filePath, std::string_view uuid)
{
    std::string stem;
    stem.reserve(filePath.size() + 8);
    // Separators are replaced so that the path becomes a single name: "/src/a:b.tsx" turns into
    // "__src__a_b.tsx".
    for (const char c : filePath) {
        if (c == '/')
            stem += "__";
        else if (c == ':')
            stem += '_';
        else
            stem += c;
    }
    // NAME_MAX is 255 bytes; keep well under it whatever the path's depth.
    constexpr std::size_t maximumStem = 120;
    constexpr std::size_t keptStem = 100;
    // With a UUID of 36 characters the longest name is 120 + 1 + 36 + 4 = 161 bytes uncut, and 100
    // + 1 + 16 + 1 + 36 + 4 = 158 bytes when shortened.
    if (stem.size() > maximumStem) {
        std::size_t cut = keptStem;
        // `stem[cut]` is the first byte to be dropped. If a two-byte character occupies bytes 99
        // and 100, byte 100 is a continuation byte, so the cut moves back to 99 and the character
        // goes as a whole. Index 100 exists because the stem is longer than 120.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        // The digest covers the whole path, so long paths that share their first 100 bytes still
        // get different stems. GLib allocates the text, hence the `g_free` after it is copied.
        gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
            reinterpret_cast<const guchar*>(filePath.data()), filePath.size());
        stem = stem.substr(0, cut) + "~" + std::string(digest, 16);
        g_free(digest);
    }
    return stem + "-" + std::string(uuid) + ".txt";
}

std::optional<std::string> SessionHistory::firstMeaningfulLine(const std::vector<std::string_view>& lines)
{
    for (const auto line : lines) {
        std::string trimmed = trimmedWhitespaceAndNewlines(line);
        if (!trimmed.empty())
            return trimmed;
    }
    return std::nullopt;
}

std::vector<std::string> SessionHistory::snippetLines(const std::vector<std::string_view>& lines)
{
    std::vector<std::string> snippet;
    // Blank lines do not use up the limit: "a", "", "b", "c", "d" gives "a", "b", "c".
    for (const auto line : lines) {
        if (snippet.size() == 3)
            break;
        std::string trimmed = trimmedWhitespaceAndNewlines(line);
        if (!trimmed.empty())
            snippet.push_back(std::move(trimmed));
    }
    return snippet;
}

std::optional<SessionHistory::FileChangeSummary> SessionHistory::summarizeChange(const std::string& filePath,
    std::string_view before, std::string_view after)
{
    // Past this point the texts differ, so at least one of the changed ranges below holds a line.
    if (before == after)
        return std::nullopt;
    const auto beforeLines = splitLines(before);
    const auto afterLines = splitLines(after);

    std::size_t prefix = 0;
    while (prefix < beforeLines.size() && prefix < afterLines.size() && beforeLines[prefix] == afterLines[prefix])
        ++prefix;
    const std::size_t suffixLimit = std::min(beforeLines.size() - prefix, afterLines.size() - prefix);
    std::size_t suffix = 0;
    while (suffix < suffixLimit
           && beforeLines[beforeLines.size() - 1 - suffix] == afterLines[afterLines.size() - 1 - suffix])
        ++suffix;

    const std::vector<std::string_view> changedBefore(beforeLines.begin() + static_cast<std::ptrdiff_t>(prefix),
        beforeLines.end() - static_cast<std::ptrdiff_t>(suffix));
    const std::vector<std::string_view> changedAfter(afterLines.begin() + static_cast<std::ptrdiff_t>(prefix),
        afterLines.end() - static_cast<std::ptrdiff_t>(suffix));

    // Trimmed copies are taken, so the summary does not depend on the two texts after the call.
    const auto beforeLine = firstMeaningfulLine(changedBefore);
    const auto afterLine = firstMeaningfulLine(changedAfter);
    std::optional<std::string> preview;
    // The first non-blank line on each side decides the wording. Changing "  x" to "x" gives equal
    // trimmed lines and so "Changed x"; if only blank lines differ, there is no preview at all.
    if (beforeLine && !afterLine)
        preview = "Removed " + shortPreview(*beforeLine);
    else if (beforeLine && afterLine && *beforeLine != *afterLine)
        preview = shortPreview(*beforeLine) + " -> " + shortPreview(*afterLine);
    else if (beforeLine && afterLine)
        preview = "Changed " + shortPreview(*afterLine);
    else if (afterLine)
        preview = "Added " + shortPreview(*afterLine);

    FileChangeSummary summary;
    summary.filePath = filePath;
    // Line numbers start at 1, so four equal lines at the top give 5.
    summary.startLine = static_cast<std::int64_t>(prefix) + 1;
    // The larger side counts: replacing two lines with five gives 5, and deleting three gives 3.
    summary.changedLineCount = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::max(changedBefore.size(), changedAfter.size())));
    summary.preview = std::move(preview);
    // These two hold the first non-blank line in full, while `preview` holds the shortened form.
    summary.beforePreview = beforeLine;
    summary.afterPreview = afterLine;
    summary.beforeSnippet = snippetLines(changedBefore);
    summary.afterSnippet = snippetLines(changedAfter);
    return summary;
}

// --- JSON

void fromJson(const Json& json, SessionHistory::SnapshotReference& value)
{
    ObjectReader reader(json);
    value.filePath = reader.required<std::string>("filePath");
    // The keys are optional because a side without a file has none; the path must be there.
    value.beforeKey = reader.optional<std::string>("beforeKey");
    value.afterKey = reader.optional<std::string>("afterKey");
}

Json toJson(const SessionHistory::SnapshotReference& value)
{
    // The names must match those read in `fromJson`, or a written reference could not be read
    // back.
    return ObjectWriter()
        .set("filePath", value.filePath)
        .set("beforeKey", value.beforeKey)
        .set("afterKey", value.afterKey)
        .take();
}

void fromJson(const Json& json, SessionHistory::FileChangeSummary& value)
{
    ObjectReader reader(json);
    value.filePath = reader.required<std::string>("filePath");
    value.startLine = reader.required<std::int64_t>("startLine");
    value.changedLineCount = reader.required<std::int64_t>("changedLineCount");
    value.preview = reader.optional<std::string>("preview");
    value.beforePreview = reader.optional<std::string>("beforePreview");
    value.afterPreview = reader.optional<std::string>("afterPreview");
    // Both snippets are required even when a side has no lines, so an empty list has to be written
    // for it.
    value.beforeSnippet = reader.required<std::vector<std::string>>("beforeSnippet");
    value.afterSnippet = reader.required<std::vector<std::string>>("afterSnippet");
}

Json toJson(const SessionHistory::FileChangeSummary& value)
{
    // Both snippet lists are set even when empty, which the reader above relies on.
    return ObjectWriter()
        .set("filePath", value.filePath)
        .set("startLine", value.startLine)
        .set("changedLineCount", value.changedLineCount)
        .set("preview", value.preview)
        .set("beforePreview", value.beforePreview)
        .set("afterPreview", value.afterPreview)
        .set("beforeSnippet", value.beforeSnippet)
        .set("afterSnippet", value.afterSnippet)
        .take();
}

} // namespace plivar
