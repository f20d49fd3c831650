// The fixture-workspace scenario: seven timed interactions on the fixture
// project whose layout is known (a large section of 40 articles, a repeated
// template, components that copy exactly, copy only by fallback, move across
// files, and a move the engine blocks).

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/RouteNavigationReport.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/AtomicFile.hpp"

#include <cstdio>

namespace plivar {

namespace {

// These paths are relative to the project root. They are joined to both the pristine directory and
// the project path, and the same strings name the file when elements are looked up on the page.
constexpr const char* kPage = "src/app/page.tsx";
constexpr const char* kRepeated = "src/components/repeated-dashboard-stats.tsx";
constexpr const char* kAssets = "src/components/assets-dashboard-stats.tsx";
constexpr const char* kHelper = "src/components/helper-dashboard-stats.tsx";
constexpr const char* kInteractiveCard = "src/components/interactive-card.tsx";
constexpr double kLookupSeconds = 10;
// A step that takes longer than this to show its change becomes a warning, not a failure. The
// comparison is strict, so exactly 50 ms still passes.
constexpr double kOptimisticLimitMs = 50;

using Status = Phase3StepReport::Status;
using StepResult = std::pair<Status, std::string>;
using StepOperation = std::function<Task<StepResult>()>;

// A move request names its elements by both ids: the dom id picks the rendered instance, the oid
// the source element behind it.
RuntimeNodeRef reference(const DomTreeNode& node)
{
    return { .domId = node.domId, .oid = node.oid };
}

} // namespace

// The one list used both for the pristine check and for preserving, so a file a new step edits
// belongs here too. The static is built on first use and the returned reference stays valid.
const std::vector<std::string>& Phase3ProfilingAutomationRunner::fixtureScenarioFiles()
{
    static const std::vector<std::string> files { kPage, kRepeated, kAssets, kHelper, kInteractiveCard };
    return files;
}

// Runs the seven steps strictly one after another on a single page. They are not independent: the
// copies in steps 4 and 5 add up, and step 6 restores files before it starts. Each step works on
// its own section of the page, apart from the two copies, which share one.
Task<void> Phase3ProfilingAutomationRunner::runFixtureWorkspaceScenario()
{
    // The steps assume the fixture's exact layout and edit these files; a
    // changed copy would give meaningless figures, and its changes would be
    // lost to the restore.
    const std::string pristine = pristineFixtureDirectory();
    for (const auto& file : fixtureScenarioFiles()) {
        const auto expected = readTextFileIfPresent(pristine + "/" + file);
        const auto actual = readTextFileIfPresent(config_.projectPath + "/" + file);
        // A missing pristine file is tested for separately, because two absent files would compare
        // equal. A file missing only from the project differs from its pristine text and is
        // refused as well.
        if (!expected || actual != expected)
            throw Phase3AutomationError::unexpectedState(file + " is not a pristine copy of the fixture workspace");
    }
    // A second loop, so nothing is preserved until every file has passed. It must stay ahead of
    // the first edit, since these bytes are the baseline for restoring.
    for (const auto& file : fixtureScenarioFiles())
        preservedProjectFiles_.preserve(file);

    auto& editing = app_.editingStore();
    auto& selection = app_.selectionStore();
    auto& banner = app_.windowUIStore();

    // False when no banner is showing, so it can be polled directly while a banner is still to
    // come.
    const auto bannerTitled = [&banner](const char* title) {
        return banner.operationFeedback() && banner.operationFeedback()->title == title;
    };
    // Banners can vanish before a step reads them; the fallback keeps the step's detail from being
    // empty.
    const auto bannerMessageOr = [&banner](const char* fallback) {
        return banner.operationFeedback() ? banner.operationFeedback()->message : std::string(fallback);
    };
    // Identifies the latest finished move, or nothing if there was none yet. Steps read it before
    // requesting a move and pass it to the wait, which can then tell the new report from the old
    // one.
    const auto lastTraceId = [&editing]() -> std::optional<std::string> {
        const auto& report = editing.moveLatencyStore().lastCompletedReport();
        return report ? std::optional<std::string>(report->traceId) : std::nullopt;
    };

    // Counted before any step changes the page. The expected counts of the copies and of the
    // restore in step 6 are all measured from it.
    auto counting = elementCount(kPage, "article");
    const std::int64_t baselineArticleCount = co_await std::move(counting);

    // 1. One article among forty rendered siblings.
    auto findingLarge = runtimeNode(kPage, "section", 4, 0, kLookupSeconds);
    const DomTreeNode largeSection = co_await std::move(findingLarge);
    // The step bodies capture locals by reference. That holds because each step is awaited to its
    // end before this function goes on.
    auto largeSiblingSelection = [&]() -> Task<StepResult> {
        // Looked up only for the instance count in the detail text, and before the selection, so
        // it adds nothing to the measured time.
        auto findingRepeated = runtimeNode(kRepeated, "article", 0, 0, kLookupSeconds);
        const auto repeated = co_await std::move(findingRepeated);
        // Child positions count from 0, so 24 is the twenty-fifth article, as the detail text
        // says.
        const auto sibling = runtimeChild(largeSection, "article", 24);
        auto selecting = selectNode(sibling, false);
        const double elapsed = (co_await std::move(selecting)).milliseconds;
        char detail[160];
        std::snprintf(detail, sizeof detail, "selected runtime sibling 25/40 in %.1fms; repeated instance count=%lld",
            elapsed, static_cast<long long>(repeated.instanceCount.value_or(0)));
        // Selection has its own, wider limit: 200.0 ms passes and 200.1 ms is a warning.
        co_return StepResult { elapsed > 200 ? Status::warning : Status::passed, detail };
    };
    auto step1 = recordStep("large-sibling-selection", StepOperation(largeSiblingSelection));
    co_await std::move(step1);

    // 2. A move within one file of an element rendered once.
    auto findingFirst = runtimeNode(kPage, "section", 0, 0, kLookupSeconds);
    const DomTreeNode firstSection = co_await std::move(findingFirst);
    const DomTreeNode movedArticle = runtimeChild(firstSection, "article", 0);
    // The anchor is the third article, not the second: moving the first before the second would
    // leave the order as it was. Here the articles 0, 1, 2 become 1, 0, 2.
    const DomTreeNode insertBefore = runtimeChild(firstSection, "article", 2);
    // Awaited outside the step body, so the time spent resolving the scope is not part of the
    // move.
    auto scoping = waitForTemplateScope(movedArticle.oid, 10);
    co_await std::move(scoping);
    auto sameFileMove = [&]() -> Task<StepResult> {
        // Must be read before the request. Read afterwards, a move that finished quickly would
        // look like the previous one and the wait would run to its timeout.
        const auto previous = lastTraceId();
        app_.handleMoveRequest(reference(movedArticle), reference(firstSection), reference(insertBefore),
            std::nullopt, std::nullopt, false);
        auto completing = waitForMoveCompletion(previous, 30);
        const auto report = co_await std::move(completing);
        const auto optimistic = report.optimisticFeedbackMs();
        // A report without an optimistic time passes; only a measured time over the limit gives a
        // warning.
        co_return StepResult { optimistic && *optimistic > kOptimisticLimitMs ? Status::warning : Status::passed,
            moveTimings(report) };
    };
    auto step2 = recordStep("same-file-singular-move", StepOperation(sameFileMove));
    co_await std::move(step2);

    // 3. A class edit of one instance of a repeated template.
    auto repeatedClassEdit = [&]() -> Task<StepResult> {
        // Looked up afresh, as the move in step 2 may have remounted the page and left earlier
        // nodes with outdated ids.
        auto finding = runtimeNode(kRepeated, "article", 0, 0, kLookupSeconds);
        auto selecting = selectNode(co_await std::move(finding), true);
        const auto article = (co_await std::move(selecting)).node;
        auto inspecting = waitForClassEditTarget(article, kLookupSeconds);
        co_await std::move(inspecting);
        std::string classString
            = selection.selectedElement() ? selection.selectedElement()->className.value_or("") : std::string();
        // Used when the selection is gone or carries no classes, so that the edit still submits a
        // full class string and not the token alone.
        if (classString.empty())
            classString = "stat-card rounded-xl border p-6";
        auto classEdit = timedInspectorEdit(appendingClassToken("plivar-profile-instance", classString),
            "repeated class edit optimistic update");
        const double optimistic = co_await std::move(classEdit);
        // Recorded just before the save is started, so the time of the request precedes the work.
        recordAutosaveRequested();
        auto saving = editing.performAutoSave();
        co_await std::move(saving);
        if (editing.editError())
            throw Phase3AutomationError::unexpectedState(*editing.editError());
        // Any scope other than definition is reported as template.
        const bool definition = selection.activeEditScope() == DurableEditScope::definition;
        co_return StepResult { optimistic > kOptimisticLimitMs ? Status::warning : Status::passed,
            "optimistic=" + formattedMilliseconds(optimistic) + " active scope=" + (definition ? "definition" : "template") };
    };
    auto step3 = recordStep("repeated-template-class-edit", StepOperation(repeatedClassEdit));
    co_await std::move(step3);

    // 4 and 5. Copies across files: one the engine makes exactly, one only
    // by its fallback (the source depends on local references).
    const auto crossFileCopy = [&](const char* sourceFile, const char* title, const char* waitName,
                                   const char* fallbackDetail, std::int64_t expectedArticles) {
        // The parameters are captured by copy because they end when crossFileCopy returns, before
        // the step runs. The store and the banner helpers belong to the scenario's own frame and
        // outlast the step, so references to them are enough.
        return [=, this, &editing, &bannerTitled, &bannerMessageOr]() -> Task<StepResult> {
            auto findingTarget = runtimeNode(kPage, "section", 1, 0, kLookupSeconds);
            const auto target = co_await std::move(findingTarget);
            auto findingSource = runtimeNode(sourceFile, "article", 0, 0, kLookupSeconds);
            const auto source = co_await std::move(findingSource);
            // Clears what an earlier operation left, so that the title polled for below can only
            // come from this copy.
            clearBanner();
            auto selectingSource = selectNode(source, true);
            co_await std::move(selectingSource);
            auto copying = copySelectionToClipboard(source, 30);
            co_await std::move(copying);
            // The target is selected only after the clipboard has filled. The copy works on
            // whatever is selected, so an earlier change of selection could copy the wrong element
            // or nothing.
            auto selectingTarget = selectNode(target, true);
            co_await std::move(selectingTarget);
            editing.pasteElement();
            recordAutosaveRequested();
            auto saving = editing.performAutoSave();
            co_await std::move(saving);
            // The banner alone is not enough: the queue must be empty too, which shows that the
            // paste is no longer waiting to be saved.
            auto confirming = pollUntil(15.0, std::function<bool()>([&] {
                return bannerTitled(title) && editing.actionQueue().pending().empty();
            }));
            if (!co_await std::move(confirming))
                throw Phase3AutomationError::timedOut(waitName);
            auto counted = waitForElementCount(kPage, "article", expectedArticles, 15);
            co_await std::move(counted);
            co_return StepResult { Status::passed, bannerMessageOr(fallbackDetail) };
        };
    };
    auto step4 = recordStep("cross-file-copy-exact",
        StepOperation(crossFileCopy(kAssets, "Copied from Source", "exact copy feedback", "Copied from source",
            baselineArticleCount + 1)));
    co_await std::move(step4);
    // The counts build on each other. From a baseline of 50 articles, step 4 expects 51 and this
    // step 52, so it relies on the first copy still being there.
    auto step5 = recordStep("cross-file-copy-fallback",
        StepOperation(crossFileCopy(kHelper, "Copied with Fallback", "fallback copy feedback", "Copied with fallback",
            baselineArticleCount + 2)));
    co_await std::move(step5);

    // 6. A move across files the engine allows.
    auto allowedMove = [&]() -> Task<StepResult> {
        // Takes back both copies on disk, so the move starts with the source article in its own
        // file and the page at its baseline count.
        restoreProfilingWorkspaceFiles({ kPage, kAssets, kHelper });
        // The page follows the files with a delay. Without this wait the lookups below could
        // return nodes of the tree that still holds the copies.
        auto uncopied = waitForElementCountExact(kPage, "article", baselineArticleCount, 15);
        co_await std::move(uncopied);
        editing.requestDomTree(std::nullopt);
        auto findingTarget = runtimeNode(kPage, "section", 2, 0, kLookupSeconds);
        const auto target = co_await std::move(findingTarget);
        auto findingSource = runtimeNode(kAssets, "article", 0, 0, kLookupSeconds);
        const auto source = co_await std::move(findingSource);
        // Lets the updates caused by the restore die down first, so they do not slow the move
        // being measured.
        auto idle = waitForInteractionIdle(10, 500);
        co_await std::move(idle);
        clearBanner();
        const auto previous = lastTraceId();
        // Asks the engine first, so that a refusal fails the step at once with the engine's reason
        // instead of after 30 seconds without a completed move.
        auto preflighting = app_.engineService().preflightMoveElement(source.oid, target.oid, std::nullopt);
        const auto preflight = co_await std::move(preflighting);
        if (!preflight.allowed)
            throw Phase3AutomationError::unexpectedState(
                preflight.reason.value_or("Expected safe cross-file move to preflight as allowed"));
        app_.handleMoveRequest(reference(source), reference(target), std::nullopt, std::nullopt, std::nullopt,
            false);
        auto completing = waitForMoveCompletion(previous, 30);
        const auto report = co_await std::move(completing);
        // The move itself is already proven by its report at this point. The banner is a secondary
        // sign, so missing it lowers the step to a warning and does not fail it.
        bool bannerSeen = false;
        try {
            auto watching = pollUntil(5.0, std::function<bool()>([&] { return bannerTitled("Moved Across Files"); }));
            bannerSeen = co_await std::move(watching);
        } catch (const TaskCancelled&) {
            // Cancellation has to get through, or a cancelled run would carry on with the next
            // step. Handlers are tried in order, so this one must stay ahead of the general one.
            throw;
        } catch (const std::exception&) {
            bannerSeen = false;
        }
        const auto optimistic = report.optimisticFeedbackMs();
        const bool slow = optimistic && *optimistic > kOptimisticLimitMs;
        const std::string detail = bannerMessageOr("Moved across files") + " optimistic=" + formattedMilliseconds(optimistic)
            + " refresh=" + formattedMilliseconds(report.domTreeRefreshMs());
        // The note explains a warning caused by the banner alone. When the move was also slow, the
        // timing in the detail already accounts for the warning and no note is added.
        if (!bannerSeen && !slow)
            report_.notes.push_back("Cross-file move completed in the fixture workspace, but the transient success "
                                    "banner was not observed before the step advanced. Banner coverage remains "
                                    "enforced by EditingStoreTests.");
        co_return StepResult { (slow || !bannerSeen) ? Status::warning : Status::passed, detail };
    };
    auto step6 = recordStep("cross-file-move-allowed", StepOperation(allowedMove));
    co_await std::move(step6);

    // 7. A move across files the engine refuses.
    auto blockedMove = [&]() -> Task<StepResult> {
        auto findingSource = runtimeNode(kInteractiveCard, "button", 0, 0, kLookupSeconds);
        const auto source = co_await std::move(findingSource);
        auto findingTarget = runtimeNode(kPage, "section", 3, 0, kLookupSeconds);
        const auto target = co_await std::move(findingTarget);
        clearBanner();
        app_.handleMoveRequest(reference(source), reference(target), std::nullopt, std::nullopt, std::nullopt,
            false);
        // The refusal is the expected outcome here, so the step waits for its banner and not for a
        // completed move. Without the banner cleared above, an older one could satisfy the poll.
        auto blocked = pollUntil(10.0, std::function<bool()>([&] { return bannerTitled("Move Blocked"); }));
        if (!co_await std::move(blocked))
            throw Phase3AutomationError::timedOut("blocked move feedback");
        co_return StepResult { Status::passed, bannerMessageOr("Move blocked") };
    };
    auto step7 = recordStep("cross-file-move-blocked", StepOperation(blockedMove));
    co_await std::move(step7);
}

} // namespace plivar
