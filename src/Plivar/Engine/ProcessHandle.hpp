#pragma once

// A pidfd for a process that is not our child. Once opened it refers to that
// one process for good: if it ends and its id is reused, signals through the
// handle fail instead of reaching the newcomer. Open it BEFORE inspecting the
// process, then check `isAlive()` after: a live handle proves the inspected
// id still belonged to the same process.

#include <sys/types.h>

#include <optional>

namespace plivar {

class ProcessHandle {
public:
    // Nothing when the process does not exist or pidfds are unavailable.
    static std::optional<ProcessHandle> open(pid_t pid);

    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    pid_t processIdentifier() const { return pid_; }

    // True when the signal was delivered (signal 0 only tests for life).
    bool signal(int number) const;
    bool isAlive() const { return signal(0); }
    // Sends `number` to the process group this process leads, and only while
    // it is alive: then the group's id is certainly still its own. False when
    // it is gone or the kernel refuses.
    bool signalGroup(int number) const;

private:
    ProcessHandle(pid_t pid, int descriptor) : pid_(pid), descriptor_(descriptor) {}

    pid_t pid_ = 0;
    int descriptor_ = -1;
};

} // namespace plivar
