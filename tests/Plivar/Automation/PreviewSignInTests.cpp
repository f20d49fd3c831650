// The preview sign-in over a fake canvas page and real stores: the page
// probe's decoding, where credentials may be typed, and both sign-in flows
// (the UI-test launch's and the profiling run's) with their waits on the
// manual clock. The scripts themselves run against real pages in
// ProfilingProbesGuiTests and AppStatePageSnapshotGuiTests.
#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Automation/UITestError.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>

namespace plivar {
namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using Status = Phase3StepReport::Status;

// Has all three form flags and sits on the default login path, so a sign-in without a path of its
// own can submit it without opening another page.
const CanvasPageSnapshot loginForm {.href = "http://localhost:3000/login", .pathname = "/login", .hasEmailInput = true,
    .hasPasswordInput = true, .hasLoginSubmit = true};

// Plays the canvas for both sign-in flows. The page on display is held in `shown`, and a test
// moves to another page by assigning it from its submit or navigation hook. Each probe reads it
// afresh, so a change is seen by the next probe of a flow that is waiting.
class PreviewSignInTest : public testing::Test {
protected:
    PreviewSignInTest()
    {
        // Scripts are told apart by their text: the one equal to the snapshot script is a probe,
        // and whatever else arrives is taken as an attempt to submit the form.
        page->responder = [this](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            // The snapshot is dumped to text and wrapped as a JSON string, because the probe's
            // answer is text that holds JSON, not an object.
            if (evaluation.script == PreviewSignIn::canvasPageSnapshotScript())
                return CanvasScriptResult::success(json(toJson(shown).dump()));
            if (onSubmit)
                return onSubmit(evaluation.script);
            return CanvasScriptResult {};
        };
    }

    // Builds a new object on each call over the same stores and hooks, so nothing kept inside the
    // object passes from one call to the next. The tests use it as a temporary inside the
    // runUntilComplete call, where it lives until the whole expression, and so the coroutine, has
    // finished.
    PreviewSignIn signIn()
    {
        return PreviewSignIn(session, navigation,
            PreviewSignIn::Host {
                .evaluateScript = [this](std::string script) { return page->evaluateJavaScript(std::move(script)); },
                .beginNavigation =
                    [this](const std::string& url, const std::string& source, PreviewNavigationMode mode) {
                        navigations.push_back({url, source, mode});
                        // Marks the preview as loading, as a started navigation would. A test's
                        // navigation hook then puts up the new page and clears the flag.
                        session.setPreviewLoading(true);
                        if (onNavigation)
                            onNavigation(url);
                    },
                .sessionGeneration = [this] { return generation; },
                .record = [this](const std::string& category, const std::string&) { recorded.push_back(category); },
            });
    }

    // A session whose development server runs at localhost:3000 and has
    // finished loading its first page.
    void serverRunning()
    {
        session.handleEngineReady("http://localhost:3000", std::nullopt);
        session.setPreviewLoading(false);
    }

    // Gives the scripts in the order they were evaluated, without the probes. Its size is the
    // number of submit attempts, however often the flow looked at the page while waiting.
    std::vector<std::string> submissions() const
    {
        std::vector<std::string> scripts;
        for (const auto& script : page->scripts())
            if (script != PreviewSignIn::canvasPageSnapshotScript())
                scripts.push_back(script);
        return scripts;
    }

    // The form is submitted: the page moves on to `landing`.
    void submittingLandsOn(CanvasPageSnapshot landing)
    {
        // The landing page is captured by value because the hook runs long after this function has
        // returned. The true answer is the script's word that it did submit the form.
        onSubmit = [this, landing](const std::string&) {
            shown = landing;
            return CanvasScriptResult::success(json(true));
        };
    }

    struct Navigation {
        std::string url;
        std::string source;
        PreviewNavigationMode mode;
    };

