#pragma once

// Owns the engine process of the open project: clears away stale engines of
// the same project, launches `node <engine script> start <projectDir>`,
// streams its output, learns its HTTP port from the port file the engine
// writes, reports an engine that ends on its own, and stops it.
//
// Each start makes a fresh random secret that the engine demands on every
// request (`Authorization: Bearer`). It reaches the engine only through its
// environment (PLIVAR_ENGINE_SECRET), never its command line, and is never
// logged; `secret()` holds it while the engine is owned.
//
// Observable state: `isRunning()` is true exactly while a launched engine is
// owned; `enginePort()` is present only after a successful start and never
// without an owned engine; `unexpectedExit()` holds the last notice of an
// engine that ended without being asked to and is cleared only by the next
// start. `changed` is emitted once after each operation or event that changed
// any of the three (never when nothing changed); `unexpectedExitReported`
// carries each new notice.
//
// A requested stop is never reported as an unexpected exit. Stopping sends
// SIGTERM to the engine's process group, then SIGINT and SIGKILL to it when
// the engine still runs after the grace period; `shutDown()` (also run by the
// destructor) finishes every pending escalation synchronously, for
// application quit. Timers and the port-file polling use the async layer's
// current clock. Main loop only.

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/Environment.hpp"
#include "Plivar/Engine/ProcessHandle.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plivar {

class ChildProcess;
struct ProcessTermination;

class EngineProcessManager {
public:
    // Receives each line of the engine's output (standard output and standard
    // error interleaved in arrival order), without its line terminator.
    using OutputHandler = std::function<void(const std::string& line)>;

    static constexpr std::size_t maxLogLines = 500;
    static constexpr std::size_t recentLogLineCount = 20;
    static constexpr std::chrono::milliseconds portTimeout {30000};
    static constexpr std::chrono::milliseconds portPollInterval {500};
    static constexpr std::chrono::milliseconds stopGracePeriod {5000};
    static constexpr std::chrono::milliseconds staleTerminationGracePeriod {500};
    static constexpr int firstEnginePort = 24242;
    static constexpr int lastEnginePort = 24251;

    // `environment` is this application's: it names PLIVAR_ENGINE_PATH and is
    // what the engine inherits (less its private variables).
    explicit EngineProcessManager(ChaosDiagnosticsLogger& logger = ChaosDiagnosticsLogger::shared(),
                                  Environment environment = processEnvironment());
    ~EngineProcessManager();
    EngineProcessManager(const EngineProcessManager&) = delete;
    EngineProcessManager& operator=(const EngineProcessManager&) = delete;

    bool isRunning() const { return isRunning_; }
    const std::optional<int>& enginePort() const { return enginePort_; }
    const std::optional<std::string>& unexpectedExit() const { return unexpectedExit_; }
    // The owned engine's access secret; empty when no engine is owned.
    const std::string& secret() const { return secret_; }
    // The most recent output lines, oldest first; never empty lines.
    const std::deque<std::string>& logBuffer() const { return logBuffer_; }
    // The owned engine's process id.
    std::optional<pid_t> processIdentifier() const;

    // Starts the engine for `projectDir` with the Node.js at `nodePath` and
    // returns its port. Fails with StartupError (engineStartFailed) when the
    // script is missing, the launch fails, the engine ends before writing its
    // port, or no valid port appears within `portTimeout`; a cancelled wait
    // ends with TaskCancelled (also when `stop()` or another start
    // supersedes this one). A started engine that fails is stopped.
    Task<int> start(std::string projectDir, std::string nodePath, OutputHandler onOutput);

    // --- Another window with the same project -------------------------------
    // A project has one engine. When another window's engine has it, a start
    // fails with StartupError::projectOpenElsewhere, and this window may ask
    // that engine (through the engine script, over a channel only this user
    // can reach) to bring its window forward or to give the project up.

    // The exit status of an engine that gave its project up to another
    // window, as asked: reported through `takenOver`, never as an unexpected
    // exit.
    static constexpr int takenOverExitStatus = 4;
    // Bounds a take-over: the other engine finishes its change, stops its
    // dev server and lets the project go, all within this.
    static constexpr std::chrono::milliseconds takeOverTimeout {90000};
    static constexpr std::chrono::milliseconds raiseTimeout {10000};

    // Makes the next start of `projectDir` take it over from the window that
    // has it open (that window's engine finishes the change under way and
    // stops first); for that start alone. Fails the start with
    // engineStartFailed, saying why, when the other engine does not let go.
    void takeOverOnNextStart(std::string projectDir);
    // Asks the window that has the last started project open to come
    // forward. Fails with StartupError (engineStartFailed) saying why.
    Task<void> raiseOtherWindow();

    // Forgets the owned engine at once and asks it to end; never fails, and
    // does nothing but clear the state when nothing runs.
    void stop();

    // Stops the owned engine and, blocking, lets every pending escalation run
    // now: waits for each stopping engine until its grace period is over,
    // then kills its group. Then ends what is left of the dev servers that
    // this manager's engines started for the last started project
    // (staleDevServerProcesses, less those of other windows' engines), so
    // that nothing of ours outlives the application and nothing of a window
    // that took the project over is touched. For application quit.
    void shutDown();

    // The engine's command-line script: PLIVAR_ENGINE_PATH (as given), then
    // "<resources>/engine/dist/cli/index.js"; the first that exists.
    std::optional<std::string> findEngineScript() const;
    static std::optional<std::string> findEngineScript(const Environment& environment,
                                                       const std::optional<std::string>& resourcesDirectory);

    // The program the engine replaces a source file through without its path
    // ever being empty: "<prefix>/libexec/plivar/plivar-swap-in" beside
    // "<prefix>/share/plivar", when it can run.
    static std::optional<std::string> findSwapInTool(const std::optional<std::string>& resourcesDirectory);

