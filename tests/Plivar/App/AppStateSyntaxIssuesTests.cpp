// The syntax-error banner and its texts, the banners that follow a fix, and
// the recovery of the selection on the manual clock.
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;

// Turns syntax issues into banners and checks how a selection lost to a broken file is restored
// once the file compiles. Issues arrive as a whole list through a reload or one by one as file
// change events, and both decide the same banner. In the recovery tests an error in the selected
// element's file clears the selection and stores a context, the fix starts the recovery, and the
// page's tree then supplies the element to select. Time is manual, so banner timeouts and the
// recovery limit pass only when a test moves the clock. Issue columns count from 0, while banner
// texts and editor actions count from 1.
OperationFeedback::Action openFile(std::string file, std::int64_t line, std::int64_t column)
{
    return OperationFeedback::Action {
        .title = "Open in Editor",
        .kind = OperationFeedback::Action::OpenFile {.file = std::move(file), .line = line, .column = column},
    };
}

class AppStateSyntaxIssuesTest : public AppStateEditingTest {
protected:
    void SetUp() override
    {
        app().setCanvasWebView(nullptr, canvas);
        // Only the request for the class string of "dom-2" gets a real value. Other scripts
        // receive a default result, and the recovered element's class name can be traced back to
        // this answer.
        canvas->responder = [](const FakeCanvasScriptEvaluator::Evaluation& evaluation) {
            if (evaluation.script == CanvasCommand::className("dom-2").script())
                return CanvasScriptResult::success(nlohmann::json("text-lg font-bold"));
            return CanvasScriptResult {};
        };
    }

    // Emits one engine event and runs the loop, so the app has reacted when this returns. A
    // "syntax-fixed" event needs only the file, while an error also brings a message and a place
    // whose column counts from 0.
    void fileChanged(std::string file, std::string action, std::optional<std::string> message = std::nullopt,
                     std::optional<std::int64_t> line = std::nullopt, std::optional<std::int64_t> col = std::nullopt)
    {
        engine->fileChangedSignal.emit(FileChangedEvent {
            .file = std::move(file), .action = std::move(action), .traceId = {}, .message = std::move(message),
            .line = line, .col = col});
        runPendingEvents();
    }

    // The paragraph selected in the scope of its component's definition,
    // PricingCard in components/Card.tsx.
    void selectParagraphInDefinitionScope()
    {
        // The reply has to be in place before the paragraph is selected, as the selection is what
        // asks for the template context.
        engine->resolveTemplateContextReplies.answer(TemplateContext {
            .oid = "p1",
            .templateSite = TemplateSourceSite {.oid = "p1", .file = "src/app/page.tsx", .line = 7, .col = 9,
                                                .component = "p"},
            .scope = TemplateScope {.kind = "singular"},
            .definition = TemplateDefinition {.kind = "local", .symbolName = "PricingCard",
                                              .file = "components/Card.tsx", .line = 8, .col = 2,
                                              .rootOid = "card-root"},
        });
        selectParagraph();
        // The scope is set after the selection, because the definition it refers to comes with the
        // resolved context. Without a definition the scope stays at the shared template.
        selection().setEditScope(DurableEditScope::definition);
    }

    // The reported list replaces the earlier one as a whole, so an empty list means that no file
    // is broken any more. The reply is set before the reload that reads it.
    void reportIssues(std::vector<SyntaxIssue> issues)
    {
        engine->syntaxIssuesReplies.answer(std::move(issues));
        auto reload = app().reloadSyntaxIssues();
        runUntilComplete(std::move(reload), clock);
    }

    // The page after its source broke: the paragraph is gone.
    void showPageWithoutParagraph()
    {
        // Starts from the usual tree and empties only its first root, so the rest of the page
        // remains. The tree must have at least one root.
        auto tree = pageTree();
        tree.tree->front().children.clear();
        app().handleBridgeMessage(tree);
    }

    // Timers armed by tasks that start on the next loop turn are armed first.
    void advance(std::chrono::milliseconds by)
    {
        runPendingEvents();
        clock.advance(by);
        // Runs the work that the clock has just made due, so the checks after this call see its
        // effects.
        runPendingEvents();
    }