    // Members are built in this order, and several lean on earlier ones: the scope on the clock,
    // the preferences file on its folder, and both stores on the preferences.
    ManualClock clock;
    ScopedClock scopedClock {clock};
    TempDirectory config;
    std::shared_ptr<UserDefaultsPreferencesStore> preferences
        = std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(config.filePath("preferences.json")));
    ProjectSessionStore session {preferences};
    NavigationStore navigation {preferences};
    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    // A page without any form, used until a test shows another one.
    CanvasPageSnapshot shown {.href = "http://localhost:3000/", .pathname = "/", .headingText = "Overview"};
    std::function<CanvasScriptResult(const std::string&)> onSubmit;
    std::function<void(const std::string&)> onNavigation;
    std::vector<Navigation> navigations;
    std::vector<std::string> recorded;
    std::uint64_t generation = 1;
};

// -- The page probe -------------------------------------------------------------------------------

TEST_F(PreviewSignInTest, TheProbeDecodesOnlyTheSnapshotsJsonText)
{
    // Takes away the fixture's responder so that the canned answers set below are the ones given.
    page->responder = nullptr;
    page->answerValue(PreviewSignIn::canvasPageSnapshotScript(),
        json(R"({"href":"http://localhost:3000/login?next=%2F","pathname":"/login","title":"Sign in",)"
             R"("headingText":"Welcome back","alertText":null,"hasEmailInput":true,)"
             R"("hasPasswordInput":true,"hasLoginSubmit":true})"));
    const auto decoded = runUntilComplete(signIn().canvasPageSnapshot(), clock);
    ASSERT_TRUE(decoded);
    // The null alert decodes to an absent value and so is not listed here. The address keeps its
    // query in the snapshot; it is the failure messages that leave it out.
    EXPECT_EQ(*decoded, (CanvasPageSnapshot {.href = "http://localhost:3000/login?next=%2F", .pathname = "/login",
                            .title = "Sign in", .headingText = "Welcome back", .hasEmailInput = true,
                            .hasPasswordInput = true, .hasLoginSubmit = true}));
    ASSERT_EQ(page->evaluations().size(), 1U);
    EXPECT_EQ(page->evaluations()[0].kind, FakeCanvasScriptEvaluator::Kind::awaited);

    // Each of these answers must give an empty result and not an exception, even the script error.
    // A waiting flow can then treat them all as a page that is not there yet.
    const std::vector<std::pair<std::string, CanvasScriptResult>> noSnapshot {
        {"no page (undefined)", CanvasScriptResult::success(std::nullopt)},
        {"script error", CanvasScriptResult::failure("ReferenceError: document is not defined")},
        {"an object, not its text",
            CanvasScriptResult::success(
                json {{"hasEmailInput", false}, {"hasPasswordInput", false}, {"hasLoginSubmit", false}})},
        {"a number", CanvasScriptResult::success(json(3))},
        {"not JSON", CanvasScriptResult::success(json("{href:"))},
        {"a flag missing", CanvasScriptResult::success(json(R"({"hasEmailInput":false,"hasPasswordInput":false})"))},
        {"a flag that is text",
            CanvasScriptResult::success(json(R"({"hasEmailInput":"no","hasPasswordInput":false,"hasLoginSubmit":false})"))},
    };
    for (const auto& [name, answer] : noSnapshot) {
        SCOPED_TRACE(name);
        page->answer(PreviewSignIn::canvasPageSnapshotScript(), answer);
        EXPECT_FALSE(runUntilComplete(signIn().canvasPageSnapshot(), clock));
    }
}

// Surrounding blanks go and a leading slash is added, so "  /a/b/ \n" becomes "/a/b/" and "a"
// becomes "/a". A full http or https address is cut down to its decoded path, losing query and
// fragment, while a plain route keeps both. An address with no path gives "/", and "mailto:a" is
// treated as a plain route.
TEST(UITestRoutePath, NormalisesTheWaysATestNamesARoute)
{
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases {
        {std::nullopt, "/"},
        {"", "/"},
        {" \t\n ", "/"},
        {"  /a/b/ \n", "/a/b/"},
        {"a", "/a"},
        {"dashboard", "/dashboard"},
        {"/search?q=a", "/search?q=a"},
        {"/Case/Kept#top", "/Case/Kept#top"},
        {"http://localhost:3000", "/"},
        {"http://localhost:3000/a/b?x=1", "/a/b"},
        {"https://example.test/settings/profile?tab=2#x", "/settings/profile"},
        {"http://localhost:3000/caf%C3%A9/a%20b", "/café/a b"},
        {"mailto:a", "/mailto:a"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.value_or("<absent>"));
        EXPECT_EQ(PreviewSignIn::normalizedUITestRoutePath(input), expected);
    }
    // With neither path given the result is /login. Whichever path is chosen goes through the same
    // normalising, so " auth/in " comes out as "/auth/in".
    EXPECT_EQ(PreviewSignIn::uiTestLoginPath(std::nullopt, std::nullopt), "/login");
    EXPECT_EQ(PreviewSignIn::uiTestLoginPath(std::nullopt, " auth/in "), "/auth/in");
    EXPECT_EQ(PreviewSignIn::uiTestLoginPath("signin", " auth/in "), "/signin") << "the command's path comes first";
}

