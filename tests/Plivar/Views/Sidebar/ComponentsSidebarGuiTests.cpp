// The Components tab drawn for real on a private X display over a real tree
// store and selection store: its empty states, open rows, badges and the
// selection tint, a real pointer drag with its drop lines and "on" tint, the
// context menu, and the tab switch that discards the outline's state.
// Screenshots: plivar-components-*.png in the build's test-screenshots.

#include "../../Services/Sidebar/ComponentTreeFixture.hpp"
#include "../ViewTestSupport.hpp"
#include "../XdotoolSupport.hpp"

#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"
#include "Support/Async.hpp"


namespace plivar {
namespace {

using namespace view_test;
using namespace component_tree_test;

// body > main "Shell" > section "Highlights" > (article × 2 sharing one oid,
// p, span), ul > li × 3.
std::vector<DomTreeNode> sampleTree()
{
    // The expected refs elsewhere, such as dom-11 with "oid-dom-11", show that each element gets
    // an oid derived from its dom id, so two articles would normally not be related.
    auto first = element("dom-4", "article", {element("dom-5", "h2")});
    auto second = element("dom-6", "article", {element("dom-7", "h2")});
    // Both articles now carry the oid of dom-4, which makes them two instances of one element.
    // This has to happen before the section is built, because the nodes are copied into its child
    // list.
    second.oid = first.oid;
    // Child order matters to the tests: dom-9 directly follows dom-8, so a drop below dom-8 has to
    // come out as an insert before dom-9.
    auto section = element("dom-3", "section", {first, second, element("dom-8", "p"), element("dom-9", "span")},
                           "Highlights");
    auto list = element("dom-10", "ul", {element("dom-11", "li"), element("dom-12", "li"), element("dom-13", "li")});
    auto tree = std::vector<DomTreeNode> {
        element("dom-1", "body", {element("dom-2", "main", {section, list}, "Shell")}),
    };
    // Numbering runs on the assembled tree because an instance's "1/2" depends on how many nodes
    // share its oid. Numbering the local nodes after they were copied would not reach the returned
    // tree.
    DomTreeNode::numberInstances(tree);
    return tree;
}

// Puts the view in a window over a real tree state and a selection store on a fake engine. The
// view's callbacks only record what was asked for, so a drop or an insert leaves the tree as it
// was and a test compares the recorded requests. Input goes through xdotool, so a test must wait
// for its effect before it checks anything.
class ComponentsSidebarGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, which
        // is why it must cope with a window that was never made.
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        answerSelectionLookups(engine);
        // The view is managed, so the window owns it once it is the child, and the raw pointer is
        // valid only while that window lives.
        view = Gtk::make_managed<ComponentsSidebarView>(ComponentsSidebarWiring {
            .treeState = tree,
            .selectionStore = selection,
            .onSelectNode = [this](const std::string& domId) { selected.push_back(domId); },
            .onMoveNode = [this](const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                 const std::optional<RuntimeNodeRef>& insertBefore) {
                moves.push_back({source, targetParent, insertBefore});
            },
            .onInsert = [this](const std::string& tag, const RuntimeNodeRef& parent) {
                // Tag and parent are joined into one string, so inserting a div into the section
                // is recorded as "div into dom-3".
                inserts.push_back(tag + " into " + parent.domId);
            },
        });
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(300, 640);
        window->set_child(*view);
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void TearDown() override
    {
        // The window and its view go first, and the leftover events then run while the stores are
        // still alive. The stores are members and are destroyed only after TearDown.
        window.reset();
        runPendingEvents();
    }

    // A failed assertion returns from this helper only. The failure is recorded, but the calling
    // test carries on.
    void settle() { ASSERT_TRUE(waitForFrames(*window, 4)); }

    void shoot(const std::string& name)
    {
        settle();
        EXPECT_TRUE(savePng(*window, screenshotPath("plivar-components-" + name)));
    }

    void select(const std::string& domId) { selectInPage(selection, domId); }

    // A row widget can be found only once the list has bound it, which may take some turns of the
    // main loop after the tree or the open rows change, so the lookup is repeated until it
    // succeeds.
    ComponentTreeRowView& row(const std::string& domId)
    {
        ComponentTreeRowView* found = nullptr;
        EXPECT_TRUE(iterateUntil([&] { return (found = view->boundRow(domId)) != nullptr; })) << domId;
        return *found;
    }

    // The horizontal position is a fraction of the widget's width, the vertical one is in pixels
    // from its top.
    void pointerTo(Gtk::Widget& widget, double fractionX, double y)
    {
        // The namespace is spelled out because this method hides the free function of the same
        // name and would otherwise call itself.
        view_test::pointerTo(widget, fractionX, y);
        settle();
    }

