/*
 * Drives the application's root object through preview navigations, with fakes standing in for the
 * canvas page, the web view, the engine and the clock, and then checks the session, the navigation
 * store, the event log and the operation feedback. A fixture test typically opens the editor with
 * `showEditor()`, starts a navigation, and plays the canvas's part by hand: bridge messages for a
 * soft navigation, a commit followed by a DOM tree for a page load, debug events for what the web
 * view reports. Timeouts pass when the test advances `clock`, and queued work runs in
 * `runPendingEvents()` or `runUntil()`, so expectations come after both. The id of the running
 * navigation ties messages to it and is cleared on completion, so tests read it right after the
 * request. The URL helper cases at the end call static functions and need no fixture.
 */
#include "AppStateTestHarness.hpp"
#include "DiagnosticLogFile.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Fakes/FakeCanvasWebView.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Models/SavedProjectView.hpp"

#include <algorithm>
#include <functional>

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;

// `home` is the exact text the session reports as its current URL once the editor shows, trailing
// slash included. Many expectations build event details from these constants, so a change of
// spelling here changes the expected log lines too.
constexpr const char* home = "http://localhost:3000/";
constexpr const char* about = "http://localhost:3000/about";
constexpr const char* blog = "http://localhost:3000/blog";

// The id matters more than it looks: it comes back in event details such as `item=home path=/` and
// `source=project-navigator:home`. A route without a path, or with `openable` false, stands for an
// entry the navigator can list but not open by itself.
ProjectNavigatorItem route(std::string id, std::optional<std::string> path, bool openable = true)
{
    return ProjectNavigatorItem {.id = std::move(id), .title = "", .kind = "page", .urlPath = std::move(path),
                                 .openable = openable};
}

// Nothing is checked or filled in here, so a test can leave out the id or the page, or pass text
// that is no URL, to build the messages the app has to ignore.
BridgeMessage navigationMessage(std::string type, std::optional<std::string> navigationID,
                                std::optional<std::string> pageURL)
{
    BridgeMessage message;
    message.type = std::move(type);
    message.navigationID = std::move(navigationID);
    message.pageURL = std::move(pageURL);
    return message;
}

// The elements stay those of `pageTree()` whatever page is named; just the address differs. That
// lets a test separate "the tree is of the wrong page" from "the tree has no elements".
BridgeMessage treeOf(std::optional<std::string> pageURL)
{
    auto message = pageTree();
    message.pageURL = std::move(pageURL);
    return message;
}

// The root object with the editor shown on the development server's home
// page, a canvas page answering scripts (`bridgePage`, reached through the
// canvas bridge) and a canvas web view for forced loads (`webView`).
class PreviewNavigationTest : public AppStateTest {
protected:
    // Two separate channels are set up. `bridgePage` receives bridge commands such as prefetches,
    // warm-ups and selection, while `webView` takes native loads and has an `evaluator` of its own
    // for the script that asks the page to load an address. Looking for a script in the wrong one
    // of the two finds nothing.
    void attachCanvas()
    {
        app().setCanvasWebView(nullptr, bridgePage);
        // The forced-load code compares this address with the target to choose between asking the
        // page and loading natively. Tests that play a finished load set it themselves.
        webView->current = home;
        app().previewNavigation().setCanvasWebViewDriver(webView);
    }

    // Plays a whole project opening up to the visible editor. On return the session has no startup
    // phase, the preview is idle at `home`, and the event log already holds what the opening
    // recorded, which is why some tests compare against counts taken afterwards.
    void showEditor(ProjectNavigatorManifest navigator = {})
    {
        // The reply is queued before the engine reports ready, so it is there when the app asks
        // for the navigator. A test that wants configuring to hang holds this reply instead.
        engine->projectNavigatorReplies.answerNext(std::move(navigator));
        attachCanvas();
        enterLoadingPreview();
        sendEngineReady();
        renderFirstPage();
        // An empty phase means the editor shows. The second run of pending events lets work queued
        // by that last change finish, so it does not leak into the test's own expectations.
        runUntil([&] { return !session().phase(); }, clock);
        runPendingEvents();
    }

    // The details of every event with this name in the session's event log.
    std::vector<std::string> events(const std::string& name) const
    {
        // A log line is read as a prefix up to the first space, then the name, then optionally ":
        // " and the details. From "P someName: a=1 error=x: y" comes the name "someName" and the
        // details "a=1 error=x: y", since just the first ": " after the prefix splits.
        std::vector<std::string> details;
        for (const auto& line : appState->projectSessionStore().previewEventLog()) {
            // Without a space `find` gives `npos`, and `npos + 1` wraps to 0, so the whole line is
            // kept instead of throwing.
            const auto text = line.substr(line.find(' ') + 1);
            const auto colon = text.find(": ");
            // The name has to match in full. `forceCanvasFullLoad` therefore does not pick up
            // `forceCanvasFullLoadBrowserInitiated`, which other tests ask for separately. An
            // event without details yields an empty string, so its occurrence still counts.
            if (text.substr(0, colon) == name)
                details.push_back(colon == std::string::npos ? std::string() : text.substr(colon + 2));
        }
        return details;
    }

    // The page answers every route warm-up as warmed.
    void answerWarmUpsWithTrue()
    {
        // Warm-ups are recognised by their script text, and other scripts get a
        // default-constructed result. The answer matters for later scheduling: a route whose
        // warm-up was not answered with true can be chosen again.
        bridgePage->responder = [](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            if (evaluation.script.find("warmRoutes") != std::string::npos)
                return CanvasScriptResult::success(true);
            return CanvasScriptResult {};
        };
    }

    // Gives an empty string when no navigation runs. Since completion clears the id, a test that
    // needs it in an expected log line has to call this before it sends the message that completes
    // the navigation.
    std::string navigationID() const { return appState->projectSessionStore().previewNavigationID().value_or(""); }

    std::vector<std::string> prefetchScripts() const
    {
        // Filters what the bridge page was sent and keeps the order of sending, so index 0 is the
        // earliest prefetch. Warm-up commands go by another name and are left out.
        std::vector<std::string> scripts;
        for (const auto& script : bridgePage->scripts())
            if (script.find("prefetchRoutes") != std::string::npos)
                scripts.push_back(script);
        return scripts;
    }

    // The fixture owns both fakes. One test resets `bridgePage` and then expects an evaluation to
    // answer nothing, so the app must not keep the evaluator alive by itself.
    std::shared_ptr<FakeCanvasScriptEvaluator> bridgePage = std::make_shared<FakeCanvasScriptEvaluator>();
    std::shared_ptr<FakeCanvasWebView> webView = std::make_shared<FakeCanvasWebView>();
};

// How the diagnostic log says configuring ended last, in this binary.
std::string lastConfiguredReachedBy()
{
    // The log is shared by the tests that run in one process, so the loop goes on to the end and
    // lets the latest entry win. "(none)" means that configuring was never logged, "(unsaid)" that
    // the entry lacks the field; the two make a failing comparison readable.
    std::string reachedBy = "(none)";
    for (const auto& event : diagnosticEvents())
        if (event.category == "navigation.preview.configured")
            reachedBy = event.metadata.contains("reachedBy") ? event.metadata.at("reachedBy") : "(unsaid)";
    return reachedBy;
}

// -- States and transitions ---------------------------------------------------------------

TEST_F(PreviewNavigationTest, APageTheDevServerRendersOnlyNowIsLoadedAgainWhereTheCanvasShowsIt)
{
    // The recovered path is compared with the page on show. With the canvas at `home`, "/about"
    // does nothing while "/" starts a navigation.
    showEditor();
    ASSERT_EQ(session().currentPreviewURL(), std::optional<std::string>(home));
    // Another page coming back leaves the canvas alone.
    engine->routeRecoveredSignal.emit(RouteRecoveredEvent {.path = "/about"});
    runPendingEvents();
    EXPECT_TRUE(webView->loads.empty());
    EXPECT_FALSE(session().isPreviewLoading());

    // The page shown: the web view loads it again, and its tree completes the load.
    engine->routeRecoveredSignal.emit(RouteRecoveredEvent {.path = "/"});
    runPendingEvents();
    EXPECT_EQ(webView->loadedURLs(), std::vector<std::string> {home});
    // The address does not change, so a soft navigation would have nothing to do; the mode has to
    // be the forced one for the server to be asked again.
    EXPECT_EQ(session().previewNavigationMode(), PreviewNavigationMode::forceFullLoad);
    // The commit has to come before the tree. A tree completes a page load when it is of the page
    // that was committed, so the reverse order would leave the preview loading.
    app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    app().handleBridgeMessage(treeOf(home));
    EXPECT_FALSE(session().isPreviewLoading());
}

TEST_F(PreviewNavigationTest, AForcedLoadOfTheAddressRequestedLastIsLoadedByTheWebView)
{
    showEditor();
    // The session goes from `home` to a different address here, and that change alone makes the
    // canvas load it. The web view must stay out of it, or the page would be loaded twice.
    app().beginPreviewNavigation(std::string(about), "first", PreviewNavigationMode::forceFullLoad);
    EXPECT_TRUE(webView->loads.empty()) << "a new address is the canvas's to load";

    // The same address again: the canvas sees no change, so the web view
    // loads it, and its commit and tree complete the navigation.
    app().beginPreviewNavigation(std::string(about), "again", PreviewNavigationMode::forceFullLoad);
    EXPECT_EQ(webView->loadedURLs(), std::vector<std::string> {about});
    // Read now, because the commit and tree below finish the navigation and clear the id that the
    // completion record is compared with.
    const auto id = navigationID();
    webView->current = about;
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    app().handleBridgeMessage(treeOf(about));
    ASSERT_TRUE(session().lastPreviewCompletion());
    EXPECT_EQ(session().lastPreviewCompletion()->navigationID, std::optional<std::string>(id));
    EXPECT_FALSE(session().isPreviewLoading());

    // Once that navigation finished the session holds no request, but the
    // canvas does: a forced load of the page shown (a replay starting where
    // the last scenario ended) is the web view's to load too.
    ASSERT_FALSE(session().requestedPreviewURL());
    // The fake keeps adding to its list of loads. Without clearing it the next expectation would
    // see /about twice.
    webView->loads.clear();
    app().beginPreviewNavigation(std::string(about), "replay", PreviewNavigationMode::forceFullLoad);
    EXPECT_EQ(webView->loadedURLs(), std::vector<std::string> {about});
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    app().handleBridgeMessage(treeOf(about));
    EXPECT_FALSE(session().isPreviewLoading());

    // In the automatic mode the dispatch fallback looks after it.
    webView->loads.clear();
    // The clock is not advanced after this request, so the three-second dispatch timeout cannot
    // have fired; the empty list shows that the request itself loads nothing.
    app().beginPreviewNavigation(std::string(about), "soft", PreviewNavigationMode::automatic);
    EXPECT_TRUE(webView->loads.empty());
}


