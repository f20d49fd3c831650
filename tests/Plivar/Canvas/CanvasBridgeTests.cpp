/*
 * Exercises the bridge between the app and the script runtime in the canvas page, against a fake
 * evaluator that records scripts and plays back prepared answers. Commands go out either without
 * waiting, as an awaited expression, or as the body of an async function, and the fake keeps these
 * kinds apart. Awaited answers are decoded strictly: an unexpected type, an error or a missing
 * page becomes the operation's default. The bridge refers to the page only weakly, and a class
 * change may be held back briefly so that it leaves together with its styles.
 */
#include "Plivar/Canvas/CanvasBridge.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace plivar {
namespace {

using Kind = FakeCanvasScriptEvaluator::Kind;
using nlohmann::json;

class CanvasBridgeTests : public ::testing::Test {
protected:
    void SetUp() override { bridge.attach(page); }
    // Runs what is still queued while the page and the bridge exist, since fixture members are
    // destroyed only after this returns.
    void TearDown() override { runPendingEvents(); }

    // Kept as the concrete fake so that tests can prepare answers. It is the fixture's owning
    // reference, so resetting it is how a test closes the page.
    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    CanvasBridge bridge;
};

TEST_F(CanvasBridgeTests, FireAndForgetOperationsSendTheirCommandsInOrder)
{
    struct Case {
        std::function<void(CanvasBridging&)> call;
        std::string script;
    };
    // Absent arguments are not all sent alike. In insertElement an absent third argument becomes
    // null because its position must be kept, the fourth becomes undefined, and the fifth is left
    // out. getDomTree and removeInsertedPlaceholders drop their only argument altogether.
    const std::vector<Case> cases = {
        {[](auto& b) { b.prefetchRoutes({"/", "/a"}); }, "window.__plivar?.prefetchRoutes(['/', '/a'])"},
        {[](auto& b) { b.selectElement("dom-7"); }, "window.__plivar?.selectElement('dom-7')"},
        {[](auto& b) { b.scrollToElement("dom-7"); }, "window.__plivar?.scrollToElement('dom-7')"},
        {[](auto& b) { b.getDomTree("move-1"); }, "window.__plivar?.getDomTree('move-1')"},
        {[](auto& b) { b.getDomTree(std::nullopt); }, "window.__plivar?.getDomTree()"},
        {[](auto& b) { b.setMode(true); }, "window.__plivar?.setMode('interactive')"},
        {[](auto& b) { b.setMode(false); }, "window.__plivar?.setMode('edit')"},
        {[](auto& b) { b.setClassName("dom-1", "p-2"); }, "window.__plivar?.setClassName('dom-1', 'p-2')"},
        {[](auto& b) { b.deleteElement("dom-1"); }, "window.__plivar?.deleteElement('dom-1')"},
        {[](auto& b) { b.insertElement("div", "dom-3", std::nullopt, std::nullopt, std::nullopt); },
            "window.__plivar?.insertElement('div', 'dom-3', null, undefined)"},
        {[](auto& b) { b.insertElement("p", "dom-3", "dom-4", "m-1", "insert-9"); },
            "window.__plivar?.insertElement('p', 'dom-3', 'dom-4', 'm-1', 'insert-9')"},
        {[](auto& b) { b.removeInsertedPlaceholders("insert-9"); },
            "window.__plivar?.removeInsertedPlaceholders('insert-9')"},
        {[](auto& b) { b.removeInsertedPlaceholders(std::nullopt); },
            "window.__plivar?.removeInsertedPlaceholders()"},
        {[](auto& b) { b.startOptimisticMove("dom-1", "dom-2", std::nullopt, "move-2"); },
            "window.__plivar?.startOptimisticMove('dom-1', 'dom-2', null, 'move-2')"},
        {[](auto& b) { b.clearUndoHistory(); }, "window.__plivar?.clearUndoHistory()"},
        {[](auto& b) { b.cancelTextEditing(); }, "window.__plivar?.cancelTextEditing()"},
        {[](auto& b) { b.previewStyle("dom-1", "opacity", "0.55"); },
            "window.__plivar?.previewStyle('dom-1', 'opacity', '0.55')"},
        {[](auto& b) { b.clearStylePreviews(); }, "window.__plivar?.clearStylePreviews()"},
    };
    std::vector<std::string> expected;
    for (const auto& testCase : cases) {
        testCase.call(bridge);
        expected.push_back(testCase.script);
    }
    // A single comparison after all calls checks the order as well as the text.
    EXPECT_EQ(page->scripts(Kind::fireAndForget), expected);
    EXPECT_EQ(page->evaluations().size(), expected.size()) << "fire and forget must not wait for results";
}

TEST_F(CanvasBridgeTests, AClassChangeHeldForItsStylesGoesWithThemOrKeepsItsPlaceInTheOrder)
{
    ManualClock clock;
    // Makes the waiting time depend on the manual clock, so the test can stop one millisecond
    // before the limit without sleeping.
    ScopedClock useManualClock {clock};
    TempDirectory logDirectory;
    // The logger is pointed at a file in the temporary directory, which is read back at the end to
    // see why each change was sent.
    ChaosDiagnosticsLogger diagnostics {Environment {{"PLIVAR_UI_TEST_APP_LOG", logDirectory.filePath("log.jsonl")}}};
    // Hides the fixture's bridge on purpose: this one writes diagnostics, and both are attached to
    // the same page.
    CanvasBridge bridge {diagnostics};
    bridge.attach(page);
    const auto classes = [](const std::string& domId, const std::string& className) {
        return CanvasCommand::setClassName(domId, className).script();
    };
    const auto styles = [](const std::string& css) { return CanvasCommand::applyProvisionalStyles(css).script(); };

    // Nothing reaches the page yet, because the change waits for the styles that belong to it.
    bridge.setClassNameBeforeItsStyles("dom-1", "text-lime-600");
    EXPECT_TRUE(page->evaluations().empty());
    // Another command may not overtake the held change, so the change for dom-1 is sent first and
    // this one after it.
    bridge.selectElement("dom-2");
    bridge.setClassNameBeforeItsStyles("dom-2", "m-1");
    // Only one change is held at a time. Holding this one sends "m-1" on its own first.
    bridge.setClassNameBeforeItsStyles("dom-2", "m-2");
    // The styles arrive while "m-2" is held, so both go in one script, joined by a semicolon, and
    // the page gets them in a single evaluation.
    bridge.applyProvisionalStyles(".m-2{}");
    // Nothing is held any more, so these styles go out alone.
    bridge.applyProvisionalStyles(".late{}");
    bridge.setClassNameBeforeItsStyles("dom-3", "p-1");
    // Empty styles mean that there is nothing to wait for: the held class change leaves at once
    // and no styles command is sent.
    bridge.applyProvisionalStyles("");
    bridge.setClassNameBeforeItsStyles("dom-4", "p-3");
    runPendingEvents();
    // One millisecond short of the limit. Six scripts have gone so far: two up to the selection,
    // then "m-1", "m-2" with its styles, the late styles, and "p-1".
    clock.advance(CanvasBridge::kStylesWait - std::chrono::milliseconds(1));
    runPendingEvents();
    EXPECT_EQ(page->evaluations().size(), 6u) << "held for the wait";
    // Reaches the limit exactly, which is enough to send "p-3" without styles.
    clock.advance(std::chrono::milliseconds(1));
    runPendingEvents();

    EXPECT_EQ(page->scripts(Kind::fireAndForget), (std::vector<std::string> {
        classes("dom-1", "text-lime-600"),
        "window.__plivar?.selectElement('dom-2')",
        classes("dom-2", "m-1"),
        classes("dom-2", "m-2") + "; " + styles(".m-2{}"),
        styles(".late{}"),
        classes("dom-3", "p-1"),
        classes("dom-4", "p-3"),
    }));

    // How each held change left, as a latency bench counts the edits painted once.
    std::vector<std::pair<std::string, std::string>> sent;
    // A missing log reads as empty text, so the comparison below fails with a clear difference
    // instead of an error here.
    std::istringstream lines(readTextFileIfPresent(logDirectory.filePath("log.jsonl")).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto event = json::parse(line);
        // Other events may share the log and are skipped. Both metadata values are strings, so the
        // flag is compared as "true" or "false".
        if (event.at("category") == "canvas.class-change.sent")
            sent.emplace_back(event.at("metadata").at("withStyles"), event.at("metadata").at("cause"));
    }
    // One entry for each of the five held changes, in the order they left. Only "m-2" was joined
    // by its styles.
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>> {
        {"false", "next-command"},
        {"false", "next-command"},
        {"true", "styles"},
        {"false", "no-styles"},
        {"false", "frame-passed"},
    }));
}

