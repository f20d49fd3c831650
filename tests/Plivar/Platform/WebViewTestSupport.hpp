#pragma once
// A real WebKit web view for GUI tests that evaluate scripts in a page.

#include "Plivar/Platform/WebKitScriptEvaluator.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <memory>
#include <string>

namespace plivar::webview_test {

// Presents a new 800×600 `window` whose only child is a new web view, and
// returns the view; destroying the window destroys the view.
inline WebKitWebView* presentWebViewWindow(GtkWindow*& window)
{
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    auto* webView = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_window_set_child(window, GTK_WIDGET(webView));
    gtk_window_present(window);
    return webView;
}

// Runs `load` and then the main loop until WebKit reports the load finished;
// false when it has not within `limit` (a hang guard, not a timing check).
template <class Load>
bool loadAndWait(WebKitWebView* webView, Load load, std::chrono::seconds limit)
{
    bool finished = false;
    const gulong handler = g_signal_connect(webView, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*>(data) = true;
        }),
        &finished);
    load();
    const bool loaded = view_test::iterateFor([&] { return finished; }, limit);
    g_signal_handler_disconnect(webView, handler);
    return loaded;
}

// Loads `html` as the page at `url`.
inline bool loadHtmlAndWait(WebKitWebView* webView, const std::string& html, const std::string& url,
                            std::chrono::seconds limit = std::chrono::seconds(90))
{
    return loadAndWait(webView, [&] { webkit_web_view_load_html(webView, html.c_str(), url.c_str()); }, limit);
}

// Loads the page at `url` from its server.
inline bool loadURIAndWait(WebKitWebView* webView, const std::string& url,
                           std::chrono::seconds limit = std::chrono::seconds(90))
{
    return loadAndWait(webView, [&] { webkit_web_view_load_uri(webView, url.c_str()); }, limit);
}

// A fixture whose cases evaluate scripts in a web view of their own: each
// test's SetUp calls presentView(), or openPage() with its page, and the
// window, the view and the evaluator are gone after every case.
class PageScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb"; }

    void presentView()
    {
        webView = presentWebViewWindow(window);
        evaluator = std::make_shared<WebKitScriptEvaluator>(webView);
    }

    void openPage(const std::string& html, const std::string& url)
    {
        presentView();
        ASSERT_TRUE(loadHtmlAndWait(webView, html, url));
    }

    void TearDown() override
    {
        evaluator.reset();
        if (window)
            gtk_window_destroy(window);
        runPendingEvents();
    }

    CanvasScriptValue evaluate(const std::string& script)
    {
        return runUntilComplete(evaluator->evaluateJavaScript(script));
    }

    GtkWindow* window = nullptr;
    WebKitWebView* webView = nullptr;
    std::shared_ptr<WebKitScriptEvaluator> evaluator;
};

} // namespace plivar::webview_test