// Follows one soft navigation through its three states. Requested: loading, but no render awaited.
// Committed by `navigationLocationChanged`: current URL and navigator route move and a render is
// awaited. Idle after `navigationRendered`: the id is gone and a completion is recorded.
TEST_F(PreviewNavigationTest, SoftNavigationGoesFromRequestedToCommittedToIdle)
{
    showEditor();
    // Drops the scripts sent while the editor opened, so that the check further down can demand
    // that the one fire-and-forget command left is the tree request.
    bridgePage->clearEvaluations();

    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(session().isPreviewLoading());
    EXPECT_FALSE(session().isAwaitingPreviewRender());
    EXPECT_FALSE(session().previewRenderStrategy());
    EXPECT_EQ(events("beginPreviewNavigationRequested").back(),
              "source=test target=http://localhost:3000/about mode=automatic");

    // The current URL changes at this message and not at the render, so the sidebar already shows
    // /about while the page is still drawing.
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", id, std::string(about)));
    EXPECT_TRUE(session().isPreviewLoading());
    EXPECT_TRUE(session().isAwaitingPreviewRender());
    EXPECT_EQ(session().previewRenderStrategy(), PreviewRenderStrategy::navigationRendered);
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(about));
    EXPECT_EQ(app().navigationStore().currentRoutePath(), "/about");
    EXPECT_EQ(events("navigationLocationChangedAccepted"),
              std::vector<std::string> {"navigationID=" + id + " pageURL=" + about});

    app().handleBridgeMessage(navigationMessage("navigationRendered", id, std::string(about)));
    // No DOM tree has arrived yet. A soft navigation ends with the rendered message itself; the
    // tree is asked for afterwards, to refresh the elements.
    EXPECT_FALSE(session().isPreviewLoading());
    EXPECT_FALSE(session().isAwaitingPreviewRender());
    EXPECT_FALSE(session().previewNavigationID());
    ASSERT_TRUE(session().lastPreviewCompletion());
    EXPECT_EQ(session().lastPreviewCompletion()->path, PreviewCompletion::Path::softNavigation);
    EXPECT_EQ(session().lastPreviewCompletion()->url, std::optional<std::string>(about));
    EXPECT_TRUE(events("navigationRenderedBackfilledCommit").empty());
    runPendingEvents();
    EXPECT_EQ(bridgePage->scripts(FakeCanvasScriptEvaluator::Kind::fireAndForget),
              std::vector<std::string> {CanvasCommand::getDomTree().script()});

    // Neither fallback fires for a completed navigation.
    clock.advance(5s);
    runPendingEvents();
    EXPECT_TRUE(events("previewDispatchFallbackTriggered").empty());
    EXPECT_TRUE(events("previewRenderFallbackTriggered").empty());
}

// The page can report that it rendered before, or without, reporting the new location. The
// rendered message then has to do both jobs: its page URL becomes the current one, the backfill is
// logged, and the completion still counts as a soft navigation.
TEST_F(PreviewNavigationTest, RenderedWithoutALocationChangeBackfillsTheCommit)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();

    app().handleBridgeMessage(navigationMessage("navigationRendered", id, std::string(about)));

    EXPECT_EQ(events("navigationRenderedBackfilledCommit"),
              std::vector<std::string> {"navigationID=" + id + " pageURL=" + about});
    EXPECT_EQ(session().lastPreviewCompletion()->path, PreviewCompletion::Path::softNavigation);
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(about));
    EXPECT_FALSE(session().isPreviewLoading());
}

// An unreadable address in the rendered message must not cost the completion. The location change
// already set /about, so that URL is recorded, while the event keeps the text just as it was
// received.
TEST_F(PreviewNavigationTest, RenderedPageURLThatDoesNotParseFinishesAtTheCurrentURL)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", id, std::string(about)));

    app().handleBridgeMessage(navigationMessage("navigationRendered", id, std::string("not a url")));

    EXPECT_EQ(session().lastPreviewCompletion()->url, std::optional<std::string>(about));
    EXPECT_EQ(events("navigationRenderedAccepted"), std::vector<std::string> {"navigationID=" + id + " pageURL=not a url"});
}

// The second request replaces the first as the active navigation. Each message below is wrong in
// one way, and together they must leave the session as it was: still loading, not awaiting a
// render, still at `home`, and with the second id active.
TEST_F(PreviewNavigationTest, MessagesOfAnotherNavigationOrWithoutAPageAreIgnored)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "first", PreviewNavigationMode::automatic);
    const auto first = navigationID();
    app().beginPreviewNavigation(std::string(blog), "second", PreviewNavigationMode::automatic);
    const auto second = navigationID();
    ASSERT_NE(first, second);

    // In order: an id that is no longer active, no id at all, the active id without a page, and
    // the active id with text that does not parse as a URL.
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", first, std::string(about)));
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", std::nullopt, std::string(about)));
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", second, std::nullopt));
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", second, std::string("::")));
    app().handleBridgeMessage(navigationMessage("navigationRendered", first, std::string(about)));

    // The id is checked first, so a mismatch logs both ids. With the right id the reason is the
    // page, and an unreadable URL is logged as `nil`, the same as a missing one.
    EXPECT_EQ(events("navigationLocationChangedIgnored"),
              (std::vector<std::string> {"messageID=" + first + " activeID=" + second,
                                         "messageID=nil activeID=" + second, "messageID=" + second + " pageURL=nil",
                                         "messageID=" + second + " pageURL=nil"}));
    EXPECT_EQ(events("navigationRenderedIgnored"), std::vector<std::string> {"messageID=" + first + " activeID=" + second});
    EXPECT_TRUE(session().isPreviewLoading());
    EXPECT_FALSE(session().isAwaitingPreviewRender());
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(home));
    EXPECT_EQ(navigationID(), second);
}

// -- Fallbacks ---------------------------------------------------------------------------

TEST_F(PreviewNavigationTest, ThePagesOwnMovesAreFollowedOnlyWhileNoNavigationOfOursRuns)
{
    showEditor();
    // These messages carry no navigation id, since the page moved of its own accord. What decides
    // whether they count is if a navigation of the app's is running.
    const auto pageMove = [](std::optional<std::string> url) {
        return navigationMessage("pageLocationChanged", std::nullopt, std::move(url));
    };

    // A sign-in form's redirect, say: the preview and the navigator follow.
    app().handleBridgeMessage(pageMove(std::string(blog)));
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(blog));
    EXPECT_EQ(app().navigationStore().currentRoutePath(), "/blog");
    // The same address a second time is neither a change nor an error: the expectation below finds
    // one accepted event for the two messages.
    app().handleBridgeMessage(pageMove(std::string(blog)));
    EXPECT_EQ(events("pageLocationChangedAccepted"), std::vector<std::string> {"pageURL=" + std::string(blog)});
    EXPECT_FALSE(session().isPreviewLoading());
    EXPECT_FALSE(session().previewNavigationID());

    // Our own navigation moves the page too; its own messages complete it.
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();
    // Accepting this one would move the current URL to /about ahead of the navigation's own
    // location message. It is logged as ignored with the active id, and the preview stays at /blog
    // until the message with that id arrives.
    app().handleBridgeMessage(pageMove(std::string(about)));
    app().handleBridgeMessage(pageMove(std::string("::")));
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(blog));
    EXPECT_EQ(events("pageLocationChangedIgnored"),
              (std::vector<std::string> {"pageURL=" + std::string(about) + " activeID=" + id, "pageURL=nil activeID=" + id}));
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", id, std::string(about)));
    app().handleBridgeMessage(navigationMessage("navigationRendered", id, std::string(about)));
    ASSERT_TRUE(session().lastPreviewCompletion());
    EXPECT_EQ(session().lastPreviewCompletion()->path, PreviewCompletion::Path::softNavigation);
    EXPECT_EQ(app().navigationStore().currentRoutePath(), "/about");
}

// Pins the dispatch timeout to the millisecond: silent at 2999 ms, fired at 3000 ms. It covers the
// case in which the page never answers a soft navigation at all.
TEST_F(PreviewNavigationTest, UndispatchedSoftNavigationIsForcedToALoadByThePageAfterThreeSeconds)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();
    // Queued work runs before the clock moves, so a timer that this work starts gets the whole
    // waiting time. Later tests keep the same order of request, pending events, clock, pending
    // events.
    runPendingEvents();

    clock.advance(2999ms);
    runPendingEvents();
    EXPECT_TRUE(events("previewDispatchFallbackTriggered").empty());

    clock.advance(1ms);
    runPendingEvents();
    EXPECT_EQ(events("previewDispatchFallbackTriggered"),
              std::vector<std::string> {"source=test target=" + std::string(about) + " navigationID=" + id});
    // This mark outlives the timeout itself. The commit that follows reads it to tell a load
    // forced by the fallback from an ordinary one, which is how the completion path below becomes
    // `hardLoadFallback`.
    EXPECT_EQ(session().pendingPreviewFallbackReason(), std::optional<std::string>("dispatch-timeout"));
    EXPECT_EQ(events("forceCanvasFullLoadBrowserInitiated"),
              std::vector<std::string> {"reason=dispatch-timeout target=" + std::string(about)});
    // Another page of the local server: the page loads it itself.
    ASSERT_EQ(webView->evaluator.scripts().size(), 1u);
    // The whole script is pinned. Its first branch answers without loading when the page is
    // already at the target, so it is of no use for a reload; the app picks a native load in that
    // case.
    EXPECT_EQ(webView->evaluator.scripts()[0],
              "(() => {\n  const targetUrl = 'http://localhost:3000/about';\n  if (window.location.href === targetUrl) "
              "{\n    return 'already-at-target';\n  }\n  window.location.assign(targetUrl);\n  return "
              "'location-assign';\n})()");
    EXPECT_TRUE(webView->loads.empty());
    EXPECT_EQ(session().activePreviewNavigationDiagnostics()->browserInitiatedLoadCount, 1);

    // The page load that follows completes as the fallback.
    webView->current = about;
    // The fallback's load completes like any other page load, with a commit and then a tree. The
    // completion path is the one thing that differs.
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    app().handleBridgeMessage(treeOf(std::string(about)));
    ASSERT_TRUE(session().lastPreviewCompletion());
    EXPECT_EQ(session().lastPreviewCompletion()->path, PreviewCompletion::Path::hardLoadFallback);
}

