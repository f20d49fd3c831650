// The inspector-chaos edits: each goes through the application's own entry
// point (the inspector's class edit, the canvas's inline text editor, the
// icon and image swaps), is saved and settled, and is proved twice: the
// source file changed and the page or the inspector shows the new value.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Deadline.hpp"
#include "Support/ScopedConnection.hpp"

#include <glib.h>

#include <memory>

namespace plivar {

namespace {

constexpr std::string_view kStaleSelection = "selected element no longer matches";
constexpr double kQueueTimeoutSeconds = 10;
constexpr int kTextEditAttempts = 4;
constexpr double kSettleTimeoutSeconds = 20;
constexpr std::uint64_t kSettleMs = 500;
constexpr std::chrono::milliseconds kStylePollInterval {100};
// Where the page's inline editor is when it should show and does not: in the
// page or not, hidden or not, and what holds the focus.
constexpr std::string_view kEditorStateScript = R"JS((() => {
  const editor = document.getElementById("plivar-text-editor");
  const active = document.activeElement;
  return JSON.stringify({ inPage: !!editor, display: editor ? editor.style.display : null,
    focused: active ? active.tagName.toLowerCase() + (active.id ? "#" + active.id : "") : null,
    pageHasFocus: document.hasFocus() });
})())JS";

std::string fileName(const std::string& path)
{
    std::unique_ptr<char, decltype(&g_free)> name(g_path_get_basename(path.c_str()), &g_free);
    return name.get();
}

struct ContentKind {
    const char* kind;
    const char* waitText;
    const char* unchanged;
};

ContentKind contentKind(int content)
{
    static const ContentKind kinds[] = {
        { "text", "text mutation", "Text mutation did not change " },
        { "icon", "icon mutation", "Icon mutation did not change " },
        { "image", "image mutation", "Image mutation did not change " },
    };
    return kinds[content];
}

Phase3StepOutcome chaosOutcome(std::string detail, const std::string& kind, RouteBudgetProfile profile,
    double durationMs)
{
    return Phase3StepOutcome {
        .detail = std::move(detail),
        .metrics = { { "chaosMutationDurationMs", durationMs } },
        .budgets = { Phase3BudgetReport::milliseconds("inspectorChaosMutationDuration", durationMs,
            inspectorChaosWarningThreshold(kind, profile), inspectorChaosFailureThreshold(kind)) },
    };
}

} // namespace

// -- Class edits --------------------------------------------------------------------------------

