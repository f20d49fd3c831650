/*
 * Tracks which outline row is being dragged and turns a pointer height over a row into a move
 * request. While hovering, computeValidPosition picks a raw position from the height and passes it
 * through validatedPosition. On a drop, resolvedMoveAction runs the same validation again before
 * it reads the row's neighbours. begin must run before draggedRefFor can return an element, and
 * clear ends that.
 */
#include "Plivar/Services/Sidebar/TreeNodeDropDelegate.hpp"

#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"
#include "Plivar/Stores/TreeState.hpp"

#include <algorithm>
#include <set>

namespace plivar {

void ComponentTreeDragSession::begin(RuntimeNodeRef dragged, const void* drag)
{
    // Stored before the equality test, so a second drag of the same element is recognised by its
    // new drag object although no signal is emitted.
    drag_ = drag;
    if (draggedRef_ == dragged)
        return;
    draggedRef_ = std::move(dragged);
    changed.emit();
}

void ComponentTreeDragSession::clear()
{
    drag_ = nullptr;
    if (!draggedRef_)
        return;
    draggedRef_.reset();
    changed.emit();
}

std::optional<RuntimeNodeRef> ComponentTreeDragSession::draggedRefFor(const void* drag) const
{
    // The null test matters because drag_ is itself null between drags.
    if (!draggedRef_ || !drag || drag != drag_)
        return std::nullopt;
    return draggedRef_;
}

namespace TreeNodeDropDelegate {

namespace {

// Whether `ancestorDomId` lies above `domId`. A tree that repeats a DOM id
// can make the parent map circular, so the walk stops at an id it has seen.
bool hasAncestor(const TreeState& treeState, const std::string& domId, const std::string& ancestorDomId)
{
    // Seeding the set with the start id ends a loop that returns to it: with a under b and b under
    // a, the walk from a visits b, then stops.
    std::set<std::string> seen {domId};
    auto parent = treeState.parentDomId(domId);
    while (parent && seen.insert(*parent).second) {
        if (*parent == ancestorDomId)
            return true;
        parent = treeState.parentDomId(*parent);
    }
    return false;
}

} // namespace

TreeDropPosition rawPosition(double y, double rowHeight, bool isContainer)
{
    // For a height of 20, y = 9.9 is above and y = 10 falls in the lower half.
    if (rowHeight <= 0 || y < rowHeight * 0.5)
        return TreeDropPosition::above;
    return isContainer ? TreeDropPosition::on : TreeDropPosition::below;
}

std::optional<TreeDropPosition> validatedPosition(const RuntimeNodeRef& dragged, const VisibleTreeRow& row,
                                                  const TreeState& treeState, TreeDropPosition position)
{
    if (dragged.domId == row.domId() || hasAncestor(treeState, row.domId(), dragged.domId))
        return std::nullopt;
    switch (position) {
    case TreeDropPosition::above:
        if (!row.parentRef)
            return std::nullopt;
        break;
    case TreeDropPosition::on:
        if (std::find(row.childDomIds.begin(), row.childDomIds.end(), dragged.domId) != row.childDomIds.end())
            return std::nullopt;
        break;
    case TreeDropPosition::below:
        // With siblings A, B, C, dropping B below A would ask to insert B before itself.
        if (!row.parentRef || ComponentTreeRow::isContainer(row)
            || (row.nextSiblingRef && row.nextSiblingRef->domId == dragged.domId))
            return std::nullopt;
        break;
    }
    return position;
}

std::optional<TreeDropPosition> computeValidPosition(const std::optional<RuntimeNodeRef>& dragged,
                                                     const VisibleTreeRow& row, const TreeState& treeState,
                                                     double y, double rowHeight)
{
    if (!dragged)
        return std::nullopt;
    return validatedPosition(*dragged, row, treeState,
                             rawPosition(y, rowHeight, ComponentTreeRow::isContainer(row)));
}

std::optional<TreeMoveRequest> resolvedMoveAction(const RuntimeNodeRef& dragged, const VisibleTreeRow& row,
                                                  const TreeState& treeState, TreeDropPosition position)
{
    // Validation guarantees that parentRef is set for above and below, which the dereferences in
    // the switch rely on.
    if (!validatedPosition(dragged, row, treeState, position))
        return std::nullopt;
    switch (position) {
    case TreeDropPosition::above:
        return TreeMoveRequest {.source = dragged, .targetParent = *row.parentRef, .insertBefore = row.ref()};
    case TreeDropPosition::on:
        return TreeMoveRequest {.source = dragged, .targetParent = row.ref(), .insertBefore = std::nullopt};
    case TreeDropPosition::below:
        // Dropping A below B in A, B, C inserts before C; below the last row there is no next
        // sibling, so the move appends.
        return TreeMoveRequest {.source = dragged, .targetParent = *row.parentRef, .insertBefore = row.nextSiblingRef};
    }
    return std::nullopt;
}

} // namespace TreeNodeDropDelegate
} // namespace plivar
