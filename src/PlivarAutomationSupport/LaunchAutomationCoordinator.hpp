#pragma once
// Turns the launch requests that test tooling puts in the environment into
// action, once. The root object creates one coordinator at start-up (which
// reads both configurations then) and, when the main window's content is
// first shown, calls `startConfiguredLaunchIfNeeded` with closures that do
// the work with the root object. In this order, the coordinator:
//   1. starts the UI-test bridge (through the closure; it does nothing when
//      the bridge is not configured),
//   2. logs "app.configured-launch.started" with what is configured,
//   3. runs the UI-test launch when one is configured, logging
//      "ui-test.launch.requested", or else the automated profiling run.
// A UI-test launch takes precedence: an automation configuration present at
// the same time is not started. The chosen work runs as a task on the main
// loop, which `cancel()` cancels when the root object closes a project.
//
// "Once" means once per process: by default the coordinator's two flags are
// process-wide (OnceFlag), so a later call, or another coordinator in the
// same process, starts nothing; flags are never cleared, and a cancelled
// launch is not started again. Tests pass fresh flags. Main thread only.

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"
#include "PlivarAutomationSupport/OnceFlag.hpp"
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"
#include "Support/Async.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plivar {

// The closures the root object hands over. Each holds the root object weakly
// and does nothing once it is gone; none of them throws. The task closures
// are kept alive by their task while it runs.
//
// Starts the UI-test bridge loop with the root object's command executor.
using StartUITestBridgeClosure = std::function<void()>;
// Opens the configuration's project and, when it carries credentials, signs
// in to the previewed application.
using RunUITestLaunchClosure = std::function<Task<void>(UITestLaunchConfiguration)>;
// Creates a profiling runner for the root object with the configuration and
// runs it to its end (which may end the process).
using RunLaunchAutomationClosure = std::function<Task<void>(LaunchAutomationConfig)>;

class LaunchAutomationCoordinator {
public:
    struct OnceFlags {
        // Set by the first `startConfiguredLaunchIfNeeded`.
        std::shared_ptr<OnceFlag> configuredLaunch;
        // Set when an automated run is started.
        std::shared_ptr<OnceFlag> launchAutomation;

        // The pair every coordinator in this process shares by default.
        static OnceFlags process();
        static OnceFlags fresh();
    };

    // `logger` must outlive the coordinator's tasks (the shared logger does).
    explicit LaunchAutomationCoordinator(
        std::optional<LaunchAutomationConfig> launchAutomationConfig = LaunchAutomationConfig::fromEnvironment(),
        std::optional<UITestLaunchConfiguration> uiTestLaunchConfig = UITestLaunchConfiguration::fromEnvironment(),
        OnceFlags flags = OnceFlags::process(),
        ChaosDiagnosticsLogger& logger = ChaosDiagnosticsLogger::shared());

    LaunchAutomationCoordinator(const LaunchAutomationCoordinator&) = delete;
    LaunchAutomationCoordinator& operator=(const LaunchAutomationCoordinator&) = delete;

    // Cancels the running tasks.
    ~LaunchAutomationCoordinator() = default;

    // The configured launch, as described above; true when it started a task.
    // Every call after the first returns false, calls no closure and logs
    // nothing. `hasUITestBridgeConfig` is only logged.
    bool startConfiguredLaunchIfNeeded(bool hasUITestBridgeConfig,
        const StartUITestBridgeClosure& startUITestBridgeIfConfigured,
        RunUITestLaunchClosure runUITestLaunchIfConfigured,
        RunLaunchAutomationClosure runLaunchAutomationIfConfigured);

    // Starts the automated run with a copy of the configuration; true when it
    // did. False without a configuration or when a run was started before.
    bool startLaunchAutomationIfConfigured(RunLaunchAutomationClosure runLaunchAutomationIfConfigured);

    // Cancels every launch task still running and forgets them. Cancellation
    // is cooperative: the work stops at its next await.
    void cancel();

    const std::optional<LaunchAutomationConfig>& launchAutomationConfig() const { return launchAutomationConfig_; }
    const std::optional<UITestLaunchConfiguration>& uiTestLaunchConfig() const { return uiTestLaunchConfig_; }
    // True while a launch task runs; false once it has finished or was cancelled.
    bool hasLaunchTask() const;

private:
    void startLaunchTask(Task<void> task);

    std::optional<LaunchAutomationConfig> launchAutomationConfig_;
    std::optional<UITestLaunchConfiguration> uiTestLaunchConfig_;
    OnceFlags flags_;
    ChaosDiagnosticsLogger& logger_;
    // Normally one. A direct `startLaunchAutomationIfConfigured` can add a
    // second while the UI-test launch runs; both stay cancellable.
    std::vector<TaskHandle> launchTasks_;
};

} // namespace plivar