// Style previews are the exception to the ordering rule. They overtake the held class change,
// which therefore can still leave in one script with its styles.
TEST_F(CanvasBridgeTests, AStylePreviewLeavesAHeldClassChangeWaitingForItsStyles)
{
    ManualClock clock;
    // The clock is never advanced, so the wait cannot run out and send the class change early.
    ScopedClock useManualClock {clock};
    bridge.setClassNameBeforeItsStyles("dom-1", "opacity-50");
    bridge.previewStyle("dom-2", "color", "#ff0000");
    bridge.clearStylePreviews();
    bridge.applyProvisionalStyles(".opacity-50{}");
    runPendingEvents();
    EXPECT_EQ(page->scripts(Kind::fireAndForget), (std::vector<std::string> {
        CanvasCommand::previewStyle("dom-2", "color", "#ff0000").script(),
        CanvasCommand::clearStylePreviews().script(),
        CanvasCommand::setClassName("dom-1", "opacity-50").script() + "; "
            + CanvasCommand::applyProvisionalStyles(".opacity-50{}").script(),
    }));
}

// With an empty list there is nothing to ask of the page, so not even a call with an empty array
// is sent.
TEST_F(CanvasBridgeTests, PrefetchOfNoRoutesSendsNothing)
{
    bridge.prefetchRoutes({});
    EXPECT_TRUE(page->evaluations().empty());
}

