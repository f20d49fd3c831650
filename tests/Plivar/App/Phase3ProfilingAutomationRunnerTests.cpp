/*
 * Runs the profiling automation runner on a scripted engine and a test clock, and checks what a
 * run leaves behind: the report in memory and on disk, the printed lines, the exit status and the
 * project's files. A test adjusts the shared config first, then builds options and a runner from
 * it, and drives the runner's task to its end on the clock. Some tests go through a whole run with
 * a scenario body of their own; others call one wait, navigation or recovery method on a runner
 * that was never run. The last group replaces the operations of single faults.
 */
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "AppStateTestHarness.hpp"
#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Support/AtomicFile.hpp"

#include <glib/gstdio.h>

namespace plivar::app_state_test {
namespace {

using Runner = Phase3ProfilingAutomationRunner;
using Status = Phase3StepReport::Status;
using Scenario = LaunchAutomationConfig::Scenario;
using StepResult = std::pair<Status, std::string>;

// Each test gets a fresh project folder where src/a.tsx holds "a" and src/b.tsx holds "b", so a
// restored file can be told from a changed one by its text alone. The option hooks write into the
// fixture's fields, so a runner must not outlive the fixture that made its options.
class RunnerTest : public AppStateEditingTest {
protected:
    RunnerTest()
    {
        g_mkdir_with_parents(project.filePath("src").c_str(), 0755);
        writeFileAtomically(project.filePath("src/a.tsx"), "a");
        writeFileAtomically(project.filePath("src/b.tsx"), "b");
        config.projectPath = project.path();
        // The reports folder is not created here. A readable run.json therefore shows that the run
        // made the folder itself, and a missing folder shows that no report was written.
        config.reportPath = temp.filePath("reports/run.json");
    }

    // The open reaches a rendered first page, as the real one would.
    Runner::Options options(std::optional<Runner::ScenarioBody> body = std::nullopt)
    {
        Runner::Options result;
        result.printLine = [this](const std::string& line) { lines.push_back(line); };
        // Only notes the status, so the test process lives on after the run has asked to end it.
        result.finishProcess = [this](int status) { exitStatus = status; };
        result.openProject = [this](const std::string&) {
            enterLoadingPreview();
            sendEngineReady();
            renderFirstPage();
        };
        // Without a body the map stays empty and the runner uses the scenario's built-in one. The
        // entry is keyed by the scenario the config names at this moment, so a test that changes
        // the scenario has to do it before calling options().
        if (body)
            result.scenarioBodies[config.scenario] = *body;
        return result;
    }

    // Builds a new runner for each call and returns its report by value, since the runner is gone
    // when this returns. The counts in the report thus start over, while lines and exitStatus keep
    // what an earlier call in the same test left there.
    Phase3ScenarioReport runWith(std::optional<Runner::ScenarioBody> body)
    {
        Runner runner(app().automatedApplication(), config, options(std::move(body)));
        runUntilComplete(runner.run(), clock);
        return runner.report();
    }

    // Needs a report path in the config and a finished run; the optional is dereferenced without a
    // check.
    Json writtenReport() const { return parseJsonText(readTextFile(*config.reportPath)); }

