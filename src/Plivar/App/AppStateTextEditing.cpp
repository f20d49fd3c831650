// Inline canvas text editing: opening the runtime's editor over the selected
// element, the session that says which element is being edited, and closing
// the editor when its edit can no longer be trusted.

#include "Plivar/App/AppState.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"

namespace plivar {

namespace {

constexpr double unavailableFeedbackSeconds = 5.0;
constexpr double cancelFeedbackSeconds = 4.0;

} // namespace

void AppState::requestCanvasTextEditing(const std::optional<std::string>& preferredText)
{
    const auto domId = selectionStore_->selectedDomId();
    const auto durableEditOid = selectionStore_->durableEditOid();
    const bool editMode = windowUIStore_->isEditMode();
    // Logged before the checks, so a refused request leaves a trace too.
    record("canvas.text-edit.requested", "Inline text editing requested",
           {{"domId", domId}, {"durableOid", durableEditOid}, {"editMode", editMode ? "true" : "false"}});
    if (!editMode || !domId || !durableEditOid)
        return;
    // A newer request replaces one still asking the engine.
    canvasTextEditTask_.start(beginCanvasTextEditing(*domId, *durableEditOid, preferredText, sessionGeneration_));
}

// The strings are taken by value because the task outlives the call that started it. The engine
// decides whether the text may be edited, then the page opens the editor, and only its yes creates
// the session.
Task<void> AppState::beginCanvasTextEditing(std::string domId, std::string durableEditOid,
                                            std::optional<std::string> preferredText, std::uint64_t sessionGeneration)
{
    TextEditTarget target;
    std::optional<std::string> failure;
    try {
        auto lookup = engineService_->textEditTarget(durableEditOid);
        target = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        // Rethrown ahead of the general handler, so a cancelled request is not shown as a refusal.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Tested before the failure is looked at: an error that arrives after the session moved on
    // raises no banner.
    if (sessionGeneration != sessionGeneration_)
        co_return;
    if (failure) {
        presentCanvasTextEditUnavailable(*failure);
        co_return;
    }
    // An empty string still passes as text; only a missing value is refused.
    if (!target.editable || !target.value) {
        presentCanvasTextEditUnavailable(target.reason.value_or("Element has no editable static text"));
        co_return;
    }
    if (selectionStore_->selectedDomId() != domId) {
        record("canvas.text-edit.abandoned", "The selection changed while the engine looked up its text",
               {{"domId", domId}, {"selected", selectionStore_->selectedDomId()}});
        co_return;
    }

    // The preferred text wins even when it is empty; the engine's value fills in only when none
    // was given.
    const std::string initialText = preferredText ? *preferredText : *target.value;
    // The runtime keeps one editor and refuses a second: close the one the
    // session knows of, or one a cancelled begin may have left open.
    if (canvasTextEditSession_)
        cancelCanvasTextEditing(std::nullopt);
    else if (canvasTextEditBeginPending_)
        canvasBridge_->cancelTextEditing();

    // Stays set if the task is cancelled during the wait, since the line that clears it is then
    // not reached. That is how the next begin, or forgetCanvasTextEditing, knows that an editor
    // may be open without a session.
    canvasTextEditBeginPending_ = true;
    auto begin = canvasBridge_->beginTextEditing(domId, initialText);
    const bool opened = co_await std::move(begin);
    canvasTextEditBeginPending_ = false;
    if (sessionGeneration != sessionGeneration_)
        co_return;
    if (!opened) {
        presentCanvasTextEditUnavailable("The live canvas could not start an inline editor for this selection");
        co_return;
    }
    record("canvas.text-edit.opened", "The inline text editor opened", {{"domId", domId}});
    // Created only after the page confirmed the editor, so a begin that was refused or overtaken
    // leaves no session behind.
    canvasTextEditSession_ = CanvasTextEditSession {
        .domId = domId,
        .oid = durableEditOid,
        .sourceTarget = selectionStore_->currentSourceTarget(),
    };
}

void AppState::presentCanvasTextEditUnavailable(const std::string& message)
{
    record("canvas.text-edit.unavailable", "Inline text editing is not available", {{"reason", message}});
    // Stays empty when the selection has no source position, and the banner then has no button.
    std::optional<OperationFeedback::Action> action;
    if (auto target = selectionStore_->currentSourceTarget())
        action = OperationFeedback::Action {
            .title = "Open in Editor",
            .kind = OperationFeedback::Action::OpenFile {.file = target->file, .line = target->line, .column = target->col},
        };
    windowUIStore_->showOperationFeedback(
        OperationFeedback {
            .title = "Text Isn't Editable Here",
            .message = message,
            .tone = OperationFeedback::Tone::warning,
            .action = std::move(action),
        },
        unavailableFeedbackSeconds);
}

void AppState::cancelCanvasTextEditing(const std::optional<OperationFeedback>& feedback)
{
    // Without a session the feedback is dropped too, so a caller need not check first and no
    // banner speaks of an edit that was not open.
    if (!canvasTextEditSession_)
        return;
    canvasBridge_->cancelTextEditing();
    canvasTextEditSession_.reset();
    if (feedback)
        windowUIStore_->showOperationFeedback(*feedback, cancelFeedbackSeconds);
}

void AppState::forgetCanvasTextEditing(bool pageRemains)
{
    canvasTextEditTask_.cancel();
    // Must come before the resets below, as these two fields tell whether the page may have an
    // editor to close. With the page gone nothing is sent and only the fields are cleared.
    if (pageRemains && (canvasTextEditSession_ || canvasTextEditBeginPending_))
        canvasBridge_->cancelTextEditing();
    canvasTextEditSession_.reset();
    canvasTextEditBeginPending_ = false;
}

void AppState::handleCanvasTextEditMessage(const BridgeMessage& message)
{
    if (message.type == "textEditRequested") {
        requestCanvasTextEditing(message.oldText);
        return;
    }
    if (message.type == "elementDeselected") {
        cancelCanvasTextEditing(std::nullopt);
        return;
    }
    // A refreshed tree that still holds the edited element leaves the editor open. Only when its
    // id is gone does the edit end, with a banner, since the text has lost its element.
    if (message.type == "domTree" && canvasTextEditSession_
        && !domTreeContainsDomId(canvasTextEditSession_->domId, message.tree)) {
        cancelCanvasTextEditing(OperationFeedback {
            .title = "Text Edit Canceled",
            .message = "The canvas refreshed while you were editing text.",
            .tone = OperationFeedback::Tone::info,
            .action = std::nullopt,
        });
    }
}

} // namespace plivar