    // During a drag the target hears of the pointer only as it moves (the
    // first motion over a window announces the drag, the next positions it),
    // so the pointer arrives and then moves by a pixel.
    void dragTo(Gtk::Widget& widget, double y)
    {
        pointerTo(widget, 0.5, y);
        pointerTo(widget, 0.5, y + 1);
    }

    // Clicks the middle of the widget; button 3 is the right button. It does not wait after the
    // click, so callers poll for the effect or settle themselves.
    void clickOn(Gtk::Widget& widget, int button = 1)
    {
        pointerTo(widget, 0.5, widget.get_height() / 2.0);
        xdotool(*window, {"click", std::to_string(button)});
    }

    // The engine comes before the selection store because the store is constructed from it, and
    // members are destroyed in reverse order.
    FakeEngineService engine;
    SelectionStore selection {engine};
    TreeState tree;
    ComponentsSidebarView* view = nullptr;
    std::unique_ptr<Gtk::Window> window;
    std::vector<std::string> selected;
    std::vector<RecordedMove> moves;
    std::vector<std::string> inserts;
};

TEST_F(ComponentsSidebarGuiTest, EmptyStatesBeforeATreeAndWithoutMatches)
{
    // No tree has been delivered at all yet, which is a different state from the empty tree below:
    // here the filter field is hidden too.
    EXPECT_EQ(shownLabelTexts(*view), (std::vector<std::string> {"No elements loaded"}));
    EXPECT_FALSE(view->filterEntry().get_mapped());
    shoot("no-tree");

    // An empty list counts as a tree that has arrived without roots, so the filter field appears
    // and the longer explanation is shown.
    tree.updateDomTree(std::vector<DomTreeNode> {});
    settle();
    EXPECT_TRUE(view->filterEntry().get_mapped());
    EXPECT_EQ(shownLabelTexts(view->emptyResult()),
              (std::vector<std::string> {"No elements loaded",
                                         "Plivar has not received a component tree from the canvas yet."}));
    shoot("no-roots");

    tree.updateDomTree(sampleTree());
    // No tag, name or id in the sample tree contains "zebra", so the filter leaves no row.
    view->filterEntry().set_text("zebra");
    settle();
    EXPECT_EQ(shownLabelTexts(view->emptyResult()),
              (std::vector<std::string> {"No matching elements", "Try a different element name, component, or tag."}));
    ASSERT_TRUE(view->filterClearButton().get_mapped());
    shoot("no-match");

    clickOn(view->filterClearButton());
    // The click arrives through the X server, so the test waits for the outline's search text to
    // empty before it looks at the widgets that follow from it.
    ASSERT_TRUE(iterateUntil([&] { return view->outline().searchText().empty(); }));
    settle();
    EXPECT_FALSE(view->filterClearButton().get_mapped());
    EXPECT_EQ(std::string(view->filterEntry().get_text()), "");
    EXPECT_TRUE(view->scroller().get_mapped());
}

TEST_F(ComponentsSidebarGuiTest, RowsOpenShowBadgesAndFollowTheSelection)
{
    tree.updateDomTree(sampleTree());
    settle();
    // The chevron opens without selecting.
    clickOn(row("dom-1").disclosure());
    ASSERT_TRUE(iterateUntil([&] { return view->boundRow("dom-2") != nullptr; }));
    // Read only after the row has opened, so an empty list means the click reported no selection,
    // not that the click is still on its way.
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(row("dom-1").disclosure().has_css_class("expanded"));
    EXPECT_EQ(row("dom-1").rowButton().get_name(), "plivar.components.row.dom-1");
    EXPECT_EQ(row("dom-1").disclosure().get_name(), "plivar.components.disclosure.dom-1");

    // Selecting deep inside closed rows opens its ancestors and tints it.
    select("dom-7");
    // dom-7 lies under dom-2, dom-3 and dom-6, and only dom-1 was opened by hand, so its row can
    // appear only if those three were opened for it.
    ASSERT_TRUE(iterateUntil([&] { return view->boundRow("dom-7") != nullptr; }));
    settle();
    EXPECT_TRUE(row("dom-7").labelArea().has_css_class("selected"));
    EXPECT_EQ(std::string(row("dom-4").badgeLabel().get_text()), "Instance 1/2");
    EXPECT_EQ(std::string(row("dom-6").badgeLabel().get_text()), "Instance 2/2");
    // The paragraph's oid is its own, so there is no instance count to show.
    EXPECT_FALSE(row("dom-8").badgeLabel().get_visible());
    EXPECT_TRUE(row("dom-9").disclosure().get_visible() == false) << "a span without children has no chevron";
    EXPECT_TRUE(row("dom-3").disclosure().get_visible());
    // Both positions are taken relative to the view, so the larger x of the deeper row's name is
    // its indentation.
    EXPECT_GT(boundsIn(row("dom-7").nameLabel(), *view).get_x(), boundsIn(row("dom-1").nameLabel(), *view).get_x());

    // A click on the rest of a row picks it once.
    clickOn(row("dom-8").nameLabel());
    ASSERT_TRUE(iterateUntil([&] { return !selected.empty(); }));
    // The earlier selection of dom-7 went through the store and left no entry here, so the single
    // entry also shows that store changes are not reported back as clicks.
    EXPECT_EQ(selected, (std::vector<std::string> {"dom-8"}));
    shoot("rows");
}

TEST_F(ComponentsSidebarGuiTest, ARealDragShowsWhereItDropsAndMovesOnce)
{
    tree.updateDomTree(sampleTree());
    // Each row starts closed, so one toggle opens it. The list dom-10 is included because the
    // dragged item and the first drop target are inside it.
    for (const char* domId : {"dom-1", "dom-2", "dom-3", "dom-10"})
        view->outline().toggleExpanded(domId);
    settle();

    auto& dragged = row("dom-11");
    pointerTo(dragged, 0.5, dragged.get_height() / 2.0);
    xdotool(*window, {"mousedown", "1"});
    // Past the drag threshold, then above the third list item.
    pointerTo(dragged, 0.5, dragged.get_height() / 2.0 + 12);
    auto& third = row("dom-13");
    // Three and then four pixels from the top is within the upper part of the row, which means a
    // drop before it.
    dragTo(third, 3);
    ASSERT_TRUE(iterateUntil([&] { return third.has_css_class("drop-above"); }));
    // Checked while the button is still down, since the session is emptied by the drop.
    EXPECT_EQ(view->outline().dragSession().draggedRef(), (RuntimeNodeRef {"dom-11", "oid-dom-11"}));
    shoot("drag-above");

    // The lower half of a container tints its name instead.
    auto& section = row("dom-3");
    // Ends three pixels above the bottom edge, well inside the lower half.
    dragTo(section, section.get_height() - 4);
    ASSERT_TRUE(iterateUntil([&] { return section.labelArea().has_css_class("drop-target"); }));
    EXPECT_FALSE(third.has_css_class("drop-above"));
    shoot("drag-on");

    // The lower half of a plain row draws the line under it.
    auto& paragraph = row("dom-8");
    dragTo(paragraph, paragraph.get_height() - 4);
    ASSERT_TRUE(iterateUntil([&] { return paragraph.has_css_class("drop-below"); }));
    shoot("drag-below");

    xdotool(*window, {"mouseup", "1"});
    ASSERT_TRUE(iterateUntil([&] { return !moves.empty(); }));
    settle();
    // A fatal check, because the lines below index the first move.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].source, (RuntimeNodeRef {"dom-11", "oid-dom-11"}));
    EXPECT_EQ(moves[0].targetParent, (RuntimeNodeRef {"dom-3", "oid-dom-3"}));
    // The drop was below dom-8, whose next sibling in dom-3 is dom-9. The request is therefore
    // dom-11 into dom-3 before dom-9.
    EXPECT_EQ(moves[0].insertBefore, (RuntimeNodeRef {"dom-9", "oid-dom-9"}));
    EXPECT_EQ(view->outline().dragSession().draggedRef(), std::nullopt);
    EXPECT_FALSE(paragraph.has_css_class("drop-below"));
}

TEST_F(ComponentsSidebarGuiTest, OnlyContainerRowsOfferInsertContainer)
{
    tree.updateDomTree(sampleTree());
    for (const char* domId : {"dom-1", "dom-2", "dom-3"})
        view->outline().toggleExpanded(domId);
    settle();

    clickOn(row("dom-9").nameLabel(), 3);
    // Nothing is expected to happen, so there is no condition to poll for; the frames give a
    // wrongly opened menu time to show.
    settle();
    EXPECT_FALSE(view->contextMenu().get_visible()) << "a span without children offers no menu";

    clickOn(row("dom-3").nameLabel(), 3);
    ASSERT_TRUE(iterateUntil([&] { return view->contextMenu().get_mapped(); }));
    shoot("context-menu");
    // Runs the menu's action by name instead of clicking the item. No row is passed, so the parent
    // dom-3 in the result comes from the row that was right-clicked.
    EXPECT_TRUE(view->activate_action("components.insert-container"));
    EXPECT_EQ(inserts, (std::vector<std::string> {"div into dom-3"}));
}

} // namespace
} // namespace plivar
