#pragma once

// Whole-file reads and crash-safe whole-file writes.
//
// A write never leaves a half-written file: readers see either the old
// contents or the new ones, also after a power loss (temp file in the same
// directory, fsync, rename over the target, fsync of the directory; see
// WriteDurability for writes that may skip the flushes). A
// replaced file keeps its permission bits; a new one gets 0666 less the
// umask, as with an ordinary create. The path itself is replaced: a symlink
// at `path` becomes a regular file.

#include <optional>
#include <string>
#include <system_error>

namespace plivar {

// The file does not exist (ENOENT). Missing is not the same as empty.
class FileMissing : public std::system_error {
public:
    explicit FileMissing(const std::string& path);
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

// How long a write must last. `powerLoss` flushes the file and then its
// directory to the disk before returning, which on a busy disk can take a
// tenth of a second. `runningSystem` leaves the flushing to the kernel:
// readers still see the old or the new contents whole, but a power loss may
// take the new ones. Only for files nothing reads after a restart (the
// scratch files of one session), written where a stall would show.
enum class WriteDurability { powerLoss, runningSystem };

// Throws std::system_error whose message names `path`. On failure the target
// is untouched and no temp file is left behind.
void writeFileAtomically(const std::string& path, const std::string& contents,
                         WriteDurability durability = WriteDurability::powerLoss);

// Writes `contents` as a new file at `path`, whole and flushed, only when
// nothing is there: false when the name is taken (by a file, a folder, even
// a dangling symlink), and then nothing was written. Another process taking
// the name at the same moment is never replaced: exactly one of them wins.
// The new file gets 0666 less the umask. Throws std::system_error (naming
// `path`) for any other failure, leaving no temp file behind.
bool createFileExclusively(const std::string& path, const std::string& contents);

// The file's bytes. Throws FileMissing when it does not exist and
// std::system_error (naming the path) for any other failure, including
// anything at the path that is not a regular file (a FIFO is refused, never
// waited on).
std::string readTextFile(const std::string& path);

// As readTextFile, but nullopt when the file does not exist.
std::optional<std::string> readTextFileIfPresent(const std::string& path);

} // namespace plivar
