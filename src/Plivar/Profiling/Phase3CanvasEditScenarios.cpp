// The canvas editing scenarios: one kind of edit each (inline text, the
// three editable background kinds, ring width and colour, icon, image), made
// through the entry point a person's edit reaches, saved, and checked in the
// inspector, the canvas and the source file. New class strings come from the
// inspector's own class and colour rules, never from rules of the harness.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/EditingScenarioChecks.hpp"
#include "Plivar/Automation/EditingScenarioPlans.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/SessionHistory.hpp"
#include "Plivar/Theme/BackgroundColorEditingSupport.hpp"
#include "Plivar/Theme/BorderColorEditingSupport.hpp"
#include "Plivar/Theme/RingEditingSupport.hpp"
#include "Plivar/Theme/TailwindColorMap.hpp"

#include <algorithm>

namespace plivar {

namespace {

constexpr const char* kAnalyticsPage = editing_fixture::analyticsPage;
constexpr const char* kLaboratory = editing_fixture::laboratory;
constexpr const char* kMetricCards = editing_fixture::metricCards;
constexpr const char* kPreviewImage = editing_fixture::previewImage;

// The committed text is later compared whole, in the history entry and in the canvas. The old text
// must contain the marker below, which the new text does not, so a paragraph that was already
// edited cannot pass for the original.
constexpr const char* kNewParagraphText
    = "A richer reporting page that now proves canvas text editing persists correctly.";
constexpr const char* kPreviousTextMarker = "reuses shared components";

// The editor element may exist while hidden, so the script checks its display style as well as its
// presence and type.
constexpr const char* kEditorVisibleScript = R"JS((() => {
  const editor = document.getElementById("plivar-text-editor");
  return Boolean(editor instanceof HTMLTextAreaElement && editor.style.display !== "none");
})())JS";

// How long an answer of the engine or the page may take before a step fails:
// on a loaded machine far longer than the step's budget, which reports the
// slowness; the wait only ends a step whose answer never comes.
constexpr double kEngineAnswerSeconds = 60;

// The arbitrary colour the colour panel would hand over, in sRGB.
constexpr RGBA kArbitraryColor { 0.25, 0.45, 0.82, 1.0 };

RGBA paletteColor(std::string_view family, int shade)
{
    // The palette always holds the families the scenarios name.
    return TailwindColorMap::color(family, shade).value_or(RGBA {});
}

// The result points into `background`, so the caller has to keep that object alive while using it.
// A class without a gradient, or a gradient without a stop of this role, gives null.
const ParsedGradientStop* firstStop(const ParsedBackgroundClass& background, GradientStopRole role)
{
    if (!background.gradient)
        return nullptr;
    const auto& stops = background.gradient->stops;
    const auto stop = std::find_if(stops.begin(), stops.end(), [&](const auto& each) { return each.role == role; });
    return stop == stops.end() ? nullptr : &*stop;
}

// Selects the colour source, the check on the queued action and the check on the written file in
// canvasBackgroundEdit. A new value needs a branch in each.
enum class BackgroundCanary { named, arbitrary, gradient };

// One row drives one run of canvasBackgroundEdit. `occurrence` picks the article in the page,
// while `label` finds the class string in the source, so both must name the same card.
// `missingState` and `noClass` are error texts, and `warning` and `failure` are limits in
// milliseconds.
struct BackgroundEdit {
    BackgroundCanary canary;
    const char* step;
    std::int64_t occurrence;
    BackgroundKind kind;
    const char* parsedWait;
    const char* missingState;
    const char* noClass;
    const char* queueWait;
    const char* label;
    const char* detailPrefix;
    const char* budget;
    double warning;
    double failure;
};

// Occurrences 1 to 3 are used here, 4 by the image check and 5 to 7 by the ring steps. They depend
// on the order of the articles, so moving a card in the page means changing these numbers.
const BackgroundEdit kBackgroundEdits[] = {
    { BackgroundCanary::named, "canvas-background-named-edit", 1, BackgroundKind::namedSolid,
        "named background parsed classes", "Missing parsed classes for named background canary",
        "Could not compute named background replacement class", "queued named background class edit",
        "Named utility background", "edited named utility background in ", "canvasBackgroundNamedEditDuration", 1500,
        2800 },
    { BackgroundCanary::arbitrary, "canvas-background-arbitrary-edit", 2, BackgroundKind::arbitrarySolid,
        "arbitrary background parsed classes", "Missing parsed classes for arbitrary background canary",
        "Could not compute arbitrary background replacement class", "queued arbitrary background class edit",
        "Arbitrary OKLCH background", "edited arbitrary OKLCH background in ", "canvasBackgroundArbitraryEditDuration",
        1700, 3000 },
    { BackgroundCanary::gradient, "canvas-background-gradient-edit", 3, BackgroundKind::gradient,
        "gradient background parsed classes", "Missing editable gradient metadata for gradient canary",
        "Missing editable gradient metadata for gradient canary", "queued gradient class edit",
        "Tailwind gradient background", "edited gradient background stops in ",
        "canvasBackgroundGradientEditDuration", 1700, 3000 },
};

