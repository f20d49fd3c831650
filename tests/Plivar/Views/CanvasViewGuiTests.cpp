// The canvas view in a real WebKit web view on a private X display, against
// pages served by libsoup on 127.0.0.1: the development server's page (with
// data-oid elements) and a page of another origin (a second port).
#include "Plivar/Views/CanvasView.hpp"

#include "Fakes/FakeURLOpener.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"
#include "Plivar/Views/PageServer.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"
#include "Support/Async.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plivar {
namespace {

using namespace std::chrono_literals;

// Iterates the main loop until `done` holds; the limit only keeps a broken
// build from hanging, it is not a measurement.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 90s)
{
    return view_test::iterateFor(done, limit);
}

using view_test::PageServer;

// Posts a "pageProbe" message once loaded and then puts `typeof __plivar` in
// the title, so a test knows the post has been made.
constexpr const char* kProbeScript = R"(<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    try { window.webkit.messageHandlers.plivar.postMessage({ type: 'pageProbe', pageURL: location.href }); } catch (e) {}
    document.title = 'probed:' + typeof window.__plivar;
  }, 0);
});
</script>)";

std::string devPage(const std::string& otherHostLink)
{
    return std::string(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title>
<style>
  body { margin: 0; font: 16px sans-serif; background: #ffffff; color: #111827; }
  main { padding: 40px; }
  ul { list-style: none; padding: 0; display: flex; gap: 24px; margin: 32px 0; }
  li { width: 160px; height: 64px; background: #e5e7eb; display: flex; align-items: center; justify-content: center; }
  button { width: 120px; height: 40px; font-size: 14px; }
  .big { color: rgb(220, 38, 38); font-size: 48px; }
</style></head>
<body>
<main data-oid="main-1" data-component="Home" data-file="app/page.tsx" data-line="3" data-col="5">
  <h1 data-oid="title-1" data-file="app/page.tsx" data-line="4" data-col="7" class="title">Hello canvas</h1>
  <ul data-oid="list-1" data-file="app/page.tsx" data-line="5" data-col="7">
    <li data-oid="item-1" data-file="app/page.tsx" data-line="6" data-col="9">One</li>
    <li data-oid="item-1" data-file="app/page.tsx" data-line="6" data-col="9">Two</li>
    <li data-oid="item-1" data-file="app/page.tsx" data-line="6" data-col="9">Three</li>
  </ul>
  <button data-oid="button-1" data-file="app/page.tsx" data-line="8" data-col="7">Press</button>
  <p><a id="away" href=")") + otherHostLink + R"(">Elsewhere</a></p>
</main>
)" + kProbeScript + "</body></html>";
}

std::string plainPage(const std::string& title)
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body><h1 data-oid=\"x-1\">" + title
        + "</h1>" + kProbeScript + "</body></html>";
}

class CanvasViewGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override
    {
        // "localhost" on another port is another server than 127.0.0.1 on the
        // server's own (the same port under either name is the same server).
        dev.pages["/"] = devPage("http://localhost:" + std::to_string(foreign.port()) + "/elsewhere");
        dev.pages["/second"] = plainPage("second");
        // An embed from another host: the iframe's load must not be refused.
        dev.pages["/embed"] = "<!doctype html><html><head><title>embed</title></head><body>"
                              "<iframe src=\"http://localhost:" + std::to_string(foreign.port())
            + "/\" onload=\"document.title = 'frame-loaded'\"></iframe></body></html>";
        foreign.pages["/"] = plainPage("foreign");
        // A page that answers 200 and then throws while it renders, before
        // the runtime arrives, leaving nothing of the project's on it.
        dev.pages["/throws"] = std::string("<!doctype html><html><head><title>throws</title></head><body>"
                                           "<div id=\"root\"></div><script>"
                                           "function render(session) { return session.user.name; }"
                                           "document.getElementById('root').textContent = render(undefined);"
                                           "</script>") + kProbeScript + "</body></html>";

        CanvasView::Callbacks callbacks;
        callbacks.onBridgeMessage = [this](const BridgeMessage& message) { messages.push_back(message); };
        callbacks.onNavigationStateChanged = [this](bool loading) { loadingStates.push_back(loading); };
        callbacks.onNavigationDebugEvent = [this](const std::string& name, const std::optional<std::string>& detail) {
            events.push_back({ name, detail.value_or("") });
        };
        callbacks.onWebViewCreated = [this](WebKitWebView* webView, const std::shared_ptr<CanvasScriptEvaluating>& evaluator) {
            createdWebView = webView;
            evaluatorFromCallback = evaluator;
        };
        callbacks.onNavigationCommitted = [this](const std::optional<std::string>& url, CanvasView::NavigationCommitKind) {
            commits.push_back(url);
        };

        window = new Gtk::Window();
        window->set_decorated(false);
        window->set_default_size(900, 600);
        view = std::make_unique<CanvasView>(std::move(callbacks), opener);
        window->set_child(*view);
        window->present();
        ASSERT_TRUE(waitFor([&] { return view->get_mapped() && view->get_width() > 0; }));
    }

    void TearDown() override
    {
        window->unset_child();
        view.reset();
        window->destroy();
        delete window;
        waitFor([] { return !g_main_context_pending(nullptr); }, 5s);
    }

    // Requests `url` as the application does and waits for its load to finish.
    void show(const std::string& url, PreviewNavigationMode mode = PreviewNavigationMode::automatic)
    {
        const auto before = commits.size();
        view->update(url, std::nullopt, mode);
        ASSERT_TRUE(waitFor([&] { return commits.size() > before && commits.back() == url; })) << url;
    }

    // Waits for the probe the page posts once loaded (or would post).
    void waitForProbe()
    {
        ASSERT_TRUE(waitFor([&] {
            const char* title = webkit_web_view_get_title(view->webView());
            return title && g_str_has_prefix(title, "probed:");
        }));
    }

    CanvasScriptValue evaluate(const std::string& script)
    {
        return runUntilComplete(view->scriptEvaluator()->evaluateJavaScript(script));
    }

    CanvasScriptValue awaitPaint()
    {
        auto value = runUntilComplete(view->scriptEvaluator()->callAsyncJavaScript(
            "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));"));
        // And a few frames of the GTK side, so the widget shows what the page painted.
        int frames = 0;
        const guint tick = gtk_widget_add_tick_callback(
            GTK_WIDGET(view->webView()),
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                ++*static_cast<int*>(data);
                return G_SOURCE_CONTINUE;
            },
            &frames, nullptr);
        gtk_widget_queue_draw(GTK_WIDGET(view->webView()));
        EXPECT_TRUE(waitFor([&] { return frames >= 4; })) << "the web view drew no frames";
        gtk_widget_remove_tick_callback(GTK_WIDGET(view->webView()), tick);
        return value;
    }

    const BridgeMessage* lastMessage(const std::string& type) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->type == type)
                return &*it;
        }
        return nullptr;
    }

    bool hasEvent(const std::string& name) const
    {
        for (const auto& event : events) {
            if (event.first == name)
                return true;
        }
        return false;
    }

    // Moves the real pointer (XTEST) to a point of the page, in CSS pixels of
    // the viewport, and clicks there when asked.
    void pointerAt(double pageX, double pageY, bool click)
    {
        double x = 0;
        double y = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(view->webView()), GTK_WIDGET(window->gobj()), pageX,
                                                     pageY, &x, &y));
        double surfaceX = 0;
        double surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &surfaceX, &surfaceY);
        const std::string px = std::to_string(std::lround(x + surfaceX));
        const std::string py = std::to_string(std::lround(y + surfaceY));
        std::vector<std::string> commands { "mousemove", "--window", "XID", px, py };
        if (click) {
            commands.push_back("click");
            commands.push_back("1");
        }
        view_test::xdotool(*window, std::move(commands));
    }

    // The centre of the element the selector finds, in viewport CSS pixels.
    std::pair<double, double> centreOf(const std::string& selector)
    {
        const auto rect = evaluate("(() => { const r = document.querySelector(" + std::string("'") + selector
                                   + "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        EXPECT_TRUE(rect && rect->is_array());
        return { (*rect)[0].get<double>(), (*rect)[1].get<double>() };
    }

    // Renders the window as GTK draws it and writes it as PNG.
    GdkTexture* renderWindow(const std::string& path)
    {
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window->gobj()));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, window->get_width(), window->get_height());
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GdkTexture* texture = nullptr;
        if (node) {
            texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window->gobj())), node, nullptr);
            gsk_render_node_unref(node);
        }
        g_object_unref(paintable);
        if (texture)
            gdk_texture_save_to_png(texture, path.c_str());
        return texture;
    }

    PageServer dev;
    PageServer foreign;
    FakeURLOpener opener;
    Gtk::Window* window = nullptr;
    std::unique_ptr<CanvasView> view;
    std::vector<BridgeMessage> messages;
    std::vector<bool> loadingStates;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::optional<std::string>> commits;
    WebKitWebView* createdWebView = nullptr;
    std::shared_ptr<CanvasScriptEvaluating> evaluatorFromCallback;
};

