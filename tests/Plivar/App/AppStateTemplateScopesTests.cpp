// Template-scope warming: every element tree the canvas reports is followed
// by one engine lookup of the scope kinds of its elements, which the moves
// and the component tree's badges read.

#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"

namespace plivar {
namespace {

using namespace app_state_test;

// A section of page.tsx holding a card rendered once but written in a
// shared template, and a paragraph; the card's oid occurs again in a list.
BridgeMessage repeatedCardTree()
{
    // The oid "card" occurs three times in this tree: here as dom-2, and twice under the list as
    // dom-5 and dom-6. dom-6 carries no file or position.
    DomTreeNode card {.domId = "dom-2", .oid = "card", .tag = "article", .file = "src/app/page.tsx", .line = 7,
                      .col = 9, .instanceCount = 1};
    DomTreeNode paragraph {.domId = "dom-3", .oid = "p1", .tag = "p", .file = "src/app/page.tsx", .line = 8, .col = 9};
    DomTreeNode again {.domId = "dom-5", .oid = "card", .tag = "article", .file = "src/app/page.tsx", .line = 7,
                       .col = 9};
    DomTreeNode list {.domId = "dom-4", .oid = "list", .tag = "ul", .file = "src/app/page.tsx", .line = 10, .col = 7,
                      .children = {again, DomTreeNode {.domId = "dom-6", .oid = "card", .tag = "article"}}};
    DomTreeNode section {.domId = "dom-1", .oid = "s1", .tag = "section", .file = "src/app/page.tsx", .line = 6,
                         .col = 7, .children = {card, paragraph, list}};
    BridgeMessage message;
    message.type = "domTree";
    message.tree = std::vector<DomTreeNode> {section};
    return message;
}

// The parent handed to each move below; it matches the root of repeatedCardTree() by both ids.
const RuntimeNodeRef section {.domId = "dom-1", .oid = "s1"};

class TemplateScopesTest : public AppStateEditingTest {
protected:
    // The first app() call builds the root object, after the base constructors have scripted the
    // engine's default replies. There is no web view, only the fake evaluator.
    void SetUp() override { app().setCanvasWebView(nullptr, page); }

    // Filters the engine's whole call record, so the result covers the test from its start, in
    // call order.
    std::vector<FakeEngineCall> lookups() const
    {
        std::vector<FakeEngineCall> found;
        for (const auto& call : engine->calls())
            if (call.operation == "resolveTemplateScopes")
                found.push_back(call);
        return found;
    }

    // A running total that is never reset: each comparison adds 0 or 1, and the tests read the
    // change between moves.
    std::size_t preflights() const
    {
        std::size_t count = 0;
        for (const auto& call : engine->calls())
            count += call.operation == "preflightMoveElement";
        return count;
    }

    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
};

TEST_F(TemplateScopesTest, AskOnceForEveryElementOfEachTree)
{
    app().handleBridgeMessage(repeatedCardTree());
    runPendingEvents();
    ASSERT_EQ(lookups().size(), 1u);
    // Oids in depth-first order, each named once: s1, card, p1, list, card, card becomes four
    // entries.
    EXPECT_EQ(lookups()[0].arguments.at(0), "s1,card,p1,list");

    // Two forms of "no elements" are tried: a tree that is present but empty, then a message with
    // no tree at all. The count stays at the 1 from the first tree.
    BridgeMessage empty;
    empty.type = "domTree";
    empty.tree = std::vector<DomTreeNode> {};
    app().handleBridgeMessage(empty);
    BridgeMessage none;
    none.type = "domTree";
    app().handleBridgeMessage(none);
    runPendingEvents();
    EXPECT_EQ(lookups().size(), 1u) << "a tree without elements asks nothing";
}

TEST_F(TemplateScopesTest, WarmedKindsFeedTheBadgeAndTheMovesPath)
{
    // Scripted before the tree arrives, because handling the tree starts the lookup that takes
    // this reply. It gives no kind for s1 or list.
    engine->resolveTemplateScopesReplies.answerNext({
        TemplateScopeSummary {.oid = "card", .kind = "repeated"},
        TemplateScopeSummary {.oid = "p1", .kind = "singular"},
    });
    app().handleBridgeMessage(repeatedCardTree());
    runPendingEvents();

    const auto& tree = app().treeState();
    EXPECT_EQ(ComponentTreeRow::badgeText(*tree.nodeForDomId("dom-2"), tree), "Instance");
    EXPECT_EQ(ComponentTreeRow::badgeText(*tree.nodeForDomId("dom-3"), tree), std::nullopt);

    // The preflight refuses the move; what counts here is that the engine was asked.
    engine->preflightMoveElementReplies.answer(MovePreflightResult {.allowed = false});
    app().handleMoveRequest(RuntimeNodeRef {"dom-2", "card"}, section, std::nullopt, "move-card", std::nullopt, false);
    runPendingEvents();
    EXPECT_EQ(preflights(), 1u) << "a repeated element is preflighted";

    // p1 and the section are both written in src/app/page.tsx, so the total stays at 1.
    app().handleMoveRequest(RuntimeNodeRef {"dom-3", "p1"}, section, std::nullopt, "move-p", std::nullopt, false);
    runPendingEvents();
    EXPECT_EQ(preflights(), 1u) << "a singular element in its own file moves at once";
    EXPECT_EQ(app().treeState().automationMoveSignal().phase, "succeeded");
    EXPECT_EQ(app().treeState().automationMoveSignal().detail, "singular");

    // The same singular paragraph as before; only the sibling reference differs, and the card's
    // kind alone raises the total from 1 to 2.
    app().handleMoveRequest(RuntimeNodeRef {"dom-3", "p1"}, section, RuntimeNodeRef {"dom-2", "card"},
                            "move-p-among", std::nullopt, false);
    runPendingEvents();
    EXPECT_EQ(preflights(), 2u) << "placed before a repeated element, it is preflighted";
}

TEST_F(TemplateScopesTest, AWarmingOvertakenByANewerTreeOrAClosedProjectRecordsNothing)
{
    // Both passes share one application and engine; the closing pass runs last.
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closed" : "newer tree");
        // The hold must be in place before the tree is handled, so that its lookup is still
        // waiting when it is overtaken.
        auto held = engine->resolveTemplateScopesReplies.holdNext();
        app().handleBridgeMessage(repeatedCardTree());
        runPendingEvents();
        if (byClosing) {
            auto closing = app().closeProject(false);
            runUntilComplete(std::move(closing), clock);
            // Puts the card back directly in the tree state, so a missing element cannot be why no
            // kind is found.
            app().treeState().updateDomTree(repeatedCardTree().tree);
        } else {
            // The newer tree's own lookup is held too and never answered by the test, so a kind
            // could only come from the late reply.
            engine->resolveTemplateScopesReplies.holdNext();
            app().handleBridgeMessage(repeatedCardTree());
            runPendingEvents();
        }
        // The late reply names an oid that the current tree also holds, so a matching oid alone
        // must not let it be recorded.
        held.resolve({TemplateScopeSummary {.oid = "card", .kind = "repeated"}});
        runPendingEvents();
        EXPECT_EQ(app().treeState().templateScopeKind("card"), std::nullopt);
    }
}

} // namespace
} // namespace plivar
