// The canvas navigation state machine, driven through a fake web view: the
// test plays WebKit's part by calling the navigation callbacks in the order
// WebKit reports them.
#include "Plivar/Canvas/CanvasViewCoordinator.hpp"

#include "Fakes/FakeCanvasWebView.hpp"
#include "Fakes/FakeURLOpener.hpp"
#include "Support/Async.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace plivar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Mode = PreviewNavigationMode;

// The three pages share scheme, host and port and differ in path alone, so moving between them
// qualifies for navigation through the page itself instead of a native load.
constexpr const char* kHome = "http://127.0.0.1:3000/";
constexpr const char* kAbout = "http://127.0.0.1:3000/about";
constexpr const char* kPricing = "http://127.0.0.1:3000/pricing";

// The first member marks a cancellation. A cancelled navigation may be retried or settled without
// the host hearing of a failure, whereas a refused connection is reported at once.
const NavigationError kCancelled { true, "Load request cancelled" };
const NavigationError kRefused { false, "Could not connect: Connection refused" };

// The defaults describe a plain load whose frame is not known. Such an action still lets a later
// provisional start be adopted, which playLoad relies on; tests about main frames or subframes
// have to pass the frame.
NavigationAction action(const std::string& url, NavigationType type = NavigationType::other,
                        NavigationFrame frame = NavigationFrame::unknown, bool isRedirect = false)
{
    return { url, type, frame, isRedirect };
}

// A callback without a detail is stored with an empty one, so the two cases look alike here.
struct Event {
    std::string name;
    std::string detail;
};

// One coordinator on a fake web view, with every callback recorded.
struct Harness {
    // The coordinator and its callbacks hold the addresses of this object's members, so a Harness
    // has to stay where it was constructed.
    FakeCanvasWebView webView;
    FakeURLOpener opener;
    std::vector<Event> events;
    // Keeps each notification, repeats included. ElementsAre(true, true) therefore means the host
    // was told twice that loading began, and an empty list means it heard nothing.
    std::vector<bool> loading;
    // An entry without a value is a finished navigation for which the web view had no address,
    // which differs from no entry at all.
    std::vector<std::optional<std::string>> commits;
    // Declared last so that it is destroyed first, while the web view and opener it points to
    // still exist. The pointer also lets a test destroy the coordinator early, with a retry still
    // scheduled.
    std::unique_ptr<CanvasViewCoordinator> coordinator;

    Harness()
    {
        coordinator = std::make_unique<CanvasViewCoordinator>(
            [this](bool value) { loading.push_back(value); },
            [this](const std::string& name, const std::optional<std::string>& detail) {
                events.push_back({ name, detail.value_or("") });
            },
            [this](const std::optional<std::string>& url, CanvasViewCoordinator::NavigationCommitKind) {
                // The commit kind is dropped, so these tests say nothing about which kind is
                // reported.
                commits.push_back(url);
            },
            &opener);
        coordinator->setWebView(&webView);
    }

    CanvasViewCoordinator& c() { return *coordinator; }

    // Gives the event names in the order they were reported. Comparing the whole list also catches
    // an extra event, which a lookup by name would miss.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& event : events)
            result.push_back(event.name);
        return result;
    }

    // Searches from the newest event back, so after several events of one name the latest detail
    // is returned. If there is none, the returned text says so, which makes a failed comparison
    // readable and lets a test assert that an event did not occur.
    std::string detail(const std::string& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->name == name)
                return it->detail;
        }
        return "<no " + name + " event>";
    }

    // Clears the recordings only. The coordinator's state and the fake's loads, scripts and
    // history steps remain, so after showPage on a new harness the load count starts from one, not
    // zero.
    void forget()
    {
        events.clear();
        loading.clear();
        commits.clear();
    }

    // Plays a complete page load of the navigation the canvas just started.
    void playLoad(std::optional<CanvasNavigationHandle> handle, const std::string& url)
    {
        // The steps are ordered. The policy action comes first because a start without a known
        // handle is matched by the address of that action, and current is set before the callbacks
        // because finishing takes the page reached from it as the new request.
        c().decidePolicy(action(url));
        webView.current = url;
        c().didStartProvisionalNavigation(handle);
        c().didCommit(handle);
        c().didFinish(handle);
    }

    // Requests `url` and lets its native load finish there.
    void showPage(const std::string& url, Mode mode = Mode::automatic)
    {
        c().update(url, std::nullopt, mode);
        // The first update of a harness makes a native load, whose handle is used here. A second
        // call in forced mode navigates through the page and adds no load, so back() is then the
        // older handle; as nothing is active at that point, the policy action for url lets it be
        // adopted.
        playLoad(webView.loads.back().handle, url);
        forget();
    }
};

// Destruction runs backwards through the members: the harness goes before the scoped clock and the
// clock, so timers are dropped while their clock still exists. Harnesses created inside a test run
// on this same clock.
class CanvasViewCoordinatorTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so callbacks still queued find the harness alive and
    // do not reach into the next test.
    void TearDown() override { runPendingEvents(); }

    ManualClock clock;
    ScopedClock scopedClock { clock };
    Harness h;
};

// ---------------------------------------------------------------------------
// The host's update

TEST_F(CanvasViewCoordinatorTest, FirstUpdateStartsANativeLoadInEitherMode)
{
    for (const Mode mode : { Mode::automatic, Mode::forceFullLoad }) {
        // A coordinator has its first update only once, hence a new harness for each mode.
        Harness fresh;
        fresh.c().update(kAbout, "nav-1", mode);

        const std::string modeName(toString(mode));
        ASSERT_EQ(fresh.webView.loads.size(), 1u) << modeName;
        EXPECT_EQ(fresh.webView.loads[0].url, kAbout);
        EXPECT_EQ(fresh.webView.loads[0].timeout, std::chrono::seconds(60));
        EXPECT_EQ(fresh.c().activeNavigation(), fresh.webView.loads[0].handle);
        EXPECT_EQ(fresh.c().activeNavigationTargetURL(), kAbout);
        EXPECT_EQ(fresh.c().requestedURL(), kAbout);
        EXPECT_THAT(fresh.loading, ElementsAre(true));
        // The first event records that the URL was accepted, the second that a native load was
        // chosen to reach it. With no page shown yet there is no router or script to go through,
        // so the mode changes only the texts.
        EXPECT_THAT(fresh.names(), ElementsAre("updateNSViewLoadRequested", "nativeLoadRequested"));
        EXPECT_EQ(fresh.detail("updateNSViewLoadRequested"),
                  "mode=" + modeName + " target=http://127.0.0.1:3000/about current=nil");
        EXPECT_EQ(fresh.detail("nativeLoadRequested"),
                  "webViewID=7f3a10 target=http://127.0.0.1:3000/about mode=" + modeName);
        EXPECT_THAT(fresh.webView.trustedOrigins, ElementsAre("http://127.0.0.1:3000"));
    }
}

TEST_F(CanvasViewCoordinatorTest, SameURLStartsNothingButTheModeIsKept)
{
    // The load is left unfinished, so the updates that follow are compared with the requested URL
    // and not with a page already reached.
    h.c().update(kAbout, "nav-1", Mode::automatic);
    h.forget();

    h.c().update(kAbout, "nav-2", Mode::forceFullLoad);
    EXPECT_EQ(h.webView.loads.size(), 1u);
    EXPECT_TRUE(h.events.empty());
    EXPECT_EQ(h.c().navigationMode(), Mode::forceFullLoad);

    // Without a URL the update is dropped as a whole: the automatic passed here does not replace
    // forceFullLoad, unlike the mode of the update before it.
    h.c().update(std::nullopt, "nav-3", Mode::automatic);
    EXPECT_EQ(h.c().navigationMode(), Mode::forceFullLoad);
    EXPECT_TRUE(h.events.empty());

    // A trailing "/" alone names the same page.
    h.c().update(std::string(kAbout) + "/", std::nullopt, Mode::forceFullLoad);
    EXPECT_EQ(h.webView.loads.size(), 1u);
    EXPECT_TRUE(h.events.empty());
    // The first spelling is kept; an equal address with a slash does not overwrite it.
    EXPECT_EQ(h.c().requestedURL(), kAbout);

    // Another query is another page.
    h.c().update(std::string(kAbout) + "?tab=2", std::nullopt, Mode::forceFullLoad);
    EXPECT_THAT(h.names(), ::testing::Contains("updateNSViewLoadRequested"));
    EXPECT_EQ(h.c().requestedURL(), std::string(kAbout) + "?tab=2");
}

