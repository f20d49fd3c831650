/*
 * Checks how a single outline row is presented: whether it is a container, its name, its badge,
 * its highlight and its identifiers. The functions work on plain rows and nodes, so no outline or
 * engine is built. Badges alone also need a TreeState, which says whether the scope of a node is
 * repeated.
 */
#include "ComponentTreeFixture.hpp"

#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"

namespace plivar {
namespace {

using namespace component_tree_test;
namespace Row = ComponentTreeRow;

// Leaves depth, parent and sibling at their defaults, since the functions tested with it need only
// the node and the child ids.
VisibleTreeRow rowOf(DomTreeNode node, std::vector<std::string> childDomIds = {})
{
    return VisibleTreeRow {.node = std::move(node), .childDomIds = std::move(childDomIds)};
}

DomTreeNode instance(std::optional<std::int64_t> index, std::optional<std::int64_t> count)
{
    auto node = element("dom-1", "li");
    node.instanceIndex = index;
    node.instanceCount = count;
    return node;
}

TEST(ComponentTreeRow, ContainersHaveChildrenOrAContainerTag)
{
    EXPECT_TRUE(Row::isContainer(rowOf(element("dom-1", "div"))));
    EXPECT_TRUE(Row::isContainer(rowOf(element("dom-1", "fieldset"))));
    EXPECT_FALSE(Row::isContainer(rowOf(element("dom-1", "span"))));
    // The child ids of the row decide here: the node itself has an empty children list, and "span"
    // is no container tag.
    EXPECT_TRUE(Row::isContainer(rowOf(element("dom-1", "span"), {"dom-2"})));
    // Tags are matched with their case, so "DIV" is not taken for "div".
    EXPECT_FALSE(Row::isContainer(rowOf(element("dom-1", "DIV"))));
}

TEST(ComponentTreeRow, NamesTheComponentElseTheTagsFriendlyName)
{
    EXPECT_EQ(Row::name(element("dom-1", "body")), "Body");
    // A component called "body" gets the friendly form too, whereas "ProductCard" below is shown
    // as written.
    EXPECT_EQ(Row::name(element("dom-1", "div", {}, "body")), "Body");
    EXPECT_EQ(Row::name(element("dom-1", "h2")), "Heading");
    EXPECT_EQ(Row::name(element("dom-1", "h2", {}, "ProductCard")), "ProductCard");
    // A tag with no friendly name is shown as it is.
    EXPECT_EQ(Row::name(element("dom-1", "video")), "video");
}

TEST(ComponentTreeRow, BadgesRenderedCopiesThenRepeatedScopes)
{
    TreeState tree;
    tree.updateTemplateScopeSummaries({TemplateScopeSummary {.oid = "oid-dom-1", .kind = "repeated"}});
    TreeState singular;
    singular.updateTemplateScopeSummaries({TemplateScopeSummary {.oid = "oid-dom-1", .kind = "singular"}});
    const TreeState unknown;

    struct Case {
        DomTreeNode node;
        // A reference, so the three states declared above have to outlive the table.
        const TreeState& scopes;
        std::optional<std::string> badge;
    };
    // More than one copy wins over the scope: 3 of 5 stays "Instance 3/5" even when the scope is
    // repeated. Without an index the numbers are dropped. A count of 1 is no copy, so the badge
    // then depends on the scope, and a singular scope gives none.
    const std::vector<Case> cases {
        {instance(1, 2), unknown, "Instance 1/2"},
        {instance(3, 5), tree, "Instance 3/5"},
        {instance(std::nullopt, 2), unknown, "Instance"},
        {instance(1, 1), unknown, std::nullopt},
        {instance(1, 1), tree, "Instance"},
        {instance(std::nullopt, std::nullopt), tree, "Instance"},
        {instance(std::nullopt, std::nullopt), singular, std::nullopt},
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(Row::badgeText(cases[index].node, cases[index].scopes), cases[index].badge) << "case " << index;
}

TEST(ComponentTreeRow, TheDropTintWinsOverTheSelectionOnlyDuringADrag)
{
    using Highlight = Row::Highlight;
    EXPECT_EQ(Row::highlight(true, true, true), Highlight::dropTarget);
    EXPECT_EQ(Row::highlight(true, true, false), Highlight::selected);
    // The arguments are selected, drop target and dragging. A row that is selected but not a
    // target keeps its selection tint during a drag.
    EXPECT_EQ(Row::highlight(true, false, true), Highlight::selected);
    EXPECT_EQ(Row::highlight(false, true, true), Highlight::dropTarget);
    EXPECT_EQ(Row::highlight(false, false, true), Highlight::none);
}

TEST(ComponentTreeRow, IdentifiersEndInTheSanitisedDomId)
{
    EXPECT_EQ(Row::rowIdentifier("dom-1a"), "plivar.components.row.dom-1a");
    EXPECT_EQ(Row::disclosureIdentifier("dom-1a"), "plivar.components.disclosure.dom-1a");
    // The space and the dot become underscores, while the hyphen in "dom-1a" is kept.
    EXPECT_EQ(Row::rowIdentifier("a b.c"), "plivar.components.row.a_b_c");
}

} // namespace
} // namespace plivar
