// The History tab drawn for real on a private X display over a real editing
// store whose engine is a fake: the empty state, a timeline with a current
// row, a folded row, undone rows and Session Start, the busy state, and the
// details popovers of a checkpoint and of Session Start.
// Screenshots: plivar-history-*.png in the build's test-screenshots.

#include "SidebarGuiFixture.hpp"

#include "Plivar/Views/Sidebar/HistoryDetailsViewport.hpp"
#include "Plivar/Views/Sidebar/HistorySidebarView.hpp"
#include "Plivar/Views/Sidebar/HistoryTimelineRowView.hpp"
#include "Support/Strings.hpp"

namespace plivar {
namespace {

using namespace view_test;

// The store behind the view is real, but the view's callbacks only append to a list of calls.
// Clicking redo or a row therefore never moves the history, and a test that wants the cursor to
// move calls the store itself. Showing the view is a separate step so that a test can build up its
// history first.
class HistorySidebarGuiTest : public SidebarGuiTest {
protected:
    void show()
    {
        view = Gtk::make_managed<HistorySidebarView>(HistorySidebarWiring {
            .editingStore = *store,
            .projectSessionStore = session,
            .onUndo = [this] { calls.push_back("undo"); },
            .onRedo = [this] { calls.push_back("redo"); },
            .onJumpToCursor = [this](std::int64_t cursor) { calls.push_back("jump " + std::to_string(cursor)); },
            .onOpenFile = [this](const std::string& path, std::int64_t line, std::int64_t) {
                calls.push_back("open " + path + ":" + std::to_string(line));
            },
        });
        present(*view, 640);
    }

    // Takes the widget to draw because a popover has a surface of its own and would be missing
    // from a picture of the window.
    void shoot(Gtk::Widget& widget, const std::string& name)
    {
        ASSERT_TRUE(waitForFrames(*gtkWindow, 4));
        EXPECT_TRUE(savePng(widget, screenshotPath("plivar-history-" + name)));
    }

    // Rows are looked up by automation id and polled for, since a row is found only after the list
    // has bound it.
    HistoryTimelineRowView& row(const std::string& automationID)
    {
        HistoryTimelineRowView* found = nullptr;
        EXPECT_TRUE(iterateUntil([&] { return (found = view->boundRow(automationID)) != nullptr; }))
            << automationID;
        return *found;
    }

    // Saved edits of app/page.tsx: three class edits of the card, a text
    // edit of the title that adds a line, then one undo.
    void buildHistory()
    {
        // The starting text has an ampersand and tags in it, so the sources shown in the details
        // contain characters that are special in markup.
        writeProjectFile("app/page.tsx", "<div className=\"p-1\">\n  <h1>Old & <b>bold</b></h1>\n</div>\n");
        place("card", "app/page.tsx");
        place("title", "app/page.tsx");
        // The debounce fires inside the loop, so each padding is saved as a checkpoint of its own
        // instead of the three merging into one.
        for (const auto* padding : {"p-2", "p-3", "p-4"}) {
            rewriteOn("applyEdit", "app/page.tsx",
                      std::string("<div className=\"") + padding + "\">\n  <h1>Old & <b>bold</b></h1>\n</div>\n");
            enqueue(classEdit("card", "p-1", padding));
            fireDebounce();
        }
        // The text edit only adds a line.
        rewriteOn("applyTextEdit", "app/page.tsx",
                  "<div className=\"p-4\">\n  <h1>Old & <b>bold</b></h1>\n  <p>More</p>\n</div>\n");
        // The diff comes from the rewritten file, not from these words: the details test finds the
        // added paragraph in it, not "New".
        enqueue(EditAction::TextEdit {"title", "Old", "New"});
        fireDebounce();
        // Three class edits and one text edit make four entries.
        ASSERT_EQ(store->sessionHistory().entries().size(), 4u);
        store->undo();
        settle();
        // The cursor counts the applied entries, so after one undo it is 3: entry 3 is current,
        // entry 4 is undone, and both undo and redo are possible.
        ASSERT_EQ(store->sessionHistory().cursor(), 3u);
    }

