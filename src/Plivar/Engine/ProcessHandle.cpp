/*
 * Wraps a pidfd in a move-only owner: open() is the way in, a move hands the descriptor over and
 * leaves -1 behind, and the destructor closes whatever is still held. Single signals go through
 * the descriptor, group signals through the numeric id once the descriptor has shown the process
 * alive.
 */
#include "Plivar/Engine/ProcessHandle.hpp"

// glibc 2.36's header lacks C linkage declarations for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <signal.h>
#include <unistd.h>

#include <utility>

namespace plivar {

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const int descriptor = ::pidfd_open(pid, 0);
    if (descriptor < 0)
        return std::nullopt;
    return ProcessHandle(pid, descriptor);
}

ProcessHandle::~ProcessHandle()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_), descriptor_(std::exchange(other.descriptor_, -1))
{
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        pid_ = other.pid_;
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

bool ProcessHandle::signalGroup(int number) const
{
    return isAlive() && ::kill(-pid_, number) == 0;
}

bool ProcessHandle::signal(int number) const
{
    return descriptor_ >= 0 && ::pidfd_send_signal(descriptor_, number, nullptr, 0) == 0;
}

} // namespace plivar
