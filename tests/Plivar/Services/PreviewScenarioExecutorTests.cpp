// The scenario replay on the manual clock: the operations are fakes that
// record what the executor asks for and answer as each case scripts them.
#include "Plivar/Services/PreviewScenarioExecutor.hpp"

#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Support/Async.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace plivar {
namespace {

using namespace std::chrono_literals;

constexpr const char* server = "http://localhost:3000";

// The id repeats the type, which is why a click step later shows up as "click" in the source text
// of its navigation.
ScenarioRecipeStep step(std::string type)
{
    ScenarioRecipeStep result;
    result.id = type;
    result.type = std::move(type);
    return result;
}

// A missing initial path is passed on as none, so that the executor's own check for it can be
// tested.
ScenarioDefinition replay(std::optional<std::string> initialPath, std::vector<ScenarioRecipeStep> steps = {})
{
    ScenarioDefinition scenario;
    scenario.id = "demo";
    scenario.title = "Demo";
    scenario.applyMode = ScenarioApplyMode::interactiveReplay;
    scenario.recipe = ScenarioRecipe {.initialPath = std::move(initialPath), .steps = std::move(steps)};
    return scenario;
}

// Holds the fake preview. The operations read the flags, href and page below at the time of each
// call, so a test scripts them first and then calls run. The recorded lists and the snapshot count
// grow across runs until a test clears them; only start and elapsed are set anew by each run.
class PreviewScenarioExecutorTest : public ::testing::Test {
protected:
    // The callbacks capture this fixture, so an executor must not outlive it. The sleep operation
    // is left empty, and the pauses still pass on the manual clock, as the elapsed times checked
    // below show.
    PreviewScenarioExecutor executor()
    {
        return PreviewScenarioExecutor({
            .buildPreviewURL = [this](const std::string& location) -> std::optional<std::string> {
                if (!serverAvailable)
                    return std::nullopt;
                return std::string(server) + location;
            },
            .beginPreviewNavigation =
                [this](const std::optional<std::string>& url, const std::string& source, PreviewNavigationMode mode) {
                    // Every navigation of a replay has to load the page in full, whether it opens
                    // the start route or follows a link.
                    EXPECT_EQ(mode, PreviewNavigationMode::forceFullLoad);
                    navigations.push_back(url.value_or("") + " " + source);
                    // The fake page arrives at once. With followNavigations off, href stays where
                    // the test put it, which is how a page that never reaches its route is played.
                    if (followNavigations && url)
                        href = *url;
                },
            .evaluateJavaScript = [this](std::string script) { return evaluate(std::move(script)); },
            .previewIsSettled = [this] { return settled; },
            .currentSnapshot = [this]() { return snapshot(); },
            .sleep = {},
        });
    }

    Task<CanvasScriptValue> evaluate(std::string script)
    {
        // Recorded before a page error is thrown, so a failed script counts as an attempt too.
        scripts.push_back(script);
        // Thrown inside the coroutine, the error reaches the executor when it awaits the script,
        // as a real page's error would.
        if (pageError)
            throw CanvasScriptError(*pageError);
        // Without a page function the answer is an empty value, which the steps take as not found.
        co_return page ? page(script) : CanvasScriptValue {};
    }

    Task<std::optional<UITestCanvasPageSnapshot>> snapshot()
    {
        // Counted even when there is no page to describe, so the number is that of polls and not
        // of successful ones.
        ++snapshots;
        if (!href)
            co_return std::nullopt;
        UITestCanvasPageSnapshot result;
        result.href = href;
        co_return result;
    }

    // Runs the replay to its end on the manual clock; the failure text, or
    // none when it succeeded.
    std::optional<std::string> run(ScenarioDefinition scenario)
    {
        // Start is taken from the manual clock, so elapsed is exact and a wait of ten minutes
        // costs no real time.
        start = clock.now();
        auto replaying = executor();
        try {
            runUntilComplete(replaying.execute(std::move(scenario)), clock);
        } catch (const std::exception& error) {
            // Set on the failing path as well, because most timing checks are about replays that
            // end in a timeout.
            elapsed = clock.now() - start;
            return std::string(error.what());
        }
        elapsed = clock.now() - start;
        return std::nullopt;
    }

