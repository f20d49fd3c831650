// Preview navigation against the real canvas: a client-side navigation
// completed by the runtime's own messages, the page's own client-side move
// followed, and the forced loads of the fallbacks done by the page itself and
// natively by the web view.
#include "AppStateTestHarness.hpp"

#include <algorithm>
#include <webkit/webkit.h>

namespace plivar {
namespace {

using app_e2e::iterateFor;

// The newest line of the preview event log whose event starts with `prefix`
// (the log keeps only its last lines, so tests look at the newest, never count).
std::string newestEvent(const ProjectSessionStore& session, const std::string& prefix)
{
    const auto& log = session.previewEventLog();
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
        const auto text = line->substr(line->find(' ') + 1);
        if (text.starts_with(prefix))
            return text.substr(0, text.find(':'));
    }
    return {};
}

// Whether the dispatch fallback forced a page load for that navigation.
bool dispatchFallbackFired(const ProjectSessionStore& session, const std::string& navigationID)
{
    const auto& log = session.previewEventLog();
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(" previewDispatchFallbackTriggered: ") != std::string::npos
            && line.find("navigationID=" + navigationID) != std::string::npos;
    });
}

// Counts the loads the web view finishes.
struct FinishedLoads {
    explicit FinishedLoads(WebKitWebView* view)
        : view(view)
        , handler(g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                       if (event == WEBKIT_LOAD_FINISHED)
                                           ++static_cast<FinishedLoads*>(data)->count;
                                   }),
                                   this))
    {
    }
    ~FinishedLoads() { g_signal_handler_disconnect(view, handler); }
    FinishedLoads(const FinishedLoads&) = delete;
    FinishedLoads& operator=(const FinishedLoads&) = delete;

    WebKitWebView* view;
    gulong handler;
    int count = 0;
};

std::string pageOf(const AppState& app)
{
    const char* uri = app.canvasWebView() ? webkit_web_view_get_uri(app.canvasWebView()) : nullptr;
    return uri ? uri : "";
}

// Whether an element of the tree comes from a source file whose path ends
// with `suffix`.
bool treeHasFile(const std::vector<DomTreeNode>& nodes, const std::string& suffix)
{
    return std::any_of(nodes.begin(), nodes.end(), [&](const DomTreeNode& node) {
        return (node.file && node.file->ends_with(suffix)) || treeHasFile(node.children, suffix);
    });
}

TEST(AppStatePreviewNavigationE2E, SoftNavigationAndForcedLoadsReachTheirPages)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& session = app.projectSessionStore();
    const auto login = *session.previewURL("/login");

    // The development server compiles a route's client payload on its first
    // request, which on a loaded machine can outlast the dispatch fallback (the
    // navigation then completes by the fallback's page load). Once both pages
    // have been shown, the page's router moves between them on its own: the
    // runtime reports the location and the render. Like a person, the test
    // asks once the page is usable: the canvas holds a push back while the
    // page hydrates, and that time counts against the dispatch fallback.
    const auto routerReady = [&] {
        auto answer = app.evaluateCanvasJavaScript("window.__plivar?.whenRouterReady?.(function () {}) === true");
        return runUntilComplete(std::move(answer)) == nlohmann::json(true);
    };
    const auto analytics = *session.previewURL("/analytics");
    const auto home = *session.previewURL("/");
    std::optional<PreviewCompletion::Path> path;
    std::string target;
    for (int attempt = 0; attempt < 4 && path != PreviewCompletion::Path::softNavigation; ++attempt) {
        target = attempt % 2 == 0 ? analytics : home;
        ASSERT_TRUE(iterateFor(routerReady, std::chrono::seconds(120)))
            << "the page's router never became ready; " << editor.previewEvents(20);
        app.beginPreviewNavigation(target, "e2e", PreviewNavigationMode::automatic);
        const auto soft = session.previewNavigationID();
        ASSERT_TRUE(iterateFor(
            [&] {
                const auto& done = session.lastPreviewCompletion();
                return done && done->navigationID == soft && app.treeState().domTree();
            },
            std::chrono::seconds(120)))
            << "the navigation to " << target << " never completed; " << editor.previewEvents(80);
        path = session.lastPreviewCompletion()->path;
        if (path != PreviewCompletion::Path::softNavigation) {
            EXPECT_EQ(path, PreviewCompletion::Path::hardLoadFallback);
        }
    }
    ASSERT_EQ(path, PreviewCompletion::Path::softNavigation)
        << "no navigation was completed by the page's router; " << editor.previewEvents(40);
    // On a loaded machine the router can complete the navigation in the very
    // moment its dispatch fallback fires: the fallback's page load is then
    // under way, and a move the page makes meanwhile is cut short by it.
    // Like a person, the test waits until the page has stayed loaded and
    // usable for a second.
    if (const auto id = session.lastPreviewCompletion()->navigationID; id && dispatchFallbackFired(session, *id)) {
        auto settledSince = std::chrono::steady_clock::now();
        ASSERT_TRUE(iterateFor(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (webkit_web_view_is_loading(app.canvasWebView()) || !routerReady())
                    settledSince = now;
                return now - settledSince >= std::chrono::seconds(1);
            },
            std::chrono::seconds(120)))
            << "the page never settled after the fallback's load; " << editor.previewEvents(30);
    }
    EXPECT_EQ(newestEvent(session, "navigationLocationChanged"), "navigationLocationChangedAccepted");
    EXPECT_TRUE(AppState::previewURLsMatch(pageOf(app), target));

    // The page moves on its own, its code asking its router (as a sign-in
    // form does): the preview follows without a navigation of its own.
    const bool atAnalytics = target == analytics;
    auto moving = app.evaluateCanvasJavaScript(std::string("window.next.router.push('") + (atAnalytics ? "/" : "/analytics")
                                               + "'), true");
    EXPECT_EQ(runUntilComplete(std::move(moving)), nlohmann::json(true));
    EXPECT_TRUE(iterateFor([&] { return AppState::previewURLsMatch(session.currentPreviewURL(), atAnalytics ? home : analytics); },
                           std::chrono::seconds(120)))
        << "the preview never followed the page's own move; " << editor.previewEvents(20);
    EXPECT_EQ(newestEvent(session, "pageLocationChanged"), "pageLocationChangedAccepted") << editor.previewEvents(60);
    EXPECT_FALSE(session.previewNavigationID());
    EXPECT_FALSE(session.isPreviewLoading()) << "the canvas loaded the page the page had moved to; "
                                             << editor.previewEvents(30);

    ASSERT_TRUE(app.canvasWebView());
    std::optional<FinishedLoads> finished;
    finished.emplace(app.canvasWebView());
    auto& loads = *finished;

    // Another page of the development server: the page assigns its location.
    app.forceCanvasFullLoad(login, "e2e");
    EXPECT_EQ(newestEvent(session, "forceCanvasFullLoad"), "forceCanvasFullLoadBrowserInitiated");
    EXPECT_TRUE(iterateFor([&] { return AppState::previewURLsMatch(pageOf(app), login) && loads.count > 0; },
                           std::chrono::seconds(120)))
        << "the page never loaded " << login << "; " << editor.previewEvents(60);

    // The page already shown: the web view loads it natively.
    const auto reloads = loads.count;
    app.forceCanvasFullLoad(login, "e2e");
    EXPECT_NE(newestEvent(session, "forceCanvasFullLoad"), "forceCanvasFullLoadBrowserInitiated");
    EXPECT_TRUE(iterateFor([&] { return loads.count > reloads; }, std::chrono::seconds(120)))
        << "the native load never finished; " << editor.previewEvents(60);
    EXPECT_TRUE(AppState::previewURLsMatch(pageOf(app), login));

    finished.reset();
    editor.close();
}

