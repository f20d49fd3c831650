/*
 * Covers the DOM tree record: the label shown for a tag, decoding and encoding of nested nodes,
 * equality, the depth limit and the numbering of repeated elements. Expected trees are put
 * together with `node`, and very deep input is generated as text by `nestedTreeText`. Decoding
 * keeps the instance numbers it is given, while `numberInstances` works them out afresh on a list
 * already in memory, so the two are tested apart.
 */
#include "Plivar/Models/DomTreeNode.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

// Fills in the text fields and the children, with the tag fixed to "div", and leaves the optional
// fields unset. A test then sets just the fields it is about, and other tags are assigned
// afterwards.
DomTreeNode node(std::string domId, std::string oid, std::vector<DomTreeNode> children = {})
{
    DomTreeNode result;
    result.domId = std::move(domId);
    result.oid = std::move(oid);
    result.tag = "div";
    result.children = std::move(children);
    return result;
}

// A chain of `depth` nested nodes, each the only child of the one above.
std::string nestedTreeText(int depth)
{
    // Built with loops instead of recursion, so a depth of 10000 costs the test itself no stack. A
    // depth of 2 opens `dom-0`, opens `dom-1` inside its children, then closes both. A depth of 0
    // would give an empty text, which is not JSON.
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += R"({"domId":"dom-)" + std::to_string(level) + R"(","oid":"o","tag":"div","children":[)";
    // Each "]}" ends one children array and the node that owns it, innermost first.
    for (int level = 0; level < depth; ++level)
        text += "]}";
    return text;
}

TEST(DomTreeNode, FriendlyNameMatchesTagsExactly)
{
    // "Container" as input is in the last group because it is no known tag: it comes back through
    // the fallback and merely happens to equal a label.
    const std::pair<const char*, const char*> cases[] = {
        { "div", "Container" }, { "section", "Container" }, { "article", "Container" },
        { "aside", "Container" }, { "main", "Container" }, { "header", "Container" },
        { "footer", "Container" }, { "nav", "Container" },
        { "h1", "Heading" }, { "h2", "Heading" }, { "h3", "Heading" },
        { "h4", "Heading" }, { "h5", "Heading" }, { "h6", "Heading" },
        { "p", "Paragraph" }, { "span", "Text" }, { "a", "Link" }, { "img", "Image" },
        { "button", "Button" }, { "input", "Input" }, { "textarea", "Text Area" },
        { "select", "Dropdown" }, { "form", "Form" }, { "ul", "List" }, { "ol", "List" },
        { "li", "List Item" }, { "table", "Table" }, { "tr", "Row" }, { "td", "Cell" },
        { "th", "Cell" }, { "label", "Label" }, { "svg", "Icon" },
        // Anything else comes back as given: no case folding, no trimming.
        { "DIV", "DIV" }, { "Span", "Span" }, { " p", " p" }, { "body", "body" },
        { "h7", "h7" }, { "", "" }, { "Container", "Container" },
    };
    for (const auto& [tag, label] : cases)
        EXPECT_EQ(DomTreeNode::friendlyName(tag), label) << "tag \"" << tag << "\"";
}

TEST(DomTreeNode, DecodesNestedTree)
{
    // Besides nesting, this text carries an unknown key, nulls for optional keys and a column of
    // 0. The nulls must read as absent, and the 0 must survive as a value.
    const auto decoded = decodeJsonText<DomTreeNode>(R"({
        "domId": "dom-1", "oid": "root", "tag": "main", "component": "Page",
        "file": "app/page.tsx", "line": 4, "col": 2, "unknown": {"x": 1},
        "children": [
            {"domId": "dom-2", "oid": "card", "tag": "div", "instanceIndex": 1, "instanceCount": 2,
             "component": null, "line": null, "children": []},
            {"domId": "dom-3", "oid": "card", "tag": "div", "instanceIndex": 2, "instanceCount": 2,
             "children": [{"domId": "dom-a", "oid": "t", "tag": "span", "col": 0, "children": []}]}
        ]})");

    DomTreeNode expected = node("dom-1", "root");
    expected.tag = "main";
    expected.component = "Page";
    expected.file = "app/page.tsx";
    expected.line = 4;
    expected.col = 2;
    DomTreeNode first = node("dom-2", "card");
    first.instanceIndex = 1;
    first.instanceCount = 2;
    DomTreeNode leaf = node("dom-a", "t");
    leaf.tag = "span";
    // Zero is a set column and differs from an empty one, so leaving this line out would make the
    // comparison fail.
    leaf.col = 0;
    DomTreeNode second = node("dom-3", "card", { leaf });
    second.instanceIndex = 2;
    second.instanceCount = 2;
    // The list is copied here, so `first` and `second` must be complete before this point.
    expected.children = { first, second };

    EXPECT_EQ(decoded, expected);
}