    ManualClock clock;
    // Declared after clock and so destroyed before it: the clock in use is put back while the
    // manual one still exists.
    ScopedClock useManualClock {clock};
    Clock::TimePoint start;
    Clock::TimePoint::duration elapsed {};
    bool serverAvailable = true;
    bool followNavigations = true;
    bool settled = true;
    std::optional<std::string> href;
    std::optional<std::string> pageError;
    std::function<CanvasScriptValue(const std::string&)> page;
    std::vector<std::string> navigations;
    std::vector<std::string> scripts;
    int snapshots = 0;
};

// Each row ends at the first problem found, so the texts also fix the order of the checks: setText
// asks for its value before its labels, chooseOption for labels before optionLabels, and login for
// the email before the password.
TEST_F(PreviewScenarioExecutorTest, ErrorTextsAndTheOrderOfMissingFields)
{
    auto withLabels = [](ScenarioRecipeStep s, std::vector<std::string> labels) {
        s.labels = std::move(labels);
        return s;
    };
    auto setTextWithValueOnly = step("setText");
    setTextWithValueOnly.value = "x";
    // An empty list of labels counts as a missing field, just like no list at all; the same holds
    // for the empty selector below.
    setTextWithValueOnly.labels = std::vector<std::string> {};
    auto chooseWithoutOptions = withLabels(step("chooseOption"), {"Plan"});
    auto loginWithoutPassword = step("login");
    loginWithoutPassword.email = "a@b.c";
    auto emptySelector = step("click");
    emptySelector.selector = "";
    auto negative = step("waitForLocation");
    negative.path = "/";
    negative.timeoutSeconds = -1;
    auto notANumber = negative;
    // NaN is neither negative nor above a limit in a comparison, so it has to be refused
    // explicitly or the deadline would mean nothing.
    notANumber.timeoutSeconds = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        ScenarioDefinition scenario;
        std::string error;
    };
    ScenarioDefinition withoutRecipe = replay("/");
    withoutRecipe.recipe.reset();
    // A path of spaces is as good as none, and step types are compared with their case: "Click" is
    // not "click".
    const std::vector<Case> cases {
        {withoutRecipe, "This scenario does not have a replay recipe yet."},
        {replay(std::nullopt), "This scenario needs an initial path before it can replay."},
        {replay("   "), "This scenario needs an initial path before it can replay."},
        {replay("/", {step("Click")}), "Scenario step type 'Click' is not supported yet."},
        {replay("/", {step("navigate")}), "Scenario step is missing required field 'path'."},
        {replay("/", {emptySelector}), "Scenario step is missing required field 'selector or labels'."},
        {replay("/", {withLabels(step("setText"), {"Name"})}), "Scenario step is missing required field 'value'."},
        {replay("/", {setTextWithValueOnly}), "Scenario step is missing required field 'labels'."},
        {replay("/", {step("chooseOption")}), "Scenario step is missing required field 'labels'."},
        {replay("/", {chooseWithoutOptions}), "Scenario step is missing required field 'optionLabels'."},
        {replay("/", {step("login")}), "Scenario step is missing required field 'email'."},
        {replay("/", {loginWithoutPassword}), "Scenario step is missing required field 'password'."},
        {replay("/", {step("waitForElement")}), "Scenario step is missing required field 'selector or labels'."},
        {replay("/", {negative}), "Scenario step has an invalid time limit."},
        {replay("/", {notANumber}), "Scenario step has an invalid time limit."},
    };
    for (const auto& testCase : cases) {
        // The page already shows the start route, so the wait for it cannot be what fails in these
        // rows.
        href = std::string(server) + "/";
        EXPECT_EQ(run(testCase.scenario), testCase.error);
    }

    // The error names the path and not an address, since no address could be built.
    serverAvailable = false;
    EXPECT_EQ(run(replay("/dashboard")), "Could not build a preview URL for /dashboard.");
}

TEST_F(PreviewScenarioExecutorTest, TheStartRouteIsAwaitedTwentySecondsAndPolledEvery150Milliseconds)
{
    followNavigations = false;
    // The awaited path occurs only inside the query. A search for the text "/dashboard" anywhere
    // in the address would wrongly accept this sign-in page.
    href = std::string(server) + "/login?next=/dashboard";

    EXPECT_EQ(run(replay("dashboard")), "Timed out waiting for preview route /dashboard.");
    // Navigation is asked for once; the polls that follow only look at the page. The source text
    // joins the reason with the scenario's id.
    EXPECT_EQ(navigations, std::vector<std::string> {"http://localhost:3000/dashboard scenario-initial:demo"});
    EXPECT_GE(elapsed, 20s);
    // The timeout is noticed at a poll and not at the deadline itself: 134 pauses of 150 ms make
    // 20.1 s, which lies inside this window.
    EXPECT_LT(elapsed, 20s + 150ms + 1ms);
    // One attempt at 0, 150, ..., 19950 ms: the deadline ends the 134th pass.
    EXPECT_EQ(snapshots, 134);
}