// -- Where credentials go -------------------------------------------------------------------------

TEST_F(PreviewSignInTest, CredentialsAreTypedOnlyIntoAPageOfTheDevelopmentServer)
{
    // The page would accept the form, so the false result below can only come from the missing
    // development server.
    onSubmit = [](const std::string&) { return CanvasScriptResult::success(json(true)); };
    EXPECT_FALSE(runUntilComplete(signIn().submitPasswordLogin("a@b.test", "pw"), clock));
    EXPECT_TRUE(submissions().empty()) << "without a development server nothing is filled in";

    serverRunning();
    EXPECT_TRUE(runUntilComplete(signIn().submitPasswordLogin("a@b.test", "pw"), clock));
    ASSERT_EQ(submissions().size(), 1U);
    const auto script = submissions()[0];
    // The check is part of the script, so the page itself makes it at the moment of typing. A page
    // that has moved to another origin since the last probe is then still refused.
    const auto originCheck = script.find("if (window.location.origin !== expectedOrigin) return false;");
    ASSERT_NE(originCheck, std::string::npos);
    EXPECT_THAT(script, HasSubstr("const expectedOrigin = \"http://localhost:3000\";"));
    EXPECT_LT(originCheck, script.find("passwordValue")) << "the origin is checked before the password is in play";

    // Only a true answer counts.
    onSubmit = [](const std::string&) { return CanvasScriptResult::success(json("true")); };
    // The answer was the text "true", not the boolean.
    EXPECT_FALSE(runUntilComplete(signIn().submitPasswordLogin("a@b.test", "pw"), clock));

    // A page error quoting the script loses the password.
    onSubmit = [](const std::string& evaluated) {
        // The quoted piece starts at the password variable, so the raw error text holds the
        // password and the test fails unless it is taken out before the error is passed on.
        return CanvasScriptResult::failure("SyntaxError near " + evaluated.substr(evaluated.find("passwordValue")));
    };
    try {
        runUntilComplete(signIn().submitPasswordLogin("a@b.test", "Sesame42"), clock);
        ADD_FAILURE() << "the page's error is passed on";
    } catch (const CanvasScriptError& error) {
        EXPECT_THAT(error.what(), Not(HasSubstr("Sesame42")));
    }
}

// -- The UI-test launch's sign-in -----------------------------------------------------------------

TEST_F(PreviewSignInTest, TheLaunchOnASignedInPageOnlyAdoptsItsAddress)
{
    serverRunning();
    // No form and a path other than the login path: this is what counts as signed in.
    shown = {.href = "http://localhost:3000/dashboard", .pathname = "/dashboard"};
    UITestLaunchConfiguration launch {.projectPath = "/p", .authEmail = "a@b.test", .authPassword = "pw"};
    runUntilComplete(signIn().authenticateUITestSession(launch), clock);
    EXPECT_TRUE(submissions().empty()) << "nothing is submitted";
    EXPECT_TRUE(navigations.empty()) << "nothing is opened";
    EXPECT_EQ(session.currentPreviewURL(), "http://localhost:3000/dashboard");
    EXPECT_TRUE(recorded.empty());

    // Without both credentials nothing happens at all.
    page->clearEvaluations();
    // The email stays set, which shows that one of the two is not enough. Not even the probe may
    // run then.
    launch.authPassword.reset();
    runUntilComplete(signIn().authenticateUITestSession(launch), clock);
    EXPECT_TRUE(page->scripts().empty());
}