    SelectionStore& selection() { return app().selectionStore(); }
    const std::optional<OperationFeedback>& banner() { return app().windowUIStore().operationFeedback(); }

    // Line and column are optional because an issue may come without a place. The column counts
    // from 0, so 4 appears as 5 in the banner.
    static SyntaxIssue issue(std::string file, std::optional<std::int64_t> line, std::optional<std::int64_t> col,
                             std::string message = "Unexpected token")
    {
        return SyntaxIssue {.file = std::move(file), .kind = "syntax-error", .message = std::move(message),
                            .line = line, .col = col};
    }

    std::shared_ptr<FakeCanvasScriptEvaluator> canvas = std::make_shared<FakeCanvasScriptEvaluator>();
};

TEST_F(AppStateSyntaxIssuesTest, OneIssueNamesItsPlaceAndStays)
{
    // The prefix "Failed to instrument" is dropped from the banner when it names the issue's own
    // file, as the first line already shows that path.
    reportIssues({issue("app/page.tsx", 12, 4, "Failed to instrument app/page.tsx: Unexpected token")});

    ASSERT_TRUE(banner());
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Syntax Error",
                             .message = "app/page.tsx:12:5\nUnexpected token",
                             .tone = OperationFeedback::Tone::warning,
                             .action = openFile("app/page.tsx", 12, 5),
                         }));
    // Other banners in these tests close after five seconds. A syntax error has to outlast that,
    // since the file is still broken.
    advance(60s);
    EXPECT_EQ(banner()->title, "Syntax Error");
}

TEST_F(AppStateSyntaxIssuesTest, BannerTextsOfIssueLists)
{
    struct Case {
        std::string name;
        std::vector<SyntaxIssue> issues;
        std::string message;
        OperationFeedback::Action action;
    };
    const std::vector<Case> cases {
        {"three files",
         {issue("app/page.tsx", 12, 4), issue("app/a.tsx", 1, 0), issue("app/b.tsx", 2, 0)},
         "app/page.tsx:12:5\nUnexpected token\n2 more file(s) are currently blocked by syntax errors.",
         openFile("app/page.tsx", 12, 5)},
        {"no line", {issue("app/page.tsx", std::nullopt, 7)}, "app/page.tsx\nUnexpected token",
         openFile("app/page.tsx", 1, 8)},
        {"no line or column", {issue("app/page.tsx", std::nullopt, std::nullopt)}, "app/page.tsx\nUnexpected token",
         openFile("app/page.tsx", 1, 1)},
        {"line without column", {issue("app/page.tsx", 3, std::nullopt)}, "app/page.tsx:3:1\nUnexpected token",
         openFile("app/page.tsx", 3, 1)},
        {"line 0 opens at line 1", {issue("app/page.tsx", 0, -5)}, "app/page.tsx:0:1\nUnexpected token",
         openFile("app/page.tsx", 1, 1)},
        {"prefix of another file is kept",
         {issue("app/page.tsx", 2, 0, "Failed to instrument app/other.tsx: Unexpected token")},
         "app/page.tsx:2:1\nFailed to instrument app/other.tsx: Unexpected token", openFile("app/page.tsx", 2, 1)},
    };
    // The cases run one after another on the same app, so each list must fully replace the banner
    // left by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reportIssues(c.issues);
        ASSERT_TRUE(banner());
        EXPECT_EQ(banner()->title, "Syntax Error");
        EXPECT_EQ(banner()->message, c.message);
        EXPECT_EQ(banner()->action, c.action);
    }
}