// Width changes the ring's width class and must leave its colour alone; arbitraryColor changes
// just the colour class.
enum class RingCanary { width, arbitraryColor };

// Plays the same part for canvasRingEdit as the background rows do for theirs, with `occurrence`
// and `label` again naming one card from two sides. There is no separate text for a class that
// cannot be computed.
struct RingEdit {
    RingCanary canary;
    const char* step;
    std::int64_t occurrence;
    const char* targetWait;
    const char* missingState;
    const char* queueWait;
    const char* label;
    const char* detailPrefix;
    const char* budget;
    double warning;
    double failure;
};

const RingEdit kRingEdits[] = {
    { RingCanary::width, "canvas-ring-width-edit", 5, "ring width target loaded",
        "Missing parsed classes for editable ring canary", "queued ring width class edit", "Editable named ring",
        "edited ring width in ", "canvasRingWidthEditDuration", 1500, 2800 },
    { RingCanary::arbitraryColor, "canvas-ring-arbitrary-color-edit", 6, "arbitrary ring target loaded",
        "Missing parsed classes for arbitrary ring canary", "queued arbitrary ring class edit",
        "Editable arbitrary ring", "edited arbitrary ring color in ", "canvasRingArbitraryEditDuration", 1700, 3000 },
};

// Checks the starting values of the card, so the classes of a previously selected card are not
// taken for this one. The width card must show width 2 with blue-500, the colour card width 4 with
// an OKLCH literal. An absent value matches neither.
bool ringTargetMatches(RingCanary canary, const RingInspectorState& ring)
{
    if (canary == RingCanary::width)
        return ring.widthValue == "2" && ring.colorValue == "blue-500";
    return ring.colorValue && containsText(*ring.colorValue, "[oklch(") && ring.widthValue == "4";
}

// Ends an error message with what was found: no class string gives "; class=missing", an empty one
// gives "; class=".
std::string classPart(const std::optional<std::string>& classString)
{
    return "; class=" + classString.value_or("missing");
}

} // namespace

// -- Shared pieces ------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::saveAndSettle()
{
    // Requested, saved, then idle: the file checks of the scenarios run after this returns, so
    // they read the source once the save has been awaited. Tasks are kept in named locals and
    // moved into co_await, the form that avoids destroying a temporary awaiter twice on GCC 12.
    recordAutosaveRequested();
    auto saving = app_.editingStore().performAutoSave();
    co_await std::move(saving);
    auto settling = waitForInteractionIdle(kEngineAnswerSeconds, 500);
    co_await std::move(settling);
}

Task<void> Phase3ProfilingAutomationRunner::openEditingScenarioRoute(std::string stepName, RouteStep route,
    std::vector<std::string> preservedFiles)
{
    // The files are handed to preservedProjectFiles_ after the project is ready but before
    // navigation, and so before a later step can edit them.
    auto opening = openScenario();
    co_await std::move(opening);
    for (const auto& file : preservedFiles)
        preservedProjectFiles_.preserve(file);
    auto navigating = recordStep(std::move(stepName),
        std::function<Task<Phase3StepOutcome>()>([this, route] { return navigateProjectRoute(route); }));
    co_await std::move(navigating);
}

Task<void> Phase3ProfilingAutomationRunner::openScenario()
{
    // The navigator has to be ready before sign-in is tried, and both come before any recorded
    // step, so their time belongs to none.
    auto waiting = waitForProjectNavigatorReady(30.0);
    co_await std::move(waiting);
    auto signing = authenticateIfConfigured();
    co_await std::move(signing);
}

Task<void> Phase3ProfilingAutomationRunner::waitForAsync(std::string what, double timeoutSeconds,
    std::function<Task<bool>()> condition)
{
    // The condition is itself a task, for checks that must ask the page. A false result from the
    // poll means the time ran out, and `what` then names the wait in the error.
    auto polling = pollUntil(timeoutSeconds, std::move(condition));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut(what);
}

double Phase3ProfilingAutomationRunner::millisecondsSince(std::chrono::steady_clock::time_point start)
{
    // `start` must come from currentClock() too, because time points of another clock would give a
    // meaningless difference.
    return std::chrono::duration<double, std::milli>(currentClock().now() - start).count();
}

Phase3StepOutcome Phase3ProfilingAutomationRunner::timedEditOutcome(std::string detail, const std::string& budget,
    double warning, double failure, double durationMs)
{
    // One reading feeds both the metric and the budget, so they cannot disagree. The metric's name
    // gets a suffix and the budget's does not: "canvasIconEditDuration" is stored as the metric
    // "canvasIconEditDurationMs".
    return Phase3StepOutcome {
        .detail = std::move(detail),
        .metrics = { { budget + "Ms", durationMs } },
        .budgets = { Phase3BudgetReport::milliseconds(budget, durationMs, warning, failure) },
    };
}

