/*
 * Drives AppState through inline text editing and checks what reaches the canvas page and the
 * user. A request about the selected element goes to the engine as a text edit target lookup, then
 * to the page as a begin script, and ends in a session or in a banner. A fake evaluator plays the
 * page, so outcomes are judged by the scripts sent, the session AppState holds and the feedback
 * shown. Lookups and page answers can be held back, which lets a test change the selection, the
 * mode or the project while a begin is under way. Replies are set up before the request that
 * consumes them.
 */
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <algorithm>

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;

// Fixture whose page is a fake evaluator rather than a web view. attachPage() has to come before
// the request, because it is what connects the evaluator to the application; sent() and
// editorScripts() then read back what the evaluator recorded.
class AppStateTextEditingTest : public AppStateEditingTest {
protected:
    // The page's evaluator: every script the canvas is sent, and the
    // runtime's answer to opening an editor (true unless told otherwise).
    void attachPage()
    {
        // The lambda reads runtimeOpensEditor when a script arrives, not when the page is
        // attached, so the flag counts as it stands at the moment of the begin. Attaching is
        // needed again whenever a test replaces the page, since the responder sits on the
        // evaluator.
        page->responder = [this](const FakeCanvasScriptEvaluator::Evaluation& evaluation) -> CanvasScriptResult {
            if (evaluation.script.find("beginTextEditing(") != std::string::npos)
                return CanvasScriptResult::success(nlohmann::json(runtimeOpensEditor));
            return CanvasScriptResult {};
        };
        // The web view is null: scripts go to the evaluator passed beside it, so these tests need
        // no display or window.
        app().setCanvasWebView(nullptr, page);
    }

    // Built through CanvasCommand so that tests can compare whole scripts without repeating how
    // the id and the text are written into them.
    static std::string beginScript(const std::string& domId, const std::string& text)
    {
        return CanvasCommand::beginTextEditing(domId, text).script();
    }
    static std::string cancelScript() { return CanvasCommand::cancelTextEditing().script(); }

    std::size_t sent(const std::string& script) const
    {
        // Kept in a local so that begin() and end() belong to the same container. The comparison
        // is of whole scripts: a begin for the same element with another text is not counted.
        const auto scripts = page->scripts();
        return std::size_t(std::count(scripts.begin(), scripts.end(), script));
    }

    // The scripts about inline editing, in the order they were sent.
    std::vector<std::string> editorScripts() const
    {
        // "TextEditing(" is the tail of both beginTextEditing( and cancelTextEditing(, so one
        // search keeps opens and closes in their relative order and drops the scripts about
        // selection and the like.
        std::vector<std::string> scripts;
        for (const auto& script : page->scripts())
            if (script.find("TextEditing(") != std::string::npos)
                scripts.push_back(script);
        return scripts;
    }

    // Runs the pending events as well, so a lookup with a ready reply, the begin script and the
    // page's answer are done on return. With a held lookup or held page answers it returns in the
    // middle of the begin instead. Without preferredText the editor gets the text from the engine.
    void request(std::optional<std::string> preferredText = std::nullopt)
    {
        app().requestCanvasTextEditing(preferredText);
        runPendingEvents();
    }

    const std::optional<OperationFeedback>& banner() { return app().windowUIStore().operationFeedback(); }

    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    // The page's answer to a begin script. False plays a runtime that declines, which must end in
    // a banner and no session.
    bool runtimeOpensEditor = true;
};