TEST_F(CanvasViewGuiTest, BuildsTheWebViewWithoutLoadingAnything)
{
    EXPECT_EQ(createdWebView, view->webView());
    EXPECT_EQ(evaluatorFromCallback, view->scriptEvaluator());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "makeNSView");
    EXPECT_EQ(events[0].second, "webViewID=" + view->coordinator().webView()->webViewID());
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), nullptr);
    EXPECT_TRUE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view->webView())));
    EXPECT_EQ(gtk_widget_get_name(GTK_WIDGET(view->webView())), std::string("plivar.canvas.webview"));
}

TEST_F(CanvasViewGuiTest, RuntimeRunsOnTheDevelopmentServerPageAndReportsSelectionsAndTrees)
{
    show(dev.url("/"));
    waitForProbe();
    EXPECT_EQ(evaluate("typeof window.__plivar"), "object");
    EXPECT_EQ(evaluate("document.querySelectorAll('#plivar-canvas-chrome').length"), 1);
    EXPECT_EQ(webkit_web_view_get_title(view->webView()), std::string("probed:object"));
    ASSERT_NE(lastMessage("pageProbe"), nullptr);
    EXPECT_EQ(lastMessage("pageProbe")->pageURL, dev.url("/"));
    EXPECT_EQ(loadingStates.front(), true);
    EXPECT_TRUE(hasEvent("didFinishNavigation"));

    // A real click on the second list item selects it.
    const auto [itemX, itemY] = centreOf("li:nth-child(2)");
    pointerAt(itemX, itemY, true);
    ASSERT_TRUE(waitFor([&] { return lastMessage("elementSelected") != nullptr; }));
    const BridgeMessage selected = *lastMessage("elementSelected");
    EXPECT_EQ(selected.oid, "item-1");
    EXPECT_EQ(selected.tagName, "List Item");
    ASSERT_TRUE(selected.domId);
    EXPECT_EQ(selected.domId->rfind("dom-", 0), 0u);
    ASSERT_TRUE(selected.rect);
    EXPECT_NEAR(selected.rect->width, 160, 0.5);
    EXPECT_EQ(evaluate("document.getElementById('plivar-select-label').textContent"),
              "Instance 2/3 \u00b7 List Item");

    // The tree the runtime reports numbers the three instances.
    evaluate("window.__plivar.getDomTree('trace-gui')");
    ASSERT_TRUE(waitFor([&] { return lastMessage("domTree") != nullptr; }));
    const BridgeMessage tree = *lastMessage("domTree");
    EXPECT_EQ(tree.traceId, "trace-gui");
    EXPECT_EQ(tree.pageURL, dev.url("/"));
    std::vector<std::pair<std::optional<int64_t>, std::optional<int64_t>>> instances;
    std::function<void(const std::vector<DomTreeNode>&)> collect = [&](const std::vector<DomTreeNode>& nodes) {
        for (const auto& node : nodes) {
            if (node.oid == "item-1")
                instances.emplace_back(node.instanceIndex, node.instanceCount);
            collect(node.children);
        }
    };
    ASSERT_TRUE(tree.tree);
    collect(*tree.tree);
    ASSERT_EQ(instances.size(), 3u);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        EXPECT_EQ(instances[i].first, static_cast<int64_t>(i + 1));
        EXPECT_EQ(instances[i].second, 3);
    }

    // A class change made by the runtime shows on the page.
    EXPECT_EQ(evaluate("window.__plivar.setClassName('title-1', 'title big')"), true);
    EXPECT_EQ(evaluate("getComputedStyle(document.querySelector('h1')).color"), "rgb(220, 38, 38)");

    // Hovering the button shows the hover overlay with its size.
    const auto [buttonX, buttonY] = centreOf("button");
    pointerAt(buttonX, buttonY, false);
    ASSERT_TRUE(waitFor([&] {
        const BridgeMessage* hovered = lastMessage("elementHovered");
        return hovered && hovered->oid == "button-1";
    }));
    EXPECT_EQ(evaluate("document.getElementById('plivar-hover-label').textContent"), "Button (120\u00d740)");

    awaitPaint();
    const auto overlays = view_test::screenshotPath("plivar-canvas-overlays");
    GdkTexture* texture = renderWindow(overlays);
    ASSERT_NE(texture, nullptr);
    // The repeated element's selection is drawn in amber (#f59e0b).
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<std::size_t>(width) * 4);
    int amber = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // B8G8R8A8 premultiplied; the label is opaque.
        if (std::abs(pixels[i + 2] - 0xf5) < 8 && std::abs(pixels[i + 1] - 0x9e) < 8 && std::abs(pixels[i] - 0x0b) < 8)
            ++amber;
    }
    EXPECT_GT(amber, 200) << "no amber selection label in " << overlays;
    g_object_unref(texture);
}