    TempDirectory project;
    LaunchAutomationConfig config;
    std::vector<std::string> lines;
    // Empty means that the run never asked to end the process, which is not the same as status 0.
    std::optional<int> exitStatus;
};

// Makes a scenario body of one step with one budget. The budget's status is handed in, not worked
// out: 2512.34 is over the threshold of 2300 even when a test passes warning or passed, so what
// these tests see is how the runner treats a status, not how one is chosen.
Runner::ScenarioBody stepWithBudget(Status budgetStatus)
{
    return [budgetStatus](Runner& runner) -> Task<void> {
        // A coroutine lambda reads its captures through the closure object, not from its own
        // frame. The closure is therefore a named local here, which lasts until the awaited step
        // is over.
        auto operation = [budgetStatus]() -> Task<Phase3StepOutcome> {
            co_return Phase3StepOutcome { .detail = "navigated",
                .budgets = { { .name = "routeDuration", .value = 2512.34, .failureThreshold = 2300,
                    .status = budgetStatus } } };
        };
        auto recording = runner.recordStep("navigate /a", std::function<Task<Phase3StepOutcome>()>(operation));
        co_await std::move(recording);
    };
}

// A budget warning is counted, yet neither the step nor the run fails for it. The first and last
// printed lines frame the run, and the last one names the scenario of the default config.
TEST_F(RunnerTest, ABodyThatReturnsSucceedsWhateverItsWarnings)
{
    const auto report = runWith(stepWithBudget(Status::warning));
    EXPECT_TRUE(report.success);
    EXPECT_EQ(report.budgetWarningCount, 1);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(lines.front(), "[automation] Opening " + project.path());
    EXPECT_EQ(lines.back(), "[automation] Scenario phase3-fixture-workspace completed");

    // The outcome and the completion time are both in the file, so it was written after the body
    // had ended, not just at the start.
    const auto written = writtenReport();
    EXPECT_EQ(written.at("success"), true);
    EXPECT_TRUE(written.contains("completedAt"));
    EXPECT_EQ(written.at("steps").size(), 1u);
}

// The first run keeps the config's default budgets mode, where a failed budget stops the scenario;
// the second switches to report mode, where the same budget is recorded and the scenario goes on
// to succeed.
TEST_F(RunnerTest, AFailedBudgetEndsTheScenarioUnderEnforceOnly)
{
    const auto report = runWith(stepWithBudget(Status::failed));
    EXPECT_FALSE(report.success);
    EXPECT_EQ(exitStatus, 1);
    // One step was recorded by the body; the second, named "scenario", is added by the runner to
    // carry the error that ended the run.
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_EQ(report.steps[0].status, Status::failed);
    // Values are printed with one decimal: 2512.34 becomes 2512.3 and 2300 becomes 2300.0. The
    // same text then has to turn up in the scenario step, in the note and in the last printed
    // line.
    const std::string message = "navigate /a exceeded performance budget: routeDuration=2512.3ms (limit 2300.0ms)";
    EXPECT_EQ(report.steps[1], (Phase3StepReport { .name = "scenario", .status = Status::failed, .detail = message }));
    EXPECT_EQ(report.notes, std::vector<std::string> { "Scenario failed: " + message });
    EXPECT_EQ(report.budgetFailureCount, 1);
    EXPECT_EQ(lines.back(), "[automation] Scenario failed: " + message);

    config.budgetsMode = LaunchAutomationConfig::BudgetsMode::report;
    const auto reported = runWith(stepWithBudget(Status::failed));
    EXPECT_TRUE(reported.success);
    ASSERT_EQ(reported.steps.size(), 1u);
    // In report mode the step itself passes while the budget inside it stays failed and is still
    // counted, so the overrun can be read from the report. The count is 1, not 2, because the
    // second run has its own runner.
    EXPECT_EQ(reported.steps[0].status, Status::passed);
    EXPECT_EQ(reported.steps[0].budgets[0].status, Status::failed);
    EXPECT_EQ(reported.budgetFailureCount, 1);
}

// The report and the exit are each optional. With no path, nothing is written and no write failure
// is printed either; with terminateOnFinish off, the finish hook is never called.
TEST_F(RunnerTest, WithoutAReportPathOrAnExitTheRunStillEnds)
{
    config.reportPath.reset();
    config.terminateOnFinish = false;
    runWith(stepWithBudget(Status::passed));
    EXPECT_FALSE(exitStatus);
    EXPECT_FALSE(g_file_test(temp.filePath("reports").c_str(), G_FILE_TEST_EXISTS));
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Failed to write report"), std::string::npos);

    config.terminateOnFinish = true;
    // This lambda has no co_ keyword, so it is a plain function that throws when called, before a
    // task exists. The runner has to turn that into exit status 1 just as it does an error thrown
    // while a task is awaited.
    runWith([](Runner&) -> Task<void> { throw Phase3AutomationError::missingNode("x"); });
    EXPECT_EQ(exitStatus, 1);
}

TEST_F(RunnerTest, APreviewThatNeverLoadsTimesOut)
{
    Runner::Options neverOpens = options();
    // Opening does nothing, so the preview never gets as far as a rendered page, and the wait
    // before the scenario body has to give up by itself.
    neverOpens.openProject = [](const std::string&) {};
    Runner runner(app().automatedApplication(), config, neverOpens);
    const auto started = clock.now();
    runUntilComplete(runner.run(), clock);
    // The two minutes pass on the test clock, which runUntilComplete is given to drive the task.
    EXPECT_GE(clock.now() - started, std::chrono::seconds(120));
    // The only step is the runner's own "scenario" entry: the built-in body, which these options
    // would have used, recorded nothing.
    ASSERT_EQ(runner.report().steps.size(), 1u);
    EXPECT_EQ(runner.report().steps[0].name, "scenario");
    EXPECT_EQ(runner.report().steps[0].detail, "Timed out waiting for preview load");
    EXPECT_EQ(exitStatus, 1);
}

// A scenario added to the list without a body would fail every run of it by
// name; the list is the master, so every entry must have one.
TEST_F(RunnerTest, EveryListedScenarioHasABodyOfItsOwn)
{
    for (const auto& [scenario, name] : EnumStrings<Scenario>::entries)
        EXPECT_TRUE(Runner::hasBuiltInBody(scenario)) << name;
}

// The files are preserved in the order b, a, but restored in the order a, b. Since a.tsx is made
// to fail, finding b.tsx back at "b" shows that one failed file does not stop the ones after it.
TEST_F(RunnerTest, RestoresInPathOrderNotingEachFailureBeforeTheReport)
{
    const auto report = runWith([this](Runner& runner) -> Task<void> {
        runner.preservedProjectFiles().preserve("src/b.tsx");
        runner.preservedProjectFiles().preserve("src/a.tsx");
        writeFileAtomically(project.filePath("src/b.tsx"), "changed");
        // The first path cannot be written back: a folder stands there.
        g_remove(project.filePath("src/a.tsx").c_str());
        // The inner folder keeps the directory at src/a.tsx from being empty, so a file cannot
        // simply be renamed over it.
        g_mkdir_with_parents(project.filePath("src/a.tsx/inner").c_str(), 0755);
        co_return;
    });
    ASSERT_EQ(report.notes.size(), 1u);
    // rfind with position 0 can match only at the start, so this compares a prefix; the system's
    // own error text follows it.
    EXPECT_EQ(report.notes[0].rfind("Failed to restore src/a.tsx: ", 0), 0u) << report.notes[0];
    EXPECT_EQ(readTextFile(project.filePath("src/b.tsx")), "b");
    // A file that could not be restored is noted but does not turn a successful run into a failed
    // one. That the note is also in the written file shows that restoring comes before the report
    // is saved.
    EXPECT_TRUE(report.success);
    EXPECT_EQ(writtenReport().at("notes").size(), 1u);
}

// An edit still queued when the body ends would, if saved later, overwrite the file that the run
// has just put back. The run therefore has to drop the queue.
TEST_F(RunnerTest, AQueuedEditIsNotWrittenAfterTheRestore)
{
    // Both replies are lined up in advance so that the edit would succeed if it were sent; the
    // empty call list at the end then means that it was never tried.
    engine->classEditTargetReplies.answer(ClassEditTarget { .editable = true });
    engine->applyEditReplies.answer(EditResult { .ok = true });
    runWith([this](Runner& runner) -> Task<void> {
        runner.preservedProjectFiles().preserve("src/a.tsx");
        selectParagraph();
        app().applyInspectorEdit("font-bold");
        EXPECT_EQ(queued(), 1u);
        co_return;
    });
    EXPECT_EQ(queued(), 0u);
    // Moves the clock on and lets events run, so that a save still scheduled within these five
    // seconds would show up as an applyEdit call.
    clock.advance(std::chrono::seconds(5));
    runPendingEvents();
    EXPECT_TRUE(engine->callsTo("applyEdit").empty());
}

TEST_F(RunnerTest, AnInterruptedRunsFilesComeBackFirst)
{
    {
        // Leaving this scope without a restore stands for a process that was killed: the changed
        // file and the journal about it stay on disk for the next run to find.
        PreservedProjectFiles killed(project.path());
        killed.preserve("src/a.tsx");
        writeFileAtomically(project.filePath("src/a.tsx"), "left changed");
    }
    std::string seenByTheBody;
    const auto report = runWith([&](Runner&) -> Task<void> {
        seenByTheBody = readTextFile(project.filePath("src/a.tsx"));
        co_return;
    });
    // The body already sees "a", so the leftovers are restored before the scenario starts.
    // Otherwise it would work on, and preserve, the changed text.
    EXPECT_EQ(seenByTheBody, "a");
    EXPECT_EQ(report.notes, std::vector<std::string> { "Restored files left by an interrupted run: src/a.tsx" });
}

TEST_F(RunnerTest, TheFixtureScenarioRefusesAChangedCopyAndChangesNothing)
{
    const auto pristine = std::string(PLIVAR_FIXTURE_WORKSPACE);
    // Copies the listed files from the fixture workspace so that page.tsx, replaced below, is the
    // one difference between the project and a pristine copy.
    for (const auto& file : Runner::fixtureScenarioFiles()) {
        g_mkdir_with_parents(project.filePath(file.substr(0, file.rfind('/'))).c_str(), 0755);
        writeFileAtomically(project.filePath(file), readTextFile(pristine + "/" + file));
    }
    writeFileAtomically(project.filePath("src/app/page.tsx"), "export default function Page() {}\n");
    // No body is passed, so the built-in fixture scenario runs and makes its own check of the
    // files.
    const auto report = runWith(std::nullopt);
    ASSERT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.steps[0].detail, "src/app/page.tsx is not a pristine copy of the fixture workspace");
    EXPECT_EQ(readTextFile(project.filePath("src/app/page.tsx")), "export default function Page() {}\n");
    // No journal folder means that the refusal comes before a single file was preserved.
    EXPECT_FALSE(g_file_test(PreservedProjectFiles::journalDirectory(project.path()).c_str(), G_FILE_TEST_EXISTS));
}

// With a window of 0 each wait has to fail with its own message before it asks the engine for
// anything. The messages name what was awaited, so a failed run can be understood from its report.
TEST_F(RunnerTest, WaitsWithNoTimeFailAtOnceWithoutAskingAnyone)
{
    Runner runner(app().automatedApplication(), config, options());
    const DomTreeNode node { .domId = "d1", .oid = "o1", .tag = "article" };
    const struct {
        const char* expected;
        // A function rather than a task, so that each wait starts inside the try block of its own
        // round. Waits that yield a value, such as the text check, are wrapped in a coroutine that
        // drops it.
        std::function<Task<void>()> wait;
    } cases[] = {
        { "Timed out waiting for class edit target for o1", [&] { return runner.waitForClassEditTarget(node, 0); } },
        { "Timed out waiting for template scope for o1", [&] { return runner.waitForTemplateScope("o1", 0); } },
        { "Timed out waiting for article count in src/a.tsx",
            [&] { return runner.waitForElementCount("src/a.tsx", "article", 0, 0); } },
        { "Timed out waiting for article exact count in src/a.tsx",
            [&] { return runner.waitForElementCountExact("src/a.tsx", "article", 0, 0); } },
        { "Timed out waiting for interaction idle", [&] { return runner.waitForInteractionIdle(0, 0); } },
        { "Timed out waiting for move completion; 0 tree moves pending, no move completed",
            [&]() -> Task<void> { co_await runner.waitForMoveCompletion(std::nullopt, 0); } },
        { "Text mutation rendered nil instead of Hello",
            [&]() -> Task<void> { co_await runner.waitForCanvasTextContent("o1", "Hello", 0); } },
        { "Timed out waiting for project navigator manifest", [&] { return runner.waitForProjectNavigatorReady(0); } },
        { "Timed out waiting for scenario lab catalog [state=idle]", [&] { return runner.waitForScenarioLabReady(0); } },
        { "Timed out waiting for canvas labels Orders Empty State, Orders",
            [&] { return runner.waitForCanvasLabels({ "Orders Empty State", "Orders" }, 0); } },
    };
    for (const auto& [expected, wait] : cases) {
        try {
            runUntilComplete(wait(), clock);
            ADD_FAILURE() << expected;
        } catch (const Phase3AutomationError& error) {
            EXPECT_STREQ(error.what(), expected);
        }
    }
    EXPECT_EQ(engine->callCount("elements"), 0u);
}

// A page load in flight when a text edit is saved shows the file as it was,
// and the dev server has the page load again; on a loaded machine the two
// loads outlast the text check's window.
TEST_F(RunnerTest, ATextCheckGivesThePageItsWindowOnceItsLoadsAreOver)
{
    using namespace std::chrono_literals;
    auto page = std::make_shared<FakeCanvasScriptEvaluator>();
    std::string shown = "Before";
    // Only a script that looks up o1 is answered with the text; other scripts get an empty result.
    // The text is captured by reference, so a change to it is seen by the next read.
    page->responder = [&](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
        if (evaluation.script.find("const oid = 'o1';") != std::string::npos)
            return CanvasScriptResult::success(Json(shown));
        return CanvasScriptResult {};
    };
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();
    app().setCanvasWebView(nullptr, page);
    auto& session = app().projectSessionStore();
    // The wait has to start while no load is running, otherwise the first stretch below would not
    // test a load that begins later.
    ASSERT_FALSE(session.isPreviewLoading());
    Runner runner(app().automatedApplication(), config, options());
    const auto failureOf = [&](Task<std::string> wait) -> std::string {
        try {
            runUntilComplete(std::move(wait), clock);
        } catch (const Phase3AutomationError& error) {
            return error.what();
        }
        return "(no failure)";
    };

    // The new text appears only after 10 + 1 + 10 = 21 seconds, far beyond the 4 second window.
    // The one second gap between the loads is shorter than the window, so a wait that begins
    // counting there must start again when the second load begins.
    auto twoLoads = [&]() -> Task<void> {
        session.setPreviewLoading(true);
        co_await sleepFor(10s);
        session.setPreviewLoading(false);
        co_await sleepFor(1s);
        session.setPreviewLoading(true);
        co_await sleepFor(10s);
        shown = "After";
        session.setPreviewLoading(false);
    };
    TaskHandle loads;
    loads.start(twoLoads());
    EXPECT_EQ(runUntilComplete(runner.waitForCanvasTextContent("o1", "After", 4), clock), "After");

    // Without a load the window holds; loads that never end wait a minute more.
    auto started = clock.now();
    // No load is running, so the wait ends after its 4 seconds, well before the 5 allowed here.
    EXPECT_EQ(failureOf(runner.waitForCanvasTextContent("o1", "Other", 4)), "Text mutation rendered After instead of Other");
    EXPECT_LT(clock.now() - started, 5s);
    session.setPreviewLoading(true);
    started = clock.now();
    EXPECT_EQ(failureOf(runner.waitForCanvasTextContent("o1", "Other", 4)), "Text mutation rendered After instead of Other");
    // With a load that never ends the limit is the extra minute plus the window: 60 + 4 = 64
    // seconds, and less than one second more.
    EXPECT_GE(clock.now() - started, 64s);
    EXPECT_LT(clock.now() - started, 65s);
}

TEST_F(RunnerTest, RoutesOpenThroughTheNavigatorOrFailNamingTheKnownOnes)
{
    auto page = std::make_shared<FakeCanvasScriptEvaluator>();
    // The page returns its snapshot as JSON text, so the answer is a JSON string whose content is
    // itself JSON. Its pathname says that the canvas shows "/".
    page->answerValue(PreviewSignIn::canvasPageSnapshotScript(),
        Json(toJson(CanvasPageSnapshot { .href = devServer, .pathname = "/" }).dump()));
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();
    app().setCanvasWebView(nullptr, page);
    app().navigationStore().setProjectNavigator({ .items = {
        { .id = "home", .title = "Home", .kind = "indexPage", .urlPath = "/", .openable = true },
        { .id = "orders", .title = "Orders", .kind = "page", .urlPath = "/orders", .openable = true },
    } });
    Runner runner(app().automatedApplication(), config, options());
    const auto standard = LaunchAutomationConfig::RouteBudgetProfile::standard;

    try {
        runUntilComplete(runner.navigateProjectRoute({ "/billing", "/billing", standard }), clock);
        ADD_FAILURE() << "an unknown route is opened";
    } catch (const Phase3AutomationError& error) {
        EXPECT_STREQ(error.what(), "Project navigator route /billing was not found. Known openable routes: /, /orders");
    }

    // The route the canvas shows already: only the navigator's selection changes.
    const auto outcome = runUntilComplete(runner.navigateProjectRoute({ "/", "/", standard }), clock);
    EXPECT_EQ(outcome.detail,
        "started /, stayed on / in 0.0ms; project navigator selection updated without a new preview load");
    // Exactly 0, because the test clock does not move when no load has to be awaited. The route
    // budget is still reported, so such a step has the same form as one with a real load.
    EXPECT_EQ(outcome.metrics, (std::map<std::string, double> { { "routeDurationMs", 0 } }));
    ASSERT_EQ(outcome.budgets.size(), 1u);
    EXPECT_EQ(outcome.budgets[0].name, "routeDuration");
    EXPECT_TRUE(runner.report().notes.empty());

    // A route whose load never ends fails with what the session and the page show.
    config.routeTimeoutSeconds = 2;
    Runner impatient(app().automatedApplication(), config, options());
    try {
        runUntilComplete(impatient.navigateProjectRoute({ "/orders", "/orders", standard }), clock);
        ADD_FAILURE() << "a route that never loaded passes";
    } catch (const Phase3AutomationError& error) {
        const std::string text = error.what();
        // The configured 2 is printed as 2.0s, and the requested address is the dev server's with
        // the route added. What follows depends on the state of session and page, so only the
        // start and the canvas part are checked.
        EXPECT_EQ(text.rfind("Route /orders did not settle within 2.0s. requested=http://localhost:3000/orders; ", 0), 0u)
            << text;
        EXPECT_NE(text.find(" canvas="), std::string::npos);
    }
}

TEST_F(RunnerTest, DevServerLogSizeIsZeroUntilTheLogIsWritten)
{
    Runner runner(app().automatedApplication(), config, options());
    // A log that does not exist counts as empty instead of raising an error.
    EXPECT_EQ(runner.devServerLogSize(), 0u);
    g_mkdir_with_parents(project.filePath(".plivar/engine").c_str(), 0700);
    writeFileAtomically(project.filePath(".plivar/engine/dev-server.log"), "ready\n");
    // Five letters and the line feed make 6 bytes.
    EXPECT_EQ(runner.devServerLogSize(), 6u);
}

// The token is compared with whole class names: "p-40" does not count as holding "p-4". A list
// that already has the token comes back unchanged, with its double space and line break, and an
// empty list gets no leading space.
TEST(Phase3ProfilingAutomationRunner, AppendingAClassToken)
{
    const struct {
        const char* classes;
        const char* expected;
    } cases[] = {
        { "", "tok" },
        { "p-4", "p-4 tok" },
        { "a  tok\nb", "a  tok\nb" },
        { "p-40", "p-40 tok" },
    };
    for (const auto& [classes, expected] : cases)
        EXPECT_EQ(Runner::appendingClassToken("tok", classes), expected) << classes;
    EXPECT_EQ(Runner::appendingClassToken("p-4", "p-40"), "p-40 p-4");
}

// The occurrence counts from 0 among children with the wanted tag, not among all children: the
// articles are "1" and "3", the paragraph between them is skipped, so occurrence 1 is "3". With
// two articles, -1 and 2 lie just outside the range on either side.
TEST(Phase3ProfilingAutomationRunner, RuntimeChildNamesItsParent)
{
    DomTreeNode parent { .domId = "d", .oid = "o", .tag = "section",
        .children = { { .domId = "1", .oid = "a", .tag = "article" }, { .domId = "2", .oid = "b", .tag = "p" },
            { .domId = "3", .oid = "c", .tag = "article" } } };
    EXPECT_EQ(Runner::runtimeChild(parent, "article", 1).domId, "3");
    for (const std::int64_t occurrence : { -1, 2 }) {
        try {
            Runner::runtimeChild(parent, "article", occurrence);
            ADD_FAILURE();
        } catch (const Phase3AutomationError& error) {
            EXPECT_EQ(std::string(error.what()), "Could not find article child occurrence " + std::to_string(occurrence)
                    + " under " + DomTreeNode::friendlyName("section"));
        }
    }
    // Once the parent has a component name, the message uses that in place of the friendly name of
    // its tag.
    parent.component = "StatsGrid";
    EXPECT_THROW(
        {
            try {
                Runner::runtimeChild(parent, "div", 0);
            } catch (const Phase3AutomationError& error) {
                EXPECT_STREQ(error.what(), "Could not find div child occurrence 0 under StatsGrid");
                // Thrown again so that EXPECT_THROW also sees it; if nothing were thrown, the
                // message check inside the catch block would never run and the test would pass
                // unnoticed.
                throw;
            }
        },
        Phase3AutomationError);
}

// -- Faults ---------------------------------------------------------------------------------------

using Fault = LaunchAutomationConfig::RecoveryFault;

TEST_F(RunnerTest, AQuestionDuringAFaultIsAnsweredNoNotedAndFailsItsStepWithoutWaiting)
{
    // The edit cannot be saved, so the reopen's close asks whether to
    // discard it: nobody answers an automated run.
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    engine->applyEditReplies.fail(EngineError::apiError("engine gone"));
    config.scenario = Scenario::recoveryChaos;
    // Two faults, so that the second can show whether the run goes on after the first has failed.
    config.recoveryFaults = {Fault::devServerCrash, Fault::engineCrash};
    auto opts = options();
    // Copied before the hook is replaced: the new hook calls the old one first and then adds the
    // navigator, and would call itself if it went through opts.
    const auto open = opts.openProject;
    opts.openProject = [this, open](const std::string& path) {
        open(path);
        app().navigationStore().setProjectNavigator(
            {.items = {{.id = "home", .title = "Home", .kind = "indexPage", .urlPath = "/", .openable = true}}});
    };
    // Leaves an edit that the engine refuses to save and then reopens the project, so that the
    // close inside the reopen meets unsaved work.
    opts.recoveryFaultOperations[Fault::devServerCrash] = [this](Runner& runner) -> Task<Phase3StepOutcome> {
        selectParagraph();
        app().applyInspectorEdit("font-bold");
        auto reopening = runner.reopenProjectAndAwaitReady("dev-server-crash");
        co_await std::move(reopening);
        co_return Phase3StepOutcome {};
    };
    bool laterFaultRan = false;
    opts.recoveryFaultOperations[Fault::engineCrash] = [&laterFaultRan](Runner&) -> Task<Phase3StepOutcome> {
        laterFaultRan = true;
        co_return Phase3StepOutcome {};
    };
    Runner runner(app().automatedApplication(), config, opts);
    runUntilComplete(runner.run(), clock);

    const auto& report = runner.report();
    ASSERT_EQ(report.steps.size(), 3u);
    EXPECT_EQ(report.steps[0], (Phase3StepReport {.name = "recovery-chaos-setup", .status = Status::passed,
                                   .detail = "faults=dev-server-crash, engine-crash"}));
    EXPECT_EQ(report.steps[1].name, "recovery dev server crash");
    EXPECT_EQ(report.steps[1].status, Status::failed);
    EXPECT_EQ(report.steps[1].detail.rfind("Could not close the project before reopening: ", 0), 0u)
        << report.steps[1].detail;
    EXPECT_FALSE(laterFaultRan);
    ASSERT_FALSE(report.notes.empty());
    // The note names the step as well as the question, and the count in "Discard 1 unsaved edit?"
    // is the single edit made above.
    EXPECT_EQ(report.notes[0].rfind("A dialog asked during recovery dev server crash with nobody to answer: "
                                    "Discard 1 unsaved edit?: ",
                  0),
        0u)
        << report.notes[0];
    EXPECT_TRUE(dialogs->confirmations.empty()) << "the person's dialogs were never shown";
    // During the run another presenter answers the questions; afterwards the application must have
    // its own one again.
    EXPECT_EQ(&app().dialogPresenter(), dialogs.get()) << "the run puts the dialogs back";
}

// Only package.json exists, so keeping next.config.ts fails after package.json has been kept. The
// method has to throw at that point, before it removes either file.
TEST_F(RunnerTest, TheStartFailureFaultRemovesNothingUnlessBothFilesAreKept)
{
    writeFileAtomically(project.filePath("package.json"), "{\"name\":\"app\"}");
    Runner runner(app().automatedApplication(), config, options());
    EXPECT_THROW(runUntilComplete(runner.recoverFromEngineStartFailure(), clock), std::exception)
        << "next.config.ts cannot be read";
    EXPECT_EQ(readTextFile(project.filePath("package.json")), "{\"name\":\"app\"}");
    EXPECT_TRUE(runner.preservedProjectFiles().contains("package.json"));
}

} // namespace
} // namespace plivar::app_state_test