// The development server's address comes without a path, the page reports it
// with "/": the host's next update of the same request must not load it again.
TEST_F(CanvasViewCoordinatorTest, PageSpellingTheRequestedAddressWithASlashIsNotLoadedAgain)
{
    // Without a path this differs as text from what the page reports. Finishing replaces the
    // request by the spelling with "/", so the comparison has to accept both forms afterwards.
    const std::string server = "http://localhost:3000";
    for (const Mode mode : { Mode::automatic, Mode::forceFullLoad }) {
        Harness fresh;
        fresh.c().update(server, std::nullopt, mode);
        ASSERT_EQ(fresh.webView.loads.size(), 1u);
        fresh.playLoad(fresh.webView.loads.back().handle, server + "/");
        EXPECT_EQ(fresh.c().requestedURL(), server + "/");
        fresh.forget();

        // Both spellings are tried, the host's own and the page's. An update that got past the
        // comparison would show up as a load, a script, an event or a loading notification.
        fresh.c().update(server, "nav-2", mode);
        fresh.c().update(server + "/", "nav-3", mode);
        EXPECT_EQ(fresh.webView.loads.size(), 1u);
        EXPECT_TRUE(fresh.webView.evaluator.evaluations().empty());
        EXPECT_TRUE(fresh.events.empty());
        EXPECT_TRUE(fresh.loading.empty());
    }
}

// The page moved itself (its router pushed an address) and the host's
// request follows it: the canvas used to load that page again, which threw
// away the page's state and cancelled or was cancelled by whatever the page
// was asked next.
TEST_F(CanvasViewCoordinatorTest, APageThatMovedItselfIsFollowedWithoutALoad)
{
    // The three rows share one situation and separate the two conditions for following without a
    // load: the update carries no navigation ID, and the mode is automatic. Breaking either one
    // loads the page again.
    const struct {
        const char* name;
        std::optional<std::string> navigationID;
        Mode mode;
        bool loadsAgain;
    } cases[] = {
        { "the host follows the page", std::nullopt, Mode::automatic, false },
        { "a navigation of ours to the page shown", "nav-2", Mode::automatic, true },
        { "a forced load of the page shown", std::nullopt, Mode::forceFullLoad, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Harness fresh;
        fresh.showPage(kHome);
        // Only the address changes, with no callback, as when a router pushes a history entry: the
        // page has moved while the coordinator's request still names kHome.
        fresh.webView.current = kAbout;

        fresh.c().update(kAbout, testCase.navigationID, testCase.mode);
        EXPECT_EQ(fresh.c().requestedURL(), kAbout);
        // showPage made the first load, so two means a reload. It is a native one because the page
        // already shows the target, and navigation by script is refused between equal addresses;
        // hence no script is evaluated either.
        EXPECT_EQ(fresh.webView.loads.size(), testCase.loadsAgain ? 2u : 1u);
        EXPECT_TRUE(fresh.webView.evaluator.evaluations().empty());
        EXPECT_EQ(fresh.loading.empty(), !testCase.loadsAgain);
    }

    // Followed, the page's address is the request: asking for the page it
    // left goes back through the page's router.
    h.showPage(kHome);
    h.webView.current = kAbout;
    h.c().update(kAbout, std::nullopt, Mode::automatic);
    EXPECT_THAT(h.names(), ElementsAre("updateNSViewPageAlreadyShown"));
    // This is a real change only because the request followed the page to kAbout. Had it stayed at
    // kHome, this update would have counted as the same URL and the canvas would have remained on
    // kAbout.
    h.c().update(kHome, "nav-3", Mode::automatic);
    EXPECT_EQ(h.webView.loads.size(), 1u);
    EXPECT_THAT(h.names(), ElementsAre("updateNSViewPageAlreadyShown", "updateNSViewLoadRequested", "softNavigateRequested"));
}

// Three updates give two entries, because kHome and kAbout share an origin and the second one sets
// nothing anew. The port change makes a new origin. A web view attached later receives the current
// origin at once, without waiting for another update.
TEST_F(CanvasViewCoordinatorTest, TrustedOriginFollowsTheAcceptedURLs)
{
    h.c().update(kHome, std::nullopt, Mode::automatic);
    h.c().update(kAbout, std::nullopt, Mode::automatic);
    h.c().update("http://127.0.0.1:4100/", std::nullopt, Mode::automatic);
    EXPECT_THAT(h.webView.trustedOrigins, ElementsAre("http://127.0.0.1:3000", "http://127.0.0.1:4100"));

    FakeCanvasWebView other;
    h.c().setWebView(&other);
    EXPECT_THAT(other.trustedOrigins, ElementsAre("http://127.0.0.1:4100"));
}

// ---------------------------------------------------------------------------
// Soft navigation (automatic mode)

TEST_F(CanvasViewCoordinatorTest, AutomaticModeRoutesThroughThePageRouterKeepingPercentEncoding)
{
    h.showPage(kHome);
    h.webView.evaluator.defaultResult = CanvasScriptResult::success("next-router-push");
    // The escapes carry meaning. Decoding %26 would split q=a&b into two parameters, and decoding
    // %23 would put a second # into the fragment, so the path handed to the router must keep the
    // spelling of the URL.
    const std::string target = "http://127.0.0.1:3000/caf%C3%A9?q=a%26b&x=%20#part%23two";

    h.c().update(target, "nav-7", Mode::automatic);

    EXPECT_EQ(h.webView.loads.size(), 1u);
    // A route change inside the page has no native navigation to follow, so neither a handle nor a
    // target is kept. The host still learns that loading began.
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), std::nullopt);
    EXPECT_THAT(h.loading, ElementsAre(true));
    EXPECT_THAT(h.names(), ElementsAre("updateNSViewLoadRequested", "softNavigateRequested"));
    EXPECT_EQ(h.detail("softNavigateRequested"), "webViewID=7f3a10 target=" + target + " navigationID=nav-7");

    // The script is handed over during update, whereas its answer arrives only when pending events
    // run. The completed event therefore cannot be expected before that call.
    const auto scripts = h.webView.evaluator.scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_THAT(scripts[0], HasSubstr("const targetUrl = '" + target + "';"));
    EXPECT_THAT(scripts[0], HasSubstr("const targetPath = '/caf%C3%A9?q=a%26b&x=%20#part%23two';"));
    EXPECT_THAT(scripts[0], HasSubstr("const navigationID = 'nav-7';"));

    runPendingEvents();
    EXPECT_EQ(h.detail("softNavigateEvaluationCompleted"),
              "webViewID=7f3a10 target=" + target + " navigationID=nav-7 result=next-router-push");
}

TEST_F(CanvasViewCoordinatorTest, FailedSoftNavigationIsOnlyReported)
{
    h.showPage(kHome);
    h.webView.evaluator.defaultResult = CanvasScriptResult::failure("TypeError: router.push is not a function");

    h.c().update(kAbout, std::nullopt, Mode::automatic);
    runPendingEvents();

    EXPECT_EQ(h.detail("softNavigateEvaluationFailed"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about navigationID=nil "
              "error=TypeError: router.push is not a function");
    // The one load is showPage's. Unlike a failed hard navigation, this failure starts no native
    // load in its place, and the loading state stays as the update left it.
    EXPECT_EQ(h.webView.loads.size(), 1u);
    EXPECT_THAT(h.loading, ElementsAre(true));
}

TEST_F(CanvasViewCoordinatorTest, SoftNavigationScriptQuotesEveryValue)
{
    // The script builders are static and need no web view. The apostrophes check that both address
    // forms are quoted, and a missing navigation ID becomes an empty literal so that the script
    // still declares the constant.
    const auto script = CanvasViewCoordinator::softNavigationScript("http://127.0.0.1:3000/it's", "/it's", std::nullopt);
    EXPECT_THAT(script, HasSubstr("const targetUrl = 'http://127.0.0.1:3000/it\\'s';"));
    EXPECT_THAT(script, HasSubstr("const targetPath = '/it\\'s';"));
    EXPECT_THAT(script, HasSubstr("const navigationID = '';"));
    // The second ?. guards the method itself, so a page whose bridge lacks it goes on with the
    // navigation instead of throwing.
    EXPECT_THAT(script, HasSubstr("window.__plivar?.startObservedNavigation?.(navigationID)"));
    EXPECT_THAT(script, HasSubstr("return 'next-router-push';"));
    // The words returned by the script are what the completed event shows after result=, so they
    // tell which way was taken: pushed at once, pushed when the router is ready, or assigned
    // through the location.
    EXPECT_THAT(script, HasSubstr("return whenReady(push) ? 'next-router-push' : 'next-router-push-when-ready';"));
    EXPECT_THAT(script, HasSubstr("return 'location-fallback';"));

    // A raw line break inside the literal would be a syntax error; as \n it stays within one line
    // of source.
    const auto hard = CanvasViewCoordinator::hardNavigationScript("http://127.0.0.1:3000/a\nb");
    EXPECT_THAT(hard, HasSubstr("const targetUrl = 'http://127.0.0.1:3000/a\\nb';"));
    // The check stands for a page that already is where it should go; it then answers without
    // assigning the location.
    EXPECT_THAT(hard, HasSubstr("if (window.location.href === targetUrl) return 'already-at-target';"));
    EXPECT_THAT(hard, HasSubstr("return 'location-assign';"));
}

TEST_F(CanvasViewCoordinatorTest, SoftAndHardNavigationStayOnTheDevelopmentServer)
{
    struct Case {
        const char* server;
        std::optional<std::string> current;
        const char* target;
        bool expected;
    };
    // Each refused row breaks one condition. The third asks for the page already shown, the fourth
    // has no page to run a script in, and the next two differ from the target in port or scheme.
    // In the example.com row page and target agree with each other but not with the server.
    const Case cases[] = {
        { kHome, kHome, kAbout, true },
        // The hosts differ although both are this machine: a native load.
        { kHome, "http://localhost:3000/", kAbout, false },
        { kHome, kAbout, kAbout, false },
        { kHome, std::nullopt, kAbout, false },
        { kHome, "http://127.0.0.1:4000/", kAbout, false },
        { kHome, "https://127.0.0.1:3000/", kAbout, false },
        { kHome, "http://example.com/", "http://example.com/a", false },
        // "Local" is the development server's own host, whatever its name.
        { "http://[::1]:3000/", "http://[::1]:3000/", "http://[::1]:3000/a", true },
        { "http://devbox.lan:3000/", "http://devbox.lan:3000/", "http://devbox.lan:3000/a", true },
        { "http://devbox.lan:3000/", "http://localhost:3000/", "http://localhost:3000/a", false },
    };
    for (const auto& c : cases) {
        Harness fresh;
        // Only the server's address is taken from this update. The current page is passed to the
        // checks as an argument, so no load has to be played.
        fresh.c().update(c.server, std::nullopt, Mode::automatic);
        EXPECT_EQ(fresh.c().shouldSoftNavigate(c.current, c.target), c.expected)
            << c.server << " " << c.current.value_or("nil") << " -> " << c.target;
        // Both checks must agree on these rows; they differ only in which mode uses them.
        EXPECT_EQ(fresh.c().shouldBrowserInitiateHardNavigation(c.current, c.target), c.expected);
    }
}

// ---------------------------------------------------------------------------
// History steps and hard navigation (forceFullLoad mode)

TEST_F(CanvasViewCoordinatorTest, ForcedModeStepsThroughHistoryAndBackWins)
{
    h.showPage(kHome, Mode::forceFullLoad);
    // Both neighbours match the target, the back one only if its trailing slash is ignored, so the
    // test shows the tolerance and the preference for back in one step.
    h.webView.backItem = std::string(kAbout) + "/";
    h.webView.forwardItem = kAbout;

    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);

    EXPECT_THAT(h.webView.historySteps, ElementsAre("back"));
    EXPECT_EQ(h.webView.loads.size(), 1u);
    // The web view returned a handle for the step, so it is tracked from the start, just like a
    // native load. The target keeps the host's spelling, not the one with a slash from the history
    // list.
    EXPECT_EQ(h.c().activeNavigation(), h.webView.historyHandles.back());
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kAbout);
    EXPECT_THAT(h.loading, ElementsAre(true));
    EXPECT_EQ(h.detail("historyNavigationRequested"),
              "webViewID=7f3a10 direction=back target=http://127.0.0.1:3000/about");

    // Now the back item no longer matches and only the forward one does. The recorded steps
    // accumulate, which is why "back" is still listed first.
    h.webView.backItem = kHome;
    h.webView.forwardItem = kPricing;
    h.c().update(kPricing, std::nullopt, Mode::forceFullLoad);
    EXPECT_THAT(h.webView.historySteps, ElementsAre("back", "forward"));
}

