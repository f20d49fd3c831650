// The real-world scenario: the fixture scenario's core interactions (select a
// repeated instance, edit its classes, move an element within its file) on
// whatever project is open, with targets found in its live element tree
// rather than planted. A slow development server turns a long reconcile into
// a warning with a note, not a failure.

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Automation/RouteNavigationReport.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"

#include <cstdio>

namespace plivar {

namespace {

using Status = Phase3StepReport::Status;
using StepResult = std::pair<Status, std::string>;
using StepOperation = std::function<Task<StepResult>()>;

constexpr const char* kDashboardStats = "src/components/platform/dashboard-stats.tsx";
constexpr const char* kMarkerToken = "plivar-profile-realworld";
// Used for each component lookup in realWorldRepeatedNode and again for the wait on the class edit
// target, so raising it can lengthen several waits in one run.
constexpr double kRepeatedLookupSeconds = 20;
// The three limits separate passed from warning and never fail a step. The comparison is strict: a
// selection of exactly 200.0ms passes, one of 200.1ms warns.
constexpr double kSelectionLimitMs = 200;
constexpr double kOptimisticLimitMs = 50;
constexpr double kRefreshLimitMs = 1000;

RuntimeNodeRef reference(const DomTreeNode& node)
{
    return {.domId = node.domId, .oid = node.oid};
}

} // namespace

std::string Phase3ProfilingAutomationRunner::moveTimings(const MoveLatencyReport& report)
{
    return "optimistic=" + formattedMilliseconds(report.optimisticFeedbackMs()) + " preflight="
        + formattedMilliseconds(report.preflightMs()) + " refresh=" + formattedMilliseconds(report.domTreeRefreshMs());
}

// Sends one move request and hands back the latency report of that move. handleMoveRequest returns
// nothing used here, so the new report is told apart from an older one by its trace id.
Task<MoveLatencyReport> Phase3ProfilingAutomationRunner::performMove(MoveCandidate move)
{
    // The id is copied before the request goes out. Read afterwards, it could already belong to
    // the new move, and the wait would then look for a change that has already happened.
    const auto& last = app_.editingStore().moveLatencyStore().lastCompletedReport();
    const auto previous = last ? std::optional<std::string>(last->traceId) : std::nullopt;
    app_.handleMoveRequest(reference(move.source), reference(move.parent),
        move.insertBefore ? std::optional(reference(*move.insertBefore)) : std::nullopt, std::nullopt, std::nullopt,
        false);
    auto completing = waitForMoveCompletion(previous, 30);
    co_return co_await std::move(completing);
}

// Returns only the time spent inside applyInspectorEdit, not the time until the selection shows
// the class. If the call takes 3ms and the class appears 400ms later, the result is 3; the poll
// merely proves that the edit arrived, and throws after two seconds if it did not.
Task<double> Phase3ProfilingAutomationRunner::timedInspectorEdit(std::string className, std::string what)
{
    const auto& selection = app_.selectionStore();
    const auto start = currentClock().now();
    app_.applyInspectorEdit(className);
    const double optimistic = std::chrono::duration<double, std::milli>(currentClock().now() - start).count();
    // The selected element is fetched anew at each poll, because the store may replace it while
    // this coroutine is suspended. The match is on the whole class string, so extra or reordered
    // classes keep the poll going.
    auto showing = pollUntil(2.0, std::function<bool()>([&] {
        return selection.selectedElement() && selection.selectedElement()->className == className;
    }));
    if (!co_await std::move(showing))
        throw Phase3AutomationError::timedOut(what);
    co_return optimistic;
}

// Tries two known components of the dashboard file first, then falls back to searching the live
// tree, so a project with another layout can still run the scenario.
Task<DomTreeNode> Phase3ProfilingAutomationRunner::realWorldRepeatedNode()
{
    for (const char* component : {"p", "CardTitle"}) {
        try {
            auto finding = runtimeNode(kDashboardStats, component, 0, 0, kRepeatedLookupSeconds);
            // The await has to stay inside the try: a lookup that fails while suspended throws
            // here, and that is what moves the loop on to the next component.
            co_return co_await std::move(finding);
        } catch (const TaskCancelled&) {
            // Cancellation is handled ahead of the general handler so that it ends the run instead
            // of counting as a component that was not found.
            throw;
        } catch (const std::exception&) {
            // Not this project's layout; try the next way.
        }
    }
    auto searching = firstEditableRepeatedNode();
    co_return co_await std::move(searching);
}

// Selects repeated elements one after another until one shows a class attribute, and leaves that
// one selected. Whether a node is editable is known only after selecting it, so the tree alone
// cannot answer.
Task<DomTreeNode> Phase3ProfilingAutomationRunner::firstEditableRepeatedNode()
{
    // Holds copies, not pointers into the tree: each selection below suspends, and the tree may be
    // replaced meanwhile. A node with no instance count, a count of 1 or no source file is left
    // out.
    std::vector<DomTreeNode> candidates;
    if (const auto& tree = app_.treeState().domTree()) {
        for (const DomTreeNode* node : flattenedTree(*tree)) {
            if (node->instanceCount && *node->instanceCount >= 2 && node->file)
                candidates.push_back(*node);
        }
    }
    const auto& selection = app_.selectionStore();
    for (const auto& candidate : candidates) {
        auto selecting = selectNode(candidate, true);
        auto selected = (co_await std::move(selecting)).node;
        // Only the presence of a class value counts, so an element with an empty class string is
        // accepted.
        if (selection.selectedElement() && selection.selectedElement()->className)
            co_return selected;
    }
    throw Phase3AutomationError::missingNode("editable repeated runtime instance");
}

// The sign-in, the search for the repeated node and the choice of the move run outside recordStep,
// so an exception from them leaves this function directly and the remaining steps do not run.
Task<void> Phase3ProfilingAutomationRunner::runRealWorldScenario()
{
    auto signingIn = authenticateIfConfigured();
    co_await std::move(signingIn);

    auto finding = realWorldRepeatedNode();
    const DomTreeNode repeated = co_await std::move(finding);
    auto& selection = app_.selectionStore();
    auto& editing = app_.editingStore();

    auto selectRepeated = [&]() -> Task<StepResult> {
        auto selecting = selectNode(repeated, false);
        const double elapsed = (co_await std::move(selecting)).milliseconds;
        char detail[160];
        std::snprintf(detail, sizeof detail, "selected repeated runtime instance in %.1fms; count=%lld", elapsed,
            static_cast<long long>(repeated.instanceCount.value_or(0)));
        // The count in the detail can be 0, since a node found by component name is not checked
        // for an instance count. Slowness only warns; a selection that fails outright has to
        // arrive as an exception.
        co_return StepResult {elapsed > kSelectionLimitMs ? Status::warning : Status::passed, detail};
    };
    auto step1 = recordStep("realworld-repeated-selection", StepOperation(selectRepeated));
    co_await std::move(step1);

    auto editRepeated = [&]() -> Task<StepResult> {
        auto selecting = selectNode(repeated, true);
        const DomTreeNode selected = (co_await std::move(selecting)).node;
        // The inspector offers the class field only once it knows the
        // element's edit target; a person waits for it too.
        auto inspecting = waitForClassEditTarget(selected, kRepeatedLookupSeconds);
        co_await std::move(inspecting);
        // The edit is saved into the project; its file comes back at the end.
        if (selected.file)
            preservedProjectFiles_.preserve(*selected.file);
        // Read after the wait for the edit target, so the marker is added to the classes the
        // element has now. No selection and no class both give an empty string.
        const std::string current
            = selection.selectedElement() ? selection.selectedElement()->className.value_or("") : std::string();
        auto classEdit
            = timedInspectorEdit(appendingClassToken(kMarkerToken, current), "real-world class edit optimistic update");
        const double optimistic = co_await std::move(classEdit);
        recordAutosaveRequested();
        auto saving = editing.performAutoSave();
        co_await std::move(saving);
        auto settling = waitForInteractionIdle(10, 500);
        co_await std::move(settling);
        // Checked only after the save and the idle wait, so an error that turns up while things
        // settle still fails the step. The time spent saving does not enter the verdict.
        if (editing.editError())
            throw Phase3AutomationError::unexpectedState(*editing.editError());
        co_return StepResult {optimistic > kOptimisticLimitMs ? Status::warning : Status::passed,
            "optimistic=" + formattedMilliseconds(optimistic)};
    };
    auto step2 = recordStep("realworld-repeated-class-edit", StepOperation(editRepeated));
    co_await std::move(step2);

    // Chosen once the class edit has settled, from the tree as it stands then, and kept by value
    // because the move itself changes that tree.
    const MoveCandidate move = firstMoveCandidate(app_.treeState());
    auto scoping = waitForTemplateScope(move.source.oid, 10);
    co_await std::move(scoping);

    auto moveWithinFile = [&]() -> Task<StepResult> {
        if (move.source.file)
            preservedProjectFiles_.preserve(*move.source.file);
        auto moving = performMove(move);
        const auto report = co_await std::move(moving);
        const auto optimistic = report.optimisticFeedbackMs();
        // A report without a refresh time counts as 0 and cannot exceed the limit; moveTimings
        // still receives the missing value itself.
        const double refresh = report.domTreeRefreshMs().value_or(0);
        Status status = Status::passed;
        // Slow feedback is tested first because the note below claims that feedback stayed
        // immediate. With 20ms feedback and a 1500ms refresh the step warns and adds the note;
        // with 80ms and 1500ms it warns without it.
        if (optimistic && *optimistic > kOptimisticLimitMs) {
            status = Status::warning;
        } else if (refresh > kRefreshLimitMs) {
            status = Status::warning;
            char note[200];
            // The 1000ms in the text is written out by hand, so a change to kRefreshLimitMs needs
            // the same change here.
            std::snprintf(note, sizeof note,
                "Real-world move reconcile exceeded 1000ms (%.1fms). Optimistic feedback stayed immediate, so this "
                "appears target-app dominated.",
                refresh);
            report_.notes.emplace_back(note);
        }
        co_return StepResult {status, moveTimings(report)};
    };
    auto step3 = recordStep("realworld-same-file-move", StepOperation(moveWithinFile));
    co_await std::move(step3);
}

} // namespace plivar
