#pragma once
// A root object whose canvas is a real web view, alone in a window: for gui
// tests of the scripts the application runs in the canvas page.

#include "AppStateTestHarness.hpp"

#include "Plivar/Platform/WebKitScriptEvaluator.hpp"
#include "Plivar/Platform/WebViewTestSupport.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace plivar {

class LiveCanvasGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb"; }

    void SetUp() override
    {
        webView = webview_test::presentWebViewWindow(window);
        evaluator = std::make_shared<WebKitScriptEvaluator>(webView);
        appState = app_e2e::makeLiveAppState(temp);
        appState->setCanvasWebView(webView, evaluator);
    }

    void TearDown() override
    {
        appState.reset();
        evaluator.reset();
        if (window)
            gtk_window_destroy(window);
        runPendingEvents();
    }

    TempDirectory temp;
    GtkWindow* window = nullptr;
    WebKitWebView* webView = nullptr;
    std::shared_ptr<WebKitScriptEvaluator> evaluator;
    std::unique_ptr<AppState> appState;
};

} // namespace plivar
