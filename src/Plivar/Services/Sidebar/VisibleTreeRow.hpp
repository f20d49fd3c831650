#pragma once
// One line of the component outline: an element of the canvas's element
// tree after the outline's filter, with its nesting depth and its
// neighbours as the drag and drop needs them.
//
// A row carries its element's own fields only, not its subtree: `node` has
// no children, and `childDomIds` lists the DOM ids of the children that
// survived the filter (what the container rule and drop validation read).
// A row is identified by its element's DOM id; two rows are equal when every
// field is.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct VisibleTreeRow {
    DomTreeNode node;
    std::vector<std::string> childDomIds;
    // 0 for a root.
    std::int64_t depth = 0;
    // None for a root.
    std::optional<RuntimeNodeRef> parentRef;
    // The next sibling in the same list after filtering; none for the last.
    std::optional<RuntimeNodeRef> nextSiblingRef;

    const std::string& domId() const { return node.domId; }
    RuntimeNodeRef ref() const { return RuntimeNodeRef {.domId = node.domId, .oid = node.oid}; }

    bool operator==(const VisibleTreeRow&) const = default;
};

} // namespace plivar
