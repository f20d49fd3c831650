// The long editing scenarios: the session soak keeps the project busy for a
// number of loops; the undo marathon builds a long history of committed
// edits and walks it back, forward and back again byte for byte.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/EditingScenarioPlans.hpp"
#include "Plivar/Automation/RouteBudgetThresholds.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/Strings.hpp"

namespace plivar {

namespace {

using Kind = EditingScenarioStep::Kind;
using StepResult = std::pair<Phase3StepReport::Status, std::string>;

constexpr const char* kAnalyticsPage = editing_fixture::analyticsPage;
constexpr const char* kCustomersPage = editing_fixture::customersPage;
constexpr const char* kLaboratory = editing_fixture::laboratory;
// A deep selection slower than this is worth a warning, not a failure.
constexpr double kDeepSelectionWarningMs = 250;

} // namespace

// -- Session soak -------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runPlannedSteps(std::vector<EditingScenarioStep> plan,
    std::function<Task<std::pair<Status, std::string>>(EditingScenarioStep)> operation)
{
    // Waits ahead of the first planned step, even when that step is the sign-in, and gives up
    // after 30 seconds.
    auto waiting = waitForProjectNavigatorReady(30.0);
    co_await std::move(waiting);
    for (const auto& step : plan) {
        // Route steps are carried out here for both scenarios and never reach the operation, which
        // is why the step handlers have no case for them. A route step must carry a route, since
        // it is dereferenced without a check; the lambda keeps its own copy.
        if (step.kind == Kind::route) {
            auto navigating = recordStep(step.name, std::function<Task<Phase3StepOutcome>()>(
                [this, route = *step.route] { return navigateProjectRoute(route); }));
            co_await std::move(navigating);
            continue;
        }
        // The operation is held by reference because it is this coroutine's own parameter and
        // lives until the await below ends. The step is copied, and the handlers take it by value,
        // so their coroutine frames do not depend on the plan's element.
        auto recording
            = recordStep(step.name, std::function<Task<StepResult>()>([&operation, step] { return operation(step); }));
        co_await std::move(recording);
    }
}

// Goes to interactive mode and back to edit mode, waiting for the window to report each change
// before going on. The canvas therefore ends in edit mode, and the inspector-chaos scenario uses
// the same cycle on its even iterations.
Task<void> Phase3ProfilingAutomationRunner::cycleCanvasMode()
{
    const auto& window = app_.windowUIStore();
    // The argument true means interactive mode, so the wait that follows looks for edit mode being
    // off. Without that wait the switch back could be requested before the first one had taken
    // effect, and the second wait would pass at once.
    app_.setMode(true);
    auto interactive = waitFor("interactive mode", 5.0, [&] { return !window.isEditMode(); });
    co_await std::move(interactive);
    app_.setMode(false);
    auto editing = waitFor("edit mode", 5.0, [&] { return window.isEditMode(); });
    co_await std::move(editing);
}

Task<void> Phase3ProfilingAutomationRunner::runSessionSoakScenario()
{
    auto running = runPlannedSteps(sessionSoakPlan(config_), [this](EditingScenarioStep step) { return sessionSoakStep(step); });
    co_await std::move(running);
}

// Does the work of one plan entry and returns its status and report text; a step that fails throws
// instead. The meaning of the index depends on the kind: the number of loops for the setup, the
// number of the edit for an analytics edit.
Task<std::pair<Phase3ProfilingAutomationRunner::Status, std::string>>
Phase3ProfilingAutomationRunner::sessionSoakStep(EditingScenarioStep step)
{
    switch (step.kind) {
    case Kind::signIn: {
        auto signing = authenticatePreviewSession();
        co_return co_await std::move(signing);
    }
    // Touches nothing in the project; it only puts the loop count and the visited routes into the
    // report.
    case Kind::setup: {
        std::vector<std::string> descriptions;
        for (const auto& route : sessionSoakRoutes(config_))
            descriptions.push_back(route.description());
        co_return StepResult { Status::passed,
            "loops=" + std::to_string(step.index) + " routes=" + joined(descriptions, ", ") };
    }
    case Kind::modeCycle: {
        auto cycling = cycleCanvasMode();
        co_await std::move(cycling);
        co_return StepResult { Status::passed, "interactive->edit completed" };
    }
    // A slow selection does not stop the soak: 250 ms still passes, 251 ms is reported as a
    // warning, and only a node that cannot be found or selected ends the step with an error.
    case Kind::laboratoryDeepSelection: {
        auto finding = runtimeNode(kLaboratory, "small", 0, 24, 20.0);
        const DomTreeNode node = co_await std::move(finding);
        auto selecting = selectNode(node, false);
        const double elapsed = (co_await std::move(selecting)).milliseconds;
        co_return StepResult { elapsed > kDeepSelectionWarningMs ? Status::warning : Status::passed,
            "selected deep repeated node in " + oneDecimal(elapsed) + "ms" };
    }
    case Kind::analyticsEdit: {
        auto finding = runtimeNode(kAnalyticsPage, "p", 0, 0, 10.0);
        const DomTreeNode node = co_await std::move(finding);
        // The file has to be preserved before the edit, because afterwards its original bytes are
        // gone. The index in the class name keeps the edits of different loops apart: index 3 adds
        // plivar-soak-analytics-3.
        preservedProjectFiles_.preserve(kAnalyticsPage);
        auto editing = performCommittedClassEdit(node, "plivar-soak-analytics-" + std::to_string(step.index));
        co_return StepResult { Status::passed, co_await std::move(editing) };
    }
    // The time is reported but never judged, unlike the deep selection above.
    case Kind::repeatedSelection: {
        auto finding = runtimeNode(kCustomersPage, "p", 0, 0, 10.0);
        const DomTreeNode node = co_await std::move(finding);
        auto selecting = selectNode(node, false);
        const double elapsed = (co_await std::move(selecting)).milliseconds;
        co_return StepResult { Status::passed, "selected repeated node in " + oneDecimal(elapsed) + "ms" };
    }
    case Kind::health: {
        // Lets running work finish before the queue and the moves are counted; otherwise the
        // numbers could show edits that are merely still on their way.
        auto settling = waitForInteractionIdle(20.0, 500);
        co_await std::move(settling);
        auto probing = canvasPageSnapshot();
        const auto page = co_await std::move(probing);
        const std::string path = normalizedRoutePath(page ? page->pathname : std::nullopt);
        const auto pendingActions = app_.editingStore().actionQueue().pending().size();
        const auto pendingMoves = app_.treeState().pendingMoveCount();
        // Only a session phase that is still set turns the result into a warning. The pending
        // actions and moves are written to the report for the reader and do not change the status.
        co_return StepResult { app_.projectSessionStore().phase() ? Status::warning : Status::passed,
            "finalPath=" + path + " pendingActions=" + std::to_string(pendingActions)
                + " pendingMoves=" + std::to_string(pendingMoves) };
    }
    // Reached when the plan holds a kind this scenario has no work for. Throwing makes a new kind
    // in the plan visible at once instead of letting it count as passed.
    default:
        throw Phase3AutomationError::unexpectedState("Step " + step.name + " has no operation in the session soak");
    }
}

