/*
 * Runs the outline on a small page and checks its rows, search, selection following, change signal
 * and drag and drop. Expected rows are written as "domId@depth" in display order, so a single
 * string covers filtering, expansion and nesting. Search and expansion are separate state: a
 * search opens rows for display without touching the stored set of expanded ids. A drag runs
 * through beginDrag, dropHovered and performDrop in that order, and the resulting move reaches the
 * owner only when pending events run.
 */
#include "ComponentTreeFixture.hpp"

namespace plivar {
namespace {

using namespace component_tree_test;
using namespace std::chrono_literals;

// body                          dom-1
//   main "Shell"                dom-2
//     section "Band"            dom-3
//       h2 (Heading)            dom-4
//       div "ProductCard"       dom-5
//         p (Paragraph)         dom-6
//       li (List Item)          dom-7
//     div (Container)           dom-8
//   textarea (Text Area)        dom-9
std::vector<DomTreeNode> pageTree()
{
    // The shape matters to many tests: dom-3 has a matching, a non-matching and again a matching
    // child for the search "I", and dom-6 has four ancestors. A change here alters most expected
    // row strings.
    return {element("dom-1", "body",
                    {element("dom-2", "main",
                             {element("dom-3", "section",
                                      {element("dom-4", "h2"),
                                       element("dom-5", "div", {element("dom-6", "p")}, "ProductCard"),
                                       element("dom-7", "li")},
                                      "Band"),
                              element("dom-8", "div")},
                             "Shell"),
                     element("dom-9", "textarea")})};
}

class OutlineTest : public ComponentTreeTest {
protected:
    void SetUp() override { tree.updateDomTree(pageTree()); }
};

TEST_F(OutlineTest, FiltersAndFlattensByLabel)
{
    struct Case {
        std::string search;
        std::vector<std::string> expanded;
        std::string rows;
    };
    // Each case gives the search, the rows opened beforehand and the rows expected. With no search
    // and nothing opened, only the root is shown.
    const std::vector<Case> cases {
        {"", {}, "dom-1@0"},
        {"", {"dom-1", "dom-2"}, "dom-1@0 dom-2@1 dom-3@2 dom-8@2 dom-9@1"},
        // Closed rows open during a search; a match keeps its whole subtree.
        {"cArD", {}, "dom-1@0 dom-2@1 dom-3@2 dom-5@3 dom-6@4"},
        // Only the label is searched: a tag with a friendly name is found by that name.
        {"heading", {}, "dom-1@0 dom-2@1 dom-3@2 dom-4@3"},
        {"h2", {}, ""},
        {"div", {}, ""},
        {"container", {}, "dom-1@0 dom-2@1 dom-8@2"},
        // A space is a character of the query.
        {" ", {}, "dom-1@0 dom-2@1 dom-3@2 dom-7@3 dom-9@1"},
        // A matching parent shows all its children, matching or not.
        {"band", {}, "dom-1@0 dom-2@1 dom-3@2 dom-4@3 dom-5@3 dom-6@4 dom-7@3"},
        {"BODY", {}, "dom-1@0 dom-2@1 dom-3@2 dom-4@3 dom-5@3 dom-6@4 dom-7@3 dom-8@2 dom-9@1"},
    };
    for (const auto& entry : cases) {
        // A new outline for each case, so neither search text nor expansion carries over from the
        // one before.
        auto& outline = makeOutline();
        for (const auto& domId : entry.expanded)
            outline.toggleExpanded(domId);
        outline.setSearchText(entry.search);
        EXPECT_EQ(describe(outline.rows()), entry.rows) << "search \"" << entry.search << "\"";
        // The rows kept by the outline must equal a fresh computation, which would catch a change
        // that forgot to refresh them.
        EXPECT_EQ(outline.rows(), outline.visibleRows());
        // Searching must leave the stored expansion exactly as the toggles set it, even where
        // closed rows were shown open.
        EXPECT_EQ(outline.expandedDomIds(), std::set<std::string>(entry.expanded.begin(), entry.expanded.end()));
    }
}

TEST_F(OutlineTest, RowsNameTheirParentAndNextSurvivingSibling)
{
    auto& outline = makeOutline();
    // Matches Heading, List Item and Container. ProductCard and Paragraph have no "i", so dom-5
    // and its child drop out.
    outline.setSearchText("I");
    ASSERT_EQ(describe(outline.rows()), "dom-1@0 dom-2@1 dom-3@2 dom-4@3 dom-7@3 dom-8@2");
    EXPECT_EQ(row("dom-1").parentRef, std::nullopt);
    EXPECT_EQ(row("dom-4").parentRef, ref("dom-3"));
    // dom-5 is hidden by the search: the heading's next sibling is the list item.
    EXPECT_EQ(row("dom-4").nextSiblingRef, ref("dom-7"));
    EXPECT_EQ(row("dom-7").nextSiblingRef, std::nullopt);
    // The child ids are those that survive the search, so dom-5 is missing here and comes back
    // once the search is cleared.
    EXPECT_EQ(row("dom-3").childDomIds, (std::vector<std::string> {"dom-4", "dom-7"}));
    // The node in a row carries no subtree. Children are known through childDomIds alone.
    EXPECT_TRUE(row("dom-3").node.children.empty());

    outline.setSearchText("");
    outline.toggleExpanded("dom-1");
    outline.toggleExpanded("dom-2");
    outline.toggleExpanded("dom-3");
    // With the search gone, dom-5 stands between the two again and becomes the next sibling of
    // dom-4.
    EXPECT_EQ(row("dom-4").nextSiblingRef, ref("dom-5"));
    EXPECT_EQ(row("dom-3").childDomIds, (std::vector<std::string> {"dom-4", "dom-5", "dom-7"}));
}

TEST_F(OutlineTest, ClearingTheSearchRestoresTheOpenRows)
{
    auto& outline = makeOutline();
    outline.toggleExpanded("dom-1");
    // Finds dom-6 by its label and opens the path to it for display, although only dom-1 is in the
    // stored set.
    outline.setSearchText("paragraph");
    // The chevron of a row changes the stored state only.
    outline.toggleExpanded("dom-2");
    EXPECT_EQ(describe(outline.rows()), "dom-1@0 dom-2@1 dom-3@2 dom-5@3 dom-6@4");
    // Now the toggle made during the search shows: dom-1 and dom-2 are open, and dom-3 is closed
    // because only the search had opened it.
    outline.setSearchText("");
    EXPECT_EQ(describe(outline.rows()), "dom-1@0 dom-2@1 dom-3@2 dom-8@2 dom-9@1");
    outline.toggleExpanded("dom-2");
    EXPECT_EQ(describe(outline.rows()), "dom-1@0 dom-2@1 dom-9@1");
}

TEST_F(ComponentTreeTest, ShowsWhatTheTreeAndSearchLeave)
{
    auto& outline = makeOutline();
    EXPECT_EQ(outline.content(), ComponentTree::Content::noTree);

    // An empty list differs from no tree: it means that a tree was received without elements and
    // gets its own message.
    tree.updateDomTree(std::vector<DomTreeNode> {});
    EXPECT_EQ(outline.content(), ComponentTree::Content::emptyResult);
    EXPECT_EQ(outline.emptyResultText(),
              (ComponentTree::EmptyResultText {"No elements loaded",
                                               "Plivar has not received a component tree from the canvas yet."}));

    tree.updateDomTree(pageTree());
    EXPECT_EQ(outline.content(), ComponentTree::Content::rows);
    // The same content state as for an empty tree, but the text now depends on there being
    // elements to search.
    outline.setSearchText("nothing like this");
    EXPECT_EQ(outline.content(), ComponentTree::Content::emptyResult);
    EXPECT_EQ(outline.emptyResultText(),
              (ComponentTree::EmptyResultText {"No matching elements",
                                               "Try a different element name, component, or tag."}));

    // Losing the tree wins over the search text that is still set.
    tree.updateDomTree(std::nullopt);
    EXPECT_EQ(outline.content(), ComponentTree::Content::noTree);
}

TEST_F(OutlineTest, FollowsTheSelectionByOpeningItsAncestorsAndScrollingOnce)
{
    auto& outline = makeOutline();
    std::vector<std::string> scrolls;
    // Connected before the selection is made, so no request can be missed.
    outline.scrollRequested.connect([&](const std::string& domId) { scrolls.push_back(domId); });

    select("dom-6");
    // The four ancestors are opened at once, while the scroll comes later. The element itself is
    // not expanded.
    EXPECT_EQ(outline.expandedDomIds(), (std::set<std::string> {"dom-1", "dom-2", "dom-3", "dom-5"}));
    EXPECT_TRUE(outline.rowIndex("dom-6"));
    // The scroll is due exactly 100 ms after the selection: nothing at 99 ms, one request at 100
    // ms.
    clock.advance(99ms);
    EXPECT_TRUE(scrolls.empty());
    clock.advance(1ms);
    EXPECT_EQ(scrolls, (std::vector<std::string> {"dom-6"}));
    // A further second shows that the request does not repeat.
    clock.advance(1s);
    EXPECT_EQ(scrolls.size(), 1u);

    // Selecting nothing leaves the outline as it is.
    selection.clearSelection();
    clock.advance(1s);
    EXPECT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(outline.expandedDomIds().size(), 4u);
}

TEST_F(OutlineTest, FollowsNeitherTheFirstSelectionNorWhileNoRowsAreShown)
{
    // Selected before the outline exists, so there is no change for it to follow and nothing
    // opens.
    select("dom-6");
    auto& outline = makeOutline();
    std::vector<std::string> scrolls;
    outline.scrollRequested.connect([&](const std::string& domId) { scrolls.push_back(domId); });
    clock.advance(1s);
    EXPECT_TRUE(outline.expandedDomIds().empty());

    // With no rows on display a new selection is ignored altogether: no ancestor is opened and no
    // scroll is queued.
    outline.setSearchText("no such element");
    select("dom-4");
    clock.advance(1s);
    EXPECT_TRUE(outline.expandedDomIds().empty());
    EXPECT_TRUE(scrolls.empty());
}

// Guards against an endless loop when ids repeat and the parent map has a cycle.
TEST_F(ComponentTreeTest, AncestorWalksStopAtARepeatedDomId)
{
    // dom-1 occurs twice, so each of dom-1 and dom-2 is the other's parent
    // in the index.
    tree.updateDomTree(std::vector<DomTreeNode> {
        element("dom-1", "div", {element("dom-2", "div", {element("dom-1", "div")})}),
        element("dom-3", "div"),
    });
    auto& outline = makeOutline();
    select("dom-2");
    // The walk goes from dom-2 to its parent dom-1, whose parent is dom-2 again, and ends there.
    // Only dom-1 is opened.
    EXPECT_EQ(outline.expandedDomIds(), (std::set<std::string> {"dom-1"}));

    // Drop validation walks the same map.
    outline.beginDrag(row("dom-3"), this);
    // Checking that dom-2 does not lie inside the dragged dom-3 climbs through the same cycle and
    // must also end. An offset of 1 in a row 20 high is near the top, hence "above".
    EXPECT_EQ(outline.dropHovered(row("dom-2"), 1, 20, this), TreeDropPosition::above);
}

TEST_F(OutlineTest, PicksRowsAndInsertsContainersOnlyIntoContainers)
{
    auto& outline = makeOutline();
    // "Body" contains an "o", and a matching parent keeps its whole subtree, so all rows are shown
    // without expanding any.
    outline.setSearchText("o");
    // The outline just reports the pick through onSelectNode. The fixture records it and does not
    // select, so the selection store stays empty.
    outline.selectNode("dom-4");
    EXPECT_EQ(selected, (std::vector<std::string> {"dom-4"}));
    EXPECT_TRUE(selection.selectedDomId() == std::nullopt) << "the owner selects, not the outline";

    outline.insertContainer(row("dom-3"));
    // A textarea without children is no container, so this call is ignored and only the first one
    // is recorded.
    outline.insertContainer(row("dom-9"));
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].first, "div");
    EXPECT_EQ(inserts[0].second, ref("dom-3"));
}

