#include "Support/AtomicFile.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plivar {

namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::string& path)
{
    throw std::system_error(error, std::generic_category(), what + " " + path);
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t modeForNewFile()
{
    // umask can only be read by setting it; the value is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const std::string& contents)
{
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes `contents` to a new hidden file beside `path` (rename() and link()
// must not cross file systems) with permission bits `mode`, flushed when
// asked; its path. On failure nothing is left behind.
std::string writeTempBeside(const std::string& path, const std::string& contents, mode_t mode, bool flush)
{
    std::string tempPath = directoryOf(path) + "/." + baseNameOf(path) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        fail(errno, "Could not create a temporary file to write", path);

    auto abandon = [&](int error, const char* what) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        fail(error, what, path);
    };
    if (::fchmod(fd, mode) != 0)
        abandon(errno, "Could not set permissions to write");
    if (!writeAll(fd, contents))
        abandon(errno, "Could not write");
    if (flush && ::fsync(fd) != 0)
        abandon(errno, "Could not flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        fail(error, "Could not write", path);
    }
    return tempPath;
}

// Makes a rename or link in `path`'s directory durable. Some file systems
// cannot sync a directory (EINVAL); the new entry is in place either way.
void flushDirectoryOf(const std::string& path)
{
    const std::string directory = directoryOf(path);
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0)
        fail(errno, "Could not open the directory of", path);
    const int synced = ::fsync(directoryFd);
    const int syncError = errno;
    ::close(directoryFd);
    if (synced != 0 && syncError != EINVAL)
        fail(syncError, "Could not flush the directory of", path);
}

} // namespace

FileMissing::FileMissing(const std::string& path)
    : std::system_error(ENOENT, std::generic_category(), "No such file " + path), path_(path)
{
}

void writeFileAtomically(const std::string& path, const std::string& contents, WriteDurability durability)
{
    const bool flush = durability == WriteDurability::powerLoss;
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : modeForNewFile();
    const auto tempPath = writeTempBeside(path, contents, mode, flush);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        fail(error, "Could not replace", path);
    }
    if (flush)
        flushDirectoryOf(path);
}

bool createFileExclusively(const std::string& path, const std::string& contents)
{
    const auto tempPath = writeTempBeside(path, contents, modeForNewFile(), true);
    // The whole file goes in place only where the name is free, in one step:
    // nothing that took the name since anyone looked is ever replaced. A file
    // system without the no-replace rename takes a hard link to the same end.
    const bool renamed = ::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    int error = renamed ? 0 : errno;
    if (error == EINVAL)
        error = ::link(tempPath.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (!renamed)
        ::unlink(tempPath.c_str());
    if (error == EEXIST)
        return false;
    if (error != 0)
        fail(error, "Could not create", path);
    flushDirectoryOf(path);
    return true;
}

std::optional<std::string> readTextFileIfPresent(const std::string& path)
{
    // Non-blocking until the type is known: opening a FIFO for reading
    // would otherwise wait for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno, "Could not open", path);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error, "Could not read", path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "Could not read (not a regular file)", path);
    }
    ::fcntl(fd, F_SETFL, 0);  // a regular file: ordinary blocking reads
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            fail(error, "Could not read", path);
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

std::string readTextFile(const std::string& path)
{
    auto contents = readTextFileIfPresent(path);
    if (!contents)
        throw FileMissing(path);
    return std::move(*contents);
}

} // namespace plivar
