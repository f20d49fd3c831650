/*
 * Keeps the component sidebar's outline: which DOM nodes are visible as rows, which are expanded,
 * and where a dragged row may land. Changes to the tree, the search text or the expanded set
 * rebuild the cached rows, after which the changed signal tells the view to redraw. A new
 * selection opens its ancestors and then asks for a delayed scroll. A drag runs from beginDrag()
 * through dropHovered() to performDrop() or endDrag(), and the hover left by dropHovered() is what
 * performDrop() acts on.
 */
#include "Plivar/Services/Sidebar/ComponentTree.hpp"

#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Support/Strings.hpp"

#include <algorithm>

namespace plivar {

ComponentTree::ComponentTree(ComponentsSidebarWiring wiring, std::set<std::string> expandedDomIds)
    : wiring_(std::move(wiring))
    , expandedDomIds_(std::move(expandedDomIds))
    , followedDomId_(wiring_.selectionStore.selectedDomId())
    , clock_(currentClock())
{
    // The rows are built before the signals are connected. The selection already present counts as
    // followed, so it neither opens ancestors nor scrolls.
    rows_ = visibleRows();
    connections_.emplace_back(wiring_.treeState.changed.connect([this] { refreshRows(); }));
    connections_.emplace_back(wiring_.selectionStore.changed.connect([this] { selectionChanged(); }));
    connections_.emplace_back(dragSession_.changed.connect([this] { changed.emit(); }));
}

ComponentTree::~ComponentTree()
{
    // The slots and timer callbacks capture this object, so both are cut off before its members
    // go.
    for (auto& connection : connections_)
        connection.disconnect();
    for (const auto id : scrollTimers_)
        clock_.cancel(id);
}

ComponentTree::Content ComponentTree::content() const
{
    if (!wiring_.treeState.domTree())
        return Content::noTree;
    return rows_.empty() ? Content::emptyResult : Content::rows;
}

ComponentTree::EmptyResultText ComponentTree::emptyResultText() const
{
    if (!searchText_.empty())
        return {"No matching elements", "Try a different element name, component, or tag."};
    return {"No elements loaded", "Plivar has not received a component tree from the canvas yet."};
}

const std::optional<std::string>& ComponentTree::selectedDomId() const
{
    return wiring_.selectionStore.selectedDomId();
}

std::optional<TreeDropPosition> ComponentTree::dropPosition(const std::string& domId) const
{
    if (!hoveredDrop_ || hoveredDrop_->first != domId)
        return std::nullopt;
    return hoveredDrop_->second;
}

std::optional<std::size_t> ComponentTree::rowIndex(const std::string& domId) const
{
    // When a DOM id is repeated, the first row with it is found.
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const VisibleTreeRow& row) { return row.domId() == domId; });
    if (found == rows_.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - rows_.begin());
}

// -- Derivation ------------------------------------------------------------------

std::optional<DomTreeNode> ComponentTree::filterNode(const DomTreeNode& node, const std::string& query)
{
    // The query must already be lowercased, as filteredRoots() does, because only the label is
    // folded here. A match keeps the node with its whole subtree; otherwise the node survives only
    // as the path to matching descendants. With Page holding Header (with Logo inside) and Footer,
    // "logo" keeps Page, Header and Logo, while "header" keeps Page and Header with everything
    // below it.
    const std::string label = lowercased(node.component ? *node.component : DomTreeNode::friendlyName(node.tag));
    if (label.find(query) != std::string::npos)
        return node;
    std::vector<DomTreeNode> children;
    for (const auto& child : node.children) {
        if (auto kept = filterNode(child, query))
            children.push_back(std::move(*kept));
    }
    if (children.empty())
        return std::nullopt;
    DomTreeNode kept = node;
    kept.children = std::move(children);
    return kept;
}

