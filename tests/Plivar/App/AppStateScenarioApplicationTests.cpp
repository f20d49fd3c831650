// Applying preview scenarios: the refusals, a full load decided by where the
// preview completes, and interactive replays through an injected runner.
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Support/AtomicFile.hpp"

#include <stdexcept>

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;

// Applies scenarios to a running preview and checks how each application is decided: a full load
// by the URL at which the preview completes, an interactive replay by the end of the task its
// runner returns. The session holds the application in progress and the last finished one, while
// the banner and the scenario lab show the result. The fixture stands between app, canvas and
// engine with fakes and a manual clock, so a test chooses when each answer arrives. Much of the
// work is queued, which is why pending events are run between an action and the checks on its
// later effects.
Task<void> waitFor(Completion<void> gate)
{
    co_await gate;
}

// Availability and recipe keep their defaults, so a test that needs another value sets it on the
// returned definition. The fixed title matters because the success banner quotes it.
ScenarioDefinition scenario(std::string id, ScenarioApplyMode mode, std::optional<std::string> routePath)
{
    ScenarioDefinition definition;
    definition.id = std::move(id);
    definition.title = "Pro plan";
    definition.applyMode = mode;
    definition.routePath = std::move(routePath);
    return definition;
}

class AppStateScenarioApplicationTest : public AppStateTest {
protected:
    // The canvas is attached before the preview events are sent, and the page is rendered before a
    // test begins. Each test therefore starts with a settled preview, whose path is "/".
    void SetUp() override
    {
        app().setCanvasWebView(nullptr, canvas);
        enterLoadingPreview();
        sendEngineReady();
        renderFirstPage();
        runPendingEvents();
    }

    // The canvas loads `url` and reports its element tree.
    void completeNavigationAt(const std::string& url)
    {
        // The commit names the new address and the tree message then reports content for the same
        // address. Both are sent before the events run, so callers see a finished load.
        app().handleCanvasNavigationCommitted(url, CanvasViewCoordinator::NavigationCommitKind::fullLoad);
        BridgeMessage tree;
        tree.type = "domTree";
        // An empty list is still a present tree. It stands for a page that has answered with no
        // elements, which is enough to complete the load.
        tree.tree = std::vector<DomTreeNode> {};
        tree.pageURL = url;
        app().handleBridgeMessage(tree);
        runPendingEvents();
    }

    // Every replay waits on its own gate, opened by the test.
    void useGatedRunner()
    {
        // The runner is called once for each replay, and the ID is recorded at that moment. A test
        // can thus tell that a replay has started while its gate is still closed.
        app().setPreviewScenarioRunner([this](ScenarioDefinition definition) {
            replayed.push_back(definition.id);
            gates.emplace_back();
            // The gate is passed by value, so the coroutine keeps its own handle while the test
            // opens the one stored in the deque. Resolving it ends the replay, and rejecting it
            // makes the replay throw.
            return waitFor(gates.back());
        });
    }

    // This is a reference to the store's current value, not a snapshot, so it follows later
    // changes. It is empty when no banner is shown, so check it before dereferencing where that is
    // possible.
    const std::optional<OperationFeedback>& banner() { return app().windowUIStore().operationFeedback(); }
    ScenarioLabStore& lab() { return app().scenarioLabStore(); }

    // Every scenario goes into the global list and no route group is made, so a test needs to care
    // only about the scenario's ID.
    static ScenarioCatalogManifest catalogOf(std::vector<ScenarioDefinition> scenarios)
    {
        return ScenarioCatalogManifest {.routeGroups = {}, .globalScenarios = std::move(scenarios), .manifestError = {}};
    }

    // The reply is queued before the reload starts, because the reload takes its answer from
    // there. An empty list is a valid reply and removes the scenarios loaded earlier.
    void loadCatalog(std::vector<ScenarioDefinition> scenarios)
    {
        engine->scenarioCatalogReplies.answerNext(catalogOf(std::move(scenarios)));
        runUntilComplete(app().reloadScenarioCatalog(), clock);
    }

    // The page snapshot reports `href`.
    void showPage(const std::string& href)
    {
        // The answer is tied to the exact snapshot script. Its value is a JSON string holding the
        // object as text, since building nlohmann::json from a std::string does not parse it. The
        // address is inserted without escaping, so it must contain no quotes or backslashes.
        canvas->answerValue(PreviewSignIn::canvasPageSnapshotScript(),
                            nlohmann::json("{\"href\":\"" + href + "\",\"hasEmailInput\":false,"
                                           "\"hasPasswordInput\":false,\"hasLoginSubmit\":false}"));
    }