// The back-forward list can name a page its entry no longer leads to (the
// page pushed entries, a load was still in flight): a step WebKit takes to
// another page is cancelled and the target loaded instead, while a step that
// arrives where it was asked is left alone.
TEST_F(CanvasViewCoordinatorTest, HistoryStepHeadingForAnotherPageIsReplacedByALoadOfTheTarget)
{
    h.showPage(kHome, Mode::forceFullLoad);
    h.webView.evaluator.defaultResult = CanvasScriptResult::success("location-assign");
    h.webView.backItem = kAbout;
    // First a step that goes where it should, to show that the check leaves it alone; its load is
    // then played to the end so the second step starts from kAbout.
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    EXPECT_EQ(h.c().decidePolicy(action(kAbout, NavigationType::backForward)), NavigationPolicy::allow);
    h.playLoad(h.webView.historyHandles.back(), kAbout);
    h.forget();

    // The list names kPricing behind the page, but the action that follows is for kHome. The step
    // is judged by the address WebKit asks about, not by what the list promised.
    h.webView.backItem = kPricing;
    h.c().update(kPricing, std::nullopt, Mode::forceFullLoad);
    ASSERT_THAT(h.webView.historySteps, ElementsAre("back", "back"));

    EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::backForward)), NavigationPolicy::cancel);
    EXPECT_EQ(h.detail("cancelledMisdirectedHistoryNavigationAction"),
              "webViewID=7f3a10 request=http://127.0.0.1:3000/ target=http://127.0.0.1:3000/pricing");
    runPendingEvents();
    EXPECT_EQ(h.detail("retryCancelledProvisionalNavigationBrowserInitiated"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/pricing reason=misdirected-history-step");
    // The replacement goes through the page's script, since the page shown and the target are on
    // the same server. The target stays kPricing throughout, so the load that results can still be
    // adopted.
    EXPECT_EQ(h.webView.evaluator.scripts().back(), CanvasViewCoordinator::hardNavigationScript(kPricing));
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kPricing);

    // The step's action has come; a later one of the page's own is not judged.
    EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::backForward)), NavigationPolicy::allow);
}

TEST_F(CanvasViewCoordinatorTest, HistoryStepWithoutHandleIsAdoptedByItsMainFrameAction)
{
    h.showPage(kHome, Mode::forceFullLoad);
    // Now the web view takes the step without telling which navigation it is, so the coordinator
    // must recognise it later by its address.
    h.webView.historyStepsReturnHandle = false;
    h.webView.backItem = kAbout;

    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);

    // The action leaves its address behind, and the next start is compared with it. As kAbout is
    // the awaited target, handle 41, which the coordinator had not seen before, becomes the active
    // one.
    h.c().decidePolicy(action(kAbout, NavigationType::backForward));
    h.c().didStartProvisionalNavigation(41);
    EXPECT_EQ(h.c().activeNavigation(), 41u);
}

TEST_F(CanvasViewCoordinatorTest, ForcedModeHardNavigatesWithinTheServerAndAdoptsThePageLoad)
{
    h.showPage(kHome, Mode::forceFullLoad);
    h.webView.evaluator.defaultResult = CanvasScriptResult::success("location-assign");

    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);

    // The three events follow one decision: the URL was accepted, a navigation by the page was
    // chosen, and the script was handed over.
    EXPECT_THAT(h.names(), ElementsAre("updateNSViewLoadRequested", "updateNSViewBrowserHardNavigateRequested",
                                       "browserHardNavigateRequested"));
    EXPECT_EQ(h.detail("updateNSViewBrowserHardNavigateRequested"),
              "mode=forceFullLoad target=http://127.0.0.1:3000/about current=http://127.0.0.1:3000/");
    EXPECT_THAT(h.webView.evaluator.scripts(), ElementsAre(CanvasViewCoordinator::hardNavigationScript(kAbout)));
    // The page performs this load, so there is no handle yet. The target alone marks that one is
    // expected, and the first matching start supplies the handle.
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kAbout);
    runPendingEvents();
    EXPECT_EQ(h.detail("browserHardNavigateEvaluationCompleted"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about result=location-assign");

    // A start whose main-frame request is another page is reported, not adopted.
    h.c().decidePolicy(action(kPricing));
    h.c().didStartProvisionalNavigation(7);
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);
    // The event has no "Ignored" in its name: with nothing active the start is not counted as
    // foreign, it simply is not the awaited one.
    EXPECT_EQ(h.events.back().name, "didStartProvisionalNavigation");

    // Adoption uses the same comparison as the rest, so one trailing slash more does not keep the
    // load from being recognised.
    h.c().decidePolicy(action(std::string(kAbout) + "/"));
    h.c().didStartProvisionalNavigation(8);
    EXPECT_EQ(h.c().activeNavigation(), 8u);
}

