/*
 * Checks how the session store keeps its books on a preview navigation: begin, commit, optional
 * fallback and finish, and the diagnostics gathered in between. One record is active at a time;
 * finishing moves it to "last" and returns the loading state to idle, while a newer navigation
 * simply replaces it. Scenario applications follow a similar active-then-last pattern, except that
 * a replaced one is kept as failed. The tests move the fixture's clock by hand, so time stamps can
 * be compared exactly, and reset its change counter just before the call whose notifications they
 * count.
 */
#include "SessionStoreFixture.hpp"

#include <gmock/gmock.h>

#include <regex>
#include <vector>

using namespace std::chrono_literals;

namespace plivar {
namespace {

constexpr const char* server = "http://localhost:3000/";

class PreviewNavigationTest : public test_support::SessionStoreFixture {
protected:
    // The base SetUp has to run first, since the next line uses the store that comes from the base
    // fixture. Reporting the engine ready gives the store a server URL, without which previewURL
    // has no result.
    void SetUp() override
    {
        SessionStoreFixture::SetUp();
        store->handleEngineReady("http://localhost:3000/", std::nullopt);
    }

    // Returns a reference, so a test that compares with an earlier state copies the value first,
    // as with "before" further down.
    const PreviewNavigationDiagnostics& active() const
    {
        const auto& diagnostics = store->activePreviewNavigationDiagnostics();
        EXPECT_TRUE(diagnostics.has_value());
        return *diagnostics;
    }
};

TEST_F(PreviewNavigationTest, PreviewURLTakesPathQueryAndFragmentFromTheLocationOnly)
{
    struct Case {
        std::string location;
        std::string expected;
    };
    // Scheme, host and port of the location are ignored, so an absolute URL still lands on the
    // local server, and "//elsewhere.example/x" is read as host plus path, not as a path. A
    // missing leading slash is added. Existing escapes are kept instead of being escaped twice,
    // while a "%" that starts no escape becomes "%25".
    const std::vector<Case> cases = {
        {"dashboard?tab=2#top", "http://localhost:3000/dashboard?tab=2#top"},
        {"", "http://localhost:3000/"},
        {"/a/b", "http://localhost:3000/a/b"},
        {"?q=1", "http://localhost:3000/?q=1"},
        {"/blog/hello world", "http://localhost:3000/blog/hello%20world"},
        {"/caf%C3%A9", "http://localhost:3000/caf%C3%A9"},
        {"50%off", "http://localhost:3000/50%25off"},
        {"https://elsewhere.example:8443/x?y#z", "http://localhost:3000/x?y#z"},
        {"//elsewhere.example/x", "http://localhost:3000/x"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.location);
        EXPECT_EQ(store->previewURL(testCase.location), testCase.expected);
    }

    // From the server URL the user, the IPv6 host and the port are kept; its own path, query and
    // fragment are replaced, so "/base/" does not become a prefix.
    store->handleEngineReady("http://user@[::1]:4000/base/?old#old", std::nullopt);
    EXPECT_EQ(store->previewURL("x"), "http://user@[::1]:4000/x");

    // After a reset there is no server URL left to build on, so the result is empty and not a
    // relative path.
    store->resetProjectState();
    EXPECT_EQ(store->previewURL("dashboard"), std::nullopt);
}

TEST_F(PreviewNavigationTest, BeginStartsANavigationWithAnUpperCaseIdentifierAndFreshDiagnostics)
{
    // Leaves a fallback reason behind on purpose, so the check further down can show that
    // beginning a navigation clears it.
    store->markPreviewNavigationFallback("dispatch-timeout");
    changes = 0;
    // The clock starts at 09:15:00, and 1500 ms later the log says 09:15:01: its stamps cut off
    // fractions of a second, while startedAtMs keeps them.
    now += 1500ms;
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::forceFullLoad);
    EXPECT_EQ(changes, 1);

    const auto id = store->previewNavigationID().value_or("");
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, A or B. Lower-case digits would fail.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    EXPECT_EQ(store->requestedPreviewURL(), "http://localhost:3000/a");
    // Beginning sets the requested URL only; the current one stays at the server root until a
    // commit or finish reports another.
    EXPECT_EQ(store->currentPreviewURL(), server);
    EXPECT_TRUE(store->isPreviewLoading());
    EXPECT_EQ(store->pendingPreviewFallbackReason(), std::nullopt);
    EXPECT_EQ(store->previewNavigationMode(), PreviewNavigationMode::forceFullLoad);