// Path and query have to match, while the host of an absolute initial path is replaced by the
// development server's. What is navigated to is not always what is compared: "/docs#intro" keeps
// its fragment for the navigation, yet a page at "/docs" satisfies the wait.
TEST_F(PreviewScenarioExecutorTest, LocationsCompareWithoutFragmentOrOneTrailingSlash)
{
    struct Case {
        std::string initialPath;
        std::string shown;
        std::string navigated;
    };
    // The absolute address loses its fragment already in the navigation, unlike the plain path
    // "/docs#intro". Percent escapes stay as written; encoding them again would turn %20 into
    // %2520.
    const std::vector<Case> cases {
        {"dashboard", "/dashboard", "/dashboard"},
        {"https://example.com/reports?tab=2#top", "/reports?tab=2", "/reports?tab=2"},
        {"/docs#intro", "/docs", "/docs#intro"},
        {"/docs/", "/docs", "/docs/"},
        {"/docs", "/docs/#x", "/docs"},
        {"/", "/", "/"},
        {"/blog/hello%20world", "/blog/hello%20world", "/blog/hello%20world"},
    };
    followNavigations = false;
    // Navigations do not move the page here, so each success comes from comparing the given
    // address and not from the fake following along.
    for (const auto& testCase : cases) {
        navigations.clear();
        href = std::string(server) + testCase.shown;
        EXPECT_EQ(run(replay(testCase.initialPath)), std::nullopt) << testCase.initialPath;
        EXPECT_EQ(navigations, std::vector<std::string> {std::string(server) + testCase.navigated
                                                         + " scenario-initial:demo"});
    }
}

// The link points to another host, but only its path and query are used, and they are opened on
// the development server. The fragment is dropped and the escape in "reports%20q" is kept.
TEST_F(PreviewScenarioExecutorTest, AClickedLinkIsReplayedOnTheDevelopmentServer)
{
    auto click = step("click");
    click.labels = std::vector<std::string> {"Reports"};
    page = [](const std::string& script) -> CanvasScriptValue {
        // The answer is given for the exact script for these labels, so a click step that ran any
        // other script would fail as not found.
        if (script == UITestPageScripts::clickElementOrLink({"Reports"}))
            return nlohmann::json("https://elsewhere.example/reports%20q?tab=2#top");
        return std::nullopt;
    };

    EXPECT_EQ(run(replay("/", {click})), std::nullopt);
    EXPECT_EQ(navigations, (std::vector<std::string> {
                               "http://localhost:3000/ scenario-initial:demo",
                               "http://localhost:3000/reports%20q?tab=2 scenario-step:demo:click",
                           }));
}

