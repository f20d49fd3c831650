/*
 * Checks where a dragged tree element may be dropped and which move that drop requests. Each case
 * takes a pointer height within a row, computes the valid position, and then resolves a move from
 * the dragged node, the target row and a position. The two steps must agree: an accepted position
 * yields the expected move, and a refused one yields none. The tree and outline come from the
 * fixture, and the search text is the only state a case changes.
 */
#include "ComponentTreeFixture.hpp"

#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"

namespace plivar {
namespace {

using namespace component_tree_test;

// body                 dom-1
//   section            dom-2
//     p                dom-3
//     h2               dom-4
//     p                dom-5
//   span               dom-6
// span                 dom-7
class DropValidationTest : public ComponentTreeTest {
protected:
    // Both containers are expanded after the outline is made, so that the nested rows can be
    // looked up as drop targets.
    void SetUp() override
    {
        tree.updateDomTree(std::vector<DomTreeNode> {
            element("dom-1", "body",
                    {element("dom-2", "section", {element("dom-3", "p"), element("dom-4", "h2"), element("dom-5", "p")}),
                     element("dom-6", "span")}),
            element("dom-7", "span"),
        });
        makeOutline();
        outline->toggleExpanded("dom-1");
        outline->toggleExpanded("dom-2");
    }
};

TEST_F(DropValidationTest, PositionsAndTheMovesTheyRequest)
{
    // Puts the midpoint at 15, which already counts as the lower half.
    constexpr double height = 30;
    const auto above = TreeDropPosition::above;
    const auto on = TreeDropPosition::on;
    const auto below = TreeDropPosition::below;
    struct Case {
        std::string name;
        std::string search;
        std::optional<std::string> dragged;
        std::string target;
        double y;
        double rowHeight;
        std::optional<TreeDropPosition> position;
        std::optional<TreeMoveRequest> move;
    };
    // A move names the element, its new parent and the sibling it will precede, with no sibling
    // meaning the last place. Dropping dom-6 below dom-3 therefore asks for dom-2 as parent,
    // before dom-4. Containers take a drop on themselves where other rows offer below. Dropping
    // dom-4 below dom-3 is refused because it is already there, yet above dom-5 is accepted
    // although the order stays the same.
    const std::vector<Case> cases {
        {"no drag of this outline", "", std::nullopt, "dom-5", 2, height, std::nullopt, std::nullopt},
        {"onto itself", "", "dom-4", "dom-4", 2, height, std::nullopt, std::nullopt},
        {"into its own subtree, upper half", "", "dom-2", "dom-3", 2, height, std::nullopt, std::nullopt},
        {"into its own subtree, lower half", "", "dom-2", "dom-3", 20, height, std::nullopt, std::nullopt},
        {"below the row before it", "", "dom-4", "dom-3", 20, height, std::nullopt, std::nullopt},
        {"above the row after it: a move that keeps the order", "", "dom-4", "dom-5", 2, height, above,
         TreeMoveRequest {ref("dom-4"), ref("dom-2"), ref("dom-5")}},
        {"the midpoint is the lower half", "", "dom-3", "dom-5", 15, height, below,
         TreeMoveRequest {ref("dom-3"), ref("dom-2"), std::nullopt}},
        {"an unmeasured row is all upper half", "", "dom-3", "dom-5", 25, 0, above,
         TreeMoveRequest {ref("dom-3"), ref("dom-2"), ref("dom-5")}},
        {"below a row with a next sibling", "", "dom-6", "dom-3", 20, height, below,
         TreeMoveRequest {ref("dom-6"), ref("dom-2"), ref("dom-4")}},
        {"on a container", "", "dom-6", "dom-2", 20, height, on,
         TreeMoveRequest {ref("dom-6"), ref("dom-2"), std::nullopt}},
        {"on its own parent", "", "dom-4", "dom-2", 20, height, std::nullopt, std::nullopt},
        {"a container offers no below", "", "dom-7", "dom-2", 29, height, on,
         TreeMoveRequest {ref("dom-7"), ref("dom-2"), std::nullopt}},
        {"above a root", "", "dom-4", "dom-1", 2, height, std::nullopt, std::nullopt},
        {"below a root that is no container", "", "dom-4", "dom-7", 20, height, std::nullopt, std::nullopt},
        {"on a container root", "", "dom-7", "dom-1", 20, height, on,
         TreeMoveRequest {ref("dom-7"), ref("dom-1"), std::nullopt}},
        // The search hides the heading: the paragraph's next shown sibling
        // is the other paragraph, which the moved element then precedes.
        {"below a row during a search", "paragraph", "dom-6", "dom-3", 20, height, below,
         TreeMoveRequest {ref("dom-6"), ref("dom-2"), ref("dom-5")}},
    };
    for (const auto& entry : cases) {
        // Set for every case, even to empty, so that no search carries over. It comes before the
        // row lookup because it decides which rows are shown.
        outline->setSearchText(entry.search);
        const auto dragged = entry.dragged ? std::optional<RuntimeNodeRef>(ref(*entry.dragged)) : std::nullopt;
        const auto& target = row(entry.target);
        const auto position =
            TreeNodeDropDelegate::computeValidPosition(dragged, target, tree, entry.y, entry.rowHeight);
        EXPECT_EQ(position, entry.position) << entry.name;
        // Without a dragged node there is no move to resolve.
        if (!dragged)
            continue;
        // Only the accepted position and the raw one under the pointer are checked; other
        // candidates pass unexamined. When the case expects no position, no candidate equals the
        // empty optional, so the raw one must give no move. For dom-4 over dom-3 at 20, raw is
        // below and the result must be empty.
        for (auto candidate : {above, on, below}) {
            const auto move = TreeNodeDropDelegate::resolvedMoveAction(*dragged, target, tree, candidate);
            const auto raw =
                TreeNodeDropDelegate::rawPosition(entry.y, entry.rowHeight, ComponentTreeRow::isContainer(target));
            if (candidate == entry.position) {
                EXPECT_EQ(move, entry.move) << entry.name;
            } else if (candidate == raw) {
                EXPECT_EQ(move, std::nullopt) << entry.name << ": a refused position requests no move";
            }
        }
    }
}

} // namespace
} // namespace plivar
