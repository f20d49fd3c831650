// Reading the page snapshot from the canvas's answer: what decodes, and every
// answer that gives no snapshot. The script itself runs against real pages
// in AppStatePageSnapshotGuiTests.
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"

namespace plivar {
namespace {

using namespace app_state_test;
using nlohmann::json;

class AppStatePageSnapshotTest : public AppStateTest {
protected:
    // The reading is driven with the fixture's clock, so waiting inside it does not depend on real
    // time.
    std::optional<UITestCanvasPageSnapshot> snapshot()
    {
        auto reading = app().uiTestCanvasPageSnapshot();
        return runUntilComplete(std::move(reading), clock);
    }

    std::shared_ptr<FakeCanvasScriptEvaluator> canvas = std::make_shared<FakeCanvasScriptEvaluator>();
};

TEST_F(AppStatePageSnapshotTest, TheScriptsAnswerIsDecoded)
{
    // Only the evaluator is set; there is no web view, since the fake answers in its place.
    app().setCanvasWebView(nullptr, canvas);
    // json(...) around a string does not parse it: the answer is a JSON string that holds the
    // record's text, and the reader has to parse that text itself.
    canvas->answerValue(AppState::uiTestCanvasPageSnapshotScript(),
                        json(R"({"href":"http://localhost:3000/login?next=%2F","pathname":"/login","title":"Sign in",)"
                             R"("headingText":"Welcome back","alertText":null,"hasEmailInput":true,)"
                             R"("hasPasswordInput":true,"hasLoginSubmit":true})"));

    const auto result = snapshot();

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (UITestCanvasPageSnapshot {
                           .href = "http://localhost:3000/login?next=%2F",
                           .pathname = "/login",
                           .title = "Sign in",
                           .headingText = "Welcome back",
                           .alertText = std::nullopt,
                           .hasEmailInput = true,
                           .hasPasswordInput = true,
                           .hasLoginSubmit = true,
                       }));
    EXPECT_TRUE(result->hasPasswordLoginForm());
    // One reading runs the script once, through the awaited kind of evaluation.
    ASSERT_EQ(canvas->evaluations().size(), 1U);
    EXPECT_EQ(canvas->evaluations()[0].kind, FakeCanvasScriptEvaluator::Kind::awaited);
}

TEST_F(AppStatePageSnapshotTest, AnythingButTheRecordsJsonTextGivesNoSnapshot)
{
    struct Case {
        std::string name;
        CanvasScriptResult answer;
    };
    // Each answer has one thing wrong. The object holds all three flags and is refused only
    // because it is not text, while "{href:" is text that does not parse. A missing flag or one of
    // the wrong type drops the whole record instead of counting as false.
    const std::vector<Case> cases {
        {"undefined", CanvasScriptResult::success(std::nullopt)},
        {"script error", CanvasScriptResult::failure("ReferenceError: document is not defined")},
        {"an object, not its text",
         CanvasScriptResult::success(json {{"hasEmailInput", false}, {"hasPasswordInput", false},
                                           {"hasLoginSubmit", false}})},
        {"a number", CanvasScriptResult::success(json(3))},
        {"not JSON", CanvasScriptResult::success(json("{href:"))},
        {"a flag missing", CanvasScriptResult::success(json(R"({"hasEmailInput":false,"hasPasswordInput":false})"))},
        {"a flag that is text",
         CanvasScriptResult::success(
             json(R"({"hasEmailInput":"no","hasPasswordInput":false,"hasLoginSubmit":false})"))},
    };
    app().setCanvasWebView(nullptr, canvas);
    for (const auto& c : cases) {
        // Names the case in a failure message, as all cases share the one assertion.
        SCOPED_TRACE(c.name);
        canvas->answer(AppState::uiTestCanvasPageSnapshotScript(), c.answer);
        EXPECT_FALSE(snapshot());
    }
}

TEST_F(AppStatePageSnapshotTest, WithoutACanvasThereIsNoSnapshot)
{
    // No canvas has been set at all at this point.
    EXPECT_FALSE(snapshot());

    // A canvas that went away again.
    auto gone = std::make_shared<FakeCanvasScriptEvaluator>();
    app().setCanvasWebView(nullptr, gone);
    // Drops the test's own pointer after the app was given the evaluator, so the app must cope
    // with one that has gone since.
    gone.reset();
    EXPECT_FALSE(snapshot());
}

TEST_F(AppStatePageSnapshotTest, MissingTextsAreAbsent)
{
    app().setCanvasWebView(nullptr, canvas);
    // The three text keys are left out altogether, where the first test gives alertText as null;
    // both read as absent. Unlike the flags, they may be missing without losing the record.
    canvas->answerValue(AppState::uiTestCanvasPageSnapshotScript(),
                        json(R"({"href":"http://localhost:3000/","pathname":"/","hasEmailInput":false,)"
                             R"("hasPasswordInput":true,"hasLoginSubmit":false})"));
    const auto result = snapshot();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->title);
    EXPECT_FALSE(result->headingText);
    EXPECT_FALSE(result->alertText);
    // A password input alone is not enough: the email input and the login submit are both false
    // here.
    EXPECT_FALSE(result->hasPasswordLoginForm());
}

} // namespace
} // namespace plivar