    // Compares the whole record, so a count or time stamp left over from an earlier navigation
    // would fail here, not just the four fields set.
    PreviewNavigationDiagnostics expected;
    expected.navigationID = id;
    expected.requestedURL = "http://localhost:3000/a";
    expected.mode = PreviewNavigationMode::forceFullLoad;
    expected.startedAtMs = nowMs();
    EXPECT_EQ(active(), expected);
    EXPECT_EQ(store->previewEventLog().back(), "2026-03-01T09:15:01Z beginPreviewNavigation: url=http://localhost:3000/a "
                                               "navigationID=" + id + " mode=forceFullLoad");

    // A navigation without a URL is still a new one with its own identifier, and the log writes
    // the absent URL as "nil".
    store->beginPreviewNavigation(std::nullopt, PreviewNavigationMode::automatic);
    EXPECT_NE(store->previewNavigationID(), id);
    EXPECT_THAT(store->previewEventLog().back(),
                testing::StartsWith("2026-03-01T09:15:01Z beginPreviewNavigation: url=nil navigationID="));
}

TEST_F(PreviewNavigationTest, FinishingRecordsTheCompletionAndReturnsToIdle)
{
    struct Case {
        const char* name;
        std::optional<std::string> fallback;
        std::optional<PreviewCompletion::Path> given;
        PreviewCompletion::Path expected;
    };
    // A path given by the caller always wins. Without one the path follows the fallback:
    // hardLoadFallback if a reason was marked, otherwise fullLoad.
    const std::vector<Case> cases = {
        {"after a fallback", "render-timeout", std::nullopt, PreviewCompletion::Path::hardLoadFallback},
        {"plain", std::nullopt, std::nullopt, PreviewCompletion::Path::fullLoad},
        {"given path wins", "stale-current-commit", PreviewCompletion::Path::softNavigation,
         PreviewCompletion::Path::softNavigation},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        store->beginPreviewNavigation("http://localhost:3000/target", PreviewNavigationMode::forceFullLoad);
        // Taken before finishing, because finishing clears the store's identifier and the
        // completion has to be compared with it.
        const auto id = store->previewNavigationID();
        if (testCase.fallback)
            store->markPreviewNavigationFallback(*testCase.fallback);
        store->markPreviewNavigationCommitted("http://localhost:3000/target", PreviewRenderStrategy::domTree);
        // Moves the clock on so that the finish time differs from the start and commit times.
        now += 250ms;
        changes = 0;
        store->finishPreviewNavigation("http://localhost:3000/landed", testCase.given);
        EXPECT_EQ(changes, 1);

        // The fallback reason is recorded even when the given path says something else: the third
        // case ends as softNavigation and still carries "stale-current-commit".
        EXPECT_EQ(store->lastPreviewCompletion(),
                  (PreviewCompletion {testCase.expected, "http://localhost:3000/landed", id, testCase.fallback}));
        // The URL where the page landed replaces the one that was requested and committed, so a
        // redirect on the way shows up here.
        EXPECT_EQ(store->currentPreviewURL(), "http://localhost:3000/landed");
        EXPECT_EQ(store->requestedPreviewURL(), std::nullopt);
        EXPECT_FALSE(store->isPreviewLoading());
        EXPECT_FALSE(store->isAwaitingPreviewRender());
        EXPECT_EQ(store->previewNavigationID(), std::nullopt);
        EXPECT_EQ(store->previewRenderStrategy(), std::nullopt);
        EXPECT_EQ(store->previewNavigationMode(), PreviewNavigationMode::automatic);
        EXPECT_EQ(store->pendingPreviewFallbackReason(), std::nullopt);
        EXPECT_EQ(store->activePreviewNavigationDiagnostics(), std::nullopt);

        // The active record is not copied but moved: the active slot is empty now, and the
        // finished record carries the same identifier.
        const auto& last = store->lastPreviewNavigationDiagnostics();
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->navigationID, id);
        EXPECT_EQ(last->completionPath, testCase.expected);
        EXPECT_EQ(last->fallbackReason, testCase.fallback);
        EXPECT_EQ(last->finishedAtMs, nowMs());
        EXPECT_EQ(last->finishedURL, "http://localhost:3000/landed");
        EXPECT_EQ(last->latestObservedURL, "http://localhost:3000/landed");
        EXPECT_THAT(store->previewEventLog().back(),
                    testing::EndsWith("finishPreviewNavigation: url=http://localhost:3000/landed completionPath="
                                      + std::string(toString(testCase.expected))));
    }
}

