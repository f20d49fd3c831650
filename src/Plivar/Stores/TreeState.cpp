/*
 * Keeps the current element tree together with lookup maps derived from it, and reports changes
 * through one signal. A reported tree or an optimistic move replaces the stored tree, after which
 * the maps are rebuilt from scratch and only then is the signal emitted, so handlers can look
 * nodes up at once. Template-scope kinds live apart from the tree maps and are dropped by each
 * tree update, so summaries have to be applied after the tree they belong to. Pending moves are
 * bookkeeping only: clearing them does not move any node back.
 */
#include "Plivar/Stores/TreeState.hpp"

#include <algorithm>
#include <utility>

namespace plivar {

namespace {

template <class Map>
auto lookup(const Map& map, const std::string& key) -> std::optional<typename Map::mapped_type>
{
    auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    // Returns a copy of the mapped value; for the node maps that is the pointer, not the node.
    return found->second;
}

// Takes the first node with `domId` out of `level`: this level's own nodes
// are searched before any of their children, then each node's children in
// order.
std::optional<DomTreeNode> takeNode(std::vector<DomTreeNode>& level, const std::string& domId)
{
    auto match = std::find_if(level.begin(), level.end(), [&](const DomTreeNode& node) { return node.domId == domId; });
    if (match != level.end()) {
        // Moved out before the erase, which shifts later siblings into this slot.
        DomTreeNode taken = std::move(*match);
        level.erase(match);
        return taken;
    }
    for (DomTreeNode& node : level) {
        if (auto taken = takeNode(node.children, domId))
            return taken;
    }
    return std::nullopt;
}

// The first node with `domId` in depth-first pre-order.
DomTreeNode* findNode(std::vector<DomTreeNode>& level, const std::string& domId)
{
    // With repeated ids this can pick another node than takeNode: in a level [a [x], x] it returns
    // the x under a, while takeNode takes the top-level one.
    for (DomTreeNode& node : level) {
        if (node.domId == domId)
            return &node;
        if (DomTreeNode* found = findNode(node.children, domId))
            return found;
    }
    return nullptr;
}

} // namespace

const DomTreeNode* TreeState::nodeForDomId(const std::string& domId) const
{
    // An unknown id gives an empty optional, which value_or turns into the null that callers test
    // for.
    return lookup(nodeByDomId_, domId).value_or(nullptr);
}

const DomTreeNode* TreeState::nodeForOid(const std::string& oid) const
{
    return lookup(nodeByOid_, oid).value_or(nullptr);
}

std::optional<std::string> TreeState::parentDomId(const std::string& domId) const
{
    return lookup(parentByDomId_, domId);
}

std::optional<std::string> TreeState::parentOid(const std::string& oid) const
{
    return lookup(parentByOid_, oid);
}

std::optional<std::string> TreeState::templateScopeKind(const std::string& oid) const
{
    return lookup(templateScopeByOid_, oid);
}

void TreeState::updateDomTree(std::optional<std::vector<DomTreeNode>> tree, std::optional<std::string> pageURL)
{
    // Dropping kinds counts as a change of its own, so this has to be noted before the map is
    // cleared. A new page address alone does not notify.
    bool didChange = !templateScopeByOid_.empty();
    templateScopeByOid_.clear();
    pageURL_ = std::move(pageURL);
    // Compares by value. An equal tree is discarded and the stored one kept, so node pointers
    // handed out earlier stay valid.
    if (tree != domTree_) {
        domTree_ = std::move(tree);
        didChange = true;
    }
    rebuildIndexes();
    if (didChange)
        changed.emit();
}

void TreeState::updateTemplateScopeSummaries(const std::vector<TemplateScopeSummary>& summaries)
{
    bool didChange = false;
    for (const TemplateScopeSummary& summary : summaries) {
        // try_emplace leaves an existing entry alone, so the branch below can compare the old kind
        // before overwriting it. With two summaries for one oid the later kind stays.
        auto [entry, inserted] = templateScopeByOid_.try_emplace(summary.oid, summary.kind);
        if (inserted) {
            didChange = true;
        } else if (entry->second != summary.kind) {
            entry->second = summary.kind;
            didChange = true;
        }
    }
    if (didChange)
        changed.emit();
}

bool TreeState::beginOptimisticMove(const std::string& traceId, const std::string& domId,
    const std::string& targetParentDomId, const std::optional<std::string>& insertBeforeDomId)
{
    if (!domTree_)
        return false;

    // The copy is only installed once the whole move has worked.
    std::vector<DomTreeNode> copy = *domTree_;
    std::optional<DomTreeNode> moved = takeNode(copy, domId);
    if (!moved)
        return false;
    // Searched after the removal, so a target inside the moved subtree is
    // no longer found.
    DomTreeNode* target = findNode(copy, targetParentDomId);
    if (!target)
        return false;

    // The moved node is already out of the list, so a move within one parent needs no index
    // correction: moving c before a in [a, b, c] goes through [a, b] to [c, a, b]. Naming the
    // moved node itself as the sibling finds nothing and appends it.
    auto& children = target->children;
    auto position = children.end();
    if (insertBeforeDomId) {
        position = std::find_if(children.begin(), children.end(),
            [&](const DomTreeNode& child) { return child.domId == *insertBeforeDomId; });
    }
    children.insert(position, std::move(*moved));

    // A repeated trace id loses its old place and goes to the end of the pending order.
    std::erase_if(pendingMoves_, [&](const PendingTreeMove& move) { return move.traceId == traceId; });
    pendingMoves_.push_back({traceId, domId, targetParentDomId, insertBeforeDomId});
    domTree_ = std::move(copy);
    // Installing the copy destroyed the nodes the maps pointed to, so they are rebuilt before
    // anyone is notified.
    rebuildIndexes();
    changed.emit();
    return true;
}

std::vector<std::string> TreeState::clearPendingMoves()
{
    std::vector<std::string> traceIds;
    traceIds.reserve(pendingMoves_.size());
    for (const PendingTreeMove& move : pendingMoves_)
        traceIds.push_back(move.traceId);
    if (!pendingMoves_.empty()) {
        pendingMoves_.clear();
        changed.emit();
    }
    return traceIds;
}

bool TreeState::clearPendingMove(const std::string& traceId)
{
    if (std::erase_if(pendingMoves_, [&](const PendingTreeMove& move) { return move.traceId == traceId; }) == 0)
        return false;
    changed.emit();
    return true;
}

void TreeState::emitAutomationMoveSignal(std::string phase, std::optional<std::string> traceId,
    std::optional<std::string> sourceDomId, std::optional<std::string> targetParentDomId,
    std::optional<std::string> insertBeforeDomId, std::optional<std::string> detail)
{
    // The sequence grows on each call, so two signals with identical values still differ and the
    // signal is emitted unconditionally.
    automationMoveSignalSequence_ += 1;
    automationMoveSignal_ = ComponentTreeAutomationMoveSignal {
        .sequence = automationMoveSignalSequence_,
        .phase = std::move(phase),
        .traceId = std::move(traceId),
        .sourceDomId = std::move(sourceDomId),
        .targetParentDomId = std::move(targetParentDomId),
        .insertBeforeDomId = std::move(insertBeforeDomId),
        .detail = std::move(detail),
    };
    changed.emit();
}

void TreeState::rebuildIndexes()
{
    // Cleared in full first; otherwise an id that left the tree would keep a pointer to a
    // destroyed node. Without a tree the maps stay empty.
    nodeByDomId_.clear();
    parentByDomId_.clear();
    nodeByOid_.clear();
    parentByOid_.clear();
    if (domTree_)
        indexLevel(*domTree_, nullptr);
}

void TreeState::indexLevel(const std::vector<DomTreeNode>& level, const DomTreeNode* parent)
{
    for (const DomTreeNode& node : level) {
        // Later nodes overwrite earlier ones, so a repeated oid ends up with
        // its last instance in pre-order, and the parent maps describe that
        // same instance (a top-level one has no parent entry).
        nodeByDomId_[node.domId] = &node;
        nodeByOid_[node.oid] = &node;
        if (parent) {
            parentByDomId_[node.domId] = parent->domId;
            parentByOid_[node.oid] = parent->oid;
        } else {
            // Needed when an id was seen earlier below a parent and now turns up at the top level;
            // the old parent entry would otherwise survive.
            parentByDomId_.erase(node.domId);
            parentByOid_.erase(node.oid);
        }
        indexLevel(node.children, &node);
    }
}

} // namespace plivar
