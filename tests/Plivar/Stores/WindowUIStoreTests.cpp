/*
 * Checks the window state held by WindowUIStore: flags and columns that notify on real changes,
 * one feedback banner with an optional dismissal delay, and standing notices kept by key. Time is
 * a ManualClock, so a delay runs out just when a test advances it. The show() and advance()
 * helpers also run the event loop, because the dismissal work happens in tasks on that loop. Tests
 * that count notifications use the fixture's counter, which starts at zero and is reset by hand
 * where needed.
 */
#include "Plivar/Stores/WindowUIStore.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace plivar {
namespace {

// The message is derived from the title, so banners with different titles differ as whole values,
// and equal arguments give equal banners. The action stays empty unless a test sets it.
OperationFeedback banner(const std::string& title, OperationFeedback::Tone tone = OperationFeedback::Tone::info)
{
    return {title, "Message for " + title, tone, std::nullopt};
}

// Banner timers run on manual time; the loop is run after every show so the
// dismissal task has started before the clock moves, and drained at the end.
class WindowUIStoreTest : public testing::Test {
protected:
    WindowUIStoreTest() { store->changed.connect([this] { ++changes; }); }
    void TearDown() override
    {
        // The store goes first, so that its remaining task can finish on the loop while the manual
        // clock still exists. A test may already have reset the store; resetting an empty
        // unique_ptr does nothing.
        store.reset();
        runPendingEvents();
    }

    void show(const OperationFeedback& feedback, std::optional<double> seconds)
    {
        store->showOperationFeedback(feedback, seconds);
        runPendingEvents();
    }
    void advance(std::chrono::milliseconds step)
    {
        clock.advance(step);
        runPendingEvents();
    }

    // Declaration order matters here. The clock must exist before ScopedClock refers to it, and
    // the store is created once the manual clock is in use. Destruction runs in reverse, so the
    // clock outlives both.
    ManualClock clock;
    ScopedClock useManualClock {clock};
    std::unique_ptr<WindowUIStore> store = std::make_unique<WindowUIStore>();
    int changes = 0;
};

TEST_F(WindowUIStoreTest, StartsWithTheWindowDefaults)
{
    EXPECT_FALSE(store->isStatusBarVisible());
    EXPECT_TRUE(store->isEditMode());
    EXPECT_EQ(store->columnVisibility(), WindowUIStore::ColumnVisibility::all);
    EXPECT_TRUE(store->showInspector());
    EXPECT_EQ(store->sidebarSection(), SidebarSection::components);
    EXPECT_FALSE(store->isFullScreenWindow());
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
}

TEST_F(WindowUIStoreTest, FlagsNotifyOnlyWhenTheyChange)
{
    store->setStatusBarVisible(true);
    store->setStatusBarVisible(true);
    store->setEditMode(false);
    store->setEditMode(false);
    store->setShowInspector(true);
    store->setSidebarSection(SidebarSection::designSystem);
    store->setSidebarSection(SidebarSection::designSystem);
    store->setFullScreenWindow(true);
    store->setColumnVisibility(WindowUIStore::ColumnVisibility::all);
    // The four are the status bar, edit mode, sidebar section and full screen. Repeated values add
    // nothing, and neither do the inspector and column calls, which pass the values the store
    // starts with.
    EXPECT_EQ(changes, 4);
}

TEST_F(WindowUIStoreTest, SidebarVisibilityFollowsTheColumns)
{
    using Columns = WindowUIStore::ColumnVisibility;
    struct Case {
        Columns columns;
        bool visible;
        Columns afterToggle;
    };
    // The sidebar counts as hidden in doubleColumn as well as in detailOnly. Toggling does not
    // restore the earlier value: automatic becomes doubleColumn, and a second toggle gives all.
    const std::vector<Case> cases = {
        {Columns::all, true, Columns::doubleColumn},
        {Columns::automatic, true, Columns::doubleColumn},
        {Columns::doubleColumn, false, Columns::all},
        {Columns::detailOnly, false, Columns::all},
    };
    for (const auto& testCase : cases) {
        store->setColumnVisibility(testCase.columns);
        EXPECT_EQ(store->isSidebarVisible(), testCase.visible);
        store->toggleSidebar();
        EXPECT_EQ(store->columnVisibility(), testCase.afterToggle);
    }
}

TEST_F(WindowUIStoreTest, ATimedBannerDisappearsWhenItsDelayRunsOut)
{
    show(banner("Saved", OperationFeedback::Tone::success), 2.5);
    EXPECT_EQ(changes, 1);
    // One millisecond short of 2.5 s the banner must still stand; the next step lands exactly on
    // the deadline, which is enough to dismiss it.
    advance(2499ms);
    EXPECT_EQ(store->operationFeedback(), banner("Saved", OperationFeedback::Tone::success));
    advance(1ms);
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(WindowUIStoreTest, ANewerBannerCancelsTheTimerOfTheOneItReplaces)
{
    show(banner("First"), 2.5);
    advance(1s);
    show(banner("Second"), 5.0);
    // Replacing the banner cancels the old timer at once instead of leaving it to expire. First
    // was due at 2.5 s; Second, shown at 1 s with 5 s to run, is due at 6 s, so the advances below
    // check it at 5 s and 6 s.
    EXPECT_EQ(clock.pendingTimerCount(), 1u);

    // The first banner's deadline passes; its timer must not clear the second.
    advance(4s);
    EXPECT_EQ(store->operationFeedback(), banner("Second"));
    advance(1s);
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
}

TEST_F(WindowUIStoreTest, ABannerWithoutDelayStaysUntilReplacedOrDismissed)
{
    show(banner("Timed"), 2.5);
    show(banner("Sticky", OperationFeedback::Tone::warning), std::nullopt);
    // A banner without a delay must still cancel the timer of the one it replaces, or Timed's
    // deadline would remove Sticky.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    advance(1h);
    EXPECT_EQ(store->operationFeedback(), banner("Sticky", OperationFeedback::Tone::warning));

    store->dismissOperationFeedback();
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
    // Dismissing with no banner up must not notify.
    const int before = changes;
    store->dismissOperationFeedback();
    EXPECT_EQ(changes, before);
}

TEST_F(WindowUIStoreTest, ShowingTheSameBannerAgainNotifiesNobodyButRestartsItsTimer)
{
    OperationFeedback withAction = banner("Syntax Error", OperationFeedback::Tone::warning);
    withAction.action = OperationFeedback::Action {"Open in Editor", OperationFeedback::Action::OpenFile {"app/page.tsx", 12, 4}};
    show(withAction, 2.5);
    advance(2s);
    // The first deadline was 2.5 s; showing again at 2 s moves it to 4.5 s. The banner is
    // therefore still up at 4 s and gone half a second later.
    show(withAction, 2.5);
    EXPECT_EQ(changes, 1);
    advance(2s);
    EXPECT_EQ(store->operationFeedback(), withAction);
    advance(500ms);
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
}

TEST_F(WindowUIStoreTest, DismissingCancelsThePendingTimer)
{
    show(banner("One"), 4.0);
    store->dismissOperationFeedback();
    // Lets the cancelled task finish before Two appears. The later ten seconds pass One's
    // four-second deadline, which must not touch Two.
    runPendingEvents();
    show(banner("Two"), std::nullopt);
    advance(10s);
    EXPECT_EQ(store->operationFeedback(), banner("Two"));
}

TEST_F(WindowUIStoreTest, AnUnusableDelayLeavesTheBannerAndItsTimerAlone)
{
    show(banner("Current"), 2.5);
    const int before = changes;
    // The value is checked before anything is replaced or cancelled. The finite ones matter too:
    // -1.0 lies in the past, and 1e300 seconds exceeds what a 64-bit tick count can hold, so a
    // test for finiteness alone would not do.
    for (const double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), -1.0, 1e300}) {
        SCOPED_TRACE(seconds);
        show(banner("Rejected"), seconds);
        EXPECT_EQ(store->operationFeedback(), banner("Current"));
    }
    EXPECT_EQ(changes, before);
    // The clock stood still during the loop, so Current is dismissed at its original 2.5 s, which
    // shows that its timer survived the rejected calls.
    advance(2500ms);
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
}