TEST_F(AppStateSyntaxIssuesTest, RecoveryTextsNameTheScopeAndPlace)
{
    // The message functions are called directly with a context built by hand, so no selection or
    // broken file is needed. The target's column 2 is written as 3.
    AppState::SyntaxRecoveryContext definition {
        .selectedOid = "card-1",
        .sourceFile = "components/Card.tsx",
        .activeEditScope = DurableEditScope::definition,
        .sourceTarget = SourceLocationTarget {.oid = "root", .file = "components/Card.tsx", .line = 8, .col = 2,
                                              .component = "PricingCard"},
        .selectionDescription = "PricingCard",
    };
    EXPECT_EQ(AppState::syntaxRecoveryPendingMessage(definition),
              "Rebuilding PricingCard in the component definition at components/Card.tsx:8:3.");
    EXPECT_EQ(AppState::syntaxRecoverySuccessMessage(definition, definition.sourceTarget),
              "Restored PricingCard in the component definition at components/Card.tsx:8:3.");
    EXPECT_EQ(AppState::syntaxRecoveryFailureMessage(definition),
              "components/Card.tsx:8:3 is compiling again, but Plivar could not restore the previous component "
              "definition automatically.");

    auto shared = definition;
    shared.activeEditScope = DurableEditScope::template_;
    // Without a target the messages leave out the place, and the failure text begins with "The
    // file". The source file that is still set in the context is not used instead.
    shared.sourceTarget.reset();
    shared.selectionDescription = "<p>";
    EXPECT_EQ(AppState::syntaxRecoveryPendingMessage(shared), "Rebuilding <p> in the shared template.");
    EXPECT_EQ(AppState::syntaxRecoverySuccessMessage(shared, std::nullopt), "Restored <p> in the shared template.");
    EXPECT_EQ(AppState::syntaxRecoveryFailureMessage(shared),
              "The file is compiling again, but Plivar could not restore the previous shared template "
              "automatically.");
}

TEST_F(AppStateSyntaxIssuesTest, EmptyListTurnsOnlyASyntaxBannerIntoRecovered)
{
    const OperationFeedback other {.title = "Scenario Applied", .message = "x", .tone = OperationFeedback::Tone::success};
    // A banner about something else must survive an empty list. Only a syntax banner may turn into
    // the recovered one.
    app().windowUIStore().showOperationFeedback(other);
    reportIssues({});
    EXPECT_EQ(banner(), other);

    reportIssues({issue("app/page.tsx", 12, 4, "Failed to instrument app/page.tsx: Unexpected token")});
    reportIssues({});
    // The list is empty by now, so the place in this text and in its action comes from the issue
    // that was shown before.
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Syntax Recovered",
                             .message = "app/page.tsx:12:5 is compiling again.",
                             .tone = OperationFeedback::Tone::info,
                             .action = openFile("app/page.tsx", 12, 5),
                         }));
    // The two steps add up to 5000 ms. The banner is still there at 4900 ms and gone at the limit,
    // which pins the timeout from both sides.
    advance(4900ms);
    EXPECT_TRUE(banner());
    advance(100ms);
    EXPECT_FALSE(banner());
}

TEST_F(AppStateSyntaxIssuesTest, FixingOneOfTwoBrokenFilesKeepsTheOthersBanner)
{
    fileChanged("app/a.tsx", "syntax-error", "Unexpected token", 1, 0);
    fileChanged("app/b.tsx", "syntax-error", "Missing brace", 2, 3);
    // The file that broke last is named and the earlier one is only counted.
    EXPECT_EQ(banner()->message,
              "app/b.tsx:2:4\nMissing brace\n1 more file(s) are currently blocked by syntax errors.");

    // The leading "./" must not matter: the path has to match "app/b.tsx" from the error event, or
    // that issue would stay in the list.
    fileChanged("./app/b.tsx", "syntax-fixed");
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Syntax Error");
    EXPECT_EQ(banner()->message, "app/a.tsx:1:1\nUnexpected token");
    // The banner for the remaining file must not have picked up a timeout from the fix of the
    // other one.
    advance(60s);
    EXPECT_EQ(banner()->title, "Syntax Error");

    fileChanged("app/a.tsx", "syntax-fixed");
    EXPECT_EQ(banner()->title, "Syntax Recovered");
    // Only the fix of the last broken file leads to the recovered banner, and it names that file's
    // place.
    EXPECT_EQ(banner()->message, "app/a.tsx:1:1 is compiling again.");
    EXPECT_TRUE(app().syntaxIssues().empty());
}