TEST_F(CanvasViewCoordinatorTest, FailedHardNavigationScriptFallsBackToANativeLoad)
{
    h.showPage(kHome, Mode::forceFullLoad);
    // If the script cannot run, the page will never make the load that is awaited, so the
    // coordinator has to start one itself. Soft navigation has no such second way.
    h.webView.evaluator.defaultResult = CanvasScriptResult::failure("ReferenceError: window is not defined");

    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    runPendingEvents();

    EXPECT_EQ(h.detail("browserHardNavigateEvaluationFailed"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about error=ReferenceError: window is not defined");
    EXPECT_EQ(h.detail("nativeLoadRequested"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about reason=browser-eval-failed");
    ASSERT_EQ(h.webView.loads.size(), 2u);
    EXPECT_EQ(h.webView.loads[1].url, kAbout);
    EXPECT_EQ(h.c().activeNavigation(), h.webView.loads[1].handle);
    // One notification comes from the update and one from the native load that replaced the
    // script.
    EXPECT_THAT(h.loading, ElementsAre(true, true));
}

TEST_F(CanvasViewCoordinatorTest, HardNavigationAlreadyAtTargetChangesNothing)
{
    h.showPage(kHome, Mode::forceFullLoad);
    h.webView.evaluator.defaultResult = CanvasScriptResult::success("already-at-target");

    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    runPendingEvents();

    EXPECT_EQ(h.events.back().name, "browserHardNavigateEvaluationCompleted");
    EXPECT_THAT(h.events.back().detail, HasSubstr("result=already-at-target"));
    // The answer neither ends the loading state nor clears the target: the coordinator leaves both
    // as they were when the script was sent.
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kAbout);
    EXPECT_THAT(h.loading, ElementsAre(true));
}

// ---------------------------------------------------------------------------
// Callbacks of the tracked navigation and of others

TEST_F(CanvasViewCoordinatorTest, CallbacksOfAnotherNavigationOnlyReportIgnored)
{
    // The load is deliberately left in flight, since a foreign handle can be told apart only while
    // one of the canvas's own is active.
    h.c().update(kHome, std::nullopt, Mode::forceFullLoad);
    const auto active = h.c().activeNavigation();
    h.webView.current = kHome;
    h.forget();

    h.c().didStartProvisionalNavigation(999);
    h.c().didReceiveServerRedirectForProvisionalNavigation(999);
    h.c().didCommit(999);
    h.c().didFinish(999);
    h.c().didFail(999, kRefused);
    h.c().didFailProvisionalNavigation(999, kRefused);

    // Being ignored concerns the state, not the log: each callback still leaves an event, while
    // loading, commits, handle and target stay as they were. The two failures are included because
    // they would otherwise end the loading state.
    EXPECT_THAT(h.names(), ElementsAre("didStartProvisionalNavigationIgnored",
                                       "didReceiveServerRedirectForProvisionalNavigationIgnored",
                                       "didCommitNavigationIgnored", "didFinishNavigationIgnored",
                                       "didFailNavigationIgnored", "didFailProvisionalNavigationIgnored"));
    EXPECT_EQ(h.detail("didFailNavigationIgnored"),
              "webViewID=7f3a10 url=http://127.0.0.1:3000/ error=Could not connect: Connection refused");
    EXPECT_TRUE(h.loading.empty());
    EXPECT_TRUE(h.commits.empty());
    EXPECT_EQ(h.c().activeNavigation(), active);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kHome);

    // Without a handle a callback is never someone else's.
    h.c().didReceiveServerRedirectForProvisionalNavigation(std::nullopt);
    EXPECT_EQ(h.events.back().name, "didReceiveServerRedirectForProvisionalNavigation");
}

TEST_F(CanvasViewCoordinatorTest, FinishAdoptsTheReachedPageAsTheRequest)
{
    h.c().update(kAbout, std::nullopt, Mode::automatic);
    const auto handle = h.webView.loads.back().handle;
    // The server sent the load on to another page. The handle stays the same, so the callbacks
    // still belong to the canvas's navigation although the address is no longer the target.
    h.webView.current = "http://127.0.0.1:3000/login?next=%2Fabout";
    h.c().didStartProvisionalNavigation(handle);
    h.c().didReceiveServerRedirectForProvisionalNavigation(handle);
    h.c().didCommit(handle);
    h.c().didFinish(handle);

    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), std::nullopt);
    EXPECT_EQ(h.c().requestedURL(), "http://127.0.0.1:3000/login?next=%2Fabout");
    // One entry although both didCommit and didFinish ran; the next test obtains its entry from
    // didFinish alone.
    EXPECT_THAT(h.commits, ElementsAre("http://127.0.0.1:3000/login?next=%2Fabout"));
    EXPECT_EQ(h.detail("didFinishNavigation"), "webViewID=7f3a10 url=http://127.0.0.1:3000/login?next=%2Fabout");
    EXPECT_THAT(h.loading, ElementsAre(true, true)); // the update and the provisional start; never false

    // The page the application is told about is what it asks for next: nothing to do.
    h.forget();
    h.c().update("http://127.0.0.1:3000/login?next=%2Fabout", std::nullopt, Mode::automatic);
    EXPECT_TRUE(h.events.empty());
}

TEST_F(CanvasViewCoordinatorTest, FinishWithoutAPageKeepsTheRequest)
{
    h.c().update(kAbout, std::nullopt, Mode::automatic);
    // With no address to adopt, the request must stay as it was: replacing it by nothing would
    // make the host's next update for kAbout look like a new one. The commit is still reported,
    // without a value.
    h.webView.current.reset();
    h.c().didFinish(h.webView.loads.back().handle);

    EXPECT_EQ(h.c().requestedURL(), kAbout);
    EXPECT_THAT(h.commits, ElementsAre(std::nullopt));
    EXPECT_EQ(h.detail("didFinishNavigation"), "webViewID=7f3a10 url=nil");
}

// ---------------------------------------------------------------------------
// Cancelled navigations

