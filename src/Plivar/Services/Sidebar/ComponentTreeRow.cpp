/*
 * Works out from one outline row's data how it is named, badged, tinted and identified. Nothing is
 * kept between calls; the one input beyond the row is the tree state, which the badge lookup
 * consults only when the element's own copy count yields no badge.
 */
#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"

#include "Plivar/Automation/AutomationAccessibility.hpp"
#include "Plivar/Stores/TreeState.hpp"

#include <algorithm>

namespace plivar::ComponentTreeRow {

// The children test comes first, so an element with an unlisted tag still counts as a container
// while `childDomIds` has entries.
bool isContainer(const VisibleTreeRow& row)
{
    return !row.childDomIds.empty()
        || std::find(containerTags.begin(), containerTags.end(), row.node.tag) != containerTags.end();
}

std::string name(const DomTreeNode& node)
{
    std::string text = node.component ? *node.component : DomTreeNode::friendlyName(node.tag);
    return text == "body" ? std::string("Body") : text;
}

std::optional<std::string> instanceBadgeText(const DomTreeNode& node)
{
    // A count of 3 with index 2 gives "Instance 2/3"; a missing count or a count of 1 gives no
    // badge.
    if (!node.instanceCount || *node.instanceCount < 2)
        return std::nullopt;
    if (!node.instanceIndex)
        return std::string("Instance");
    return "Instance " + std::to_string(*node.instanceIndex) + "/" + std::to_string(*node.instanceCount);
}

std::optional<std::string> fallbackInstanceBadgeText(const DomTreeNode& node, const TreeState& treeState)
{
    if (treeState.templateScopeKind(node.oid) == "repeated")
        return std::string("Instance");
    return std::nullopt;
}

std::optional<std::string> badgeText(const DomTreeNode& node, const TreeState& treeState)
{
    if (auto text = instanceBadgeText(node))
        return text;
    return fallbackInstanceBadgeText(node, treeState);
}

Highlight highlight(bool isSelected, bool isDropTargetOn, bool isDragInProgress)
{
    // The drop tint wins over the selection, but needs both flags.
    if (isDropTargetOn && isDragInProgress)
        return Highlight::dropTarget;
    return isSelected ? Highlight::selected : Highlight::none;
}

std::string rowIdentifier(std::string_view domId)
{
    return "plivar.components.row." + AutomationAccessibility::sanitize(domId);
}

std::string disclosureIdentifier(std::string_view domId)
{
    return "plivar.components.disclosure." + AutomationAccessibility::sanitize(domId);
}

} // namespace plivar::ComponentTreeRow
