#include "Support/SwapInFile.hpp"

#include "Support/AtomicFile.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plivar {
namespace {

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A file held open: its inode number stays its own (a file saved meanwhile
// cannot be given it), so files are told apart by it.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK))
    {
        if (fd_ < 0)
            throwErrno(path);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    ino_t inode() const
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throwErrno("fstat");
        return st.st_ino;
    }

private:
    int fd_;
};

// The inode at `path`, or 0 when nothing is there.
ino_t inodeAt(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return st.st_ino;
    if (errno == ENOENT)
        return 0;
    throwErrno(path);
}

// What `path` holds, when it names a regular file.
std::string readRegularFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throwErrno(path);
    if (!S_ISREG(st.st_mode))
        throw NotARegularFile(path);
    try {
        return readTextFile(path);
    } catch (const std::system_error& e) {
        // Replaced by something else since the look above; the reader never
        // waits on a FIFO.
        if (e.code().value() == EINVAL || e.code().value() == EISDIR)
            throw NotARegularFile(path);
        throw;
    }
}

void swapNames(const std::string& first, const std::string& second)
{
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0)
        throwErrno(second);
}

void removeLeftover(const std::string& path)
{
    // What stays is removed at the engine's next start.
    ::unlink(path.c_str());
}

// `out` holds another program's save that the swap took out of `target`;
// `ours` is the file the swap put there. The save goes back, unless a newer
// one has replaced ours since: that one stays. A save landing between that
// look and the swap back comes out of the swap instead, and goes back in the
// same way.
void swapBack(const std::string& out, const std::string& target, const OpenFile& ours,
              const std::function<void(SwapInMoment)>& moment)
{
    constexpr int rounds = 100;
    std::vector<OpenFile> held;
    held.reserve(rounds); // never moved: `misplaced` points into it
    const OpenFile* misplaced = &ours;
    for (int round = 0; round < rounds; ++round) {
        // Replaced or removed since: that is the newest word on the file.
        if (inodeAt(target) != misplaced->inode()) {
            removeLeftover(out);
            return;
        }
        held.emplace_back(out);
        if (moment)
            moment(SwapInMoment::beforeSwapBack);
        try {
            swapNames(out, target);
        } catch (const std::system_error& e) {
            if (e.code().value() != ENOENT)
                throw;
            removeLeftover(out);
            return;
        }
        if (moment)
            moment(SwapInMoment::afterSwapBack);
        if (inodeAt(out) == misplaced->inode()) {
            removeLeftover(out);
            return;
        }
        // A newer save came out: the one just put back is the older now.
        misplaced = &held.back();
    }
    errno = EBUSY;
    throwErrno(target + " is saved by another program faster than it can be put back");
}

} // namespace

SwapInOutcome swapInIfHolding(const std::string& incoming, const std::string& target, std::string_view expected,
                              const std::function<void(SwapInMoment)>& moment, const std::function<bool()>& wanted)
{
    const OpenFile ours(incoming);
    if (readRegularFile(target) != expected)
        return SwapInOutcome::heldOther;
    if (moment)
        moment(SwapInMoment::beforeSwap);
    if (wanted && !wanted())
        return SwapInOutcome::abandoned;
    swapNames(incoming, target);
    if (moment)
        moment(SwapInMoment::afterSwap);
    // `incoming` now names what was at `target`: the file as the change read
    // it, unless a save landed between the look above and the swap.
    std::string cameOut;
    try {
        cameOut = readRegularFile(incoming);
    } catch (...) {
        swapBack(incoming, target, ours, moment);
        throw;
    }
    if (cameOut == expected) {
        // Unwanted since: the file goes back as it was.
        if (wanted && !wanted()) {
            swapBack(incoming, target, ours, moment);
            return SwapInOutcome::abandoned;
        }
        return SwapInOutcome::swappedIn;
    }
    swapBack(incoming, target, ours, moment);
    return SwapInOutcome::heldOther;
}

} // namespace plivar
