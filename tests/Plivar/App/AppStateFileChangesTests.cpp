// The root object's reactions to "file:changed": which project data each
// changed path reloads, the syntax reports' effect on the selection, the
// external-change notice and selection check, the inline text edit of a
// changed file, and that nothing started for one session acts in the next.
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/CodePeekStore.hpp"
#include "Support/Paths.hpp"

namespace plivar {
namespace {

using namespace app_state_test;

// Puts a scripted canvas behind the application and gives the tests one call that delivers an
// engine report and lets the reactions run. Tests then look at three things: the calls recorded by
// the fake engine, the scripts recorded by the canvas, and the state left in the stores. Both
// recorders accumulate, so a test that counts must clear them after its setup and before the
// report.
class AppStateFileChangesTest : public AppStateEditingTest {
protected:
    void SetUp() override
    {
        // There is no web view, so scripts go to the fake, which records them and answers as the
        // test tells it to.
        app().setCanvasWebView(nullptr, canvas);
    }

    // The arguments stand in for what the engine sends. Line and column are passed on unchanged,
    // and the column counts from zero: 4 here is shown to the user as 5.
    void fileChanged(std::string file, std::string action, std::optional<std::string> message = std::nullopt,
                     std::optional<std::int64_t> line = std::nullopt, std::optional<std::int64_t> col = std::nullopt)
    {
        engine->fileChangedSignal.emit(FileChangedEvent {
            .file = std::move(file),
            .action = std::move(action),
            .traceId = std::nullopt,
            .message = std::move(message),
            .line = line,
            .col = col,
        });
        // Emitting only queues the reaction. Without this run the assertions after a call would
        // see the state from before the report; the test that closes the project first emits the
        // signal itself for that reason.
        runPendingEvents();
    }

    // Matches the complete text of the tree command against the scripts recorded since the last
    // clearEvaluations(), so a stale recording from an earlier step would also count as a request.
    bool treeRequested() const
    {
        const auto scripts = canvas->scripts();
        return std::count(scripts.begin(), scripts.end(), CanvasCommand::getDomTree().script()) > 0;
    }

    SelectionStore& selection() { return app().selectionStore(); }
    // Returns a reference to the store's current value, so each call sees the latest banner and an
    // absent one must be ruled out before it is dereferenced.
    const std::optional<OperationFeedback>& banner() { return app().windowUIStore().operationFeedback(); }