// Runs one begin per row and follows it to its end. A failed lookup, an element that is not
// editable and an editable one without a value stop before the page is asked; a page that answers
// false stops after it. Those ends share the banner's title, tone and button and differ only in
// the message.
TEST_F(AppStateTextEditingTest, EachBeginPathEndsInAnEditorOrItsBanner)
{
    struct Case {
        const char* name;
        std::optional<TextEditTarget> target; // none: the lookup fails
        bool runtimeOpens = true;
        std::optional<std::string> preferredText;
        std::optional<std::string> bannerMessage; // none: the editor opens
        std::optional<std::string> initialText;   // sent to the runtime
    };
    // The row in which the runtime refuses has both a message and an initial text, because the
    // script is sent before the refusal is known. In the last row the engine says "Hello" but the
    // page showed "Hello, shown", and the page's text wins.
    const std::vector<Case> cases {
        {"engine failure", std::nullopt, true, std::nullopt, "Text edit target lookup failed (HTTP 500)", std::nullopt},
        {"not editable, reason", TextEditTarget {.editable = false, .reason = "Text comes from a prop."}, true,
         std::nullopt, "Text comes from a prop.", std::nullopt},
        {"not editable, no reason", TextEditTarget {.editable = false}, true, std::nullopt,
         "Element has no editable static text", std::nullopt},
        {"editable without a value", TextEditTarget {.editable = true}, true, std::nullopt,
         "Element has no editable static text", std::nullopt},
        {"runtime refuses", TextEditTarget {.editable = true, .value = "Hello"}, false, std::nullopt,
         "The live canvas could not start an inline editor for this selection", "Hello"},
        {"from the menu: the source's text", TextEditTarget {.editable = true, .value = "Hello"}, true, std::nullopt,
         std::nullopt, "Hello"},
        {"from the page: the text it showed", TextEditTarget {.editable = true, .value = "Hello"}, true,
         "Hello, shown", std::nullopt, "Hello, shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a root object without the previous row's session, selection or
        // banner.
        appState.reset();
        runPendingEvents();
        // A new evaluator also starts a new record of scripts. Two rows send the same begin
        // script, for dom-2 with "Hello"; on a shared record the second of them would count 2
        // where 1 is expected.
        page = std::make_shared<FakeCanvasScriptEvaluator>();
        runtimeOpensEditor = c.runtimeOpens;
        attachPage();
        if (c.target)
            engine->textEditTargetReplies.answerNextFor("p1", *c.target);
        else
            engine->textEditTargetReplies.failNextFor("p1",
                                                      EngineError::apiError("Text edit target lookup failed (HTTP 500)"));
        selectParagraph();

        request(c.preferredText);

        // For a row without an initial text this looks for a begin with an empty text and expects
        // none. That catches an editor opened empty for a target that is editable but has no
        // value.
        EXPECT_EQ(sent(beginScript("dom-2", c.initialText.value_or(""))), c.initialText ? 1u : 0u);
        if (!c.bannerMessage) {
            EXPECT_FALSE(banner());
            ASSERT_TRUE(app().canvasTextEditSession());
            EXPECT_EQ(app().canvasTextEditSession()->domId, "dom-2");
            EXPECT_EQ(app().canvasTextEditSession()->oid, "p1");
            ASSERT_TRUE(app().canvasTextEditSession()->sourceTarget);
            EXPECT_EQ(app().canvasTextEditSession()->sourceTarget->file, "src/app/page.tsx");
            continue;
        }
        EXPECT_FALSE(app().canvasTextEditSession());
        ASSERT_TRUE(banner());
        EXPECT_EQ(banner()->title, "Text Isn't Editable Here");
        EXPECT_EQ(banner()->message, *c.bannerMessage);
        EXPECT_EQ(banner()->tone, OperationFeedback::Tone::warning);
        ASSERT_TRUE(banner()->action);
        EXPECT_EQ(banner()->action->title, "Open in Editor");
        EXPECT_EQ(banner()->action->kind,
                  OperationFeedback::Action::Kind(
                      OperationFeedback::Action::OpenFile {.file = "src/app/page.tsx", .line = 7, .column = 9}));
        // The user still means to read it or press its button: no timer takes it away.
        clock.advance(60s);
        // Lets a timer that expired during those 60 seconds take its effect before the banner is
        // checked.
        runPendingEvents();
        EXPECT_TRUE(banner());
        app().windowUIStore().dismissOperationFeedback();
    }
}

// MDX content has no source ids of its own, so a click on it selects the
// layout element around `{children}`; the engine, told the route shown, says
// the text lives in the route's .mdx page, and that is the file to open.
TEST_F(AppStateTextEditingTest, TextWrittenInAnotherFileOpensThatFile)
{
    attachPage();
    // The address carries a query to show that it is cut off: the engine is told the route
    // "/about", not "/about?tab=1".
    app().navigationStore().setCurrentPreviewURL("http://localhost:3000/about?tab=1");
    engine->textEditTargetReplies.answerNextFor(
        "p1", TextEditTarget {.editable = false,
                              .reason = "The text here is MDX content of app/about/page.mdx.",
                              .contentFile = "app/about/page.mdx"});
    selectParagraph();

    request();

    ASSERT_FALSE(engine->textEditTargetRoutes.empty());
    EXPECT_EQ(engine->textEditTargetRoutes.back(), std::optional<std::string>("/about"));
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->message, "The text here is MDX content of app/about/page.mdx.");
    ASSERT_TRUE(banner()->action);
    EXPECT_EQ(banner()->action->title, "Open in Editor");
    // The content file replaces the element's file. Line and column stay unset, because the
    // engine's answer names only a file and the element's 7 and 9 would point into another one.
    EXPECT_EQ(banner()->action->kind,
              OperationFeedback::Action::Kind(OperationFeedback::Action::OpenFile {.file = "app/about/page.mdx"}));
}