TEST_F(PreviewNavigationTest, CommitAndFallbackKeepTheirEvents)
{
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::automatic);
    // A commit without a URL clears the current URL instead of keeping the old one. Loading goes
    // on, now waiting for the render signal named by the strategy.
    store->markPreviewNavigationCommitted(std::nullopt, PreviewRenderStrategy::navigationRendered);
    EXPECT_EQ(store->currentPreviewURL(), std::nullopt);
    EXPECT_TRUE(store->isAwaitingPreviewRender());
    EXPECT_EQ(store->previewRenderStrategy(), PreviewRenderStrategy::navigationRendered);
    EXPECT_THAT(store->previewEventLog().back(),
                testing::EndsWith("markPreviewNavigationCommitted: url=nil strategy=navigationRendered"));

    store->markPreviewNavigationFallback("dispatch-timeout");
    EXPECT_EQ(active().fallbackReason, "dispatch-timeout");
    EXPECT_THAT(store->previewEventLog().back(), testing::EndsWith("markPreviewNavigationFallback: dispatch-timeout"));
}

TEST_F(PreviewNavigationTest, FinishingWithoutANavigationKeepsTheLastDiagnostics)
{
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::automatic);
    store->finishPreviewNavigation("http://localhost:3000/a");
    const auto last = store->lastPreviewNavigationDiagnostics();

    // With no navigation running the current URL is still updated, here to none, but there is no
    // record to move, so the last diagnostics stay.
    store->finishPreviewNavigation(std::nullopt, PreviewCompletion::Path::initialLoad);
    EXPECT_EQ(store->lastPreviewNavigationDiagnostics(), last);
    EXPECT_EQ(store->currentPreviewURL(), std::nullopt);

    // A navigation superseded before it finished is dropped, not moved to "last".
    store->beginPreviewNavigation("http://localhost:3000/b", PreviewNavigationMode::automatic);
    store->beginPreviewNavigation("http://localhost:3000/c", PreviewNavigationMode::automatic);
    EXPECT_EQ(store->lastPreviewNavigationDiagnostics(), last);
    EXPECT_EQ(active().requestedURL, "http://localhost:3000/c");
}

TEST_F(PreviewNavigationTest, SetPreviewLoadingRecordsOnlyRealChanges)
{
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::automatic);
    store->markPreviewNavigationCommitted("http://localhost:3000/a", PreviewRenderStrategy::domTree);
    const auto logSize = store->previewEventLog().size();
    changes = 0;
    // Loading is already on, so nothing is logged or notified and the wait for the render is not
    // disturbed.
    store->setPreviewLoading(true);
    EXPECT_EQ(store->previewEventLog().size(), logSize);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(store->isAwaitingPreviewRender());

    // Turning loading off also ends the wait and clears the strategy, but the navigation itself
    // stays open: its identifier and diagnostics remain until it is finished or replaced.
    store->setPreviewLoading(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store->isPreviewLoading());
    EXPECT_FALSE(store->isAwaitingPreviewRender());
    EXPECT_EQ(store->previewRenderStrategy(), std::nullopt);
    EXPECT_TRUE(store->previewNavigationID().has_value());
    EXPECT_TRUE(store->activePreviewNavigationDiagnostics().has_value());
    EXPECT_THAT(store->previewEventLog().back(), testing::EndsWith(" setPreviewLoading: false"));
}

// ---------------------------------------------------------------------------
// Diagnostics

