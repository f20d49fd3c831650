/*
 * Turns each canvas operation into a CanvasCommand script and runs it in the page through an
 * evaluator that is held weakly and looked up anew for each operation. Ordinary commands go
 * through send or an awaited helper, and both reach the page by way of pageInOrder, which first
 * lets out a class change still waiting for its styles. That single held change and its timer are
 * the state the operations share, and it leaves by whichever comes first: its rules, another
 * command or the end of the wait. Style previews go around that path.
 */
#include "Plivar/Canvas/CanvasBridge.hpp"

#include <string_view>
#include <utility>

namespace plivar {

void CanvasBridge::attach(std::weak_ptr<CanvasScriptEvaluating> evaluator)
{
    evaluator_ = std::move(evaluator);
}

std::shared_ptr<CanvasScriptEvaluating> CanvasBridge::pageInOrder()
{
    // Sending the held change calls send, which comes back here. The recursion ends on that second
    // pass because the hold has been emptied by then.
    sendHeldClassChange();
    return evaluator_.lock();
}

void CanvasBridge::sendHeldClassChange(const char* cause)
{
    // Emptied before anything is sent, since send re-enters this method through pageInOrder.
    // Clearing it afterwards would send the same change again without end.
    const auto held = std::exchange(heldClassChange_, std::nullopt);
    if (!held)
        return;
    heldClassChangeTimer_.cancel();
    recordClassChangeSent(cause);
    send(CanvasCommand::setClassName(held->domId, held->className));
}

void CanvasBridge::recordClassChangeSent(const char* cause)
{
    // Without a log file there is nothing to write to, so the fields are not built.
    if (!diagnostics_.fileURL())
        return;
    // Compared as text; comparing the two `const char*` directly would only compare addresses.
    const bool withStyles = std::string_view(cause) == "styles";
    diagnostics_.record("canvas.class-change.sent",
        withStyles ? "A class change went to the page with its rules" : "A class change went to the page alone",
        {{"withStyles", withStyles ? "true" : "false"}, {"cause", cause}});
}

Task<void> CanvasBridge::sendHeldClassChangeAfterWaiting()
{
    co_await sleepFor(kStylesWait);
    // Does nothing if the change has already left the hold.
    sendHeldClassChange("frame-passed");
}

void CanvasBridge::send(const CanvasCommand& command)
{
    // The returned pointer keeps the evaluator alive during the call. With no page attached the
    // command is dropped, not queued for a later one.
    if (auto evaluator = pageInOrder())
        evaluator->evaluateJavaScript(command.script(), CanvasScriptCompletion{});
}

void CanvasBridge::prefetchRoutes(const std::vector<std::string>& paths)
{
    // An empty list returns before send, so it does not push out a held class change either.
    if (paths.empty())
        return;
    send(CanvasCommand::prefetchRoutes(paths));
}

void CanvasBridge::selectElement(const std::string& domId)
{
    send(CanvasCommand::selectElement(domId));
}

void CanvasBridge::deselect()
{
    send(CanvasCommand::deselect());
}

void CanvasBridge::scrollToElement(const std::string& domId)
{
    send(CanvasCommand::scrollToElement(domId));
}

void CanvasBridge::getDomTree(const std::optional<std::string>& traceId)
{
    send(CanvasCommand::getDomTree(traceId));
}

void CanvasBridge::setMode(bool interactive)
{
    send(CanvasCommand::setMode(interactive));
}

void CanvasBridge::setClassName(const std::string& domId, const std::string& className)
{
    // Goes through send, so an older change held for the same element reaches the page first and
    // this newer class is the one that stays.
    send(CanvasCommand::setClassName(domId, className));
}

void CanvasBridge::setClassNameBeforeItsStyles(const std::string& domId, const std::string& className)
{
    // There is one slot. With A held and B arriving, A is sent now as "next-command" and B takes
    // its place; overwriting the slot would lose A.
    sendHeldClassChange();
    heldClassChange_ = HeldClassChange {domId, className};
    // Started after the slot is filled, so the waiting task finds the change it is to send.
    heldClassChangeTimer_.start(sendHeldClassChangeAfterWaiting());
}

void CanvasBridge::applyProvisionalStyles(const std::string& css)
{
    // No rules means there is nothing to wait for: a held change goes out alone, and no styles
    // command is sent.
    if (css.empty()) {
        sendHeldClassChange("no-styles");
        return;
    }
    // Taken out here and not through sendHeldClassChange, which would send the class in an
    // evaluation of its own, apart from its rules.
    const auto held = std::exchange(heldClassChange_, std::nullopt);
    if (!held) {
        send(CanvasCommand::applyProvisionalStyles(css));
        return;
    }
    heldClassChangeTimer_.cancel();
    recordClassChangeSent("styles");
    // One evaluation: the page restyles and paints the element once, with its
    // new classes already styled.
    if (auto evaluator = evaluator_.lock())
        evaluator->evaluateJavaScript(CanvasCommand::setClassName(held->domId, held->className).script() + "; "
                                          + CanvasCommand::applyProvisionalStyles(css).script(),
            CanvasScriptCompletion{});
}

void CanvasBridge::previewStyle(const std::string& domId, const std::string& property, const std::string& value)
{
    // Straight to the page: a held class change keeps waiting for its styles.
    if (auto evaluator = evaluator_.lock())
        evaluator->evaluateJavaScript(CanvasCommand::previewStyle(domId, property, value).script(),
            CanvasScriptCompletion{});
}

void CanvasBridge::clearStylePreviews()
{
    // Skips pageInOrder as previewStyle does, so that clearing a preview does not force a held
    // class change out ahead of its rules.
    if (auto evaluator = evaluator_.lock())
        evaluator->evaluateJavaScript(CanvasCommand::clearStylePreviews().script(), CanvasScriptCompletion{});
}

void CanvasBridge::deleteElement(const std::string& domId)
{
    send(CanvasCommand::deleteElement(domId));
}

void CanvasBridge::insertElement(const std::string& tag, const std::string& parentDomId,
    const std::optional<std::string>& insertBeforeDomId, const std::optional<std::string>& className,
    const std::optional<std::string>& requestId)
{
    send(CanvasCommand::insertElement(tag, parentDomId, insertBeforeDomId, className, requestId));
}

void CanvasBridge::removeInsertedPlaceholders(const std::optional<std::string>& requestId)
{
    send(CanvasCommand::removeInsertedPlaceholders(requestId));
}

void CanvasBridge::startOptimisticMove(const std::string& domId, const std::string& targetParentDomId,
    const std::optional<std::string>& insertBeforeDomId, const std::string& traceId)
{
    send(CanvasCommand::startOptimisticMove(domId, targetParentDomId, insertBeforeDomId, traceId));
}

void CanvasBridge::clearUndoHistory()
{
    send(CanvasCommand::clearUndoHistory());
}

void CanvasBridge::releaseSavedDeletes()
{
    send(CanvasCommand::releaseSavedDeletes());
}

void CanvasBridge::releaseSavedClassNames()
{
    send(CanvasCommand::releaseSavedClassNames());
}

void CanvasBridge::followSavedClassNames()
{
    send(CanvasCommand::followSavedClassNames());
}

void CanvasBridge::cancelTextEditing()
{
    send(CanvasCommand::cancelTextEditing());
}

// The command is taken by value, so it lives in the coroutine's own frame and stays valid across
// the suspension.
Task<CanvasScriptValue> CanvasBridge::evaluateQuietly(CanvasCommand command)
{
    // Held for the whole evaluation, so the evaluator outlives its own task.
    auto evaluator = pageInOrder();
    if (!evaluator)
        co_return std::nullopt;
    try {
        co_return co_await evaluator->evaluateJavaScript(command.script());
    } catch (const TaskCancelled&) {
        // This handler stands before the general one so that cancellation reaches the caller and
        // is not answered as "no value".
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

Task<bool> CanvasBridge::warmRoutes(std::vector<std::string> paths)
{
    // Not a coroutine itself: the script is rendered at once and moved into awaitTruth's task, so
    // nothing refers to `paths` afterwards.
    return awaitTruth(CanvasCommand::warmRoutes(std::move(paths)).script());
}

Task<bool> CanvasBridge::awaitPageUpdate(std::chrono::milliseconds since, std::chrono::milliseconds wait)
{
    // Both durations become bare millisecond counts: 1500 ms and 250 ms give
    // `awaitPageUpdate(1500, 250)`.
    return awaitTruth(CanvasCommand::awaitPageUpdate(since.count(), wait.count()).script());
}

Task<bool> CanvasBridge::awaitTruth(std::string script)
{
    auto evaluator = pageInOrder();
    if (!evaluator)
        co_return false;
    // The runtime answers a promise; awaiting it gives the command's real
    // outcome instead of an unsettled object.
    const std::string body = "return " + script + ";";
    CanvasScriptValue value;
    try {
        value = co_await evaluator->callAsyncJavaScript(body);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return false;
    }
    // The type is tested before the value is read, so a missing value, a null, a number or a
    // string all count as false.
    co_return value && value->is_boolean() && value->get<bool>();
}

Task<bool> CanvasBridge::beginTextEditing(std::string domId, std::string initialText)
{
    const CanvasScriptValue value
        = co_await evaluateQuietly(CanvasCommand::beginTextEditing(std::move(domId), std::move(initialText)));
    co_return value && value->is_boolean() && value->get<bool>();
}

Task<std::optional<std::string>> CanvasBridge::className(std::string domId)
{
    const CanvasScriptValue value = co_await evaluateQuietly(CanvasCommand::className(std::move(domId)));
    // An empty string is still a string and is returned as one, which keeps it distinct from no
    // answer.
    if (value && value->is_string())
        co_return value->get<std::string>();
    co_return std::nullopt;
}

Task<void> CanvasBridge::abortOptimisticMove(std::optional<std::string> traceId)
{
    // The answer is discarded and a failed script is already absorbed, but cancellation still
    // passes through to the caller.
    co_await evaluateQuietly(CanvasCommand::abortOptimisticMove(std::move(traceId)));
}

Task<CanvasScriptValue> CanvasBridge::evaluateJSONString(CanvasCommand command)
{
    auto evaluator = pageInOrder();
    if (!evaluator)
        co_return std::nullopt;
    // Without the runtime the inner call gives undefined, and JSON.stringify of undefined is
    // undefined again, not a text. Errors are left to evaluateDecodable.
    co_return co_await evaluator->evaluateJavaScript("JSON.stringify(" + command.script() + ")");
}

template <class T>
Task<std::optional<T>> CanvasBridge::evaluateDecodable(CanvasCommand command)
{
    CanvasScriptValue text;
    try {
        text = co_await evaluateJSONString(std::move(command));
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // Decoding has a try of its own, which turns only a DecodingError into no value; another
    // exception thrown by the decoder would reach the caller.
    try {
        co_return CanvasResponse::decode<T>(text);
    } catch (const DecodingError&) {
        co_return std::nullopt;
    }
}

Task<std::optional<CanvasCopyPayload>> CanvasBridge::copyElement(std::string domId)
{
    co_return co_await evaluateDecodable<CanvasCopyPayload>(CanvasCommand::copyElement(std::move(domId)));
}

Task<std::optional<CanvasEditHistoryResult>> CanvasBridge::undo()
{
    co_return co_await evaluateDecodable<CanvasEditHistoryResult>(CanvasCommand::undo());
}

Task<std::optional<CanvasEditHistoryResult>> CanvasBridge::redo()
{
    co_return co_await evaluateDecodable<CanvasEditHistoryResult>(CanvasCommand::redo());
}

} // namespace plivar