std::optional<std::vector<DomTreeNode>> ComponentTree::filteredRoots() const
{
    const auto& tree = wiring_.treeState.domTree();
    if (!tree)
        return std::nullopt;
    if (searchText_.empty())
        return *tree;
    const std::string query = lowercased(searchText_);
    std::vector<DomTreeNode> roots;
    for (const auto& root : *tree) {
        if (auto kept = filterNode(root, query))
            roots.push_back(std::move(*kept));
    }
    return roots;
}

// Walks the nodes depth first, so a parent's row comes directly before its children's. Roots a
// (with children b and c) and d, with a expanded, give a at depth 0, b and c at depth 1, then d at
// depth 0. Here b has c as next sibling, c has none, and a has d.
std::vector<VisibleTreeRow> ComponentTree::flattenRows(const std::vector<DomTreeNode>& nodes, std::int64_t depth,
                                                       const std::optional<RuntimeNodeRef>& parentRef,
                                                       bool forceExpanded) const
{
    std::vector<VisibleTreeRow> rows;
    // Appends the rows of `list` and of the open nodes below it.
    auto flatten = [&](auto& self, const std::vector<DomTreeNode>& list, std::int64_t level,
                       const std::optional<RuntimeNodeRef>& parent) -> void {
        for (std::size_t index = 0; index < list.size(); ++index) {
            const DomTreeNode& node = list[index];
            VisibleTreeRow row {
                .node = node,
                .depth = level,
                .parentRef = parent,
            };
            // A row carries its node without the subtree; the ids of the direct children are kept
            // instead, even when the node is collapsed.
            row.node.children.clear();
            row.childDomIds.reserve(node.children.size());
            for (const auto& child : node.children)
                row.childDomIds.push_back(child.domId);
            if (index + 1 < list.size())
                row.nextSiblingRef = RuntimeNodeRef {.domId = list[index + 1].domId, .oid = list[index + 1].oid};
            // Taken before the row is moved into the list, since the children need it as their
            // parent.
            const RuntimeNodeRef ref = row.ref();
            rows.push_back(std::move(row));
            if (forceExpanded || expandedDomIds_.contains(node.domId))
                self(self, node.children, level + 1, ref);
        }
    };
    flatten(flatten, nodes, depth, parentRef);
    return rows;
}

std::vector<VisibleTreeRow> ComponentTree::visibleRows() const
{
    const auto& tree = wiring_.treeState.domTree();
    if (!tree)
        return {};
    // Without a search the tree itself is flattened; only a search copies.
    if (searchText_.empty())
        return flattenRows(*tree, 0, std::nullopt, false);
    // filteredRoots() is unset only without a tree, which is ruled out above. Every node is forced
    // open so that matches deep in the tree show, and the user's expanded set stays as it was for
    // when the search ends.
    return flattenRows(*filteredRoots(), 0, std::nullopt, true);
}

// -- Operations ------------------------------------------------------------------

void ComponentTree::refreshRows()
{
    rows_ = visibleRows();
    changed.emit();
}

void ComponentTree::setSearchText(std::string text)
{
    if (text == searchText_)
        return;
    searchText_ = std::move(text);
    refreshRows();
}

void ComponentTree::toggleExpanded(const std::string& domId)
{
    // erase() returns 0 when the node was not expanded, and only then is it inserted. During a
    // search this changes the set but not the rows shown.
    if (!expandedDomIds_.erase(domId))
        expandedDomIds_.insert(domId);
    refreshRows();
}

void ComponentTree::selectNode(const std::string& domId) const
{
    if (wiring_.onSelectNode)
        wiring_.onSelectNode(domId);
}

void ComponentTree::insertContainer(const VisibleTreeRow& row) const
{
    if (ComponentTreeRow::isContainer(row) && wiring_.onInsert)
        wiring_.onInsert("div", row.ref());
}

