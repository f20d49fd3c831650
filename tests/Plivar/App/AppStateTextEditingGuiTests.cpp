// The inline text editor's hand-over of the keyboard, with the canvas a real
// web view in a window.
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Platform/WebViewTestSupport.hpp"

namespace plivar {
namespace {

using namespace app_state_test;

class AppStateTextEditingGuiTest : public AppStateEditingTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb"; }

    void TearDown() override
    {
        AppStateEditingTest::TearDown();
        if (window)
            gtk_window_destroy(window);
        runPendingEvents();
    }

    GtkWindow* window = nullptr;
};

// Asked for from a tree row or the menu, the editor opens while the keyboard
// is elsewhere. The canvas must already have it when the page opens the
// editor: a page that learns of a loss of the keyboard after its editor
// opened closes the editor, and the user's first keys close it for good.
TEST_F(AppStateTextEditingGuiTest, TheCanvasHasTheKeyboardBeforeThePageOpensItsEditor)
{
    WebKitWebView* webView = webview_test::presentWebViewWindow(window);
    auto page = std::make_shared<FakeCanvasScriptEvaluator>();
    std::optional<bool> canvasHadKeyboard;
    page->responder = [&](const FakeCanvasScriptEvaluator::Evaluation& evaluation) -> CanvasScriptResult {
        if (evaluation.script.find("beginTextEditing(") == std::string::npos)
            return CanvasScriptResult {};
        canvasHadKeyboard = gtk_window_get_focus(window) == GTK_WIDGET(webView);
        return CanvasScriptResult::success(nlohmann::json(true));
    };
    app().setCanvasWebView(webView, page);
    const TextEditTarget target {.editable = true, .value = "Hello"};
    engine->textEditTargetReplies.answer(target);
    selectParagraph();
    // The keyboard is on another widget of the window (a tree row, a field).
    gtk_window_set_focus(window, nullptr);

    app().requestCanvasTextEditing(std::nullopt);
    runPendingEvents();

    ASSERT_TRUE(canvasHadKeyboard) << "the page was never asked to open its editor";
    EXPECT_TRUE(*canvasHadKeyboard);
    EXPECT_TRUE(app().canvasTextEditSession());
    EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(webView));
}

} // namespace
} // namespace plivar
