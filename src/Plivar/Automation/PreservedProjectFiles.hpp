#pragma once
// The project files a profiling run changes, as they were before its first
// change, and the journal that keeps them safe across a crash.
//
// `preserve` reads a file once (the first snapshot wins) and writes it to the
// journal in `<project>/.plivar/automation-journal/` (folder 0700, entries
// 0600) before the caller changes it. `restore` writes every preserved file
// back in path order and, once all are back, removes the journal; a file
// that cannot be written gives a note and keeps the journal for the next run.
// A later run calls `recoverInterruptedRun` first, so files that a killed run
// left changed are put back before anything else happens.
//
// Paths are project-relative and refused when they leave the project (after
// "..", and symlinks), wherever they came from.

#include <map>
#include <string>
#include <vector>

namespace plivar {

class PreservedProjectFiles {
public:
    explicit PreservedProjectFiles(std::string projectPath);

    const std::string& projectPath() const { return projectPath_; }
    // Project-relative path → bytes before the run's first change.
    const std::map<std::string, std::string>& files() const { return files_; }
    bool contains(const std::string& relativePath) const { return files_.contains(relativePath); }

    // Snapshots the file unless it is already preserved. Throws the harness's
    // unexpected-state error for a path outside the project, and the read or
    // journal-write error otherwise (then nothing is preserved).
    void preserve(const std::string& relativePath);

    // Writes every preserved file back, creating missing folders; answers one
    // "Failed to restore <path>: <reason>" note per failure. The map is kept,
    // so restoring twice is harmless.
    std::vector<std::string> restore();
    // The same, for a restore in the middle of a run: the journal stays,
    // since the run goes on and may change the files again before it ends.
    std::vector<std::string> restoreKeepingJournal();

    // Restores the files a journal left behind, then removes it. Answers
    // "Restored files left by an interrupted run: a, b" and any failure
    // notes; nothing without a journal.
    static std::vector<std::string> recoverInterruptedRun(const std::string& projectPath);

    static std::string journalDirectory(const std::string& projectPath);

private:
    std::string projectPath_;
    std::map<std::string, std::string> files_;
};

} // namespace plivar