// Follows the whole path of a launch: the form on /promo is passed over because it is not at the
// login path, the login page is opened, its form is submitted once, and the landing page's address
// is adopted. The configured " auth/sign-in " is normalised on the way to "/auth/sign-in".
TEST_F(PreviewSignInTest, TheLaunchOpensTheLoginPageWhenTheFormIsElsewhere)
{
    serverRunning();
    // A password form on another page does not count.
    shown = {.href = "http://localhost:3000/promo", .pathname = "/promo", .hasEmailInput = true,
        .hasPasswordInput = true, .hasLoginSubmit = true};
    // Stands for the finished navigation. The path must equal the normalised login path, or the
    // form would be passed over like the one on /promo.
    onNavigation = [this](const std::string& url) {
        shown = {.href = url, .pathname = "/auth/sign-in", .hasEmailInput = true, .hasPasswordInput = true,
            .hasLoginSubmit = true};
        session.setPreviewLoading(false);
    };
    submittingLandsOn({.href = "http://localhost:3000/home", .pathname = "/home"});
    UITestLaunchConfiguration launch {.projectPath = "/p", .authEmail = "a@b.test", .authPassword = "pw",
        .authLoginPath = " auth/sign-in "};
    runUntilComplete(signIn().authenticateUITestSession(launch), clock);

    ASSERT_EQ(navigations.size(), 1U);
    EXPECT_EQ(navigations[0].url, "http://localhost:3000/auth/sign-in");
    EXPECT_EQ(navigations[0].source, "ui-test-auth");
    // The launch asks for a full load, whereas the profiling step below leaves the mode to be
    // chosen automatically.
    EXPECT_EQ(navigations[0].mode, PreviewNavigationMode::forceFullLoad);
    EXPECT_EQ(submissions().size(), 1U);
    EXPECT_EQ(session.currentPreviewURL(), "http://localhost:3000/home");
    EXPECT_EQ(recorded, std::vector<std::string> {"ui-test.launch.authenticated"});
}

// A false answer means the form was not submitted and would normally leave room for another try.
// The raised generation has to end the flow first, with an error of its own.
TEST_F(PreviewSignInTest, TheLaunchStopsOnceAnotherProjectWasOpened)
{
    serverRunning();
    shown = loginForm;
    onSubmit = [this](const std::string&) {
        // The change comes while the submission is being answered, so the flow can notice it only
        // by comparing the generation again afterwards.
        ++generation;
        return CanvasScriptResult::success(json(false));
    };
    UITestLaunchConfiguration launch {.projectPath = "/p", .authEmail = "a@b.test", .authPassword = "pw"};
    try {
        runUntilComplete(signIn().authenticateUITestSession(launch), clock);
        ADD_FAILURE() << "the sign-in goes on in another project";
    } catch (const UITestError& error) {
        EXPECT_STREQ(error.what(), "The project changed before the preview sign-in finished");
    }
    EXPECT_EQ(submissions().size(), 1U) << "no second attempt in the other project";
}

// -- The profiling run's sign-in step -------------------------------------------------------------

