/*
 * Sends a requested element move either straight to the editing store or through an engine
 * preflight first, and takes the page's preview back when the move is refused. The route depends
 * on the template scope kinds, which an earlier lookup stores in the tree state, and on the files
 * of the two elements. Both routes meet in applyOptimisticMove; a preflight can instead end in an
 * error dialog, an offer to copy or a banner. One trace id links the signals, log records, latency
 * stages and canvas abort of a move. The move and abort coroutines compare the session generation
 * after waiting, before they touch the stores.
 */
#include "Plivar/App/ElementMoves.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/DialogPresenting.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/MoveLatencyStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Identifiers.hpp"
#include "Support/Paths.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace plivar {

namespace {

// Shared by the banner for a blocked move and the one for a canvas drop of unknown elements.
constexpr double moveBlockedFeedbackSeconds = 5.0;
// The stages between which the move-latency report measures the preflight.
constexpr const char* preflightStartedStage = "native.engine.move.preflight.started";
constexpr const char* preflightFinishedStage = "native.engine.move.preflight.finished";

std::string newMoveTraceId()
{
    std::string id = "move-" + randomUUID();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return id;
}

std::optional<std::string> domIdOf(const std::optional<RuntimeNodeRef>& node)
{
    // The string is wrapped explicitly because a plain string and nullopt have no common type for
    // the conditional operator.
    return node ? std::optional<std::string>(node->domId) : std::nullopt;
}

std::optional<std::string> oidOf(const std::optional<RuntimeNodeRef>& node)
{
    return node ? std::optional<std::string>(node->oid) : std::nullopt;
}

// The ids every move event carries; the insert-before ones only when there is
// such a node.
ChaosDiagnosticsLogger::Metadata moveMetadata(const std::string& traceId, const RuntimeNodeRef& source,
                                              const RuntimeNodeRef& targetParent,
                                              const std::optional<RuntimeNodeRef>& insertBefore)
{
    // Callers add their own fields to the returned map, such as the path, the error or the reason.
    return {
        {"traceId", traceId},
        {"sourceDomId", source.domId},
        {"sourceOid", source.oid},
        {"targetParentDomId", targetParent.domId},
        {"targetParentOid", targetParent.oid},
        {"insertBeforeDomId", domIdOf(insertBefore)},
        {"insertBeforeOid", oidOf(insertBefore)},
    };
}

} // namespace

// Looks in the tree state first, then in the inspector's template context. An empty result means
// the kind is unknown; it never equals "singular", so such a move goes through the preflight.
std::optional<std::string> ElementMoves::moveScopeKind(const RuntimeNodeRef& source) const
{
    if (auto kind = deps_.tree.templateScopeKind(source.oid))
        return kind;
    // The inspector's context describes the selected element, so for any other source it would
    // supply the kind of the wrong element.
    if (deps_.selection.selectedOid() != source.oid)
        return std::nullopt;
    const auto* context = deps_.selection.inspectorStore().snapshot().templateContextState.resolvedValue();
    // Two separate cases: the state may hold no resolved value yet, and a resolved value may
    // itself be empty.
    if (!context || !*context)
        return std::nullopt;
    return (*context)->scope.kind;
}

void ElementMoves::warmTemplateScopes(const std::optional<std::vector<DomTreeNode>>& tree)
{
    // Cancelled before the empty check, so that even a tree without elements stops a lookup whose
    // kinds would belong to the previous tree.
    templateScopeWarmTask_.cancel();
    auto oids = collectUniqueOids(tree);
    if (oids.empty())
        return;
    templateScopeWarmTask_.start(runTemplateScopeWarming(std::move(oids)));
}

Task<void> ElementMoves::runTemplateScopeWarming(std::vector<std::string> oids)
{
    std::vector<TemplateScopeSummary> summaries;
    try {
        auto lookup = deps_.engine.resolveTemplateScopes(std::move(oids));
        summaries = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        // Caught ahead of the general handler, so a cancellation ends the coroutine as one instead
        // of passing for a failed lookup.
        throw;
    } catch (const std::exception&) {
        // The kinds stay unknown; moves are then preflighted.
        co_return;
    }
    // A newer tree or a close cancels the task, and a cancelled task never
    // resumes here, so the kinds belong to the latest tree.
    deps_.tree.updateTemplateScopeSummaries(summaries);
}