// Covers the ways the dispatch fallback ends in a native load. In three cases the page is not
// asked at all; in the last it is asked, the script fails, and the native load follows from the
// failure.
TEST_F(PreviewNavigationTest, ForcedLoadIsNativeWhenThePageCannotLoadIt)
{
    // `page` is where the web view stands when the timeout fires, and `scripts` is how many
    // scripts it is sent before the native load.
    struct Case {
        std::string name;
        std::optional<std::string> page;
        bool scriptFails;
        std::size_t scripts;
    };
    const std::vector<Case> cases {
        {"no page", std::nullopt, false, 0},
        {"the page itself", std::string(about), false, 0},
        {"another origin", std::string("http://example.com/about"), false, 0},
        {"script error", std::string(home), true, 1},
    };
    showEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes live as long as the fixture, so each round clears what the last one recorded.
        // The navigation itself needs no clearing: each request to /about replaces the unfinished
        // one before it.
        webView->current = c.page;
        webView->loads.clear();
        webView->evaluator.clearEvaluations();
        webView->evaluator.defaultResult =
            c.scriptFails ? CanvasScriptResult::failure("Not allowed") : CanvasScriptResult::success(std::nullopt);
        app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
        runPendingEvents();
        clock.advance(3s);
        runPendingEvents();

        EXPECT_EQ(webView->evaluator.scripts().size(), c.scripts);
        // Exactly one load in each case, also after the failed script: the failure must lead to
        // one native load, not to a second on top of it.
        ASSERT_EQ(webView->loads.size(), 1u);
        EXPECT_EQ(webView->loads[0].url, about);
        EXPECT_EQ(webView->loads[0].timeout, 60s);
        // The count stays 1 through four rounds because the diagnostics belong to the active
        // navigation and start afresh with each request.
        EXPECT_EQ(session().activePreviewNavigationDiagnostics()->nativeLoadRequestCount, 1);
    }
    // Checked after the loop, so it covers the four cases together: just "script error" had a
    // script that could fail.
    EXPECT_EQ(events("forceCanvasFullLoadBrowserInitiatedFailed"),
              std::vector<std::string> {"reason=dispatch-timeout target=" + std::string(about) + " error=Not allowed"});
}

// The page's refusal arrives some time after it was asked. The cases fill that gap with things
// that make the refusal stale, and a native load then would pull the canvas back to a page no one
// waits for.
TEST_F(PreviewNavigationTest, AFailedPageLoadFallsBackNativelyOnlyWhileItsNavigationIsCurrent)
{
    // `meanwhile` runs while the script's answer is held back; `loads` is what the web view may
    // have loaded once the failure is released.
    struct Case {
        std::string name;
        std::function<void()> meanwhile;
        std::vector<std::string> loads;
    };
    const std::vector<Case> cases {
        {"still current", [] {}, {about}},
        {"a newer navigation",
         [&] { app().beginPreviewNavigation(std::string(blog), "newer", PreviewNavigationMode::automatic); }, {}},
        {"the navigation finished",
         [&] {
             webView->current = about;
             app().handleCanvasNavigationCommitted(std::string(about),
                                                   CanvasViewCoordinator::NavigationCommitKind::fullLoad);
             app().handleBridgeMessage(treeOf(std::string(about)));
         },
         {}},
        {"the project closed",
         [&] {
             // `closeProject` is asynchronous, so the case drives it to its end before the answer
             // is released. The assertion ends just this lambda when it fails, not the test around
             // it.
             auto closing = app().closeProject(false);
             ASSERT_TRUE(runUntilComplete(std::move(closing), clock));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a root object of its own, so no navigation or timer of the case before
        // can reach into this one. The queued work is drained before the editor is opened again.
        appState.reset();
        runPendingEvents();
        showEditor();
        // The web view fake outlives the root object and keeps its address, loads and answers, so
        // they are put back by hand. The failing result together with the held answers sets up a
        // refusal that has not arrived yet.
        webView->current = home;
        webView->loads.clear();
        webView->evaluator.clearEvaluations();
        webView->evaluator.defaultResult = CanvasScriptResult::failure("Not allowed");
        webView->evaluator.holdAnswers = true;
        app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
        runPendingEvents();
        clock.advance(3s);
        runPendingEvents();
        ASSERT_EQ(webView->evaluator.heldAnswerCount(), 1u) << "the page was asked to load the route itself";

        c.meanwhile();
        // Holding is switched off before the release, so a script sent as a result of the released
        // answers is answered at once instead of being held in turn.
        webView->evaluator.holdAnswers = false;
        webView->evaluator.releaseHeldAnswers();
        runPendingEvents();
        EXPECT_EQ(webView->loadedURLs(), c.loads);
    }
}

// Removing the driver leaves the bridge attached, so the navigation starts and times out as usual.
// The timeout is logged, but with nothing to load with, no fallback reason may be set: it would
// label a later completion as a fallback that never took place.
TEST_F(PreviewNavigationTest, WithoutACanvasWebViewTheFallbackChangesNothing)
{
    showEditor();
    app().previewNavigation().setCanvasWebViewDriver(nullptr);
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    runPendingEvents();
    clock.advance(3s);
    runPendingEvents();

    EXPECT_EQ(events("previewDispatchFallbackTriggered").size(), 1u);
    EXPECT_TRUE(events("forceCanvasFullLoad").empty());
    EXPECT_FALSE(session().pendingPreviewFallbackReason());
    // The navigation is not given up either. It stays open, so a late message from the page could
    // still complete it.
    EXPECT_TRUE(session().isPreviewLoading());
}

// The render timeout counts from the location change, not from the request. The change comes at 2
// s, so the dispatch deadline at 3 s must pass in silence and the render fallback is due at 2 + 4
// = 6 s.
TEST_F(PreviewNavigationTest, UnrenderedSoftNavigationIsForcedFourSecondsAfterItsLocationChanged)
{
    showEditor();
    webView->current = about;
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();
    runPendingEvents();
    clock.advance(2s);
    app().handleBridgeMessage(navigationMessage("navigationLocationChanged", id, std::string(about)));
    runPendingEvents();

    // Brings the clock to 5.999 s after the request. The dispatch timer, had it not been cancelled
    // by the location change, would have fired almost three seconds ago.
    clock.advance(3999ms);
    runPendingEvents();
    EXPECT_TRUE(events("previewDispatchFallbackTriggered").empty());
    EXPECT_TRUE(events("previewRenderFallbackTriggered").empty());

    clock.advance(1ms);
    runPendingEvents();
    EXPECT_EQ(events("previewRenderFallbackTriggered"),
              std::vector<std::string> {"target=" + std::string(about) + " navigationID=" + id});
    // A separate reason from the dispatch timeout, so the session tells a page that never started
    // from one that started and never rendered.
    EXPECT_EQ(session().pendingPreviewFallbackReason(), std::optional<std::string>("render-timeout"));
    // The page already shows the target: a native load.
    EXPECT_EQ(webView->loadedURLs(), std::vector<std::string> {about});
}

// The first request's timer has one second left when the second request arrives. Ten more seconds
// take the clock well past that point, so a timer that was not cancelled would show in the log.
// The second request is forced and to a new address, so it neither has a dispatch timer nor needs
// the web view.
TEST_F(PreviewNavigationTest, ANewRequestCancelsTheFallbackOfTheOneBefore)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "first", PreviewNavigationMode::automatic);
    runPendingEvents();
    clock.advance(2s);
    app().beginPreviewNavigation(std::string(blog), "second", PreviewNavigationMode::forceFullLoad);
    runPendingEvents();
    clock.advance(10s);
    runPendingEvents();

    EXPECT_TRUE(events("previewDispatchFallbackTriggered").empty());
    EXPECT_FALSE(session().pendingPreviewFallbackReason());
    EXPECT_TRUE(webView->loads.empty());
}

// A commit of the page already shown, while another page is being forced, means the load went to
// the wrong place. It is ignored as a commit and answered with a second attempt, but just once,
// since a server that keeps returning the old page would otherwise be asked without end.
TEST_F(PreviewNavigationTest, AStaleCommitDuringAForcedNavigationRetriesOnce)
{
    showEditor();
    webView->current = home;
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::forceFullLoad);
    const auto id = navigationID();

    app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    EXPECT_EQ(events("handleCanvasNavigationCommittedIgnored"),
              std::vector<std::string> {"url=" + std::string(home)
                                        + " reason=matched-current-preview-during-pending-navigation"});
    EXPECT_EQ(events("retryPendingForceFullLoad"),
              std::vector<std::string> {"target=" + std::string(about) + " stale=" + home + " navigationID=" + id});
    // The retry is logged at once, while its load runs from queued work, so pending events have to
    // run before the reason and counters are read.
    runPendingEvents();
    EXPECT_EQ(session().pendingPreviewFallbackReason(), std::optional<std::string>("stale-current-commit"));
    EXPECT_EQ(session().activePreviewNavigationDiagnostics()->staleCurrentCommitCount, 1);

    // The same stale commit again. The commit is still refused, but the retry count stands at 1,
    // so the event counts below do not grow.
    app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    runPendingEvents();
    EXPECT_EQ(events("retryPendingForceFullLoad").size(), 1u);
    EXPECT_EQ(events("forceCanvasFullLoad").size(), 1u);
    EXPECT_EQ(app().pendingForceFullLoadRetryCount(), 1);

    // An accepted commit starts the count again.
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    EXPECT_EQ(app().pendingForceFullLoadRetryCount(), 0);
    EXPECT_EQ(session().previewRenderStrategy(), PreviewRenderStrategy::domTree);
}

// A soft navigation has its dispatch timeout to rescue it, so a stale commit is logged and nothing
// more. A retry here would force a page load while the page may still answer by itself.
TEST_F(PreviewNavigationTest, AStaleCommitOfAnAutomaticNavigationIsOnlyRecorded)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    runPendingEvents();

    EXPECT_EQ(events("handleCanvasNavigationCommittedIgnored").size(), 1u);
    EXPECT_TRUE(events("retryPendingForceFullLoad").empty());
    EXPECT_FALSE(session().pendingPreviewFallbackReason());
}

// The web view stops loading before the page's tree has come over the bridge. Taking that for the
// end would show the preview as idle with the old page's elements, so between commit and tree the
// state change is logged and dropped.
TEST_F(PreviewNavigationTest, LoadingStoppedWhileTheCommittedPageRendersIsIgnored)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::forceFullLoad);
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);

    app().handleCanvasNavigationStateChange(false);
    EXPECT_EQ(events("handleCanvasNavigationStateChangeIgnored"), std::vector<std::string> {"isLoading=false"});
    EXPECT_TRUE(session().isPreviewLoading());
}