// The start route is reached without a pause in these runs, so elapsed measures the step alone.
TEST_F(PreviewScenarioExecutorTest, StepLimitsAndThePausesOfEachWait)
{
    href = std::string(server) + "/";
    // The start route is accepted although the page is not settled; it is the click that has to
    // wait for that, and here it waits in vain.
    settled = false;
    auto click = step("click");
    click.selector = "#save";
    // The click itself succeeds with true, meaning an element and not a link, so no navigation
    // follows and only the settling can time out.
    page = [](const std::string& script) -> CanvasScriptValue {
        if (script == UITestPageScripts::clickSelectorOrLink("#save"))
            return nlohmann::json(true);
        return nlohmann::json(false);
    };

    struct Case {
        std::optional<double> timeout;
        std::chrono::milliseconds elapsed;
    };
    // A limit is reached at the first check after it: 2.5 s of 150 ms pauses
    // ends at 2.55 s; no limit means 12 s; a huge one counts as 600 s.
    for (const auto& testCase : std::vector<Case> {{0.0, 0ms}, {2.5, 2550ms}, {std::nullopt, 12000ms},
                                                    {1e9, 600000ms}}) {
        // A limit of 0 fails without any pause, and 2.5 s takes 17 pauses of 150 ms, since 16 of
        // them reach only 2.4 s. The last pause is not shortened to meet the limit.
        click.timeoutSeconds = testCase.timeout;
        EXPECT_EQ(run(replay("/", {click})), "Timed out waiting for preview to settle.");
        // The -1 only marks the row without a limit in the failure message.
        EXPECT_EQ(elapsed, Clock::TimePoint::duration(testCase.elapsed)) << testCase.timeout.value_or(-1);
    }

    // Options poll every 200 ms, the sign-in form every 300 ms.
    auto choose = step("chooseOption");
    choose.labels = std::vector<std::string> {"Plan"};
    choose.optionLabels = std::vector<std::string> {"Pro"};
    choose.timeoutSeconds = 1;
    // The trigger is found and the option is not, so the step gets past its first click and then
    // polls for the option.
    page = [](const std::string& script) -> CanvasScriptValue {
        return nlohmann::json(script == UITestPageScripts::clickElementOrLink({"Plan"}));
    };
    scripts.clear();
    EXPECT_EQ(run(replay("/", {choose})), "Could not find a visible element for option Pro.");
    EXPECT_EQ(elapsed, Clock::TimePoint::duration(1000ms));
    // One script opens the menu and five look for the option, at 0, 200, 400, 600 and 800 ms; at
    // 1000 ms the limit is reached.
    EXPECT_EQ(scripts.size(), 1u + 5u);

    auto login = step("login");
    login.email = "a@b.c";
    login.password = "pw";
    login.timeoutSeconds = 1;
    // A page still loading is not signed in to.
    scripts.clear();
    EXPECT_EQ(run(replay("/", {login})), "Timed out waiting for password login form.");
    // Being settled is checked before any script runs, so the credentials are not even sent to a
    // page that is still loading.
    EXPECT_TRUE(scripts.empty());
    settled = true;
    scripts.clear();
    EXPECT_EQ(run(replay("/", {login})), "Timed out waiting for password login form.");
    EXPECT_EQ(elapsed, Clock::TimePoint::duration(1200ms));
    // Four tries at 0, 300, 600 and 900 ms; the pause after the last one ends at 1200 ms, past the
    // limit of 1 s.
    EXPECT_EQ(scripts.size(), 4u);
}

TEST_F(PreviewScenarioExecutorTest, CredentialsAreTypedOnlyIntoTheDevelopmentServersPages)
{
    auto login = step("login");
    login.email = "a@b.c";
    login.password = "secret";
    login.timeoutSeconds = 1;
    // Any script would succeed on this page, so only a check made before running it can keep the
    // sign-in from happening.
    page = [](const std::string&) -> CanvasScriptValue { return nlohmann::json(true); };
    followNavigations = false;

    // A page of another origin at the awaited path.
    href = "https://evil.example/";
    // The start wait compares the path without the host, so this page passes it and the login step
    // has to compare the origin itself. It treats the foreign page as not ready and polls until
    // its limit.
    const auto scenario = replay("/", {login});
    EXPECT_EQ(run(scenario), "Timed out waiting for password login form.");
    EXPECT_TRUE(scripts.empty());

    href = std::string(server) + "/";
    EXPECT_EQ(run(scenario), std::nullopt);
    ASSERT_EQ(scripts.size(), 1u);
    // The script is also given the server's address, in addition to the check made before it is
    // run.
    EXPECT_EQ(scripts[0], UITestPageScripts::submitPasswordLogin("a@b.c", "secret", server));
}

