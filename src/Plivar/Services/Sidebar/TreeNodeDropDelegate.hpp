#pragma once
// Drag and drop in the component outline: the user drags a row onto another
// row to move its element above the target, into it as its last child, or
// below it. This header holds the outline's shared drag state and the rules
// that turn a pointer position into a valid drop and a drop into the move
// to request; the outline (`ComponentTree`) keeps the hovered position and
// hands the move to its owner.
//
// Only a drag that this outline started can drop: the drag state remembers
// the platform's drag object along with the dragged element and forgets both
// when that drag ends, however it ends, so text dragged in from anywhere
// else, or a later drag, never moves an element of an earlier one.
//
// All comparisons are by DOM id: two rendered copies that share an oid are
// different elements here.

#include "Plivar/Services/Sidebar/VisibleTreeRow.hpp"

#include <sigc++/signal.h>

#include <optional>
#include <string>

namespace plivar {

class TreeState;

enum class TreeDropPosition {
    above,
    on,
    below,
};

// One per outline, shared by all its rows. `changed` is emitted only when
// the dragged element (DOM id or oid, or its presence) differs afterwards.
class ComponentTreeDragSession {
public:
    ComponentTreeDragSession() = default;
    ComponentTreeDragSession(const ComponentTreeDragSession&) = delete;
    ComponentTreeDragSession& operator=(const ComponentTreeDragSession&) = delete;

    // The element whose row is being dragged; none when no drag of this
    // outline is under way.
    const std::optional<RuntimeNodeRef>& draggedRef() const { return draggedRef_; }
    // `drag` identifies the platform's drag object (never dereferenced).
    void begin(RuntimeNodeRef dragged, const void* drag);
    // After a drop, and when the drag ends or is cancelled.
    void clear();
    // The dragged element when `drag` is the drag this outline started.
    std::optional<RuntimeNodeRef> draggedRefFor(const void* drag) const;

    sigc::signal<void()> changed;

private:
    std::optional<RuntimeNodeRef> draggedRef_;
    const void* drag_ = nullptr;
};

// The move a drop asks for: the moved element, its new parent and the
// element to insert it before (none: append as the last child).
struct TreeMoveRequest {
    RuntimeNodeRef source;
    RuntimeNodeRef targetParent;
    std::optional<RuntimeNodeRef> insertBefore;

    bool operator==(const TreeMoveRequest&) const = default;
};

namespace TreeNodeDropDelegate {

// The position under the pointer, `y` measured from the row's top edge:
// the upper half is `above`; the lower half (the midpoint included) is `on`
// for a container and `below` otherwise. An unmeasured row (height 0 or
// less) is all upper half.
TreeDropPosition rawPosition(double y, double rowHeight, bool isContainer);

// `position` when a drop of `dragged` there is valid, else none: never onto
// the dragged element itself or into its subtree; `above` and `below` need
// a parent; `on` not onto the current parent; `below` not for a container
// nor right behind the dragged element.
std::optional<TreeDropPosition> validatedPosition(const RuntimeNodeRef& dragged, const VisibleTreeRow& row,
                                                  const TreeState& treeState, TreeDropPosition position);

// The raw position validated; none without a dragged element.
std::optional<TreeDropPosition> computeValidPosition(const std::optional<RuntimeNodeRef>& dragged,
                                                     const VisibleTreeRow& row, const TreeState& treeState,
                                                     double y, double rowHeight);

// The move for a drop of `dragged` at `position`, validated again; none
// when the position is not valid.
std::optional<TreeMoveRequest> resolvedMoveAction(const RuntimeNodeRef& dragged, const VisibleTreeRow& row,
                                                  const TreeState& treeState, TreeDropPosition position);

} // namespace TreeNodeDropDelegate
} // namespace plivar