// -- Completion of page loads --------------------------------------------------------------

TEST_F(PreviewNavigationTest, FullLoadCompletionPathFollowsFallbackModeAndRequest)
{
    // The completion path is derived from the session's state alone, so the cases set up the store
    // directly and need no canvas.
    struct Case {
        std::string name;
        std::function<void(ProjectSessionStore&)> setUp;
        PreviewCompletion::Path path;
    };
    // Without a request the load is the initial one. With a request either mode gives `fullLoad`,
    // and a pending fallback wins over the mode: the last two cases make the same forced request
    // and differ in the mark alone.
    const std::vector<Case> cases {
        {"first load after engine ready", [](ProjectSessionStore&) {}, PreviewCompletion::Path::initialLoad},
        {"automatic request",
         [](ProjectSessionStore& s) { s.beginPreviewNavigation(std::string(about), PreviewNavigationMode::automatic); },
         PreviewCompletion::Path::fullLoad},
        {"forced request",
         [](ProjectSessionStore& s) { s.beginPreviewNavigation(std::string(about), PreviewNavigationMode::forceFullLoad); },
         PreviewCompletion::Path::fullLoad},
        {"fallback pending",
         [](ProjectSessionStore& s) {
             s.beginPreviewNavigation(std::string(about), PreviewNavigationMode::forceFullLoad);
             s.markPreviewNavigationFallback("dispatch-timeout");
         },
         PreviewCompletion::Path::hardLoadFallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reporting the engine ready again puts the session back to its starting state, so a
        // request or fallback mark from the case before cannot colour this one.
        session().handleEngineReady(devServer, std::nullopt);
        c.setUp(session());
        EXPECT_EQ(app().previewCompletionPathForFullLoadCommit(), c.path);
    }
}

// Trees can arrive late from the page being left, or without a usable address. Each of the three
// in the loop must leave the session waiting, so that a page load is never completed with another
// page's elements.
TEST_F(PreviewNavigationTest, OnlyATreeOfTheCommittedPageCompletesAFullLoad)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::forceFullLoad);
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);

    for (const auto& page : std::vector<std::optional<std::string>> {std::nullopt, std::string("::"), std::string(home)}) {
        const auto message = treeOf(page);
        EXPECT_FALSE(app().domTreeMatchesCommittedPreview(message));
        app().handleBridgeMessage(message);
        EXPECT_TRUE(session().isAwaitingPreviewRender());
    }
    // The page may report its address with a trailing slash although /about was requested. URL
    // matching ignores that slash, so this tree counts as the committed page's.
    const auto message = treeOf(std::string(about) + "/");
    EXPECT_TRUE(app().domTreeMatchesCommittedPreview(message));
    app().handleBridgeMessage(message);
    EXPECT_FALSE(session().isPreviewLoading());
    EXPECT_EQ(session().lastPreviewCompletion()->path, PreviewCompletion::Path::fullLoad);
}

// An empty tree and a missing tree both answer false, so callers can pass the message's optional
// tree on without checking it first.
TEST_F(PreviewNavigationTest, TreeSearchFindsADomIdAtAnyDepth)
{
    const auto tree = pageTree().tree;
    EXPECT_TRUE(AppState::domTreeContainsDomId("dom-1", tree));
    EXPECT_TRUE(AppState::domTreeContainsDomId("dom-2", tree));
    EXPECT_FALSE(AppState::domTreeContainsDomId("dom-3", tree));
    EXPECT_FALSE(AppState::domTreeContainsDomId("dom-1", std::vector<DomTreeNode> {}));
    EXPECT_FALSE(AppState::domTreeContainsDomId("dom-1", std::nullopt));
}

// -- Sidebar requests --------------------------------------------------------------------

TEST_F(PreviewNavigationTest, NavigatorRouteAlreadyShownIsOnlySelectedWhileAnotherLoadsAgain)
{
    // Choosing the route on show selects it in the sidebar and logs a skip, without a request. The
    // condition is that the preview is idle, as the second half shows.
    showEditor();
    const auto item = route("home", "/");

    app().openProjectNavigatorItem(item);
    EXPECT_EQ(events("openProjectNavigatorItemSkipped"),
              std::vector<std::string> {"item=home path=/ target=" + std::string(home)});
    EXPECT_EQ(app().navigationStore().selectedProjectItemID(), std::optional<std::string>("home"));
    EXPECT_FALSE(session().isPreviewLoading());
    EXPECT_TRUE(events("beginPreviewNavigationRequested").empty());

    // The soft navigation to /about is not committed, so the current URL is still `home`. Choosing
    // "home" now has to start a load all the same: skipping it would let the running navigation
    // carry the user away from the page just chosen.
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    app().openProjectNavigatorItem(item);
    EXPECT_EQ(events("openProjectNavigatorItemSkipped").size(), 1u);
    EXPECT_EQ(events("beginPreviewNavigationRequested").back(),
              "source=project-navigator:home target=" + std::string(home) + " mode=forceFullLoad");
    EXPECT_EQ(session().previewNavigationMode(), PreviewNavigationMode::forceFullLoad);
    // A forced request has no dispatch fallback.
    runPendingEvents();
    clock.advance(5s);
    runPendingEvents();
    EXPECT_TRUE(events("previewDispatchFallbackTriggered").empty());
}

TEST_F(PreviewNavigationTest, NavigatorRouteShownWithAnErrorIsAskedOfTheServerAgain)
{
    showEditor();
    // The response's status is remembered for the page it names. That is what tells a page that is
    // shown properly from an error page at the same address.
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(home) + " status=500");
    // Compared as a difference further down, because opening the editor may have left loads in the
    // list.
    const auto loads = webView->loads.size();

    app().openProjectNavigatorItem(route("home", "/"));
    EXPECT_TRUE(events("openProjectNavigatorItemSkipped").empty());
    ASSERT_FALSE(events("beginPreviewNavigationRequested").empty());
    EXPECT_EQ(events("beginPreviewNavigationRequested").back(),
              "source=project-navigator:home target=" + std::string(home) + " mode=forceFullLoad");
    EXPECT_TRUE(session().isPreviewLoading());
    // The target equals the address on show, so the canvas would see no change; the load has to go
    // through the web view.
    ASSERT_EQ(webView->loads.size(), loads + 1);
    EXPECT_EQ(webView->loads.back().url, home);

    // Once it answered well, choosing it again is nothing to do.
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(home) + " status=200");
    app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    app().handleBridgeMessage(treeOf(home));
    runPendingEvents();
    ASSERT_FALSE(session().isPreviewLoading());
    app().openProjectNavigatorItem(route("home", "/"));
    EXPECT_EQ(events("openProjectNavigatorItemSkipped").size(), 1u);
    EXPECT_EQ(webView->loads.size(), loads + 1);
}

TEST_F(PreviewNavigationTest, NavigatorItemWithoutAnOpenablePathNeedsAGivenLocation)
{
    showEditor();
    // The first item has a path but is not openable, the second is openable but has no path.
    // Neither may be selected, since a selection would point at a page that is not on its way.
    app().openProjectNavigatorItem(route("layout", "/blog", false));
    app().openProjectNavigatorItem(route("group", std::nullopt));
    EXPECT_TRUE(events("beginPreviewNavigationRequested").empty());
    EXPECT_FALSE(app().navigationStore().selectedProjectItemID());

    // A location given with the item overrides both obstacles. The item's own path is a pattern
    // and no address, so the request uses the given text, resolved against the server, while the
    // selection goes to the item.
    app().openProjectNavigatorItem(route("post", "/blog/[slug]", false), std::string("/blog/first?draft=1"));
    EXPECT_EQ(session().requestedPreviewURL(), std::optional<std::string>("http://localhost:3000/blog/first?draft=1"));
    EXPECT_EQ(app().navigationStore().selectedProjectItemID(), std::optional<std::string>("post"));
    // The prefetch takes the path without its query. It is recorded although a navigation starts,
    // and as a loading preview refuses prefetches, it has to be asked for before the navigation
    // begins.
    EXPECT_EQ(events("prefetchRouteOnDemand"), std::vector<std::string> {"path=/blog/first mode=forceFullLoad"});
}

TEST_F(PreviewNavigationTest, SavedViewAlreadyShownRecordsNothing)
{
    showEditor();
    // Unlike a navigator item, a saved view of the page on show leaves no trace: no skip event and
    // no selection. The length of the log is compared, so an event of any name would be noticed.
    const auto logged = session().previewEventLog().size();
    app().openSavedProjectView(SavedProjectView {.id = "V1", .title = "Home", .relativeURL = "/"});
    EXPECT_EQ(session().previewEventLog().size(), logged);
    EXPECT_FALSE(session().isPreviewLoading());
    EXPECT_FALSE(app().navigationStore().selectedSavedViewID());

    // The fragment is part of the target and survives into the request. The source carries the
    // view's id, not its title.
    app().openSavedProjectView(SavedProjectView {.id = "V2", .title = "Pricing", .relativeURL = "/about#team"});
    EXPECT_EQ(events("beginPreviewNavigationRequested").back(),
              "source=saved-view:V2 target=http://localhost:3000/about#team mode=forceFullLoad");
    EXPECT_EQ(app().navigationStore().selectedSavedViewID(), std::optional<std::string>("V2"));
}

// A route is sent at most once, and not while the preview is loading. A refused request also must
// not be remembered as sent: /about is refused during configuring and still goes out later, and
// /blog is absent from the set at the end.
TEST_F(PreviewNavigationTest, OnDemandPrefetchSendsEachRouteOnceAndOnlyWhenIdle)
{
    enterLoadingPreview();
    attachCanvas();
    sendEngineReady();
    app().prefetchPreviewRouteIfNeeded("/about", PreviewNavigationMode::automatic); // configuring and loading
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    runPendingEvents();
    EXPECT_TRUE(prefetchScripts().empty());

    // Reduced to "/about" before it is compared and sent: the query goes, and so does the trailing
    // slash. The next call then finds the route already sent, whatever its mode.
    app().prefetchPreviewRouteIfNeeded("/about/?tab=2", PreviewNavigationMode::automatic);
    app().prefetchPreviewRouteIfNeeded("/about", PreviewNavigationMode::forceFullLoad); // already prefetched
    runPendingEvents();
    EXPECT_EQ(prefetchScripts(), std::vector<std::string> {CanvasCommand::prefetchRoutes({"/about"}).script()});
    EXPECT_EQ(events("prefetchRouteOnDemand"), std::vector<std::string> {"path=/about mode=automatic"});
    // Released with nothing held, no empty command goes out.
    app().previewNavigation().releaseRoutePrefetches();
    runPendingEvents();
    EXPECT_EQ(prefetchScripts().size(), 1u);

    app().beginPreviewNavigation(std::string(blog), "test", PreviewNavigationMode::forceFullLoad);
    app().prefetchPreviewRouteIfNeeded("/blog", PreviewNavigationMode::forceFullLoad); // loading
    runPendingEvents();
    EXPECT_EQ(prefetchScripts().size(), 1u);
    EXPECT_EQ(app().prefetchedPreviewRoutePaths(), std::set<std::string> {"/about"});
}

