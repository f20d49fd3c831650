// The profiling runner's page scripts and the sign-in script in a real web
// view, on pages served over HTTP as the development server serves them.
#include "LiveCanvasGuiTest.hpp"

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"
#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Plivar/Views/PageServer.hpp"
#include "Fakes/FakeEngineService.hpp"

namespace plivar {
namespace {

using Runner = Phase3ProfilingAutomationRunner;

class ProfilingProbesGuiTest : public LiveCanvasGuiTest {
protected:
    void SetUp() override
    {
        // The canvas's own set-up, with an engine whose element lists the
        // tests give.
        presentView();
        appState = app_e2e::makeLiveAppState(temp, engine);
        appState->setCanvasWebView(webView, evaluator);
        runner = std::make_unique<Runner>(appState->automatedApplication(), LaunchAutomationConfig {});
    }

    void TearDown() override
    {
        runner.reset();
        LiveCanvasGuiTest::TearDown();
    }

    void open(const std::string& path, const std::string& body)
    {
        server.pages[path] = "<!doctype html><html><body>" + body + "</body></html>";
        ASSERT_TRUE(webview_test::loadURIAndWait(webView, server.url(path)));
    }

    // The lookup's failure text; empty when it found a node.
    std::string lookupFailure(std::int64_t sourceOccurrence, double timeoutSeconds)
    {
        try {
            runUntilComplete(runner->runtimeNode(kFile, "section", sourceOccurrence, 0, timeoutSeconds));
            return {};
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    static constexpr const char* kFile = "app/page.tsx";
    std::shared_ptr<FakeEngineService> engine = std::make_shared<FakeEngineService>();
    view_test::PageServer server;
    std::unique_ptr<Runner> runner;
};

TEST_F(ProfilingProbesGuiTest, ComputedStyleOfTheFirstElementCarryingTheOid)
{
    open("/style", R"(<div data-oid='card "1"' style="opacity: 0.5; background-color: rgb(1, 2, 3);
        color: rgb(4, 5, 6); font-size: 14px; font-weight: 600; display: flex; flex-direction: column;
        gap: 8px; box-sizing: border-box; width: 120px; height: 40px; border: 1px solid rgb(7, 8, 9);
        border-radius: 4px"></div>
        <div data-oid='card "1"' style="opacity: 1"></div>)");

    const auto style = runUntilComplete(runner->canvasComputedStyleSnapshot("card \"1\""));

    ASSERT_TRUE(style);
    const CanvasComputedStyleSnapshot expected {
        .opacity = 0.5,
        .backgroundColor = "rgb(1, 2, 3)",
        .backgroundImage = "none",
        .borderColor = "rgb(7, 8, 9)",
        .textColor = "rgb(4, 5, 6)",
        .fontSize = "14px",
        .fontWeight = "600",
        .display = "flex",
        .flexDirection = "column",
        .gap = "8px",
        .width = 120,
        .height = 40,
        .borderRadius = "4px",
        .boxShadow = "none",
    };
    // Field by field, so a failure names the field.
    EXPECT_EQ(style->opacity, expected.opacity);
    EXPECT_EQ(style->backgroundColor, expected.backgroundColor);
    EXPECT_EQ(style->backgroundImage, expected.backgroundImage);
    EXPECT_EQ(style->borderColor, expected.borderColor);
    EXPECT_EQ(style->textColor, expected.textColor);
    EXPECT_EQ(style->fontSize, expected.fontSize);
    EXPECT_EQ(style->fontWeight, expected.fontWeight);
    EXPECT_EQ(style->display, expected.display);
    EXPECT_EQ(style->flexDirection, expected.flexDirection);
    EXPECT_EQ(style->gap, expected.gap);
    EXPECT_EQ(style->width, expected.width);
    EXPECT_EQ(style->height, expected.height);
    EXPECT_EQ(style->borderRadius, expected.borderRadius);
    EXPECT_EQ(style->boxShadow, expected.boxShadow);
    EXPECT_FALSE(runUntilComplete(runner->canvasComputedStyleSnapshot("card")));
}

TEST_F(ProfilingProbesGuiTest, RuntimeNodeByFileComponentAndOccurrence)
{
    open("/nodes", R"(
        <article data-oid="a" data-file="src/x.tsx" data-line="4" data-col="7">one</article>
        <article data-oid="b" data-file="src/y.tsx">elsewhere</article>
        <section data-oid="s" data-file="src/x.tsx" data-component="Article">named</section>
        <article data-oid="c" data-file="src/x.tsx" data-line="x">two</article>
        <p data-oid="p" data-file="src/x.tsx">alone</p>
        <script>document.querySelector('[data-oid="p"]').__plivarDomId = "dom-p";</script>)");

    const auto second = runUntilComplete(runner->runtimeNodeFromCanvasDOM("src/x.tsx", "article", 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (DomTreeNode {
                           .domId = "c",
                           .oid = "c",
                           .tag = "article",
                           .file = "src/x.tsx",
                           .instanceIndex = 2,
                           .instanceCount = 2,
                       }));
    // An element naming its component matches that name only; the others
    // match by tag, whatever the case of the name asked for.
    const auto named = runUntilComplete(runner->runtimeNodeFromCanvasDOM("src/x.tsx", "Article", 1));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->oid, "s");
    EXPECT_EQ(named->component, "Article");
    EXPECT_EQ(named->instanceCount, 3);
    // A single match carries no numbering; the runtime's id wins over the oid.
    EXPECT_EQ(runUntilComplete(runner->runtimeNodeFromCanvasDOM("src/x.tsx", "P", 0)),
              (DomTreeNode {.domId = "dom-p", .oid = "p", .tag = "p", .file = "src/x.tsx"}));
    EXPECT_FALSE(runUntilComplete(runner->runtimeNodeFromCanvasDOM("src/x.tsx", "article", 2)));
    EXPECT_FALSE(runUntilComplete(runner->runtimeNodeFromCanvasDOM("src/x.tsx", "article", -1)));
    EXPECT_FALSE(runUntilComplete(runner->runtimeNodeFromCanvasDOM("src/z.tsx", "article", 0)));
}

TEST_F(ProfilingProbesGuiTest, AnElementTheEngineDoesNotListYetIsFoundInThePageOnceTheTreeHoldsIt)
{
    open("/lookup", R"(
        <section data-oid="s1" data-file="app/page.tsx"><h2 data-oid="h1" data-file="app/page.tsx">One</h2></section>
        <section data-oid="s2" data-file="app/page.tsx">Two</section>
        <script>document.querySelector('[data-oid="s1"]').__plivarDomId = "dom-1";</script>)");
    engine->elementsReplies.answerFor(kFile, std::vector<ElementInfo> {});
    const DomTreeNode heading {.domId = "dom-2", .oid = "h1", .tag = "h2", .file = kFile};
    const DomTreeNode section {.domId = "dom-1", .oid = "s1", .tag = "section", .file = kFile, .children = {heading}};

    // The page shows it but the tree does not hold it yet: not taken.
    appState->treeState().updateDomTree(std::vector<DomTreeNode> {});
    EXPECT_EQ(lookupFailure(0, 0.3), std::string("Could not find section occurrence 0 in ") + kFile);

    // Once the tree holds it, the tree's node is the answer, children and all.
    appState->treeState().updateDomTree(std::vector<DomTreeNode> {section});
    EXPECT_EQ(runUntilComplete(runner->runtimeNode(kFile, "section", 0, 0, 5)), section);

    // The page's count runs over every section of the file: it cannot tell
    // a later source element, so the lookup does not guess one.
    EXPECT_EQ(lookupFailure(1, 0.3), std::string("Could not find section occurrence 1 in ") + kFile);
}

TEST_F(ProfilingProbesGuiTest, RenderedTextAndTheInlineEditorsCommit)
{
    open("/text", R"(<p data-oid="t">  Hello
        world </p><p data-oid="blank">   </p><p data-oid="t">second</p>
        <textarea id="plivar-text-editor" style="display: none"></textarea>
        <script>
          const editor = document.getElementById('plivar-text-editor');
          editor.addEventListener('keydown', (event) => {
            if (event.key === 'Enter') document.querySelector('[data-oid="t"]').textContent = editor.value;
          });
        </script>)");

    EXPECT_EQ(runUntilComplete(runner->canvasTextContent("t")), "Hello\n        world");
    EXPECT_EQ(runUntilComplete(runner->canvasTextContent("blank")), std::nullopt);
    EXPECT_EQ(runUntilComplete(runner->canvasTextContent("none")), std::nullopt);

    EXPECT_FALSE(runUntilComplete(runner->commitCanvasTextEdit("Hidden"))) << "no editor is open";
    EXPECT_EQ(runUntilComplete(runner->canvasTextContent("t")), "Hello\n        world");

    evaluate("document.getElementById('plivar-text-editor').style.display = 'block'");
    EXPECT_TRUE(runUntilComplete(runner->commitCanvasTextEdit("Bonjour \"monde\"")));
    EXPECT_EQ(runUntilComplete(runner->waitForCanvasTextContent("t", "Bonjour \"monde\"", 30)), "Bonjour \"monde\"");
    EXPECT_EQ(runUntilComplete(runner->requireCanvasComputedStyleSnapshot("t", "paragraph")).display, "block");
}

TEST_F(ProfilingProbesGuiTest, CanvasLabelsNeedTheWholeLabelInAVisibleText)
{
    int pages = 0;
    const auto shows = [&](const std::string& body) {
        open("/labels-" + std::to_string(++pages), body);
        return evaluate(UITestPageScripts::visibleTextContains({ "Orders Empty State" })) == CanvasScriptValue(true);
    };
    EXPECT_TRUE(shows(R"(<main><h2>  orders
        EMPTY   state </h2></main>)")) << "case and white space aside";
    EXPECT_TRUE(shows(R"(<p>No orders yet: Orders Empty State, come back later</p>)"));
    EXPECT_FALSE(shows(R"(<nav><a href="/orders">Orders</a></nav>)")) << "a word of the label is not the label";
    EXPECT_FALSE(shows(R"(<p style="display: none">Orders Empty State</p><p style="visibility: hidden">Orders Empty State</p>)"));
    EXPECT_FALSE(shows(R"(<p aria-hidden="true">Orders Empty State</p>)"));

    // The runner's wait passes at once on a page that shows it, and names
    // the labels when it never does.
    open("/labels-shown", "<h1>Orders Empty State</h1>");
    runUntilComplete(runner->waitForCanvasLabels({ "Orders Empty State" }, 5));
    open("/labels-link", "<a href=\"/orders\">Orders</a>");
    try {
        runUntilComplete(runner->waitForCanvasLabels({ "Orders Empty State" }, 0.3));
        ADD_FAILURE() << "a nav link verified the empty state";
    } catch (const Phase3AutomationError& error) {
        EXPECT_STREQ(error.what(), "Timed out waiting for canvas labels Orders Empty State");
    }
}

// The sign-in script on pages of every kind: what it answers, whether the
// browser's own submission went ahead, and what the page's handler received.
TEST_F(ProfilingProbesGuiTest, SignInTypesOnlyIntoTheServersOwnFormsAndNeverSendsThePasswordInAnAddress)
{
    const std::string recorder = R"(<script>
        document.addEventListener('submit', (event) => { window.lastSubmit = event; });
        </script>)";
    const std::string fields = R"(<input type="email"><input type="password">)";
    const struct {
        const char* name;
        std::string body;
        bool foreignOrigin;
        bool answer;
        // Whether the page's own submission (a navigation) was cancelled;
        // nothing when no submit event was sent.
        std::optional<bool> submissionCancelled;
        const char* received;
    } cases[] = {
        { "a page handling its own submission",
            "<form id=f>" + fields + R"(<button type="submit">Sign in</button></form><script>
                f.addEventListener('submit', (event) => {
                  event.preventDefault();
                  window.received = f.elements[0].value + ' ' + f.elements[1].value;
                });</script>)",
            false, true, true, "ada@example.com s3cr\"t" },
        { "a plain form sent with GET", "<form action=/landed>" + fields + "<button type=submit>Sign in</button></form>",
            false, false, true, "" },
        { "a plain form whose button asks for GET",
            "<form method=post action=/landed>" + fields
                + "<button type=submit formmethod=get>Sign in</button></form>",
            false, false, true, "" },
        { "a plain form sent with POST",
            "<form method=post action=/landed>" + fields + "<button type=submit>Sign in</button></form>",
            false, true, false, "" },
        { "a page of another origin", "<form id=f>" + fields + "<button type=submit>Sign in</button></form>", true,
            false, std::nullopt, "" },
        { "a form without a sign-in button", "<form>" + fields + "<button type=submit>Log in</button></form>", false,
            false, std::nullopt, "" },
    };
    server.pages["/landed"] = "<!doctype html><p>landed</p>";
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        open("/login", recorder + item.body);
        const std::string origin = item.foreignOrigin ? "http://localhost:1" : server.origin();
        // Answer and page state in one turn of the page, before any
        // submission the browser goes on with can replace it.
        const auto outcome = evaluate("(() => {\n  const answer = "
            + UITestPageScripts::submitPasswordLogin("ada@example.com", "s3cr\"t", origin) + R"(;
  return {
    answer,
    cancelled: window.lastSubmit ? window.lastSubmit.defaultPrevented : null,
    received: window.received || '',
    typed: document.querySelector('input[type=password]').value,
  };
})())");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->at("answer"), Json(item.answer));
        EXPECT_EQ(outcome->at("cancelled"), item.submissionCancelled ? Json(*item.submissionCancelled) : Json(nullptr));
        EXPECT_EQ(outcome->at("received"), Json(item.received));
        if (!item.submissionCancelled) {
            EXPECT_EQ(outcome->at("typed"), Json("")) << "typed into a page it refused";
        }
        if (item.submissionCancelled == false) {
            // Let the browser's submission land before the next page, and
            // check that the address it went to carries no password.
            ASSERT_TRUE(view_test::iterateFor([&] {
                const char* uri = webkit_web_view_get_uri(webView);
                return uri && std::string(uri).ends_with("/landed") && !webkit_web_view_is_loading(webView);
            }, std::chrono::seconds(90)));
        }
    }
}

} // namespace
} // namespace plivar