InspectorChaosMutation Phase3ProfilingAutomationRunner::makeInspectorChaosClassMutation(
    const InspectorChaosContext& context, InspectorChaosClassChange change, std::string sourceBefore)
{
    std::string kind = change.kind;
    std::string label = change.label;
    return InspectorChaosMutation {
        .kind = std::move(kind),
        .label = std::move(label),
        .apply = [this, context, change = std::move(change), sourceBefore = std::move(sourceBefore)] {
            return applyInspectorChaosClassMutation(context, change, sourceBefore);
        },
    };
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::applyInspectorChaosClassMutation(InspectorChaosContext context,
    InspectorChaosClassChange change, std::string sourceBefore)
{
    const std::string waitText = change.kind + " mutation";
    const std::string& oid = context.node.oid;
    preservedProjectFiles_.preserve(context.sourceFile);
    const auto started = currentClock().now();
    const auto historyBefore = newestHistoryEntryId();
    // After a save the application looks the selection up again, and until
    // its class target is back it refuses a class edit, as its form does
    // while it shows the loading look. Checked right before the edit: the
    // two run in one turn of the main loop.
    const auto& selection = app_.selectionStore();
    auto ready = waitFor("class target of " + oid + " before the " + waitText, kSettleTimeoutSeconds, [&] {
        const auto* target = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
        return selection.selectedOid() == oid && target && target->editable;
    });
    co_await std::move(ready);
    app_.applyInspectorEdit(change.newClassName);
    auto queueing = waitForQueuedClassEdit(waitText, historyBefore);
    co_await std::move(queueing);
    auto saving = performInspectorChaosAutoSave(waitText, context);
    co_await std::move(saving);
    auto restoring = waitForSelectionRestored(oid, context.sourceFile, waitText);
    co_await std::move(restoring);
    if (readProjectFile(context.sourceFile) == sourceBefore)
        throw Phase3AutomationError::unexpectedState(change.label + " did not change " + context.sourceFile);
    auto verifying = verifyInspectorChaosClassMutation(context, change.kind, change.verify);
    const std::string verified = co_await std::move(verifying);
    co_return chaosOutcome("route=" + context.routeStep.expectedPath + " oid=" + oid + " file=" + context.sourceFile
            + " " + change.label + "; " + verified,
        change.kind, context.routeStep.budgetProfile, millisecondsSince(started));
}

Task<std::string> Phase3ProfilingAutomationRunner::verifyInspectorChaosClassMutation(InspectorChaosContext context,
    std::string kind, InspectorChaosStyleCheck verify)
{
    const double window = inspectorChaosVerificationWindowSeconds(context.routeStep.budgetProfile);
    const std::string retryText = kind + " mutation verification retry";
    std::exception_ptr lastError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            // The page may have re-rendered the element under another
            // selection; select it again and give it one more window.
            auto reselecting = reselectChaosTarget(context, retryText);
            co_await std::move(reselecting);
            lastError = nullptr;
        }
        const auto deadline = deadlineAfter(window);
        while (currentClock().now() < deadline) {
            auto probing = canvasComputedStyleSnapshot(context.node.oid);
            if (const auto style = co_await std::move(probing)) {
                try {
                    co_return verify(context.computedStyle, *style);
                } catch (const Phase3AutomationError&) {
                    lastError = std::current_exception();
                }
            }
            co_await sleepFor(kStylePollInterval);
        }
    }
    if (lastError)
        std::rethrow_exception(lastError);
    throw Phase3AutomationError::unexpectedState("Timed out waiting for " + retryText + " verification");
}

// -- Saving and settling ------------------------------------------------------------------------

std::optional<std::string> Phase3ProfilingAutomationRunner::newestHistoryEntryId() const
{
    const auto& entries = app_.editingStore().sessionHistory().entries();
    return entries.empty() ? std::nullopt : std::optional(entries.back().id);
}

Task<void> Phase3ProfilingAutomationRunner::waitForQueuedAction(std::string waitText,
    std::function<bool(const EditAction&)> matches, std::optional<std::string> historyBefore)
{
    auto& queue = app_.editingStore().actionQueue();
    const auto& history = app_.editingStore().sessionHistory();
    const auto holds = [&] {
        if (std::any_of(queue.pending().begin(), queue.pending().end(), matches))
            return true;
        const auto& entries = history.entries();
        return !entries.empty() && entries.back().id != historyBefore && matches(entries.back().action);
    };
    // The debounced save can take the action off again between two looks on
    // a busy page: every change of the queue is looked at as it happens.
    bool seen = holds();
    const ScopedConnection watching(queue.changed.connect([&] { seen = seen || holds(); }));
    auto queueing = waitFor(waitText, kQueueTimeoutSeconds, [&] { return seen || holds(); });
    co_await std::move(queueing);
}

Task<void> Phase3ProfilingAutomationRunner::waitForQueuedClassEdit(std::string waitText,
    std::optional<std::string> historyBefore)
{
    // Read at once: a refused edit leaves the target as it was, and then no
    // action carries it.
    const auto& selection = app_.selectionStore();
    const auto* target = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
    const std::optional<std::string> oid = selection.durableEditOid();
    const std::string literal = target && target->value ? *target->value : std::string();
    auto queueing = waitForQueuedAction(std::move(waitText), [oid, literal](const EditAction& action) {
        const auto* edit = action.getIf<EditAction::ClassEdit>();
        return edit && oid && edit->elementOid == *oid && edit->newClassName == literal;
    }, std::move(historyBefore));
    co_await std::move(queueing);
}

