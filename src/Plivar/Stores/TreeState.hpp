#pragma once
// The application's mirror of the element tree the canvas runtime reports
// (this header holds `TreeState` and its two small records `PendingTreeMove`
// and `ComponentTreeAutomationMoveSignal`).
//
// The store keeps the latest tree and indexes it by DOM id and by oid, each
// with a parent map. An oid that occurs several times (a repeated instance)
// is indexed by its last node in depth-first pre-order. It also remembers
// the engine's template-scope kind per oid, applies the user's moves to the
// tree at once (optimistic moves, pending until the editing store installs
// the traced tree that confirms them), and publishes a sequenced move signal
// that automation and UI tests watch.
//
// `changed` is emitted once per operation, and only when the tree, the
// template-scope kinds, the pending moves or the move signal differ
// afterwards. Installing an equal tree therefore notifies only when it
// dropped template-scope kinds. Main thread only.
//
// Lookups answer pointers into the current tree: null for an unknown id,
// valid until the tree is next replaced (`updateDomTree` or a successful
// `beginOptimisticMove`). Copy what must outlive that.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/TemplateScopeSummary.hpp"

#include <sigc++/signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plivar {

// A move shown in the tree before the engine has written it.
struct PendingTreeMove {
    std::string traceId;
    std::string domId;
    std::string targetParentDomId;
    std::optional<std::string> insertBeforeDomId;

    bool operator==(const PendingTreeMove&) const = default;
};

// The latest step of a move request, for automation. The phases the root
// object emits are "requested", "succeeded", "blocked" and "failed";
// "idle" is the state before the first signal.
struct ComponentTreeAutomationMoveSignal {
    std::int64_t sequence = 0;
    std::string phase = "idle";
    std::optional<std::string> traceId;
    std::optional<std::string> sourceDomId;
    std::optional<std::string> targetParentDomId;
    std::optional<std::string> insertBeforeDomId;
    std::optional<std::string> detail;

    bool operator==(const ComponentTreeAutomationMoveSignal&) const = default;
};

class TreeState {
public:
    TreeState() = default;
    TreeState(const TreeState&) = delete;
    TreeState& operator=(const TreeState&) = delete;

    // --- State
    // Absent before the first report and after a project closed.
    const std::optional<std::vector<DomTreeNode>>& domTree() const { return domTree_; }
    // The page address the tree was reported from, when its report said.
    const std::optional<std::string>& pageURL() const { return pageURL_; }
    const ComponentTreeAutomationMoveSignal& automationMoveSignal() const { return automationMoveSignal_; }
    // Optimistic moves not yet confirmed by a traced tree.
    std::size_t pendingMoveCount() const { return pendingMoves_.size(); }
    const std::vector<PendingTreeMove>& pendingMoves() const { return pendingMoves_; }

    // --- Lookups
    const DomTreeNode* nodeForDomId(const std::string& domId) const;
    const DomTreeNode* nodeForOid(const std::string& oid) const;
    // None for top-level nodes and unknown ids.
    std::optional<std::string> parentDomId(const std::string& domId) const;
    // The parent oid of the oid's indexed (last) node.
    std::optional<std::string> parentOid(const std::string& oid) const;
    std::optional<std::string> templateScopeKind(const std::string& oid) const;

    // --- Operations
    // Replaces the tree and its page address, forgets every template-scope
    // kind and rebuilds the indexes.
    void updateDomTree(std::optional<std::vector<DomTreeNode>> tree, std::optional<std::string> pageURL = std::nullopt);
    // Sets the kind of each summary's oid, in order; other oids keep theirs.
    void updateTemplateScopeSummaries(const std::vector<TemplateScopeSummary>& summaries);

    // Moves the node `domId` under `targetParentDomId`, before the child
    // `insertBeforeDomId` (appended when that is absent or not a child of the
    // target), and records the move as pending under `traceId`, replacing an
    // earlier pending move with that id. All or nothing: false, with nothing
    // changed, without a tree, when either node is missing, or when the target
    // lies inside the moved subtree. Template-scope kinds are kept.
    bool beginOptimisticMove(const std::string& traceId, const std::string& domId,
        const std::string& targetParentDomId, const std::optional<std::string>& insertBeforeDomId);

    // The trace ids of the pending moves, in order; none are pending after.
    std::vector<std::string> clearPendingMoves();
    // Forgets the pending move `traceId` alone; false when none is pending.
    bool clearPendingMove(const std::string& traceId);

    // Publishes the next move signal (sequence 1 first) with these values.
    void emitAutomationMoveSignal(std::string phase, std::optional<std::string> traceId = std::nullopt,
        std::optional<std::string> sourceDomId = std::nullopt,
        std::optional<std::string> targetParentDomId = std::nullopt,
        std::optional<std::string> insertBeforeDomId = std::nullopt,
        std::optional<std::string> detail = std::nullopt);

    sigc::signal<void()> changed;

private:
    void rebuildIndexes();
    void indexLevel(const std::vector<DomTreeNode>& level, const DomTreeNode* parent);

    std::optional<std::vector<DomTreeNode>> domTree_;
    std::optional<std::string> pageURL_;
    // The node maps point into `domTree_`, which is only ever replaced whole.
    std::unordered_map<std::string, const DomTreeNode*> nodeByDomId_;
    std::unordered_map<std::string, std::string> parentByDomId_;
    std::unordered_map<std::string, const DomTreeNode*> nodeByOid_;
    std::unordered_map<std::string, std::string> parentByOid_;
    std::unordered_map<std::string, std::string> templateScopeByOid_;
    std::int64_t automationMoveSignalSequence_ = 0;
    std::vector<PendingTreeMove> pendingMoves_;
    ComponentTreeAutomationMoveSignal automationMoveSignal_;
};

} // namespace plivar