TEST(DomTreeNode, RejectsMalformedNodes)
{
    // These are whole texts instead of edits to a fixture, and `expectRejected` parses each one
    // first so that a typo in the JSON is reported as a malformed fixture. Paths start at the
    // outer node: the faulty grandchild gives "children[0].children[0].children", and the array at
    // the root gives an empty path.
    const test_support::RejectedText cases[] = {
        { "missing domId", R"({"oid":"o","tag":"div","children":[]})", "domId" },
        { "null oid", R"({"domId":"d","oid":null,"tag":"div","children":[]})", "oid" },
        { "numeric tag", R"({"domId":"d","oid":"o","tag":7,"children":[]})", "tag" },
        { "missing children", R"({"domId":"d","oid":"o","tag":"div"})", "children" },
        { "null children", R"({"domId":"d","oid":"o","tag":"div","children":null})", "children" },
        { "object children", R"({"domId":"d","oid":"o","tag":"div","children":{}})", "children" },
        { "line as string", R"({"domId":"d","oid":"o","tag":"div","line":"12","children":[]})", "line" },
        { "fractional line", R"({"domId":"d","oid":"o","tag":"div","line":1.5,"children":[]})", "line" },
        { "Boolean col", R"({"domId":"d","oid":"o","tag":"div","col":true,"children":[]})", "col" },
        { "Boolean component", R"({"domId":"d","oid":"o","tag":"div","component":false,"children":[]})", "component" },
        { "instanceCount as string", R"({"domId":"d","oid":"o","tag":"div","instanceCount":"2","children":[]})", "instanceCount" },
        // One bad grandchild fails the whole tree.
        { "grandchild without children", R"({"domId":"d","oid":"o","tag":"div","children":[
            {"domId":"e","oid":"p","tag":"p","children":[{"domId":"f","oid":"q","tag":"a"}]}]})",
            "children[0].children[0].children" },
        { "string child", R"({"domId":"d","oid":"o","tag":"div","children":["dom-2"]})", "children[0]" },
        { "array at the root", R"(["dom-1"])", "" },
    };
    for (const auto& rejected : cases)
        test_support::expectRejected<DomTreeNode>(rejected);
}

TEST(DomTreeNode, EncodingOmitsAbsentKeysAndRoundTrips)
{
    DomTreeNode child = node("dom-2", "c");
    child.line = 9;
    DomTreeNode root = node("dom-1", "r", { child });
    root.component = "Hero";

    const Json encoded = encodeJson(root);
    // The two nodes set different optional fields, so each shows that the other's key is omitted
    // when unset. An empty children list is still written as [], since decoding refuses a node
    // without that key.
    EXPECT_EQ(encoded, Json::parse(R"({"domId":"dom-1","oid":"r","tag":"div","component":"Hero",
        "children":[{"domId":"dom-2","oid":"c","tag":"div","line":9,"children":[]}]})"));
    EXPECT_EQ(decodeJson<DomTreeNode>(encoded), root);
}