    // A port file's content: white space around a decimal number; only
    // ports 1-65535 count.
    static std::optional<int> parsePort(std::string_view text);

    // --- Stale engines and dev servers --------------------------------------
    // A stale engine is a process that listens on the port named by the
    // project's port file or on one of the fixed engine ports AND whose
    // command line is an engine start for exactly this project. Nothing else
    // is ever signalled, this process included.

    // A stale dev server is the process group of a `next dev` that an engine
    // for this project started and that outlived it: the group's leader has
    // the command line "<node> <…>/next/dist/bin/next dev -p <port> -H
    // 127.0.0.1" for the port that the project's dev-server port file names,
    // a process of the group listens on that port, and the leader runs in the
    // project folder (or names it in PLIVAR_ENGINE_PROJECT_ROOT, for a shadow
    // copy). Next.js refuses to start while one runs.

    // Ends the project's stale engines and its stale dev server (SIGTERM,
    // then SIGKILL to those still alive after `staleTerminationGracePeriod`)
    // and deletes the project's two port files. The search runs on a worker
    // thread; never fails.
    static Task<void> killStaleProcesses(std::string projectDir);

    // The leader of the project's stale dev server, as a handle opened before
    // it was inspected. Blocking.
    static std::optional<ProcessHandle> staleDevServerLeader(const std::string& projectDir);

    // Every process left of a dev server that an engine started for this
    // project, however its leader ended (a `next-server` whose leader was
    // killed with the engine keeps the project locked): a process that
    // carries PLIVAR_ENGINE_PROJECT_ROOT naming this project, which the
    // engine gives its dev server and its workers inherit, and that runs in
    // the project or in a shadow copy ("plivar-shadow-…"). A `next dev` the
    // user started carries no such root. Handles opened before the checks.
    // Blocking.
    static std::vector<ProcessHandle> staleDevServerProcesses(const std::string& projectDir);
    // Whether `arguments` are the command line the engine starts `next dev`
    // with on `port`: `<node> <…/next/dist/bin/next> dev -p <port> -H localhost`.
    // Earlier engines named the host 127.0.0.1; their leftovers match too.
    static bool isDevServerCommandLine(const std::vector<std::string>& arguments, int port);

    // The stale engines of `projectDir`, as handles opened before their
    // command line was checked (so none can be a reused id). Blocking.
    static std::vector<ProcessHandle> staleEngineProcesses(const std::string& projectDir);

    // Ids of this project's engines listening on the fixed engine ports.
    static std::vector<pid_t> plivarEngineProcessIDs(const std::string& projectDir);

    // An engine of this project (as staleEngineProcesses finds them) that
    // another running application started and holds by its lifeline (its
    // parent, not this process, holds the other end of its standard input):
    // the project is open in another window, and that engine is not stale.
    // An engine whose application ended ends by its lifeline, or is an
    // orphan the stale cleanup may end. Blocking.
    static std::optional<pid_t> engineOpenElsewhere(const std::string& projectDir);

    // True when the process's command line ends in
    // "<…>dist/cli/index.js", "start", <projectDir> (compared as standardised paths).
    static bool isPlivarEngineProcess(pid_t pid, const std::string& projectDir);
    static bool isEngineCommandLine(const std::vector<std::string>& arguments, const std::string& projectDir);

    sigc::signal<void()> changed;
    sigc::signal<void(const std::string& notice)> unexpectedExitReported;
    // The owned engine gave the project up to another window and ended; it
    // is no longer owned.
    sigc::signal<void()> takenOver;

private:
    struct Stopping {
        std::uint64_t id = 0;
        std::shared_ptr<ChildProcess> process;
        Clock* clock = nullptr;
        std::weak_ptr<void> clockLifetime;
        Clock::TimerId timer = 0;
        Clock::TimePoint deadline;
    };

    Task<int> pollForPort(std::string projectDir, std::uint64_t generation);
    // Runs the engine script's `command` for `projectDir` to its end (or to
    // `timeout`); throws StartupError with its last words when it fails.
    Task<void> askOtherWindow(std::string command, std::string projectDir, std::string nodePath,
                              std::chrono::milliseconds timeout);
    void appendLog(const std::string& text);
    std::string recentLogs() const;
    void handleTermination(std::uint64_t generation, const ProcessTermination& termination);
    void escalate(std::uint64_t stoppingId);
    void recordTimeout(const std::string& projectDir, std::uint64_t generation);
    void setState(bool isRunning, std::optional<int> enginePort);

    ChaosDiagnosticsLogger& logger_;
    Environment environment_;

    bool isRunning_ = false;
    std::optional<int> enginePort_;
    std::string secret_;
    std::optional<std::string> unexpectedExit_;
    std::deque<std::string> logBuffer_;

    std::shared_ptr<ChildProcess> process_;
    // Identifies each launch; the owned process's is `ownedGeneration_`.
    std::uint64_t nextGeneration_ = 1;
    // The folder of the last start, whose dev server's leftovers a shut-down ends.
    std::string startedProjectDir_;
    std::string startedNodePath_;
    std::optional<std::string> takeOverFolder_;
    // The launch id (PLIVAR_ENGINE_LAUNCH) of every engine this manager launched.
    std::set<std::string> launches_;
    std::uint64_t ownedGeneration_ = 0;
    // The notice of the last launch that ended on its own, for the start
    // still waiting on its port.
    std::uint64_t endedGeneration_ = 0;
    std::string endedNotice_;

    std::list<Stopping> stopping_;
    std::uint64_t nextStoppingId_ = 1;
};

} // namespace plivar
