#pragma once
// Lookups of the profiling scenarios over the mirrored element tree. They
// copy what they return: the tree is replaced whole whenever the canvas
// reports a new one, and the scenarios hold their nodes across awaits.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Stores/TreeState.hpp"

#include <optional>
#include <vector>

namespace plivar {

// Every node of `tree` in pre-order: parent before children, siblings in order.
std::vector<const DomTreeNode*> flattenedTree(const std::vector<DomTreeNode>& tree);

struct MoveCandidate {
    DomTreeNode parent;
    DomTreeNode source;
    std::optional<DomTreeNode> insertBefore;
};

// A move of one element down past its next sibling, within one parent and
// one source file: the earliest parent (pre-order) with more than two
// children whose children with a file all share one file, then the smallest
// j for which children j and j + 2 both come from that file, are different
// source elements (two renderings of one element share an oid) and the
// source is not part of a template (its scope is absent or "singular").
// Throws the missing-node error "same-file singular move candidate".
MoveCandidate firstMoveCandidate(const TreeState& treeState);

} // namespace plivar