// A click on MDX content selects the layout element around it; the designer
// hears at once where the content is written and may open that file.
TEST_F(AppStateTextEditingTest, ASelectionThroughContentSaysWhereThatContentIsWritten)
{
    attachPage();
    app().navigationStore().setCurrentPreviewURL("http://localhost:3000/about");
    app().handleBridgeMessage(pageTree());
    // Plays a click on the paragraph. The flag is passed through as it is, so std::nullopt stands
    // for a message that says nothing about content.
    auto select = [&](std::optional<bool> throughContent) {
        auto message = elementMessage("elementSelected", "dom-2", "p1");
        message.throughContent = throughContent;
        app().handleBridgeMessage(message);
        runPendingEvents();
    };

    select(std::nullopt);
    EXPECT_EQ(engine->callCount("textEditTarget"), 0u) << "a click on the element itself needs no word";

    // This reply has a reason but no content file. The lookup is made, hence the count of 1 below,
    // but its answer leads to no banner.
    engine->textEditTargetReplies.answerNextFor("p1", TextEditTarget {.editable = false, .reason = "Mixed text."});
    select(true);
    EXPECT_EQ(engine->callCount("textEditTarget"), 1u);
    EXPECT_FALSE(banner()) << "content written in the element's own file needs no word";

    engine->textEditTargetReplies.answerNextFor(
        "p1", TextEditTarget {.editable = false,
                              .reason = "The text here is MDX content of app/about/page.mdx.",
                              .contentFile = "app/about/page.mdx"});
    select(true);
    EXPECT_EQ(engine->textEditTargetRoutes.back(), std::optional<std::string>("/about"));
    // The notice comes on top of the selection and does not replace it: dom-2 stays selected while
    // the banner names the other file.
    ASSERT_TRUE(app().selectionStore().selectedDomId());
    EXPECT_EQ(*app().selectionStore().selectedDomId(), "dom-2");
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Content From app/about/page.mdx");
    // Information, not the warning that a refused edit gets, since the user has only selected and
    // nothing was turned down.
    EXPECT_EQ(banner()->tone, OperationFeedback::Tone::info);
    ASSERT_TRUE(banner()->action);
    EXPECT_EQ(banner()->action->title, "Open in Editor");
    EXPECT_EQ(banner()->action->kind,
              OperationFeedback::Action::Kind(OperationFeedback::Action::OpenFile {.file = "app/about/page.mdx"}));
}

