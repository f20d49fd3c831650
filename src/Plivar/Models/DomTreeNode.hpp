#pragma once
// One element of the previewed page's element tree, as the canvas runtime
// reports it inside a "domTree" bridge message. Only elements that carry a
// non-empty `data-oid` become nodes; the element-tree store keeps the lists,
// the component tree shows them, and the profiling harness decodes single
// nodes from its own page probes.
//
// A node is identified by its `domId` ("dom-" and a per-page base-36
// counter). Equality compares all fields, children element by element, in
// order. Decoding nests through `children`, so a hostile tree deeper than the
// JSON layer's depth cap fails as a whole instead of exhausting the stack.

#include "Support/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct DomTreeNode {
    std::string domId;
    // The element's `data-oid`; never empty in a tree.
    std::string oid;
    // Lower-case tag name.
    std::string tag;
    std::optional<std::string> component;
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> col;
    // Set only on siblings that share their `oid` with another sibling in the
    // same list: 1-based position among them, and how many there are.
    std::optional<std::int64_t> instanceIndex;
    std::optional<std::int64_t> instanceCount;
    std::vector<DomTreeNode> children;

    // The label the component tree, the inspector header and history entries
    // show for a tag name ("div" → "Container"). Exact, case-sensitive match;
    // any other text comes back unchanged.
    static std::string friendlyName(std::string_view tag);

    // Applies the instance numbering to `list` and, separately, to every
    // children list below it: when an `oid` occurs more than once in a list,
    // each of its nodes gets its 1-based position and the count; every other
    // node of the list carries neither key.
    static void numberInstances(std::vector<DomTreeNode>& list);

    // The node `domId` anywhere in `tree`, or null.
    static const DomTreeNode* withDomId(const std::vector<DomTreeNode>& tree, const std::string& domId);

    // Where the node (`domId`, `oid`) stands among the tree's nodes of that
    // oid, depth-first pre-order from 0; none when the tree does not hold it.
    // A re-render that replaces elements (a hot update remounting them)
    // renders them in the same order, so the same place in the new tree
    // names the element's successor.
    static std::optional<std::size_t> occurrenceOf(const std::vector<DomTreeNode>& tree, const std::string& domId,
        const std::string& oid);
    // The node of `oid` at that place, or null.
    static const DomTreeNode* atOccurrence(const std::vector<DomTreeNode>& tree, const std::string& oid,
        std::size_t occurrence);

    bool operator==(const DomTreeNode&) const = default;
};

void fromJson(const Json& json, DomTreeNode& value);
Json toJson(const DomTreeNode& value);

} // namespace plivar