    // Created with the fixture object, before SetUp hands it to the application, and shared, so
    // the tests can keep reading and scripting it while the application uses it.
    std::shared_ptr<FakeCanvasScriptEvaluator> canvas = std::make_shared<FakeCanvasScriptEvaluator>();
};

TEST_F(AppStateFileChangesTest, EachChangedPathReloadsTheProjectDataItFeeds)
{
    enterLoadingPreview();
    const std::string root = PLIVAR_FIXTURE_WORKSPACE;
    // The four flags say which requests the path must cause; a false flag is checked as strictly
    // as a true one, as a count of zero.
    struct Case {
        std::string file;
        std::string action;
        bool navigator;
        bool scenarios;
        bool designSystem;
        bool tree;
    };
    const std::vector<Case> cases {
        {"src/app/page.tsx", "change", true, true, false, false},
        {"app/dashboard/page.jsx", "change", true, true, false, false},
        {"app/api/route.ts", "change", true, true, false, false},
        {"pages/index.tsx", "change", true, true, false, false},
        // The Pages Router under src/ is a route directory too.
        {"src/pages/index.tsx", "change", true, true, false, false},
        {"src/pages/about.js", "change", true, true, false, false},
        {"src/pages/page.module.css", "change", false, false, true, false},
        {"src/app/data.json", "change", false, false, false, false},
        {"next.config.mjs", "change", true, true, false, false},
        {"app/globals.css", "change", false, false, true, false},
        {"plivar.scenarios.json", "change", false, true, false, false},
        {"tailwind.config.ts", "change", false, false, true, false},
        {"components.json", "change", false, false, true, false},
        {"src/components/plivar.scenarios.json", "change", false, false, false, false},
        {"src/components/tailwind.config.ts", "change", false, false, false, false},
        {"src/components/Button.tsx", "change", false, false, false, false},
        // Paths are standardised and made project-relative first.
        {"./app/page.tsx", "change", true, true, false, false},
        {"app//nested/../page.tsx", "change", true, true, false, false},
        {"src/../next.config.js", "change", true, true, false, false},
        {root + "/tailwind.config.js", "change", false, false, true, false},
        {"/elsewhere/app/page.tsx", "change", false, false, false, false},
        // Syntax reports reload by name like any change; the issue list is
        // kept from the events, not fetched again.
        {"app/page.tsx", "syntax-error", true, true, false, false},
        {"app/page.tsx", "syntax-fixed", true, true, false, false},
        // An outside change to the selected element's file checks it again
        // and, while the engine still lists it, asks for a fresh tree.
        {"src/app/page.tsx", "external", true, true, false, true},
        {"src/app/globals.css", "external", false, false, true, false},
    };
    // These answers are set once for the whole table. The listing contains p1, so the check
    // started by the external change of src/app/page.tsx finds the selected element still there
    // and goes on to ask for a tree.
    engine->resolveReplies.answerFor("p1", IndexEntry {.file = "src/app/page.tsx", .line = 7, .col = 9});
    engine->elementsReplies.answer({ElementInfo {.oid = "p1", .file = "src/app/page.tsx", .line = 7, .col = 9}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + c.action);
        // Selecting comes before the clearing, so that requests made by the selection itself do
        // not enter this row's counts.
        selectParagraph();
        engine->clearCalls();
        canvas->clearEvaluations();

        fileChanged(c.file, c.action);

        // Exact counts catch doubled requests as well as missing ones: app/page.tsx feeds both the
        // navigator and the scenarios, yet each may be fetched just once per report.
        EXPECT_EQ(engine->callCount("projectNavigator"), c.navigator ? 1U : 0U);
        EXPECT_EQ(engine->callCount("scenarioCatalog"), c.scenarios ? 1U : 0U);
        EXPECT_EQ(engine->callCount("designSystemManifest"), c.designSystem ? 1U : 0U);
        EXPECT_EQ(engine->callCount("syntaxIssues"), 0U);
        // True for a single row, the external change of src/app/page.tsx. The external change of
        // globals.css is not in the selected element's file, and a plain "change" of the page's
        // own file does not ask for a tree either.
        EXPECT_EQ(treeRequested(), c.tree);
    }
}

TEST_F(AppStateFileChangesTest, ProjectRelativePathsAreStandardised)
{
    // The trailing slash is deliberate: the project path has to be normalised too before it can
    // serve as a prefix.
    const std::optional<std::string> project = "/work/site/";
    const std::vector<std::pair<std::string, std::string>> cases {
        {"app/page.tsx", "app/page.tsx"},
        {"./app/page.tsx", "app/page.tsx"},
        {"app//page.tsx", "app/page.tsx"},
        {"app/./x/../page.tsx", "app/page.tsx"},
        {"/work/site/app/page.tsx", "app/page.tsx"},
        {"/work/site/../site/app/page.tsx", "app/page.tsx"},
        {"/work/sites/app/page.tsx", "/work/sites/app/page.tsx"},
        {"../outside.tsx", "../outside.tsx"},
        {"~/page.tsx", "~/page.tsx"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(standardizedProjectRelativePath(path, project), expected);
    }
    // With no project open there is nothing to be relative to, and the absolute path comes back
    // whole.
    EXPECT_EQ(standardizedProjectRelativePath("/work/site/app/page.tsx", std::nullopt),
              "/work/site/app/page.tsx");
}

TEST_F(AppStateFileChangesTest, SyntaxErrorInTheSelectionsFileRemembersItAndClearsTheSelection)
{
    selectParagraph();
    ASSERT_EQ(selection().selectedOid(), "p1");

    // Written differently from the selection's file, but the same file.
    fileChanged("./src/app/page.tsx", "syntax-error", std::nullopt, 12, 4);

    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Syntax Error");
    EXPECT_EQ(banner()->message, "./src/app/page.tsx:12:5\nFailed to parse ./src/app/page.tsx");
    ASSERT_EQ(app().syntaxIssues().size(), 1U);
    EXPECT_EQ(app().syntaxIssues()[0].kind, "syntax-error");

    ASSERT_TRUE(app().syntaxRecoveryContext());
    // The context keeps two spellings of the file: sourceFile as the report wrote it, sourceTarget
    // as the selection knew it. Code comparing either with another path has to standardise it
    // first.
    EXPECT_EQ(*app().syntaxRecoveryContext(),
              (AppState::SyntaxRecoveryContext {
                  .selectedOid = "p1",
                  .sourceFile = "./src/app/page.tsx",
                  .activeEditScope = DurableEditScope::template_,
                  .sourceTarget = SourceLocationTarget {.oid = "p1", .file = "src/app/page.tsx", .line = 7, .col = 9,
                                                        .component = "p"},
                  .selectionDescription = "<p>",
              }));
    // The selection is dropped in the stores and in the inspector alike; what is needed to restore
    // it now lives only in the context checked above.
    EXPECT_FALSE(selection().selectedDomId());
    EXPECT_FALSE(selection().selectedOid());
    EXPECT_FALSE(selection().selectedElement());
    EXPECT_EQ(selection().activeEditScope(), DurableEditScope::template_);
    EXPECT_FALSE(selection().inspectorStore().snapshot().selection);

    // A second report for the same file, now with nothing selected in it,
    // gives up on restoring.
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 13, 0);
    EXPECT_FALSE(app().syntaxRecoveryContext());
    // Still one issue: the new report replaces the earlier one, although the first was written
    // with "./" and named another position.
    ASSERT_EQ(app().syntaxIssues().size(), 1U);
    EXPECT_EQ(banner()->message, "src/app/page.tsx:13:1\nUnexpected token");
}

TEST_F(AppStateFileChangesTest, SyntaxErrorElsewhereKeepsTheSelectionAndAnotherFilesContext)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    // A copy, not a reference, so the comparison at the end would notice a change made to the
    // stored context in between.
    const auto context = app().syntaxRecoveryContext();
    ASSERT_TRUE(context);