// -- Undo marathon ------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runUndoMarathonScenario()
{
    auto running
        = runPlannedSteps(undoMarathonPlan(config_), [this](EditingScenarioStep step) { return undoMarathonStep(step); });
    co_await std::move(running);
}

// The index has two roles here. For an edit it is that edit's number; for the setup and the three
// walks it is the total number of edits, which each walk must match exactly.
Task<std::pair<Phase3ProfilingAutomationRunner::Status, std::string>>
Phase3ProfilingAutomationRunner::undoMarathonStep(EditingScenarioStep step)
{
    const std::string count = std::to_string(step.index);
    // The walks take more steps than edits were made only when the history
    // held checkpoints before the run; the limit keeps such a walk finite.
    const std::int64_t limit = step.index + 5;
    switch (step.kind) {
    case Kind::signIn: {
        auto signing = authenticatePreviewSession();
        co_return co_await std::move(signing);
    }
    case Kind::setup:
        co_return StepResult { Status::passed, "actions=" + count };
    case Kind::applyEdit: {
        const auto& pages = undoMarathonPages();
        // Spreads the edits over the pages in turn: with three pages, index 7 takes page 7 % 3 =
        // 1. The list of pages must not be empty, and the index must not be negative, because it
        // is cast to an unsigned type.
        const auto& page = pages[static_cast<std::size_t>(step.index) % pages.size()];
        auto finding = runtimeNode(page.sourceFile, "p", 0, 0, 10.0);
        const DomTreeNode node = co_await std::move(finding);
        // Called before each edit, so also for pages that earlier steps have changed. The baseline
        // checks after the walks hold only if the bytes from before a page's first edit remain the
        // ones compared.
        preservedProjectFiles_.preserve(page.sourceFile);
        auto editing = performCommittedClassEdit(node, "plivar-undo-" + count);
        co_return StepResult { Status::passed, co_await std::move(editing) };
    }
    case Kind::undoAll: {
        // The limit lies five above the expected count so that an overlong walk can be noticed.
        // For 40 edits it is 45: a walk of 41 steps is then reported as a mismatch, whereas a
        // limit of 40 would cut it to the expected number.
        auto walking = drainHistory(HistoryDirection::undo, limit);
        const auto undone = co_await std::move(walking);
        if (undone != step.index)
            throw Phase3AutomationError::unexpectedState(
                "Expected " + count + " undo steps, got " + std::to_string(undone));
        // The count shows that the right number of entries was walked, and the bytes show that
        // each was really taken back on disk. Either check alone could pass while the other fails.
        assertPreservedFilesMatchBaseline();
        co_return StepResult { Status::passed, "undid " + count + " committed actions back to baseline" };
    }
    case Kind::redoAll: {
        auto walking = drainHistory(HistoryDirection::redo, limit);
        const auto redone = co_await std::move(walking);
        if (redone != step.index)
            throw Phase3AutomationError::unexpectedState(
                "Expected " + count + " redo steps, got " + std::to_string(redone));
        // Weaker than the check after an undo: no copy of the edited files was kept, so this can
        // only show that the project has left its baseline.
        assertAtLeastOnePreservedFileDiffersFromBaseline();
        co_return StepResult { Status::passed, "redid " + count + " committed actions forward" };
    }
    // Repeats the first undo after the redo, which shows that redone entries can be taken back as
    // well as freshly made ones. It also leaves the preserved files as they were before the run.
    case Kind::finalUndo: {
        auto walking = drainHistory(HistoryDirection::undo, limit);
        const auto undone = co_await std::move(walking);
        if (undone != step.index)
            throw Phase3AutomationError::unexpectedState(
                "Expected final undo count " + count + ", got " + std::to_string(undone));
        assertPreservedFilesMatchBaseline();
        co_return StepResult { Status::passed, "returned to baseline after final undo sweep" };
    }
    default:
        throw Phase3AutomationError::unexpectedState("Step " + step.name + " has no operation in the undo marathon");
    }
}

} // namespace plivar
