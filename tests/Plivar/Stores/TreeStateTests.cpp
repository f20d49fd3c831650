/*
 * Checks how TreeState turns a DOM tree into lookups by DOM id and by oid, keeps template scope
 * kinds beside it, applies optimistic moves and publishes automation move signals. The fixture
 * owns the store and counts its change notifications, so a call is judged by the state it leaves
 * and by whether it notified. Trees are built with node() and compared as outline() strings. Tests
 * that need a tree call install() first, which also zeroes the counter, and many then rely on the
 * ids and the repeated oid A of sampleTree().
 */
#include "Plivar/Stores/TreeState.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

// The tag is fixed and fields not set here keep their defaults, so two nodes built from the same
// arguments are equal. That is what lets a test install sampleTree() twice and expect the second
// to count as the same tree.
DomTreeNode node(std::string domId, std::string oid, std::vector<DomTreeNode> children = {})
{
    DomTreeNode result;
    result.domId = std::move(domId);
    result.oid = std::move(oid);
    result.tag = "div";
    result.children = std::move(children);
    return result;
}

// The tree's DOM ids, children in brackets: "dom-1[dom-2 dom-3] dom-4".
std::string outline(const std::vector<DomTreeNode>& level)
{
    // The recursion lists nodes in pre-order and gives a leaf no brackets. In an expected string a
    // bare "dom-2" therefore means the node has no children, while "dom-2[dom-3]" still holds one.
    std::string text;
    for (const DomTreeNode& item : level) {
        if (!text.empty())
            text += ' ';
        text += item.domId;
        if (!item.children.empty())
            text += '[' + outline(item.children) + ']';
    }
    return text;
}

// page (P)
//   card (A)           dom-2
//     title (B)        dom-3
//   list (C)           dom-4
//     card again (A)   dom-5   a second instance of oid A, under another parent
//     item (D)         dom-6
// footer (F)           dom-7   top level
std::vector<DomTreeNode> sampleTree()
{
    // Built anew on each call, so moves made inside a store cannot reach the tree that a later
    // call installs.
    return {
        node("dom-1", "P",
            {
                node("dom-2", "A", {node("dom-3", "B")}),
                node("dom-4", "C", {node("dom-5", "A"), node("dom-6", "D")}),
            }),
        node("dom-7", "F"),
    };
}

// GoogleTest creates a new fixture for each test, so pending moves, signal sequence and counter
// start over every time.
class TreeStateTest : public testing::Test {
protected:
    TreeStateTest() { store.changed.connect([this] { ++changes; }); }

    // Installing a tree can notify too, so the counter is reset afterwards and later expectations
    // count just the test's own calls. Moves that are pending stay pending across this call.
    void install(std::optional<std::vector<DomTreeNode>> tree = sampleTree())
    {
        store.updateDomTree(std::move(tree));
        changes = 0;
    }

    // The placeholder keeps a missing tree apart from an installed tree without nodes, whose
    // outline is an empty string.
    std::string currentOutline() const { return store.domTree() ? outline(*store.domTree()) : "(no tree)"; }

    TreeState store;
    int changes = 0;
};

TEST_F(TreeStateTest, StartsEmpty)
{
    EXPECT_EQ(store.domTree(), std::nullopt);
    EXPECT_EQ(store.nodeForDomId("dom-1"), nullptr);
    EXPECT_EQ(store.pendingMoveCount(), 0u);
    EXPECT_EQ(store.automationMoveSignal(), ComponentTreeAutomationMoveSignal {});
    EXPECT_EQ(store.automationMoveSignal().phase, "idle");
    EXPECT_EQ(store.automationMoveSignal().sequence, 0);
}

TEST_F(TreeStateTest, IndexesNodesAndParentsByDomIdAndOid)
{
    install();

    ASSERT_NE(store.nodeForDomId("dom-3"), nullptr);
    EXPECT_EQ(store.nodeForDomId("dom-3")->oid, "B");
    EXPECT_EQ(outline(store.nodeForDomId("dom-4")->children), "dom-5 dom-6");
    EXPECT_EQ(store.parentDomId("dom-3"), "dom-2");
    EXPECT_EQ(store.parentDomId("dom-5"), "dom-4");
    EXPECT_EQ(store.parentDomId("dom-1"), std::nullopt) << "top-level nodes have no parent";
    EXPECT_EQ(store.parentDomId("dom-7"), std::nullopt);

    // An oid under two parents answers its last instance in pre-order.
    ASSERT_NE(store.nodeForOid("A"), nullptr);
    // Pre-order reaches dom-2 before dom-5, both with oid A. The later visit wins, so the parent
    // is C from dom-5 and not P from dom-2.
    EXPECT_EQ(store.nodeForOid("A")->domId, "dom-5");
    EXPECT_EQ(store.parentOid("A"), "C");
    EXPECT_EQ(store.parentOid("B"), "A");
    EXPECT_EQ(store.parentOid("P"), std::nullopt);

    EXPECT_EQ(store.nodeForDomId("dom-99"), nullptr);
    EXPECT_EQ(store.nodeForOid("Z"), nullptr);
    EXPECT_EQ(store.parentOid("Z"), std::nullopt);
}