TEST_F(OutlineTest, AnnouncesEveryChangeItShows)
{
    auto& outline = makeOutline();
    int changes = 0;
    outline.changed.connect([&] { ++changes; });
    outline.toggleExpanded("dom-1");
    outline.setSearchText("x");
    // Setting the same text again changes nothing and is not announced.
    outline.setSearchText("x");
    // Scope summaries feed the row badges, so they count as a change although the rows stay the
    // same.
    tree.updateTemplateScopeSummaries({TemplateScopeSummary {.oid = "oid-dom-2", .kind = "repeated"}});
    // One for the toggle, one for the first search and one for the scopes.
    EXPECT_EQ(changes, 3);
}

TEST(RowSplice, ReplacesOnlyTheRowsBetweenEqualEnds)
{
    auto rows = [](std::vector<std::string> ids) {
        std::vector<VisibleTreeRow> result;
        for (auto& id : ids)
            result.push_back(VisibleTreeRow {.node = element(id, "div")});
        return result;
    };
    // Same element with another depth. Rows are compared with their depth, so this one counts as
    // changed.
    auto changedRow = rows({"b"});
    changedRow[0].depth = 3;
    struct Case {
        std::vector<VisibleTreeRow> before;
        std::vector<VisibleTreeRow> after;
        std::optional<RowSplice> splice;
    };
    // A splice is the first differing row, the number of rows removed and the number inserted.
    // From a, d to a, b, c, d the common ends are a and d, which gives 1, 0, 2. Equal lists give
    // no splice.
    const std::vector<Case> cases {
        {rows({"a", "b", "c"}), rows({"a", "b", "c"}), std::nullopt},
        {rows({}), rows({"a", "b"}), RowSplice {0, 0, 2}},
        {rows({"a", "d"}), rows({"a", "b", "c", "d"}), RowSplice {1, 0, 2}},
        {rows({"a", "b", "c", "d"}), rows({"a", "d"}), RowSplice {1, 2, 0}},
        {rows({"a", "b", "c"}), {rows({"a"})[0], changedRow[0], rows({"c"})[0]}, RowSplice {1, 1, 1}},
        {rows({"a", "b"}), rows({"c"}), RowSplice {0, 2, 1}},
        // Repeated rows: the ends may not overlap.
        {rows({"a", "a"}), rows({"a", "a", "a"}), RowSplice {2, 0, 1}},
    };
    // In the last case two rows match from the front and two would match from the back. The back
    // may not reuse rows already counted, so the result is one insertion at 2.
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(rowSplice(cases[index].before, cases[index].after), cases[index].splice) << "case " << index;
}

