/*
 * Labels, numbers, searches and converts the element tree of the previewed page. Numbering works
 * on one sibling list at a time, while occurrence lookups count the nodes of an oid across the
 * whole tree. `occurrenceOf` and `atOccurrence` share one traversal, so a place taken from an old
 * tree can be looked up in a new one. The lookups return pointers into the caller's tree, which
 * last only as long as its vectors are left unchanged.
 */
#include "Plivar/Models/DomTreeNode.hpp"

#include <array>
#include <map>
#include <utility>

namespace plivar {

namespace {

// Both halves of each pair are spelled as string_view so that the array can deduce a single
// element type; a bare literal in one entry would make its pair a different type and break the
// deduction.
constexpr std::array kFriendlyNames {
    std::pair { std::string_view("div"), std::string_view("Container") },
    std::pair { std::string_view("section"), std::string_view("Container") },
    std::pair { std::string_view("article"), std::string_view("Container") },
    std::pair { std::string_view("aside"), std::string_view("Container") },
    std::pair { std::string_view("main"), std::string_view("Container") },
    std::pair { std::string_view("header"), std::string_view("Container") },
    std::pair { std::string_view("footer"), std::string_view("Container") },
    std::pair { std::string_view("nav"), std::string_view("Container") },
    std::pair { std::string_view("h1"), std::string_view("Heading") },
    std::pair { std::string_view("h2"), std::string_view("Heading") },
    std::pair { std::string_view("h3"), std::string_view("Heading") },
    std::pair { std::string_view("h4"), std::string_view("Heading") },
    std::pair { std::string_view("h5"), std::string_view("Heading") },
    std::pair { std::string_view("h6"), std::string_view("Heading") },
    std::pair { std::string_view("p"), std::string_view("Paragraph") },
    std::pair { std::string_view("span"), std::string_view("Text") },
    std::pair { std::string_view("a"), std::string_view("Link") },
    std::pair { std::string_view("img"), std::string_view("Image") },
    std::pair { std::string_view("button"), std::string_view("Button") },
    std::pair { std::string_view("input"), std::string_view("Input") },
    std::pair { std::string_view("textarea"), std::string_view("Text Area") },
    std::pair { std::string_view("select"), std::string_view("Dropdown") },
    std::pair { std::string_view("form"), std::string_view("Form") },
    std::pair { std::string_view("ul"), std::string_view("List") },
    std::pair { std::string_view("ol"), std::string_view("List") },
    std::pair { std::string_view("li"), std::string_view("List Item") },
    std::pair { std::string_view("table"), std::string_view("Table") },
    std::pair { std::string_view("tr"), std::string_view("Row") },
    std::pair { std::string_view("td"), std::string_view("Cell") },
    std::pair { std::string_view("th"), std::string_view("Cell") },
    std::pair { std::string_view("label"), std::string_view("Label") },
    std::pair { std::string_view("svg"), std::string_view("Icon") },
};

} // namespace

std::string DomTreeNode::friendlyName(std::string_view tag)
{
    for (const auto& [name, label] : kFriendlyNames) {
        if (name == tag)
            return std::string(label);
    }
    return std::string(tag);
}

// Takes two passes, because the first node of a repeated oid already needs the final count. For
// siblings with oids a, b, a the counts are a=2 and b=1, so the nodes get 1 of 2, no numbers, and
// 2 of 2.
void DomTreeNode::numberInstances(std::vector<DomTreeNode>& list)
{
    std::map<std::string, std::int64_t> counts;
    for (const auto& node : list)
        ++counts[node.oid];

    // Counts up as the list is walked; the pre-increment makes the first node of an oid number 1.
    std::map<std::string, std::int64_t> seen;
    for (auto& node : list) {
        const auto count = counts[node.oid];
        if (count > 1) {
            node.instanceIndex = ++seen[node.oid];
            node.instanceCount = count;
        } else {
            // Clears numbers left from an earlier run or decoded from JSON, so a node whose twin
            // has gone does not keep them.
            node.instanceIndex.reset();
            node.instanceCount.reset();
        }
        // The recursive call starts with its own empty maps, so a child never counts together with
        // its parent or with cousins of the same oid.
        numberInstances(node.children);
    }
}

namespace {

// Calls `visit` with each node of `oid`, depth-first pre-order, and its place
// among them, until `visit` returns true; that node, or null.
template <typename Visit>
const DomTreeNode* findOfOid(const std::vector<DomTreeNode>& nodes, const std::string& oid, std::size_t& seen,
    const Visit& visit)
{
    for (const auto& node : nodes) {
        // The oid test comes first, so `seen` advances only on matching nodes. `visit` gets the
        // value from before the increment, which makes places start at 0.
        if (node.oid == oid && visit(node, seen++))
            return &node;
        // `seen` is passed by reference, so the count carries on through the children and into the
        // next sibling. The node is tested before its children, which gives the pre-order both
        // lookups depend on.
        if (const DomTreeNode* found = findOfOid(node.children, oid, seen, visit))
            return found;
    }
    return nullptr;
}

} // namespace

const DomTreeNode* DomTreeNode::withDomId(const std::vector<DomTreeNode>& tree, const std::string& domId)
{
    for (const auto& node : tree) {
        if (node.domId == domId)
            return &node;
        if (const auto* found = withDomId(node.children, domId))
            return found;
    }
    return nullptr;
}

// With nodes x, y and z of one oid in pre-order, asking for y gives 1. A `domId` that exists under
// a different oid gives none, since only nodes of `oid` are visited.
std::optional<std::size_t> DomTreeNode::occurrenceOf(const std::vector<DomTreeNode>& tree, const std::string& domId,
    const std::string& oid)
{
    std::size_t seen = 0;
    std::optional<std::size_t> place;
    findOfOid(tree, oid, seen, [&](const DomTreeNode& node, std::size_t index) {
        if (node.domId != domId)
            return false;
        // The search returns the node and not its place, so the place is saved here before true
        // ends the walk.
        place = index;
        return true;
    });
    return place;
}

const DomTreeNode* DomTreeNode::atOccurrence(const std::vector<DomTreeNode>& tree, const std::string& oid,
    std::size_t occurrence)
{
    std::size_t seen = 0;
    // Counts exactly as `occurrenceOf` does. If the tree now holds fewer nodes of the oid, say two
    // when place 2 is asked for, no index matches and the result is null.
    return findOfOid(tree, oid, seen, [&](const DomTreeNode&, std::size_t index) { return index == occurrence; });
}

void fromJson(const Json& json, DomTreeNode& value)
{
    const ObjectReader reader(json);
    value.domId = reader.required<std::string>("domId");
    value.oid = reader.required<std::string>("oid");
    value.tag = reader.required<std::string>("tag");
    value.component = reader.optional<std::string>("component");
    value.file = reader.optional<std::string>("file");
    value.line = reader.optional<std::int64_t>("line");
    value.col = reader.optional<std::int64_t>("col");
    value.instanceIndex = reader.optional<std::int64_t>("instanceIndex");
    value.instanceCount = reader.optional<std::int64_t>("instanceCount");
    // A leaf must still send an empty array, because the key is required. The instance numbers
    // above are taken as sent and not recomputed from these lists.
    value.children = reader.required<std::vector<DomTreeNode>>("children");
}

Json toJson(const DomTreeNode& value)
{
    return ObjectWriter()
        .set("domId", value.domId)
        .set("oid", value.oid)
        .set("tag", value.tag)
        .set("component", value.component)
        .set("file", value.file)
        .set("line", value.line)
        .set("col", value.col)
        .set("instanceIndex", value.instanceIndex)
        .set("instanceCount", value.instanceCount)
        .set("children", value.children)
        .take();
}

} // namespace plivar