TEST_F(CanvasBridgeTests, BeginTextEditingCountsOnlyABooleanTrue)
{
    // The script contains a backslash before the apostrophe: the bridge has to escape text that
    // goes inside a single-quoted literal.
    const std::string script = "window.__plivar?.beginTextEditing('dom-1', 'It\\'s')";
    struct Case {
        const char* name;
        CanvasScriptResult answer;
        bool expected;
    };
    // The text "true" and the number 1 are truthy in JavaScript but do not count. An undefined
    // result, as when the runtime is not there, is a success without a value and reads as false.
    const std::vector<Case> cases = {
        {"true", CanvasScriptResult::success(json(true)), true},
        {"false", CanvasScriptResult::success(json(false)), false},
        {"string", CanvasScriptResult::success(json("true")), false},
        {"number", CanvasScriptResult::success(json(1)), false},
        {"undefined", CanvasScriptResult::success(std::nullopt), false},
        {"error", CanvasScriptResult::failure("TypeError: boom"), false},
    };
    for (const auto& testCase : cases) {
        page->answer(script, testCase.answer);
        EXPECT_EQ(runUntilComplete(bridge.beginTextEditing("dom-1", "It's")), testCase.expected) << testCase.name;
    }
    // One awaited evaluation for each case also shows that a bad answer is not tried again.
    EXPECT_EQ(page->scripts(Kind::awaited), std::vector<std::string>(cases.size(), script));
}