TEST_F(CanvasViewCoordinatorTest, CancelledProvisionalLoadIsRetriedOnceInForcedMode)
{
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    h.webView.current = kAbout; // WebKit shows the provisional URL
    h.forget();

    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, kCancelled);
    EXPECT_THAT(h.names(), ElementsAre("scheduleCancelledProvisionalRetry"));
    EXPECT_EQ(h.detail("scheduleCancelledProvisionalRetry"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about error=Load request cancelled");
    // The host is told nothing yet, because the retry may still succeed. The handle is dropped but
    // the target is remembered for the timer.
    EXPECT_TRUE(h.loading.empty());
    EXPECT_EQ(h.c().pendingCancelledRetryTargetURL(), kAbout);
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);

    // The delay is 120 ms: at 119 the count is still one, and one millisecond more brings the
    // second load.
    clock.advance(std::chrono::milliseconds(119));
    EXPECT_EQ(h.webView.loads.size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    // The retry is a native load because the web view already shows kAbout as its address, and
    // navigation by script is refused when page and target are equal. A retry from another page
    // goes through the script instead.
    ASSERT_EQ(h.webView.loads.size(), 2u);
    EXPECT_EQ(h.webView.loads[1].url, kAbout);
    EXPECT_EQ(h.c().cancelledNavigationRetryCount(), 1);
    EXPECT_EQ(h.c().activeNavigation(), h.webView.loads[1].handle);
    EXPECT_EQ(h.detail("retryCancelledProvisionalNavigation"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about reason=timeout");
    EXPECT_EQ(h.detail("nativeLoadRequested"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/about reason=retry-cancelled-provisional-timeout");
    EXPECT_THAT(h.loading, ElementsAre(true));

    // Cancelled again: the failure is reported.
    h.forget();
    // The count is already one, so this cancellation is treated as a failure: loading ends and the
    // target is cleared. Without the limit, a load that is cancelled each time would be repeated
    // without end.
    h.c().didFailProvisionalNavigation(h.webView.loads[1].handle, kCancelled);
    EXPECT_THAT(h.names(), ElementsAre("didFailProvisionalNavigation"));
    EXPECT_THAT(h.loading, ElementsAre(false));
    EXPECT_EQ(h.c().activeNavigationTargetURL(), std::nullopt);
    EXPECT_FALSE(h.c().hasPendingCancelledRetry());
}

TEST_F(CanvasViewCoordinatorTest, TheStatusOfTheDevelopmentServersPageIsReported)
{
    h.showPage(kHome);
    // The response is allowed even at 500: an error page of the development server is shown, and
    // its status is only reported.
    EXPECT_EQ(h.c().decideResponsePolicy({ kAbout, true, 500 }), NavigationPolicy::allow);
    EXPECT_EQ(h.detail("mainFrameResponse"), "webViewID=7f3a10 url=http://127.0.0.1:3000/about status=500");
    // A subresource's status, or none at all, is not the page's.
    h.forget();
    EXPECT_EQ(h.c().decideResponsePolicy({ kPricing, false, 404 }), NavigationPolicy::allow);
    EXPECT_EQ(h.c().decideResponsePolicy({ kPricing, true, std::nullopt }), NavigationPolicy::allow);
    EXPECT_TRUE(h.events.empty());
}

TEST_F(CanvasViewCoordinatorTest, ATimedOutLoadIsStartedOnceMoreOnALaterTurnBeforeItsFailureIsReported)
{
    NavigationError timedOut { false, "The request timed out.", kHome };
    // The time-out has a mark of its own; the cancellation flag stays false. This retry also works
    // in automatic mode, where a cancelled load is not retried.
    timedOut.timedOut = true;
    h.c().update(kHome, std::nullopt, Mode::automatic);
    h.forget();

    // Not from inside the failure: WebKit's finish of the stopped load still
    // follows it, and would end a load started there.
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, timedOut);
    EXPECT_THAT(h.names(), ElementsAre("scheduleTimedOutNavigationRetry"));
    EXPECT_EQ(h.webView.loads.size(), 1u);
    EXPECT_TRUE(h.loading.empty()) << "the canvas stays loading";
    // The load starts only when the delay has passed, and with the full timeout again, not with
    // what was left of the first one.
    clock.advance(CanvasViewCoordinator::kTimedOutRetryDelay);
    ASSERT_EQ(h.webView.loads.size(), 2u);
    EXPECT_EQ(h.webView.loads[1].url, kHome);
    EXPECT_EQ(h.webView.loads[1].timeout, CanvasViewCoordinator::kLoadTimeout);
    EXPECT_EQ(h.c().activeNavigation(), h.webView.loads[1].handle);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kHome);
    // The attempt number counts the original load as the first, so the single retry is attempt 2.
    EXPECT_EQ(h.detail("nativeLoadRequested"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/ reason=retry-timed-out attempt=2");

    // Timed out again: the failure is the host's to show.
    h.forget();
    h.c().didFailProvisionalNavigation(h.webView.loads[1].handle, timedOut);
    EXPECT_THAT(h.names(), ElementsAre("didFailProvisionalNavigation"));
    EXPECT_THAT(h.loading, ElementsAre(false));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    // A new request has a retry of its own; another failure has none, nor
    // has a time-out of a load the canvas did not start.
    h.c().update(kAbout, std::nullopt, Mode::automatic);
    // The calls below each change one thing of this accepted one: the flag, the address, which is
    // then not the requested kAbout, or the error, which then carries no time-out mark.
    EXPECT_TRUE(h.c().shouldRetryTimedOutNavigation(timedOut, true, kAbout));
    EXPECT_FALSE(h.c().shouldRetryTimedOutNavigation(timedOut, false, kAbout));
    EXPECT_FALSE(h.c().shouldRetryTimedOutNavigation(timedOut, true, kPricing));
    EXPECT_FALSE(h.c().shouldRetryTimedOutNavigation(kRefused, true, kAbout));
    EXPECT_FALSE(h.c().shouldRetryTimedOutNavigation(kCancelled, true, kAbout));

    // A navigation meanwhile drops the retry; so does a web view taken away.
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, timedOut);
    // The retry is counted when it is scheduled, before the timer fires. It is one and not two
    // because the update to kAbout gave the new request a count of its own.
    EXPECT_EQ(h.c().timedOutLoadRetryCount(), 1);
    h.c().update(kPricing, std::nullopt, Mode::automatic);
    // Taken after the update has made its own load, so growth beyond this number could only come
    // from the dropped retry.
    const auto loads = h.webView.loads.size();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.webView.loads.size(), loads);
    EXPECT_EQ(h.webView.loads.back().url, kPricing);
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, timedOut);
    // Taking the web view away has to drop the timer too, or it would fire with nothing to load
    // into.
    h.c().setWebView(nullptr);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.webView.loads.size(), loads);
}

TEST_F(CanvasViewCoordinatorTest, RetryFromAnotherPageOfTheServerGoesThroughThePage)
{
    h.showPage(kHome, Mode::forceFullLoad);
    h.c().update("http://127.0.0.1:3000/broken", std::nullopt, Mode::forceFullLoad); // hard navigation
    // The page makes this load, so its action and start are played by hand: the matching address
    // lets handle 500 be adopted, and only then does its failure count as the canvas's own.
    h.c().decidePolicy(action("http://127.0.0.1:3000/broken"));
    h.c().didStartProvisionalNavigation(500);
    // Removes the script of the first navigation, so that the list below holds the retry's script
    // alone.
    h.webView.evaluator.clearEvaluations();
    h.forget();

    h.c().didFailProvisionalNavigation(500, kCancelled);
    // The web view still shows kHome, a different page of the same server, so the retry can go
    // through the page. The load count stays at showPage's one.
    clock.advance(CanvasViewCoordinator::kCancelledRetryDelay);

    EXPECT_EQ(h.detail("retryCancelledProvisionalNavigationBrowserInitiated"),
              "webViewID=7f3a10 target=http://127.0.0.1:3000/broken reason=timeout");
    EXPECT_THAT(h.webView.evaluator.scripts(),
                ElementsAre(CanvasViewCoordinator::hardNavigationScript("http://127.0.0.1:3000/broken")));
    EXPECT_EQ(h.webView.loads.size(), 1u);
}

TEST_F(CanvasViewCoordinatorTest, APageReloadStoppedByTheRetriedLoadLeavesTheCanvasLoading)
{
    h.showPage(kHome, Mode::forceFullLoad);
    // The dev server reloads the page shown before the canvas is asked for
    // another; the canvas's load then stops the reload at its response's
    // policy decision, which WebKit reports as an interruption.
    EXPECT_EQ(h.c().decidePolicy(action(kHome)), NavigationPolicy::allow);
    h.c().didStartProvisionalNavigation(499);
    h.c().update(kPricing, std::nullopt, Mode::forceFullLoad);
    // The failure names kHome, the page being reloaded, while the canvas is already waiting for
    // kPricing. It must not be taken for the failure of the awaited load, or the host would see
    // loading end.
    NavigationError interrupted { false, "Frame load interrupted", kHome };
    interrupted.interruptedAtPolicyDecision = true;
    h.c().didFailProvisionalNavigation(499, interrupted);
    h.c().decidePolicy(action(kPricing));
    h.c().didStartProvisionalNavigation(500);
    // This one does belong to the awaited load, as its action and start named kPricing. It uses
    // the retry, which is why the count is one below.
    h.c().didFailProvisionalNavigation(500, kCancelled);
    clock.advance(CanvasViewCoordinator::kCancelledRetryDelay);
    ASSERT_EQ(h.c().cancelledNavigationRetryCount(), 1);
    // Checks the whole sequence since showPage: whatever order the two failures come in here, the
    // host must not hear that loading stopped.
    EXPECT_THAT(h.loading, testing::Not(testing::Contains(false)));
    EXPECT_EQ(h.c().activeNavigationTargetURL(), kPricing);
    // The retry was again handed to the page, so a target without a handle is the expected state,
    // and the next matching start can be adopted.
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);
    h.forget();

    // The retried load is then followed to where it arrives.
    h.playLoad(502, kPricing);
    EXPECT_THAT(h.loading, testing::Not(testing::Contains(false)));
    EXPECT_EQ(h.commits.back(), kPricing);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), std::nullopt);

    // Its own cancellation is still reported.
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    h.c().decidePolicy(action(kAbout));
    h.c().didStartProvisionalNavigation(503);
    h.forget();
    h.c().didFailProvisionalNavigation(503, { true, "Load request cancelled", kAbout });
    EXPECT_THAT(h.names(), ElementsAre("scheduleCancelledProvisionalRetry"));
}

TEST_F(CanvasViewCoordinatorTest, AutomaticModeNeverRetriesAndOtherErrorsAreReported)
{
    h.c().update(kAbout, std::nullopt, Mode::automatic);
    h.webView.current = kAbout;
    // Even when asked directly, automatic mode names no address to retry.
    EXPECT_EQ(h.c().fallbackCancelledRetryTargetURL(kHome), std::nullopt);
    h.forget();
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, kCancelled);
    EXPECT_THAT(h.names(), ElementsAre("didFailProvisionalNavigation"));
    EXPECT_THAT(h.loading, ElementsAre(false));
    // An empty timer list shows that no retry was scheduled, which the unchanged load count alone
    // could not prove without advancing the clock.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    // The counterpart: the mode would permit a retry, but the error is no cancellation. Both
    // conditions are needed, and either one missing leads to a plain report with loading ended.
    Harness forced;
    forced.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    forced.webView.current = kAbout;
    forced.forget();
    forced.c().didFailProvisionalNavigation(forced.webView.loads.back().handle, kRefused);
    EXPECT_THAT(forced.names(), ElementsAre("didFailProvisionalNavigation"));
    EXPECT_EQ(forced.detail("didFailProvisionalNavigation"),
              "webViewID=7f3a10 url=http://127.0.0.1:3000/about error=Could not connect: Connection refused");
    EXPECT_THAT(forced.loading, ElementsAre(false));
}

TEST_F(CanvasViewCoordinatorTest, CancellationAfterCommitOnTheRequestedPageAwaitsAFollowUp)
{
    for (const Mode mode : { Mode::forceFullLoad, Mode::automatic }) {
        Harness fresh;
        fresh.c().update(kAbout, std::nullopt, mode);
        const auto handle = fresh.webView.loads.back().handle;
        fresh.c().decidePolicy(action(kAbout));
        fresh.webView.current = kAbout;
        fresh.c().didStartProvisionalNavigation(handle);
        // The commit is what separates this case from the provisional one: the page has begun to
        // show, so its cancellation arrives through didFail and no timer is set to load it again.
        fresh.c().didCommit(handle);
        fresh.forget();

        fresh.c().didFail(handle, kCancelled);
        if (mode == Mode::forceFullLoad) {
            EXPECT_THAT(fresh.names(), ElementsAre("didFailNavigationAwaitingFollowup"));
            EXPECT_TRUE(fresh.loading.empty());
            // In forced mode the handle is let go but the target is kept, so a load the page
            // starts next can be adopted. The host keeps waiting.
            EXPECT_EQ(fresh.c().activeNavigation(), std::nullopt);
            EXPECT_EQ(fresh.c().activeNavigationTargetURL(), kAbout);
        } else {
            EXPECT_THAT(fresh.names(), ElementsAre("didFailNavigation"));
            EXPECT_THAT(fresh.loading, ElementsAre(false));
            // In automatic mode the failure is reported, and the failed handle remains stored.
            EXPECT_EQ(fresh.c().activeNavigation(), handle);
        }
        EXPECT_TRUE(fresh.commits.empty());
    }
}