TEST_F(AppStateSyntaxIssuesTest, FixOfAnotherFileKeepsTheSyntaxErrorAndStartsNoRecovery)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    // The context exists because the paragraph was selected in the file that broke. It is what a
    // later recovery works from.
    ASSERT_TRUE(app().syntaxRecoveryContext());

    fileChanged("src/app/other.tsx", "syntax-fixed");

    EXPECT_EQ(banner()->title, "Syntax Error");
    EXPECT_EQ(banner()->message, "src/app/page.tsx:3:2\nUnexpected token");
    EXPECT_FALSE(app().isSyntaxRecoveryRunning());
    // The context keeps waiting for its own file. Dropping it here would lose the selection for
    // good when that file is fixed later.
    EXPECT_TRUE(app().syntaxRecoveryContext());
    advance(60s);
    EXPECT_EQ(banner()->title, "Syntax Error");
    EXPECT_FALSE(selection().selectedOid());
}

TEST_F(AppStateSyntaxIssuesTest, FixOfTheContextsFileShowsRestoringContextUntilDone)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    // Takes the paragraph out of the tree. If it were still there, the recovery could select it at
    // once and the waiting state could not be observed.
    showPageWithoutParagraph();

    fileChanged("src/app/page.tsx", "syntax-fixed");

    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Restoring Context",
                             .message = "Rebuilding <p> in the shared template at src/app/page.tsx:7:10.",
                             .tone = OperationFeedback::Tone::info,
                             .action = openFile("src/app/page.tsx", 7, 10),
                         }));
    // Four seconds stay within the recovery's limit of five, so the banner must still be the one
    // for work in progress.
    advance(4s);
    EXPECT_EQ(banner()->title, "Restoring Context");
}

TEST_F(AppStateSyntaxIssuesTest, RecoverySelectsTheElementOnceItReappears)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    showPageWithoutParagraph();
    // Clears the earlier scripts, so that the first one recorded afterwards is the first one the
    // recovery sends.
    canvas->clearEvaluations();

    fileChanged("src/app/page.tsx", "syntax-fixed");
    EXPECT_EQ(banner()->title, "Restoring Context");
    EXPECT_TRUE(app().isSyntaxRecoveryRunning());
    // The recovery begins by asking the page for a fresh tree, because the elements known so far
    // may date from before the fix.
    EXPECT_EQ(canvas->scripts().front(), CanvasCommand::getDomTree().script());

    // Time alone must not finish the recovery. It has to wait until a tree contains the element
    // again.
    advance(1s);
    EXPECT_FALSE(selection().selectedOid());
    EXPECT_EQ(banner()->title, "Restoring Context");

    // This tree has the paragraph again, so the recovery can match it, ask for its class string
    // and select it.
    app().handleBridgeMessage(pageTree());
    runUntil([&] { return !app().isSyntaxRecoveryRunning(); }, clock);

    EXPECT_EQ(selection().selectedDomId(), "dom-2");
    EXPECT_EQ(selection().selectedOid(), "p1");
    ASSERT_TRUE(selection().selectedElement());
    // The value comes from the canvas answer set up in the fixture, which shows that the recovery
    // asked the page for the classes of "dom-2".
    EXPECT_EQ(selection().selectedElement()->className, "text-lg font-bold");
    EXPECT_EQ(selection().selectedElement()->file, "src/app/page.tsx");
    EXPECT_EQ(selection().selectedElement()->line, 7);
    // Restoring covers the page as well as the store: the canvas has to be told both to mark the
    // element and to scroll to it.
    const auto scripts = canvas->scripts();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), CanvasCommand::selectElement("dom-2").script()),
              scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), CanvasCommand::scrollToElement("dom-2").script()),
              scripts.end());
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Context Restored",
                             .message = "Restored <p> in the shared template at src/app/page.tsx:7:10.",
                             .tone = OperationFeedback::Tone::success,
                             .action = openFile("src/app/page.tsx", 7, 10),
                         }));
    // The context is used up by the success, so a later fix cannot start the same recovery again.
    EXPECT_FALSE(app().syntaxRecoveryContext());
    advance(5s);
    EXPECT_FALSE(banner());
}

