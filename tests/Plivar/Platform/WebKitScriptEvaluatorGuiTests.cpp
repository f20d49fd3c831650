// Script evaluation in a real WebKitWebView: values, errors without WebKit's
// location prefix, awaited promises, and the canvas bridge against the
// embedded runtime.
#include "Plivar/Platform/WebKitScriptEvaluator.hpp"

#include "Plivar/Canvas/CanvasBridge.hpp"
#include "Plivar/Canvas/RuntimeScripts.hpp"
#include "Plivar/Platform/WebViewTestSupport.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace plivar {
namespace {

using nlohmann::json;

// Runs scripts in a real web view and checks what comes back: JSON values, error texts, settled
// promises, callbacks, reports of slow answers, and edits made through CanvasBridge. The fixture
// loads this page anew for each of its tests, and answers arrive while runUntilComplete() or
// runUntil() drives the main loop. The data-oid values are the ids handed to the bridge, and the
// title, classes and texts are compared literally, so a change to the page must be matched in the
// tests. The last test checks a plain string function and needs no page.
constexpr const char* kPage = R"(<!doctype html>
<html><head><title>Evaluator</title></head>
<body data-oid="body-1">
  <main data-oid="main-1" class="p-4">
    <h1 data-oid="h1-1" class="text-xl font-bold">Hello</h1>
    <p data-oid="p-1">Body text</p>
  </main>
</body></html>)";

class WebKitScriptEvaluatorGuiTests : public webview_test::PageScriptTest {
protected:
    // A fatal assertion inside openPage() only returns from openPage(). The wrapper makes SetUp
    // fail as well, so the test body does not run on a page that never loaded.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openPage(kPage, "http://localhost/canvas-test")); }

    std::string errorOf(Task<CanvasScriptValue> task)
    {
        // runUntilComplete() rethrows what the task threw. Only CanvasScriptError is caught;
        // another exception type leaves this function and fails the test.
        try {
            runUntilComplete(std::move(task));
        } catch (const CanvasScriptError& error) {
            return error.what();
        }
        ADD_FAILURE() << "expected a CanvasScriptError";
        return {};
    }
};