    std::shared_ptr<FakeCanvasScriptEvaluator> canvas = std::make_shared<FakeCanvasScriptEvaluator>();
    // IDs are in the order in which the replays started, and each entry matches the gate at the
    // same position in the deque below.
    std::vector<std::string> replayed;
    // The front gate belongs to the oldest replay and the back gate to the newest. Run the pending
    // events after applying a scenario, or its gate may not exist yet.
    std::deque<Completion<void>> gates;
};

TEST_F(AppStateScenarioApplicationTest, AScenarioThatIsNotReadyIsRefused)
{
    auto definition = scenario("empty-list", ScenarioApplyMode::fullLoad, "/pricing");
    definition.availability = ScenarioAvailability::incompleteConfiguration;
    // Keeps a copy of the address from before the refusal, to show that a refused scenario does
    // not navigate the preview.
    const auto requested = session().requestedPreviewURL();

    app().applyScenario(definition);

    // The definition carries no reason, so the general text appears. Once a reason is set further
    // down, it replaces that text.
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Scenario Not Ready",
                             .message = "This scenario is not fully configured yet.",
                             .tone = OperationFeedback::Tone::warning,
                             .action = std::nullopt,
                         }));
    EXPECT_FALSE(session().activeScenarioApplication());
    EXPECT_EQ(session().requestedPreviewURL(), requested);

    definition.availability = ScenarioAvailability::unsupported;
    definition.reason = "Needs a seeded database.";
    app().applyScenario(definition);
    EXPECT_EQ(banner()->message, "Needs a seeded database.");
    // The events are run first so that the banner's timer is armed before the clock moves.
    // Advancing at once could leave the five seconds counted from a later start.
    runPendingEvents();
    clock.advance(5s);
    runPendingEvents();
    EXPECT_FALSE(banner());
}

TEST_F(AppStateScenarioApplicationTest, AFullLoadNeedsARouteAndADevelopmentServer)
{
    app().applyScenario(scenario("no-route", ScenarioApplyMode::fullLoad, std::nullopt));
    EXPECT_EQ(banner()->title, "Scenario Missing Route");
    EXPECT_EQ(banner()->message, "This scenario needs a concrete route path before it can be opened.");
    EXPECT_FALSE(session().activeScenarioApplication());

    // With the project closed there is no server address to join the route to, so even a scenario
    // with a valid route is refused under the same title.
    auto closing = app().closeProject(false);
    ASSERT_TRUE(runUntilComplete(std::move(closing), clock));
    // Clears the first refusal's banner. Both refusals share a title, so the next check could
    // otherwise pass on the old banner.
    app().windowUIStore().dismissOperationFeedback();
    app().applyScenario(scenario("pricing", ScenarioApplyMode::fullLoad, "/pricing"));
    EXPECT_EQ(banner()->title, "Scenario Missing Route");
    EXPECT_FALSE(session().activeScenarioApplication());
}

TEST_F(AppStateScenarioApplicationTest, AFullLoadThatReachesItsRouteSucceedsQuietly)
{
    app().applyScenario(scenario("pro", ScenarioApplyMode::fullLoad, "/pricing?plan=pro"));

    // The address is checked without running events, so the request must be made within the call
    // itself. The route is appended to the server's origin with its query intact.
    EXPECT_EQ(session().requestedPreviewURL(), "http://localhost:3000/pricing?plan=pro");
    EXPECT_EQ(session().previewNavigationMode(), PreviewNavigationMode::forceFullLoad);
    ASSERT_TRUE(session().activeScenarioApplication());
    EXPECT_EQ(session().activeScenarioApplication()->requestedPath, "/pricing?plan=pro");
    EXPECT_EQ(session().activeScenarioApplication()->applyMode, ScenarioApplyMode::fullLoad);

    completeNavigationAt("http://localhost:3000/pricing?plan=pro");

    // Completion moves the application from active to last. The resolved path is the address
    // without its origin, here "/pricing?plan=pro", and it equals the requested one.
    EXPECT_FALSE(session().activeScenarioApplication());
    ASSERT_TRUE(session().lastScenarioApplication());
    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::succeeded);
    EXPECT_EQ(session().lastScenarioApplication()->resolvedPath, "/pricing?plan=pro");
    // A full load that succeeds shows no banner, unlike a replay, which announces its success.
    EXPECT_FALSE(banner());
}