TEST_F(AppStateSyntaxIssuesTest, RecoveryGivesUpAfterFiveSeconds)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    showPageWithoutParagraph();
    fileChanged("src/app/page.tsx", "syntax-fixed");

    // This is just under the limit, so the recovery must still be trying. The wait that follows
    // moves the clock past it.
    advance(4900ms);
    EXPECT_EQ(banner()->title, "Restoring Context");
    runUntil([&] { return !app().isSyntaxRecoveryRunning(); }, clock);

    // Giving up is reported as information and not as an error, because the file does compile.
    // Only the selection is missing, and the action still opens its place.
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Syntax Recovered",
                             .message = "src/app/page.tsx:7:10 is compiling again, but Plivar could not restore the "
                                        "previous shared template automatically.",
                             .tone = OperationFeedback::Tone::info,
                             .action = openFile("src/app/page.tsx", 7, 10),
                         }));
    EXPECT_FALSE(app().syntaxRecoveryContext());
    EXPECT_FALSE(selection().selectedOid());
}

TEST_F(AppStateSyntaxIssuesTest, ANewSyntaxErrorStopsTheRecovery)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    showPageWithoutParagraph();
    fileChanged("src/app/page.tsx", "syntax-fixed");
    ASSERT_TRUE(app().isSyntaxRecoveryRunning());

    // The file breaks again while the recovery is waiting for the element.
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 4, 1);
    // Offers the element the recovery was waiting for and then lets its time limit pass. Neither
    // may select anything or replace the error banner.
    app().handleBridgeMessage(pageTree());
    advance(10s);

    // Nothing was selected in the file when it broke again, so the context
    // is gone and nothing is restored.
    EXPECT_FALSE(app().isSyntaxRecoveryRunning());
    EXPECT_FALSE(app().syntaxRecoveryContext());
    EXPECT_FALSE(selection().selectedOid());
    EXPECT_EQ(banner()->title, "Syntax Error");
}

TEST_F(AppStateSyntaxIssuesTest, RestoringWhileAnotherFileIsBrokenKeepsItsBanner)
{
    selectParagraph();
    fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
    // A second file breaks while the context for the first is waiting. This must not replace that
    // context, as the selection was not in this file.
    fileChanged("app/other.tsx", "syntax-error", "Missing brace", 2, 0);

    // The paragraph was not removed from the tree in this test, so the recovery can finish without
    // a new tree message.
    fileChanged("src/app/page.tsx", "syntax-fixed");
    runUntil([&] { return !app().isSyntaxRecoveryRunning(); }, clock);

    EXPECT_EQ(selection().selectedOid(), "p1");
    EXPECT_FALSE(app().syntaxRecoveryContext());
    ASSERT_TRUE(banner());
    // The selection is restored, but no success banner is shown, since it would hide the file that
    // is still broken.
    EXPECT_EQ(banner()->title, "Syntax Error");
    EXPECT_EQ(banner()->message, "app/other.tsx:2:1\nMissing brace");
}

TEST_F(AppStateSyntaxIssuesTest, DefinitionScopeIsRestoredOnceTheDefinitionIsKnown)
{
    selectParagraphInDefinitionScope();
    ASSERT_EQ(selection().activeEditScope(), DurableEditScope::definition);

    // The paragraph itself is written in src/app/page.tsx. The context is created all the same,
    // because the chosen scope points at the definition in this file.
    fileChanged("components/Card.tsx", "syntax-error", "Unexpected token", 9, 0);
    ASSERT_TRUE(app().syntaxRecoveryContext());
    EXPECT_EQ(app().syntaxRecoveryContext()->selectionDescription, "PricingCard");
    EXPECT_FALSE(selection().selectedOid());

    fileChanged("components/Card.tsx", "syntax-fixed");
    EXPECT_EQ(banner()->message, "Rebuilding PricingCard in the component definition at components/Card.tsx:8:3.");
    runUntil([&] { return !app().isSyntaxRecoveryRunning(); }, clock);

    EXPECT_EQ(selection().selectedOid(), "p1");
    // Selecting the paragraph again is not enough. The scope has to return to the definition too
    // before the context counts as restored.
    EXPECT_EQ(selection().activeEditScope(), DurableEditScope::definition);
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Context Restored",
                             .message = "Restored PricingCard in the component definition at components/Card.tsx:8:3.",
                             .tone = OperationFeedback::Tone::success,
                             .action = openFile("components/Card.tsx", 8, 3),
                         }));
}