    // Null until show() has run, and owned by the window after that.
    HistorySidebarView* view = nullptr;
    std::vector<std::string> calls;
};

TEST_F(HistorySidebarGuiTest, WithoutCheckpointsOnlyTheEmptyTextShows)
{
    show();
    // The whole list of visible labels is compared, so any other text on the empty tab would fail
    // the test.
    EXPECT_EQ(shownLabelTexts(*view), (std::vector<std::string> {"No edit history"}));
    EXPECT_FALSE(view->undoButton().get_mapped());
    shoot(*gtkWindow, "empty");
}

TEST_F(HistorySidebarGuiTest, TheTimelineShowsTheCurrentFoldedUndoneAndStartRows)
{
    buildHistory();
    show();
    EXPECT_TRUE(view->undoButton().get_sensitive());
    EXPECT_TRUE(view->redoButton().get_sensitive());
    EXPECT_EQ(view->undoButton().get_name(), "plivar.history.undo");

    // The number in a row's id is the cursor position that the row stands for, with 0 for the
    // state before the first edit.
    auto& undone = row("plivar.history.entry.4");
    auto& current = row("plivar.history.entry.3");
    auto& folded = row("plivar.history.entry.2");
    auto& start = row("plivar.history.entry.0");
    EXPECT_TRUE(undone.has_css_class("upcoming"));
    EXPECT_DOUBLE_EQ(undone.get_opacity(), 0.6);
    EXPECT_TRUE(current.has_css_class("current"));
    // Entries 1 and 2 are class edits of the same card and share one row, which goes by the newer
    // number, 2. Entry 3 is the same kind of edit but is the current one and keeps its own row.
    EXPECT_EQ(std::string(folded.titleLabel().get_text()), "2x Classes Updated on Element");
    EXPECT_TRUE(folded.has_css_class("applied"));
    EXPECT_EQ(std::string(start.titleLabel().get_text()), "Session Start");
    EXPECT_TRUE(start.marker().has_css_class("secondary"));
    // Rows stack newest first.
    EXPECT_LT(boundsIn(undone, *view).get_y(), boundsIn(current, *view).get_y());
    EXPECT_LT(boundsIn(folded, *view).get_y(), boundsIn(start, *view).get_y());
    shoot(*gtkWindow, "timeline");

    click(folded.mainButton());
    click(start.mainButton());
    click(view->redoButton());
    // The folded row jumps to its newest entry, 2. These clicks were only recorded, so the store's
    // cursor is still 3 for the part below.
    EXPECT_EQ(calls, (std::vector<std::string> {"jump 2", "jump 0", "redo"}));

    // While a history operation runs every control waits.
    auto held = engine.fake.restoreFilesReplies.holdNext();
    store->undo();
    ASSERT_TRUE(iterateUntil([&] { return store->isHistoryOperationInProgress(); }));
    // Lets the view redraw for the busy state that the store has already entered.
    runPendingEvents();
    EXPECT_FALSE(view->undoButton().get_sensitive());
    EXPECT_FALSE(view->redoButton().get_sensitive());
    EXPECT_FALSE(row("plivar.history.entry.3").mainButton().get_sensitive());
    EXPECT_FALSE(row("plivar.history.entry.0").detailsButton().get_sensitive());
    // Answers the held restore so that the undo finishes before the fixture is taken down.
    held.resolve(editing_test::okResult());
    settle();
}

TEST_F(HistorySidebarGuiTest, DetailsShowTheCheckpointsFilesAndOneOpenPopoverAtATime)
{
    buildHistory();
    show();
    auto& undone = row("plivar.history.entry.4");
    click(undone.detailsButton());
    ASSERT_TRUE(iterateUntil([&] { return undone.popover().get_mapped(); }));
    auto* details = undone.detailsViewport();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(undone.popover().badgeTitles(), (std::vector<std::string> {"Saved"}));
    const auto texts = shownLabelTexts(*details);
    for (const std::string expected : {"Text Edited in Element", "Changed File", "1 file", "app/page.tsx", "L3",
                                       "Added", "No content", "<p>More</p>"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected << " in " << joined(texts, "|");
    // One changed file gives one button, and the next step relies on there being a first one.
    ASSERT_EQ(details->openButtons().size(), 1u);
    shoot(undone.popover(), "details");
    click(*details->openButtons().front());
    // The card shows the path relative to the project, while the callback gets it with the project
    // directory in front.
    EXPECT_EQ(calls, (std::vector<std::string> {"open " + projectDir + "/app/page.tsx:3"}));

    // The current class edit's card is a modification of one line.
    auto& current = row("plivar.history.entry.3");
    click(current.detailsButton());
    // Waits for both halves of the switch, since the new popover may open and the old one close on
    // different turns of the loop.
    ASSERT_TRUE(iterateUntil([&] { return current.popover().get_mapped() && !undone.popover().get_visible(); }));
    const auto modified = shownLabelTexts(*current.detailsViewport());
    // Entry 3 is the third padding, so its diff runs from p-3 to p-4 and does not go back to the
    // original p-1.
    for (const std::string expected : {"Modified", "<div className=\"p-3\">", "<div className=\"p-4\">"})
        EXPECT_NE(std::find(modified.begin(), modified.end(), expected), modified.end())
            << expected << " in " << joined(modified, "|");

    // Session Start's popover takes over; the other one closes.
    auto& start = row("plivar.history.entry.0");
    click(start.detailsButton());
    ASSERT_TRUE(iterateUntil([&] { return start.popover().get_mapped() && !current.popover().get_visible(); }));
    EXPECT_EQ(start.popover().badgeTitles(), (std::vector<std::string> {"Start"}));
    EXPECT_EQ(shownLabelTexts(*start.detailsViewport()),
              (std::vector<std::string> {
                  "Session Start",
                  "This restores the original source state from when the current project session began."}));
    // The model must name the same target as the popover on screen, since it decides which one is
    // open.
    EXPECT_TRUE(view->model().isDetailsShown(HistorySessionStartTarget {}));
    shoot(start.popover(), "session-start");

    // A cursor move closes it.
    store->redo();
    settle();
    ASSERT_TRUE(iterateUntil([&] { return !start.popover().get_visible(); }));
    EXPECT_EQ(view->model().detailPopoverTarget(), std::nullopt);
}

TEST_F(HistorySidebarGuiTest, APendingCheckpointSavedUnderAnOpenPopoverTurnsSavedInPlace)
{
    writeProjectFile("app/page.tsx", "<div className=\"p-1\">\n</div>\n");
    place("card", "app/page.tsx");
    rewriteOn("applyEdit", "app/page.tsx", "<div className=\"p-2\">\n</div>\n");
    enqueue(classEdit("card", "p-1", "p-2"));
    // Runs the loop without firing the debounce, so the edit is in the history but not yet saved.
    runPendingEvents();
    ASSERT_TRUE(store->sessionHistory().hasPendingEntries());
    show();

    auto& pending = row("plivar.history.entry.1");
    click(pending.detailsButton());
    ASSERT_TRUE(iterateUntil([&] { return pending.popover().get_mapped(); }));
    EXPECT_EQ(pending.popover().badgeTitles(), (std::vector<std::string> {"Pending"}));
    const auto texts = shownLabelTexts(*pending.detailsViewport());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "This checkpoint does not have a recorded file diff yet."),
              texts.end());

    // Saves the edit while the popover is open, which is the moment this test is about.
    fireDebounce();
    ASSERT_FALSE(store->sessionHistory().hasPendingEntries());
    // The same row widget, its popover still open, now with the saved diff.
    ASSERT_TRUE(iterateUntil([&] { return pending.popover().badgeTitles() == std::vector<std::string> {"Saved"}; }));
    // Comparing addresses shows that the row was updated and not replaced; a new row widget would
    // have taken the open popover away with it.
    EXPECT_EQ(view->boundRow("plivar.history.entry.1"), &pending);
    EXPECT_TRUE(pending.popover().get_visible());
    ASSERT_NE(pending.detailsViewport(), nullptr);
    // One file with one changed line gives one card.
    EXPECT_EQ(pending.detailsViewport()->content().cards.size(), 1u);
}

} // namespace
} // namespace plivar
