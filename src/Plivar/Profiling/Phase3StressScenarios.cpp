// The load scenarios: one element of the analytics page moved again and again
// and every move undone byte for byte, routes opened while the canvas flips
// between interactive and edit mode, and a page of more than a thousand
// elements selected deep inside its repetition.

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/FaultAndLoadChecks.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Automation/RouteNavigationReport.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/Strings.hpp"

namespace plivar {

namespace {

using Status = Phase3StepReport::Status;
using StepResult = std::pair<Status, std::string>;
using StepOperation = std::function<Task<StepResult>()>;
using OutcomeOperation = std::function<Task<Phase3StepOutcome>()>;
using RouteStep = LaunchAutomationConfig::ProjectNavigatorRouteStep;
using Profile = LaunchAutomationConfig::RouteBudgetProfile;

constexpr const char* kAnalytics = fault_fixture::analyticsPage;
// Handed to each lookup separately, so the three lookups for one move candidate do not share a
// single limit.
constexpr double kLookupSeconds = 20;
constexpr double kModeSwitchStartSeconds = 2;
// Slept before each flip, so 10 flips add at least 800 ms to the measured route time.
constexpr auto kModeFlipPause = std::chrono::milliseconds(80);

// A missing tree counts as 0 nodes, so the size checks report it as too small and need no null
// case of their own.
std::size_t treeSize(const TreeState& tree)
{
    return tree.domTree() ? flattenedTree(*tree.domTree()).size() : 0;
}

} // namespace

// -- Move stress --------------------------------------------------------------------------------

Task<MoveCandidate> Phase3ProfilingAutomationRunner::firstAnalyticsMoveCandidate()
{
    // Assigned only after all three lookups succeed. If one of them throws, it stays empty and the
    // fallback at the end is used.
    std::optional<MoveCandidate> candidate;
    try {
        auto findingParent = runtimeNode(kAnalytics, "div", 2, 0, kLookupSeconds);
        const DomTreeNode parent = co_await std::move(findingParent);
        auto findingFirst = runtimeNode(kAnalytics, "Card", 0, 0, kLookupSeconds);
        const DomTreeNode first = co_await std::move(findingFirst);
        auto findingThird = runtimeNode(kAnalytics, "Card", 2, 0, kLookupSeconds);
        const DomTreeNode third = co_await std::move(findingThird);
        candidate = analyticsMoveCandidate(parent, first, third);
    } catch (const TaskCancelled&) {
        // This handler has to come before the general one, which would otherwise be free to turn a
        // cancelled run into a fallback move.
        throw;
    } catch (const std::exception&) {
        // The page changed shape: the generic same-file move stands in.
    }
    co_return candidate ? *candidate : firstMoveCandidate(app_.treeState());
}

// Chooses its candidate afresh on every call, because the moves of earlier iterations are still in
// place and have changed the page. The outcome is judged on two timings, the optimistic feedback
// and the DOM tree refresh.
Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::moveStressIteration()
{
    auto choosing = firstAnalyticsMoveCandidate();
    const MoveCandidate move = co_await std::move(choosing);
    // Has to happen before the move, since the undo sweep compares the preserved files with their
    // baseline. A candidate without a source file is moved with nothing preserved here.
    if (move.source.file)
        preservedProjectFiles_.preserve(*move.source.file);
    auto scoping = waitForTemplateScope(move.source.oid, 10);
    co_await std::move(scoping);
    auto moving = performMove(move);
    const auto report = co_await std::move(moving);
    co_return moveStressOutcome(report.optimisticFeedbackMs(), report.domTreeRefreshMs());
}

// The order matters: moves pile up across the iterations, and only the final sweep takes them
// back. Undoing inside the loop would break the count the sweep expects.
Task<void> Phase3ProfilingAutomationRunner::runMoveStressScenario()
{
    auto opening = openScenario();
    co_await std::move(opening);

    const std::int64_t iterations = config_.stressIterations;
    // The captures of a coroutine lambda live in the closure and not in the coroutine frame, so
    // this operation must outlive the task it returns.
    auto setup = recordStep("move-stress-setup", StepOperation([iterations]() -> Task<StepResult> {
        co_return StepResult {Status::passed, "iterations=" + std::to_string(iterations)};
    }));
    co_await std::move(setup);
    const RouteStep analytics("/analytics", "/analytics", Profile::largeFixture);
    auto navigating = recordStep("move-stress navigate /analytics",
        OutcomeOperation([this, analytics] { return navigateProjectRoute(analytics); }));
    co_await std::move(navigating);

    // Counts from 1 so that step names match the configured total: 3 iterations are recorded as 1,
    // 2 and 3.
    for (std::int64_t iteration = 1; iteration <= iterations; ++iteration) {
        auto moving = recordStep("move-stress iteration " + std::to_string(iteration),
            OutcomeOperation([this] { return moveStressIteration(); }));
        co_await std::move(moving);
    }

    auto sweep = recordStep("move-stress undo sweep", StepOperation([this, iterations]() -> Task<StepResult> {
        // Allows five undos more than there were moves, so surplus history shows up. With 10 moves
        // the limit is 15, and an eleventh undo gives 11 and fails the check; a limit of 10 would
        // hide it.
        auto undoing = drainHistory(HistoryDirection::undo, iterations + 5);
        const std::int64_t undone = co_await std::move(undoing);
        if (undone != iterations)
            throw Phase3AutomationError::unexpectedState("Expected " + std::to_string(iterations) + " move undos, got "
                + std::to_string(undone));
        // The right number of undos does not prove the right content, so the files are compared
        // with their baseline as well.
        assertPreservedFilesMatchBaseline();
        co_return StepResult {Status::passed, "undid " + std::to_string(iterations) + " move actions back to baseline"};
    }));
    co_await std::move(sweep);
}

// -- Mode-switch load ---------------------------------------------------------------------------

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::navigateProjectRouteWhileThrashingModes(RouteStep route,
    std::int64_t toggleCount)
{
    // Follows the same outline as navigateProjectRoute, but flips the mode during the load, judges
    // settling by the loading flag alone and also requires edit mode at the end.
    const auto& session = app_.projectSessionStore();
    const std::vector<ProjectNavigatorItem> noItems;
    const auto& manifest = app_.navigationStore().projectNavigator();
    const auto* found = projectNavigatorItem(route.requestedPath, manifest ? manifest->items : noItems);
    if (!found)
        throw Phase3AutomationError::unexpectedState(
            "Project navigator route " + route.requestedPath + " was not found for mode-switch load");
    // Copied before the first suspension, because found points into a list this coroutine does not
    // own.
    const ProjectNavigatorItem item = *found;

    const auto start = currentClock().now();
    auto probing = canvasPageSnapshot();
    const auto initial = co_await std::move(probing);
    const std::string startPath = normalizedRoutePath(initial ? initial->pathname : std::nullopt);
    app_.openProjectNavigatorItem(item);

    // A navigation that never shows as loading still gets its flips.
    auto starting = pollUntil(kModeSwitchStartSeconds, std::function<bool()>([&] { return session.isPreviewLoading(); }));
    // A load that never shows uses up the full 2 seconds. With 10 flips the measured time is then
    // at least 2.8 seconds.
    co_await std::move(starting);
    for (std::int64_t flip = 0; flip < toggleCount; ++flip) {
        co_await sleepFor(kModeFlipPause);
        // Passing true selects interactive mode and false edit mode. Flip 0 goes interactive, flip
        // 1 goes back to edit, and so on.
        app_.setMode(flip % 2 == 0);
    }
    // An odd number of flips ends in interactive mode: with 5, the last flip is number 4 and
    // passes true. This call brings back edit mode for any count, including 0.
    app_.setMode(false);

    auto settling = waitFor("mode-switch route " + route.requestedPath + " to settle", config_.routeTimeoutSeconds,
        [&] { return !session.isPreviewLoading(); });
    co_await std::move(settling);
    auto landing = canvasPageSnapshot();
    const auto landed = co_await std::move(landing);
    const std::string finalPath = finalPagePath(landed);
    if (finalPath != route.expectedPath)
        throw Phase3AutomationError::unexpectedState("Mode-switch route " + route.description() + " finished on "
            + finalPath + " instead of " + route.expectedPath);
    // Reads the mode from the window store once the route has settled, instead of assuming that
    // the last setMode call took effect.
    if (!app_.windowUIStore().isEditMode())
        throw Phase3AutomationError::unexpectedState("Expected edit mode after mode-switch load route settled");
    const double durationMs = std::chrono::duration<double, std::milli>(currentClock().now() - start).count();
    co_return modeSwitchOutcome(startPath, finalPath, durationMs, toggleCount,
        session.lastPreviewNavigationDiagnostics());
}

// Routes run one after another, each starting from the page the previous one left and each with
// the same number of flips.
Task<void> Phase3ProfilingAutomationRunner::runModeSwitchLoadScenario()
{
    auto opening = openScenario();
    co_await std::move(opening);

    const auto routes = modeSwitchRoutes(config_);
    const std::int64_t flips = modeSwitchFlipCount(config_);
    std::vector<std::string> descriptions;
    for (const auto& route : routes)
        descriptions.push_back(route.description());
    const std::string setupDetail
        = "toggles=" + std::to_string(config_.stressIterations) + " routes=" + joined(descriptions, ", ");
    auto setup = recordStep("mode-switch-load-setup", StepOperation([setupDetail]() -> Task<StepResult> {
        co_return StepResult {Status::passed, setupDetail};
    }));
    co_await std::move(setup);
    for (const auto& route : routes) {
        // The route is captured by value, so the operation does not depend on the loop variable.
        auto navigating = recordStep("mode-switch-load " + route.description(),
            OutcomeOperation([this, route, flips] { return navigateProjectRouteWhileThrashingModes(route, flips); }));
        co_await std::move(navigating);
    }
}

// -- Large fixture ------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runLargeFixtureScenario()
{
    // Each step relies on the one before: the node count and the deep selection need /laboratory
    // on screen, and the bounce leaves that page and comes back to it.
    auto opening = openScenario();
    co_await std::move(opening);

    const RouteStep laboratory("/laboratory", "/laboratory");
    const RouteStep dashboard("/dashboard", "/dashboard");
    const auto minimum = std::to_string(kLargeFixtureMinimumNodes);
    auto navigating = recordStep("large-fixture navigate /laboratory",
        OutcomeOperation([this, laboratory] { return navigateProjectRoute(laboratory); }));
    co_await std::move(navigating);

    // Navigation only proves the path, so this step checks that the tree is large enough for the
    // selection to be a real load. A count equal to the minimum passes.
    auto counting = recordStep("large-fixture tree size", StepOperation([this, minimum]() -> Task<StepResult> {
        const auto count = treeSize(app_.treeState());
        if (count < kLargeFixtureMinimumNodes)
            throw Phase3AutomationError::unexpectedState(
                "Expected at least " + minimum + " rendered nodes on /laboratory, got " + std::to_string(count));
        co_return StepResult {Status::passed, "flattenedTree=" + std::to_string(count)};
    }));
    co_await std::move(counting);

    auto selecting = recordStep("large-fixture deep repeated selection", StepOperation([this]() -> Task<StepResult> {
        // The index 180 counts from zero, which is why the step text speaks of occurrence 181.
        auto finding = runtimeNode(fault_fixture::stressLaboratory, "small", 0, 180, kLookupSeconds);
        const DomTreeNode node = co_await std::move(finding);
        auto timing = selectNode(node, false);
        const double elapsed = (co_await std::move(timing)).milliseconds;
        // Only the selection is timed, not the lookup before it. A slow selection lowers the
        // step's status instead of throwing, so the bounce can still follow.
        co_return StepResult {largeFixtureSelectionStatus(elapsed),
            "selected runtime occurrence 181 in " + oneDecimal(elapsed) + "ms"};
    }));
    co_await std::move(selecting);

    // The outcomes of the two inner navigations are dropped, so their budgets do not affect this
    // step. They fail it only by throwing, though they can still add route notes to the report.
    auto bouncing = recordStep("large-fixture route bounce", StepOperation([this, laboratory, dashboard]() -> Task<StepResult> {
        auto leaving = navigateProjectRoute(dashboard);
        co_await std::move(leaving);
        auto returning = navigateProjectRoute(laboratory);
        co_await std::move(returning);
        // Counted again after the return, because the right path can be showing while the tree is
        // still missing or only partly rebuilt.
        const auto count = treeSize(app_.treeState());
        if (count < kLargeFixtureMinimumNodes)
            throw Phase3AutomationError::unexpectedState(
                "Large fixture route returned with only " + std::to_string(count) + " nodes after bounce");
        co_return StepResult {Status::passed, "returned to /laboratory with " + std::to_string(count) + " nodes"};
    }));
    co_await std::move(bouncing);
}

} // namespace plivar