// A wait may meet a page that is not ready yet, so a script error there means try again. A click
// runs its script once, and the error text reaches the caller unchanged.
TEST_F(PreviewScenarioExecutorTest, WaitsTreatPageErrorsAsNotYetButClicksFail)
{
    href = std::string(server) + "/";
    pageError = "SyntaxError: '##' is not a valid selector.";
    auto wait = step("waitForElement");
    wait.selector = "##";
    wait.timeoutSeconds = 0.3;
    // With a selector the timeout names the selector; with labels, as further down, it lists them
    // joined by commas.
    EXPECT_EQ(run(replay("/", {wait})), "Timed out waiting for element ##.");

    auto click = step("click");
    click.selector = "##";
    EXPECT_EQ(run(replay("/", {click})), "SyntaxError: '##' is not a valid selector.");

    // From here on the scripts run without an error but answer with an empty value, because no
    // page function is set.
    pageError.reset();
    auto labelled = step("waitForElement");
    labelled.labels = std::vector<std::string> {"Save", "Done"};
    labelled.timeoutSeconds = 0;
    EXPECT_EQ(run(replay("/", {labelled})), "Timed out waiting for element labels Save, Done.");
    auto text = step("setText");
    text.labels = std::vector<std::string> {"Name"};
    // An empty value is allowed and clears the field; only an absent one is a missing field. The
    // step therefore gets as far as looking for the field.
    text.value = "";
    EXPECT_EQ(run(replay("/", {text})), "Could not find a visible element for editable field Name.");
    auto missingTrigger = step("chooseOption");
    missingTrigger.labels = std::vector<std::string> {"Plan"};
    missingTrigger.optionLabels = std::vector<std::string> {"Pro", "Team"};
    // The error lists the options even though it was the trigger "Plan" that was not found.
    EXPECT_EQ(run(replay("/", {missingTrigger})), "Could not find a visible element for option Pro, Team.");
    // This covers the last run: a missing trigger fails at once, without the polling that is used
    // for the options.
    EXPECT_EQ(elapsed, Clock::TimePoint::duration::zero());
}

TEST_F(PreviewScenarioExecutorTest, ACancelledReplayStopsAtItsNextWait)
{
    // The pause returns at once, as a cancelled task's pause may: the wait
    // must still end instead of spinning to its deadline.
    int pauses = 0;
    // The sleep callback refers to this handle and to the counter, so both are declared before the
    // task and live until the test ends.
    TaskHandle handle;
    // The page stays off the awaited route and navigation does nothing, so the start wait would go
    // on without the cancellation.
    href = std::string(server) + "/elsewhere";
    auto operations = PreviewScenarioExecutor::Operations {
        .buildPreviewURL = [](const std::string& location) { return std::optional(std::string(server) + location); },
        .beginPreviewNavigation = [](const std::optional<std::string>&, const std::string&, PreviewNavigationMode) {},
        .evaluateJavaScript = [this](std::string script) { return evaluate(std::move(script)); },
        .previewIsSettled = [] { return true; },
        .currentSnapshot = [this]() { return snapshot(); },
        .sleep = [&](std::chrono::milliseconds) -> Task<void> {
            // The task cancels itself from within its third pause, which then returns normally.
            // The executor has to notice the cancellation on its own afterwards.
            if (++pauses == 3)
                handle.cancel();
            co_return;
        },
    };
    bool cancelled = false;
    // The lambda captures nothing and gets its data as parameters, because a coroutine keeps its
    // parameters in its frame, whereas captures would vanish with the temporary lambda before the
    // task is done. The executor also lives in that frame and so outlasts the awaited replay.
    handle.start([](PreviewScenarioExecutor::Operations operations, bool& cancelled) -> Task<void> {
        PreviewScenarioExecutor executor(std::move(operations));
        try {
            co_await executor.execute(replay("/dashboard"));
        } catch (const TaskCancelled&) {
            cancelled = true;
            // Passed on so that the task itself still ends as cancelled and not as completed.
            throw;
        }
    }(operations, cancelled));
    runUntil([&] { return cancelled; });
    // Exactly three: no further pause is begun once the task is cancelled.
    EXPECT_EQ(pauses, 3);
}

// A text is the address of a clicked link, and true means that something other than a link was
// clicked. The remaining answers mean that nothing was clicked, including the empty text and the
// number 1, which is not accepted in place of true.
TEST(ClickResultTests, DecodesAddressesAndTrueOnly)
{
    using Result = std::optional<ClickResult>;
    EXPECT_EQ(PreviewScenarioExecutor::decodeClickResult(nlohmann::json("/a")),
              Result(ClickResult {ClickResult::Link {"/a"}}));
    EXPECT_EQ(PreviewScenarioExecutor::decodeClickResult(nlohmann::json(true)), Result(ClickResult {}));
    for (const CanvasScriptValue& nothing : {CanvasScriptValue {}, CanvasScriptValue(nlohmann::json(false)),
                                             CanvasScriptValue(nlohmann::json("")), CanvasScriptValue(nlohmann::json(1))})
        EXPECT_EQ(PreviewScenarioExecutor::decodeClickResult(nothing), std::nullopt);
}

} // namespace
} // namespace plivar
