/*
 * Runs one Node engine child process at a time for a project folder and keeps track of its life
 * from launch to exit. A start goes through fixed stages: stop the owned engine, optionally take
 * the project over, refuse if another window has it, clean up leftovers, launch, then poll a file
 * for the port. Each launch gets a generation number, and output, exit reports and the waiting
 * start are tied to it, so that late events of a replaced engine change nothing. Stopped engines
 * move to a separate list with a timer, which either fires later or is settled synchronously at
 * shutdown.
 */
#include "Plivar/Engine/EngineProcessManager.hpp"

#include "Plivar/Engine/ChildEnvironment.hpp"
#include "Plivar/Engine/ChildProcess.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Plivar/Engine/ToolLocations.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"
#include "Support/WorkerThread.hpp"

#include <signal.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <set>
#include <thread>

namespace plivar {

namespace {

// Relative to the project folder. pollForPort reads this file to learn the port,
// staleEngineProcesses uses it as a hint, and killStaleProcesses deletes it before a launch.
constexpr const char* portFileName = ".plivar/engine/engine.port";
// Names each engine this application launches, in its environment and so in its dev server's.
constexpr const char* launchVariable = "PLIVAR_ENGINE_LAUNCH";
constexpr const char* devServerPortFileName = ".plivar/engine/dev-server.port";

// Line breaks other than "\n" (which never reaches here): CR, VT, FF, NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR. Returns the break's length at
// `position`, or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t position)
{
    // The caller must pass a position inside the text, since this character is read unchecked;
    // appendLog tests for the end first.
    const char c = text[position];
    if (c == '\r' || c == '\v' || c == '\f' || c == '\n')
        return 1;
    const std::string_view rest = text.substr(position);
    // The longer breaks are matched as UTF-8 byte sequences, so the caller has to skip two or
    // three bytes, not one, or stray continuation bytes would begin the next log line.
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

std::string signalName(int number)
{
    // sigabbrev_np gives the name without its prefix, or null for a number it does not know: 9
    // becomes "SIGKILL".
    if (const char* abbreviation = ::sigabbrev_np(number))
        return std::string("SIG") + abbreviation;
    return "unknown signal";
}

// The same status field is a signal number or an exit code depending on the reason, so the reason
// has to be tested first. Status 9 reads "terminated by signal 9 (SIGKILL)" in one case and
// "exited with code 9" in the other.
std::string terminationNotice(const ProcessTermination& termination)
{
    if (termination.reason == ProcessTermination::Reason::uncaughtSignal)
        return "Engine was terminated by signal " + std::to_string(termination.status) + " ("
            + signalName(termination.status) + ")";
    return "Engine exited with code " + std::to_string(termination.status);
}

// 32 bytes from the kernel's generator, as 64 hexadecimal digits.
std::string freshSecret()
{
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what is already filled. Another error ends the start instead of leaving a
        // partly filled secret.
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw StartupError::engineStartFailed(std::string("No random secret for the engine: ") + ::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string secret;
    for (const unsigned char byte : bytes) {
        // High half first, so each byte gives two digits: 0xA3 adds "a" (10) and then "3".
        secret += hex[byte >> 4];
        secret += hex[byte & 0x0F];
    }
    return secret;
}

// A missing, unreadable or malformed file gives the same empty result. pollForPort relies on this:
// a file it catches half-written is simply tried again at the next poll, unless the part already
// there is a valid number.
std::optional<int> readPortFile(const std::string& path)
{
    try {
        if (const auto text = readTextFileIfPresent(path))
            return EngineProcessManager::parsePort(*text);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

EngineProcessManager::EngineProcessManager(ChaosDiagnosticsLogger& logger, Environment environment)
    : logger_(logger), environment_(std::move(environment))
{
}

EngineProcessManager::~EngineProcessManager()
{
    // Observers may already be gone; nothing is announced from here on.
    changed.clear();
    // Both signals are emptied before shutDown, because its stop() goes through setState, which
    // would otherwise emit to the observers.
    unexpectedExitReported.clear();
    shutDown();
}

std::optional<pid_t> EngineProcessManager::processIdentifier() const
{
    if (!process_)
        return std::nullopt;
    return process_->processIdentifier();
}

std::optional<int> EngineProcessManager::parsePort(std::string_view text)
{
    const std::string trimmed = trimWhitespaceAndNewlines(text);
    std::string_view digits = trimmed;
    bool negative = false;
    // std::from_chars does not accept a leading plus sign, so the sign is taken off by hand: "
    // +3000\n" gives 3000. A minus sign is remembered and rejected below, which also refuses "-0".
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A run of digits too long for a long long is reported as an error here, so it never reaches
    // the range check with a wrong value.
    if (error != std::errc() || end != digits.data() + digits.size() || negative)
        return std::nullopt;
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::string> EngineProcessManager::findEngineScript() const
{
    return findEngineScript(environment_, resourcesDirectory());
}

std::optional<std::string> EngineProcessManager::findEngineScript(const Environment& environment,
                                                                  const std::optional<std::string>& resourcesDirectory)
{
    // An explicit path that does not exist is not an error: the search falls through to the
    // bundled script.
    if (const auto explicitPath = environmentValue(environment, "PLIVAR_ENGINE_PATH"); explicitPath && pathExists(*explicitPath))
        return explicitPath;
    if (resourcesDirectory) {
        auto bundled = joinPath(*resourcesDirectory, "engine/dist/cli/index.js");
        if (pathExists(bundled))
            return bundled;
    }
    return std::nullopt;
}

std::optional<std::string> EngineProcessManager::findSwapInTool(const std::optional<std::string>& resourcesDirectory)
{
    if (!resourcesDirectory)
        return std::nullopt;
    // Two steps up from "/usr/share/plivar" is "/usr", which gives
    // "/usr/libexec/plivar/plivar-swap-in".
    auto tool = standardizePath(joinPath(*resourcesDirectory, "../../libexec/plivar/plivar-swap-in"));
    if (!isExecutableFile(tool))
        return std::nullopt;
    return tool;
}

// The coroutine suspends several times, and another start or a stop may run during each
// suspension. That is why process_ is tested again just before the launch, and why ownership is
// compared by generation after the wait for the port.
Task<int> EngineProcessManager::start(std::string projectDir, std::string nodePath, OutputHandler onOutput)
{
    if (process_)
        stop();
    startedProjectDir_ = projectDir;
    startedNodePath_ = nodePath;
    // Tasks are named before they are awaited: GCC 12 may destroy the
    // argument temporaries of an awaited call twice.
    if (std::exchange(takeOverFolder_, std::nullopt) == projectDir) {
        // The request was emptied by the exchange whether or not it named this folder, so a start
        // of another project drops it. If the other window does not let go, the exception leaves
        // here, before anything is cleaned up or launched.
        logger_.record("engine.start.take-over", "Taking the project over from another window", {{"projectDir", projectDir}});
        auto takingOver = askOtherWindow("take-over", projectDir, nodePath, takeOverTimeout);
        co_await takingOver;
    }
    // Another window's engine is never taken for a stale one: ending it
    // would end that window's session without a word.
    std::function<std::optional<pid_t>()> lookElsewhere = [projectDir] { return engineOpenElsewhere(projectDir); };
    auto looking = runOnWorkerThread(std::move(lookElsewhere));
    std::optional<pid_t> elsewhere;
    // A search that fails as a whole leaves the result empty, and the start goes on as if no other
    // window had the project.
    try {
        elsewhere = co_await looking;
    } catch (const GioError&) {
    }
    if (elsewhere) {
        logger_.record("engine.start.open-elsewhere", "The project is open in another window",
                       {{"projectDir", projectDir}, {"enginePid", std::to_string(*elsewhere)}});
        // The process id stays in the log: to the user it is one window, not a process.
        throw StartupError::projectOpenElsewhere("This project is open in another Plivar window. Switch to that "
            "window, or take the project over here: that window saves the change it is making, then lets the "
            "project go.");
    }
    // This has to finish before the launch: it also deletes the port files, so that pollForPort
    // cannot pick up the port an earlier engine left behind. An engine stopped at the top of this
    // method may still be in its grace period and can be found and ended here too.
    auto cleanup = killStaleProcesses(projectDir);
    co_await cleanup;

    const auto script = findEngineScript();
    if (!script) {
        logger_.record("engine.start.script-missing", "Could not locate the engine CLI script",
                       {{"projectDir", projectDir}});
        throw StartupError::engineStartFailed("Could not locate engine CLI script. Ensure the engine is built.");
    }
    // Another start may have launched while this one was cleaning up.
    if (process_)
        stop();

    ChildProcess::Options options;
    options.arguments = {nodePath, *script, "start", projectDir};
    options.workingDirectory = projectDir;
    options.environment = childEnvironmentForNode(environment_, nodePath);
    auto secret = freshSecret();
    options.environment["PLIVAR_ENGINE_SECRET"] = secret;
    // Without it the engine still writes, but a source file is absent for a
    // moment at each write (a dev server reading it then may answer 404).
    const auto swapInTool = findSwapInTool(resourcesDirectory());
    if (swapInTool)
        options.environment["PLIVAR_SWAP_IN_TOOL"] = *swapInTool;
    // Inherited by the engine's dev server and its workers: what is left of
    // them at quit is proven ours by it, never another window's.
    const auto launch = freshSecret();
    options.environment[launchVariable] = launch;
    // The engine (and with it the dev server) ends when this application
    // ends, however it ends: it watches its standard input for the end.
    options.lifeline = true;
    options.environment["PLIVAR_ENGINE_LIFELINE"] = "stdin";
    logger_.record("engine.start.requested", "Launching engine process",
                   {{"projectDir", projectDir},
                    {"nodePath", nodePath},
                    {"engineScript", *script},
                    {"swapInTool", swapInTool.value_or("")},
                    {"currentDirectory", options.workingDirectory}});

    // The old notice goes before the launch is tried, so it stays cleared even when the launch
    // fails. This emission is separate from the one in setState below.
    if (unexpectedExit_) {
        unexpectedExit_.reset();
        changed.emit();
    }

    // Numbers begin at 1 and ownedGeneration_ is 0 when no engine is owned, so a launch that was
    // stopped or replaced can never match again.
    const std::uint64_t generation = nextGeneration_++;
    // One handler serves both output streams. The caller's handler sees the line as it came, empty
    // ones included, while appendLog splits it further and drops empty pieces.
    auto onLine = [this, onOutput = std::move(onOutput)](const std::string& line) {
        if (onOutput)
            onOutput(line);
        appendLog(line);
    };
    auto onExit = [this, generation](const ProcessTermination& termination) {
        handleTermination(generation, termination);
    };
    try {
        process_ = ChildProcess::launch(options, onLine, onLine, onExit);
    } catch (const std::exception& error) {
        logger_.record("engine.start.launch-failed", "Failed to launch engine process",
                       {{"projectDir", projectDir},
                        {"nodePath", nodePath},
                        {"engineScript", *script},
                        {"error", std::string(error.what())}});
        throw StartupError::engineStartFailed(std::string("Failed to launch engine process: ") + error.what());
    }
    // Ownership and the secret are set before setState emits, so an observer that reacts to the
    // change by calling secret() already finds the value for this engine.
    ownedGeneration_ = generation;
    launches_.insert(launch);
    secret_ = std::move(secret);
    setState(true, std::nullopt);
    logger_.record("engine.start.launched", "Engine process launched",
                   {{"pid", std::to_string(process_->processIdentifier())}});

    int port = 0;
    auto waiting = pollForPort(projectDir, generation);
    try {
        port = co_await waiting;
    } catch (const StartupError&) {
        // If the engine ended on its own, handleTermination has already logged it and released the
        // process, so the error just passes on. Otherwise the wait ran out, or the exit was seen
        // before it was reported. The record comes before stop() because it reads the process id
        // from process_, which stop() empties.
        if (endedGeneration_ != generation) {
            recordTimeout(projectDir, generation);
            if (ownedGeneration_ == generation)
                stop();
        }
        throw;
    } catch (const TaskCancelled&) {
        // Reached when the wait is cancelled from outside as well as when pollForPort finds its
        // generation gone. In the second case nothing is owned under this number, and the record
        // carries no process id.
        recordTimeout(projectDir, generation);
        // Never stop an engine that a newer start owns.
        if (ownedGeneration_ == generation)
            stop();
        throw;
    }
    setState(true, port);
    logger_.record("engine.start.port-ready", "Engine reported its listening port", {{"port", std::to_string(port)}});
    co_return port;
}

Task<int> EngineProcessManager::pollForPort(std::string projectDir, std::uint64_t generation)
{
    const auto portFile = joinPath(projectDir, portFileName);
    const auto deadline = currentClock().now() + portTimeout;
    // The file is read at once and then after each pause; with 30000 ms and 500 ms that makes
    // about 60 tries. Ownership is checked right before each read, so a port is not accepted for
    // an engine that has already been given up.
    while (currentClock().now() < deadline) {
        if (ownedGeneration_ != generation) {
            // Only an exit that counts as a failure sets endedGeneration_. An engine that ended
            // because it gave its project up leaves it alone, so a start still waiting then ends
            // as cancelled, not as failed.
            if (endedGeneration_ == generation)
                throw StartupError::engineStartFailed(endedNotice_);
            throw TaskCancelled();  // stopped, or replaced by a newer start
        }
        if (const auto port = readPortFile(portFile))
            co_return *port;
        co_await sleepFor(portPollInterval);
    }
    // An engine that has ended but whose exit is not reported yet (its pipes
    // are still open) failed, it did not time out: say how it ended.
    if (process_ && ownedGeneration_ == generation) {
        if (const auto ended = process_->termination())
            throw StartupError::engineStartFailed(terminationNotice(*ended) + " before writing its port file. Recent logs:\n"
                                                  + recentLogs());
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(portTimeout).count();
    throw StartupError::engineStartFailed("Engine did not write port file within " + std::to_string(seconds)
                                          + " seconds. Recent logs:\n" + recentLogs());
}

void EngineProcessManager::takeOverOnNextStart(std::string projectDir)
{
    takeOverFolder_ = std::move(projectDir);
}

Task<void> EngineProcessManager::raiseOtherWindow()
{
    // Before the first start both remembered values are empty, and askOtherWindow then fails
    // without launching anything.
    auto asking = askOtherWindow("raise", startedProjectDir_, startedNodePath_, raiseTimeout);
    co_await asking;
}

// Launches the engine script as a short-lived process with another command and waits for its exit
// or the timeout, whichever comes first. This process is held in a local variable and never
// becomes process_, so the owned engine and its observable state are untouched.
Task<void> EngineProcessManager::askOtherWindow(std::string command, std::string projectDir, std::string nodePath,
                                                std::chrono::milliseconds timeout)
{
    const auto script = findEngineScript();
    if (!script || projectDir.empty() || nodePath.empty())
        throw StartupError::engineStartFailed("Could not locate engine CLI script. Ensure the engine is built.");
    ChildProcess::Options options;
    options.arguments = {nodePath, *script, command, projectDir};
    options.workingDirectory = projectDir;
    options.environment = childEnvironmentForNode(environment_, nodePath);
    // Shared with the output handler, so the lines remain valid for as long as either the handler
    // or this coroutine holds them.
    auto lines = std::make_shared<std::vector<std::string>>();
    Completion<ProcessTermination> exited;
    auto onLine = [lines](const std::string& line) {
        if (!line.empty())
            lines->push_back(line);
    };
    std::unique_ptr<ChildProcess> process;
    try {
        process = ChildProcess::launch(options, onLine, onLine, [exited](const ProcessTermination& ended) mutable {
            exited.resolve(ended);
        });
    } catch (const std::exception& error) {
        throw StartupError::engineStartFailed(std::string("Failed to launch engine process: ") + error.what());
    }
    auto& clock = currentClock();
    // The timeout is expressed as a made-up death by signal. It therefore fails the test for a
    // normal exit below and leads to the "did not answer" message, as a real death by signal does.
    const auto timer = clock.schedule(timeout, [exited]() mutable {
        exited.resolve(ProcessTermination {ProcessTermination::Reason::uncaughtSignal, SIGKILL});
    });
    const ProcessTermination termination = co_await exited;
    clock.cancel(timer);
    logger_.record("engine.other-window." + command, "Asked the window that has the project",
                   {{"projectDir", projectDir}, {"status", std::to_string(termination.status)}});
    if (termination.reason == ProcessTermination::Reason::exit && termination.status == 0)
        co_return;
    // Destroying a process that still runs ends it.
    process.reset();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    // When the command exits by itself with a failure, its last non-empty line becomes the error
    // text. Without any output, or after a timeout, the general sentence is used, with 90000 ms
    // shown as 90 seconds.
    throw StartupError::engineStartFailed(
        termination.reason == ProcessTermination::Reason::exit && !lines->empty()
            ? lines->back()
            : "The other Plivar window did not answer within " + std::to_string(seconds) + " seconds.");
}

void EngineProcessManager::recordTimeout(const std::string& projectDir, std::uint64_t generation)
{
    std::optional<std::string> pid;
    // The id is logged only while this launch is still the owned one; otherwise process_ could
    // belong to a newer start.
    if (process_ && ownedGeneration_ == generation)
        pid = std::to_string(process_->processIdentifier());
    logger_.record("engine.start.timeout", "Engine did not publish a port before the startup timeout",
                   {{"projectDir", projectDir}, {"pid", pid}, {"recentLogs", recentLogs()}});
}

void EngineProcessManager::handleTermination(std::uint64_t generation, const ProcessTermination& termination)
{
    // stop() sets the owned generation to 0, so the exit of an engine that was asked to end, or
    // was replaced, is dropped here and never becomes a notice.
    if (generation != ownedGeneration_ || !process_)
        return;
    const bool bySignal = termination.reason == ProcessTermination::Reason::uncaughtSignal;
    // It stopped as another window asked: no failure, and no notice of one.
    const bool gaveProjectUp = !bySignal && termination.status == takenOverExitStatus;
    std::string notice;
    if (gaveProjectUp) {
        logger_.record("engine.process.taken-over", "Engine gave the project up to another window");
    } else {
        const std::string logs = recentLogs();
        logger_.record("engine.process.terminated", "Engine process terminated unexpectedly",
                       {{"terminationStatus", std::to_string(termination.status)},
                        {"terminationReason", std::string(bySignal ? "uncaught-signal" : "exit")},
                        {"recentLogs", logs}});
        // Every exit nobody asked for is a failure, status 0 included: the
        // engine is meant to run until it is stopped.
        notice = terminationNotice(termination) + ". Recent logs:\n" + logs;
        // pollForPort reads this pair when it next wakes, to fail the waiting start with the same
        // text the observers get.
        endedGeneration_ = generation;
        endedNotice_ = notice;
        unexpectedExit_ = notice;
    }
    ownedGeneration_ = 0;
    // The process is moved out and the state is complete before any signal is emitted. An observer
    // may start a new engine from its handler; that one fills process_, and the reset at the end
    // still concerns only the old process. The notice is a local copy for the same reason, as a
    // start clears unexpectedExit_.
    auto ended = std::move(process_);
    secret_.clear();
    isRunning_ = false;
    enginePort_.reset();
    changed.emit();
    if (gaveProjectUp)
        takenOver.emit();
    else
        unexpectedExitReported.emit(notice);
    ended.reset();  // reaps it
}

void EngineProcessManager::stop()
{
    auto child = std::move(process_);
    ownedGeneration_ = 0;
    secret_.clear();
    if (child) {
        // Detached before it is signalled, because the exit that follows is a requested one.
        child->detach();
        if (!child->hasExited()) {
            child->signalGroup(SIGTERM);
            Stopping entry;
            entry.id = nextStoppingId_++;
            entry.process = std::move(child);
            entry.clock = &currentClock();
            // The entry keeps a weak reference to the clock's lifetime, since shutDown may run
            // after the clock is gone and must then not touch the raw pointer.
            entry.clockLifetime = entry.clock->lifetime();
            entry.deadline = entry.clock->now() + stopGracePeriod;
            // The timer carries the entry's id, not a pointer to it, so escalate can look it up
            // and do nothing when the entry has been removed.
            entry.timer = entry.clock->schedule(stopGracePeriod, [this, id = entry.id] { escalate(id); });
            stopping_.push_back(std::move(entry));
        }
        child.reset();
    }
    setState(false, std::nullopt);
}

void EngineProcessManager::escalate(std::uint64_t stoppingId)
{
    const auto found = std::find_if(stopping_.begin(), stopping_.end(),
                                    [stoppingId](const Stopping& entry) { return entry.id == stoppingId; });
    if (found == stopping_.end())
        return;
    auto process = std::move(found->process);
    // Taken off the list before any signal is sent, so the same engine cannot be settled a second
    // time. If it ended within the grace period, it is only released.
    stopping_.erase(found);
    if (!process->hasExited()) {
        process->signalGroup(SIGINT);
        process->signalGroup(SIGKILL);
    }
}

void EngineProcessManager::shutDown()
{
    stop();
    for (auto& entry : stopping_) {
        // An engine stopped 2 seconds ago gets the remaining 3000 ms, and one past its deadline
        // gets 0. Without a clock there is nothing to compare with, so the full 5000 ms apply.
        // Deadlines are fixed points in time, so waiting for one engine also uses up the time of
        // the next.
        auto remaining = stopGracePeriod;
        if (const auto alive = entry.clockLifetime.lock()) {
            entry.clock->cancel(entry.timer);
            remaining = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   entry.deadline - entry.clock->now()));
        }
        if (!entry.process->waitForExit(remaining)) {
            entry.process->signalGroup(SIGINT);
            entry.process->signalGroup(SIGKILL);
        }
    }
    stopping_.clear();
    if (startedProjectDir_.empty())
        return;
    // A dev-server process whose leader died with it (killed together) has no
    // one left to end it. Only what our own engines started: after a
    // take-over, or once our engine ended, another window's engine may run
    // the project's dev server, and that one is not ours to end.
    std::vector<ProcessHandle> leftovers;
    for (auto& process : staleDevServerProcesses(startedProjectDir_)) {
        // The project alone does not tell whose process it is, so the launch id read from its
        // environment has to be one of ours. The check for life comes last, to confirm that the
        // environment read belonged to the process behind the handle.
        const auto launch = processEnvironmentValue(process.processIdentifier(), launchVariable);
        if (launch && launches_.contains(*launch) && process.isAlive())
            leftovers.push_back(std::move(process));
    }
    for (const auto& process : leftovers)
        process.signal(SIGTERM);
    // This part blocks the main loop, so a timer of that loop could not end it; it measures real
    // time and sleeps in steps of 20 ms. It stops early once no process is left, and otherwise
    // kills the rest after 500 ms.
    const auto deadline = std::chrono::steady_clock::now() + staleTerminationGracePeriod;
    const auto anyAlive = [&] {
        return std::any_of(leftovers.begin(), leftovers.end(), [](const ProcessHandle& p) { return p.isAlive(); });
    };
    while (anyAlive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const auto& process : leftovers) {
        if (process.isAlive())
            process.signal(SIGKILL);
    }
}

void EngineProcessManager::setState(bool isRunning, std::optional<int> enginePort)
{
    // Keeps the promise that nothing is announced when nothing changed, for example when stop() is
    // called with no engine running.
    if (isRunning_ == isRunning && enginePort_ == enginePort)
        return;
    isRunning_ = isRunning;
    enginePort_ = enginePort;
    changed.emit();
}

void EngineProcessManager::appendLog(const std::string& text)
{
    std::size_t start = 0;
    std::size_t position = 0;
    while (position <= text.size()) {
        // The end of the text counts as a break of length 1, which stores the last piece and ends
        // the loop. For "a\r\rb" the pieces are "a", an empty one that is skipped because position
        // equals start, and "b".
        const std::size_t breakLength = position < text.size() ? lineBreakLength(text, position) : 1;
        if (breakLength == 0) {
            ++position;
            continue;
        }
        if (position > start)
            logBuffer_.push_back(text.substr(start, position - start));
        position += breakLength;
        start = position;
    }
    // Trimmed after the whole text has been split, oldest lines first, so one text with many
    // breaks cannot leave more than 500 lines behind.
    while (logBuffer_.size() > maxLogLines)
        logBuffer_.pop_front();
}

std::string EngineProcessManager::recentLogs() const
{
    const std::size_t count = std::min(recentLogLineCount, logBuffer_.size());
    std::string joined;
    // With 500 lines stored it begins at index 480; with 3 stored, count is 3 and it begins at 0.
    // An empty buffer gives an empty string.
    for (std::size_t index = logBuffer_.size() - count; index < logBuffer_.size(); ++index) {
        if (!joined.empty())
            joined += '\n';
        joined += logBuffer_[index];
    }
    return joined;
}

// ---------------------------------------------------------------------------
// Stale engines

Task<void> EngineProcessManager::killStaleProcesses(std::string projectDir)
{
    struct Stale {
        std::vector<ProcessHandle> engines;
        std::optional<ProcessHandle> devServer;
        std::vector<ProcessHandle> devServerProcesses;
    };
    Stale stale;
    // The three searches look through processes and sockets and block, so they run together on a
    // worker thread. The folder is captured by value because the work runs outside this coroutine.
    std::function<Stale()> search = [projectDir] {
        return Stale {staleEngineProcesses(projectDir), staleDevServerLeader(projectDir),
            staleDevServerProcesses(projectDir)};
    };
    auto searching = runOnWorkerThread(std::move(search));
    try {
        stale = co_await searching;
    } catch (const GioError&) {
        // The search failed as a whole: nothing is proven stale.
    }
    if (!stale.engines.empty() || stale.devServer || !stale.devServerProcesses.empty()) {
        for (const auto& process : stale.engines)
            process.signal(SIGTERM);
        for (const auto& process : stale.devServerProcesses)
            process.signal(SIGTERM);
        if (stale.devServer)
            stale.devServer->signalGroup(SIGTERM);
        // The pause is taken only when something was signalled, so a start with nothing to clean
        // up is not delayed by 500 ms.
        co_await sleepFor(staleTerminationGracePeriod);
        for (const auto& process : stale.engines) {
            if (process.isAlive())
                process.signal(SIGKILL);
        }
        for (const auto& process : stale.devServerProcesses) {
            if (process.isAlive())
                process.signal(SIGKILL);
        }
        if (stale.devServer)
            stale.devServer->signalGroup(SIGKILL);
    }
    ::unlink(joinPath(projectDir, portFileName).c_str());
    ::unlink(joinPath(projectDir, devServerPortFileName).c_str());
}

std::optional<ProcessHandle> EngineProcessManager::staleDevServerLeader(const std::string& projectDir)
{
    const auto port = readPortFile(joinPath(projectDir, devServerPortFileName));
    if (!port)
        return std::nullopt;
    std::error_code error;
    // Symbolic links are resolved because the kernel reports a process's working directory as a
    // resolved path; a project opened through a link would otherwise never compare equal. A folder
    // that cannot be resolved means no match.
    const std::string realProject = std::filesystem::canonical(projectDir, error).string();
    if (error)
        return std::nullopt;
    const auto listeners = listeningProcessIDs({*port});
    const auto found = listeners.find(*port);
    if (found == listeners.end())
        return std::nullopt;
    for (const pid_t listener : found->second) {
        const auto group = processGroupID(listener);
        // Our own process group is passed over, since a signal to that group would reach this
        // application too.
        if (!group || *group == ::getpgrp())
            continue;
        // Opened before the checks: a live handle afterwards proves they were about this process.
        auto leader = ProcessHandle::open(*group);
        if (!leader)
            continue;
        const auto arguments = processArguments(*group);
        if (!arguments || !isDevServerCommandLine(*arguments, *port))
            continue;
        const bool inProject = processWorkingDirectory(*group) == realProject
            || processEnvironmentValue(*group, "PLIVAR_ENGINE_PROJECT_ROOT") == realProject;
        // The listener's group is read once more: it was the link between the port and the leader,
        // and it may have changed while the leader was being examined.
        if (inProject && processGroupID(listener) == group && leader->isAlive())
            return leader;
    }
    return std::nullopt;
}

std::vector<ProcessHandle> EngineProcessManager::staleDevServerProcesses(const std::string& projectDir)
{
    std::error_code error;
    const std::string realProject = std::filesystem::canonical(projectDir, error).string();
    if (error || realProject.empty())
        return {};
    const auto within = [](const std::string& dir, const std::string& root) {
        // The character after the root must be a slash, so "/work/app/src" is inside "/work/app"
        // but "/work/app2" is not.
        return dir == root || (dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 && dir[root.size()] == '/');
    };
    std::vector<ProcessHandle> found;
    for (const pid_t pid : allProcessIDs()) {
        if (pid == ::getpid())
            continue;
        const auto directory = processWorkingDirectory(pid);
        // A cheap filter that comes before the handle is opened. A shadow copy's path does not say
        // which project it belongs to; the environment check below decides that.
        if (!directory || (!within(*directory, realProject) && directory->find("/plivar-shadow-") == std::string::npos))
            continue;
        // Opened before the checks: a live handle afterwards proves they were about this process.
        auto handle = ProcessHandle::open(pid);
        if (!handle)
            continue;
        if (processEnvironmentValue(pid, "PLIVAR_ENGINE_PROJECT_ROOT") == realProject && handle->isAlive())
            found.push_back(std::move(*handle));
    }
    return found;
}

bool EngineProcessManager::isDevServerCommandLine(const std::vector<std::string>& arguments, int port)
{
    // The count is exact, so a command with an extra option does not match. For port 3000 the
    // accepted form is: node, "/x/next/dist/bin/next", "dev", "-p", "3000", "-H", "localhost".
    return arguments.size() == 7 && arguments[1].ends_with("/next/dist/bin/next") && arguments[2] == "dev"
        && arguments[3] == "-p" && arguments[4] == std::to_string(port) && arguments[5] == "-H"
        && (arguments[6] == "localhost" || arguments[6] == "127.0.0.1");
}

std::vector<ProcessHandle> EngineProcessManager::staleEngineProcesses(const std::string& projectDir)
{
    std::vector<int> ports;
    // The port file is the engine's, but anything may have written it: what
    // it names is only a place to look, never proof.
    if (const auto filePort = readPortFile(joinPath(projectDir, portFileName)))
        ports.push_back(*filePort);
    // Both ends are included, which makes ten ports, 24242 to 24251. The port from the file may be
    // among them; the set below removes the duplicates this causes.
    for (int port = firstEnginePort; port <= lastEnginePort; ++port)
        ports.push_back(port);

    const auto listeners = listeningProcessIDs(ports);
    std::vector<pid_t> candidates;
    std::set<pid_t> seen;
    for (const int port : ports) {
        const auto found = listeners.find(port);
        if (found == listeners.end())
            continue;
        for (const pid_t pid : found->second) {
            // A process listening on several ports is examined once, and the vector keeps the
            // order of discovery, with the port from the file first.
            if (seen.insert(pid).second)
                candidates.push_back(pid);
        }
    }

    const std::string standardProject = standardizePath(projectDir);
    std::vector<ProcessHandle> stale;
    for (const pid_t pid : candidates) {
        if (pid == ::getpid())
            continue;
        auto handle = ProcessHandle::open(pid);
        // The handle is opened first and tested for life last, so the command line read in between
        // is that of the process the handle refers to, even if ids are being reused.
        if (!handle || !isPlivarEngineProcess(pid, standardProject) || !handle->isAlive())
            continue;
        stale.push_back(std::move(*handle));
    }
    return stale;
}

std::vector<pid_t> EngineProcessManager::plivarEngineProcessIDs(const std::string& projectDir)
{
    std::vector<int> ports;
    for (int port = firstEnginePort; port <= lastEnginePort; ++port)
        ports.push_back(port);
    const std::string standardProject = standardizePath(projectDir);
    std::set<pid_t> engines;
    // Returns bare ids without handles, so by the time a caller uses one, it may no longer refer
    // to the same process. The set leaves them sorted and without duplicates.
    for (const auto& [port, pids] : listeningProcessIDs(ports)) {
        for (const pid_t pid : pids) {
            if (pid != ::getpid() && isPlivarEngineProcess(pid, standardProject))
                engines.insert(pid);
        }
    }
    return {engines.begin(), engines.end()};
}

std::optional<pid_t> EngineProcessManager::engineOpenElsewhere(const std::string& projectDir)
{
    // The application holds the other end of its engine's standard input (the
    // engine's lifeline): a parent that does is an application, not a
    // process that merely adopted an orphan.
    const auto link = [](pid_t pid, int descriptor) {
        std::error_code error;
        // For a pipe, the link reads like "pipe:[12345]", and both ends show the same number. That
        // is how the engine's input can be matched with a descriptor of its parent.
        auto target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), error);
        return error ? std::string() : target.string();
    };
    for (const auto& engine : staleEngineProcesses(projectDir)) {
        const pid_t pid = engine.processIdentifier();
        const auto parent = parentProcessID(pid);
        const std::string lifeline = link(pid, 0);
        // Parent 1 means the engine was orphaned and adopted by init, and our own id means it is
        // this application's engine. An engine whose input is not a pipe has no lifeline to
        // compare.
        if (!parent || *parent <= 1 || *parent == ::getpid() || !lifeline.starts_with("pipe:"))
            continue;
        std::error_code error;
        // When the parent's descriptors cannot be listed, the error leaves an empty range, and the
        // engine is not taken for one held by another window.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(*parent) + "/fd", error)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable).string() == lifeline && engine.isAlive())
                return pid;
        }
    }
    return std::nullopt;
}

bool EngineProcessManager::isPlivarEngineProcess(pid_t pid, const std::string& projectDir)
{
    const auto arguments = processArguments(pid);
    return arguments && isEngineCommandLine(*arguments, projectDir);
}

bool EngineProcessManager::isEngineCommandLine(const std::vector<std::string>& arguments, const std::string& projectDir)
{
    const std::size_t count = arguments.size();
    if (count < 3 || projectDir.empty())
        return false;
    // The arguments are counted from the end, so options given to node before the script do not
    // matter: in node, "--flag", "/opt/engine/dist/cli/index.js", "start", "/work/app" the count
    // is 5 and the script is at index 2.
    const std::string& script = arguments[count - 3];
    const bool isEngineScript = script == "dist/cli/index.js" || script.ends_with("/dist/cli/index.js");
    const std::string& project = arguments[count - 1];
    // Both paths are standardised before the comparison, so two spellings of one folder can match.
    // An empty last argument is refused beforehand.
    return isEngineScript && arguments[count - 2] == "start" && !project.empty()
        && standardizePath(project) == standardizePath(projectDir);
}

} // namespace plivar