Task<void> Phase3ProfilingAutomationRunner::performInspectorChaosAutoSave(std::string waitText,
    InspectorChaosContext context)
{
    auto& editing = app_.editingStore();
    recordAutosaveRequested();
    auto saving = editing.performAutoSave();
    co_await std::move(saving);
    std::exception_ptr failure;
    try {
        auto settling = waitForChaosInteractionIdle(waitText, kSettleTimeoutSeconds, kSettleMs);
        co_await std::move(settling);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!failure) {
        assertNoEditError(waitText);
        co_return;
    }
    // The save found the selection replaced under it (a reload between the
    // edit and the save): select the target again and save once more, once.
    const bool stale = automationErrorDescription(failure).find(kStaleSelection) != std::string::npos
        || (editing.editError() && editing.editError()->find(kStaleSelection) != std::string::npos);
    if (!stale)
        std::rethrow_exception(failure);
    ChaosDiagnosticsLogger::shared().record("automation.inspector-chaos.retry", "Retrying " + waitText
        + " after stale selection mismatch for oid=" + context.node.oid + " route=" + context.routeStep.expectedPath);
    editing.setEditError(std::nullopt);
    auto reselecting = inspectorChaosContext(context.node, context.routeStep);
    co_await std::move(reselecting);
    recordAutosaveRequested();
    auto again = editing.performAutoSave();
    co_await std::move(again);
    auto settling = waitForChaosInteractionIdle(waitText + " retry", kSettleTimeoutSeconds, kSettleMs);
    co_await std::move(settling);
    assertNoEditError(waitText);
}

Task<void> Phase3ProfilingAutomationRunner::waitForChaosInteractionIdle(std::string waitText, double timeoutSeconds,
    std::uint64_t settleMs)
{
    const auto& editing = app_.editingStore();
    const auto& tree = app_.treeState();
    const auto failOnEditError = [&] {
        if (editing.editError())
            throw Phase3AutomationError::unexpectedState(waitText + ": " + *editing.editError());
    };
    const auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        const auto& pending = editing.actionQueue().pending();
        if (!(currentClock().now() < deadline)) {
            std::vector<std::string> labels;
            for (const auto& action : pending)
                labels.push_back(action.historyLabel());
            throw Phase3AutomationError::unexpectedState(
                inspectorChaosIdleTimeoutText(waitText, labels, tree.pendingMoveCount() > 0, editing.editError()));
        }
        failOnEditError();
        if (app_.previewURL() && !app_.projectSessionStore().phase() && pending.empty()
            && tree.pendingMoveCount() == 0) {
            co_await sleepFor(std::chrono::milliseconds(settleMs));
            failOnEditError();
            co_return;
        }
        co_await sleepFor(pollInterval);
    }
}

Task<void> Phase3ProfilingAutomationRunner::waitForSelectionRestored(std::string oid, std::string sourceFile,
    std::string waitText)
{
    const auto& selection = app_.selectionStore();
    auto restoring = waitFor("selection restored after " + waitText, kSettleTimeoutSeconds, [&] {
        return selection.selectedOid() == oid && selection.selectedElement()
            && selection.selectedElement()->file == sourceFile;
    });
    co_await std::move(restoring);
}

Task<void> Phase3ProfilingAutomationRunner::reselectChaosTarget(InspectorChaosContext context, std::string waitText)
{
    auto selecting = selectNode(context.node, true);
    co_await std::move(selecting);
    auto restoring = waitForSelectionRestored(context.node.oid, context.sourceFile, waitText);
    co_await std::move(restoring);
    auto settling = waitForChaosInteractionIdle(waitText, kSettleTimeoutSeconds, kSettleMs);
    co_await std::move(settling);
}

void Phase3ProfilingAutomationRunner::assertNoEditError(const std::string& waitText) const
{
    if (const auto& error = app_.editingStore().editError())
        throw Phase3AutomationError::unexpectedState(waitText + " failed: " + *error);
}

// -- Text, icon and image -----------------------------------------------------------------------

