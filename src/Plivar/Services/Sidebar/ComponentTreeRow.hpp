#pragma once
// The rules of one component-outline row: which elements are containers (a
// disclosure control, the "on" drop position and "Insert Container"), the
// name it shows, its instance badge, its highlight and its accessibility
// identifiers. Pure functions; the row widget only draws what they say.

#include "Plivar/Services/Sidebar/VisibleTreeRow.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

class TreeState;

namespace ComponentTreeRow {

// Tags that can hold children even while they have none.
inline constexpr std::array<std::string_view, 23> containerTags {
    "div", "section", "article", "aside", "main", "header", "footer", "nav", "form", "ul", "ol", "li",
    "table", "tr", "td", "th", "tbody", "thead", "tfoot", "details", "summary", "dialog", "fieldset",
};

// Horizontal space per nesting level.
inline constexpr int indentPerLevel = 12;

// A container has children (after filtering) or a container tag.
bool isContainer(const VisibleTreeRow& row);

// The element's `component`, else the friendly name of its tag; "body"
// becomes "Body".
std::string name(const DomTreeNode& node);

// "Instance i/n" for one of several rendered copies that share an oid among
// siblings ("Instance" without an index); none below two copies.
std::optional<std::string> instanceBadgeText(const DomTreeNode& node);
// "Instance" when the engine classified the element's oid as "repeated"
// output; none otherwise.
std::optional<std::string> fallbackInstanceBadgeText(const DomTreeNode& node, const TreeState& treeState);
// The first of the two that is present.
std::optional<std::string> badgeText(const DomTreeNode& node, const TreeState& treeState);

// The tint behind the name: the drop target's while a tree drag hovers in
// the "on" position, else the selection's, else none.
enum class Highlight {
    none,
    dropTarget,
    selected,
};
Highlight highlight(bool isSelected, bool isDropTargetOn, bool isDragInProgress);

// "plivar.components.row." and "plivar.components.disclosure." followed by
// the sanitised DOM id.
std::string rowIdentifier(std::string_view domId);
std::string disclosureIdentifier(std::string_view domId);

} // namespace ComponentTreeRow
} // namespace plivar