std::vector<std::string> ElementMoves::collectUniqueOids(const std::optional<std::vector<DomTreeNode>>& tree)
{
    std::vector<std::string> oids;
    if (!tree)
        return oids;
    std::set<std::string> seen;
    // A lambda cannot name itself, so it receives itself as `self`. The explicit void return type
    // is needed because the body calls itself before a return type could be deduced.
    auto collect = [&](auto& self, const std::vector<DomTreeNode>& nodes) -> void {
        for (const auto& node : nodes) {
            if (seen.insert(node.oid).second)
                oids.push_back(node.oid);
            // Children are visited even when the node's own oid was seen before, since they may
            // carry new ones. For a root a with children b and b, the second holding c, the result
            // is a, b, c.
            self(self, node.children);
        }
    };
    collect(collect, *tree);
    return oids;
}

bool ElementMoves::isCrossFileMove(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent) const
{
    const auto* sourceNode = deps_.tree.nodeForDomId(source.domId);
    const auto* parentNode = deps_.tree.nodeForDomId(targetParent.domId);
    // An element missing from the tree, or one without a file, counts as not crossing files. In
    // that case only the scope kinds decide whether a preflight is needed.
    if (!sourceNode || !parentNode || !sourceNode->file || !parentNode->file)
        return false;
    // "./app/page.tsx" and "app/page.tsx" are one file.
    const auto& projectDir = deps_.session.projectDir();
    return standardizedProjectRelativePath(*sourceNode->file, projectDir)
        != standardizedProjectRelativePath(*parentNode->file, projectDir);
}

void ElementMoves::handleMoveRequest(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                     const std::optional<RuntimeNodeRef>& insertBefore,
                                     const std::optional<std::string>& givenTraceId,
                                     std::optional<double> clientTimestampMs, bool canvasAlreadyUpdated)
{
    const std::string traceId = givenTraceId ? *givenTraceId : newMoveTraceId();
    // The gate comes before the trace, the signal and the log record, so a refused request leaves
    // none of them behind. Only a preview already on the page has to be undone.
    if (deps_.refuseEdit()) {
        if (canvasAlreadyUpdated)
            abortCanvasMove(traceId);
        return;
    }
    auto& latency = deps_.editing.moveLatencyStore();
    // A trace already open under this id is kept. Without a page timestamp none is begun here,
    // which is why the later stages ask for the trace before recording.
    if (clientTimestampMs && !latency.hasTrace(traceId))
        latency.beginMoveTrace(traceId, clientTimestampMs);

    const auto scopeKind = moveScopeKind(source);
    const bool crossFile = isCrossFileMove(source, targetParent);
    // A place beside an item of a list rendered from data may not exist in
    // the source at all: the preflight says so before anything is written.
    // A sibling of no known kind is one the page rendered after the tree it
    // reported; the drop names it by its file's version and goes as it is.
    const auto beforeKind = insertBefore ? deps_.tree.templateScopeKind(insertBefore->oid) : std::nullopt;
    const bool placedAmongRepeated = beforeKind && *beforeKind != "singular";
    // All three conditions must hold. A singular source moved within app/page.tsx with no sibling
    // given is applied directly; the same move with an unknown source kind, or placed before an
    // item of a repeated kind, is preflighted.
    const bool singular = scopeKind == "singular" && !crossFile && !placedAmongRepeated;
    const std::string path = singular ? "singular" : "preflighted";

    deps_.tree.emitAutomationMoveSignal("requested", traceId, source.domId, targetParent.domId,
                                         domIdOf(insertBefore), path);
    auto metadata = moveMetadata(traceId, source, targetParent, insertBefore);
    metadata["scopeKind"] = scopeKind;
    metadata["isCrossFile"] = crossFile ? "true" : "false";
    metadata["path"] = path;
    deps_.logger.record("component-tree.move.requested", "Component tree move requested", metadata);

    if (!singular) {
        // The coroutine takes its arguments by value, because the references given to this method
        // may be gone once it returns. The generation is captured now, to be compared after each
        // wait.
        tasks_.start(performPreflightedMove(source, targetParent, insertBefore, traceId, canvasAlreadyUpdated,
                                                    deps_.sessionGeneration));
        return;
    }
    applyOptimisticMove(source, targetParent, insertBefore, traceId, canvasAlreadyUpdated, "singular",
                        "Component tree move applied without preflight");
}