TEST_F(TreeStateTest, ParentOfARepeatedOidFollowsItsLastInstanceEvenAtTopLevel)
{
    // The last instance of A is top level, so A has no parent even though
    // an earlier instance had one.
    install(std::vector {node("dom-1", "P", {node("dom-2", "A")}), node("dom-3", "A")});

    // The walk meets A at dom-2 under P, then at dom-3 under nothing. The second visit has to
    // erase the parent recorded by the first, or parentOid("A") would still answer P.
    EXPECT_EQ(store.nodeForOid("A")->domId, "dom-3");
    EXPECT_EQ(store.parentOid("A"), std::nullopt);
}

TEST_F(TreeStateTest, TemplateScopeKindsMergeAndANewTreeDropsThem)
{
    install();
    store.updateTemplateScopeSummaries({{"A", "repeated"}, {"B", "single"}});
    store.updateTemplateScopeSummaries({{"B", "ambiguous"}, {"C", "repeated"}});
    // Notifications count calls that alter something, not oids: the second call both changes B and
    // adds C, yet adds one.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store.templateScopeKind("A"), "repeated") << "other oids keep their kind";
    EXPECT_EQ(store.templateScopeKind("B"), "ambiguous");
    EXPECT_EQ(store.templateScopeKind("C"), "repeated");
    EXPECT_EQ(store.templateScopeKind("D"), std::nullopt);

    store.updateTemplateScopeSummaries({{"A", "repeated"}});
    EXPECT_EQ(changes, 2) << "the same kind again is no change";

    // The same tree again: the tree is unchanged, but the kinds are gone
    // and the indexes are still in place.
    store.updateDomTree(sampleTree());
    // Dropping the kinds is a change in itself, so an equal tree still notifies here. The next
    // identical call finds no kinds to drop and stays silent.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(store.templateScopeKind("A"), std::nullopt);
    EXPECT_EQ(store.nodeForOid("A")->domId, "dom-5");

    store.updateDomTree(sampleTree());
    EXPECT_EQ(changes, 3) << "nothing left to change";

    store.updateDomTree(std::nullopt);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(store.domTree(), std::nullopt);
    // The lookups must be emptied together with the tree, or they would answer for nodes that no
    // longer exist.
    EXPECT_EQ(store.nodeForDomId("dom-1"), nullptr);
    EXPECT_EQ(store.parentDomId("dom-3"), std::nullopt);
}

TEST_F(TreeStateTest, OptimisticMovesPlaceTheNodeOrChangeNothing)
{
    struct Case {
        const char* name;
        std::string domId;
        std::string target;
        std::optional<std::string> before;
        bool applied;
        std::string outline;
    };
    const std::string unchanged = "dom-1[dom-2[dom-3] dom-4[dom-5 dom-6]] dom-7";
    // A before-id puts the node in front of that child; if it is absent or not a child of the
    // target, the node goes to the end. In the first row dom-3 leaves dom-2 and lands between
    // dom-5 and dom-6. Refused moves name an unknown id, the node itself or a target within its
    // own subtree, which would detach that subtree from the tree.
    const std::vector<Case> cases = {
        {"before a child", "dom-3", "dom-4", "dom-6", true, "dom-1[dom-2 dom-4[dom-5 dom-3 dom-6]] dom-7"},
        {"before the first child", "dom-7", "dom-4", "dom-5", true, "dom-1[dom-2[dom-3] dom-4[dom-7 dom-5 dom-6]]"},
        {"without a before-id", "dom-3", "dom-4", std::nullopt, true, "dom-1[dom-2 dom-4[dom-5 dom-6 dom-3]] dom-7"},
        {"before-id not a child of the target", "dom-3", "dom-4", "dom-7", true,
            "dom-1[dom-2 dom-4[dom-5 dom-6 dom-3]] dom-7"},
        {"into a target without children", "dom-6", "dom-3", "dom-5", true,
            "dom-1[dom-2[dom-3[dom-6]] dom-4[dom-5]] dom-7"},
        {"a subtree moves whole", "dom-2", "dom-7", std::nullopt, true, "dom-1[dom-4[dom-5 dom-6]] dom-7[dom-2[dom-3]]"},
        {"into its own child", "dom-2", "dom-3", std::nullopt, false, unchanged},
        {"into itself", "dom-4", "dom-4", std::nullopt, false, unchanged},
        {"unknown node", "dom-99", "dom-4", std::nullopt, false, unchanged},
        {"unknown target", "dom-3", "dom-99", std::nullopt, false, unchanged},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // One store serves all cases, so the order counts. A new tree drops the scope kinds, so
        // they are set after it; it keeps pending moves, so these are cleared separately; these
        // calls can notify, so the counter is zeroed last.
        install();
        store.clearPendingMoves();
        store.updateTemplateScopeSummaries({{"A", "repeated"}});
        changes = 0;

        EXPECT_EQ(store.beginOptimisticMove("move-1", test.domId, test.target, test.before), test.applied);
        EXPECT_EQ(currentOutline(), test.outline);
        EXPECT_EQ(changes, test.applied ? 1 : 0);
        EXPECT_EQ(store.pendingMoveCount(), test.applied ? 1u : 0u);
        EXPECT_EQ(store.templateScopeKind("A"), "repeated") << "a move keeps the scope kinds";
        if (test.applied) {
            EXPECT_EQ(store.parentDomId(test.domId), test.target) << "the indexes follow the moved tree";
        }
    }
}