// -- Drops -----------------------------------------------------------------------------

class DropTest : public OutlineTest {
protected:
    void SetUp() override
    {
        // Loads the page first, because the rows to be expanded come from it.
        OutlineTest::SetUp();
        makeOutline();
        // Opens the path down to dom-4, dom-5 and dom-7, the rows these tests drag and drop on.
        for (const char* domId : {"dom-1", "dom-2", "dom-3"})
            outline->toggleExpanded(domId);
    }

    // Two distinct addresses that serve purely as identities of a drag. They are never
    // dereferenced here.
    const void* ourDrag = &clock;
    const void* otherDrag = &engine;
};

TEST_F(DropTest, ATakenDropClearsItsStateAndMovesOnceAfterReturning)
{
    outline->beginDrag(row("dom-4"), ourDrag);
    EXPECT_EQ(outline->dragSession().draggedRef(), ref("dom-4"));
    // An offset of 3 in a row 30 high is near the top, so the drop goes above dom-7.
    EXPECT_EQ(outline->dropHovered(row("dom-7"), 3, 30, ourDrag), TreeDropPosition::above);
    EXPECT_EQ(outline->dropPosition("dom-7"), TreeDropPosition::above);

    EXPECT_TRUE(outline->performDrop(row("dom-7"), ourDrag, "dom-4"));
    // The drag and the hover mark are cleared within performDrop, before the move is delivered.
    EXPECT_EQ(outline->dragSession().draggedRef(), std::nullopt);
    EXPECT_EQ(outline->dropPosition("dom-7"), std::nullopt);
    EXPECT_TRUE(moves.empty()) << "the move waits until the drop handler has returned";
    // Delivers the queued move, as the event loop would after the drop handler.
    runPendingEvents();
    // Dropping above dom-7 means the parent of dom-7, which is dom-3, with dom-7 as the element to
    // insert before.
    EXPECT_EQ(moves, (std::vector<RecordedMove> {{ref("dom-4"), ref("dom-3"), ref("dom-7")}}));
}