// On a slow machine a page load the canvas started may still be in flight
// when a forced load makes the page assign another location: the first load
// fails after its commit, and the page's own load to the target must still
// be followed to its finish, or the canvas waits for it forever.
TEST_F(CanvasViewCoordinatorTest, ALoadThePageStartsAfterTheActiveOneFailedIsFollowed)
{
    h.showPage(kHome);
    h.c().update(kAbout, std::nullopt, Mode::automatic); // a route change in the page
    // The page has not left kHome yet, and the navigation ID marks a request of the canvas itself,
    // so this makes a second native load and not a route change.
    h.c().update(kHome, "nav-2", Mode::automatic);       // ours, to the page shown: loaded again
    ASSERT_EQ(h.webView.loads.size(), 2u);
    const auto reload = h.webView.loads.back().handle;
    h.c().decidePolicy(action(kHome));
    h.c().didStartProvisionalNavigation(reload);
    h.c().didCommit(reload);
    // The page's own action arrives before the failure of the load in flight, so its address is
    // already known when that load ends.
    h.c().decidePolicy(action(kAbout));
    h.c().didFail(reload, kCancelled);
    EXPECT_EQ(h.events.back().name, "didFailNavigation");
    h.forget();

    // A handle the coordinator was not given. Automatic mode still stores the failed handle at
    // this point, yet that must no longer make other navigations foreign, or these three callbacks
    // would be ignored and the loading would not be followed.
    const CanvasNavigationHandle pages = reload + 100;
    h.webView.current = kAbout;
    h.c().didStartProvisionalNavigation(pages);
    h.c().didCommit(pages);
    h.c().didFinish(pages);
    EXPECT_THAT(h.names(), ElementsAre("didStartProvisionalNavigation", "didCommitNavigation", "didFinishNavigation"));
    EXPECT_THAT(h.loading, ElementsAre(true));
    EXPECT_THAT(h.commits, ElementsAre(kAbout));

    // While a load of the canvas's own is in flight, another one's callbacks
    // are ignored again.
    h.c().update(kAbout, "nav-3", Mode::automatic);
    ASSERT_EQ(h.webView.loads.size(), 3u);
    h.forget();
    h.c().didStartProvisionalNavigation(pages + 1);
    EXPECT_EQ(h.events.back().name, "didStartProvisionalNavigationIgnored");
}

TEST_F(CanvasViewCoordinatorTest, CancelledHistoryStepIsSettledAndItsReloadCancelledOnce)
{
    // Two pages are shown in turn so that a step back to kHome has somewhere to come from.
    h.showPage(kHome, Mode::forceFullLoad);
    h.showPage(kAbout, Mode::forceFullLoad);
    h.webView.backItem = kHome;
    h.c().update(kHome, std::nullopt, Mode::forceFullLoad);
    const auto step = h.webView.historyHandles.back();
    // The type of this action is remembered. Together with the address already shown by the web
    // view, it tells a cancelled step that has in effect arrived from a load that was merely cut
    // off.
    h.c().decidePolicy(action(kHome, NavigationType::backForward));
    h.webView.current = kHome;
    h.c().didStartProvisionalNavigation(step);
    h.forget();

    // No retry follows here, although the mode is forced and the error a cancellation: the step is
    // treated as completed. The commit is reported, the request becomes kHome, and the host sees
    // no failure.
    h.c().didFailProvisionalNavigation(step, kCancelled);

    EXPECT_THAT(h.names(), ElementsAre("didFailNavigationSettledAfterCommittedHistoryCancel"));
    EXPECT_EQ(h.detail("didFailNavigationSettledAfterCommittedHistoryCancel"),
              "webViewID=7f3a10 url=http://127.0.0.1:3000/ error=Load request cancelled");
    EXPECT_THAT(h.commits, ElementsAre(kHome));
    EXPECT_TRUE(h.loading.empty());
    EXPECT_EQ(h.c().settledCancelledCommittedNavigationURL(), kHome);
    EXPECT_EQ(h.c().requestedURL(), kHome);
    EXPECT_EQ(h.c().activeNavigation(), std::nullopt);
    EXPECT_EQ(h.c().activeNavigationTargetURL(), std::nullopt);

    // The remembered address serves to stop one reload of the settled page. The first reload uses
    // it up, so the second, which may be a genuine one, goes through.
    EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::reload)), NavigationPolicy::cancel);
    EXPECT_EQ(h.detail("cancelledSettledHistoryReloadNavigationAction"),
              "webViewID=7f3a10 request=http://127.0.0.1:3000/ target=http://127.0.0.1:3000/");
    EXPECT_EQ(h.c().settledCancelledCommittedNavigationURL(), std::nullopt);
    EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::reload)), NavigationPolicy::allow);
}

TEST_F(CanvasViewCoordinatorTest, StaleReloadIsCancelledAndReplacedAtMostTwice)
{
    h.showPage(kHome, Mode::forceFullLoad);
    // Without an answer the hard navigation stays under way for the whole loop, and the page can
    // go on trying to reload itself.
    h.webView.evaluator.holdAnswers = true;
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad); // hard navigation, page still on kHome
    h.forget();

    // All three reloads are cancelled, but only the first two bring a new request for kAbout. The
    // third finds the count at its limit of two, which keeps a page that reloads itself over and
    // over from driving an endless exchange.
    for (int reload = 1; reload <= 3; ++reload) {
        EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::reload)), NavigationPolicy::cancel) << reload;
        EXPECT_EQ(h.detail("cancelledStaleReloadNavigationAction"),
                  "webViewID=7f3a10 request=http://127.0.0.1:3000/ target=http://127.0.0.1:3000/about");
        runPendingEvents();
    }

    EXPECT_EQ(h.c().cancelledNavigationRetryCount(), 2);
    // The other events are filtered out so that only the replacements are counted; their reason
    // shows that they came from a stopped reload and not from the timer.
    std::vector<std::string> retries;
    for (const auto& event : h.events) {
        if (event.name == "retryCancelledProvisionalNavigationBrowserInitiated")
            retries.push_back(event.detail);
    }
    EXPECT_THAT(retries, ElementsAre("webViewID=7f3a10 target=http://127.0.0.1:3000/about reason=cancelled-stale-reload",
                                     "webViewID=7f3a10 target=http://127.0.0.1:3000/about reason=cancelled-stale-reload"));
}

TEST_F(CanvasViewCoordinatorTest, StaleReloadInAutomaticModeIsCancelledWithoutRetry)
{
    h.showPage(kHome);
    h.c().update(kAbout, std::nullopt, Mode::automatic); // soft navigation; the page has not moved yet
    runPendingEvents();
    h.forget();
    // The reload would bring back kHome while the host has asked for kAbout, so it is stopped.
    // Automatic mode leaves it at that: the two events below contain no retry.
    EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::reload, NavigationFrame::main)), NavigationPolicy::cancel);
    runPendingEvents();
    EXPECT_THAT(h.names(), ElementsAre("decidePolicyForNavigationAction", "cancelledStaleReloadNavigationAction"));
    // A subframe reloading the same address is none of the canvas's business.
    EXPECT_EQ(h.c().decidePolicy(action(kHome, NavigationType::reload, NavigationFrame::sub)), NavigationPolicy::allow);
}