TEST_F(TreeStateTest, OptimisticMoveWithoutATreeFails)
{
    EXPECT_FALSE(store.beginOptimisticMove("move-1", "dom-1", "dom-2", std::nullopt));
    EXPECT_EQ(store.domTree(), std::nullopt);
    EXPECT_EQ(store.pendingMoveCount(), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(TreeStateTest, MovedNodeKeepsItsValueAndIndexesFollowIt)
{
    install();
    // Taken as a copy, because the comparison needs the subtree as it was before the move.
    const DomTreeNode before = *store.nodeForDomId("dom-2");

    ASSERT_TRUE(store.beginOptimisticMove("move-1", "dom-2", "dom-7", std::nullopt));

    EXPECT_EQ(*store.nodeForDomId("dom-2"), before) << "same DOM id, same subtree";
    EXPECT_EQ(store.parentDomId("dom-3"), "dom-2");
    EXPECT_EQ(store.parentOid("B"), "A");
    // The repeated oid A is now last walked at its moved instance.
    EXPECT_EQ(store.nodeForOid("A")->domId, "dom-2");
    EXPECT_EQ(store.parentOid("A"), "F");
}

TEST_F(TreeStateTest, PendingMovesKeepOneEntryPerTraceInOrder)
{
    install();
    // Step by step, dom-3 goes to the end of dom-4, dom-6 goes under dom-7, and dom-3 returns to
    // dom-2. The refused fourth call must not disturb the entry already held for move-b.
    ASSERT_TRUE(store.beginOptimisticMove("move-a", "dom-3", "dom-4", std::nullopt));
    ASSERT_TRUE(store.beginOptimisticMove("move-b", "dom-6", "dom-7", std::nullopt));
    ASSERT_TRUE(store.beginOptimisticMove("move-a", "dom-3", "dom-2", std::nullopt));
    EXPECT_FALSE(store.beginOptimisticMove("move-b", "dom-99", "dom-7", std::nullopt));

    EXPECT_EQ(store.pendingMoveCount(), 2u);
    EXPECT_EQ(currentOutline(), "dom-1[dom-2[dom-3] dom-4[dom-5]] dom-7[dom-6]");
    // Three applied moves give three notifications, although just two entries are pending.
    EXPECT_EQ(changes, 3);

    EXPECT_EQ(store.clearPendingMoves(), (std::vector<std::string> {"move-b", "move-a"}))
        << "the later move-a replaces the first, at the end";
    EXPECT_EQ(store.pendingMoveCount(), 0u);
    EXPECT_EQ(changes, 4);

    EXPECT_EQ(store.clearPendingMoves(), std::vector<std::string> {});
    EXPECT_EQ(changes, 4) << "nothing pending, nothing changed";

    // Installing a tree does not confirm moves; only clearing does.
    ASSERT_TRUE(store.beginOptimisticMove("move-c", "dom-3", "dom-4", std::nullopt));
    store.updateDomTree(sampleTree());
    EXPECT_EQ(store.pendingMoveCount(), 1u);
}

TEST_F(TreeStateTest, MoveSignalsCarryARisingSequence)
{
    store.emitAutomationMoveSignal("requested", "move-1", "dom-3", "dom-4", "dom-6");
    // The leading 1 is the sequence, counted up from the initial 0. The last field is empty
    // because the call above passes no message.
    const ComponentTreeAutomationMoveSignal first {1, "requested", "move-1", "dom-3", "dom-4", "dom-6", std::nullopt};
    EXPECT_EQ(store.automationMoveSignal(), first);

    store.emitAutomationMoveSignal("failed", "move-1", std::nullopt, std::nullopt, std::nullopt, "Move failed");
    const ComponentTreeAutomationMoveSignal second {2, "failed", "move-1", std::nullopt, std::nullopt, std::nullopt,
        "Move failed"};
    EXPECT_EQ(store.automationMoveSignal(), second);

    // Even the same values again are a new signal.
    store.emitAutomationMoveSignal("failed", "move-1", std::nullopt, std::nullopt, std::nullopt, "Move failed");
    EXPECT_EQ(store.automationMoveSignal().sequence, 3);
    // The rising sequence makes each signal differ from the one before, so the third emission
    // notifies even though its other fields repeat.
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace plivar