// The engine has a reply ready for either request, so a count of 0 shows that both ended before
// the lookup. The first has no selection; the second has one, made while still in edit mode, so
// only the mode can have stopped it.
TEST_F(AppStateTextEditingTest, NothingHappensOutsideEditModeOrWithoutASelection)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    request();
    selectParagraph();
    app().setMode(true);
    request();
    EXPECT_EQ(engine->callCount("textEditTarget"), 0u);
    EXPECT_FALSE(banner());
    EXPECT_TRUE(editorScripts().empty());
}

TEST_F(AppStateTextEditingTest, ASelectionChangedDuringTheLookupEndsTheRequestSilently)
{
    attachPage();
    // Leaves p1's lookup unanswered until resolve(), which opens a gap between the request and its
    // answer in which the selection can change.
    auto lookup = engine->textEditTargetReplies.holdNextFor("p1");
    selectParagraph();
    request();
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();

    // The answer would allow editing, but it is about dom-2 while dom-1 is now selected. It is
    // dropped without a script, and without a banner about an element the user has left.
    lookup.resolve(TextEditTarget {.editable = true, .value = "Hello"});
    runPendingEvents();
    EXPECT_FALSE(app().canvasTextEditSession());
    EXPECT_FALSE(banner());
    EXPECT_TRUE(editorScripts().empty());
}

TEST_F(AppStateTextEditingTest, ANewBeginClosesTheOldEditorFirst)
{
    attachPage();
    // answer() is not tied to an oid, so it serves the lookup for p1 and later the one for s1.
    // That is why the second editor opens with "Hello" too.
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    selectParagraph();
    request();
    ASSERT_TRUE(app().canvasTextEditSession());

    // The runtime keeps one editor: without closing A's, B's would be refused.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();
    request();
    // The whole list is compared because the order is the rule: the cancel has to stand between
    // the two begins.
    EXPECT_EQ(editorScripts(),
              (std::vector<std::string> {beginScript("dom-2", "Hello"), cancelScript(), beginScript("dom-1", "Hello")}));
    ASSERT_TRUE(app().canvasTextEditSession());
    EXPECT_EQ(app().canvasTextEditSession()->domId, "dom-1");
    EXPECT_EQ(app().canvasTextEditSession()->oid, "s1");
}

TEST_F(AppStateTextEditingTest, ABeginCutShortWhileThePageAnswersLeavesNoEditorBehind)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    selectParagraph();
    // Turned on after the selection, so that the begin script's answer is the only one held. The
    // count of 1 below confirms that the request has got as far as the page.
    page->holdAnswers = true;
    request();
    ASSERT_EQ(page->heldAnswerCount(), 1u);

    // A second request replaces the first while the page may already be
    // showing its editor: that editor is closed before the new one opens.
    request("Hello again");
    // Two rounds are needed because holdAnswers stays on: the answer to a script sent while the
    // first round's events run is held in its turn.
    page->releaseHeldAnswers();
    runPendingEvents();
    page->releaseHeldAnswers();
    runPendingEvents();
    EXPECT_EQ(editorScripts(), (std::vector<std::string> {beginScript("dom-2", "Hello"), cancelScript(),
                                                          beginScript("dom-2", "Hello again")}));
    ASSERT_TRUE(app().canvasTextEditSession());
    EXPECT_EQ(app().canvasTextEditSession()->domId, "dom-2");
}

// A session exists only after the page has answered, so a switch of mode at this point finds none
// to close. It has to go by the begin under way, whose script is already sent, and still send the
// cancel.
TEST_F(AppStateTextEditingTest, SwitchingToInteractiveModeEndsABeginStillUnderWay)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    selectParagraph();
    page->holdAnswers = true;
    request();
    ASSERT_EQ(page->heldAnswerCount(), 1u);

    // The page may already show the editor it was asked for: it is closed,
    // and no session begins when the page answers.
    app().setMode(true);
    page->releaseHeldAnswers();
    runPendingEvents();
    EXPECT_FALSE(app().canvasTextEditSession());
    EXPECT_EQ(editorScripts(), (std::vector<std::string> {beginScript("dom-2", "Hello"), cancelScript()}));
}

