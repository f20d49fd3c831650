#include "Plivar/Engine/EngineProcessManager.hpp"

#include "Plivar/Engine/ChildEnvironment.hpp"
#include "Plivar/Engine/ChildProcess.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Plivar/Engine/ToolLocations.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <set>

namespace plivar {

namespace {

constexpr const char* portFileName = ".plivar/engine/engine.port";
constexpr const char* devServerPortFileName = ".plivar/engine/dev-server.port";

// Runs `work` on a GLib worker thread; the result comes back to the awaiting
// task on the main loop. `work` must touch nothing the main loop owns.
template <class T>
Task<T> runOnWorkerThread(std::function<T()> work)
{
    using Work = std::function<T()>;
    auto shared = std::make_shared<Work>(std::move(work));
    // Named, not a temporary inside the co_await expression (see start()).
    auto operation = awaitGio(
        [shared](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            GTask* task = g_task_new(nullptr, cancellable, callback, data);
            g_task_set_task_data(task, new Work(*shared), [](gpointer p) { delete static_cast<Work*>(p); });
            g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer taskData, GCancellable*) {
                try {
                    auto* value = new T((*static_cast<Work*>(taskData))());
                    g_task_return_pointer(running, value, [](gpointer p) { delete static_cast<T*>(p); });
                } catch (const std::exception& error) {
                    g_task_return_new_error(running, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what());
                }
            });
            g_object_unref(task);
        },
        [](GAsyncResult* result) {
            GError* error = nullptr;
            auto* value = static_cast<T*>(g_task_propagate_pointer(G_TASK(result), &error));
            throwIfError(error);
            T moved = std::move(*value);
            delete value;
            return moved;
        });
    co_return co_await std::move(operation);
}

// Line breaks other than "\n" (which never reaches here): CR, VT, FF, NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR. Returns the break's length at
// `position`, or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t position)
{
    const char c = text[position];
    if (c == '\r' || c == '\v' || c == '\f' || c == '\n')
        return 1;
    const std::string_view rest = text.substr(position);
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

std::string signalName(int number)
{
    if (const char* abbreviation = ::sigabbrev_np(number))
        return std::string("SIG") + abbreviation;
    return "unknown signal";
}

std::string terminationNotice(const ProcessTermination& termination)
{
    if (termination.reason == ProcessTermination::Reason::uncaughtSignal)
        return "Engine was terminated by signal " + std::to_string(termination.status) + " ("
            + signalName(termination.status) + ")";
    return "Engine exited with code " + std::to_string(termination.status);
}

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
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || negative)
        return std::nullopt;
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::string> EngineProcessManager::findEngineScript() const
{
    return findEngineScript(environment_, resourcesDirectory(), sourceTreeDirectory());
}

std::optional<std::string> EngineProcessManager::findEngineScript(const Environment& environment,
                                                                  const std::optional<std::string>& resourcesDirectory,
                                                                  const std::optional<std::string>& sourceTreeDirectory)
{
    if (const auto explicitPath = environmentValue(environment, "PLIVAR_ENGINE_PATH"); explicitPath && pathExists(*explicitPath))
        return explicitPath;
    if (resourcesDirectory) {
        auto bundled = joinPath(*resourcesDirectory, "engine/dist/cli/index.js");
        if (pathExists(bundled))
            return bundled;
    }
    if (sourceTreeDirectory) {
        auto development = joinPath(*sourceTreeDirectory, "packages/engine/dist/cli/index.js");
        if (pathExists(development))
            return development;
    }
    return std::nullopt;
}

