#pragma once
// Killing what listens on a port the engine wrote into one of its port files
// (`.plivar/engine/engine.port`, `.plivar/engine/dev-server.port`), for the
// recovery faults that crash the engine or its development server.
//
// A port file is project content: anything may have written it, and another
// program may listen on the port it names by now. So a listener is killed
// only when it is our engine or one of its descendants, proven by walking
// the parent chain from the listener up to the engine's process id; any
// other listener refuses the whole kill and nothing is signalled.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// The process table as the kill sees it; `systemProcessTable()` reads /proc
// and kills through a pidfd. Tests hand in a fake one.
struct ProcessTableAccess {
    // Ids of the processes listening on the TCP port, in ascending order.
    std::function<std::vector<pid_t>(int port)> listeners;
    // The parent's id; none when the process is gone.
    std::function<std::optional<pid_t>(pid_t)> parentOf;
    // Sends SIGKILL to the process if it still descends from `engine`;
    // false when it could not.
    std::function<bool(pid_t process, pid_t engine)> kill;
};

// True when `ancestor` is `process` itself or reached from it by parents.
// A chain that ends, loops or runs past 64 generations is not ours.
bool descendsFrom(pid_t process, pid_t ancestor, const std::function<std::optional<pid_t>(pid_t)>& parentOf);

// Kills every listener on the port written in the port file `fileName`
// (its text `fileText`) and returns their ids in listing order. Throws the
// harness's unexpectedState error with, in order of checking:
//   "Tracked port file <fileName> did not contain a valid port"
//   "No process was listening on tracked port <port>"
//   "Process <pid> listening on tracked port <port> is not this project's engine"
//     (also when no engine runs; nothing is killed then)
//   "Failed to kill PID <pid> on tracked port <port>" (those before it stay killed)
std::vector<pid_t> killTrackedPortListeners(const std::string& fileName, std::string_view fileText,
    std::optional<pid_t> engine, const ProcessTableAccess& table);

ProcessTableAccess systemProcessTable();

} // namespace plivar
