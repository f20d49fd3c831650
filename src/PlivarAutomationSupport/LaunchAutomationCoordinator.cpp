/*
 * Decides which configured launch runs and keeps the resulting tasks so they can be cancelled.
 * Shared once-flags are claimed before any work starts, so repeated calls fall through without
 * effect. The chosen closure and a copy of its configuration move into a coroutine, whose handle
 * is stored in launchTasks_. Cancelling empties that list but leaves the flags claimed.
 */
#include "PlivarAutomationSupport/LaunchAutomationCoordinator.hpp"

#include <algorithm>

namespace plivar {

namespace {

const char* flagText(bool value)
{
    return value ? "true" : "false";
}

// The task owns its closure and configuration: both outlive any caller's stack.
template <class Configuration>
Task<void> runClosure(std::function<Task<void>(Configuration)> closure, Configuration configuration)
{
    co_await closure(std::move(configuration));
}

} // namespace

LaunchAutomationCoordinator::OnceFlags LaunchAutomationCoordinator::OnceFlags::process()
{
    // The static pair is created on first use. Returned copies share ownership of the same two
    // flags, so a claim through one copy is seen by the others.
    static const OnceFlags flags = fresh();
    return flags;
}

LaunchAutomationCoordinator::OnceFlags LaunchAutomationCoordinator::OnceFlags::fresh()
{
    return OnceFlags { .configuredLaunch = OnceFlag::make(), .launchAutomation = OnceFlag::make() };
}

LaunchAutomationCoordinator::LaunchAutomationCoordinator(std::optional<LaunchAutomationConfig> launchAutomationConfig,
    std::optional<UITestLaunchConfiguration> uiTestLaunchConfig, OnceFlags flags, ChaosDiagnosticsLogger& logger)
    : launchAutomationConfig_(std::move(launchAutomationConfig))
    , uiTestLaunchConfig_(std::move(uiTestLaunchConfig))
    , flags_(std::move(flags))
    , logger_(logger)
{
    // Callers may pass a pair with null pointers; filling them here lets the other methods
    // dereference the flags without checking.
    if (!flags_.configuredLaunch)
        flags_.configuredLaunch = OnceFlag::make();
    if (!flags_.launchAutomation)
        flags_.launchAutomation = OnceFlag::make();
}

bool LaunchAutomationCoordinator::startConfiguredLaunchIfNeeded(bool hasUITestBridgeConfig,
    const StartUITestBridgeClosure& startUITestBridgeIfConfigured, RunUITestLaunchClosure runUITestLaunchIfConfigured,
    RunLaunchAutomationClosure runLaunchAutomationIfConfigured)
{
    // Claimed before anything else, so the one chance is used up even when no launch is
    // configured.
    if (!flags_.configuredLaunch->claim())
        return false;

    // The bridge comes first and independently of the launch kinds, so a
    // driver can talk to the application while the launch is under way.
    if (startUITestBridgeIfConfigured)
        startUITestBridgeIfConfigured();

    logger_.record("app.configured-launch.started", "Evaluating configured launch",
        {
            { "hasUITestLaunchConfig", flagText(uiTestLaunchConfig_.has_value()) },
            { "hasLaunchAutomationConfig", flagText(launchAutomationConfig_.has_value()) },
            { "hasUITestBridgeConfig", flagText(hasUITestBridgeConfig) },
        });

    if (uiTestLaunchConfig_) {
        logger_.record("ui-test.launch.requested", "Starting UI test launch flow",
            { { "projectPath", uiTestLaunchConfig_->projectPath } });
        startLaunchTask(runClosure(std::move(runUITestLaunchIfConfigured), *uiTestLaunchConfig_));
        // Returning here leaves the launchAutomation flag unclaimed, so a direct call to
        // startLaunchAutomationIfConfigured can still start that run later.
        return true;
    }
    return startLaunchAutomationIfConfigured(std::move(runLaunchAutomationIfConfigured));
}

bool LaunchAutomationCoordinator::startLaunchAutomationIfConfigured(
    RunLaunchAutomationClosure runLaunchAutomationIfConfigured)
{
    // The claim comes last because it changes the flag: a call without a configuration returns
    // false and does not use up the run.
    if (flags_.launchAutomation->isSet() || !launchAutomationConfig_ || !flags_.launchAutomation->claim())
        return false;
    startLaunchTask(runClosure(std::move(runLaunchAutomationIfConfigured), *launchAutomationConfig_));
    return true;
}

void LaunchAutomationCoordinator::cancel()
{
    for (auto& task : launchTasks_)
        task.cancel();
    launchTasks_.clear();
}

bool LaunchAutomationCoordinator::hasLaunchTask() const
{
    // Handles of finished tasks may remain in the list until the next start, so each one is asked
    // instead of testing whether the list is empty.
    return std::any_of(launchTasks_.begin(), launchTasks_.end(), [](const TaskHandle& task) { return task.isRunning(); });
}

void LaunchAutomationCoordinator::startLaunchTask(Task<void> task)
{
    // Removes only finished handles, which keeps the list short while a launch still running stays
    // within reach of cancel().
    std::erase_if(launchTasks_, [](const TaskHandle& finished) { return !finished.isRunning(); });
    launchTasks_.emplace_back().start(std::move(task));
}

} // namespace plivar