Task<int> EngineProcessManager::start(std::string projectDir, std::string nodePath, OutputHandler onOutput)
{
    if (process_)
        stop();
    // Tasks are named before they are awaited: GCC 12 may destroy the
    // argument temporaries of an awaited call twice.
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
    logger_.record("engine.start.requested", "Launching engine process",
                   {{"projectDir", projectDir},
                    {"nodePath", nodePath},
                    {"engineScript", *script},
                    {"currentDirectory", options.workingDirectory}});

    if (unexpectedExit_) {
        unexpectedExit_.reset();
        changed.emit();
    }

    const std::uint64_t generation = nextGeneration_++;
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
    ownedGeneration_ = generation;
    setState(true, std::nullopt);
    logger_.record("engine.start.launched", "Engine process launched",
                   {{"pid", std::to_string(process_->processIdentifier())}});

    int port = 0;
    auto waiting = pollForPort(projectDir, generation);
    try {
        port = co_await waiting;
    } catch (const StartupError&) {
        if (endedGeneration_ != generation) {
            recordTimeout(projectDir, generation);
            if (ownedGeneration_ == generation)
                stop();
        }
        throw;
    } catch (const TaskCancelled&) {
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
    while (currentClock().now() < deadline) {
        if (ownedGeneration_ != generation) {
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

void EngineProcessManager::recordTimeout(const std::string& projectDir, std::uint64_t generation)
{
    std::optional<std::string> pid;
    if (process_ && ownedGeneration_ == generation)
        pid = std::to_string(process_->processIdentifier());
    logger_.record("engine.start.timeout", "Engine did not publish a port before the startup timeout",
                   {{"projectDir", projectDir}, {"pid", pid}, {"recentLogs", recentLogs()}});
}

void EngineProcessManager::handleTermination(std::uint64_t generation, const ProcessTermination& termination)
{
    if (generation != ownedGeneration_ || !process_)
        return;
    const bool bySignal = termination.reason == ProcessTermination::Reason::uncaughtSignal;
    const std::string logs = recentLogs();
    logger_.record("engine.process.terminated", "Engine process terminated unexpectedly",
                   {{"terminationStatus", std::to_string(termination.status)},
                    {"terminationReason", std::string(bySignal ? "uncaught-signal" : "exit")},
                    {"recentLogs", logs}});
    // Every exit nobody asked for is a failure, status 0 included: the
    // engine is meant to run until it is stopped.
    const std::string notice = terminationNotice(termination) + ". Recent logs:\n" + logs;
    endedGeneration_ = generation;
    endedNotice_ = notice;
    ownedGeneration_ = 0;
    auto ended = std::move(process_);
    isRunning_ = false;
    enginePort_.reset();
    unexpectedExit_ = notice;
    changed.emit();
    unexpectedExitReported.emit(notice);
    ended.reset();  // reaps it
}

void EngineProcessManager::stop()
{
    auto child = std::move(process_);
    ownedGeneration_ = 0;
    if (child) {
        child->detach();
        if (!child->hasExited()) {
            child->signalGroup(SIGTERM);
            Stopping entry;
            entry.id = nextStoppingId_++;
            entry.process = std::move(child);
            entry.clock = &currentClock();
            entry.clockLifetime = entry.clock->lifetime();
            entry.deadline = entry.clock->now() + stopGracePeriod;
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
}

void EngineProcessManager::setState(bool isRunning, std::optional<int> enginePort)
{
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
    while (logBuffer_.size() > maxLogLines)
        logBuffer_.pop_front();
}

std::string EngineProcessManager::recentLogs() const
{
    const std::size_t count = std::min(recentLogLineCount, logBuffer_.size());
    std::string joined;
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
    std::vector<ProcessHandle> stale;
    std::function<std::vector<ProcessHandle>()> search = [projectDir] { return staleEngineProcesses(projectDir); };
    auto searching = runOnWorkerThread(std::move(search));
    try {
        stale = co_await searching;
    } catch (const GioError&) {
        // The search failed as a whole: nothing is proven stale.
    }
    if (!stale.empty()) {
        for (const auto& process : stale)
            process.signal(SIGTERM);
        co_await sleepFor(staleTerminationGracePeriod);
        for (const auto& process : stale) {
            if (process.isAlive())
                process.signal(SIGKILL);
        }
    }
    ::unlink(joinPath(projectDir, portFileName).c_str());
    ::unlink(joinPath(projectDir, devServerPortFileName).c_str());
}

std::vector<ProcessHandle> EngineProcessManager::staleEngineProcesses(const std::string& projectDir)
{
    std::vector<int> ports;
    // The port file is the engine's, but anything may have written it: what
    // it names is only a place to look, never proof.
    if (const auto filePort = readPortFile(joinPath(projectDir, portFileName)))
        ports.push_back(*filePort);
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
    for (const auto& [port, pids] : listeningProcessIDs(ports)) {
        for (const pid_t pid : pids) {
            if (pid != ::getpid() && isPlivarEngineProcess(pid, standardProject))
                engines.insert(pid);
        }
    }
    return {engines.begin(), engines.end()};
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
    const std::string& script = arguments[count - 3];
    const bool isEngineScript = script == "dist/cli/index.js" || script.ends_with("/dist/cli/index.js");
    const std::string& project = arguments[count - 1];
    return isEngineScript && arguments[count - 2] == "start" && !project.empty()
        && standardizePath(project) == standardizePath(projectDir);
}

} // namespace plivar