TEST_F(CanvasViewGuiTest, PageOfAnotherOriginGetsNoRuntimeAndItsPostsAreIgnored)
{
    show(dev.url("/"));
    waitForProbe();
    const auto before = messages.size();

    // The page moves itself to another port of the same host: allowed to
    // load, but it is not the development server.
    evaluate("setTimeout(() => { window.location.href = '" + foreign.url("/") + "'; }, 0); true");
    ASSERT_TRUE(waitFor([&] {
        const char* title = webkit_web_view_get_title(view->webView());
        return title && std::string(title) == "probed:undefined";
    }));
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), foreign.url("/"));
    EXPECT_EQ(evaluate("typeof window.__plivar"), "undefined");
    EXPECT_EQ(evaluate("document.getElementById('plivar-canvas-chrome') === null"), true);

    // A post the page makes itself, forged to look like the runtime's.
    evaluate("window.webkit.messageHandlers.plivar.postMessage({ type: 'elementSelected', domId: 'dom-1', oid: 'x-1' }); "
             "document.title = 'forged';");
    ASSERT_TRUE(waitFor([&] { return std::string(webkit_web_view_get_title(view->webView())) == "forged"; }));
    EXPECT_EQ(messages.size(), before);

    // Back on the development server, posts arrive again.
    evaluate("setTimeout(() => history.back(), 0); true");
    ASSERT_TRUE(waitFor([&] { return webkit_web_view_get_uri(view->webView()) == dev.url("/"); }));
    evaluate("window.webkit.messageHandlers.plivar.postMessage({ type: 'pageProbe' }); true");
    ASSERT_TRUE(waitFor([&] { return messages.size() > before; }));
    EXPECT_EQ(messages.back().type, "pageProbe");
}

TEST_F(CanvasViewGuiTest, LinkToAnotherHostOpensInTheBrowserInstead)
{
    show(dev.url("/"));
    waitForProbe();
    // In edit mode the runtime takes the click (the link sits in an instrumented element).
    evaluate("window.__plivar.setMode('interactive')");
    const auto [x, y] = centreOf("#away");
    pointerAt(x, y, true);
    ASSERT_TRUE(waitFor([&] { return !opener.opened.empty(); }));
    EXPECT_EQ(opener.opened[0], "http://localhost:" + std::to_string(foreign.port()) + "/elsewhere");
    awaitPaint();
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), dev.url("/"));
}

TEST_F(CanvasViewGuiTest, TopFrameMayNotLoadAnotherHostButFramesMay)
{
    show(dev.url("/embed"));
    ASSERT_TRUE(waitFor([&] { return std::string(webkit_web_view_get_title(view->webView())) == "frame-loaded"; }));

    // The page sends the top frame to another host by script: no link the
    // user follows, so nothing opens; the document is refused.
    evaluate("setTimeout(() => { window.location.href = 'http://localhost:" + std::to_string(foreign.port())
             + "/'; }, 0); true");
    ASSERT_TRUE(waitFor([&] { return hasEvent("cancelledForeignMainFrameResponse"); }));
    ASSERT_TRUE(waitFor([&] { return hasEvent("didFailProvisionalNavigation"); }));
    awaitPaint();
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), dev.url("/embed"));
    EXPECT_EQ(webkit_web_view_get_title(view->webView()), std::string("frame-loaded"));
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(CanvasViewGuiTest, ForcedNavigationsGoThroughThePageAndThroughHistory)
{
    show(dev.url("/"), PreviewNavigationMode::forceFullLoad);
    waitForProbe();

    // Another page of the server: the page assigns its location and the
    // resulting load is adopted as the canvas's own.
    show(dev.url("/second"), PreviewNavigationMode::forceFullLoad);
    EXPECT_TRUE(hasEvent("browserHardNavigateRequested"));
    EXPECT_EQ(view->coordinator().activeNavigation(), std::nullopt);
    EXPECT_EQ(view->coordinator().requestedURL(), dev.url("/second"));

    // The previous page is the back item: a history step.
    show(dev.url("/"), PreviewNavigationMode::forceFullLoad);
    EXPECT_TRUE(hasEvent("historyNavigationRequested"));
    EXPECT_FALSE(hasEvent("didFinishNavigationIgnored"));
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), dev.url("/"));
}