std::optional<std::string> Phase3ProfilingAutomationRunner::laboratoryCanaryClass(const std::string& label) const
{
    // The file is read again at each call, so a call after saveAndSettle sees what was written and
    // not an earlier copy.
    return canaryClassString(readProjectFile(kLaboratory), label);
}

Task<void> Phase3ProfilingAutomationRunner::recordSteps(std::vector<OutcomeStep> steps)
{
    // Each step is awaited before the next one starts, which the canaries need because they share
    // one selection and one source file. Names and operations are moved out, so the vector cannot
    // be run twice.
    for (auto& [name, operation] : steps) {
        auto recording = recordStep(std::move(name), std::move(operation));
        co_await std::move(recording);
    }
}

Task<void> Phase3ProfilingAutomationRunner::runLaboratoryCanarySteps(std::string routeStepName,
    std::vector<OutcomeStep> steps)
{
    // The background and ring canaries all live in the laboratory page, so this one file is the
    // only one to preserve.
    auto opening = openEditingScenarioRoute(std::move(routeStepName), RouteStep("/laboratory", "/laboratory"), { kLaboratory });
    co_await std::move(opening);
    auto running = recordSteps(std::move(steps));
    co_await std::move(running);
}

Task<DomTreeNode> Phase3ProfilingAutomationRunner::selectLaboratoryCanary(std::int64_t sourceOccurrence)
{
    // Finds the article by its occurrence in the source file and selects it. The node returned is
    // the one selectNode reports, not the one found first; callers match queued edits against its
    // oid.
    auto finding = runtimeNode(kLaboratory, "article", sourceOccurrence, 0, kEngineAnswerSeconds);
    const DomTreeNode node = co_await std::move(finding);
    auto selecting = selectNode(node, true);
    co_return (co_await std::move(selecting)).node;
}

const ParsedTailwindClasses* Phase3ProfilingAutomationRunner::inspectedClasses() const
{
    // There are two ways to have no classes: the state is not resolved yet, or it resolved to an
    // empty value. Both give null. The pointer leads into the inspector's snapshot, so callers
    // fetch it again after a wait and copy what they need before the next one.
    const auto* state = app_.selectionStore().inspectorStore().snapshot().parsedClassesState.resolvedValue();
    return state && *state ? &**state : nullptr;
}

// -- Inline text --------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runCanvasTextEditScenario()
{
    auto opening = openEditingScenarioRoute("canvas-text-route", RouteStep("/analytics", "/analytics"), { kAnalyticsPage });
    co_await std::move(opening);
    auto editing = recordStep("canvas-text-edit",
        std::function<Task<Phase3StepOutcome>()>([this] { return canvasTextEdit(); }));
    co_await std::move(editing);
}

