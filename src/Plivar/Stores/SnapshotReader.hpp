#pragma once
// Reading the project's source files for the session history's snapshots,
// before and after the engine writes an edit.
//
// The one rule that keeps the history honest: a file is either absent or
// read whole. "Absent" means the path does not exist (it was, or will be,
// created by the edit) and is left out of the snapshots, never recorded as
// empty text. Anything else that keeps a file from being read is a failure
// (HistoryError, message naming the path): a path outside the project, a
// dangling symlink, something that is not a regular file, no permission,
// bytes that are not UTF-8, or a path that vanished or appeared while being
// read (a rename in progress). The auto-save takes the before-snapshots
// ahead of the engine call, so such a failure stops the save while the edit
// is still queued and nothing has been written.
//
// Paths are relative to the project folder, as the engine names them, and
// are confined to it after resolving ".." and symlinks.

#include "Plivar/Stores/SessionHistory.hpp"
#include "Support/Async.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

// The file's text; none when it does not exist. Throws HistoryError.
std::optional<std::string> readProjectFileForSnapshot(const std::string& projectDir, const std::string& relativePath);

// Snapshots of `files` in the given order, leaving out the ones that do not
// exist. Throws HistoryError for the first that exists and cannot be read.
std::vector<SessionHistory::Snapshot> readSnapshots(const std::string& projectDir,
    const std::vector<std::string>& files);

// Removes a file an edit created when it still holds exactly `expected`
// (undoing the edit); a file that differs, is not a plain regular file or
// cannot be read is kept. True when the file is gone afterwards (also when
// it was already gone).
bool removeProjectFileIfUnchanged(const std::string& projectDir, const std::string& relativePath,
    const std::string& expected);

// readSnapshots on a worker thread; the result or the HistoryError comes
// back to the awaiting task on the main loop. Cancelling the task drops the
// result (the worker still finishes its reads).
Task<std::vector<SessionHistory::Snapshot>> readSnapshotsInBackground(std::string projectDir,
    std::vector<std::string> files);

} // namespace plivar