    // Selecting again gives the second report a live selection it could wrongly clear. Neither
    // this selection nor the error in Card.tsx may disturb the context kept for page.tsx.
    selectParagraph();
    fileChanged("src/components/Card.tsx", "syntax-error", "Unexpected token", 3, 1);

    EXPECT_EQ(selection().selectedOid(), "p1");
    EXPECT_EQ(app().syntaxRecoveryContext(), context);
}

TEST_F(AppStateFileChangesTest, ExternalChangeOfTheSelectedFileChecksTheElementAgain)
{
    // Each script prepares the replies for the two steps of the check: first the element's id is
    // resolved to a location, then the elements of that file are listed. A failure or an empty
    // answer at either step costs the selection.
    struct Case {
        std::string name;
        std::function<void(FakeEngineService&)> script;
        bool keepsSelection;
    };
    const std::vector<Case> cases {
        {"still listed",
         [](FakeEngineService& engine) {
             engine.resolveReplies.answerNextFor("p1", IndexEntry {.file = "src/app/page.tsx", .line = 7, .col = 9});
             // The element is listed second, so the check has to search the list by id; looking at
             // the first entry alone would fail this row.
             engine.elementsReplies.answerNextFor(
                 "src/app/page.tsx", {ElementInfo {.oid = "x"}, ElementInfo {.oid = "p1", .file = "src/app/page.tsx"}});
         },
         true},
        {"gone from the file",
         [](FakeEngineService& engine) {
             engine.resolveReplies.answerNextFor("p1", IndexEntry {.file = "src/app/page.tsx", .line = 7, .col = 9});
             engine.elementsReplies.answerNextFor("src/app/page.tsx", {ElementInfo {.oid = "x"}});
         },
         false},
        {"no location", [](FakeEngineService& engine) { engine.resolveReplies.answerNextFor("p1", std::nullopt); },
         false},
        {"lookup fails",
         [](FakeEngineService& engine) { engine.resolveReplies.failNextFor("p1", EngineError::apiError("gone")); },
         false},
        {"listing fails",
         [](FakeEngineService& engine) {
             engine.resolveReplies.answerNextFor("p1", IndexEntry {.file = "src/app/page.tsx", .line = 7, .col = 9});
             engine.elementsReplies.failNextFor("src/app/page.tsx", EngineError::apiError("gone"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the notice left by the previous row; otherwise the check of externalChangeFile()
        // below could pass on the old one.
        app().dismissExternalChange();
        selectParagraph();
        // The replies are queued after the selection is made, so that they are there for the check
        // the report starts.
        c.script(*engine);
        canvas->clearEvaluations();

        fileChanged("src/app/page.tsx", "external");

        // The notice is raised in each row, whether or not the element survives: it concerns the
        // file, not the outcome of the check.
        EXPECT_EQ(session().externalChangeFile(), "src/app/page.tsx");
        EXPECT_EQ(selection().selectedOid().has_value(), c.keepsSelection);
        EXPECT_EQ(selection().selectedElement().has_value(), c.keepsSelection);
        EXPECT_EQ(treeRequested(), c.keepsSelection);
    }
}

// "File changed outside Plivar" is said of the page shown when the file
// changed: it goes once that page has been refreshed with the change (the
// page changed by itself after the report), or once another page is shown;
// never while the page still shows the file as it was.
TEST_F(AppStateFileChangesTest, TheExternalChangeNoticeGoesOnceThePageShowsTheChangeOrAnotherPageIsShown)
{
    const std::string home = "http://localhost:3000/";
    const std::string customers = "http://localhost:3000/customers";
    auto treeOf = [](const std::string& url) {
        auto message = pageTree();
        message.pageURL = url;
        return message;
    };
    // pageChanges is the page's answer to the script that waits for an update: true when it
    // refreshed, false when nothing new appeared.
    struct Case {
        std::string name;
        bool pageChanges;
    };
    const std::vector<Case> cases {
        {"the page refreshed with the change", true},
        {"the page shows nothing new", false},
    };
    engine->resolveReplies.answer(IndexEntry {.file = "src/app/page.tsx", .line = 7, .col = 9});
    engine->elementsReplies.answer({ElementInfo {.oid = "p1", .file = "src/app/page.tsx"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row ended on the customers page. Starting from home again makes the tree of
        // home a tree of the same page and not a page change.
        session().setCurrentPreviewURL(home);
        selectParagraph();
        std::vector<std::string> waits;
        // Records the waiting scripts and answers them with the row's outcome; other scripts get
        // an empty result.
        canvas->responder = [&](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            if (evaluation.script.find("awaitPageUpdate") == std::string::npos)
                return CanvasScriptResult {};
            waits.push_back(evaluation.script);
            return CanvasScriptResult::success(c.pageChanges);
        };
        // The script still reaches the responder, but its answer is kept back. That opens the
        // interval in which the page is being watched and the notice must stay.
        canvas->holdAnswers = true;
        fileChanged("src/app/page.tsx", "external");
        ASSERT_EQ(session().externalChangeFile(), "src/app/page.tsx");
        ASSERT_EQ(waits.size(), 1U) << "the page is watched for the refresh";

        // Trees of the page as it was, while it is watched.
        app().handleBridgeMessage(treeOf(home));
        EXPECT_EQ(session().externalChangeFile(), "src/app/page.tsx");

        canvas->releaseHeldAnswers();
        canvas->holdAnswers = false;
        runPendingEvents();
        // The answer decides: true takes the notice away, false leaves it. The next tree of the
        // same page changes neither result.
        EXPECT_EQ(!session().externalChangeFile(), c.pageChanges);
        app().handleBridgeMessage(treeOf(home));
        EXPECT_EQ(!session().externalChangeFile(), c.pageChanges);

        // The next page: nothing left to say.
        app().handleBridgeMessage(treeOf(customers));
        EXPECT_FALSE(session().externalChangeFile());
        // The responder refers to waits and to this row by reference, so it must be gone before
        // the loop body ends and waits is destroyed.
        canvas->responder = nullptr;
    }
}

TEST_F(AppStateFileChangesTest, ExternalChangeOfAnotherFileRaisesNoNotice)
{
    // Nothing is selected yet, so even the page's own file raises no notice.
    fileChanged("src/app/page.tsx", "external");
    EXPECT_FALSE(session().externalChangeFile());

    selectParagraph();
    engine->clearCalls();
    fileChanged("src/app/other.tsx", "external");
    EXPECT_FALSE(session().externalChangeFile());
    // A file other than the selection's does not even start the check, which would begin with a
    // resolve request.
    EXPECT_EQ(engine->callCount("resolve"), 0U);
    EXPECT_EQ(selection().selectedOid(), "p1");
}

TEST_F(AppStateFileChangesTest, RecheckLeavesANewerSelectionAlone)
{
    selectParagraph();
    // Keeps the check for p1 waiting for its location while the user moves on to another element.
    auto lookup = engine->resolveReplies.holdNextFor("p1");
    fileChanged("src/app/page.tsx", "external");

    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();
    // "No location" would clear the selection if p1 were still selected. It arrives when s1 is, so
    // the check must compare the current selection before acting.
    lookup.resolve(std::nullopt);
    runPendingEvents();

    EXPECT_EQ(selection().selectedOid(), "s1");
    EXPECT_EQ(selection().selectedDomId(), "dom-1");
}

TEST_F(AppStateFileChangesTest, TasksOfAClosedSessionDoNothingInTheNext)
{
    enterLoadingPreview();
    selectParagraph();
    // Both requests caused by the report are left unanswered across the close, one for project
    // data and one for the selected element.
    auto navigator = engine->projectNavigatorReplies.holdNext();
    auto lookup = engine->resolveReplies.holdNextFor("p1");
    fileChanged("src/app/page.tsx", "external");
    ASSERT_EQ(engine->callCount("projectNavigator"), 1U);
    ASSERT_EQ(engine->callCount("resolve"), 1U);

    auto closing = app().closeProject(false);
    ASSERT_TRUE(runUntilComplete(std::move(closing), clock));

    // The next session selects the same element before the old answers arrive.
    enterLoadingPreview();
    // Choosing the same element is the point: comparing ids cannot tell the old check from the new
    // session, so the work must be tied to the session it began in.
    selectParagraph();
    navigator.resolve(ProjectNavigatorManifest {});
    lookup.resolve(std::nullopt);
    runPendingEvents();

    EXPECT_EQ(selection().selectedOid(), "p1");
    // The old manifest must not count as the new session's first navigator load, nor move its
    // progress.
    EXPECT_FALSE(app().hasResolvedInitialProjectNavigatorLoad());
    EXPECT_EQ(session().configuringProgressFraction(), 0.0);
}

TEST_F(AppStateFileChangesTest, CloseForgetsTheSyntaxState)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    // The recovery waits for the page's class string.
    canvas->holdAnswers = true;
    fileChanged("src/app/page.tsx", "syntax-fixed");
    ASSERT_TRUE(app().isSyntaxRecoveryRunning());

    auto closing = app().closeProject(false);
    ASSERT_TRUE(runUntilComplete(std::move(closing), clock));

    // The class string arrives after the close. The interrupted recovery may neither continue nor
    // bring p1 back.
    canvas->releaseHeldAnswers();
    runPendingEvents();
    EXPECT_FALSE(app().isSyntaxRecoveryRunning());
    EXPECT_FALSE(app().syntaxRecoveryContext());
    EXPECT_TRUE(app().syntaxIssues().empty());
    EXPECT_FALSE(app().selectionStore().selectedOid());
}

TEST_F(AppStateFileChangesTest, AChangeReportedBeforeACloseIsDroppedWithTheSession)
{
    enterLoadingPreview();
    selectParagraph();
    // The engine reports the change; the project closes before it is handled.
    engine->fileChangedSignal.emit(FileChangedEvent {.file = "src/app/page.tsx", .action = "syntax-error",
                                                     .traceId = {}, .message = "Unexpected token", .line = 3,
                                                     .col = 1});
    auto closing = app().closeProject(false);
    ASSERT_TRUE(runUntilComplete(std::move(closing), clock));
    runPendingEvents();

    EXPECT_TRUE(app().syntaxIssues().empty());
    EXPECT_FALSE(app().syntaxRecoveryContext());
    // Another banner may be showing after the close, so just the syntax error is ruled out.
    EXPECT_FALSE(banner() && banner()->title == "Syntax Error");

    // The next session sees nothing of it either.
    enterLoadingPreview();
    selectParagraph();
    runPendingEvents();
    EXPECT_TRUE(app().syntaxIssues().empty());
    EXPECT_EQ(selection().selectedOid(), "p1");
}

// Opens an inline editor on the selected paragraph, so the tests can tell changes that must cancel
// it from those that must not.
class AppStateFileChangesTextEditTest : public AppStateFileChangesTest {
protected:
    // Opening takes two answers: the engine says the text is editable and gives its value, then
    // the page accepts the begin command. That command is matched by its full script, so the
    // element id and "Hello" must agree with the selection and the engine's reply.
    void beginTextEdit()
    {
        selectParagraph();
        engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
        canvas->answerValue(CanvasCommand::beginTextEditing("dom-2", "Hello").script(), true);
        app().requestCanvasTextEditing(std::nullopt);
        runUntil([&] { return app().canvasTextEditSession().has_value(); }, clock);
        // Drops the scripts used for opening, so that a test can expect the cancel command to come
        // first.
        canvas->clearEvaluations();
    }
};

TEST_F(AppStateFileChangesTextEditTest, AChangeOfTheEditedFileOnDiskCancelsTheInlineEdit)
{
    for (const std::string action : {"syntax-fixed", "external"}) {
        SCOPED_TRACE(action);
        beginTextEdit();
        fileChanged("./src/app/page.tsx", action);

        EXPECT_FALSE(app().canvasTextEditSession());
        EXPECT_EQ(canvas->scripts(FakeCanvasScriptEvaluator::Kind::fireAndForget).front(),
                  CanvasCommand::cancelTextEditing().script());
        ASSERT_TRUE(banner());
        // The message shows the path as reported, while the button opens the selection's own
        // location, 7:9, without the shift by one that syntax reports get.
        EXPECT_EQ(*banner(), (OperationFeedback {
                                 .title = "Text Edit Canceled",
                                 .message = "./src/app/page.tsx changed while you were editing text.",
                                 .tone = OperationFeedback::Tone::warning,
                                 .action = OperationFeedback::Action {
                                     .title = "Open in Editor",
                                     .kind = OperationFeedback::Action::OpenFile {
                                         .file = "src/app/page.tsx", .line = 7, .column = 9},
                                 },
                             }));
        // The second action must raise its own banner and not pass on the first one's.
        app().windowUIStore().dismissOperationFeedback();
    }
}

TEST_F(AppStateFileChangesTextEditTest, ChangeOfAnotherFileKeepsTheInlineEdit)
{
    beginTextEdit();
    fileChanged("src/app/layout.tsx", "external");
    EXPECT_TRUE(app().canvasTextEditSession());
    EXPECT_FALSE(banner());
}

// The report of the application's own write can come after the reply to
// the edit, once the user has opened the next editor on the same file: the
// editor already shows the written text and stays open.
TEST_F(AppStateFileChangesTextEditTest, TheApplicationsOwnWriteOfTheFileKeepsTheInlineEdit)
{
    for (const std::string action : {"edit-text", "edit", "restore", "move", "delete"}) {
        SCOPED_TRACE(action);
        beginTextEdit();
        fileChanged("src/app/page.tsx", action);
        EXPECT_TRUE(app().canvasTextEditSession());
        const auto scripts = canvas->scripts();
        // Searches scripts of each kind, since a cancel sent in another way would close the editor
        // just the same.
        EXPECT_EQ(std::count(scripts.begin(), scripts.end(), CanvasCommand::cancelTextEditing().script()), 0);
        EXPECT_FALSE(banner());
        // Ends this editor before the next row. Otherwise beginTextEdit() would find a session
        // already present and stop waiting before the new one had opened.
        app().cancelCanvasTextEditing(std::nullopt);
    }
}

} // namespace
} // namespace plivar