TEST_F(AppStateScenarioApplicationTest, AFullLoadThatSettlesElsewhereFails)
{
    app().applyScenario(scenario("pro", ScenarioApplyMode::fullLoad, "/pricing?plan=pro"));

    completeNavigationAt("http://localhost:3000/login");

    // The same text must reach both the stored application and the banner. The comparison uses the
    // path that was asked for and the path where the page completed, "/login".
    const std::string message = "Scenario expected /pricing?plan=pro, but preview settled at /login.";
    ASSERT_TRUE(session().lastScenarioApplication());
    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::failed);
    EXPECT_EQ(session().lastScenarioApplication()->message, message);
    EXPECT_EQ(session().lastScenarioApplication()->resolvedPath, "/login");
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Scenario Replay Failed",
                             .message = message,
                             .tone = OperationFeedback::Tone::warning,
                             .action = std::nullopt,
                         }));
}

TEST_F(AppStateScenarioApplicationTest, ARecipesInitialPathIsTheRequestedRoute)
{
    auto definition = scenario("signed-in", ScenarioApplyMode::fullLoad, "/dashboard");
    // The recipe's initial path takes precedence over the definition's own route, so "/dashboard"
    // is not requested.
    definition.recipe = ScenarioRecipe {.initialPath = "/login/", .steps = {}};

    app().applyScenario(definition);
    EXPECT_EQ(session().activeScenarioApplication()->requestedPath, "/login/");

    // "/login/" and "/login" are the same route.
    completeNavigationAt("http://localhost:3000/login");
    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::succeeded);
}

TEST_F(AppStateScenarioApplicationTest, APresetAppliesItsScenarioWhileTheCatalogueHoldsIt)
{
    auto pro = scenario("pro", ScenarioApplyMode::fullLoad, "/pricing?plan=pro");
    loadCatalog({pro});
    // The preset refers to its scenario by ID only, so opening it depends on the catalogue that is
    // loaded at that moment.
    const SavedScenarioPreset preset {.id = "P1", .title = "Mine", .baseScenarioID = "pro"};

    app().openSavedScenarioPreset(preset);
    ASSERT_TRUE(session().activeScenarioApplication());
    EXPECT_EQ(session().activeScenarioApplication()->presetID, "P1");
    EXPECT_EQ(lab().applicationState(), ScenarioLabStore::ApplicationState::applying("pro", "P1"));

    // After this reload the ID "pro" matches nothing, and the same preset that worked above is
    // refused.
    loadCatalog({});
    app().openSavedScenarioPreset(preset);
    EXPECT_EQ(banner()->title, "Scenario Missing");
    EXPECT_EQ(banner()->message, "The base scenario for this preset is no longer available in the current project.");
}

TEST_F(AppStateScenarioApplicationTest, TheCatalogueReachesTheLabAndAStaleAnswerIsDropped)
{
    // Holds back the answer to the first reload, so that a second one can start and finish before
    // it.
    auto first = engine->scenarioCatalogReplies.holdNext();
    auto older = app().reloadScenarioCatalog();
    TaskHandle olderTask;
    // The older reload is started through a handle and left running. Waiting for it here would not
    // end, as its answer is still held.
    olderTask.start(std::move(older));
    runPendingEvents();
    EXPECT_EQ(lab().state().phase, ScenarioLabStore::LoadState::Phase::loading);

    loadCatalog({scenario("newer", ScenarioApplyMode::fullLoad, "/a")});
    // The older answer arrives last. It must not overwrite the newer catalogue, so the order of
    // the requests counts and not the order of the replies.
    first.resolve(catalogOf({scenario("older", ScenarioApplyMode::fullLoad, "/a")}));
    runUntil([&] { return !olderTask.isRunning(); }, clock);
    EXPECT_TRUE(lab().scenarioDefinition("newer"));
    EXPECT_FALSE(lab().scenarioDefinition("older"));

    // A failed reload changes the load state but keeps the scenarios from the last good one, so
    // "newer" can still be found.
    engine->scenarioCatalogReplies.failNext(std::runtime_error("Scenario file is not valid JSON."));
    runUntilComplete(app().reloadScenarioCatalog(), clock);
    EXPECT_EQ(lab().state(), ScenarioLabStore::LoadState::failed("Scenario file is not valid JSON."));
    EXPECT_TRUE(lab().scenarioDefinition("newer"));
}

