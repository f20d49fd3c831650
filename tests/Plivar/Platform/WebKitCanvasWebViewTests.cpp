// The parts of the WebKit canvas adapter that need no web view.
#include "Plivar/Platform/WebKitCanvasWebView.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(WebKitCanvasWebView, AllowListNamesSchemeAndHostOnly)
{
    // WebKit's patterns cannot name a port; the script guard checks it.
    EXPECT_EQ(WebKitCanvasWebView::allowListPattern("http://127.0.0.1:3000"), "http://127.0.0.1/*");
    EXPECT_EQ(WebKitCanvasWebView::allowListPattern("http://[::1]:3000"), "http://[::1]/*");
    EXPECT_EQ(WebKitCanvasWebView::allowListPattern("https://devbox.lan"), "https://devbox.lan/*");
    EXPECT_EQ(WebKitCanvasWebView::allowListPattern("about:blank"), std::nullopt);
}

TEST(WebKitCanvasWebView, GuardRunsTheScriptOnlyInTheTrustedOrigin)
{
    const std::string script = "(function () { window.__plivar = {}; })();";
    EXPECT_EQ(WebKitCanvasWebView::guardedScript(script, "http://127.0.0.1:3000"),
              "if (window.location.origin === 'http://127.0.0.1:3000') {\n" + script + "\n}\n");
}

} // namespace
} // namespace plivar