InspectorChaosMutation Phase3ProfilingAutomationRunner::makeInspectorChaosContentMutation(
    const InspectorChaosContext& context, ChaosContent content, std::string currentValue, std::string newValue,
    std::string sourceBefore)
{
    const std::string shown = content == ChaosContent::image ? fileName(newValue) : newValue;
    return InspectorChaosMutation {
        .kind = contentKind(static_cast<int>(content)).kind,
        .label = std::string(contentKind(static_cast<int>(content)).kind) + " -> " + shown,
        .apply = [this, context, content, currentValue = std::move(currentValue), newValue = std::move(newValue),
                     sourceBefore = std::move(sourceBefore)] {
            return applyInspectorChaosContentMutation(context, content, currentValue, newValue, sourceBefore);
        },
    };
}

Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::applyInspectorChaosContentMutation(
    InspectorChaosContext context, ChaosContent content, std::string currentValue, std::string newValue,
    std::string sourceBefore)
{
    const ContentKind kind = contentKind(static_cast<int>(content));
    const std::string& oid = context.node.oid;
    const std::string& file = context.sourceFile;
    preservedProjectFiles_.preserve(file);
    // The application queues content edits under the selection's durable
    // oid, which differs from the rendered one in a definition's scope.
    const std::string editOid = app_.selectionStore().durableEditOid().value_or(oid);
    const auto started = currentClock().now();
    const auto historyBefore = newestHistoryEntryId();
    std::function<bool(const EditAction&)> queued;
    switch (content) {
    case ChaosContent::text: {
        queued = [&](const EditAction& action) {
            const auto* edit = action.getIf<EditAction::TextEdit>();
            return edit && edit->elementOid == editOid && edit->newText == newValue;
        };
        // The page's update for an earlier save can remount the element
        // between the editor's opening and its commit: the page then drops
        // the commit, and the application cancels the edit as a person would
        // see it ("Text Edit Canceled"). A page the dev server reloads
        // between the editor's opening and the commit takes the editor with
        // it, and the commit finds none. On a loaded machine that update can
        // come many seconds after the save and meet a second attempt too.
        // So the text is edited once more after a first miss, and again
        // while each miss comes with the element rendered anew (the
        // selection followed it to a new id, or lost it); a miss without
        // that says what the page showed.
        std::vector<std::string> misses;
        for (int attempt = 1;; ++attempt) {
            const auto domIdBefore = app_.selectionStore().selectedDomId();
            auto showing = ensureCanvasTextEditorVisible(context, currentValue, 10.0);
            co_await std::move(showing);
            auto committing = commitCanvasTextEdit(newValue);
            const bool accepted = co_await std::move(committing);
            bool landed = false;
            if (accepted) {
                try {
                    auto landing = waitForQueuedAction(kind.waitText, queued, historyBefore);
                    co_await std::move(landing);
                    landed = true;
                } catch (const Phase3AutomationError&) {
                }
            }
            if (landed)
                break;
            const auto domIdAfter = app_.selectionStore().selectedDomId();
            const bool renderedAnew = domIdAfter != domIdBefore;
            auto probing = canvasTextContent(oid);
            const auto shown = co_await std::move(probing);
            misses.push_back("attempt " + std::to_string(attempt) + ": the editor "
                + (accepted ? "took the draft" : "was gone at the commit") + ", the page shows "
                + (shown ? "\"" + *shown + "\"" : std::string("no text for it")) + ", the element "
                + (renderedAnew ? "was rendered anew (" + domIdBefore.value_or("nil") + " -> "
                        + domIdAfter.value_or("nil") + ")"
                                : "kept " + domIdBefore.value_or("nil")));
            if (attempt >= kTextEditAttempts || (attempt > 1 && !renderedAnew)) {
                std::string text = "The text edit of " + oid + " did not land (";
                for (std::size_t i = 0; i < misses.size(); ++i)
                    text += (i ? "; " : "") + misses[i];
                throw Phase3AutomationError::unexpectedState(text + ")");
            }
            report_.notes.push_back("The text edit of " + oid + " did not land (" + misses.back()
                + "), so the text was edited once more");
            auto reselecting = reselectChaosTarget(context, "text mutation retry");
            co_await std::move(reselecting);
        }
        break;
    }
    case ChaosContent::icon:
        app_.swapSelectedIcon(newValue);
        queued = [&](const EditAction& action) {
            const auto* swap = action.getIf<EditAction::IconSwap>();
            return swap && swap->elementOid == editOid && swap->oldIconName == currentValue && swap->newIconName == newValue;
        };
        break;
    case ChaosContent::image:
        app_.swapSelectedImage(newValue);
        queued = [&](const EditAction& action) {
            const auto* swap = action.getIf<EditAction::ImageSwap>();
            return swap && swap->elementOid == editOid && swap->oldAssetPath == currentValue
                && swap->newAssetPath == newValue;
        };
        break;
    }
    auto queueing = waitForQueuedAction(kind.waitText, queued, historyBefore);
    co_await std::move(queueing);
    // Saved in line, without the class edits' second attempt: a content edit
    // that meets a stale selection fails at once.
    recordAutosaveRequested();
    auto saving = app_.editingStore().performAutoSave();
    co_await std::move(saving);
    auto settling = waitForChaosInteractionIdle(kind.waitText, kSettleTimeoutSeconds, kSettleMs);
    co_await std::move(settling);
    assertNoEditError(kind.waitText);
    auto restoring = waitForSelectionRestored(oid, file, kind.waitText);
    co_await std::move(restoring);

    std::string change;
    const auto& inspector = app_.selectionStore().inspectorStore();
    switch (content) {
    case ChaosContent::text: {
        auto rendering = waitForCanvasTextContent(oid, newValue,
            inspectorChaosVerificationWindowSeconds(context.routeStep.budgetProfile));
        co_await std::move(rendering);
        change = " text -> " + newValue;
        break;
    }
    case ChaosContent::icon: {
        auto refreshing = waitFor("icon mutation refreshed", kSettleTimeoutSeconds, [&] {
            const auto& icon = inspector.snapshot().iconEditTarget;
            return icon && icon->currentIconName == newValue;
        });
        co_await std::move(refreshing);
        change = " icon " + currentValue + " -> " + newValue;
        break;
    }
    case ChaosContent::image: {
        const std::string name = fileName(newValue);
        auto refreshing = waitFor("image mutation refreshed", kSettleTimeoutSeconds, [&] {
            const auto& image = inspector.snapshot().imageEditTarget;
            return image && image->currentAssetPath && image->currentAssetPath->find(name) != std::string::npos;
        });
        co_await std::move(refreshing);
        change = " image " + currentValue + " -> " + name;
        break;
    }
    }
    if (readProjectFile(file) == sourceBefore)
        throw Phase3AutomationError::unexpectedState(kind.unchanged + file);
    co_return chaosOutcome("route=" + context.routeStep.expectedPath + " oid=" + oid + " file=" + file + change,
        kind.kind, context.routeStep.budgetProfile, millisecondsSince(started));
}