TEST_F(CanvasBridgeTests, ClassNameCountsOnlyAString)
{
    const std::string script = "window.__plivar?.className('dom-1')";
    struct Case {
        const char* name;
        CanvasScriptResult answer;
        std::optional<std::string> expected;
    };
    // An empty string is a real answer, an element without classes, and must stay distinct from no
    // answer. Null, a number, undefined and an error all become no answer.
    const std::vector<Case> cases = {
        {"classes", CanvasScriptResult::success(json("p-4 flex")), "p-4 flex"},
        {"emptyClass", CanvasScriptResult::success(json("")), ""},
        {"noElement", CanvasScriptResult::success(json(nullptr)), std::nullopt},
        {"number", CanvasScriptResult::success(json(3)), std::nullopt},
        {"undefined", CanvasScriptResult::success(std::nullopt), std::nullopt},
        {"error", CanvasScriptResult::failure("ReferenceError"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        page->answer(script, testCase.answer);
        EXPECT_EQ(runUntilComplete(bridge.className("dom-1")), testCase.expected) << testCase.name;
    }
}

TEST_F(CanvasBridgeTests, WarmRoutesAwaitsTheRuntimesPromise)
{
    // This is a function body, hence the return. It runs as an async function so that the promise
    // from the runtime is awaited; a plain expression would hand back the promise itself.
    const std::string body = "return window.__plivar?.warmRoutes(['/', '/docs']);";
    page->answerValue(body, true);
    EXPECT_TRUE(runUntilComplete(bridge.warmRoutes({"/", "/docs"})));
    EXPECT_EQ(page->scripts(Kind::asyncFunction), std::vector<std::string>{body});

    // Preparing the same script again replaces its earlier answer. Text, an error and undefined
    // all give false, as only a boolean true confirms the warming.
    page->answerValue(body, "yes");
    EXPECT_FALSE(runUntilComplete(bridge.warmRoutes({"/", "/docs"})));
    page->answerError(body, "Error: runtime threw");
    EXPECT_FALSE(runUntilComplete(bridge.warmRoutes({"/", "/docs"})));
    page->answer(body, CanvasScriptResult::success(std::nullopt));
    EXPECT_FALSE(runUntilComplete(bridge.warmRoutes({"/", "/docs"})));
}

TEST_F(CanvasBridgeTests, CopyElementDecodesTheJsonAnswer)
{
    // The page turns the object into text and the bridge parses that text, so a good answer is a
    // string that contains JSON.
    const std::string script = "JSON.stringify(window.__plivar?.copyElement('dom-2'))";
    struct Case {
        const char* name;
        CanvasScriptResult answer;
        std::optional<CanvasCopyPayload> expected;
    };
    // All three fields must be strings or the whole payload is dropped, with no partial result.
    // Additional fields such as innerHTML are ignored. An unknown element gives the text "null",
    // while stringifying undefined gives undefined, which is the case without a runtime. An object
    // that was not turned into text is refused too.
    const std::vector<Case> cases = {
        {"payload",
            CanvasScriptResult::success(
                json(R"({"tag":"button","className":"px-2","textContent":"Go","innerHTML":"<b>Go</b>"})")),
            CanvasCopyPayload{"button", "px-2", "Go"}},
        {"emptyClass", CanvasScriptResult::success(json(R"({"tag":"p","className":"","textContent":""})")),
            CanvasCopyPayload{"p", "", ""}},
        {"unknownElement", CanvasScriptResult::success(json("null")), std::nullopt},
        {"missingField", CanvasScriptResult::success(json(R"({"tag":"p","className":""})")), std::nullopt},
        {"nullField", CanvasScriptResult::success(json(R"({"tag":"p","className":null,"textContent":""})")),
            std::nullopt},
        {"malformed", CanvasScriptResult::success(json("{")), std::nullopt},
        {"notAString", CanvasScriptResult::success(json::object({{"tag", "p"}})), std::nullopt},
        {"noRuntime", CanvasScriptResult::success(std::nullopt), std::nullopt},
        {"error", CanvasScriptResult::failure("SyntaxError"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        page->answer(script, testCase.answer);
        EXPECT_EQ(runUntilComplete(bridge.copyElement("dom-2")), testCase.expected) << testCase.name;
    }
    EXPECT_EQ(page->scripts(Kind::awaited), std::vector<std::string>(cases.size(), script));
}

TEST_F(CanvasBridgeTests, UndoAndRedoDecodeTheHistoryAnswer)
{
    const std::string undoScript = "JSON.stringify(window.__plivar?.undo())";
    const std::string redoScript = "JSON.stringify(window.__plivar?.redo())";

    page->answerValue(undoScript, R"({"success":true,"type":"classEdit"})");
    // An unsuccessful redo is still an answer and keeps its type. Only an answer that cannot be
    // decoded becomes empty.
    page->answerValue(redoScript, R"({"success":false,"type":"move"})");
    EXPECT_EQ(runUntilComplete(bridge.undo()), (CanvasEditHistoryResult{true, "classEdit"}));
    EXPECT_EQ(runUntilComplete(bridge.redo()), (CanvasEditHistoryResult{false, "move"}));

    // An empty stack: the runtime answers null, whose JSON text is "null".
    page->answerValue(undoScript, "null");
    EXPECT_EQ(runUntilComplete(bridge.undo()), std::nullopt);
    // The success field has to be a boolean, so a text there makes the whole result empty.
    page->answerValue(redoScript, R"({"success":"yes","type":"move"})");
    EXPECT_EQ(runUntilComplete(bridge.redo()), std::nullopt);
    page->answerError(undoScript, "TypeError");
    EXPECT_EQ(runUntilComplete(bridge.undo()), std::nullopt);
}

TEST_F(CanvasBridgeTests, AbortOptimisticMoveWaitsForTheEvaluationAndIgnoresItsOutcome)
{
    // The fake now keeps its answers back until they are released, which makes the time between
    // asking and answering visible.
    page->holdAnswers = true;
    bool finished = false;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame. It
    // needs a named variable that lives as long as the task; a temporary would leave the
    // references dangling.
    auto abort = [&]() -> Task<void> {
        co_await bridge.abortOptimisticMove();
        finished = true;
    };
    TaskHandle handle;
    handle.start(abort());
    runPendingEvents();
    // The script has been sent but its answer is held, so the caller must still be suspended.
    EXPECT_FALSE(finished);
    EXPECT_EQ(page->scripts(Kind::awaited), std::vector<std::string>{"window.__plivar?.abortOptimisticMove()"});

    // The prepared answer is an error. The flag is set only if the await returns normally, so
    // reaching it proves that the error was not passed on.
    page->answerError("window.__plivar?.abortOptimisticMove()", "ignored");
    EXPECT_EQ(page->releaseHeldAnswers(), 1u);
    runUntil([&] { return finished; });
}

TEST_F(CanvasBridgeTests, WithoutAPageEveryOperationAnswersItsDefault)
{
    // Never attached to a page. Calls without a result do nothing, and awaited ones still
    // complete, so callers need no check of their own.
    CanvasBridge detached;
    detached.selectElement("dom-1");
    detached.prefetchRoutes({"/"});
    EXPECT_FALSE(runUntilComplete(detached.beginTextEditing("dom-1", "x")));
    EXPECT_FALSE(runUntilComplete(detached.warmRoutes({"/"})));
    EXPECT_EQ(runUntilComplete(detached.className("dom-1")), std::nullopt);
    EXPECT_EQ(runUntilComplete(detached.copyElement("dom-1")), std::nullopt);
    EXPECT_EQ(runUntilComplete(detached.undo()), std::nullopt);
    EXPECT_EQ(runUntilComplete(detached.redo()), std::nullopt);
    runUntilComplete(detached.abortOptimisticMove());
    EXPECT_EQ(detached.evaluator(), nullptr);
    EXPECT_TRUE(page->evaluations().empty()) << "the fixture's page belongs to another bridge";
}

TEST_F(CanvasBridgeTests, AReleasedPageIsNotKeptAlive)
{
    std::weak_ptr<FakeCanvasScriptEvaluator> watched = page;
    // Drops the fixture's reference. If the bridge held a strong one, the page would live on and
    // the next check would fail.
    page.reset();
    EXPECT_TRUE(watched.expired()) << "the bridge must hold the page weakly";
    EXPECT_EQ(bridge.evaluator(), nullptr);

    // Calls made after the page has gone must do nothing and answer their defaults, the same as
    // with no page attached.
    bridge.setMode(true);
    bridge.getDomTree(std::nullopt);
    EXPECT_EQ(runUntilComplete(bridge.undo()), std::nullopt);
    EXPECT_FALSE(runUntilComplete(bridge.beginTextEditing("dom-1", "x")));
}

TEST_F(CanvasBridgeTests, APageReleasedDuringAnEvaluationLivesUntilItAnswers)
{
    page->holdAnswers = true;
    page->answerValue("window.__plivar?.className('dom-1')", "grid");
    // The outer optional says whether the read has finished and the inner one is the class name,
    // so a finished read without a name can be told from one still waiting.
    std::optional<std::optional<std::string>> answer;
    auto read = [&]() -> Task<void> { answer = co_await bridge.className("dom-1"); };
    TaskHandle handle;
    handle.start(read());
    runPendingEvents();

    std::weak_ptr<FakeCanvasScriptEvaluator> watched = page;
    // The shared pointer is about to be reset, so the held answer can only be released through a
    // plain one. It is valid just as long as the evaluation in flight keeps the page alive.
    auto* raw = page.get();
    page.reset();
    EXPECT_FALSE(watched.expired()) << "the evaluation in flight holds the page";
    raw->releaseHeldAnswers();
    runUntil([&] { return answer.has_value(); });
    EXPECT_EQ(*answer, "grid");
    // Lets the finished evaluation let go of its reference before the page is expected to be gone.
    runPendingEvents();
    EXPECT_TRUE(watched.expired());
}

TEST_F(CanvasBridgeTests, CancellingTheCallerIsNotSwallowedAsADefaultAnswer)
{
    page->holdAnswers = true;
    bool cancelled = false;
    bool answered = false;
    auto edit = [&]() -> Task<void> {
        // Cancellation has to arrive as an exception. If the bridge treated it like a failed
        // script, the caller would see false and carry on with its work.
        try {
            co_await bridge.beginTextEditing("dom-1", "x");
            answered = true;
        } catch (const TaskCancelled&) {
            cancelled = true;
            // Thrown again so that the task itself ends as cancelled and not as completed.
            throw;
        }
    };
    TaskHandle handle;
    handle.start(edit());
    runPendingEvents();
    // The answer is still held, so the cancellation reaches the caller in the middle of its wait.
    handle.cancel();
    runUntil([&] { return cancelled; });
    EXPECT_FALSE(answered);
    // The late answer is delivered after its caller has gone, and the queued work is run in
    // TearDown.
    page->releaseHeldAnswers();
}

} // namespace
} // namespace plivar
