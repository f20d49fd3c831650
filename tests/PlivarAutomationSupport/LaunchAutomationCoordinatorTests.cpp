/*
 * Checks which configured launch a coordinator starts, that it starts once, and that cancelling
 * stops it. The fixture builds coordinators around closures that write to a shared recorder, a
 * manual clock, a log file and a set of once-flags. Starting a launch only queues it, so tests
 * call runPendingEvents before looking at what the launch did. Coordinators made in one test share
 * its flags, which is how one start can rule out another.
 */
#include "PlivarAutomationSupport/LaunchAutomationCoordinator.hpp"

#include "PlivarAutomationSupport/RecordedEvents.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace plivar {
namespace {

using test_support::recordedEvents;

// What the root object's closures did.
struct Recorder {
    // Kept in the order the closures ran, so a comparison checks sequence as well as content.
    std::vector<std::string> calls;
    // When set, every launch waits until the test resolves its entry in `held`.
    bool holdLaunches = false;
    std::vector<Completion<void>> held;
    // Counts launches whose wait ended in TaskCancelled; a launch that runs to its end adds
    // nothing.
    int cancellations = 0;
};

// Holds a launch open when a test needs it still running, and otherwise returns at once. The
// recorder is passed by value so that the suspended coroutine owns a share of it.
Task<void> holdIfGated(std::shared_ptr<Recorder> recorder)
{
    if (!recorder->holdLaunches)
        co_return;
    // A copy, not a reference: another launch may enlarge the vector while this one waits, and
    // that can move its elements.
    const Completion<void> gate = recorder->held.emplace_back();
    try {
        co_await gate;
    } catch (const TaskCancelled&) {
        ++recorder->cancellations;
        // Passed on after counting, so that the launch awaiting this task ends as cancelled and
        // does not carry on as if the gate had opened.
        throw;
    }
}

Task<void> runUITestLaunch(std::shared_ptr<Recorder> recorder, UITestLaunchConfiguration configuration)
{
    // Noted before the wait, so a held launch already shows up in the calls.
    recorder->calls.push_back("ui-test launch " + configuration.projectPath);
    co_await holdIfGated(recorder);
}

Task<void> runLaunchAutomation(std::shared_ptr<Recorder> recorder, LaunchAutomationConfig configuration)
{
    recorder->calls.push_back("automation " + configuration.projectPath);
    co_await holdIfGated(recorder);
}

class LaunchAutomationCoordinatorTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Coordinators go first and the event loop runs afterwards, while the clock, logger and
        // recorder of the fixture still exist for anything left in the queue.
        coordinators.clear();
        runPendingEvents();
    }

    LaunchAutomationCoordinator& make(std::optional<LaunchAutomationConfig> automation,
        std::optional<UITestLaunchConfiguration> uiTest)
    {
        // Held through unique_ptr so that the returned reference stays valid when a later call
        // makes the vector grow.
        coordinators.push_back(
            std::make_unique<LaunchAutomationCoordinator>(std::move(automation), std::move(uiTest), flags, logger));
        return *coordinators.back();
    }

    bool startConfiguredLaunch(LaunchAutomationCoordinator& coordinator, bool hasBridgeConfig = false)
    {
        // The capture copies the shared pointer instead of capturing the fixture, so a closure
        // kept for later does not depend on the fixture object.
        return coordinator.startConfiguredLaunchIfNeeded(
            hasBridgeConfig, [recorder = recorder] { recorder->calls.push_back("bridge"); }, uiTestClosure(),
            automationClosure());
    }

    RunUITestLaunchClosure uiTestClosure()
    {
        // The lambda is not a coroutine itself; it calls one and hands over its data by value. A
        // coroutine lambda would read its captures from the closure object, which may be gone by
        // the time it resumes.
        return [recorder = recorder](UITestLaunchConfiguration configuration) {
            return runUITestLaunch(recorder, std::move(configuration));
        };
    }

    RunLaunchAutomationClosure automationClosure()
    {
        return [recorder = recorder](LaunchAutomationConfig configuration) {
            return runLaunchAutomation(recorder, std::move(configuration));
        };
    }

    static LaunchAutomationConfig automationConfig()
    {
        LaunchAutomationConfig configuration;
        configuration.projectPath = "/work/profiled";
        return configuration;
    }
    static UITestLaunchConfiguration uiTestConfig() { return UITestLaunchConfiguration { .projectPath = "/work/ui-tested" }; }

    ManualClock clock;
    ScopedClock useManualClock { clock };
    TempDirectory directory;
    std::string logPath = directory.filePath("app.log");
    // Declared after the folder and the path because members are initialised in order of
    // declaration and the logger needs both.
    ChaosDiagnosticsLogger logger { Environment { { "PLIVAR_UI_TEST_APP_LOG", logPath } } };
    // Separate from the process-wide flags; with those, the first test to start a launch would
    // block the others.
    LaunchAutomationCoordinator::OnceFlags flags = LaunchAutomationCoordinator::OnceFlags::fresh();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::unique_ptr<LaunchAutomationCoordinator>> coordinators;
};