// A history step back to an entry the page's router wrote (a client-side
// route change) stays within the document: the web view loads nothing, so
// the step is done once the page has shown the route again.
TEST(AppStatePreviewNavigationE2E, HistoryStepBackToAClientSideRouteFinishes)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& session = app.projectSessionStore();
    const auto home = *session.previewURL("/");
    const auto analytics = *session.previewURL("/analytics");

    const auto routerReady = [&] {
        auto answer = app.evaluateCanvasJavaScript("window.__plivar?.whenRouterReady?.(function () {}) === true");
        return runUntilComplete(std::move(answer)) == nlohmann::json(true);
    };
    ASSERT_TRUE(iterateFor(routerReady, std::chrono::seconds(120)))
        << "the page's router never became ready; " << editor.previewEvents(20);
    // The page's own link: its router writes the history entry.
    auto moving = app.evaluateCanvasJavaScript("window.next.router.push('/analytics'), true");
    ASSERT_EQ(runUntilComplete(std::move(moving)), nlohmann::json(true));
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = app.treeState().domTree();
            return AppState::previewURLsMatch(session.currentPreviewURL(), analytics) && tree
                && treeHasFile(*tree, "analytics/page.tsx");
        },
        std::chrono::seconds(120)))
        << "the page never showed " << analytics << "; " << editor.previewEvents(30);

    const auto stepsBack = [&] {
        const auto list = webkit_web_view_get_back_forward_list(app.canvasWebView());
        const auto item = webkit_back_forward_list_get_back_item(list);
        return item && AppState::previewURLsMatch(webkit_back_forward_list_item_get_uri(item), home);
    };
    ASSERT_TRUE(stepsBack()) << "the page's move wrote no history entry to go back to";
    std::optional<FinishedLoads> finished;
    finished.emplace(app.canvasWebView());
    app.beginPreviewNavigation(home, "e2e", PreviewNavigationMode::forceFullLoad);
    const auto step = session.previewNavigationID();
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& done = session.lastPreviewCompletion();
            return done && done->navigationID == step && !session.isPreviewLoading();
        },
        std::chrono::seconds(60)))
        << "the step back never finished; " << editor.previewEvents(40);
    EXPECT_EQ(finished->count, 0) << "the step back loaded the page anew";
    EXPECT_TRUE(AppState::previewURLsMatch(pageOf(app), home));
    EXPECT_TRUE(AppState::previewURLsMatch(session.currentPreviewURL(), home));
    EXPECT_TRUE(iterateFor(
        [&] {
            const auto& tree = app.treeState().domTree();
            return tree && !treeHasFile(*tree, "analytics/page.tsx") && treeHasFile(*tree, "src/app/page.tsx");
        },
        std::chrono::seconds(30)))
        << "the tree is not the home page's; " << editor.previewEvents(30);
    finished.reset();
    editor.close();
}

} // namespace
} // namespace plivar