TEST_F(PreviewNavigationTest, RecordersCountAndStampWhatTheWebViewDid)
{
    // Repeated reports are treated differently. The load start keeps the first time (10 ms, not
    // 20), whereas the commit keeps the latest (40 ms, not 30). Location observed and rendered
    // keep the first again, at 45 and 50 ms. Counters go up with each report, whichever time is
    // kept.
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::automatic);
    const double started = nowMs();

    now += 10ms;
    store->recordBrowserNavigationStarted("http://localhost:3000/a");
    const double firstStart = nowMs();
    now += 10ms;
    store->recordBrowserNavigationStarted(std::nullopt);
    now += 10ms;
    store->recordBrowserNavigationCommitted("http://localhost:3000/a");
    now += 10ms;
    store->recordBrowserNavigationCommitted("http://localhost:3000/a");
    const double secondCommit = nowMs();
    // The last report here that carries a URL. The later ones pass none, so this address must
    // still be the latest observed at the end.
    store->recordBrowserNavigationRedirect("http://localhost:3000/login");
    store->recordBrowserNavigationFinished(std::nullopt);
    const double finish = nowMs();
    store->recordNativePreviewLoadRequested();
    store->recordBrowserInitiatedPreviewLoadRequested();
    store->recordBrowserInitiatedPreviewLoadRequested();
    store->recordCancelledSamePageReloadAction(std::nullopt);
    store->recordStaleCurrentCommit(std::nullopt);
    now += 5ms;
    store->recordPreviewNavigationLocationObserved(std::nullopt);
    const double observed = nowMs();
    now += 5ms;
    store->recordPreviewNavigationLocationObserved(std::nullopt);
    store->recordPreviewNavigationRendered(std::nullopt);
    const double rendered = nowMs();
    now += 5ms;
    store->recordPreviewNavigationRendered(std::nullopt);
    // The final argument marks the failure as a cancellation; the text is stored next to the flag.
    store->recordBrowserNavigationFailure("Load request cancelled", std::nullopt, true);

    const auto& diagnostics = active();
    EXPECT_EQ(diagnostics.startedAtMs, started);
    EXPECT_EQ(diagnostics.browserLoadStartCount, 2);
    EXPECT_EQ(diagnostics.browserLoadStartedAtMs, firstStart);
    EXPECT_EQ(diagnostics.browserCommitCount, 2);
    EXPECT_EQ(diagnostics.browserLoadCommittedAtMs, secondCommit);
    EXPECT_EQ(diagnostics.serverRedirectCount, 1);
    EXPECT_EQ(diagnostics.browserFinishCount, 1);
    EXPECT_EQ(diagnostics.browserLoadFinishedAtMs, finish);
    EXPECT_EQ(diagnostics.nativeLoadRequestCount, 1);
    EXPECT_EQ(diagnostics.browserInitiatedLoadCount, 2);
    EXPECT_EQ(diagnostics.cancelledSamePageReloadActionCount, 1);
    EXPECT_EQ(diagnostics.staleCurrentCommitCount, 1);
    EXPECT_EQ(diagnostics.locationObservedAtMs, observed);
    EXPECT_EQ(diagnostics.renderedAtMs, rendered);
    EXPECT_EQ(diagnostics.browserFailure, "Load request cancelled");
    EXPECT_TRUE(diagnostics.browserFailureIsCancellation);
    // Reports without a URL leave the last one seen.
    EXPECT_EQ(diagnostics.latestObservedURL, "http://localhost:3000/login");
}

TEST_F(PreviewNavigationTest, NavigationActionsCountOnlyInTheMainFrame)
{
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::automatic);
    // A copy of the record, so that the action in a subframe can be shown to leave every field
    // alone, the observed URL included.
    const auto before = active();
    changes = 0;
    store->recordBrowserNavigationAction("http://localhost:3000/frame", false, "reload", true, true);
    EXPECT_EQ(active(), before);
    EXPECT_EQ(changes, 0);

    struct Case {
        std::optional<std::string> typeLabel;
        bool matchesCurrent;
        bool matchesTarget;
        std::int64_t main, reload, samePage, target;
    };
    // The counts run on from row to row. The same-page count needs both a reload and a match with
    // the current page: row two is a reload elsewhere and row three a link to the same page, so it
    // stays at 1. A match with the target counts for any type of action, and an action without a
    // type adds to the main-frame count alone.
    const std::vector<Case> cases = {
        {"reload", true, false, 1, 1, 1, 0},
        {"reload", false, false, 2, 2, 1, 0},
        {"linkActivated", true, true, 3, 2, 1, 1},
        {std::nullopt, false, false, 4, 2, 1, 1},
    };
    for (const auto& testCase : cases) {
        store->recordBrowserNavigationAction("http://localhost:3000/a", true, testCase.typeLabel,
                                             testCase.matchesCurrent, testCase.matchesTarget);
        EXPECT_EQ(active().mainFrameActionCount, testCase.main);
        EXPECT_EQ(active().reloadActionCount, testCase.reload);
        EXPECT_EQ(active().samePageReloadActionCount, testCase.samePage);
        EXPECT_EQ(active().requestedTargetActionCount, testCase.target);
    }
    EXPECT_EQ(active().latestObservedURL, "http://localhost:3000/a");
}