Task<void> Phase3ProfilingAutomationRunner::ensureCanvasTextEditorVisible(InspectorChaosContext context,
    std::string currentText, double timeoutSeconds)
{
    app_.requestCanvasTextEditing(currentText);
    auto showing = pollUntil(timeoutSeconds, [this] { return canvasTextEditorVisible(); });
    if (co_await std::move(showing))
        co_return;
    // The request can meet a selection the page replaced; once more from a
    // fresh selection of the target.
    auto reselecting = reselectChaosTarget(context, "text mutation editor retry");
    co_await std::move(reselecting);
    app_.requestCanvasTextEditing(currentText);
    auto again = pollUntil(timeoutSeconds, [this] { return canvasTextEditorVisible(); });
    if (!co_await std::move(again)) {
        // Says why: an editor that left the page, or one that closed again.
        std::string state = "unknown";
        try {
            auto probing = app_.evaluateCanvasJavaScript(std::string(kEditorStateScript));
            const auto value = co_await std::move(probing);
            if (value && value->is_string())
                state = value->get<std::string>();
        } catch (const TaskCancelled&) {
            throw;
        } catch (const std::exception&) {
        }
        throw Phase3AutomationError::timedOut("canvas text editor visible; page: " + state);
    }
}

} // namespace plivar
