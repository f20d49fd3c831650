#pragma once
// Sends canvas commands to the page through a weakly held evaluator (the
// canvas web view). Created empty, lives as long as the application; the main
// window attaches the evaluator when the canvas view creates its web view.
//
// Fire-and-forget operations render their command and evaluate it without a
// completion. Awaited operations hold the evaluator for the length of the
// evaluation and turn every failure into their default answer:
// - warmRoutes and awaitPageUpdate await the runtime's promise and count
//   only a Boolean true;
// - beginTextEditing counts only a Boolean true;
// - className counts only a string;
// - copyElement, undo and redo ask for "JSON.stringify(<command>)" and decode
//   the text; an error, the runtime's null, or a record that does not fit
//   gives no value;
// - abortOptimisticMove waits for the evaluation and ignores its outcome.
//
// A class change held for its styles is the one command that waits: at most
// kStylesWait, and every other operation sends it first. When it leaves, the
// diagnostic log records "canvas.class-change.sent" with `withStyles`
// ("true" when its rules went in the same evaluation, so the page painted it
// once) and `cause`: "styles", "no-styles" (the compile gave none),
// "next-command" (another operation came first) or "frame-passed".

#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace plivar {

class CanvasBridge final : public CanvasBridging {
public:
    // Long enough for the engine's usual answer on a busy machine (20-80 ms),
    // short enough to read as immediate. A change sent alone is painted
    // twice, unstyled first; on a loaded machine that second paint put the
    // new look on screen later than waiting for the rules did.
    static constexpr std::chrono::milliseconds kStylesWait {100};

    explicit CanvasBridge(ChaosDiagnosticsLogger& diagnostics = ChaosDiagnosticsLogger::shared())
        : diagnostics_(diagnostics)
    {
    }

    // The attached evaluator while it is alive, else null.
    std::shared_ptr<CanvasScriptEvaluating> evaluator() const { return evaluator_.lock(); }

    void attach(std::weak_ptr<CanvasScriptEvaluating> evaluator) override;

    void prefetchRoutes(const std::vector<std::string>& paths) override;
    void selectElement(const std::string& domId) override;
    void deselect() override;
    void scrollToElement(const std::string& domId) override;
    void getDomTree(const std::optional<std::string>& traceId) override;
    void setMode(bool interactive) override;
    void setClassName(const std::string& domId, const std::string& className) override;
    void setClassNameBeforeItsStyles(const std::string& domId, const std::string& className) override;
    void applyProvisionalStyles(const std::string& css) override;
    void previewStyle(const std::string& domId, const std::string& property, const std::string& value) override;
    void clearStylePreviews() override;
    void deleteElement(const std::string& domId) override;
    void insertElement(const std::string& tag, const std::string& parentDomId,
        const std::optional<std::string>& insertBeforeDomId, const std::optional<std::string>& className,
        const std::optional<std::string>& requestId) override;
    void removeInsertedPlaceholders(const std::optional<std::string>& requestId) override;
    void startOptimisticMove(const std::string& domId, const std::string& targetParentDomId,
        const std::optional<std::string>& insertBeforeDomId, const std::string& traceId) override;
    void clearUndoHistory() override;
    void releaseSavedDeletes() override;
    void releaseSavedClassNames() override;
    void followSavedClassNames() override;
    void cancelTextEditing() override;

    Task<bool> warmRoutes(std::vector<std::string> paths) override;
    Task<bool> awaitPageUpdate(std::chrono::milliseconds since, std::chrono::milliseconds wait) override;
    Task<bool> beginTextEditing(std::string domId, std::string initialText) override;
    Task<std::optional<std::string>> className(std::string domId) override;
    Task<void> abortOptimisticMove(std::optional<std::string> traceId = std::nullopt) override;
    Task<std::optional<CanvasCopyPayload>> copyElement(std::string domId) override;
    Task<std::optional<CanvasEditHistoryResult>> undo() override;
    Task<std::optional<CanvasEditHistoryResult>> redo() override;

private:
    struct HeldClassChange {
        std::string domId;
        std::string className;
    };

    // The page's evaluator, after a held class change has been sent to it.
    std::shared_ptr<CanvasScriptEvaluating> pageInOrder();
    // Evaluates a command whose script answers a promise of a boolean; false
    // when the page is not in order or the script fails.
    Task<bool> awaitTruth(std::string script);
    void sendHeldClassChange(const char* cause = "next-command");
    void recordClassChangeSent(const char* cause);
    Task<void> sendHeldClassChangeAfterWaiting();
    void send(const CanvasCommand& command);
    // The page's value, or no value when there is no page or the script fails.
    Task<CanvasScriptValue> evaluateQuietly(CanvasCommand command);
    // "JSON.stringify(<script>)": the JSON text, no value without a page or
    // for undefined; an evaluation error is thrown.
    Task<CanvasScriptValue> evaluateJSONString(CanvasCommand command);
    template <class T>
    Task<std::optional<T>> evaluateDecodable(CanvasCommand command);

    ChaosDiagnosticsLogger& diagnostics_;
    std::weak_ptr<CanvasScriptEvaluating> evaluator_;
    std::optional<HeldClassChange> heldClassChange_;
    TaskHandle heldClassChangeTimer_;
};

} // namespace plivar