Task<bool> Phase3ProfilingAutomationRunner::canvasTextEditorVisible()
{
    try {
        auto evaluating = app_.evaluateCanvasJavaScript(kEditorVisibleScript);
        const auto value = co_await std::move(evaluating);
        // No value, or a value that is not a boolean, counts as not visible, so the caller keeps
        // polling.
        co_return value && value->is_boolean() && value->get<bool>();
    } catch (const TaskCancelled&) {
        // Cancellation has to pass through. Turned into false by the handler below, it would look
        // like a hidden editor and polling would go on.
        throw;
    } catch (const std::exception&) {
        co_return false; // no page or a script error: not shown
    }
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasTextEdit()
{
    const std::string file = kAnalyticsPage;
    const std::string text = kNewParagraphText;
    auto finding = runtimeNode(file, "p", 0, 0, kEngineAnswerSeconds);
    const DomTreeNode node = co_await std::move(finding);
    auto selecting = selectNode(node, false);
    co_await std::move(selecting);

    // The clock starts once the paragraph is found and selected. The measured time covers opening
    // the editor, the commit, the save, the return of the selection, the canvas update and the
    // source check.
    const auto started = currentClock().now();
    app_.requestCanvasTextEditing(std::nullopt);
    auto showing = waitForAsync("canvas text editor visible", kEngineAnswerSeconds, [this] { return canvasTextEditorVisible(); });
    co_await std::move(showing);
    auto committing = commitCanvasTextEdit(text);
    if (!co_await std::move(committing))
        throw Phase3AutomationError::unexpectedState("Canvas text editor did not accept the committed draft");

    // The history keeps the edit whether or not its save already ran: the
    // autosave starts 100 ms after the commit, often before the first look.
    const auto& history = app_.editingStore().sessionHistory();
    // Filled in by the wait below and needed later, when the source check is given both the new
    // and the old text.
    std::string previousText;
    auto queueing = waitFor("queued text edit action", kEngineAnswerSeconds, [&] {
        const auto& entries = history.entries();
        // Just the newest entry is looked at. An empty history or an action of another kind gives
        // null and the wait goes on.
        const auto* edit = entries.empty() ? nullptr : entries.back().action.getIf<EditAction::TextEdit>();
        if (!edit || !containsText(edit->oldText, kPreviousTextMarker) || edit->newText != text)
            return false;
        previousText = edit->oldText;
        return true;
    });
    co_await std::move(queueing);
    auto saving = saveAndSettle();
    co_await std::move(saving);

    const auto& selection = app_.selectionStore();
    // The same oid and the same file must be selected again after the save, which shows that the
    // edit did not lose the person's selection.
    auto restoring = waitFor("selection restored after text edit", kEngineAnswerSeconds, [&] {
        return selection.selectedOid() == node.oid && selection.selectedElement()
            && selection.selectedElement()->file == file;
    });
    co_await std::move(restoring);
    // This condition is a coroutine that refers to `node` and `text` in the surrounding frame, so
    // it has to be awaited before that frame ends, as it is just below.
    auto rendering = waitForAsync("canvas text content updated", kEngineAnswerSeconds, [&]() -> Task<bool> {
        auto probing = canvasTextContent(node.oid);
        co_return co_await std::move(probing) == text;
    });
    co_await std::move(rendering);

    // The source is read after the canvas shows the new text. An empty result means no problem;
    // otherwise the returned text becomes the step's error.
    if (const auto problem = textEditFileProblem(readProjectFile(file), file, text, previousText))
        throw Phase3AutomationError::unexpectedState(*problem);
    const double duration = millisecondsSince(started);
    co_return timedEditOutcome("edited analytics summary text in " + oneDecimal(duration) + "ms and persisted to source",
        "canvasTextEditDuration", 1500, 2800, duration);
}

// -- Backgrounds --------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runCanvasBackgroundEditScenario()
{
    std::vector<OutcomeStep> steps;
    // The index is captured by value because the steps run after the loop has ended; a reference
    // would refer to a variable that no longer exists. Index 0 is the named background, 1 the
    // arbitrary one and 2 the gradient.
    for (std::size_t index = 0; index < std::size(kBackgroundEdits); ++index)
        steps.push_back({ kBackgroundEdits[index].step, [this, index] { return canvasBackgroundEdit(index); } });
    // Runs last and edits nothing, so it has no row in the table and no time budget.
    steps.push_back({ "canvas-background-unsupported-image", [this] { return canvasBackgroundImageCheck(); } });
    auto running = runLaboratoryCanarySteps("canvas-background-route", std::move(steps));
    co_await std::move(running);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasBackgroundEdit(std::size_t member)
{
    // The table has static storage, so this reference stays valid across each co_await below.
    const BackgroundEdit& edit = kBackgroundEdits[member];
    auto selecting = selectLaboratoryCanary(edit.occurrence);
    const DomTreeNode node = co_await std::move(selecting);
    const auto& selection = app_.selectionStore();
    // The three rows expect different background kinds, so classes still shown for the previous
    // canary do not end this wait.
    auto parsing = waitForInspector(edit.parsedWait, kEngineAnswerSeconds, [&] {
        const auto* parsed = inspectedClasses();
        return parsed && parsed->colors.backgroundInfo.kind == edit.kind && parsed->colors.backgroundInfo.editable;
    });
    co_await std::move(parsing);
    // The inspector takes an edit only once the engine has said whether the
    // class literal is editable, often after the classes are parsed.
    auto targeting = waitForClassEditTarget(node, kEngineAnswerSeconds);
    co_await std::move(targeting);

    // Fetched again because the snapshot may have changed during the two waits. The selected
    // element matters just to the solid kinds, whose replacement is computed from its background
    // colour; the gradient works from its stops alone.
    const auto* parsed = inspectedClasses();
    if (!parsed || (edit.canary != BackgroundCanary::gradient && !selection.selectedElement()))
        throw Phase3AutomationError::unexpectedState(edit.missingState);
    // Copies, not references: the stop pointers below lead into this object, and the values must
    // outlast the snapshot they came from.
    const ParsedBackgroundClass background = parsed->colors.backgroundInfo;
    std::vector<std::string> classes = parsed->raw;
    std::vector<std::string> added;
    if (edit.canary == BackgroundCanary::gradient) {
        const auto* from = firstStop(background, GradientStopRole::from);
        const auto* to = firstStop(background, GradientStopRole::to);
        // Both ends are required, because the edit changes them together and the later checks look
        // for two new classes.
        if (!from || !to)
            throw Phase3AutomationError::unexpectedState(edit.missingState);
        const auto newFrom
            = BackgroundColorEditingSupport::replacementGradientStopClass(*from, paletteColor("green", 500));
        const auto newTo = BackgroundColorEditingSupport::replacementGradientStopClass(*to, paletteColor("violet", 500));
        if (!newFrom || !newTo)
            throw Phase3AutomationError::unexpectedState(edit.noClass);
        // The inner call replaces the first stop and the outer one works on its result, so a
        // single edit carries both changes. Classes that belong to neither stop are passed along
        // as they were.
        classes = replaceClass(replaceClass(classes, from->fullClass, newFrom), to->fullClass, newTo);
        added = { *newFrom, *newTo };
    } else {
        // The named canary must end up as bg-blue-500, which the queue and file checks below spell
        // out, so this shade and those texts have to change together.
        const RGBA color = edit.canary == BackgroundCanary::named ? paletteColor("blue", 500) : kArbitraryColor;
        const auto replacement = BackgroundColorEditingSupport::replacementClass(background,
            selection.selectedElement()->computedBackgroundColor, nullptr, color);
        if (!replacement)
            throw Phase3AutomationError::unexpectedState(edit.noClass);
        classes = replaceClass(classes, background.fullClass, replacement);
        added = { *replacement };
    }

    // Waiting for the inspector and computing the new class are left out of the measured time; it
    // starts with the edit itself.
    const auto started = currentClock().now();
    // Read before the edit is applied and passed to the wait below, so that entries left by the
    // earlier canaries can be told from the new one. Read afterwards, it could already name this
    // edit.
    const auto historyBefore = newestHistoryEntryId();
    auto applying = applyInspectorClassEdit(joinedClassName(classes), kEngineAnswerSeconds);
    co_await std::move(applying);
    auto queueing = waitForQueuedAction(edit.queueWait, [&](const EditAction& action) {
        const auto* classEdit = action.getIf<EditAction::ClassEdit>();
        // An action on another element is not the one awaited, even if its classes would match.
        if (!classEdit || classEdit->elementOid != node.oid)
            return false;
        const auto& before = classEdit->oldClassName;
        const auto& after = classEdit->newClassName;
        // The old and new class strings are both checked, which shows that the edit started from
        // the expected card. For the arbitrary canary both contain "bg-[oklch(", so it is the file
        // check below that tells the new literal from the original.
        switch (edit.canary) {
        case BackgroundCanary::named:
            return containsText(before, "bg-card") && containsText(after, "bg-blue-500");
        case BackgroundCanary::arbitrary:
            return containsText(before, "bg-[oklch(") && containsText(after, "bg-[oklch(");
        case BackgroundCanary::gradient:
            // `added` holds the new first stop at index 0 and the new last stop at index 1, as
            // computed above, so no resulting class name has to be written here.
            return containsText(before, "from-blue-500") && containsText(before, "to-cyan-400")
                && containsText(after, added[0]) && containsText(after, added[1]);
        }
        return false;
    }, historyBefore);
    co_await std::move(queueing);
    auto saving = saveAndSettle();
    co_await std::move(saving);

    // Found by the card's label in the saved source, independently of the oid used so far. The
    // result is empty when no class string is found, and each case below treats that as a failure.
    const auto written = laboratoryCanaryClass(edit.label);
    const std::string file = kLaboratory;
    switch (edit.canary) {
    case BackgroundCanary::named:
        // The new class must be there and the old one gone; a string holding both would mean the
        // class was added instead of replaced.
        if (!written || !containsText(*written, "bg-blue-500") || containsText(*written, "bg-card"))
            throw Phase3AutomationError::unexpectedState(
                "Named background edit did not persist bg-blue-500 to " + file + classPart(written));
        break;
    case BackgroundCanary::arbitrary:
        // Finding an OKLCH literal is not enough, since the card started with one. The original
        // 62%_0.18_264 must have disappeared as well.
        if (!written || !containsText(*written, "bg-[oklch(") || containsText(*written, "bg-[oklch(62%_0.18_264)]"))
            throw Phase3AutomationError::unexpectedState(
                "Arbitrary OKLCH background edit did not persist a new OKLCH literal to " + file);
        break;
    case BackgroundCanary::gradient:
        if (!written || !containsText(*written, added[0]) || !containsText(*written, added[1]))
            throw Phase3AutomationError::unexpectedState(
                "Gradient background edit did not persist updated stops to " + file + classPart(written));
        break;
    }
    // Taken after the file check, so the save, the settling and the reading of the source count
    // towards the budget.
    const double duration = millisecondsSince(started);
    co_return timedEditOutcome(edit.detailPrefix + oneDecimal(duration) + "ms", edit.budget, edit.warning,
        edit.failure, duration);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasBackgroundImageCheck()
{
    auto selecting = selectLaboratoryCanary(4);
    co_await std::move(selecting);
    // Waits for the kind alone. Were `editable` part of the condition, an image wrongly offered
    // for editing would end in a time-out and not in the specific error below.
    auto parsing = waitForInspector("image background parsed classes", kEngineAnswerSeconds, [&] {
        const auto* parsed = inspectedClasses();
        return parsed && parsed->colors.backgroundInfo.kind == BackgroundKind::image;
    });
    co_await std::move(parsing);
    const auto* parsed = inspectedClasses();
    if (!parsed)
        throw Phase3AutomationError::unexpectedState("Missing background info for image canary");
    const auto& background = parsed->colors.backgroundInfo;
    // Being read-only is not enough: the inspector must also give a reason, and one that speaks of
    // background images, so a refusal on other grounds fails the step.
    if (background.editable || !background.reason || !containsText(*background.reason, "Background images"))
        throw Phase3AutomationError::unexpectedState("Image background was not reported as unsupported");
    co_return Phase3StepOutcome { .detail = "reported image background as unsupported without opening an edit path" };
}

// -- Rings --------------------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runCanvasRingEditScenario()
{
    std::vector<OutcomeStep> steps;
    // As with the backgrounds, the index is copied into each step: 0 runs the width edit and 1 the
    // colour edit.
    for (std::size_t index = 0; index < std::size(kRingEdits); ++index)
        steps.push_back({ kRingEdits[index].step, [this, index] { return canvasRingEdit(index); } });
    steps.push_back({ "canvas-ring-unsupported-utilities", [this] { return canvasRingReadOnlyCheck(); } });
    auto running = runLaboratoryCanarySteps("canvas-ring-route", std::move(steps));
    co_await std::move(running);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasRingEdit(std::size_t member)
{
    const RingEdit& edit = kRingEdits[member];
    auto selecting = selectLaboratoryCanary(edit.occurrence);
    const DomTreeNode node = co_await std::move(selecting);
    const auto& inspector = app_.selectionStore().inspectorStore();
    // One wait covers both needs: the classes must be those of the expected card, and the engine
    // must have said that its class literal is editable. A class edit is not applied before both
    // hold.
    auto targeting = waitForInspector(edit.targetWait, kEngineAnswerSeconds, [&] {
        const auto& snapshot = inspector.snapshot();
        const auto* parsed = inspectedClasses();
        if (!parsed || !ringTargetMatches(edit.canary, RingEditingSupport::parse(parsed->raw)))
            return false;
        const auto* target = snapshot.classEditTargetState.resolvedValue();
        return target && target->editable;
    });
    co_await std::move(targeting);

    const auto* parsed = inspectedClasses();
    if (!parsed)
        throw Phase3AutomationError::unexpectedState(edit.missingState);
    // Copied before the next co_await, because the edit below is built from this list while the
    // snapshot may already have moved on.
    const std::vector<std::string> raw = parsed->raw;
    const RingInspectorState ring = RingEditingSupport::parse(raw);
    auto started = currentClock().now();
    std::optional<std::string> replaced;
    std::optional<std::string> newClass;
    // The width goes from 2 to 4, so "ring-2 ring-blue-500" should become "ring-4 ring-blue-500".
    // The checks below rely on exactly these two widths.
    if (edit.canary == RingCanary::width) {
        replaced = ring.widthClass;
        newClass = RingEditingSupport::widthClass("4");
    } else {
        // Ring colours follow the border-colour rules on the value after "ring-".
        const auto border = BorderColorEditingSupport::replacementClass(ring.colorValue, kArbitraryColor, nullptr);
        if (!border)
            throw Phase3AutomationError::unexpectedState("Could not compute arbitrary ring replacement class");
        // Removes the seven characters of "border-" and puts "ring-" in front, so
        // "border-[oklch(...)]" becomes "ring-[oklch(...)]". A result without that prefix is used
        // as it is.
        newClass = border->starts_with("border-") ? "ring-" + border->substr(7) : *border;
        replaced = ring.colorClass;
        // Restarted here so that computing the colour class does not count towards this canary's
        // time.
        started = currentClock().now();
    }
    // As with the backgrounds, this must be read before the edit, since the wait below compares
    // against it. The second ring canary runs with the first one's edit already in the history.
    const auto historyBefore = newestHistoryEntryId();
    auto applying = applyInspectorClassEdit(joinedClassName(replaceClass(raw, replaced, newClass)), kEngineAnswerSeconds);
    co_await std::move(applying);

    auto queueing = waitForQueuedAction(edit.queueWait, [&](const EditAction& action) {
        const auto* classEdit = action.getIf<EditAction::ClassEdit>();
        if (!classEdit || classEdit->elementOid != node.oid)
            return false;
        const auto& before = classEdit->oldClassName;
        const auto& after = classEdit->newClassName;
        // The blue colour must still be there beside the new width, which shows that the edit
        // replaced one class and kept its neighbour.
        if (edit.canary == RingCanary::width)
            return containsText(before, "ring-2") && containsText(after, "ring-4") && containsText(after, "ring-blue-500");
        return containsText(before, "ring-[oklch(") && containsText(after, "ring-[oklch(");
    }, historyBefore);
    co_await std::move(queueing);
    auto saving = saveAndSettle();
    co_await std::move(saving);

    const auto written = laboratoryCanaryClass(edit.label);
    const std::string file = kLaboratory;
    // The width case wants the new width, the untouched colour and no trace of the old width. The
    // colour case wants an OKLCH literal other than the one the card started with.
    if (edit.canary == RingCanary::width) {
        if (!written || !containsText(*written, "ring-4") || !containsText(*written, "ring-blue-500")
            || containsText(*written, "ring-2"))
            throw Phase3AutomationError::unexpectedState("Ring width edit did not persist to " + file + classPart(written));
    } else if (!written || !containsText(*written, "ring-[oklch(")
        || containsText(*written, "ring-[oklch(62%_0.18_264)]")) {
        throw Phase3AutomationError::unexpectedState("Arbitrary ring edit did not persist a new OKLCH literal to " + file);
    }
    const double duration = millisecondsSince(started);
    co_return timedEditOutcome(edit.detailPrefix + oneDecimal(duration) + "ms", edit.budget, edit.warning,
        edit.failure, duration);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasRingReadOnlyCheck()
{
    auto selecting = selectLaboratoryCanary(7);
    co_await std::move(selecting);
    // Ends when the parser finds at least one utility that it reports as read-only. The cards of
    // the two edits before this one are not recognised by name, just by having no such utility.
    auto parsing = waitForInspector("unsupported ring target loaded", kEngineAnswerSeconds, [&] {
        const auto* parsed = inspectedClasses();
        return parsed && !RingEditingSupport::parse(parsed->raw).readOnlyUtilities.empty();
    });
    co_await std::move(parsing);
    const auto* parsed = inspectedClasses();
    if (!parsed)
        throw Phase3AutomationError::unexpectedState("Missing parsed classes for unsupported ring canary");
    // Checked once more because the classes were fetched again after the wait and need not be the
    // ones that ended it.
    if (RingEditingSupport::parse(parsed->raw).readOnlyUtilities.empty())
        throw Phase3AutomationError::unexpectedState("Unsupported ring canary was not reported as read-only");
    co_return Phase3StepOutcome {
        .detail = "reported ring offset/inset utilities as read-only without opening an edit path" };
}

// -- Icon and image -----------------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::runCanvasIconEditScenario()
{
    auto opening = openEditingScenarioRoute("canvas-icon-route", RouteStep("/dashboard", "/dashboard"), { kMetricCards });
    co_await std::move(opening);
    auto editing = recordStep("canvas-icon-edit", std::function<Task<Phase3StepOutcome>()>([this] {
        // The component to look for and the current icon name are the same word here, because an
        // icon is used in the source as a tag with its own name.
        return canvasIconEdit(kMetricCards, "TrendingUp", "TrendingUp", "Bell");
    }));
    co_await std::move(editing);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasIconEdit(std::string file, std::string component,
    std::string currentName, std::string replacementName)
{
    auto finding = runtimeNode(file, component, 0, 0, kEngineAnswerSeconds);
    const DomTreeNode node = co_await std::move(finding);
    auto selecting = selectNode(node, false);
    co_await std::move(selecting);
    const auto& selection = app_.selectionStore();
    const auto& inspector = selection.inspectorStore();
    // Besides being editable, the target must name a provider and show the expected icon, so a
    // target left from another selection does not end the wait.
    auto targeting = waitForInspector("icon edit target loaded", kEngineAnswerSeconds, [&] {
        const auto& target = inspector.snapshot().iconEditTarget;
        return target && target->editable && target->provider && target->currentIconName == currentName;
    });
    co_await std::move(targeting);
    auto listing = app_.engineService().iconCatalog(IconProvider::lucideReact);
    const IconCatalog catalog = co_await std::move(listing);
    // A replacement missing from the catalog is reported here by name, before the swap. The
    // catalog request is finished before the clock starts, so its time is not part of the edit.
    if (std::find(catalog.icons.begin(), catalog.icons.end(), replacementName) == catalog.icons.end())
        throw Phase3AutomationError::unexpectedState("Icon catalog did not include " + replacementName);

    const auto started = currentClock().now();
    app_.swapSelectedIcon(replacementName);
    const auto& queue = app_.editingStore().actionQueue();
    auto queueing = waitFor("queued icon swap action", kEngineAnswerSeconds, [&] {
        const auto* swap = queue.pending().empty() ? nullptr : queue.pending().front().getIf<EditAction::IconSwap>();
        return swap && swap->oldIconName == currentName && swap->newIconName == replacementName;
    });
    co_await std::move(queueing);
    auto saving = saveAndSettle();
    co_await std::move(saving);
    // The swap changes the element's tag, so the selection counts as restored when the selected
    // element carries the new tag name and the icon target shows the new icon as current.
    auto restoring = waitFor("selection restored after icon swap", kEngineAnswerSeconds, [&] {
        const auto& target = inspector.snapshot().iconEditTarget;
        return selection.selectedElement() && selection.selectedElement()->tagName == replacementName && target
            && target->currentIconName == replacementName;
    });
    co_await std::move(restoring);
    auto refinding = runtimeNode(file, component, 0, 0, kEngineAnswerSeconds);
    co_await std::move(refinding);

    const std::string source = readProjectFile(file);
    // Looks for the whole tag with its class attribute, which proves that the swap changed the
    // name and left the attributes as they were.
    if (!containsText(source, "<" + replacementName + " className=\"h-4 w-4 text-emerald-500\" />"))
        throw Phase3AutomationError::unexpectedState(
            "Canvas icon edit did not persist the replacement icon in " + file);
    // Just this exact usage of the old icon must be gone. An import of it, or a use with other
    // classes elsewhere in the file, does not fail the step.
    if (containsText(source, "<" + currentName + " className=\"h-4 w-4 text-emerald-500\" />"))
        throw Phase3AutomationError::unexpectedState("Canvas icon edit left the old icon usage in " + file);
    const double duration = millisecondsSince(started);
    auto outcome = timedEditOutcome("swapped " + currentName + " to " + replacementName + " in " + oneDecimal(duration)
            + "ms and persisted to source",
        "canvasIconEditDuration", 1800, 3000, duration);
    // timedEditOutcome records the duration alone, so the catalog's size is added to its metrics
    // afterwards.
    outcome.metrics["iconCatalogCount"] = static_cast<double>(catalog.icons.size());
    co_return outcome;
}

Task<void> Phase3ProfilingAutomationRunner::runCanvasImageEditScenario()
{
    auto opening
        = openEditingScenarioRoute("canvas-image-route", RouteStep("/dashboard", "/dashboard"), { kPreviewImage });
    co_await std::move(opening);
    auto editing = recordStep("canvas-image-edit",
        std::function<Task<Phase3StepOutcome>()>([this] { return canvasImageEdit(); }));
    co_await std::move(editing);
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::canvasImageEdit()
{
    const std::string file = kPreviewImage;
    // The two paths have different forms: the old one begins with "./", as the inspector reports
    // it, and the new one starts at "src". The checks after the save therefore look for the file
    // name and not for a full path.
    const std::string oldAsset = "./assets/dashboard-preview-primary.svg";
    const std::string newAsset = "src/components/assets/dashboard-preview-secondary.svg";
    auto finding = runtimeNode(file, "img", 0, 0, kEngineAnswerSeconds);
    const DomTreeNode node = co_await std::move(finding);
    auto selecting = selectNode(node, false);
    co_await std::move(selecting);
    const auto& inspector = app_.selectionStore().inspectorStore();
    // The exact old path is required, which shows that the fixture still has its first image
    // before the swap is timed.
    auto targeting = waitForInspector("image edit target loaded", kEngineAnswerSeconds, [&] {
        const auto& target = inspector.snapshot().imageEditTarget;
        return target && target->editable && target->currentAssetPath == oldAsset;
    });
    co_await std::move(targeting);

    const auto started = currentClock().now();
    app_.swapSelectedImage(newAsset);
    const auto& queue = app_.editingStore().actionQueue();
    auto queueing = waitFor("queued image swap action", kEngineAnswerSeconds, [&] {
        const auto* swap = queue.pending().empty() ? nullptr : queue.pending().front().getIf<EditAction::ImageSwap>();
        return swap && swap->oldAssetPath == oldAsset && swap->newAssetPath == newAsset;
    });
    co_await std::move(queueing);
    auto saving = saveAndSettle();
    co_await std::move(saving);
    // The image is found and selected afresh after the save. The icon step waits for the selection
    // to come back by itself; this one does not depend on that.
    auto refinding = runtimeNode(file, "img", 0, 0, kEngineAnswerSeconds);
    const DomTreeNode reloaded = co_await std::move(refinding);
    auto reselecting = selectNode(reloaded, false);
    co_await std::move(reselecting);
    // The target must be editable again and already name the new file. Until then the inspector
    // may still show the values from before the swap.
    auto refreshing = waitFor("image edit target refreshed after image swap", kEngineAnswerSeconds, [&] {
        const auto& target = inspector.snapshot().imageEditTarget;
        return target && target->editable && target->currentAssetPath
            && containsText(*target->currentAssetPath, "dashboard-preview-secondary");
    });
    co_await std::move(refreshing);

    const std::string source = readProjectFile(file);
    if (!containsText(source, "dashboard-preview-secondary.svg"))
        throw Phase3AutomationError::unexpectedState("Canvas image edit did not persist the swapped asset to " + file);
    // Stricter than the icon step: any mention of the old file name left in the source fails, so a
    // leftover import is caught even if nothing uses it.
    if (containsText(source, "dashboard-preview-primary.svg"))
        throw Phase3AutomationError::unexpectedState("Canvas image edit left the old asset import in " + file);
    // Finding and selecting the image again lies within the measured time, as does the wait for
    // the refreshed target.
    const double duration = millisecondsSince(started);
    co_return timedEditOutcome("swapped imported dashboard image in " + oneDecimal(duration)
            + "ms and persisted to source",
        "canvasImageEditDuration", 1800, 3000, duration);
}

} // namespace plivar