// -- Scheduled prefetch ------------------------------------------------------------------

TEST_F(PreviewNavigationTest, ScheduledPrefetchWarmsTheFirstLikelyRouteAndPrefetchesTheRest)
{
    answerWarmUpsWithTrue();
    ProjectNavigatorManifest navigator;
    // Of these, "home" is the page on show, "hidden" cannot be opened, and "/blog/" becomes
    // "/blog". That leaves /about, /blog and /pricing, in the navigator's order: the first is
    // warmed, the other two are prefetched.
    navigator.items = {route("home", "/"), route("about", "/about"), route("blog", "/blog/"),
                       route("hidden", "/hidden", false), route("pricing", "/pricing")};
    // A child naming the same route once more, without the slash. Children are looked through too,
    // and the route must still be sent once.
    navigator.items[2].children = {route("blog-again", "/blog")};

    showEditor(navigator);

    // The navigator's load warms the first likely route and prefetches the
    // rest. Each route is sent once in the open: the warm-up before the
    // editor appears and the prefetch at its end find nothing left to send.
    // The shown page and routes that cannot be opened are never sent.
    EXPECT_EQ(events("warmPreviewRoutesRequested"), std::vector<std::string> {"/about"});
    EXPECT_EQ(events("prefetchRoutesRequested"), std::vector<std::string> {"/blog,/pricing"});
    EXPECT_EQ(events("refreshPreviewRoutePrefetchBeforeReady").size(), 1u);
    EXPECT_TRUE(events("warmPreviewRoutesBeforeReady").empty());
    EXPECT_EQ(prefetchScripts(), std::vector<std::string> {CanvasCommand::prefetchRoutes({"/blog", "/pricing"}).script()});
    EXPECT_EQ(app().prefetchedPreviewRoutePaths(), (std::set<std::string> {"/about", "/blog", "/pricing"}));

    // Nothing left to send: no task starts.
    app().schedulePreviewRoutePrefetch(0ms, 8);
    runPendingEvents();
    EXPECT_EQ(events("warmPreviewRoutesRequested").size(), 1u);

    // After a navigation the page left behind is a likely route again.
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::automatic);
    const auto id = navigationID();
    app().handleBridgeMessage(navigationMessage("navigationRendered", id, std::string(about)));
    // The load of the editor completed the first warm-up, so the wait is for two. Waiting for the
    // completion event rather than for the request makes sure the request is in the log.
    runUntil([&] { return events("warmPreviewRoutesCompleted").size() == 2; }, clock);
    EXPECT_EQ(events("warmPreviewRoutesRequested").back(), "/");
}

TEST_F(PreviewNavigationTest, RoutesPrefetchedWhileConfiguringGoOutWhenTheEditorShows)
{
    answerWarmUpsWithTrue();
    // More routes than one prefetch takes, so the warm-up before the editor
    // has a route of its own left to warm.
    ProjectNavigatorManifest navigator;
    // The paths run from /r101 to /r130, three digits each. Item 21 is /r121, the route expected
    // for the warm-up, so the twenty before it are already spoken for by then.
    for (int i = 1; i <= 30; ++i)
        navigator.items.push_back(route("r" + std::to_string(i), "/r" + std::to_string(100 + i)));
    // `showEditor()` is written out here because the test has to look at the state while
    // configuring is still going on, which the helper runs straight past.
    engine->projectNavigatorReplies.answerNext(std::move(navigator));
    attachCanvas();
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();

    std::vector<std::string> sentWhileConfiguring;
    std::vector<std::string> requestedWhileConfiguring;
    // The predicate doubles as a probe. It copies the scripts and requests as long as a phase is
    // set, so after the loop the copies hold the last state seen before the editor showed.
    runUntil([&] {
        if (session().phase()) {
            sentWhileConfiguring = prefetchScripts();
            requestedWhileConfiguring = events("prefetchRoutesRequested");
        }
        return !session().phase();
    }, clock);
    runPendingEvents();

    // Asked for (and counted as prefetched, so the warm-up keeps its choice:
    // the first route not asked for yet) while configuring, but sent only
    // when the editor showed, in one command.
    // Only the route the warm-up will take goes out early, so that it is
    // compiled by then.
    ASSERT_FALSE(requestedWhileConfiguring.empty());
    // One command with one route is all that went to the page during configuring, although the log
    // already lists more routes as requested.
    EXPECT_EQ(sentWhileConfiguring, std::vector<std::string> {CanvasCommand::prefetchRoutes({"/r121"}).script()});
    std::vector<std::string> held;
    // Takes the comma-separated lists apart. For "/r101,/r102" `end` is first 5, giving "/r101";
    // then `start` is 6, `find` gives `npos`, and `min` brings `end` down to 11, giving "/r102";
    // `start` 12 ends the loop.
    for (const auto& list : requestedWhileConfiguring)
        for (std::size_t start = 0, end = 0; start < list.size(); start = end + 1) {
            end = std::min(list.find(',', start), list.size());
            // Keeps the first occurrence of each route. The expected command has each route once,
            // in the order in which it was first asked for.
            if (std::find(held.begin(), held.end(), list.substr(start, end - start)) == held.end())
                held.push_back(list.substr(start, end - start));
        }
    const auto warmedBeforeReady = events("warmPreviewRoutesBeforeReady");
    ASSERT_EQ(warmedBeforeReady.size(), 1u);
    EXPECT_EQ(warmedBeforeReady.front(), "/r121");
    // At least two scripts must exist before the second is indexed: the first is the early /r121,
    // the second carries the held routes.
    ASSERT_GE(prefetchScripts().size(), 2u);
    EXPECT_EQ(prefetchScripts()[1], CanvasCommand::prefetchRoutes(held).script());

    // The warm-up is in the diagnostic log, and so is how configuring ended.
    std::vector<std::string> logged;
    // The diagnostic log also holds entries of tests that ran earlier in this process. The last
    // matching one is this test's, hence `back()` below.
    for (const auto& event : diagnosticEvents())
        if (event.category == "navigation.preview.route-warmup" && event.metadata.at("event") == "warmPreviewRoutesBeforeReady")
            logged.push_back(event.metadata.at("detail"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "/r121");
    EXPECT_EQ(lastConfiguredReachedBy(), "loaded");

    // Once shown, prefetches go out at once.
    const auto sent = prefetchScripts().size();
    // /r130 is the last of the thirty and beyond what was sent so far, so this call produces a
    // command of its own. With the editor showing it is not held back.
    app().prefetchPreviewRouteIfNeeded("/r130", PreviewNavigationMode::automatic);
    runPendingEvents();
    EXPECT_EQ(prefetchScripts().size(), sent + 1);
}

// The counterpart of the "loaded" ending above. The navigator's reply is held, so configuring
// cannot finish by having everything it waits for, and `runUntil` has to go on until the deadline
// ends it.
TEST_F(PreviewNavigationTest, ConfiguringEndedByItsDeadlineSaysSoInTheLog)
{
    attachCanvas();
    enterLoadingPreview();
    auto held = engine->projectNavigatorReplies.holdNext();
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    EXPECT_EQ(lastConfiguredReachedBy(), "deadline");
    // The reply still arrives after the deadline. It is delivered so that the request does not
    // stay open when the test ends.
    held.resolve({});
    runPendingEvents();
}

// No warm-up responder is installed here, so the routes are not taken as warmed when the editor
// opens and can be scheduled again.
TEST_F(PreviewNavigationTest, ARunningPrefetchStopsWhenThePreviewStartsLoading)
{
    ProjectNavigatorManifest navigator;
    navigator.items = {route("about", "/about"), route("blog", "/blog"), route("pricing", "/pricing")};
    showEditor(navigator);
    const auto prefetchedBefore = prefetchScripts().size();

    // Holding the answers stops the next prefetch task in the middle, at its warm-up. One held
    // answer, checked below, proves that the task did start; otherwise the final expectation would
    // hold for the wrong reason.
    bridgePage->holdAnswers = true;
    // Routes whose warm-up answered false stay eligible.
    app().schedulePreviewRoutePrefetch(0ms, 8);
    runPendingEvents();
    ASSERT_EQ(bridgePage->heldAnswerCount(), 1u);
    // The preview begins to load while the task waits. When the warm-up is answered the task goes
    // on, and it has to look at the loading state again before it sends its prefetches.
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::forceFullLoad);
    app().schedulePreviewRoutePrefetch(0ms, 8); // loading: nothing new starts
    bridgePage->holdAnswers = false;
    bridgePage->releaseHeldAnswers();
    runPendingEvents();

    EXPECT_EQ(prefetchScripts().size(), prefetchedBefore);
}

// -- Script evaluation and selection --------------------------------------------------------

TEST_F(PreviewNavigationTest, ScriptEvaluationAnswersNothingWithoutACanvas)
{
    // Without a canvas the result is empty and nothing is thrown. Callers can thus ask at any time
    // and treat "no canvas" as "no answer".
    auto before = app().evaluateCanvasJavaScript("1 + 1");
    EXPECT_FALSE(runUntilComplete(std::move(before), clock));

    app().setCanvasWebView(nullptr, bridgePage);
    bridgePage->answerValue("document.title", "Home");
    bridgePage->answerError("boom()", "ReferenceError: boom is not defined");
    auto value = app().evaluateCanvasJavaScript("document.title");
    EXPECT_EQ(runUntilComplete(std::move(value), clock), CanvasScriptValue("Home"));
    auto failing = app().evaluateCanvasJavaScript("boom()");
    // The error is caught to compare its text and then thrown on, because `EXPECT_THROW` checks
    // just the type and needs the exception to leave the block.
    EXPECT_THROW(
        {
            try {
                runUntilComplete(std::move(failing), clock);
            } catch (const CanvasScriptError& error) {
                EXPECT_STREQ(error.what(), "ReferenceError: boom is not defined");
                throw;
            }
        },
        CanvasScriptError);
    // Both scripts were sent as awaited ones. Commands whose answer no one uses are recorded under
    // the other kind, `fireAndForget`.
    EXPECT_EQ(bridgePage->scripts(FakeCanvasScriptEvaluator::Kind::awaited),
              (std::vector<std::string> {"document.title", "boom()"}));

    // The test gives up the last reference to the page. The canvas is still set as far as the app
    // knows, yet an evaluation has to answer nothing, just as it did before one was set.
    bridgePage.reset();
    auto gone = app().evaluateCanvasJavaScript("document.title");
    EXPECT_FALSE(runUntilComplete(std::move(gone), clock));
}