void ComponentTree::selectionChanged()
{
    const auto& selected = wiring_.selectionStore.selectedDomId();
    // The store may signal for other reasons; only a different id counts.
    if (selected == followedDomId_)
        return;
    // Noted before the early return, so a selection made while no rows are shown is not followed
    // later.
    followedDomId_ = selected;
    // Only a shown outline follows; the tint changes in any case.
    if (!selected || content() != Content::rows) {
        changed.emit();
        return;
    }
    // A tree that repeats a DOM id can make the parent map circular.
    std::set<std::string> seen {*selected};
    auto parent = wiring_.treeState.parentDomId(*selected);
    // Opens the ancestors only: selecting c inside b inside a expands b and a, and leaves c as it
    // was.
    while (parent && seen.insert(*parent).second) {
        expandedDomIds_.insert(*parent);
        parent = wiring_.treeState.parentDomId(*parent);
    }
    refreshRows();
    scheduleScroll(*selected);
}

void ComponentTree::scheduleScroll(std::string domId)
{
    // The callback needs its own timer id, which is known only once schedule() has returned, so
    // both share it through this pointer. The id stays in scrollTimers_ until the timer fires,
    // which lets the destructor cancel it.
    auto timer = std::make_shared<Clock::TimerId>();
    *timer = clock_.schedule(selectionScrollDelay, [this, timer, domId = std::move(domId)] {
        std::erase(scrollTimers_, *timer);
        scrollRequested.emit(domId);
    });
    scrollTimers_.push_back(*timer);
}

// -- Drag and drop -----------------------------------------------------------------

void ComponentTree::beginDrag(const VisibleTreeRow& row, const void* drag)
{
    dragSession_.begin(row.ref(), drag);
}

void ComponentTree::endDrag()
{
    const bool hadHover = hoveredDrop_.has_value();
    hoveredDrop_.reset();
    dragSession_.clear();
    if (hadHover)
        changed.emit();
}

std::optional<TreeDropPosition> ComponentTree::dropHovered(const VisibleTreeRow& row, double y, double rowHeight,
                                                           const void* drag)
{
    const auto position = TreeNodeDropDelegate::computeValidPosition(dragSession_.draggedRefFor(drag), row,
                                                                     wiring_.treeState, y, rowHeight);
    std::optional<std::pair<std::string, TreeDropPosition>> hovered;
    if (position)
        hovered.emplace(row.domId(), *position);
    // Pointer motion within the same zone changes nothing, so it emits nothing. An invalid
    // position clears the earlier hover, even one on another row.
    if (hovered != hoveredDrop_) {
        hoveredDrop_ = std::move(hovered);
        changed.emit();
    }
    return position;
}

void ComponentTree::dropExited(const std::string& domId)
{
    // A late exit from the previous row must not erase the hover that a new row has already set.
    if (!hoveredDrop_ || hoveredDrop_->first != domId)
        return;
    hoveredDrop_.reset();
    changed.emit();
}

bool ComponentTree::performDrop(const VisibleTreeRow& row, const void* drag, const std::string& text)
{
    // Position and dragged node are read first, because the lines below clear both. The state is
    // reset even when the drop is then refused.
    const auto position = dropPosition(row.domId());
    const auto dragged = dragSession_.draggedRefFor(drag);
    const bool hadHover = hoveredDrop_.has_value();
    hoveredDrop_.reset();
    dragSession_.clear();
    if (hadHover)
        changed.emit();

    // The dropped text must name the node this outline is dragging, which turns away text from
    // elsewhere. Without a valid hover on this very row the drop is refused too.
    if (!dragged || text != dragged->domId || !position)
        return false;
    const auto move = TreeNodeDropDelegate::resolvedMoveAction(*dragged, row, wiring_.treeState, *position);
    if (!move || !wiring_.onMoveNode)
        return false;
    // After the platform's drop handler has returned, and without the row.
    postToMainContext([onMoveNode = wiring_.onMoveNode, move = *move] {
        onMoveNode(move.source, move.targetParent, move.insertBefore);
    });
    // True means the move was queued, not that it has been carried out.
    return true;
}

} // namespace plivar