TEST_F(CanvasViewGuiTest, LoadThatNeverAnswersTimesOutInsteadOfCountingAsCancelled)
{
    ManualClock clock;
    ScopedClock scopedClock(clock);
    dev.stalledPath = "/slow";
    view->update(dev.url("/slow"), std::nullopt, PreviewNavigationMode::forceFullLoad);
    ASSERT_TRUE(waitFor([&] { return hasEvent("didStartProvisionalNavigation"); }));
    // WebKit reports the start before its network process has sent the
    // request: a time-out before the server holds it would cancel a request
    // never made, and only the retry's would ever arrive.
    ASSERT_TRUE(waitFor([&] { return dev.stalledRequests() == 1; }));

    // The first time-out asks once more, on a later turn: WebKit's finish of
    // the stopped load must not end the new one, which times out in turn.
    clock.advance(CanvasViewCoordinator::kLoadTimeout);
    ASSERT_TRUE(waitFor([&] { return hasEvent("scheduleTimedOutNavigationRetry"); }));
    ASSERT_TRUE(waitFor([&] { return !webkit_web_view_is_loading(view->webView()); }));
    EXPECT_FALSE(hasEvent("didFailProvisionalNavigation"));
    clock.advance(CanvasViewCoordinator::kTimedOutRetryDelay);
    ASSERT_TRUE(waitFor([&] { return dev.stalledRequests() == 2; })) << dev.stalledRequests() << " requests held";
    EXPECT_TRUE(webkit_web_view_is_loading(view->webView())) << "the second attempt is still waiting";
    EXPECT_FALSE(hasEvent("didFailProvisionalNavigation"));
    EXPECT_EQ(std::count(loadingStates.begin(), loadingStates.end(), false), 0);

    clock.advance(CanvasViewCoordinator::kLoadTimeout);
    ASSERT_TRUE(waitFor([&] { return hasEvent("didFailProvisionalNavigation"); }));
    EXPECT_FALSE(hasEvent("scheduleCancelledProvisionalRetry"));
    const auto& failure = events.back();
    EXPECT_EQ(failure.first, "didFailProvisionalNavigation");
    EXPECT_NE(failure.second.find("error=The request timed out."), std::string::npos) << failure.second;
    EXPECT_NE(failure.second.find("failedURL=" + dev.url("/slow") + " "), std::string::npos)
        << "the first load fails before any page is shown, so the report names the address: " << failure.second;
    EXPECT_EQ(loadingStates.back(), false);

    // WebKit's own finish after the failure never reaches the coordinator:
    // the next page's finish is the only one.
    show(dev.url("/"), PreviewNavigationMode::forceFullLoad);
    int finishes = 0;
    for (const auto& event : events)
        finishes += event.first.rfind("didFinishNavigation", 0) == 0 ? 1 : 0;
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(CanvasViewGuiTest, APageThatThrowsWhileItRendersReportsItsErrorWithItsEmptyTree)
{
    show(dev.url("/throws"));
    waitForProbe();
    messages.clear();
    evaluate("window.__plivar.getDomTree(); true");
    ASSERT_TRUE(waitFor([&] { return lastMessage("domTree") != nullptr; }));
    const auto* tree = lastMessage("domTree");
    ASSERT_TRUE(tree->tree);
    EXPECT_TRUE(tree->tree->empty());
    ASSERT_TRUE(tree->pageError);
    EXPECT_TRUE(tree->pageError->starts_with("TypeError: ")) << *tree->pageError;
    EXPECT_NE(tree->pageError->find("user"), std::string::npos) << *tree->pageError;

    // A page with elements says nothing of errors.
    show(dev.url("/"));
    waitForProbe();
    messages.clear();
    evaluate("window.__plivar.getDomTree(); true");
    ASSERT_TRUE(waitFor([&] { return lastMessage("domTree") != nullptr; }));
    EXPECT_FALSE(lastMessage("domTree")->pageError);
}

TEST_F(CanvasViewGuiTest, ARightClickShowsNoBrowserMenu)
{
    show(dev.url("/"));
    waitForProbe();
    // The page still hears the right-click: its own menus keep working.
    evaluate("document.addEventListener('contextmenu', () => { window.rightClicks = (window.rightClicks || 0) + 1; }); "
             "window.rightClicks = 0");
    const auto shownPopovers = [&] {
        int shown = 0;
        for (auto* popover : view_test::descendants<Gtk::Popover>(*Glib::wrap(GTK_WIDGET(view->webView()))))
            shown += popover->get_mapped() ? 1 : 0;
        return shown;
    };

    // On plain page content, on a link and on an element, in edit and in
    // interactive mode.
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "interactive" : "edit");
        evaluate(std::string("window.__plivar.setMode('") + (interactive ? "interactive" : "edit") + "')");
        for (const std::string selector : {"main", "#away", "button"}) {
            SCOPED_TRACE(selector);
            const auto clicks = evaluate("window.rightClicks");
            const auto [x, y] = centreOf(selector);
            pointerAt(x, y, false);
            view_test::xdotool(*window, {"click", "3"});
            ASSERT_TRUE(waitFor([&] { return evaluate("window.rightClicks") != clicks; }));
            // A menu would be up by the time the page has painted twice more.
            awaitPaint();
            EXPECT_EQ(shownPopovers(), 0);
            view_test::xdotool(*window, {"key", "Escape"});
        }
    }
    EXPECT_EQ(webkit_web_view_get_uri(view->webView()), dev.url("/"));
}