void ElementMoves::applyOptimisticMove(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                       const std::optional<RuntimeNodeRef>& insertBefore, const std::string& traceId,
                                       bool canvasAlreadyUpdated, const std::string& path, const std::string& message)
{
    // A drop may name elements the page rendered after the last tree it
    // reported: the move is queued all the same, and the page's preview is
    // what will be written, so it stays; the tree follows with the page's
    // next traced tree. A tree that holds both and still refuses (a move into
    // the element itself) takes the preview back.
    const bool treeHoldsThem =
        deps_.tree.nodeForDomId(source.domId) != nullptr && deps_.tree.nodeForDomId(targetParent.domId) != nullptr;
    // Whether the tree holds both elements is read before this call, as the call may itself change
    // the tree.
    const bool treeApplied =
        deps_.editing.beginOptimisticMove(source, targetParent, insertBefore, traceId, canvasAlreadyUpdated);
    // Being refused by the tree is final only if it knows both elements. If either is unknown, the
    // move counts as succeeded and is logged with treeApplied "false".
    if (!treeApplied && treeHoldsThem) {
        if (canvasAlreadyUpdated)
            abortCanvasMove(traceId);
        return;
    }
    deps_.tree.emitAutomationMoveSignal("succeeded", traceId, source.domId, targetParent.domId,
                                         domIdOf(insertBefore), path);
    auto metadata = moveMetadata(traceId, source, targetParent, insertBefore);
    metadata["path"] = path;
    metadata["treeApplied"] = treeApplied ? "true" : "false";
    deps_.logger.record("component-tree.move.succeeded", message, metadata);
}

