#pragma once
// A root object whose canvas is a real web view, alone in a window: for gui
// tests of the scripts the application runs in the canvas page.

#include "AppStateTestHarness.hpp"

#include "Plivar/Platform/WebKitScriptEvaluator.hpp"
#include "Plivar/Platform/WebViewTestSupport.hpp"

namespace plivar {

class LiveCanvasGuiTest : public webview_test::PageScriptTest {
protected:
    void SetUp() override
    {
        presentView();
        appState = app_e2e::makeLiveAppState(temp);
        appState->setCanvasWebView(webView, evaluator);
    }

    void TearDown() override
    {
        appState.reset();
        PageScriptTest::TearDown();
    }

    TempDirectory temp;
    std::unique_ptr<AppState> appState;
};

} // namespace plivar