// Whichever control has the keyboard, the element commands leave the
// element alone while its editor is open or opening: a BackSpace that reached
// a component tree row must not delete the paragraph being typed into. Once
// the page says its editor let go of the keyboard (here: Escape, which posts
// nothing else), they act again.
TEST_F(AppStateTextEditingTest, ElementCommandsWaitWhileTheEditorIsOpenOrOpening)
{
    attachPage();
    selectParagraph();
    auto& router = app().commandRouter();
    auto& editing = app().editingStore();
    // Matches by a part of the script, unlike sent(), so that a command is found whatever ids or
    // arguments it carries.
    const auto scriptsNaming = [&](const std::string& part) {
        const auto scripts = page->scripts();
        return std::size_t(std::count_if(scripts.begin(), scripts.end(),
                                         [&](const std::string& script) { return script.find(part) != std::string::npos; }));
    };
    const auto focus = [&](const char* type) {
        BridgeMessage message;
        message.type = type;
        app().handleBridgeMessage(message);
    };
    // Issues the element commands once and checks that none left a trace in the queue, the page or
    // the engine. Begins and lookups are compared with counts taken beforehand, since the request
    // under test has made some already: one lookup in the first round, one lookup and one begin in
    // the second.
    const auto expectCommandsWait = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto begins = scriptsNaming("beginTextEditing(");
        const auto lookups = engine->callCount("textEditTarget");
        router.deleteSelection();
        router.copy();
        router.paste();
        router.editText();
        app().undo();
        // Read directly after the call, before pending events run, so that an undo that did start
        // would still show as in progress.
        EXPECT_FALSE(editing.isHistoryOperationInProgress()) << "undo ran";
        app().redo();
        EXPECT_FALSE(editing.isHistoryOperationInProgress()) << "redo ran";
        app().handleMoveRequest({"dom-2", "p1"}, {"dom-1", "s1"}, std::nullopt, std::nullopt, std::nullopt, false);
        runPendingEvents();
        EXPECT_EQ(queued(), 0u);
        EXPECT_EQ(scriptsNaming("deleteElement("), 0u);
        EXPECT_EQ(scriptsNaming("copyElement("), 0u);
        EXPECT_EQ(scriptsNaming("Move("), 0u);
        EXPECT_EQ(engine->callCount("preflightMoveElement"), 0u);
        // A second begin would close the editor, its typing unsaved.
        EXPECT_EQ(scriptsNaming("beginTextEditing("), begins);
        EXPECT_EQ(engine->callCount("textEditTarget"), lookups);
    };

    // Opening: the engine has not answered yet.
    auto lookup = engine->textEditTargetReplies.holdNextFor("p1");
    request();
    // No session exists yet at this point; a begin that is still waiting for the engine must hold
    // the commands back as well.
    expectCommandsWait("while the engine looks the text up");
    lookup.resolve(TextEditTarget {.editable = true, .value = "Hello"});
    runPendingEvents();
    ASSERT_TRUE(app().canvasTextEditSession());

    // Open: the page's editor has its keyboard.
    focus("textFocusEntered");
    expectCommandsWait("while the editor is open");

    // Escape closed it; the session stays as far as the application knows,
    // yet the commands are the selection's again.
    focus("textFocusLeft");
    ASSERT_TRUE(app().canvasTextEditSession());
    // The same call that was ignored in both rounds above now queues one edit, though the session
    // is still there. The page's report about the keyboard decides, not the session alone.
    router.deleteSelection();
    runPendingEvents();
    EXPECT_EQ(queued(), 1u);
}