// A notice that tells the user what to do outlives every banner and timer
// around it: only its own dismissal (or the project's close) takes it away.
TEST_F(WindowUIStoreTest, StandingNoticesStandBesideTheBannerUntilEachIsDismissed)
{
    using Notices = std::vector<WindowUIStore::StandingNotice>;
    store->showStandingNotice("dev-companions", banner("Dev Command Not Started"));
    store->showStandingNotice("font-fallback", banner("Google Font Not Downloaded"));
    EXPECT_EQ(changes, 2);

    // Banners come, replace each other, time out and are closed.
    show(banner("Preview Still Loading"), std::nullopt);
    show(banner("Saved"), 2.5);
    // Passes the 2.5 s of Saved, so a timeout is among the events the notices have to outlive.
    advance(3s);
    show(banner("Page Shows an Error"), std::nullopt);
    store->dismissOperationFeedback();
    EXPECT_EQ(store->operationFeedback(), std::nullopt);
    EXPECT_EQ(store->standingNotices(), (Notices {{"dev-companions", banner("Dev Command Not Started")},
                                                  {"font-fallback", banner("Google Font Not Downloaded")}}));

    // A newer notice under a key takes the old one's place; the same again tells nobody.
    changes = 0;
    store->showStandingNotice("dev-companions", banner("Dev Commands Not Started"));
    store->showStandingNotice("dev-companions", banner("Dev Commands Not Started"));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(store->standingNotice("dev-companions"));
    EXPECT_EQ(*store->standingNotice("dev-companions"), banner("Dev Commands Not Started"));
    // The replacement keeps its position at the front instead of moving to the end behind
    // font-fallback.
    EXPECT_EQ(store->standingNotices().front().key, "dev-companions");

    // Each goes by its own key; one not standing changes nothing.
    store->dismissStandingNotice("dev-companions");
    store->dismissStandingNotice("dev-companions");
    // One replacement and one dismissal since the counter was reset; the second dismissal of the
    // same key finds nothing.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store->standingNotices(), (Notices {{"font-fallback", banner("Google Font Not Downloaded")}}));
    EXPECT_EQ(store->standingNotice("dev-companions"), nullptr);
    store->dismissStandingNotices();
    EXPECT_TRUE(store->standingNotices().empty());
    EXPECT_EQ(changes, 3);
}

TEST_F(WindowUIStoreTest, ATimerThatRunsOutAfterTheStoreIsGoneDoesNothing)
{
    show(banner("Orphan"), 2.5);
    store.reset();
    advance(5s);
    // Destroying the store must leave no timer behind that could later act on freed memory.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace plivar