TEST_F(AppStateSyntaxIssuesTest, ADefinitionScopeThatCannotBeTakenAgainIsNotReportedRestored)
{
    selectParagraphInDefinitionScope();
    ASSERT_EQ(selection().activeEditScope(), DurableEditScope::definition);
    fileChanged("components/Card.tsx", "syntax-error", "Unexpected token", 9, 0);
    ASSERT_TRUE(app().syntaxRecoveryContext());

    // Once the file compiles the engine no longer finds the definition.
    engine->resolveTemplateContextReplies.answer(std::nullopt);
    // The definition can no longer be resolved when the recovery asks for it, although it was
    // known when the file broke.
    fileChanged("components/Card.tsx", "syntax-fixed");
    runUntil([&] { return !app().isSyntaxRecoveryRunning(); }, clock);

    EXPECT_EQ(selection().selectedOid(), "p1");
    // The paragraph is selected again, but the scope falls back to the shared template. That is
    // only part of the old context, so the banner must report that it was not restored.
    EXPECT_EQ(selection().activeEditScope(), DurableEditScope::template_);
    EXPECT_FALSE(app().syntaxRecoveryContext());
    EXPECT_EQ(*banner(), (OperationFeedback {
                             .title = "Syntax Recovered",
                             .message = "components/Card.tsx:8:3 is compiling again, but Plivar could not restore the "
                                        "previous component definition automatically.",
                             .tone = OperationFeedback::Tone::info,
                             .action = openFile("components/Card.tsx", 8, 3),
                         }));
}

TEST_F(AppStateSyntaxIssuesTest, ASelectionTheUserMakesDuringTheRecoveryIsKept)
{
    // The user's click is tried at two moments: while the element is still missing, and after it
    // is back but before its class string has arrived.
    for (const bool whileThePageAnswers : {false, true}) {
        SCOPED_TRACE(whileThePageAnswers ? "while the page answers the class string" : "before the element is back");
        selectParagraph();
        fileChanged("src/app/page.tsx", "syntax-error", "Unexpected token", 3, 1);
        showPageWithoutParagraph();
        fileChanged("src/app/page.tsx", "syntax-fixed");
        ASSERT_TRUE(app().isSyntaxRecoveryRunning());
        if (whileThePageAnswers) {
            canvas->clearEvaluations();
            // Holding the answers stops the recovery halfway, with the element found but not yet
            // selected. The assertion below confirms that exactly this one request is open.
            canvas->holdAnswers = true;
            app().handleBridgeMessage(pageTree());
            advance(100ms);
            ASSERT_EQ(canvas->heldAnswerCount(), 1u) << "the recovery waits for the paragraph's class string";
        }

        // The user selects another element before the recovery gets what it is waiting for, so the
        // recovery's late result must not win.
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
        runPendingEvents();
        if (!whileThePageAnswers)
            app().handleBridgeMessage(pageTree());
        // Holding is switched off before the held answers are released, so that requests made in
        // response are answered normally. In the first round nothing is held.
        canvas->holdAnswers = false;
        canvas->releaseHeldAnswers();
        runUntil([&] { return !app().isSyntaxRecoveryRunning(); }, clock);

        // The user's own choice remains, and the recovery ends and drops its context without
        // selecting the paragraph.
        EXPECT_EQ(selection().selectedDomId(), "dom-1");
        EXPECT_EQ(selection().selectedOid(), "s1");
        EXPECT_FALSE(app().syntaxRecoveryContext());
        ASSERT_TRUE(banner());
        // The file compiles but the old context was not restored, so the plain recovered title is
        // shown and not the one for success.
        EXPECT_EQ(banner()->title, "Syntax Recovered");
    }
}

} // namespace
} // namespace plivar