TEST_F(WebKitScriptEvaluatorGuiTests, ResultsArriveAsJson)
{
    EXPECT_EQ(evaluate("1 + 2"), json(3));
    EXPECT_EQ(evaluate("0.5"), json(0.5));
    EXPECT_EQ(evaluate("document.title"), json("Evaluator"));
    EXPECT_EQ(evaluate("document.querySelector('h1').className"), json("text-xl font-bold"));
    // The outer parentheses make the braces an object literal; at the start of a statement they
    // would open a block.
    EXPECT_EQ(evaluate("({list: [1, 'two', null], flag: true, text: 'it\\'s'})"),
        json::parse(R"({"list":[1,"two",null],"flag":true,"text":"it's"})"));
    // A null result is a JSON value, while undefined means no value at all. A lone var declaration
    // has no value either.
    EXPECT_EQ(evaluate("null"), json(nullptr));
    EXPECT_EQ(evaluate("undefined"), std::nullopt);
    EXPECT_EQ(evaluate("var declared = 1;"), std::nullopt);
    // The last statement's value is the script's result.
    EXPECT_EQ(evaluate("var a = 2; a * 21"), json(42));
}

TEST_F(WebKitScriptEvaluatorGuiTests, ErrorsLoseWebKitsLocationPrefix)
{
    EXPECT_EQ(errorOf(evaluator->evaluateJavaScript("throw new TypeError('boom')")), "TypeError: boom");
    // The wording after the error's type is the JavaScript engine's own, so this line depends on
    // WebKit's phrasing.
    EXPECT_EQ(errorOf(evaluator->evaluateJavaScript("missingVariable + 1")),
        "ReferenceError: Can't find variable: missingVariable");
    EXPECT_EQ(errorOf(evaluator->callAsyncJavaScript("throw new Error('in body');")), "Error: in body");
}

TEST_F(WebKitScriptEvaluatorGuiTests, AsyncFunctionsAwaitTheReturnedPromise)
{
    EXPECT_EQ(runUntilComplete(evaluator->callAsyncJavaScript(
                  "return new Promise(resolve => setTimeout(() => resolve({settled: true}), 20));")),
        json::parse(R"({"settled":true})"));
    EXPECT_EQ(runUntilComplete(evaluator->callAsyncJavaScript("return 7;")), json(7));
    // The script is a function body here, so without a return its result is undefined, although
    // evaluate() would give the title for the same text.
    EXPECT_EQ(runUntilComplete(evaluator->callAsyncJavaScript("document.title;")), std::nullopt);
    const std::string rejection = errorOf(evaluator->callAsyncJavaScript(
        "return new Promise((resolve, reject) => setTimeout(() => reject(new Error('nope')), 10));"));
    EXPECT_NE(rejection.find("nope"), std::string::npos) << rejection;
}

TEST_F(WebKitScriptEvaluatorGuiTests, CompletionsReceiveTheValueOrTheErrorAfterTheCallReturns)
{
    std::optional<CanvasScriptResult> value;
    std::optional<CanvasScriptResult> failure;
    // The callbacks write to locals by reference, so the loop below must run until both have
    // answered before the test may end.
    evaluator->evaluateJavaScript("'done'", [&](const CanvasScriptResult& result) { value = result; });
    evaluator->evaluateJavaScript("throw new RangeError('far')", [&](const CanvasScriptResult& result) {
        failure = result;
    });
    // A completion is not called from within evaluateJavaScript() itself; it waits for the main
    // loop.
    EXPECT_FALSE(value.has_value());
    runUntil([&] { return value.has_value() && failure.has_value(); });
    EXPECT_EQ(*value, CanvasScriptResult::success(json("done")));
    EXPECT_EQ(*failure, CanvasScriptResult::failure("RangeError: far"));
}

TEST_F(WebKitScriptEvaluatorGuiTests, FireAndForgetEvaluationsRunInOrder)
{
    // Nothing waits for these two calls. Were the second to run first, push would throw on the
    // missing array and the log would end up as just ['first'].
    evaluator->evaluateJavaScript("window.log = ['first']", CanvasScriptCompletion{});
    evaluator->evaluateJavaScript("window.log.push('second')", CanvasScriptCompletion{});
    EXPECT_EQ(evaluate("window.log"), json::parse(R"(["first","second"])"));
}

TEST_F(WebKitScriptEvaluatorGuiTests, AGoneWebViewFailsInsteadOfCrashing)
{
    // Clearing the fixture's pointer keeps TearDown from destroying the window a second time.
    gtk_window_destroy(std::exchange(window, nullptr));
    runUntil([&] { return evaluator->webView() == nullptr; });

    EXPECT_EQ(errorOf(evaluator->evaluateJavaScript("1")), "The canvas web view is gone");
    EXPECT_EQ(errorOf(evaluator->callAsyncJavaScript("return 1;")), "The canvas web view is gone");
    // An empty completion must be accepted on the failure path too, where there is nobody to tell.
    evaluator->evaluateJavaScript("1", CanvasScriptCompletion{});
    std::optional<CanvasScriptResult> result;
    evaluator->evaluateJavaScript("1", [&](const CanvasScriptResult& answer) { result = answer; });
    runUntil([&] { return result.has_value(); });
    EXPECT_TRUE(result->failed());
}

TEST_F(WebKitScriptEvaluatorGuiTests, AnAwaitedScriptThatNeverAnswersIsReportedOnceWithItsHead)
{
    // The watch's time is the test's: a loaded machine may take long over any
    // evaluation, which the watch would then rightly report.
    using namespace std::chrono_literals;
    ManualClock clock;
    ScopedClock scoped(clock);
    std::vector<std::string> reports;
    evaluator->reportSlowAnswers(20s, [&](const std::string& scriptHead) { reports.push_back(scriptHead); });

    // Answered: nothing to report, however long afterwards.
    EXPECT_EQ(evaluate("1 + 2"), json(3));
    EXPECT_EQ(runUntilComplete(evaluator->callAsyncJavaScript("return 4;")), json(4));
    // Three times the limit passes, so a timer left over from either answered call would fire and
    // show up in the reports.
    clock.advance(60s);
    runPendingEvents();
    EXPECT_TRUE(reports.empty());

    // The promise never settles. The script is 236 characters long, so the 120 expected in the
    // report, 32 of code and 88 of the filler, show that it is cut.
    const std::string waiting = "return new Promise(() => {}) /* " + std::string(200, 'x') + " */;";
    TaskHandle awaiting;
    // The body is a by-value parameter and so lives in the coroutine frame; the lambda itself is a
    // temporary that is gone after this statement.
    awaiting.start([](WebKitScriptEvaluator& evaluator, std::string body) -> Task<void> {
        auto evaluation = evaluator.callAsyncJavaScript(std::move(body));
        co_await std::move(evaluation);
    }(*evaluator, waiting));
    // The clock may move only once the watch has set its timer; time advanced earlier would not
    // count towards the limit.
    ASSERT_TRUE(view_test::iterateFor([&] { return clock.pendingTimerCount() > 0; }, 60s));
    clock.advance(19s);
    runPendingEvents();
    EXPECT_TRUE(reports.empty());
    // 19 s and 1 s make exactly the 20 s limit, which is already enough for a report.
    clock.advance(1s);
    runPendingEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front(), waiting.substr(0, 120));
    // Once, however long it goes on waiting.
    clock.advance(120s);
    runPendingEvents();
    EXPECT_EQ(reports.size(), 1u);

    // The watch ends with the evaluation it watched.
    awaiting.cancel();
    ASSERT_TRUE(view_test::iterateFor([&] { return clock.pendingTimerCount() == 0; }, 60s));
}

TEST_F(WebKitScriptEvaluatorGuiTests, BridgeDrivesTheEmbeddedRuntime)
{
    const std::string runtime(runtimeScript());
    evaluator->evaluateJavaScript(runtime, CanvasScriptCompletion{});
    // This also waits for the runtime, since evaluations run in order; the bridge calls below rely
    // on window.__plivar being there.
    ASSERT_EQ(evaluate("typeof window.__plivar"), json("object"));

    CanvasBridge bridge;
    bridge.attach(evaluator);

    EXPECT_EQ(runUntilComplete(bridge.undo()), std::nullopt) << "an empty history answers null";
    EXPECT_EQ(runUntilComplete(bridge.className("h1-1")), "text-xl font-bold");
    EXPECT_EQ(runUntilComplete(bridge.className("no-such-oid")), std::nullopt);

    // Quotes and brackets in the class name show that the bridge passes it into the script
    // unaltered. The call returns nothing to await; the read that follows sees the edit because it
    // runs later.
    bridge.setClassName("h1-1", "text-['x'] italic");
    EXPECT_EQ(runUntilComplete(bridge.className("h1-1")), "text-['x'] italic");
    EXPECT_EQ(runUntilComplete(bridge.undo()), (CanvasEditHistoryResult{true, "classEdit"}));
    // Reading the class back shows that undo changed the page and did not merely report that it
    // had.
    EXPECT_EQ(runUntilComplete(bridge.className("h1-1")), "text-xl font-bold");
    EXPECT_EQ(runUntilComplete(bridge.redo()), (CanvasEditHistoryResult{true, "classEdit"}));

    // The payload holds the tag, the class and the text; the paragraph has no class, hence the
    // empty string.
    EXPECT_EQ(runUntilComplete(bridge.copyElement("p-1")), (CanvasCopyPayload{"p", "", "Body text"}));

    bridge.insertElement("div", "main-1", std::nullopt, "inserted", "insert-1");
    EXPECT_EQ(evaluate("document.querySelectorAll('main > div.inserted').length"), json(1));
    bridge.removeInsertedPlaceholders("insert-1");
    EXPECT_EQ(evaluate("document.querySelectorAll('main > div.inserted').length"), json(0));

    // The runtime's warm-up answers a promise, which a plain evaluation
    // cannot return; the bridge awaits it and gets the settled Boolean. A
    // route not seen before is prefetched, so the answer is true.
    EXPECT_EQ(errorOf(evaluator->evaluateJavaScript("window.__plivar.warmRoutes(['/about'])")),
        "Unsupported result type");
    // The route must differ from the '/about' used above, which the runtime has already been
    // given; a repeated one would not count as new.
    EXPECT_TRUE(runUntilComplete(bridge.warmRoutes({"/contact"})));
    // One request per route: no prefetch hint beside it.
    EXPECT_EQ(evaluate("document.querySelectorAll('link[rel=prefetch]').length"), json(0));

    // Provisional rules style the page at once.
    bridge.applyProvisionalStyles(".plivar-probe { color: rgb(1, 2, 3); }");
    // The function keeps its names out of the page's globals. The colour is read while the probe
    // is attached, because a detached element has no computed style, and the probe is then
    // removed.
    EXPECT_EQ(evaluate("(() => { const p = document.createElement('p'); p.className = 'plivar-probe';"
                       " document.body.append(p); const color = getComputedStyle(p).color; p.remove();"
                       " return color; })()"),
              json("rgb(1, 2, 3)"));
}

TEST(WebKitScriptEvaluatorTests, StripErrorLocationRemovesOnlyTheLeadingLocation)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // A location ends at the first line and column pair followed by a colon and a space. In
    // ':3000:1:5: ' the port is therefore not taken for the line, and the message 'time 10:30:00:
    // late' keeps its clock time. The URL may be empty, and text without a location stays as it
    // is.
    const Case cases[] = {
        {"http://localhost:3000/about:12:5: TypeError: x is null", "TypeError: x is null"},
        {"http://localhost:3000:1:5: Error: a", "Error: a"},
        {":1:1: SyntaxError: Unexpected token ')'", "SyntaxError: Unexpected token ')'"},
        {"about:blank:1:15: Error: time 10:30:00: late", "Error: time 10:30:00: late"},
        {"Unsupported result type", "Unsupported result type"},
        {"", ""},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(WebKitScriptEvaluator::stripErrorLocation(testCase.input), testCase.expected) << testCase.input;
}

} // namespace
} // namespace plivar