TEST_F(PreviewSignInTest, TheStepSignsInFromWhereverThePageIs)
{
    // An absent email stands for a run without credentials. The counts are for a single case,
    // which is why the recorded scripts and navigations are cleared at the start of each round.
    struct Case {
        std::string name;
        std::optional<std::string> email;
        std::optional<std::string> loginPath;
        CanvasPageSnapshot start;
        std::string detail;
        std::size_t navigationCount;
        std::size_t submissionCount;
    };
    const CanvasPageSnapshot dashboard {.href = "http://localhost:3000/dashboard", .pathname = "/dashboard"};
    // In the last case the configured "/auth/login/" has to match a page that reports
    // "/auth/login". If the trailing slash were compared as it stands, the form would never be
    // recognised and the wait would time out.
    const std::vector<Case> cases {
        {"not configured", std::nullopt, std::nullopt, loginForm, "authentication not configured", 0, 0},
        {"already signed in", "a@b.test", std::nullopt, dashboard, "already authenticated at /dashboard", 0, 0},
        {"on the login form", "a@b.test", std::nullopt, loginForm, "authenticated to /dashboard/overview", 0, 1},
        {"elsewhere, login path with a trailing slash", "a@b.test", "/auth/login/",
            {.href = "http://localhost:3000/promo", .pathname = "/promo", .hasEmailInput = true,
                .hasPasswordInput = true, .hasLoginSubmit = true},
            "authenticated to /dashboard/overview", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Announces the server again, since the round before has changed the session's preview
        // address.
        serverRunning();
        page->clearEvaluations();
        navigations.clear();
        shown = c.start;
        // Set for every case, though only the last one is expected to navigate; the count below
        // would reveal a navigation in the others.
        onNavigation = [this](const std::string& url) {
            shown = {.href = url, .pathname = "/auth/login", .hasEmailInput = true, .hasPasswordInput = true,
                .hasLoginSubmit = true};
            session.setPreviewLoading(false);
        };
        // The landing address carries a query. The step's detail must show just the path, while
        // the session adopts the address in full.
        submittingLandsOn({.href = "http://localhost:3000/dashboard/overview?token=x", .pathname = "/dashboard/overview"});

        const auto [status, detail]
            = runUntilComplete(signIn().authenticatePreviewSession(c.email, "pw", c.loginPath), clock);

        EXPECT_EQ(status, Status::passed);
        EXPECT_EQ(detail, c.detail);
        EXPECT_EQ(submissions().size(), c.submissionCount);
        // Fatal on a mismatch, because the checks after it index the list.
        ASSERT_EQ(navigations.size(), c.navigationCount);
        if (c.navigationCount) {
            EXPECT_EQ(navigations[0].url, "http://localhost:3000/auth/login");
            EXPECT_EQ(navigations[0].source, "automation:automation-auth");
            EXPECT_EQ(navigations[0].mode, PreviewNavigationMode::automatic);
        }
        if (!c.email)
            EXPECT_TRUE(page->scripts().empty()) << "the canvas is not touched";
        else
            EXPECT_EQ(session.currentPreviewURL(), shown.href) << "the signed-in page's address is adopted";
    }
}

TEST_F(PreviewSignInTest, TheStepsFailuresDescribeThePageWithoutItsQuery)
{
    const std::string password = "Sesame42";
    // Runs the step and returns its error text, so each failure below is a single comparison. If
    // the step passes, the text "no failure" makes that comparison fail with a clear message.
    const auto failure = [&](const std::optional<std::string>& loginPath = std::nullopt) -> std::string {
        try {
            runUntilComplete(signIn().authenticatePreviewSession("a@b.test", password, loginPath), clock);
        } catch (const Phase3AutomationError& error) {
            return error.what();
        }
        return "no failure";
    };

    // No development server: no login page to open.
    shown = {.href = "http://localhost:3000/login", .pathname = "/login"};
    EXPECT_EQ(failure(), "Could not build preview URL for /login");

    // The form never shows on the login path.
    serverRunning();
    // The wait runs on the manual clock, so the timeout takes no real time.
    EXPECT_EQ(failure(), "Timed out waiting for password login form");

    // The page offers the form but the script finds nothing to submit.
    shown = loginForm;
    onSubmit = [](const std::string&) { return CanvasScriptResult::success(json(false)); };
    // Texts the page did not give print as nil. The last field tells whether the password form was
    // still showing, which separates a refused submission from a page without a form.
    EXPECT_EQ(failure(), "Could not submit the password login form. href=http://localhost:3000/login path=/login "
                         "title=nil heading=nil alert=nil passwordLoginForm=true");

    // After submitting, the page stays on the login path with the password in
    // its address (a form sent with GET); then it leaves the path but still
    // shows the form. Neither is signed in.
    submittingLandsOn({.href = "http://localhost:3000/login?password=" + password, .pathname = "/login",
        .alertText = "Wrong password", .hasEmailInput = true, .hasPasswordInput = true, .hasLoginSubmit = true});
    // The address loses everything from the question mark on, which is where the password sits,
    // while the page's own alert is kept to explain the failure.
    const auto stuck = failure();
    EXPECT_EQ(stuck, "Authentication did not complete. href=http://localhost:3000/login path=/login title=nil "
                     "heading=nil alert=Wrong password passwordLoginForm=true");
    EXPECT_THAT(stuck, Not(HasSubstr(password)));

    submittingLandsOn({.href = "http://localhost:3000/welcome", .pathname = "/welcome", .hasEmailInput = true,
        .hasPasswordInput = true, .hasLoginSubmit = true});
    // Leaving the login path is not enough to count as signed in; the form must be gone as well.
    EXPECT_THAT(failure(), HasSubstr("Authentication did not complete. href=http://localhost:3000/welcome"));
}

// Pins down how long the step waits after submitting. A page that still shows signs of signing in
// gets more time than one that shows nothing, and the wait ends in both cases.
TEST_F(PreviewSignInTest, ThePageStillSigningInKeepsTheWaitGoingWhileTheNextPageCompiles)
{
    using namespace std::chrono_literals;
    serverRunning();
    // After submitting, the form shows its pending state (the sign-in button
    // now reads "Signing in…") until the development server has compiled the
    // next page, `compile` later; or the page shows nothing it is working on.
    const CanvasPageSnapshot pending {.href = "http://localhost:3000/login", .pathname = "/login",
        .hasEmailInput = true, .hasPasswordInput = true, .hasLoginSubmit = false};
    // Still on the login path, so not signed in, but with no fields left that would hint at a
    // sign-in under way.
    const CanvasPageSnapshot blank {.href = "http://localhost:3000/login", .pathname = "/login"};
    const CanvasPageSnapshot dashboard {.href = "http://localhost:3000/dashboard", .pathname = "/dashboard",
        .headingText = "Dashboard"};
    // The compile time counts from the submission. The last member matters only to cases that fail
    // and stays zero for the one that passes.
    struct Case {
        const char* name;
        CanvasPageSnapshot meanwhile;
        std::chrono::seconds compile;
        std::string outcome;  // the detail of a pass, or the failure
        std::chrono::seconds failedAfter {0};
    };
    // The plain window is 45 s, and a pending form extends it by 180 s to 225 s. A compile time of
    // 150 s lies between the two, so the same delay passes with the pending form and fails with
    // the blank page. With 100000 s the next page comes far too late, which shows that the
    // extension has an end.
    const Case cases[] = {
        {"pending for longer than the window", pending, 150s, "authenticated to /dashboard"},
        {"pending for ever", pending, 100000s,
            "Authentication did not complete. href=http://localhost:3000/login path=/login title=nil heading=nil "
            "alert=nil passwordLoginForm=false",
            45s + 180s},
        {"nothing pending", blank, 150s,
            "Authentication did not complete. href=http://localhost:3000/login path=/login title=nil heading=nil "
            "alert=nil passwordLoginForm=false",
            45s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown = loginForm;
        // Empty until the form is submitted, so a probe made before that cannot move the page on.
        std::optional<ManualClock::TimePoint> submitted;
        onSubmit = [&](const std::string&) {
            submitted = clock.now();
            shown = c.meanwhile;
            return CanvasScriptResult::success(json(true));
        };
        // Replaces the fixture's responder because here the page changes with time and not in
        // answer to a call. It refers to variables of this round, so it is set anew for each case.
        page->responder = [&](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            if (evaluation.script == PreviewSignIn::canvasPageSnapshotScript()) {
                // The page moves on at the first probe made at or after the compile time, so the
                // flow learns of it only by probing again.
                if (submitted && clock.now() - *submitted >= c.compile)
                    shown = dashboard;
                return CanvasScriptResult::success(json(toJson(shown).dump()));
            }
            return onSubmit(evaluation.script);
        };
        std::string outcome;
        try {
            // A pass gives the step's detail and a failure its message, so one string covers both
            // outcomes.
            outcome = runUntilComplete(signIn().authenticatePreviewSession("a@b.test", "pw", std::nullopt), clock).second;
        } catch (const Phase3AutomationError& error) {
            outcome = error.what();
            // Fatal, because the next line reads the time of submission, which exists only if the
            // form was submitted before the failure.
            ASSERT_TRUE(submitted);
            const auto waited = clock.now() - *submitted;
            EXPECT_GE(waited, c.failedAfter);
            // Leaves up to a second for the gap between two probes: the case that stays pending
            // must fail from 225 s on and before 226 s.
            EXPECT_LT(waited, c.failedAfter + 1s);
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

} // namespace
} // namespace plivar
