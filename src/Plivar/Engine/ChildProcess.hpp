#pragma once

// A program started by this application (the engine, a package manager) in a
// process group of its own, so that a stop reaches whatever it started too.
//
// Output: standard output and standard error are read on the main loop
// without blocking and handed over line by line (Utf8LineBuffer: a line or a
// character cut across reads arrives whole, ill-formed bytes become U+FFFD).
// The exit is reported once, after the process has ended AND both pipes were
// read to their end, so the last lines always come before the exit.
//
// Signals never reach a stranger. The process is watched through a pidfd and
// reaped only by this object, so while it is alive its id and its group id
// cannot be reused: the leader is signalled through the pidfd, the group only
// until the leader is reaped. An ended process stays a zombie until
// `reap()` or destruction, which is how a stopping owner keeps the group
// signallable until its escalation has run.
//
// Destroying a process that still runs kills its group and reaps it. Main
// loop only.

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Async.hpp"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

namespace detail {
struct ChildProcessState;
}

struct ProcessTermination {
    enum class Reason { exit, uncaughtSignal };

    Reason reason = Reason::exit;
    // The exit status, or the number of the signal that ended the process.
    int status = 0;

    bool operator==(const ProcessTermination&) const = default;
};

class ChildProcess {
public:
    struct Options {
        // arguments[0] is the executable's path; no shell, no PATH search.
        std::vector<std::string> arguments;
        std::string workingDirectory;
        // The child's whole environment.
        Environment environment;
        // Standard input becomes a pipe whose other end this object holds
        // open and never writes to: the child reads the end of its input
        // when this object is destroyed or this application ends, however
        // it ends (a SIGKILL included). Otherwise standard input is inherited.
        bool lifeline = false;
    };

    using LineHandler = std::function<void(const std::string& line)>;
    using ExitHandler = std::function<void(const ProcessTermination&)>;

    // Starts the program; handlers run on the main loop. Throws GioError (or std::system_error) when the program
    // cannot be started; nothing is left running then.
    static std::unique_ptr<ChildProcess> launch(const Options& options, LineHandler onStandardOutput,
                                                LineHandler onStandardError, ExitHandler onExit);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t processIdentifier() const;

    // From now on no handler is called. The pipes are still drained (and the
    // text dropped), so a child that keeps writing while it shuts down
    // neither blocks nor dies of a broken pipe.
    void detach();

    // True once the process has ended (checked now, without reaping it).
    bool hasExited() const;

    // How the process ended, checked now without reaping it; none while it
    // runs, and none once it was reaped. The exit handler may still be
    // pending then: it waits for the pipes, which a grandchild can hold open.
    std::optional<ProcessTermination> termination() const;

    // Sends `signal` to the process group. False when the leader has already
    // been reaped (the group id could belong to someone else by then) or the
    // kernel refuses.
    bool signalGroup(int signal);

    // Blocks up to `timeout` for the process to end; true when it has.
    // For application quit only, where the main loop no longer runs.
    bool waitForExit(std::chrono::milliseconds timeout) const;

    // Collects an ended process; does nothing while it still runs.
    void reap();

private:
    explicit ChildProcess(std::shared_ptr<detail::ChildProcessState> state);

    std::shared_ptr<detail::ChildProcessState> state_;
    TaskHandle standardOutputReader_;
    TaskHandle standardErrorReader_;
    TaskHandle exitWatcher_;
};

} // namespace plivar