TEST_F(DropTest, RefusedDropsMoveNothingAndStillClearTheirState)
{
    // The last hover found no valid position.
    outline->beginDrag(row("dom-4"), ourDrag);
    // An element cannot be dropped on itself, so the hover gives no position and the drop after it
    // is refused.
    EXPECT_EQ(outline->dropHovered(row("dom-4"), 3, 30, ourDrag), std::nullopt);
    EXPECT_FALSE(outline->performDrop(row("dom-4"), ourDrag, "dom-4"));
    EXPECT_EQ(outline->dragSession().draggedRef(), std::nullopt);

    // A hover that left the row.
    outline->beginDrag(row("dom-4"), ourDrag);
    outline->dropHovered(row("dom-7"), 3, 30, ourDrag);
    // Leaving the row removes its position, so a drop there is refused although the hover before
    // was valid.
    outline->dropExited("dom-7");
    EXPECT_FALSE(outline->performDrop(row("dom-7"), ourDrag, "dom-4"));

    runPendingEvents();
    EXPECT_TRUE(moves.empty());
}

TEST_F(DropTest, OnlyThisOutlinesOwnDragDrops)
{
    // A drag that ended elsewhere leaves nothing behind for a later drop.
    outline->beginDrag(row("dom-4"), ourDrag);
    // Ending the drag forgets the dragged element, so the later hover and drop with another drag
    // object find nothing to work with.
    outline->endDrag();
    EXPECT_EQ(outline->dragSession().draggedRef(), std::nullopt);
    EXPECT_EQ(outline->dropHovered(row("dom-7"), 3, 30, otherDrag), std::nullopt);
    EXPECT_FALSE(outline->performDrop(row("dom-7"), otherDrag, "dom-4"));

    // Text from another application during our drag: another drag object.
    outline->beginDrag(row("dom-4"), ourDrag);
    // The drag object is compared with the one given to beginDrag, so a foreign one gets no
    // position even while our own drag is running.
    EXPECT_EQ(outline->dropHovered(row("dom-7"), 3, 30, otherDrag), std::nullopt);
    EXPECT_FALSE(outline->performDrop(row("dom-7"), otherDrag, "dom-4"));

    // Our drag object, but text that is not the dragged element's.
    outline->beginDrag(row("dom-4"), ourDrag);
    // The hover passes because it sees the drag object alone. The text is checked later, by
    // performDrop.
    EXPECT_EQ(outline->dropHovered(row("dom-7"), 3, 30, ourDrag), TreeDropPosition::above);
    EXPECT_FALSE(outline->performDrop(row("dom-7"), ourDrag, "dom-5"));
    // The refused drop ends the session as well, so a new beginDrag is needed before the next
    // drop.
    EXPECT_EQ(outline->dragSession().draggedRef(), std::nullopt);

    // Moves are delivered through the event queue, so without running it a move queued by mistake
    // would go unnoticed.
    runPendingEvents();
    EXPECT_TRUE(moves.empty());
}

} // namespace
} // namespace plivar
