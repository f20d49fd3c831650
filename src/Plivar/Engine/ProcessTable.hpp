#pragma once

// Questions about other processes, answered from /proc: who listens on a TCP
// port, what command line a process was started with, in which folder and
// process group it runs, and what its environment held at its start.
// Blocking reads of small files; call off the main loop when many processes
// are involved. Each answer is nothing when the process is gone or not ours
// to inspect. Only this user's processes are ever named: another user's
// process is never taken for an engine or dev server of ours, even by root,
// who may read them all.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// The processes holding a listening TCP socket (IPv4 or IPv6) on each of
// `ports`, in ascending id order per port. Only listening sockets count: a
// process merely connected to the port is not reported. Only this user's
// processes are reported (allProcessIDs).
std::map<int, std::vector<pid_t>> listeningProcessIDs(const std::vector<int>& ports);

// The argument vector of a process (/proc/PID/cmdline split at NUL bytes);
// nothing when the process is gone or unreadable, or the line is empty.
std::optional<std::vector<std::string>> processArguments(pid_t pid);

// The id of the process group the process belongs to.
std::optional<pid_t> processGroupID(pid_t pid);

// The id of the process's parent (0 for the first process).
std::optional<pid_t> parentProcessID(pid_t pid);

// The ids of every process that runs as this user (real user id), in ascending order.
std::vector<pid_t> allProcessIDs();

// The process's current working directory.
std::optional<std::string> processWorkingDirectory(pid_t pid);

// The value of `name` in the environment the process was started with.
std::optional<std::string> processEnvironmentValue(pid_t pid, std::string_view name);

} // namespace plivar
