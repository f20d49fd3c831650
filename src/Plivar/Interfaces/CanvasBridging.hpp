#pragma once
// The application's only way into the canvas runtime. CanvasBridge is the
// implementation; tests substitute their own.
//
// Operations that return nothing are fire and forget: the command is sent
// and nothing comes back, not even a script error. They reach the page in
// the order they were made. The awaited ones answer a default (false or no
// value) whenever there is no page, the script fails, the page has no
// runtime, or the answer has the wrong shape; they never throw except
// TaskCancelled when the awaiting task is cancelled.
//
// The bridge holds the page's evaluator weakly: once the canvas view lets go
// of it, every operation quietly does nothing.

#include "Plivar/Canvas/CanvasResponse.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class CanvasBridging {
public:
    CanvasBridging() = default;
    CanvasBridging(const CanvasBridging&) = delete;
    CanvasBridging& operator=(const CanvasBridging&) = delete;
    virtual ~CanvasBridging() = default;

    // Records the canvas web view's evaluator (weakly); an empty pointer detaches.
    virtual void attach(std::weak_ptr<CanvasScriptEvaluating> evaluator) = 0;

    // An empty list sends nothing.
    virtual void prefetchRoutes(const std::vector<std::string>& paths) = 0;
    virtual void selectElement(const std::string& domId) = 0;
    // Clears the page's selection; the page answers with "elementDeselected".
    virtual void deselect() = 0;
    virtual void scrollToElement(const std::string& domId) = 0;
    virtual void getDomTree(const std::optional<std::string>& traceId) = 0;
    virtual void setMode(bool interactive) = 0;
    virtual void setClassName(const std::string& domId, const std::string& className) = 0;
    // A class change whose new classes are being compiled: it waits (a tenth
    // of a second at most) for applyProvisionalStyles, so that the classes and
    // their rules reach the page together, in one restyle and one paint,
    // instead of the element first losing its look. Any other operation, or
    // the wait's end, sends it alone, still in order.
    virtual void setClassNameBeforeItsStyles(const std::string& domId, const std::string& className) = 0;
    // Rules the page uses until its own stylesheet is next updated. Empty
    // rules send nothing (a class change waiting for them goes alone).
    virtual void applyProvisionalStyles(const std::string& css) = 0;
    // Shows `value` for the CSS `property` on the element at once, over its
    // classes, writing nothing and entering no history: what a control shows
    // while it is being adjusted. An empty value takes that preview away. An
    // element's previews go by themselves at its next class change (which
    // brings the value for real) and all of them with clearStylePreviews.
    // Neither sends a held class change ahead of itself: a preview belongs to
    // no edit.
    virtual void previewStyle(const std::string& domId, const std::string& property, const std::string& value) = 0;
    virtual void clearStylePreviews() = 0;
    virtual void deleteElement(const std::string& domId) = 0;
    // `requestId` tags the placeholder element so that
    // removeInsertedPlaceholders(requestId) can take it away again.
    virtual void insertElement(const std::string& tag, const std::string& parentDomId,
        const std::optional<std::string>& insertBeforeDomId, const std::optional<std::string>& className,
        const std::optional<std::string>& requestId) = 0;
    // Removes the placeholders of one insert request (all of them without an
    // id) once the saved element has rendered or the save has failed, so the
    // new element never shows twice.
    virtual void removeInsertedPlaceholders(const std::optional<std::string>& requestId) = 0;
    virtual void startOptimisticMove(const std::string& domId, const std::string& targetParentDomId,
        const std::optional<std::string>& insertBeforeDomId, const std::string& traceId) = 0;
    virtual void clearUndoHistory() = 0;
    // After saved files were restored: elements the page hides for saved
    // deletes show again, the restored files being what the page shows next.
    virtual void releaseSavedDeletes() = 0;
    // After saved files were restored: elements given a class for a saved
    // edit take back the className the page renders.
    virtual void releaseSavedClassNames() = 0;
    // After class edits were saved: elements given a class for them take
    // back the className the page renders once React renders them anew,
    // whether or not that render changed their className.
    virtual void followSavedClassNames() = 0;
    virtual void cancelTextEditing() = 0;

    // True only when the runtime's warm-up settled with true.
    virtual Task<bool> warmRoutes(std::vector<std::string> paths) = 0;
    // True when the page changed by itself within the last `since` or does
    // within `wait`; false without a page or when the runtime says so.
    virtual Task<bool> awaitPageUpdate(std::chrono::milliseconds since, std::chrono::milliseconds wait) = 0;
    // True only when the runtime opened the inline editor.
    virtual Task<bool> beginTextEditing(std::string domId, std::string initialText) = 0;
    // The element's live class attribute.
    virtual Task<std::optional<std::string>> className(std::string domId) = 0;
    // Returns once the page has undone the optimistic move `traceId`, or every
    // one without it (at once without a page).
    virtual Task<void> abortOptimisticMove(std::optional<std::string> traceId = std::nullopt) = 0;
    virtual Task<std::optional<CanvasCopyPayload>> copyElement(std::string domId) = 0;
    // No value when the runtime's history is empty (its null) or there is no page.
    virtual Task<std::optional<CanvasEditHistoryResult>> undo() = 0;
    virtual Task<std::optional<CanvasEditHistoryResult>> redo() = 0;
};

} // namespace plivar