TEST_F(AppStateScenarioApplicationTest, AReplayThatFinishesIsApplied)
{
    useGatedRunner();
    // The snapshot's address has a trailing slash, a query and a fragment. The resolved path drops
    // the origin and that slash but keeps the rest, giving "/pricing?plan=pro#faq".
    canvas->answerValue(PreviewSignIn::canvasPageSnapshotScript(),
                        nlohmann::json(R"({"href":"http://localhost:3000/pricing/?plan=pro#faq","pathname":"/pricing/",)"
                                       R"("hasEmailInput":false,"hasPasswordInput":false,"hasLoginSubmit":false})"));
    auto definition = scenario("pro", ScenarioApplyMode::interactiveReplay, "/pricing");

    app().applyScenario(definition, SavedScenarioPreset {.id = "P1", .title = "Mine", .baseScenarioID = "pro"});
    runPendingEvents();
    // Asserted rather than expected, because the gate opened below exists only if the runner was
    // called.
    ASSERT_EQ(replayed, std::vector<std::string> {"pro"});
    ASSERT_TRUE(session().activeScenarioApplication());
    EXPECT_EQ(session().activeScenarioApplication()->presetID, "P1");
    EXPECT_EQ(session().activeScenarioApplication()->applyMode, ScenarioApplyMode::interactiveReplay);

    gates.back().resolve();
    runUntil([&] { return !app().isScenarioReplayRunning(); }, clock);

    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::succeeded);
    EXPECT_EQ(session().lastScenarioApplication()->resolvedPath, "/pricing?plan=pro#faq");
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Scenario Applied",
                             .message = "Pro plan is now active in the preview.",
                             .tone = OperationFeedback::Tone::success,
                             .action = std::nullopt,
                         }));
}

TEST_F(AppStateScenarioApplicationTest, WithoutASnapshotTheReplayEndsAtTheCurrentPreview)
{
    useGatedRunner();
    app().applyScenario(scenario("pro", ScenarioApplyMode::interactiveReplay, "/pricing"));
    runPendingEvents();
    gates.back().resolve();
    runUntil([&] { return !app().isScenarioReplayRunning(); }, clock);

    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::succeeded);
    // No snapshot answer was prepared, so the path falls back to the preview's own, which is "/"
    // since the setup. The replay still succeeds although its route is "/pricing": the runner's
    // normal end decides it, not a comparison of paths.
    EXPECT_EQ(session().lastScenarioApplication()->resolvedPath, "/");
}

TEST_F(AppStateScenarioApplicationTest, AReplayThatThrowsFailsWithItsMessage)
{
    useGatedRunner();
    app().applyScenario(scenario("pro", ScenarioApplyMode::interactiveReplay, "/pricing"));
    runPendingEvents();
    // The exception leaves the awaited gate, passes through the runner's task and ends up as the
    // failure message, word for word.
    gates.back().reject(std::make_exception_ptr(std::runtime_error("Timed out waiting for /pricing.")));
    runUntil([&] { return !app().isScenarioReplayRunning(); }, clock);

    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::failed);
    EXPECT_EQ(session().lastScenarioApplication()->message, "Timed out waiting for /pricing.");
    EXPECT_EQ(banner()->title, "Scenario Replay Failed");
    EXPECT_EQ(banner()->message, "Timed out waiting for /pricing.");
    EXPECT_EQ(banner()->tone, OperationFeedback::Tone::warning);
}

TEST_F(AppStateScenarioApplicationTest, EveryNewApplicationEndsARunningReplaySilently)
{
    useGatedRunner();
    app().applyScenario(scenario("first", ScenarioApplyMode::interactiveReplay, "/a"));
    runPendingEvents();
    app().applyScenario(scenario("second", ScenarioApplyMode::interactiveReplay, "/b"));
    runPendingEvents();
    ASSERT_EQ(replayed, (std::vector<std::string> {"first", "second"}));

    // Opens the gate of the replay that was replaced. Its late end must neither show a banner nor
    // touch the application of "second".
    gates.front().resolve();
    runPendingEvents();
    EXPECT_FALSE(banner());
    EXPECT_EQ(session().activeScenarioApplication()->scenarioID, "second");
    // The replaced application is still recorded, with a message that says why it ended, but the
    // user is shown nothing.
    EXPECT_EQ(session().lastScenarioApplication()->message, "Superseded by a new scenario application.");

    // A full load ends a running replay too, so the replay cannot decide
    // the full load's outcome.
    app().applyScenario(scenario("third", ScenarioApplyMode::fullLoad, "/c"));
    // Checked before any events run, so the replay has to be ended within the call that starts the
    // full load.
    EXPECT_FALSE(app().isScenarioReplayRunning());
    // A full load does not call the runner, so the last gate still belongs to "second". With no
    // navigation completed, "third" must stay in the applying state.
    gates.back().resolve();
    runPendingEvents();
    EXPECT_FALSE(banner());
    ASSERT_TRUE(session().activeScenarioApplication());
    EXPECT_EQ(session().activeScenarioApplication()->scenarioID, "third");
    EXPECT_EQ(session().activeScenarioApplication()->status, ScenarioApplication::Status::applying);
}