// The page's script loading its own address again (a development server's
// full reload after a file change) while the canvas loads another page would
// take the frame back: it is stopped and the requested page asked for again.
// Only the page's own address counts, and only while a load of the canvas's
// is on its way there.
TEST_F(CanvasViewCoordinatorTest, ThePagesOwnLoadOfItsAddressWhileTheCanvasHeadsElsewhereIsCancelled)
{
    struct Case {
        const char* name;
        Mode mode;
        const char* request;
        bool canvasLoadEnded;
        NavigationPolicy expected;
    };
    // Starting from the first row, the others change one condition each: the address asked for,
    // whether the canvas's load is still awaited, or the mode. The soft navigation is allowed
    // because it keeps no target, although an action of type reload would be cancelled there.
    const Case cases[] = {
        { "own address, forced load on its way", Mode::forceFullLoad, kHome, false, NavigationPolicy::cancel },
        { "the requested address", Mode::forceFullLoad, kAbout, false, NavigationPolicy::allow },
        { "a third address", Mode::forceFullLoad, kPricing, false, NavigationPolicy::allow },
        { "own address, the canvas's load ended", Mode::forceFullLoad, kHome, true, NavigationPolicy::allow },
        { "own address, soft navigation", Mode::automatic, kHome, false, NavigationPolicy::allow },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness fresh;
        fresh.showPage(kHome, c.mode);
        // Holding back the script's answer keeps the canvas between request and arrival, which is
        // the only time the check applies.
        fresh.webView.evaluator.holdAnswers = true;
        fresh.c().update(kAbout, std::nullopt, c.mode); // the page is still on kHome
        if (c.canvasLoadEnded) {
            // A failure without a handle is not foreign, and a refused connection is not retried,
            // so this ends the awaited load and clears its target.
            fresh.c().didFailProvisionalNavigation(std::nullopt, kRefused);
            ASSERT_EQ(fresh.c().activeNavigationTargetURL(), std::nullopt);
        }
        runPendingEvents();
        fresh.forget();

        EXPECT_EQ(fresh.c().decidePolicy(action(c.request, NavigationType::other, NavigationFrame::main)), c.expected);
        runPendingEvents();
        if (c.expected == NavigationPolicy::cancel) {
            EXPECT_EQ(fresh.detail("cancelledStaleReloadNavigationAction"),
                      "webViewID=7f3a10 request=http://127.0.0.1:3000/ target=http://127.0.0.1:3000/about");
            // Besides stopping the page's load, the coordinator asks for kAbout once more, as the
            // stopped load may have displaced the first request.
            EXPECT_EQ(fresh.detail("retryCancelledProvisionalNavigationBrowserInitiated"),
                      "webViewID=7f3a10 target=http://127.0.0.1:3000/about reason=cancelled-stale-reload");
            EXPECT_EQ(fresh.c().activeNavigationTargetURL(), kAbout);
        } else {
            EXPECT_THAT(fresh.names(), ElementsAre("decidePolicyForNavigationAction"));
        }
    }

    // The server redirects the canvas's own load (a sign-in middleware): WebKit
    // shows the redirect's address as the page's while it asks about it.
    constexpr const char* kSignIn = "http://127.0.0.1:4000/sign-in";
    h.showPage(kHome, Mode::forceFullLoad);
    h.webView.evaluator.holdAnswers = true;
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    // The address of the action now equals the one shown, just as in a page loading itself. The
    // redirect mark is what tells the two apart. The other port is no obstacle, since the server's
    // host is accepted on any port.
    h.webView.current = kSignIn;
    EXPECT_EQ(h.c().decidePolicy(action(kSignIn, NavigationType::other, NavigationFrame::main, true)),
              NavigationPolicy::allow)
        << "a redirect goes on to its answer, which the response's policy judges";
    EXPECT_EQ(h.detail("cancelledStaleReloadNavigationAction"), "<no cancelledStaleReloadNavigationAction event>");
}

// WebKit stops a load whose response waits for its policy decision when a
// newer load of the frame begins, and reports "Frame load interrupted", not
// a cancellation. For a page of the development server that is the page's own
// newer load cutting it short: the canvas goes on as for a cancelled load,
// and the host sees no failure. A response of another host the canvas refused
// is still a failure.
TEST_F(CanvasViewCoordinatorTest, ALoadCutShortAtItsPolicyDecisionCountsAsCancelled)
{
    // Sets the mark that the coordinator goes by; the cancellation flag stays false, as WebKit
    // does not report this as a cancellation.
    const auto interrupted = [](const char* url) {
        NavigationError error { false, "Frame load interrupted", url };
        error.interruptedAtPolicyDecision = true;
        return error;
    };
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    h.webView.current = kAbout;
    h.forget();
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, interrupted(kAbout));
    EXPECT_THAT(h.names(), ElementsAre("scheduleCancelledProvisionalRetry"));
    EXPECT_TRUE(h.loading.empty()) << "the canvas stays loading";
    // From here on the case runs like a cancelled load: after the same delay the target is loaded
    // natively, since the web view already shows its address.
    clock.advance(CanvasViewCoordinator::kCancelledRetryDelay);
    ASSERT_EQ(h.webView.loads.size(), 2u);
    EXPECT_EQ(h.webView.loads[1].url, kAbout);

    Harness refused;
    refused.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    // Here the canvas itself refused the response. The error that follows looks the same except
    // for its address, and the foreign host in it turns the interruption into a failure the host
    // has to see.
    EXPECT_EQ(refused.c().decideResponsePolicy({ "https://sign-in.example/", true, 200 }), NavigationPolicy::cancel);
    refused.forget();
    refused.c().didFailProvisionalNavigation(refused.webView.loads.back().handle,
                                             interrupted("https://sign-in.example/"));
    EXPECT_THAT(refused.names(), ElementsAre("didFailProvisionalNavigation"));
    EXPECT_THAT(refused.detail("didFailProvisionalNavigation"), testing::Not(HasSubstr("cancelled=true")));
    EXPECT_THAT(refused.loading, ElementsAre(false));
}

TEST_F(CanvasViewCoordinatorTest, CommitOfTheActiveNavigationResetsTheRetryCount)
{
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    h.webView.current = kAbout;
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, kCancelled);
    clock.advance(CanvasViewCoordinator::kCancelledRetryDelay);
    ASSERT_EQ(h.c().cancelledNavigationRetryCount(), 1);

    // A foreign commit says nothing about the retried load, so it must not hand out a fresh retry;
    // only the commit of the active handle brings the count back to zero.
    h.c().didCommit(999); // someone else's
    EXPECT_EQ(h.c().cancelledNavigationRetryCount(), 1);
    h.c().didCommit(h.webView.loads.back().handle);
    EXPECT_EQ(h.c().cancelledNavigationRetryCount(), 0);
}

// A retry scheduled for an earlier target must never load over a newer one.
TEST_F(CanvasViewCoordinatorTest, PendingRetryIsDroppedWhenTheCanvasNavigatesAgain)
{
    struct Case {
        const char* name;
        std::function<void(Harness&)> navigate;
    };
    // One row for each way a navigation can begin. The last three call the navigation directly, so
    // dropping the retry must be part of those methods and not only of update.
    const Case cases[] = {
        { "accepted URL", [](Harness& x) { x.c().update("http://127.0.0.1:3000/new", std::nullopt, Mode::forceFullLoad); } },
        { "soft navigation", [](Harness& x) { x.c().softNavigate("http://127.0.0.1:3000/new", "nav-9"); } },
        { "hard navigation", [](Harness& x) { x.c().browserInitiatedHardNavigate("http://127.0.0.1:3000/new"); } },
        { "history step",
          [](Harness& x) {
              x.c().performBackForwardNavigation(CanvasViewCoordinator::BackForwardNavigationTarget::back,
                                                 "http://127.0.0.1:3000/new", std::nullopt);
          } },
    };
    for (const auto& c : cases) {
        Harness fresh;
        fresh.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
        // With the target shown as the current address, a retry that slipped through would be a
        // native load and appear in the list checked below.
        fresh.webView.current = kAbout;
        fresh.c().didFailProvisionalNavigation(fresh.webView.loads.back().handle, kCancelled);
        ASSERT_TRUE(fresh.c().hasPendingCancelledRetry()) << c.name;

        c.navigate(fresh);
        EXPECT_FALSE(fresh.c().hasPendingCancelledRetry()) << c.name;
        EXPECT_EQ(fresh.c().pendingCancelledRetryTargetURL(), std::nullopt) << c.name;

        // One second is well beyond the 120 ms delay, so a surviving timer would have fired.
        clock.advance(std::chrono::seconds(1));
        // Holds for a load when both sides agree: the first load is the one to kAbout, and any
        // later load goes elsewhere. A retry would be a second load to kAbout with a new handle
        // and fail here.
        for (const auto& load : fresh.webView.loads)
            EXPECT_EQ(load.url == kAbout, load.handle == fresh.webView.loads.front().handle) << c.name;
        // Callbacks queued by the navigation have to run while this harness still exists.
        runPendingEvents();
    }
}

TEST_F(CanvasViewCoordinatorTest, RetryDoesNothingOnceTheWebViewOrCoordinatorIsGone)
{
    h.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    h.webView.current = kAbout;
    h.c().didFailProvisionalNavigation(h.webView.loads.back().handle, kCancelled);
    // The coordinator lives on but has nothing to load into, so the time that passes must leave
    // the load count at one.
    h.c().setWebView(nullptr);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(h.webView.loads.size(), 1u);

    Harness other;
    other.c().update(kAbout, std::nullopt, Mode::forceFullLoad);
    other.webView.current = kAbout;
    other.c().didFailProvisionalNavigation(other.webView.loads.back().handle, kCancelled);
    // Destroying the coordinator removes its timer as well. Checking the timer count before
    // advancing shows this directly, instead of relying on a callback that happens to do nothing.
    other.coordinator.reset();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(other.webView.loads.size(), 1u);
}

// ---------------------------------------------------------------------------
// Policy

TEST_F(CanvasViewCoordinatorTest, PolicyDecisionIsReportedAndRecordsMainFrameActions)
{
    h.showPage(kHome);
    h.c().decidePolicy(action(kHome, NavigationType::reload, NavigationFrame::main));
    // matchesTarget is true although showPage has finished and no target is active any more, so
    // the comparison falls back on the requested address, which is kHome.
    EXPECT_EQ(h.detail("decidePolicyForNavigationAction"),
              "webViewID=7f3a10 request=http://127.0.0.1:3000/ mainFrame=true type=3 typeLabel=reload "
              "matchesCurrent=true matchesTarget=true");
    EXPECT_EQ(h.c().lastMainFrameNavigationType(), NavigationType::reload);

    h.c().decidePolicy(action("https://www.youtube.com/embed/x", NavigationType::other, NavigationFrame::sub));
    EXPECT_EQ(h.detail("decidePolicyForNavigationAction"),
              "webViewID=7f3a10 request=https://www.youtube.com/embed/x mainFrame=false type=-1 typeLabel=other "
              "matchesCurrent=false matchesTarget=false");
    // The embedded frame's action was reported but not recorded. Had it replaced kHome, a start of
    // the main frame could no longer be matched with its own action.
    EXPECT_EQ(h.c().lastMainFrameNavigationActionURL(), kHome);

    // An action without an address is let through and printed as nil; a main document without an
    // address is refused later, by the response check.
    EXPECT_EQ(h.c().decidePolicy({ std::nullopt, NavigationType::linkActivated, NavigationFrame::main, false }),
              NavigationPolicy::allow);
    EXPECT_THAT(h.detail("decidePolicyForNavigationAction"), HasSubstr("request=nil"));
    // A number outside the known types gets a label too, so a value that the label function does
    // not know still gives a readable event.
    EXPECT_EQ(navigationTypeLabel(static_cast<NavigationType>(7)), "unknown");
}