TEST(DomTreeNode, EqualityReachesGrandchildren)
{
    DomTreeNode grandchild = node("dom-3", "g");
    grandchild.col = 4;
    const DomTreeNode a = node("dom-1", "r", { node("dom-2", "c", { grandchild }) });
    // The children are held by value, so this copies the whole tree and the edits to `b` leave `a`
    // alone.
    DomTreeNode b = a;
    EXPECT_EQ(a, b);
    b.children[0].children[0].col = 5;
    EXPECT_NE(a, b);
    // Starting again from `a` undoes the changed column, so the next check rests on the added node
    // alone.
    b = a;
    b.children[0].children.push_back(node("dom-4", "h"));
    EXPECT_NE(a, b);
}

TEST(DomTreeNode, TooDeepTreeFailsInsteadOfExhaustingTheStack)
{
    // A page this deep is hostile; far deeper input must not reach the stack limit.
    for (const int depth : { kMaxDecodingDepth, 10000 }) {
        // A tree of exactly `kMaxDecodingDepth` nodes must already be refused, so the limit is
        // tested at its edge as well as far beyond it. The decoded value is dropped because only
        // the exception matters.
        try {
            decodeJsonText<DomTreeNode>(nestedTreeText(depth));
            ADD_FAILURE() << "accepted a tree " << depth << " levels deep";
        } catch (const DecodingError& error) {
            // The check looks for part of the message, so a tree refused for some other reason
            // does not pass. Rewording that message in the decoder means changing this text too.
            EXPECT_NE(std::string(error.problem()).find("nested deeper than"), std::string::npos) << error.what();
        }
    }
    // A realistically deep page still decodes, and the guard has unwound.
    const auto decoded = decodeJsonText<DomTreeNode>(nestedTreeText(40));
    // Counting starts at 1 for the root and adds one per step to the first child, so 40 levels
    // take 39 steps.
    int depth = 1;
    for (const DomTreeNode* current = &decoded; !current->children.empty(); current = &current->children[0])
        ++depth;
    EXPECT_EQ(depth, 40);
}

// Picks out the index and count of each node in one list, in list order. It does not go down into
// children, so a test asks for each nested list separately.
std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> instanceKeys(
    const std::vector<DomTreeNode>& list)
{
    std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> keys;
    for (const auto& entry : list)
        keys.emplace_back(entry.instanceIndex, entry.instanceCount);
    return keys;
}

TEST(DomTreeNode, NumbersInstancesPerList)
{
    using Keys = std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>>;
    // A pair of two empty values, expected for a node whose oid occurs once in its list.
    const auto none = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> {};

    std::vector<DomTreeNode> repeated { node("dom-1", "x"), node("dom-2", "y"), node("dom-3", "x") };
    // Nodes are grouped by oid, not by DOM id. The first and third share "x" and become 1 of 2 and
    // 2 of 2, while the lone "y" between them gets no numbers.
    DomTreeNode::numberInstances(repeated);
    EXPECT_EQ(instanceKeys(repeated), (Keys { { 1, 2 }, none, { 2, 2 } }));

    std::vector<DomTreeNode> distinct { node("dom-1", "x"), node("dom-2", "y") };
    distinct[0].instanceIndex = 1; // stale keys from an earlier numbering go away
    distinct[0].instanceCount = 2;
    DomTreeNode::numberInstances(distinct);
    EXPECT_EQ(instanceKeys(distinct), (Keys { none, none }));

    // Each children list is numbered on its own: the same oid under two
    // different parents is not a repeat.
    std::vector<DomTreeNode> root {
        node("dom-1", "card", { node("dom-2", "title"), node("dom-3", "item"), node("dom-4", "item"), node("dom-5", "item") }),
        node("dom-6", "card", { node("dom-7", "title") }),
    };
    // One call on the top list has to number the lists below it as well. Under the first card the
    // three "item" nodes become 1, 2 and 3 of 3, and "title" stays unnumbered although the second
    // card has one too.
    DomTreeNode::numberInstances(root);
    EXPECT_EQ(instanceKeys(root), (Keys { { 1, 2 }, { 2, 2 } }));
    EXPECT_EQ(instanceKeys(root[0].children), (Keys { none, { 1, 3 }, { 2, 3 }, { 3, 3 } }));
    EXPECT_EQ(instanceKeys(root[1].children), (Keys { none }));
}

} // namespace
} // namespace plivar