TEST_F(PreviewNavigationTest, SelectingFromTheTreeAsksTheCanvasToSelectAndScroll)
{
    app().setCanvasWebView(nullptr, bridgePage);
    // The order is part of the expectation: the element is selected first and then scrolled into
    // view.
    app().selectFromTree("dom-7");
    runPendingEvents();
    EXPECT_EQ(bridgePage->scripts(), (std::vector<std::string> {CanvasCommand::selectElement("dom-7").script(),
                                                                CanvasCommand::scrollToElement("dom-7").script()}));
}

// -- Canvas debug events ---------------------------------------------------------------------

TEST_F(PreviewNavigationTest, DebugEventFieldsAreReadUpToTheNextSpaceExceptTheError)
{
    // `error` stands last because its text contains spaces and colons; it is read to the end of
    // the line. The URL holds a "=" of its own, so just the "=" after the key ends the key.
    const std::string detail = "webViewID=7f url=http://localhost:3000/a?b=1 empty= error=Could not connect: refused";
    struct Case {
        std::string key;
        std::optional<std::string> detail;
        std::optional<std::string> value;
    };
    // A key that is there without a value gives an empty string, a key that is not there gives
    // nothing. Callers can therefore tell `empty=` from a missing field.
    const std::vector<Case> cases {
        {"url", detail, "http://localhost:3000/a?b=1"},
        {"webViewID", detail, "7f"},
        {"empty", detail, ""},
        {"error", detail, "Could not connect: refused"},
        {"request", detail, std::nullopt},
        {"url", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AppState::previewDebugEventFieldValue(c.key, c.detail), c.value);
    }

    // Two conditions decide: the event is one of the two failure events, and the load was not
    // stopped on purpose. A missing detail does not hide a failure. A stop shows either as
    // `cancelled=true` or as error -999 of the URL error domain, its code for a cancelled request.
    EXPECT_TRUE(AppState::shouldRecordCanvasNavigationFailureIssue("didFailNavigation", "url=x error=timed out"));
    EXPECT_TRUE(AppState::shouldRecordCanvasNavigationFailureIssue("didFailProvisionalNavigation", std::nullopt));
    EXPECT_FALSE(AppState::shouldRecordCanvasNavigationFailureIssue(
        "didFailProvisionalNavigation", "url=x error=The operation couldn’t be completed. (NSURLErrorDomain error -999.)"));
    EXPECT_FALSE(AppState::shouldRecordCanvasNavigationFailureIssue("didFinishNavigation", "error=x"));
    EXPECT_FALSE(AppState::shouldRecordCanvasNavigationFailureIssue(
        "didFailProvisionalNavigation", "url=x cancelled=true error=Load request cancelled"));
}

TEST_F(PreviewNavigationTest, AFailedLoadIsShownAtOnceAndEndsConfiguring)
{
    // The first page is not rendered here, unlike in `showEditor()`, so the session is still
    // configuring when the events arrive and the test can see which of them ends it.
    attachCanvas();
    enterLoadingPreview();
    sendEngineReady();
    ASSERT_EQ(session().phase(), StartupPhase::configuringProject);

    // A stopped load and a foreign page refused when it answered are not
    // the preview failing.
    app().handleCanvasNavigationDebugEvent(
        "didFailProvisionalNavigation", "webViewID=7f url=http://localhost:3000/ cancelled=true error=Load request cancelled");
    app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=nil");
    app().handleCanvasNavigationDebugEvent("cancelledForeignMainFrameResponse",
                                           "webViewID=7f request=https://example.com/");
    app().handleCanvasNavigationDebugEvent("didFailProvisionalNavigation",
                                           "webViewID=7f url=https://example.com/ error=Frame load interrupted");
    EXPECT_EQ(session().phase(), StartupPhase::configuringProject);
    EXPECT_FALSE(app().windowUIStore().operationFeedback());

    const std::string error = "Error resolving \u201cmissing.invalid\u201d: Name or service not known";
    // The first load fails before any page was shown: the report names the
    // address that failed beside the page (none).
    app().handleCanvasNavigationDebugEvent("didFailProvisionalNavigation",
                                           "webViewID=7f url=nil failedURL=http://127.0.0.1:3000/ error=" + error);
    EXPECT_FALSE(session().phase()) << "the editor shows at once";
    EXPECT_EQ(lastConfiguredReachedBy(), "failed-load");
    const auto& feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Preview Failed to Load");
    EXPECT_EQ(feedback->message, "http://127.0.0.1:3000/ could not be loaded: " + error);
    EXPECT_EQ(feedback->tone, OperationFeedback::Tone::warning);

    // The configuring deadline has nothing left to say.
    clock.advance(AppState::configuringDeadline + std::chrono::seconds(1));
    runPendingEvents();
    EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Preview Failed to Load");

    // Later, a failing route says so too.
    app().handleCanvasNavigationDebugEvent("didFailNavigation",
                                           "webViewID=7f url=http://localhost:3000/broken error=Connection reset");
    EXPECT_EQ(app().windowUIStore().operationFeedback()->message,
              "http://localhost:3000/broken could not be loaded: Connection reset");
}

// A sign-in middleware redirects every page to its provider, which cannot be
// reached (no network, placeholder keys), or answers outside the project.
TEST_F(PreviewNavigationTest, ARedirectAwayFromTheServerNamesTheHostAndRetriesTheServersPage)
{
    // `answered` parts the two kinds of foreign host: one that could not be reached, where the
    // error is quoted, and one that did answer and was refused by the canvas, where the
    // interrupted load is of no interest to the user.
    struct Case {
        std::string failedURL;
        std::string error;
        bool answered; // and refused by the canvas
        std::string title;
        std::string reason;
    };
    const std::string unreachable = "Could not connect to 127.0.0.1: Connection refused";
    const std::string unresolved = "Error resolving \u201cauth.example.invalid\u201d: Name or service not known";
    const std::vector<Case> cases {
        {"http://127.0.0.1:9/sign-in?redirect_url=%2F", unreachable, false, "Could Not Reach 127.0.0.1:9",
         ", which could not be reached (" + unreachable + ")."},
        {"https://auth.example.invalid/sign-in", unresolved, false, "Could Not Reach auth.example.invalid",
         ", which could not be reached (" + unresolved + ")."},
        {"https://accounts.example.com/sign-in", "Frame load interrupted", true, "Page Left for accounts.example.com",
         ", outside the project; the canvas shows only the project's own pages."},
    };
    attachCanvas();
    enterLoadingPreview();
    sendEngineReady();
    ASSERT_EQ(session().phase(), StartupPhase::configuringProject);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failedURL);
        const std::string host = c.title.substr(c.title.rfind(' ') + 1);

        // The order of the events carries the meaning. A start followed by a server redirect tells
        // the app that the server sent the canvas elsewhere, so the failure after it is described
        // as a redirect and not as the project's page failing.
        app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=nil");
        app().handleCanvasNavigationDebugEvent("didReceiveServerRedirectForProvisionalNavigation",
                                               "webViewID=7f url=nil");
        if (c.answered)
            app().handleCanvasNavigationDebugEvent("cancelledForeignMainFrameResponse",
                                                   "webViewID=7f request=" + c.failedURL);
        app().handleCanvasNavigationDebugEvent("didFailProvisionalNavigation",
                                               "webViewID=7f url=nil failedURL=" + c.failedURL + " error=" + c.error);
        EXPECT_FALSE(session().phase()) << "the editor shows at once";
        // A copy, not a reference: the retry further down removes the feedback from the store, and
        // the action is used from this copy.
        const auto feedback = app().windowUIStore().operationFeedback();
        ASSERT_TRUE(feedback);
        EXPECT_EQ(feedback->title, c.title);
        EXPECT_EQ(feedback->message, "The page / sent the canvas to " + host + c.reason
                                         + " A redirect like this usually comes from sign-in or another service whose "
                                           "keys the project lacks or holds placeholders for: put the project's keys "
                                           "in .env.local, then retry.");
        // It stays: the configuring deadline (of the first open) says nothing over it.
        clock.advance(AppState::configuringDeadline + std::chrono::seconds(1));
        runPendingEvents();
        ASSERT_TRUE(app().windowUIStore().operationFeedback());
        EXPECT_EQ(app().windowUIStore().operationFeedback()->title, c.title);

        // Retry asks the server for its page again, not the other host.
        ASSERT_TRUE(feedback->action);
        EXPECT_EQ(feedback->action->title, "Retry");
        const auto loadsBefore = webView->loads.size();
        app().performOperationFeedbackAction(*feedback->action);
        runPendingEvents();
        EXPECT_FALSE(app().windowUIStore().operationFeedback());
        // One new load per retry, at the server's own address. Loading `failedURL` again would
        // just repeat the failure at the other host.
        ASSERT_EQ(webView->loads.size(), loadsBefore + 1);
        EXPECT_EQ(webView->loads.back().url, session().devServerURL());
    }
}