Task<void> ElementMoves::performPreflightedMove(RuntimeNodeRef source, RuntimeNodeRef targetParent,
                                                std::optional<RuntimeNodeRef> insertBefore, std::string traceId,
                                                bool canvasAlreadyUpdated, std::uint64_t sessionGeneration)
{
    auto& latency = deps_.editing.moveLatencyStore();
    if (latency.hasTrace(traceId))
        latency.recordStage(traceId, preflightStartedStage);

    MovePreflightResult result;
    // The error text is carried out of the handler because co_await is not allowed inside a catch
    // block, and the dialog below has to be awaited.
    std::optional<std::string> failure;
    try {
        auto preflight = deps_.engine.preflightMoveElement(source.oid, targetParent.oid, oidOf(insertBefore),
                                                           moveNodes(source, targetParent, insertBefore));
        result = co_await std::move(preflight);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A closed or reopened project has another canvas and tree.
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;

    if (failure) {
        // No finished stage will follow, so the trace is dropped rather than left half measured.
        latency.discardTrace(traceId);
        deps_.tree.emitAutomationMoveSignal("failed", traceId, source.domId, targetParent.domId,
                                             domIdOf(insertBefore), *failure);
        auto metadata = moveMetadata(traceId, source, targetParent, insertBefore);
        metadata["path"] = "preflighted";
        metadata["error"] = *failure;
        deps_.logger.record("component-tree.move.failed", "Component tree move preflight failed", metadata);
        if (canvasAlreadyUpdated)
            abortCanvasMove(traceId);
        // Awaited last, after the canvas abort was started, so taking the preview back does not
        // wait for the user to close the dialog.
        auto present = deps_.dialogs->presentError(*failure);
        co_await std::move(present);
        co_return;
    }

    // Reached for allowed and blocked results alike, but not after a failure. A blocked move's
    // trace is discarded further down.
    if (latency.hasTrace(traceId))
        latency.recordStage(traceId, preflightFinishedStage);

    if (result.allowed) {
        applyOptimisticMove(source, targetParent, insertBefore, traceId, canvasAlreadyUpdated, "preflighted",
                            "Component tree move applied after preflight");
        co_return;
    }

    latency.discardTrace(traceId);
    // The signal's last field falls back to the recommendation when the engine gave no reason,
    // whereas the log record keeps both separately.
    deps_.tree.emitAutomationMoveSignal("blocked", traceId, source.domId, targetParent.domId, domIdOf(insertBefore),
                                         result.reason ? *result.reason : result.fallbackRecommendation);
    auto metadata = moveMetadata(traceId, source, targetParent, insertBefore);
    metadata["path"] = "preflighted";
    metadata["fallbackRecommendation"] = result.fallbackRecommendation;
    metadata["reason"] = result.reason;
    deps_.logger.record("component-tree.move.blocked", "Component tree move blocked by preflight", metadata);
    // The page must not go on showing a move that will not be written,
    // whatever the user chooses next.
    if (canvasAlreadyUpdated)
        abortCanvasMove(traceId);

    if (result.fallbackRecommendation == "copy") {
        auto ask = deps_.dialogs->confirm("Move Would Lose Context", userFacingMoveReason(result), "Copy Instead");
        const bool copy = co_await std::move(ask);
        // The project may be closed or reopened while the question is open, so the generation is
        // compared again before anything is copied.
        if (!copy || sessionGeneration != deps_.sessionGeneration)
            co_return;
        auto copying = deps_.editing.performSourceDrivenCopyFallback(source, targetParent, insertBefore);
        co_await std::move(copying);
        co_return;
    }
    // Every recommendation other than "copy" ends here, with an explanation and no action offered.
    deps_.window.showOperationFeedback(
        OperationFeedback {
            .title = "Move Blocked",
            .message = userFacingMoveReason(result),
            .tone = OperationFeedback::Tone::warning,
            .action = std::nullopt,
        },
        moveBlockedFeedbackSeconds);
}

std::string ElementMoves::userFacingMoveReason(const MovePreflightResult& result)
{
    // Unresolved locals take precedence over any reason, because naming them tells the user more.
    // With the locals t and router the text reads "across files: t, router. Copy it instead".
    if (!result.unresolvableLocals.empty())
        return "This move depends on local references that do not travel safely across files: "
            + joined(result.unresolvableLocals, ", ")
            + ". Copy it instead if you only need the rendered structure.";
    if (!result.reason) {
        if (result.fallbackRecommendation == "copy")
            return "This move cannot be written safely, but Plivar can copy the rendered structure instead.";
        return "This move is outside Plivar\u2019s current safe cross-file support boundary.";
    }
    // The tests below match parts of the engine's wording. If that wording changes, the text falls
    // through to the end and is shown as the engine wrote it.
    const std::string& reason = *result.reason;
    if (reason.find("Repeated-template runtime instances cannot be moved structurally") != std::string::npos)
        return "These items come from a list in the code, so one of them cannot be moved on its own. Change the "
               "order of the list in the code instead.";
    if (reason.find("Nothing can be placed among repeated-template runtime instances") != std::string::npos)
        return "These items come from a list in the code, so nothing can be placed between them. Drop the element "
               "outside the list instead.";
    if (reason.find("module directives") != std::string::npos)
        return "This move crosses incompatible client/server module boundaries. Keep the move within the same "
               "boundary or copy the rendered structure instead.";
    if (reason.find("outside the local project root") != std::string::npos)
        return "Cross-file moves are only supported inside the current local project.";
    return reason;
}

void ElementMoves::refuseCanvasMoveOfUnknownElements(const std::optional<std::string>& traceId)
{
    deps_.logger.record("component-tree.move.refused", "Canvas move names elements the page did not report",
                        {{"traceId", traceId}});
    // Needs no check for an existing preview, since the request comes from a drop made in the
    // canvas itself.
    abortCanvasMove(traceId);
    deps_.window.showOperationFeedback(
        OperationFeedback {
            .title = "Move Not Saved",
            .message = "The page changed while the element was dragged. Drag it again.",
            .tone = OperationFeedback::Tone::warning,
            .action = std::nullopt,
        },
        moveBlockedFeedbackSeconds);
}

void ElementMoves::abortCanvasMove(const std::optional<std::string>& traceId)
{
    // Run as a task so that callers which are not coroutines can use it too, with the generation
    // of the moment the abort was requested.
    tasks_.start(runCanvasMoveAbort(traceId, deps_.sessionGeneration));
}

Task<void> ElementMoves::runCanvasMoveAbort(std::optional<std::string> traceId, std::uint64_t sessionGeneration)
{
    auto aborting = deps_.canvas.abortOptimisticMove(std::move(traceId));
    co_await std::move(aborting);
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    // Requested only after the abort has finished; asked earlier, the page could still report the
    // tree with the preview in it.
    deps_.editing.requestDomTree(std::nullopt);
}

// The session generation and the dialog presenter are references inside the dependencies, so each
// read through `deps_` sees the current value, not the one at construction.
ElementMoves::ElementMoves(Dependencies dependencies) : deps_(std::move(dependencies)) {}

void ElementMoves::cancelTasks()
{
    // The scope lookup has its own handle, because each new tree replaces it alone, and so the
    // group's cancel does not cover it.
    templateScopeWarmTask_.cancel();
    tasks_.cancel();
}

} // namespace plivar
