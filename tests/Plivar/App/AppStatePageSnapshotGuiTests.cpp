// The page snapshot's script in a real web view: trimmed texts, the first
// heading of either level, the first alert with text, and the sign-in form.
#include "LiveCanvasGuiTest.hpp"

#include "Plivar/Automation/PreviewSignIn.hpp"

namespace plivar {
namespace {

class AppStatePageSnapshotGuiTest : public LiveCanvasGuiTest {
protected:
    // The body brings its own head and body elements. ASSERT_TRUE leaves only this helper when the
    // load fails, not the calling test. The URL is the page's address, from which href and
    // pathname are read.
    void load(const std::string& body, const std::string& url)
    {
        ASSERT_TRUE(webview_test::loadHtmlAndWait(webView, "<!doctype html><html>" + body + "</html>", url));
    }

    std::optional<UITestCanvasPageSnapshot> snapshot()
    {
        return runUntilComplete(appState->previewSignIn().canvasPageSnapshot());
    }
};

TEST_F(AppStatePageSnapshotGuiTest, ASignInPage)
{
    // The h2 stands before the h1, so document order decides and "Plans" wins. The first alert is
    // blank and is passed over for the second, and "SIGN IN" shows that the button's letter case
    // does not matter.
    load(R"(<head><title>   </title></head><body>
        <h2> Plans </h2><h1>Pricing</h1>
        <div role="alert">   </div><p role="alert">
          Invalid password </p>
        <form><input type="email"><input type="password"><button type="submit">SIGN IN</button></form>
        </body>)",
         "http://localhost/login?next=%2Fpricing");

    const auto result = snapshot();

    ASSERT_TRUE(result);
    // The pathname drops the query that href keeps, and a title of nothing but spaces counts as
    // none.
    EXPECT_EQ(*result, (UITestCanvasPageSnapshot {
                           .href = "http://localhost/login?next=%2Fpricing",
                           .pathname = "/login",
                           .title = std::nullopt,
                           .headingText = "Plans",
                           .alertText = "Invalid password",
                           .hasEmailInput = true,
                           .hasPasswordInput = true,
                           .hasLoginSubmit = true,
                       }));
    EXPECT_TRUE(result->hasPasswordLoginForm());
}

TEST_F(AppStatePageSnapshotGuiTest, APageWithoutASignInForm)
{
    // A blank first heading is not passed over as a blank alert is: headingText stays empty
    // despite the h2. A text input named "password" is no password input. The submit button stands
    // outside a form and "Sign in" is not of type submit, so hasLoginSubmit is false.
    load(R"(<head><title> Dashboard </title></head><body>
        <h1>  </h1><h2>Later heading</h2>
        <input type="email"><input type="text" name="password">
        <button type="submit">Log in</button><button type="button">Sign in</button>
        </body>)",
         "http://localhost/dashboard/");

    const auto result = snapshot();

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (UITestCanvasPageSnapshot {
                           .href = "http://localhost/dashboard/",
                           .pathname = "/dashboard/",
                           .title = "Dashboard",
                           .headingText = std::nullopt,
                           .alertText = std::nullopt,
                           .hasEmailInput = true,
                           .hasPasswordInput = false,
                           .hasLoginSubmit = false,
                       }));
}

TEST_F(AppStatePageSnapshotGuiTest, NoCanvasNoSnapshot)
{
    // Takes away both the web view and its script evaluator, which leaves nothing to run the
    // script in.
    appState->setCanvasWebView(nullptr, nullptr);
    EXPECT_FALSE(snapshot());
}

} // namespace
} // namespace plivar