TEST_F(CanvasViewGuiTest, NoElementBoxesOverTheDevelopmentServersErrorDialog)
{
    show(dev.url("/"));
    waitForProbe();
    const auto [x, y] = centreOf("button");
    pointerAt(x, y, false);
    evaluate("window.__plivar.selectElement('title-1')");
    const auto shown = [](const std::string& ids) {
        return "[" + ids + "].filter(id => getComputedStyle(document.getElementById(id)).display !== 'none').length";
    };
    const std::string selection = shown("'plivar-select-overlay', 'plivar-select-label'");
    const std::string boxes = shown("'plivar-hover-overlay', 'plivar-hover-label', 'plivar-select-overlay', "
                                    "'plivar-select-label'");
    ASSERT_TRUE(waitFor([&] { return evaluate(boxes) == 4; })) << "hover and selection never showed";

    // The development server's overlay lives in a shadow root; its dialog
    // covers the page while it shows a build error.
    evaluate("(() => { const portal = document.createElement('nextjs-portal'); document.body.appendChild(portal);"
             " portal.attachShadow({ mode: 'open' }).innerHTML = '<div data-nextjs-dialog-overlay>"
             "<div data-nextjs-dialog>Build Error</div></div>'; })()");
    EXPECT_TRUE(waitFor([&] { return evaluate(boxes) == 0; })) << "element boxes drawn over the error dialog";
    // Pointer moves and new selections draw nothing over it either.
    pointerAt(x + 2, y + 1, false);
    evaluate("window.__plivar.selectElement('button-1')");
    awaitPaint();
    EXPECT_EQ(evaluate(boxes), 0);

    // The dialog closes: the selection's boxes are back.
    evaluate("document.querySelector('nextjs-portal').shadowRoot.innerHTML = ''");
    EXPECT_TRUE(waitFor([&] { return evaluate(selection) == 2; }));
}

TEST_F(CanvasViewGuiTest, DismantledViewHearsNothingMore)
{
    show(dev.url("/"));
    waitForProbe();
    view->dismantle();
    ASSERT_EQ(events.back().first, "dismantleNSView");
    evaluate("document.title = 'reloading'");
    const auto eventCount = events.size();
    const auto messageCount = messages.size();

    webkit_web_view_reload(view->webView());
    ASSERT_TRUE(waitFor([&] { return webkit_web_view_is_loading(view->webView()); }));
    ASSERT_TRUE(waitFor([&] { return !webkit_web_view_is_loading(view->webView()); }));
    waitForProbe();
    awaitPaint();
    EXPECT_EQ(events.size(), eventCount);
    EXPECT_EQ(messages.size(), messageCount);
    EXPECT_EQ(evaluate("typeof window.webkit?.messageHandlers?.plivar"), "undefined");
}

} // namespace
} // namespace plivar