TEST_F(AppStateTextEditingTest, CancellingClosesTheEditorOnceAndShowsItsBannerOnlyForAnOpenEditor)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    const OperationFeedback feedback {
        .title = "Text Edit Canceled",
        .message = "src/app/page.tsx changed while you were editing text.",
        .tone = OperationFeedback::Tone::warning,
        .action = std::nullopt,
    };
    // With no editor open or opening, a cancel is a no-op: the page gets no script, and the
    // feedback passed in is not shown.
    app().cancelCanvasTextEditing(feedback);
    EXPECT_FALSE(banner());
    EXPECT_EQ(sent(cancelScript()), 0u);

    selectParagraph();
    request();
    app().cancelCanvasTextEditing(feedback);
    // The first call has already ended the session, so this one must not send a second cancel
    // script.
    app().cancelCanvasTextEditing(feedback);
    EXPECT_EQ(sent(cancelScript()), 1u);
    EXPECT_FALSE(app().canvasTextEditSession());
    ASSERT_TRUE(banner());
    EXPECT_EQ(*banner(), feedback);
    runPendingEvents();
    // Feedback without a button leaves after 4 seconds: it is still there at 3999 ms and gone at
    // 4000 ms. The events run before the clock moves, so that the timer is set by then.
    clock.advance(3999ms);
    EXPECT_TRUE(banner());
    clock.advance(1ms);
    runPendingEvents();
    EXPECT_FALSE(banner());
}

TEST_F(AppStateTextEditingTest, CanvasMessagesOpenCloseAndCommitTheEditor)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    selectParagraph();

    // Enter in the page asks with the text it shows.
    auto asked = elementMessage("textEditRequested", "dom-2", "p1");
    // The message's old text becomes the editor's initial text: the script carries "Hello!"
    // although the engine answers "Hello".
    asked.oldText = "Hello!";
    app().handleBridgeMessage(asked);
    runPendingEvents();
    EXPECT_EQ(sent(beginScript("dom-2", "Hello!")), 1u);
    ASSERT_TRUE(app().canvasTextEditSession());

    // A tree that still holds the element leaves the editor alone.
    app().handleBridgeMessage(pageTree());
    EXPECT_TRUE(app().canvasTextEditSession());
    EXPECT_EQ(sent(cancelScript()), 0u);

    // One without it closes the editor with a notice.
    auto section = pageTree();
    // The paragraph is a child of the tree's first element, so clearing the children yields a tree
    // in which the edited dom-2 no longer occurs.
    section.tree->front().children.clear();
    app().handleBridgeMessage(section);
    EXPECT_FALSE(app().canvasTextEditSession());
    EXPECT_EQ(sent(cancelScript()), 1u);
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Text Edit Canceled");
    EXPECT_EQ(banner()->message, "The canvas refreshed while you were editing text.");
    EXPECT_EQ(banner()->tone, OperationFeedback::Tone::info);
    EXPECT_FALSE(banner()->action);

    // Deselecting and entering interactive mode close it without a notice.
    app().windowUIStore().dismissOperationFeedback();
    for (const auto& close : std::vector<std::function<void()>> {
             [&] { app().handleBridgeMessage(elementMessage("elementDeselected", std::nullopt, std::nullopt)); },
             [&] { app().setMode(true); },
         }) {
        // The round before may have ended in interactive mode, where a request does nothing, so
        // edit mode has to be back before the selection and the request.
        app().setMode(false);
        selectParagraph();
        request();
        ASSERT_TRUE(app().canvasTextEditSession());
        // Earlier steps have sent cancels too, so the check is for one more than now and not for a
        // fixed number.
        const auto cancels = sent(cancelScript());
        close();
        EXPECT_FALSE(app().canvasTextEditSession());
        EXPECT_EQ(sent(cancelScript()), cancels + 1);
        EXPECT_FALSE(banner());
    }
}