// No runner is injected here, so the app's own executor does the work. The recipe has neither an
// initial path nor steps, which makes it fall back to the definition's route and finish once the
// page is there.
TEST_F(AppStateScenarioApplicationTest, TheExecutorReplaysARecipeInTheCanvas)
{
    auto definition = scenario("pro", ScenarioApplyMode::interactiveReplay, "/pricing");
    definition.recipe = ScenarioRecipe {.initialPath = std::nullopt, .steps = {}};
    loadCatalog({definition});
    showPage("http://localhost:3000/pricing");

    app().applyScenario(definition);
    runUntil([&] { return !app().isScenarioReplayRunning(); }, clock);

    EXPECT_EQ(session().requestedPreviewURL(), "http://localhost:3000/pricing");
    EXPECT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::succeeded);
    EXPECT_EQ(banner()->title, "Scenario Applied");
    EXPECT_EQ(lab().activeScenarioID(), "pro");
    // When the replay is over, the lab names the scenario as active and its application state is
    // back to the default value.
    EXPECT_EQ(lab().applicationState(), ScenarioLabStore::ApplicationState {});
}

TEST_F(AppStateScenarioApplicationTest, AFailedSignInNeverShowsItsPassword)
{
    // The space and the ampersand make the percent-encoded form differ from the plain one, so both
    // spellings can be searched for below.
    const std::string password = "hunter2 & more";
    auto definition = scenario("signed-in", ScenarioApplyMode::interactiveReplay, "/login");
    definition.recipe = ScenarioRecipe {
        .initialPath = "/login",
        .steps = {ScenarioRecipeStep {.id = "s", .type = "login", .email = "a@b.c", .password = password}},
    };
    loadCatalog({definition});
    showPage("http://localhost:3000/login");
    // The page reports an error that quotes the script it was given.
    canvas->responder = [](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
        return CanvasScriptResult::failure("SyntaxError near " + evaluation.script.substr(0, 400));
    };

    app().applyScenario(definition);
    // Credentials are typed only into a rendered page.
    runPendingEvents();
    // The replay has to be waiting at this point. The script that quotes the credentials can run
    // only after the navigation below has completed.
    ASSERT_TRUE(session().isPreviewLoading());
    completeNavigationAt("http://localhost:3000/login");
    runUntil([&] { return !app().isScenarioReplayRunning(); }, clock);

    ASSERT_EQ(session().lastScenarioApplication()->status, ScenarioApplication::Status::failed);
    // Gathers the places where the error text could surface: banner, stored application, lab
    // state, event log and, if the variable names one, the app's log file.
    std::vector<std::string> everywhere {banner()->message, session().lastScenarioApplication()->message.value_or(""),
                                         lab().applicationState().message};
    for (const auto& line : session().previewEventLog())
        everywhere.push_back(line);
    if (const char* log = g_getenv("PLIVAR_UI_TEST_APP_LOG"))
        everywhere.push_back(readTextFileIfPresent(log).value_or(""));
    // Proves that the error text did reach the banner and was masked there. Without this check,
    // the searches below would also pass if the message had been lost on the way.
    EXPECT_NE(banner()->message.find("[redacted]"), std::string::npos) << banner()->message;
    for (const auto& text : everywhere) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find("hunter2%20%26"), std::string::npos) << text;
    }
}

TEST_F(AppStateScenarioApplicationTest, ClosingEndsARunningReplay)
{
    useGatedRunner();
    app().applyScenario(scenario("pro", ScenarioApplyMode::interactiveReplay, "/pricing"));
    runPendingEvents();

    // Closing must end the replay itself, as its gate is still shut at this point.
    auto closing = app().closeProject(false);
    ASSERT_TRUE(runUntilComplete(std::move(closing), clock));
    EXPECT_FALSE(app().isScenarioReplayRunning());
    gates.back().resolve();
    runPendingEvents();
    EXPECT_FALSE(banner());
    // The gate opened after closing leaves no trace, and unlike a replaced replay, the one ended
    // by closing is not kept as the last application.
    EXPECT_FALSE(session().lastScenarioApplication());
}

} // namespace
} // namespace plivar