TEST_F(CanvasViewCoordinatorTest, RequestsLeavingTheDevelopmentServer)
{
    struct Case {
        const char* url;
        NavigationType type;
        NavigationFrame frame;
        bool redirect;
        NavigationPolicy expected;
        bool opened;
    };
    using T = NavigationType;
    using F = NavigationFrame;
    const auto allow = NavigationPolicy::allow;
    const auto cancel = NavigationPolicy::cancel;
    const Case cases[] = {
        { "https://example.com/docs", T::linkActivated, F::unknown, false, cancel, true },
        { "http://example.com/", T::linkActivated, F::sub, false, cancel, true },
        // Only web pages go to the browser.
        { "file:///etc/passwd", T::linkActivated, F::unknown, false, cancel, false },
        { "vscode://file/etc/passwd", T::linkActivated, F::unknown, false, cancel, false },
        { "mailto:someone@example.com", T::linkActivated, F::unknown, false, cancel, false },
        // A redirect is not the user following a link: nothing opens.
        { "http://example.com/next", T::linkActivated, F::unknown, true, allow, false },
        // Any top-frame navigation elsewhere is cancelled; unknown frames are
        // left to the response check, subframes may embed other sites.
        { "http://example.com/form", T::formSubmitted, F::main, false, cancel, false },
        { "http://example.com/moved", T::other, F::main, true, cancel, false },
        { "http://example.com/form", T::formSubmitted, F::unknown, false, allow, false },
        { "https://www.youtube.com/embed/x", T::other, F::sub, false, allow, false },
        // "Local" is the server's own host, on any port.
        { "http://127.0.0.1:4000/", T::linkActivated, F::unknown, false, allow, false },
        { "http://127.0.0.1:3000/about", T::formSubmitted, F::main, false, allow, false },
        // The loopback names all reach the server on this computer, on its port.
        { "http://localhost:3000/", T::linkActivated, F::unknown, false, allow, false },
        { "http://localhost:4000/", T::linkActivated, F::unknown, false, cancel, true },
        { "http://LOCALHOST:3000/about", T::formSubmitted, F::main, false, allow, false },
        { "http://[::1]:3000/", T::linkActivated, F::unknown, false, allow, false },
        { "http://127.1.2.3:3000/", T::formSubmitted, F::main, false, allow, false },
        { "http://localhost.example.com:3000/", T::linkActivated, F::unknown, false, cancel, true },
        { "http://127.0.0.1.example.com:3000/", T::linkActivated, F::unknown, false, cancel, true },
        { "http://128.0.0.1:3000/", T::linkActivated, F::unknown, false, cancel, true },
        { "http://127.0.0.256:3000/", T::linkActivated, F::unknown, false, cancel, true },
    };
    for (const auto& c : cases) {
        Harness fresh;
        // Each row gets its own harness, so the opener's count belongs to that one request. The
        // update supplies the server against which the address is judged.
        fresh.c().update(kHome, std::nullopt, Mode::automatic);
        EXPECT_EQ(fresh.c().decidePolicy(action(c.url, c.type, c.frame, c.redirect)), c.expected) << c.url;
        EXPECT_EQ(fresh.opener.opened.size(), c.opened ? 1u : 0u) << c.url;
    }

    // The same with the names exchanged: when the server is given as [::1], the IPv4 address and
    // localhost on its port still count as that server, for actions and for responses.
    Harness ipv6;
    ipv6.c().update("http://[::1]:3000/", std::nullopt, Mode::automatic);
    EXPECT_EQ(ipv6.c().decidePolicy(action("http://[::1]:3000/about", NavigationType::linkActivated)),
              NavigationPolicy::allow);
    EXPECT_EQ(ipv6.c().decidePolicy(action("http://127.0.0.1:3000/", NavigationType::linkActivated)),
              NavigationPolicy::allow);
    EXPECT_EQ(ipv6.c().decideResponsePolicy({ "http://localhost:3000/about", true }), NavigationPolicy::allow);
    EXPECT_EQ(ipv6.c().decidePolicy(action("http://example.com/", NavigationType::linkActivated)),
              NavigationPolicy::cancel);
}

TEST_F(CanvasViewCoordinatorTest, MainDocumentsFromOtherHostsAreRefused)
{
    // The server's host is taken from this update; the rows below are judged against it. The other
    // port passes, the data URL has no host to match, a missing address is refused, and a response
    // that is not the main document may come from anywhere.
    h.c().update(kHome, std::nullopt, Mode::automatic);
    const struct {
        std::optional<std::string> url;
        bool mainDocument;
        NavigationPolicy expected;
    } cases[] = {
        { kAbout, true, NavigationPolicy::allow },
        { "http://127.0.0.1:4000/", true, NavigationPolicy::allow },
        { "http://evil.example/", true, NavigationPolicy::cancel },
        { "data:text/html,<h1>x</h1>", true, NavigationPolicy::cancel },
        { std::nullopt, true, NavigationPolicy::cancel },
        { "http://evil.example/", false, NavigationPolicy::allow },
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.c().decideResponsePolicy({ c.url, c.mainDocument }), c.expected) << c.url.value_or("nil");
    // Finds the latest refusal, which belongs to the row without an address; the row after it was
    // allowed and left no such event.
    EXPECT_EQ(h.detail("cancelledForeignMainFrameResponse"), "webViewID=7f3a10 request=nil");

    // Before the first update there is no server to compare with, so even kHome is refused.
    Harness nothingRequested;
    EXPECT_EQ(nothingRequested.c().decideResponsePolicy({ kHome, true }), NavigationPolicy::cancel);
}

// ---------------------------------------------------------------------------
// Preview URL match

TEST(CanvasPreviewURLMatch, ComparesPartsExactlyExceptOneTrailingSlash)
{
    // Exactly one trailing slash is taken off each side before comparing. So /a// becomes /a/,
    // which differs from /a, and against /a/ it still differs, because that side shrinks to /a.
    // The rest is compared as written: an empty query, a default port or an escaped slash is not
    // evened out. Two missing addresses do not match, so having no page does not pass for being on
    // the right one.
    const struct {
        std::optional<std::string> a;
        std::optional<std::string> b;
        bool match;
    } cases[] = {
        { "http://127.0.0.1:3000/about/", "http://127.0.0.1:3000/about", true },
        { "http://127.0.0.1:3000", "http://127.0.0.1:3000/", true },
        { "http://127.0.0.1:3000/a//", "http://127.0.0.1:3000/a", false },
        { "http://127.0.0.1:3000/a//", "http://127.0.0.1:3000/a/", false },
        { "http://127.0.0.1:3000/a?x=1", "http://127.0.0.1:3000/a?x=2", false },
        { "http://127.0.0.1:3000/a?", "http://127.0.0.1:3000/a", false },
        { "http://127.0.0.1:3000/a#f", "http://127.0.0.1:3000/a", false },
        { "http://127.0.0.1:3000/A", "http://127.0.0.1:3000/a", false },
        { "http://127.0.0.1:3000/a%2Fb", "http://127.0.0.1:3000/a/b", false },
        { "http://localhost:3000/", "http://127.0.0.1:3000/", false },
        { "http://127.0.0.1/", "http://127.0.0.1:80/", false },
        { "https://127.0.0.1:3000/", "http://127.0.0.1:3000/", false },
        { std::nullopt, std::nullopt, false },
        { "http://127.0.0.1:3000/", std::nullopt, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasViewCoordinator::previewURLsMatch(c.a, c.b), c.match)
            << c.a.value_or("nil") << " vs " << c.b.value_or("nil");
        // The comparison must not depend on which side is the request and which the page, as
        // callers could hold them in either order.
        EXPECT_EQ(CanvasViewCoordinator::previewURLsMatch(c.b, c.a), c.match);
    }
    EXPECT_EQ(CanvasViewCoordinator::normalizedPreviewPath(std::nullopt), "/");
    EXPECT_EQ(CanvasViewCoordinator::normalizedPreviewPath(""), "/");
    EXPECT_EQ(CanvasViewCoordinator::normalizedPreviewPath("/"), "/");
    EXPECT_EQ(CanvasViewCoordinator::normalizedPreviewPath("/a//"), "/a/");
}

} // namespace
} // namespace plivar