TEST_F(AppStateTextEditingTest, ACommitIsSavedWhereEditingBeganAndEndsTheSession)
{
    // In definition scope the text belongs to the component's definition.
    engine->resolveTemplateContextReplies.answerFor(
        "p1", TemplateContext {
                  .oid = "p1",
                  .templateSite = {.oid = "p1", .file = "src/app/page.tsx", .line = 7, .col = 9, .component = "p"},
                  .scope = {.kind = "singular"},
                  .definition = TemplateDefinition {.kind = "local", .symbolName = "Hero",
                                                    .file = "src/components/hero.tsx", .line = 3, .col = 5,
                                                    .rootOid = "hero-root"},
              });
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    attachPage();
    selectParagraph();
    app().selectionStore().setEditScope(DurableEditScope::definition);
    runPendingEvents();
    // Makes sure that the scope has taken effect before editing begins. Otherwise the session
    // would start with the selected element's oid and the checks below would prove nothing about
    // definitions.
    ASSERT_EQ(app().selectionStore().durableEditOid(), "hero-root");
    request();
    ASSERT_TRUE(app().canvasTextEditSession());
    EXPECT_EQ(app().canvasTextEditSession()->oid, "hero-root");
    EXPECT_EQ(app().canvasTextEditSession()->sourceTarget->file, "src/components/hero.tsx");

    // The user selected something else before committing.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();
    // The page reports the commit with the ids it knows, dom-2 and p1. Neither p1 nor the s1
    // selected by now may end up in the edit: the session recorded "hero-root" when it began, and
    // that is where the text is saved.
    auto commit = elementMessage("actionApplied", "dom-2", "p1");
    commit.actionType = "textEdit";
    commit.oldText = "Hello";
    commit.newText = "Hello there";
    app().handleBridgeMessage(commit);

    EXPECT_FALSE(app().canvasTextEditSession());
    ASSERT_EQ(queued(), 1u);
    const auto* text = app().editingStore().actionQueue().pending().front().getIf<EditAction::TextEdit>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->elementOid, "hero-root");
    EXPECT_EQ(text->newText, "Hello there");
}

TEST_F(AppStateTextEditingTest, ClosingTheProjectForgetsTheEditorAndALateBegin)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    selectParagraph();
    request();
    ASSERT_TRUE(app().canvasTextEditSession());

    auto close = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close), clock));
    EXPECT_FALSE(app().canvasTextEditSession());
    EXPECT_EQ(sent(cancelScript()), 1u);

    // A begin still asking the engine when the project closes opens nothing.
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    // The second begin is stopped at the engine, before any script, which leaves closeProject() a
    // request without an editor to deal with.
    auto lookup = engine->textEditTargetReplies.holdNextFor("p1");
    selectParagraph();
    request();
    auto closeAgain = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(closeAgain), clock));
    lookup.resolve(TextEditTarget {.editable = true, .value = "Hello"});
    runPendingEvents();
    // The one begin counted here belongs to the first project. The late answer would have sent the
    // identical script and raised the count to 2.
    EXPECT_EQ(sent(beginScript("dom-2", "Hello")), 1u);
    EXPECT_FALSE(app().canvasTextEditSession());
    EXPECT_FALSE(banner());
}

TEST_F(AppStateTextEditingTest, AFullPageLoadForgetsTheEditorWithoutTalkingToTheNewPage)
{
    attachPage();
    engine->textEditTargetReplies.answer(TextEditTarget {.editable = true, .value = "Hello"});
    selectParagraph();
    request();
    ASSERT_TRUE(app().canvasTextEditSession());

    // The new page numbers its elements afresh: "dom-2" may be another element.
    app().handleCanvasNavigationCommitted(std::string(devServer), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
    EXPECT_FALSE(app().canvasTextEditSession());
    // Closing a project sends a cancel, but a full load must not: the page that had the editor is
    // gone, and the script would run in its successor.
    EXPECT_EQ(sent(cancelScript()), 0u);
}

} // namespace
} // namespace plivar
