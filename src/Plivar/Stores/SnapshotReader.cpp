/*
 * Reads project files whole into text snapshots, and removes a file again when its text is still
 * the expected one. A single read resolves the path inside the project, opens it, checks the
 * opened file and collects its bytes; the list read and the removal both build on that. The
 * background variant runs the list read on a GTask worker and carries the outcome back as data,
 * and a failure becomes a HistoryError again on the awaiting side.
 */
#include "Plivar/Stores/SnapshotReader.hpp"

#include "Plivar/Models/UserCharacters.hpp"
#include "Support/Paths.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plivar {

namespace {

// Being noreturn, it lets callers go on to use a value right after the check that guards it. For
// "a.css" and "it is not UTF-8 text" the message reads "Could not read a.css for the session
// history: it is not UTF-8 text."
[[noreturn]] void failRead(const std::string& relativePath, const std::string& reason)
{
    throw HistoryError("Could not read " + relativePath + " for the session history: " + reason + ".");
}

std::string errnoText(int error)
{
    return g_strerror(error);
}

// Where the outcome of a background read travels back to the main loop.
struct ReadOutcome {
    std::vector<SessionHistory::Snapshot> snapshots;
    std::optional<std::string> error;
};

} // namespace

std::optional<std::string> readProjectFileForSnapshot(const std::string& projectDir, const std::string& relativePath)
{
    // An embedded NUL would end the path early at c_str(), so a different path would be opened.
    if (relativePath.empty() || relativePath.find('\0') != std::string::npos)
        failRead(relativePath, "the path is not a file path");
    const auto resolved = resolvedWithinRoot(projectDir, relativePath);
    if (!resolved)
        failRead(relativePath, "the path is outside the project or cannot be resolved");

    // Non-blocking, so a FIFO in the file's place cannot hang the read; the
    // resolved path holds no symlink, so one appearing now is refused.
    const int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        // Saved at once, because the lstat below overwrites errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            // Missing only when nothing is there now either; a path that
            // exists but could not be opened is mid-rename or replaced.
            struct stat info {};
            // lstat does not follow links, so a dangling symlink counts as present and fails
            // instead of passing for a missing file.
            if (::lstat(resolved->c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
                return std::nullopt;
            failRead(relativePath, "the file changed while it was being read");
        }
        failRead(relativePath, errnoText(error));
    }
    struct stat info {};
    // Asks the descriptor, not the path, so the answer is about the file actually opened. A
    // directory or FIFO opens without error and is turned away here.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        failRead(relativePath, errnoText(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        failRead(relativePath, "it is not a regular file");
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        // A short read is fine, as only 0 ends the loop: 150000 bytes may arrive as 65536, 65536
        // and 18928.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            failRead(relativePath, errnoText(error));
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Checked on the whole text, since a multi-byte character may straddle two chunks.
    if (!isValidUtf8(content))
        failRead(relativePath, "it is not UTF-8 text");
    return content;
}

std::vector<SessionHistory::Snapshot> readSnapshots(const std::string& projectDir,
    const std::vector<std::string>& files)
{
    std::vector<SessionHistory::Snapshot> snapshots;
    for (const auto& file : files) {
        if (auto content = readProjectFileForSnapshot(projectDir, file))
            snapshots.push_back({file, std::move(*content)});
    }
    return snapshots;
}

bool removeProjectFileIfUnchanged(const std::string& projectDir, const std::string& relativePath,
    const std::string& expected)
{
    std::optional<std::string> current;
    try {
        current = readProjectFileForSnapshot(projectDir, relativePath);
    } catch (const HistoryError&) {
        return false;
    }
    if (!current)
        return true;
    if (*current != expected)
        return false;
    // The path as named must be the file itself, not a link to one.
    const auto resolved = resolvedWithinRoot(projectDir, relativePath);
    struct stat info {};
    // The read above follows symlinks and the resolved path no longer shows them, so the link test
    // needs the path as given.
    if (!resolved || ::lstat((projectDir + "/" + relativePath).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::unlink(resolved->c_str()) == 0 || errno == ENOENT;
}

Task<std::vector<SessionHistory::Snapshot>> readSnapshotsInBackground(std::string projectDir,
    std::vector<std::string> files)
{
    struct Request {
        std::string projectDir;
        std::vector<std::string> files;
    };
    auto request = std::make_shared<Request>(Request {std::move(projectDir), std::move(files)});
    // Named, not a temporary inside the co_await expression.
    auto reading = awaitGio(
        [request](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            GTask* task = g_task_new(nullptr, cancellable, callback, data);
            // The worker gets its own copy: it may outlive the awaiting task.
            g_task_set_task_data(task, new Request(*request), [](gpointer p) { delete static_cast<Request*>(p); });
            g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer taskData, GCancellable*) {
                const auto& work = *static_cast<Request*>(taskData);
                auto* outcome = new ReadOutcome;
                // An exception must not leave this callback, which GLib's C code calls on the
                // worker thread, so it travels as text.
                try {
                    outcome->snapshots = readSnapshots(work.projectDir, work.files);
                } catch (const std::exception& error) {
                    outcome->error = error.what();
                }
                // The task owns the outcome until it is propagated, and the deleter frees it if
                // nobody collects it.
                g_task_return_pointer(running, outcome, [](gpointer p) { delete static_cast<ReadOutcome*>(p); });
            });
            // The running thread holds its own reference to the task.
            g_object_unref(task);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            std::unique_ptr<ReadOutcome> outcome(
                static_cast<ReadOutcome*>(g_task_propagate_pointer(G_TASK(result), &error)));
            // Must come before the dereference: on an error, cancellation included, the propagated
            // pointer is null.
            throwIfError(error);
            return std::move(*outcome);
        });
    ReadOutcome outcome = co_await std::move(reading);
    if (outcome.error)
        throw HistoryError(*outcome.error);
    co_return std::move(outcome.snapshots);
}

} // namespace plivar
