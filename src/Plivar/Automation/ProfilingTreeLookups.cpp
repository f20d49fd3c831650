/*
 * Turns the element tree into a flat list of pointers and searches it for a parent whose children
 * allow a move. The pointers reach into the vector passed in, so they hold only while that tree
 * stays unchanged. firstMoveCandidate therefore returns copies of the nodes it picks.
 */
#include "Plivar/Automation/ProfilingTreeLookups.hpp"

#include "Plivar/Automation/Phase3ScenarioReport.hpp"

namespace plivar {

namespace {

void appendPreOrder(const std::vector<DomTreeNode>& level, std::vector<const DomTreeNode*>& nodes)
{
    for (const auto& node : level) {
        nodes.push_back(&node);
        appendPreOrder(node.children, nodes);
    }
}

// Children without a file are skipped: files a, none, a give a, while a, b gives none, as does a
// parent whose children all lack a file.
std::optional<std::string> sharedChildFile(const DomTreeNode& parent)
{
    std::optional<std::string> shared;
    for (const auto& child : parent.children) {
        if (!child.file)
            continue;
        if (shared && *shared != *child.file)
            return std::nullopt;
        shared = child.file;
    }
    return shared;
}

} // namespace

std::vector<const DomTreeNode*> flattenedTree(const std::vector<DomTreeNode>& tree)
{
    std::vector<const DomTreeNode*> nodes;
    appendPreOrder(tree, nodes);
    return nodes;
}

MoveCandidate firstMoveCandidate(const TreeState& treeState)
{
    if (const auto& tree = treeState.domTree()) {
        for (const DomTreeNode* parent : flattenedTree(*tree)) {
            const auto& children = parent->children;
            if (children.size() <= 2)
                continue;
            const auto file = sharedChildFile(*parent);
            if (!file)
                continue;
            // With four children the indexes tried are 0 and 1; child 0 inserted before child 2
            // lands just after child 1.
            for (std::size_t index = 0; index + 2 < children.size(); ++index) {
                const auto& source = children[index];
                const auto& insertBefore = children[index + 2];
                // file is set here, so a child without one compares unequal and is passed over.
                if (source.file != file || insertBefore.file != file || source.oid == insertBefore.oid)
                    continue;
                const auto scope = treeState.templateScopeKind(source.oid);
                if (scope && *scope != "singular")
                    continue;
                return { *parent, source, insertBefore };
            }
        }
    }
    throw Phase3AutomationError::missingNode("same-file singular move candidate");
}

} // namespace plivar