TEST_F(PreviewNavigationTest, RecordersWithoutANavigationDoNothing)
{
    changes = 0;
    store->recordBrowserNavigationStarted("http://localhost:3000/a");
    store->recordBrowserNavigationAction("http://localhost:3000/a", true, "reload", true, true);
    store->recordPreviewNavigationRendered("http://localhost:3000/a");
    // Even a ready-made record is turned away while no navigation is running, so diagnostics
    // cannot exist without one.
    store->setActivePreviewNavigationDiagnostics(PreviewNavigationDiagnostics {});
    EXPECT_EQ(store->activePreviewNavigationDiagnostics(), std::nullopt);
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------------------
// Scenario applications

TEST_F(PreviewNavigationTest, ANewScenarioApplicationSupersedesTheOneRunning)
{
    // Starts the first application and keeps its time, since the record closed below must still
    // show when it began.
    store->beginScenarioApplication("inbox.empty", "P1", ScenarioApplyMode::interactiveReplay, "/inbox");
    const double firstStart = nowMs();
    EXPECT_EQ(store->previewEventLog().back(),
              "2026-03-01T09:15:00Z beginScenarioApplication: scenarioID=inbox.empty mode=interactiveReplay "
              "requestedPath=/inbox");

    now += 2s;
    changes = 0;
    // Starting a second application first closes the running one as failed, finished at the moment
    // the new one starts, two seconds after its own start. Both steps together give a single
    // change notification.
    store->beginScenarioApplication("inbox.loading", std::nullopt, ScenarioApplyMode::fullLoad, std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->lastScenarioApplication(),
              (ScenarioApplication {"inbox.empty", "P1", ScenarioApplyMode::interactiveReplay, "/inbox", firstStart,
                                    nowMs(), std::nullopt, ScenarioApplication::Status::failed,
                                    "Superseded by a new scenario application."}));
    EXPECT_EQ(store->activeScenarioApplication(),
              (ScenarioApplication {"inbox.loading", std::nullopt, ScenarioApplyMode::fullLoad, std::nullopt, nowMs(),
                                    std::nullopt, std::nullopt, ScenarioApplication::Status::applying,
                                    std::nullopt}));
    EXPECT_THAT(store->previewEventLog().back(), testing::EndsWith("mode=fullLoad requestedPath=nil"));

    now += 1s;
    // The resolved path is stored although this application was started without a requested one;
    // the query stays part of it.
    store->completeScenarioApplication("/inbox?state=loading");
    EXPECT_EQ(store->activeScenarioApplication(), std::nullopt);
    ASSERT_TRUE(store->lastScenarioApplication().has_value());
    EXPECT_EQ(store->lastScenarioApplication()->status, ScenarioApplication::Status::succeeded);
    EXPECT_EQ(store->lastScenarioApplication()->resolvedPath, "/inbox?state=loading");
    EXPECT_EQ(store->lastScenarioApplication()->finishedAtMs, nowMs());
    EXPECT_THAT(store->previewEventLog().back(),
                testing::EndsWith("completeScenarioApplication: scenarioID=inbox.loading resolvedPath=/inbox?state=loading"));
}

TEST_F(PreviewNavigationTest, FinishingAScenarioApplicationThatIsNotRunningDoesNothing)
{
    store->beginScenarioApplication("a", std::nullopt, ScenarioApplyMode::fullLoad, "/a");
    store->failScenarioApplication("Route not found", std::nullopt);
    // A copy to compare with after the calls that should have no effect.
    const auto last = store->lastScenarioApplication();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->status, ScenarioApplication::Status::failed);
    EXPECT_EQ(last->message, "Route not found");
    EXPECT_THAT(store->previewEventLog().back(),
                testing::EndsWith("failScenarioApplication: scenarioID=a resolvedPath=nil error=Route not found"));

    const auto log = store->previewEventLog();
    changes = 0;
    // The application has already failed, so there is none active. Neither a late success nor a
    // second failure may rewrite the stored result, add to the log or notify.
    store->completeScenarioApplication("/b");
    store->failScenarioApplication("again", "/b");
    EXPECT_EQ(store->lastScenarioApplication(), last);
    EXPECT_EQ(store->previewEventLog(), log);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace plivar