TEST_F(LaunchAutomationCoordinatorTest, StartsTheBridgeThenTheLaunchThatTakesPrecedence)
{
    struct Case {
        const char* name;
        bool automation;
        bool uiTest;
        bool bridge;
        bool started;
        std::vector<std::string> calls;
    };
    // The bridge closure runs in all five cases, even with no bridge configuration, and the return
    // value speaks only of the launch: "only the bridge" still reports false.
    const Case cases[] = {
        { "nothing configured", false, false, false, false, { "bridge" } },
        { "only the bridge", false, false, true, false, { "bridge" } },
        { "automation", true, false, false, true, { "bridge", "automation /work/profiled" } },
        { "ui-test launch", false, true, true, true, { "bridge", "ui-test launch /work/ui-tested" } },
        { "both: the ui-test launch wins", true, true, false, true, { "bridge", "ui-test launch /work/ui-tested" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Without new flags the first case would use up the single start and the remaining ones
        // would do nothing.
        flags = LaunchAutomationCoordinator::OnceFlags::fresh();
        recorder->calls.clear();
        // The cases write to one log file, so the number of earlier events marks where this case's
        // own begin.
        const std::size_t eventsBefore = recordedEvents(logPath).size();

        auto& coordinator = make(testCase.automation ? std::optional(automationConfig()) : std::nullopt,
            testCase.uiTest ? std::optional(uiTestConfig()) : std::nullopt);
        EXPECT_EQ(startConfiguredLaunch(coordinator, testCase.bridge), testCase.started);
        // The bridge is started synchronously, the launch on a later turn.
        EXPECT_THAT(recorder->calls, ElementsAre("bridge"));
        // The task is held as soon as the launch is queued, before its closure has run.
        EXPECT_EQ(coordinator.hasLaunchTask(), testCase.started);
        runPendingEvents();
        EXPECT_EQ(recorder->calls, testCase.calls);
        EXPECT_FALSE(coordinator.hasLaunchTask()) << "the launch has finished";

        const auto events = recordedEvents(logPath);
        std::vector<ChaosDiagnosticEvent> added(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end());
        // Evaluating the configuration logs one event and a UI-test launch adds a second; an
        // automated run adds none.
        ASSERT_EQ(added.size(), testCase.uiTest ? 2u : 1u);
        EXPECT_EQ(added[0].category, "app.configured-launch.started");
        EXPECT_EQ(added[0].message, "Evaluating configured launch");
        const auto text = [](bool value) { return std::string(value ? "true" : "false"); };
        EXPECT_EQ(added[0].metadata,
            (std::map<std::string, std::string> {
                { "hasUITestLaunchConfig", text(testCase.uiTest) },
                { "hasLaunchAutomationConfig", text(testCase.automation) },
                { "hasUITestBridgeConfig", text(testCase.bridge) },
            }));
        if (testCase.uiTest) {
            EXPECT_EQ(added[1].category, "ui-test.launch.requested");
            EXPECT_EQ(added[1].message, "Starting UI test launch flow");
            EXPECT_EQ(added[1].metadata, (std::map<std::string, std::string> { { "projectPath", "/work/ui-tested" } }));
        }
        // A UI-test launch does not use up the automated run.
        EXPECT_EQ(flags.launchAutomation->isSet(), testCase.automation && !testCase.uiTest);
    }
}

TEST_F(LaunchAutomationCoordinatorTest, HappensOncePerProcess)
{
    auto& coordinator = make(automationConfig(), std::nullopt);
    ASSERT_TRUE(startConfiguredLaunch(coordinator));
    runPendingEvents();
    recorder->calls.clear();
    const std::size_t events = recordedEvents(logPath).size();

    // Called again (the window was shown again), or by a second coordinator
    // in the same process: no closure, no log line, no task.
    auto& another = make(automationConfig(), uiTestConfig());
    // The second coordinator has both configurations and a bridge, yet it is refused like the
    // first, because the shared flags decide and not the coordinator's own state.
    for (auto* candidate : { &coordinator, &another }) {
        EXPECT_FALSE(startConfiguredLaunch(*candidate, true));
        EXPECT_FALSE(candidate->startLaunchAutomationIfConfigured(automationClosure()));
    }
    runPendingEvents();
    EXPECT_THAT(recorder->calls, IsEmpty());
    EXPECT_EQ(recordedEvents(logPath).size(), events);

    // The application's coordinators share one pair of flags.
    const auto process = LaunchAutomationCoordinator::OnceFlags::process();
    // Repeated calls must give the same flag objects, and the two flags must be distinct, or using
    // one would use up the other.
    EXPECT_EQ(process.configuredLaunch, LaunchAutomationCoordinator::OnceFlags::process().configuredLaunch);
    EXPECT_EQ(process.launchAutomation, LaunchAutomationCoordinator::OnceFlags::process().launchAutomation);
    EXPECT_NE(process.configuredLaunch, process.launchAutomation);
}

TEST_F(LaunchAutomationCoordinatorTest, StartsTheAutomatedRunDirectlyOnlyOnceAndOnlyWhenConfigured)
{
    auto& unconfigured = make(std::nullopt, std::nullopt);
    EXPECT_FALSE(unconfigured.startLaunchAutomationIfConfigured(automationClosure()));
    // A refused start for lack of configuration must not use up the flag, or the configured
    // coordinator below could not start.
    EXPECT_FALSE(flags.launchAutomation->isSet());

    auto& coordinator = make(automationConfig(), std::nullopt);
    EXPECT_TRUE(coordinator.startLaunchAutomationIfConfigured(automationClosure()));
    // Refused even though the first run is still queued: the flag is taken when the run starts,
    // not when it finishes.
    EXPECT_FALSE(coordinator.startLaunchAutomationIfConfigured(automationClosure()));
    runPendingEvents();
    EXPECT_THAT(recorder->calls, ElementsAre("automation /work/profiled"));
    // Not logged, and it leaves the configured launch to come.
    EXPECT_THAT(recordedEvents(logPath), IsEmpty());
    EXPECT_FALSE(flags.configuredLaunch->isSet());
}

TEST_F(LaunchAutomationCoordinatorTest, CancelStopsTheLaunchForGood)
{
    auto& idle = make(std::nullopt, std::nullopt);
    // Cancelling with no launch under way must be harmless.
    idle.cancel();
    EXPECT_FALSE(idle.hasLaunchTask());

    recorder->holdLaunches = true;
    auto& coordinator = make(std::nullopt, uiTestConfig());
    ASSERT_TRUE(startConfiguredLaunch(coordinator));
    // Lets the launch reach its gate, the place where a cancellation is counted.
    runPendingEvents();
    ASSERT_TRUE(coordinator.hasLaunchTask());

    coordinator.cancel();
    // The coordinator gives up its task at once; the count is read after the pending events have
    // run.
    EXPECT_FALSE(coordinator.hasLaunchTask());
    runPendingEvents();
    EXPECT_EQ(recorder->cancellations, 1);
    // Cancelling does not reset the flag, so the launch cannot be started again.
    EXPECT_FALSE(startConfiguredLaunch(coordinator));
}

TEST_F(LaunchAutomationCoordinatorTest, CancelReachesAnAutomatedRunStartedBesideTheUITestLaunch)
{
    recorder->holdLaunches = true;
    auto& coordinator = make(automationConfig(), uiTestConfig());
    ASSERT_TRUE(startConfiguredLaunch(coordinator));
    // The configured launch chose the UI-test flow and left the automation flag unused, which is
    // why this direct start still succeeds and two launches run side by side.
    ASSERT_TRUE(coordinator.startLaunchAutomationIfConfigured(automationClosure()));
    runPendingEvents();
    EXPECT_THAT(recorder->calls, ElementsAre("bridge", "ui-test launch /work/ui-tested", "automation /work/profiled"));

    // Both are waiting; neither may keep running once the project closes.
    ASSERT_TRUE(coordinator.hasLaunchTask());
    coordinator.cancel();
    EXPECT_FALSE(coordinator.hasLaunchTask());
    runPendingEvents();
    // One cancellation per launch; a coordinator that remembered just the latest task would reach
    // only 1.
    EXPECT_EQ(recorder->cancellations, 2);
}

} // namespace
} // namespace plivar
