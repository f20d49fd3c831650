#include "Plivar/App/CanvasTextEditing.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

namespace plivar {

namespace {

constexpr double unavailableFeedbackSeconds = 5.0;
constexpr double cancelFeedbackSeconds = 4.0;

} // namespace

CanvasTextEditing::CanvasTextEditing(Dependencies dependencies) : deps_(std::move(dependencies)) {}

bool CanvasTextEditing::isEditorOpen() const
{
    return beginTask_.isRunning() || (session_ && pageTextFocus_);
}

void CanvasTextEditing::request(const std::optional<std::string>& preferredText)
{
    const auto domId = deps_.selection.selectedDomId();
    const auto durableEditOid = deps_.selection.durableEditOid();
    const bool editMode = deps_.window.isEditMode();
    deps_.logger.record("canvas.text-edit.requested", "Inline text editing requested",
                        {{"domId", domId}, {"durableOid", durableEditOid}, {"editMode", editMode ? "true" : "false"}});
    if (!editMode || !domId || !durableEditOid)
        return;
    // A newer request replaces one still asking the engine.
    beginTask_.start(begin(*domId, *durableEditOid, preferredText, deps_.sessionGeneration));
}

Task<void> CanvasTextEditing::begin(std::string domId, std::string durableEditOid,
                                    std::optional<std::string> preferredText, std::uint64_t sessionGeneration)
{
    TextEditTarget target;
    std::optional<std::string> failure;
    try {
        auto lookup = deps_.engine.textEditTarget(durableEditOid, deps_.navigation.currentRoutePath());
        target = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    if (failure) {
        presentUnavailable(*failure);
        co_return;
    }
    if (!target.editable || !target.value) {
        presentUnavailable(target.reason.value_or("Element has no editable static text"), target.contentFile);
        co_return;
    }
    if (deps_.selection.selectedDomId() != domId) {
        deps_.logger.record("canvas.text-edit.abandoned", "The selection changed while the engine looked up its text",
                            {{"domId", domId}, {"selected", deps_.selection.selectedDomId()}});
        co_return;
    }

    const std::string initialText = preferredText ? *preferredText : *target.value;
    // The runtime keeps one editor and refuses a second: close the one the
    // session knows of, or one a cancelled begin may have left open.
    if (session_)
        cancel(std::nullopt);
    else if (beginPending_)
        deps_.canvas.cancelTextEditing();

    // Opened from a tree row, the menu or a shortcut, the keyboard is still
    // elsewhere. The canvas takes it before the page opens its editor: taken
    // after, the page can learn of the earlier loss of the keyboard once its
    // editor is open, and that blur closes the editor under the user's keys.
    if (deps_.focusCanvas)
        deps_.focusCanvas();
    beginPending_ = true;
    auto beginning = deps_.canvas.beginTextEditing(domId, initialText);
    const bool opened = co_await std::move(beginning);
    beginPending_ = false;
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    if (!opened) {
        presentUnavailable("The live canvas could not start an inline editor for this selection");
        co_return;
    }
    deps_.logger.record("canvas.text-edit.opened", "The inline text editor opened", {{"domId", domId}});
    session_ = CanvasTextEditSession {
        .domId = domId,
        .oid = durableEditOid,
        .sourceTarget = deps_.selection.currentSourceTarget(),
    };
}

void CanvasTextEditing::explainContentSelection(std::string domId, std::string oid)
{
    explainTask_.start(explainContent(std::move(domId), std::move(oid), deps_.sessionGeneration));
}

Task<void> CanvasTextEditing::explainContent(std::string domId, std::string oid, std::uint64_t sessionGeneration)
{
    TextEditTarget target;
    try {
        auto lookup = deps_.engine.textEditTarget(oid, deps_.navigation.currentRoutePath());
        target = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        // Only an explanation is lost: the selection itself stands.
        deps_.logger.record("canvas.content-origin.failed", "Where the selected content is written is unknown",
                            {{"reason", error.what()}});
        co_return;
    }
    if (sessionGeneration != deps_.sessionGeneration || deps_.selection.selectedDomId() != domId || !target.contentFile)
        co_return;
    deps_.window.showOperationFeedback(
        OperationFeedback {
            .title = "Content From " + *target.contentFile,
            .message = target.reason.value_or("This content is written in " + *target.contentFile + ".") +
                       " The inspector edits the element that holds it.",
            .tone = OperationFeedback::Tone::info,
            .action = OperationFeedback::Action {
                .title = "Open in Editor",
                .kind = OperationFeedback::Action::OpenFile {.file = *target.contentFile},
            },
        },
        unavailableFeedbackSeconds);
}

void CanvasTextEditing::presentUnavailable(const std::string& message, const std::optional<std::string>& contentFile)
{
    deps_.logger.record("canvas.text-edit.unavailable", "Inline text editing is not available", {{"reason", message}});
    std::optional<OperationFeedback::Action> action;
    if (contentFile)
        action = OperationFeedback::Action {
            .title = "Open in Editor",
            .kind = OperationFeedback::Action::OpenFile {.file = *contentFile},
        };
    else if (auto target = deps_.selection.currentSourceTarget())
        action = OperationFeedback::Action {
            .title = "Open in Editor",
            .kind = OperationFeedback::Action::OpenFile {.file = target->file, .line = target->line, .column = target->col},
        };
    // Kept until closed or replaced: it is read after the double click that
    // raised it, and its button is reached for later. A banner that timed
    // out under the pointer on its way there left the click to the page.
    deps_.window.showOperationFeedback(OperationFeedback {
        .title = "Text Isn't Editable Here",
        .message = message,
        .tone = OperationFeedback::Tone::warning,
        .action = std::move(action),
    });
}

void CanvasTextEditing::cancel(const std::optional<OperationFeedback>& feedback)
{
    if (!session_)
        return;
    deps_.canvas.cancelTextEditing();
    session_.reset();
    if (feedback)
        deps_.window.showOperationFeedback(*feedback, cancelFeedbackSeconds);
}

void CanvasTextEditing::forget(bool pageRemains)
{
    beginTask_.cancel();
    explainTask_.cancel();
    if (pageRemains && (session_ || beginPending_))
        deps_.canvas.cancelTextEditing();
    session_.reset();
    beginPending_ = false;
    // A new document starts without an editor.
    if (!pageRemains)
        pageTextFocus_ = false;
}

} // namespace plivar
