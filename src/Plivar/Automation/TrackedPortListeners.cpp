/*
 * Reads a port from a port file's text, finds its listeners and kills them if all of them descend
 * from the engine. The process table comes in as three functions, so the checks run the same over
 * the system's table and a substitute.
 */
#include "Plivar/Automation/TrackedPortListeners.hpp"

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Engine/ProcessHandle.hpp"
#include "Plivar/Engine/ProcessTable.hpp"

#include <csignal>

namespace plivar {

namespace {

constexpr int kMaximumGenerations = 64;

} // namespace

bool descendsFrom(pid_t process, pid_t ancestor, const std::function<std::optional<pid_t>(pid_t)>& parentOf)
{
    // An ancestor of 1 is refused because nearly every process descends from it, and the walk
    // would then prove nothing.
    if (ancestor <= 1)
        return false;
    pid_t current = process;
    // The bound is inclusive: the process itself and up to 64 ancestors are compared, so a longer
    // loop of parents also ends.
    for (int generation = 0; generation <= kMaximumGenerations; ++generation) {
        if (current == ancestor)
            return true;
        if (current <= 1)
            return false;
        const auto parent = parentOf(current);
        if (!parent || *parent == current)
            return false;
        current = *parent;
    }
    return false;
}

std::vector<pid_t> killTrackedPortListeners(const std::string& fileName, std::string_view fileText,
    std::optional<pid_t> engine, const ProcessTableAccess& table)
{
    const auto port = EngineProcessManager::parsePort(fileText);
    if (!port)
        throw Phase3AutomationError::unexpectedState("Tracked port file " + fileName + " did not contain a valid port");
    const std::string portText = std::to_string(*port);
    const auto listeners = table.listeners(*port);
    if (listeners.empty())
        throw Phase3AutomationError::unexpectedState("No process was listening on tracked port " + portText);
    // Every listener is checked before the first is signalled, so a refusal
    // leaves all of them running.
    for (const pid_t listener : listeners) {
        // The test for an engine comes first, so the id is not read when there is none. Passing
        // this loop also makes the dereference in the next one valid.
        if (!engine || !descendsFrom(listener, *engine, table.parentOf))
            throw Phase3AutomationError::unexpectedState("Process " + std::to_string(listener)
                + " listening on tracked port " + portText + " is not this project's engine");
    }
    for (const pid_t listener : listeners) {
        // The kill repeats the descent check itself, since a process may have ended since the loop
        // above.
        if (!table.kill(listener, *engine))
            throw Phase3AutomationError::unexpectedState(
                "Failed to kill PID " + std::to_string(listener) + " on tracked port " + portText);
    }
    return listeners;
}

ProcessTableAccess systemProcessTable()
{
    return {
        .listeners =
            [](int port) {
                auto found = listeningProcessIDs({port});
                return found[port];
            },
        .parentOf = [](pid_t pid) { return parentProcessID(pid); },
        .kill =
            [](pid_t process, pid_t engine) {
                // The pidfd pins the id: once it is open, the chain read
                // afterwards is the chain of the process we signal.
                const auto handle = ProcessHandle::open(process);
                if (!handle || !descendsFrom(process, engine, [](pid_t pid) { return parentProcessID(pid); }))
                    return false;
                return handle->signal(SIGKILL);
            },
    };
}

} // namespace plivar
