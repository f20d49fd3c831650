#pragma once
// Moves requested by the canvas, the component tree and automation. A
// same-file move of an element rendered once ("singular") is applied at once
// through the editing store; every other move only after the engine's
// preflight. Each step is published as the tree's automation move signal and
// written to the diagnostic log. A move the canvas already shows (a drag in
// the page) that ends up not applied is taken back in the canvas, and the
// element tree is asked for again.
//
// Whether an element is rendered once comes from the template scopes the
// engine reports for every element of the latest element tree (kept in the
// tree state, which also badges component instances).
//
// Every task captures the session generation, drops its result once it moved
// on, and is cancelled by `cancelTasks()` when the project closes. Owned by
// the root object; main loop only.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/MovePreflightResult.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Support/Async.hpp"
#include "Support/TaskGroup.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class CanvasBridging;
class ChaosDiagnosticsLogger;
class DialogPresenting;
class EditingStore;
class EngineServing;
class ProjectSessionStore;
class SelectionStore;
class TreeState;
class WindowUIStore;

class ElementMoves {
public:
    struct Dependencies {
        ChaosDiagnosticsLogger& logger;
        EngineServing& engine;
        CanvasBridging& canvas;
        // The root's presenter, read when a question is asked: it may be
        // exchanged meanwhile.
        const std::shared_ptr<DialogPresenting>& dialogs;
        TreeState& tree;
        SelectionStore& selection;
        EditingStore& editing;
        ProjectSessionStore& session;
        WindowUIStore& window;
        const std::uint64_t& sessionGeneration;
        // The root's gate for edits while the engine is lost or the folder
        // gone: true (and its banner shown again) when the edit is refused.
        std::function<bool()> refuseEdit;
    };

    explicit ElementMoves(Dependencies dependencies);
    ElementMoves(const ElementMoves&) = delete;
    ElementMoves& operator=(const ElementMoves&) = delete;

    // `traceId`: "move-" and a lower-case UUID when absent. `clientTimestampMs`:
    // the page's time of the drop. `canvasAlreadyUpdated`: the page already
    // shows the move.
    void handleMoveRequest(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                           const std::optional<RuntimeNodeRef>& insertBefore, const std::optional<std::string>& traceId,
                           std::optional<double> clientTimestampMs, bool canvasAlreadyUpdated);

    // A drop in the canvas naming elements of no tree the page reported
    // (it changed under the drag): nothing is written, the page takes its
    // preview back and the user is told.
    void refuseCanvasMoveOfUnknownElements(const std::optional<std::string>& traceId);

    // Asks the engine for the template scope of every element of a new
    // element tree, replacing the lookup for the tree before; the kinds feed
    // the choice of path and the component tree's instance badges.
    void warmTemplateScopes(const std::optional<std::vector<DomTreeNode>>& tree);
    // Each oid once, in first-seen depth-first order.
    static std::vector<std::string> collectUniqueOids(const std::optional<std::vector<DomTreeNode>>& tree);
    // The explanation shown for a move the engine refused.
    static std::string userFacingMoveReason(const MovePreflightResult& result);

    // Ends the preflights, the canvas move aborts and the scope lookup.
    void cancelTasks();

private:
    std::optional<std::string> moveScopeKind(const RuntimeNodeRef& source) const;
    bool isCrossFileMove(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent) const;
    Task<void> runTemplateScopeWarming(std::vector<std::string> oids);
    Task<void> performPreflightedMove(RuntimeNodeRef source, RuntimeNodeRef targetParent,
                                      std::optional<RuntimeNodeRef> insertBefore, std::string traceId,
                                      bool canvasAlreadyUpdated, std::uint64_t sessionGeneration);
    // Applies a permitted move at once: the page and tree optimistically, the
    // write queued; `path` ("singular" or "preflighted") and `message` name
    // the route in the automation signal and the log.
    void applyOptimisticMove(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                             const std::optional<RuntimeNodeRef>& insertBefore, const std::string& traceId,
                             bool canvasAlreadyUpdated, const std::string& path, const std::string& message);
    // Takes back what the page shows of the move `traceId`, which was not
    // applied, and asks for the element tree again. Other moves' previews
    // stay: they are still to be written. Without a trace id, every one goes.
    void abortCanvasMove(const std::optional<std::string>& traceId);
    Task<void> runCanvasMoveAbort(std::optional<std::string> traceId, std::uint64_t sessionGeneration);

    Dependencies deps_;
    TaskHandle templateScopeWarmTask_;
    // Preflighted moves and canvas move aborts.
    TaskGroup tasks_;
};

} // namespace plivar