// A route of the editor redirects to a host out of reach (a sign-in
// provider), or fails on the server's side: the banner says so, and the
// navigation is over, so "Loading page…" is too.
TEST_F(PreviewNavigationTest, ANavigationThatEndedInAFailureEndsItsSpinner)
{
    struct Case {
        std::string failedURL;
        std::string title;
    };
    // The events are the same for both; only the host of `failedURL` differs. A host other than
    // the project's server gives the redirect notice, the server itself the plain failure.
    const std::vector<Case> cases {
        {"http://127.0.0.1:9/sign-in?redirect_url=%2Fdashboard", "Could Not Reach 127.0.0.1:9"},
        {"http://localhost:3000/dashboard", "Preview Failed to Load"},
    };
    showEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failedURL);
        // The notice of the round before would otherwise still be there, and the check for a
        // notice would pass without this round raising one.
        app().windowUIStore().dismissOperationFeedback();
        const std::string dashboard = "http://localhost:3000/dashboard";
        app().beginPreviewNavigation(dashboard, "project-navigator:dashboard", PreviewNavigationMode::forceFullLoad);
        app().handleCanvasNavigationStateChange(true);
        ASSERT_TRUE(session().isPreviewLoading());
        app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=" + dashboard);
        app().handleCanvasNavigationDebugEvent("didReceiveServerRedirectForProvisionalNavigation",
                                               "webViewID=7f url=" + dashboard);
        // `url` is the page still on show and `failedURL` the one that did not load. Mixing them
        // up would report `home` as broken.
        app().handleCanvasNavigationDebugEvent("didFailProvisionalNavigation",
                                               "webViewID=7f url=" + std::string(home) + " failedURL=" + c.failedURL
                                                   + " error=Could not connect: Connection refused");
        // The web view reports the end of loading after the failure. By then the navigation must
        // be over already or end here; either way the loading state has to be gone below.
        app().handleCanvasNavigationStateChange(false);
        ASSERT_TRUE(app().windowUIStore().operationFeedback());
        EXPECT_EQ(app().windowUIStore().operationFeedback()->title, c.title);
        EXPECT_FALSE(session().isPreviewLoading());
        // No fallback loads the address again behind the banner.
        const auto loads = webView->loads.size();
        // Thirty seconds is far beyond the three-second dispatch and the four-second render
        // timeouts. A forgotten timer would load the page again and could replace the notice.
        clock.advance(std::chrono::seconds(30));
        runPendingEvents();
        EXPECT_FALSE(session().isPreviewLoading());
        EXPECT_EQ(webView->loads.size(), loads);
        EXPECT_EQ(app().windowUIStore().operationFeedback()->title, c.title);
    }
}

TEST_F(PreviewNavigationTest, APageThatAnsweredAnErrorAndShowsNoElementsSaysSoWithItsStatusAndRoute)
{
    showEditor();
    app().windowUIStore().dismissOperationFeedback();
    // The tree is present but has no nodes, which is different from a message without a tree. It
    // stands for a page that was read and turned out to have nothing to edit.
    auto emptyTreeOf = [](const std::string& url) {
        auto message = treeOf(url);
        message.tree = std::vector<DomTreeNode> {};
        return message;
    };
    // An empty page the server answered with 200 is no error.
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(about) + " status=200");
    app().handleBridgeMessage(emptyTreeOf(about));
    EXPECT_FALSE(app().windowUIStore().operationFeedback());

    // /dashboard redirected to a sign-in route that failed: the page shown is the failed one.
    const std::string signIn = "http://localhost:3000/api/auth/signin?callbackUrl=%2Fdashboard";
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + signIn + " status=500");
    app().handleBridgeMessage(emptyTreeOf(signIn));
    const auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Page Shows an Error");
    EXPECT_EQ(feedback->message, "/api/auth/signin answered HTTP 500, so it has no elements to edit. The page shows "
                                 "the error; fix it and reload, or open another route from the project navigator.");
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Reload");

    // Another route still opens, and its elements take the notice away.
    app().beginPreviewNavigation(std::string(blog), "project-navigator:blog", PreviewNavigationMode::forceFullLoad);
    EXPECT_EQ(session().requestedPreviewURL(), blog);
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(blog) + " status=200");
    // A tree with elements for a page that answered 200 is enough; the notice goes without the
    // user dismissing it.
    app().handleBridgeMessage(treeOf(blog));
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
}

// A project's own error boundary (an error.tsx that renders "Something went
// wrong!") or not-found page fills the page with elements of the project's,
// yet the server answered with an error: the same notice as an empty page.
TEST_F(PreviewNavigationTest, APageThatAnsweredAnErrorSaysSoAlsoWhenItsErrorPageShowsElements)
{
    // Each round ends with a page that is served well and a cleared notice, so the second status
    // starts from the same state as the first.
    showEditor();
    app().windowUIStore().dismissOperationFeedback();
    for (const int status : {500, 404}) {
        SCOPED_TRACE(status);
        const std::string code = std::to_string(status);
        // `home` is already on show, so this is a forced load of the same address: the server's
        // answer can change while the URL does not.
        app().beginPreviewNavigation(std::string(home), "project-navigator:home", PreviewNavigationMode::forceFullLoad);
        app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(home) + " status=" + code);
        app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
        app().handleBridgeMessage(treeOf(home));
        // Kept as a copy for the whole round. Later checks compare the complete feedback with it,
        // so a change in title, message or action would show.
        const auto feedback = app().windowUIStore().operationFeedback();
        ASSERT_TRUE(feedback);
        EXPECT_EQ(feedback->title, "Page Shows an Error");
        EXPECT_EQ(feedback->message, "/ answered HTTP " + code
                                         + ", so the canvas shows the project's error page rather than the page. Fix "
                                           "the error and reload, or open another route from the project navigator.");
        ASSERT_TRUE(feedback->action);
        EXPECT_EQ(feedback->action->title, "Reload");

        // The same document's later trees (the page rendered again) leave the
        // notice as it is, and do not raise it again once dismissed.
        app().handleBridgeMessage(treeOf(home));
        EXPECT_EQ(app().windowUIStore().operationFeedback(), feedback);
        app().windowUIStore().dismissOperationFeedback();
        app().handleBridgeMessage(treeOf(home));
        EXPECT_FALSE(app().windowUIStore().operationFeedback());

        // Raised again by a reload that fails alike, this time the way a
        // server component that throws does: the document comes without the
        // project's elements, its error boundary renders them a moment later.
        // The status still describes the document, so the notice stays, and
        // says what the canvas shows now; so it does through later renders
        // (a fix that reached the page is told by a load that answers well,
        // which the engine starts once the server renders it).
        app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(home) + " status=" + code);
        auto bare = treeOf(home);
        bare.tree = std::vector<DomTreeNode> {};
        app().handleBridgeMessage(bare);
        ASSERT_TRUE(app().windowUIStore().operationFeedback());
        // With an empty tree the wording is the one about a page without elements. When the
        // elements arrive, the text has to go back to the first one exactly.
        EXPECT_NE(app().windowUIStore().operationFeedback()->message, feedback->message);
        app().handleBridgeMessage(treeOf(home));
        EXPECT_EQ(app().windowUIStore().operationFeedback(), feedback);
        auto rendered = treeOf(home);
        ASSERT_TRUE(rendered.tree && !rendered.tree->empty());
        // Adds a second copy of the first node, so this tree differs from the last one. A changed
        // tree is not taken as a sign that the page recovered.
        rendered.tree->push_back(rendered.tree->front());
        app().handleBridgeMessage(rendered);
        EXPECT_EQ(app().windowUIStore().operationFeedback(), feedback);

        // Served well at last: nothing to say.
        app().beginPreviewNavigation(std::string(home), "project-navigator:home", PreviewNavigationMode::forceFullLoad);
        app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(home) + " status=200");
        app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
        app().handleBridgeMessage(treeOf(home));
        EXPECT_FALSE(app().windowUIStore().operationFeedback());
        EXPECT_FALSE(session().isPreviewLoading());
    }
}

TEST_F(PreviewNavigationTest, APageThatAnsweredWellButFailedInTheBrowserSaysSoWithItsStatusRouteAndError)
{
    showEditor();
    app().windowUIStore().dismissOperationFeedback();
    // The page's own error travels with the tree message. The status says that the server did its
    // part, so this field is the one sign that an empty page failed in the browser.
    auto failedTreeOf = [](const std::string& url, std::optional<std::string> error) {
        auto message = treeOf(url);
        message.tree = std::vector<DomTreeNode> {};
        message.pageError = std::move(error);
        return message;
    };
    // /dashboard redirected to a sign-in page that answered 200 and then threw.
    const std::string signIn = "http://localhost:3000/sign-in?next=%2Fdashboard";
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + signIn + " status=200");
    // Status and page error both go into the message, and the query is left out of the route once
    // more.
    app().handleBridgeMessage(failedTreeOf(signIn, "Error: Missing publishableKey"));
    auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Page Shows an Error");
    EXPECT_EQ(feedback->message, "/sign-in answered HTTP 200 but failed in the browser (Error: Missing publishableKey), "
                                 "so it has no elements to edit. The page shows the error; fix it and reload, or "
                                 "open another route from the project navigator.");
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Reload");

    // No status known for the page (a route the page moved to itself).
    app().handleBridgeMessage(failedTreeOf(about, "TypeError: x is undefined"));
    EXPECT_EQ(app().windowUIStore().operationFeedback()->message.substr(0, 50),
              "/about failed in the browser (TypeError: x is unde");

    // The project navigator still opens another route, and its elements take the notice away.
    app().beginPreviewNavigation(std::string(blog), "project-navigator:blog", PreviewNavigationMode::forceFullLoad);
    EXPECT_EQ(session().requestedPreviewURL(), blog);
    app().handleCanvasNavigationDebugEvent("mainFrameResponse", "webViewID=7f url=" + std::string(blog) + " status=200");
    app().handleBridgeMessage(treeOf(blog));
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
}

TEST_F(PreviewNavigationTest, APreviewThatFailedToLoadOffersAReloadAndItsBannerGoesWhenAPageLoads)
{
    attachCanvas();
    enterLoadingPreview();
    sendEngineReady();
    // The page never came up, so there is no current address. The failed one has to be kept with
    // the action for the reload to know where to go.
    app().handleCanvasNavigationDebugEvent("didFailProvisionalNavigation",
                                           "webViewID=7f url=nil failedURL=http://127.0.0.1:3000/ error=The request timed out.");
    auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Reload");

    // Reload loads the page that failed, and the banner makes way.
    app().performOperationFeedbackAction(*feedback->action);
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    ASSERT_FALSE(events("beginPreviewNavigationRequested").empty());
    EXPECT_EQ(events("beginPreviewNavigationRequested").back(),
              "source=preview-failure-reload target=http://127.0.0.1:3000/ mode=forceFullLoad");
    EXPECT_TRUE(session().isPreviewLoading());

    // Failed again, and then the page arrives after all: the banner goes with it.
    app().handleCanvasNavigationDebugEvent("didFailProvisionalNavigation",
                                           "webViewID=7f url=nil failedURL=http://127.0.0.1:3000/ error=The request timed out.");
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    webView->current = "http://127.0.0.1:3000/";
    // The commit alone takes the notice away, with no tree needed, because a page that committed
    // did load.
    app().handleCanvasNavigationCommitted(std::string("http://127.0.0.1:3000/"),
                                          CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback());

    // Other banners stay when a page loads.
    app().windowUIStore().showOperationFeedback(OperationFeedback {.title = "Saved", .message = "x"});
    app().handleCanvasNavigationCommitted(std::string("http://127.0.0.1:3000/"),
                                          CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    EXPECT_TRUE(app().windowUIStore().operationFeedback());
}

// A page that committed and was still loading when the next navigation was
// asked for finishes after the web view has decided to go to the requested
// address: that finish is the page being left, not the requested page. Taken
// for the requested one, it ended the navigation there and reloaded the page
// being left over the requested one, which then never came.
TEST_F(PreviewNavigationTest, TheFinishOfThePageBeingLeftDoesNotEndTheRequestedNavigation)
{
    showEditor();
    webView->current = home;
    app().beginPreviewNavigation(std::string(about), "first", PreviewNavigationMode::forceFullLoad);
    // The reports follow the web view's order: start, commit, finish. For the first navigation the
    // finish is missing until later, which is what makes the situation possible.
    app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=" + std::string(home));
    app().handleCanvasNavigationDebugEvent("didCommitNavigation", "webViewID=7f url=" + std::string(about));
    // The page shows /about, not yet finished, when /blog is asked for.
    app().beginPreviewNavigation(std::string(blog), "second", PreviewNavigationMode::forceFullLoad);
    const auto id = navigationID();
    // `matchesTarget=true` for the main frame tells the app that the load of /blog is under way,
    // but it has not started. A finish that comes between this report and the next start still
    // belongs to the page before.
    app().handleCanvasNavigationDebugEvent("decidePolicyForNavigationAction",
        "webViewID=7f request=" + std::string(blog)
            + " mainFrame=true type=-1 typeLabel=other matchesCurrent=false matchesTarget=true");
    app().handleCanvasNavigationDebugEvent("didFinishNavigation", "webViewID=7f url=" + std::string(about));
    app().handleCanvasNavigationCommitted(std::string(about), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    runPendingEvents();

    // Another reason than for a stale commit of the current page, and with another consequence: no
    // retry. The requested load is coming, and a second one would get in its way.
    EXPECT_EQ(events("handleCanvasNavigationCommittedIgnored"),
        std::vector<std::string> { "url=" + std::string(about) + " reason=finished-page-before-requested-load" });
    EXPECT_TRUE(session().isPreviewLoading());
    EXPECT_EQ(navigationID(), id);
    EXPECT_EQ(session().requestedPreviewURL(), std::optional<std::string>(blog));
    EXPECT_TRUE(events("retryPendingForceFullLoad").empty()) << "the requested load is already on its way";
    EXPECT_TRUE(webView->loads.empty());

    // The requested page's own load then ends the navigation.
    app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=" + std::string(about));
    app().handleCanvasNavigationDebugEvent("didCommitNavigation", "webViewID=7f url=" + std::string(blog));
    app().handleCanvasNavigationDebugEvent("didFinishNavigation", "webViewID=7f url=" + std::string(blog));
    app().handleCanvasNavigationCommitted(std::string(blog), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    EXPECT_EQ(session().previewRenderStrategy(), PreviewRenderStrategy::domTree);
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(blog));

    // After a load of the request has started, a finish elsewhere is a
    // server's redirect, and ends the navigation where it landed.
    app().beginPreviewNavigation(std::string(about), "third", PreviewNavigationMode::forceFullLoad);
    app().handleCanvasNavigationDebugEvent("decidePolicyForNavigationAction",
        "webViewID=7f request=" + std::string(about)
            + " mainFrame=true type=-1 typeLabel=other matchesCurrent=false matchesTarget=true");
    // The start is what makes the difference to the case above. The commit that follows is at
    // `home`, neither the requested /about nor the page being left, and is accepted as the place
    // where the load ended.
    app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=" + std::string(blog));
    app().handleCanvasNavigationCommitted(std::string(home), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    EXPECT_EQ(events("handleCanvasNavigationCommittedIgnored").size(), 1u);
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>(home));
}

TEST_F(PreviewNavigationTest, DebugEventsUpdateTheNavigationsDiagnostics)
{
    showEditor();
    app().beginPreviewNavigation(std::string(about), "test", PreviewNavigationMode::forceFullLoad);
    // Builds the same report for the main frame or for a frame inside the page. The other fields
    // describe a reload of the page on show, not a load of the target.
    const auto policy = [](const std::string& mainFrame) {
        return "webViewID=7f request=http://localhost:3000/ mainFrame=" + mainFrame
            + " type=3 typeLabel=reload matchesCurrent=true matchesTarget=false";
    };
    // The report for the inner frame must leave no mark. Two reports go in, and the counts below
    // are 1.
    app().handleCanvasNavigationDebugEvent("decidePolicyForNavigationAction", policy("false"));
    app().handleCanvasNavigationDebugEvent("decidePolicyForNavigationAction", policy("true"));
    app().handleCanvasNavigationDebugEvent("didStartProvisionalNavigation", "webViewID=7f url=http://localhost:3000/about");
    app().handleCanvasNavigationDebugEvent(
        "didFailProvisionalNavigation",
        "webViewID=7f url=http://localhost:3000/about cancelled=true error=Load request cancelled");
    app().handleCanvasNavigationDebugEvent("somethingElse", std::nullopt);

    const auto& diagnostics = *session().activePreviewNavigationDiagnostics();
    // Each count comes from one field of the main frame's report: the reload from its type label,
    // the same-page reload from `matchesCurrent=true` in addition, and no request of the target
    // because `matchesTarget` is false.
    EXPECT_EQ(diagnostics.mainFrameActionCount, 1);
    EXPECT_EQ(diagnostics.reloadActionCount, 1);
    EXPECT_EQ(diagnostics.samePageReloadActionCount, 1);
    EXPECT_EQ(diagnostics.requestedTargetActionCount, 0);
    EXPECT_EQ(diagnostics.browserLoadStartCount, 1);
    EXPECT_EQ(diagnostics.browserFailure, std::optional<std::string>("Load request cancelled"));
    // Whether a load was stopped comes from the web view's error, never from
    // its (localised) text: a failure of its own clears the mark.
    EXPECT_TRUE(diagnostics.browserFailureIsCancellation);
    // An event the app has no rule for is still logged, with the prefix "canvas." and empty
    // details when it came without any.
    EXPECT_EQ(events("canvas.somethingElse"), std::vector<std::string> {""});
    app().handleCanvasNavigationDebugEvent("didFailNavigation",
                                           "webViewID=7f url=http://localhost:3000/about error=Load request cancelled");
    // Fetched anew after the second failure and checked first. The error text is the same as
    // before and just `cancelled=true` is missing, so the flag must follow that field.
    const auto& after = session().activePreviewNavigationDiagnostics();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->browserFailureIsCancellation);
}

// -- URL helpers ------------------------------------------------------------------------------

TEST(PreviewURLHelpers, NormalizedPreviewPath)
{
    // A missing or empty path means the root. One trailing slash is removed and no more, so "/a//"
    // becomes "/a/", and the root keeps its only slash.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases {
        {std::nullopt, "/"}, {"", "/"}, {"/", "/"}, {"/about/", "/about"}, {"/about", "/about"}, {"/a//", "/a/"},
    };
    for (const auto& [path, normalized] : cases)
        EXPECT_EQ(AppState::normalizedPreviewPath(path), normalized) << path.value_or("(none)");
}

TEST(PreviewURLHelpers, PreviewURLsMatch)
{
    struct Case {
        std::optional<std::string> a;
        std::optional<std::string> b;
        bool match;
    };
    const std::vector<Case> cases {
        {std::nullopt, std::nullopt, false},
        {"http://localhost:3000/", std::nullopt, false},
        {"http://localhost:3000/about", "http://localhost:3000/about/", true},
        {"http://localhost:3000", "http://localhost:3000/", true},
        {"http://localhost:3000/about?tab=1", "http://localhost:3000/about", false},
        {"http://localhost:3000/about?", "http://localhost:3000/about", false},
        {"http://localhost:3000/about#top", "http://localhost:3000/about#top", true},
        {"http://localhost:3000/about#top", "http://localhost:3000/about", false},
        {"http://localhost:3000/About", "http://localhost:3000/about", false},
        {"http://localhost:3001/about", "http://localhost:3000/about", false},
        {"http://127.0.0.1:3000/about", "http://localhost:3000/about", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppState::previewURLsMatch(c.a, c.b), c.match)
            << c.a.value_or("(none)") << " vs " << c.b.value_or("(none)");
}

TEST(PreviewURLHelpers, ResolvedPreviewLocationAndScenarioRoute)
{
    // The location is the URL without its origin. The slash at the end of the path is dropped even
    // when a query follows, so "/blog/?tab=2#c" gives "/blog?tab=2#c", while a bare "?" or "#" is
    // kept.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> locations {
        {std::nullopt, std::nullopt},
        {"http://localhost:3000", "/"},
        {"http://localhost:3000/blog/?tab=2#c", "/blog?tab=2#c"},
        {"http://localhost:3000/blog?", "/blog?"},
        {"http://localhost:3000/blog#", "/blog#"},
    };
    for (const auto& [url, location] : locations)
        EXPECT_EQ(AppState::resolvedPreviewLocation(url), location) << url.value_or("(none)");

    // A scenario's route is text that may lack its path: "?tab=2" gets the root in front. Empty
    // text counts as no route, and text that is no route is passed through unchanged for the
    // caller to deal with.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> routes {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"/", "/"},
        {"?tab=2", "/?tab=2"},
        {"/blog/", "/blog"},
        {"/blog/?tab=2#c", "/blog?tab=2#c"},
        {"not a route", "not a route"},
    };
    for (const auto& [route, normalized] : routes)
        EXPECT_EQ(AppState::normalizedScenarioRoute(route), normalized) << route.value_or("(none)");
}

TEST(PreviewURLHelpers, OnlyAnotherPageOfTheLocalServerIsLoadedByThePage)
{
    // The page is asked to load the target when it is on a local host, has the target's scheme,
    // host and port, and stands at a different page. Each false case breaks one of these; the last
    // has the same origin on both sides but is not local.
    struct Case {
        std::optional<std::string> current;
        std::string target;
        bool byPage;
    };
    const std::vector<Case> cases {
        {"http://localhost:3000/", "http://localhost:3000/about", true},
        {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/about", true},
        {std::nullopt, "http://localhost:3000/about", false},
        {"http://localhost:3000/about", "http://localhost:3000/about", false},
        {"http://localhost:3001/", "http://localhost:3000/about", false},
        {"https://localhost:3000/", "http://localhost:3000/about", false},
        {"http://example.com/", "http://example.com/about", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppState::shouldBrowserInitiateCanvasFullLoad(c.current, c.target), c.byPage)
            << c.current.value_or("(none)") << " -> " << c.target;
}

} // namespace
} // namespace plivar
