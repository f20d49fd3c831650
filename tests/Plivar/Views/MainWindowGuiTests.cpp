// The main window drawn for real in an Adwaita window on a private X display,
// over real stores, a root object that records what it is asked, and a
// development server stand-in (libsoup on 127.0.0.1) whose page the canvas
// loads: the empty state with recent projects, the progress and error
// screens, the configuring overlay over the hidden canvas, the page loading
// overlay, banners of each tone with the external-change notice, the
// toolbar, the columns and the status bar. Screenshots go to
// test-screenshots/plivar-main-window-*.png in the build directory.
#include "Plivar/Views/MainWindow.hpp"

#include "Fakes/FakeHttpTransport.hpp"
#include "Fakes/FakeMainWindowActions.hpp"
#include "Fakes/FakeURLOpener.hpp"
#include "Fakes/FakeWebSocket.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/CanvasFrame.hpp"
#include "Plivar/Views/CanvasView.hpp"
#include "Plivar/Views/ContentArea.hpp"
#include "Plivar/Views/EmptyStateContent.hpp"
#include "Plivar/Views/OperationFeedbackBanner.hpp"
#include "Plivar/Views/PreviewLoadingOverlay.hpp"
#include "Plivar/Views/PreviewNoticeStack.hpp"
#include "Plivar/Views/ProgressScreen.hpp"
#include "Plivar/Views/SidebarSectionSegmentedControl.hpp"
#include "Plivar/Views/StatusBar.hpp"
#include "Support/Async.hpp"
#include "Support/TempDirectory.hpp"
#include "PageServer.hpp"
#include "ViewTestSupport.hpp"
#include "WindowManagerSupport.hpp"
#include "XdotoolSupport.hpp"

#include <gmock/gmock.h>
#include <libsoup/soup.h>

#include <filesystem>
#include <cstdint>
#include <map>
#include <set>

namespace plivar {
namespace {

using namespace view_test;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;
using Screen = ContentArea::ContentScreen;
using Tone = OperationFeedback::Tone;


constexpr const char* kShopPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Acme Shop</title>
<style>
  body { margin: 0; font: 16px system-ui, sans-serif; background: #f8fafc; color: #0f172a; }
  nav { display: flex; justify-content: space-between; align-items: center; padding: 18px 40px; background: #fff;
        border-bottom: 1px solid #e2e8f0; }
  nav b { font-size: 18px; }
  nav span { margin-left: 24px; color: #475569; }
  header { padding: 72px 40px 40px; }
  h1 { font-size: 44px; margin: 0 0 12px; letter-spacing: -0.02em; }
  p { color: #475569; font-size: 18px; max-width: 520px; }
  a.cta { display: inline-block; margin-top: 18px; padding: 12px 20px; background: #4f46e5; color: #fff;
          border-radius: 10px; text-decoration: none; }
  ul { list-style: none; padding: 0 40px; display: flex; gap: 20px; }
  li { flex: 1; height: 120px; background: #fff; border: 1px solid #e2e8f0; border-radius: 14px; padding: 16px; }
</style></head>
<body>
<nav data-oid="nav-1"><b data-oid="brand-1">Acme</b><div><span>Products</span><span>Pricing</span><span>About</span></div></nav>
<header data-oid="hero-1"><h1 data-oid="title-1">Everything for your desk</h1>
<p data-oid="lead-1">Lamps, stands and cables that make long days a little shorter.</p>
<a class="cta" href="/shop" data-oid="cta-1">Browse the shop</a></header>
<ul data-oid="cards-1"><li data-oid="card-1">Lamps</li><li data-oid="card-1">Stands</li><li data-oid="card-1">Cables</li></ul>
</body></html>)";

class MainWindowGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        server.pages["/"] = kShopPage;
        buildWindow(1200, 800);
    }

    void TearDown() override
    {
        destroyWindow();
        runPendingEvents();
    }

    // The main window in an Adwaita window without a title bar of its own, as
    // the application shows it.
    void buildWindow(int width, int height, bool fullScreen = false)
    {
        mainWindow = Gtk::make_managed<MainWindow>(actions, session, windowUI, engineProcess, engineClient, opener);
        GtkWidget* adwWindow = adw_window_new();
        gtk_window_set_default_size(GTK_WINDOW(adwWindow), width, height);
        adw_window_set_content(ADW_WINDOW(adwWindow), GTK_WIDGET(mainWindow->gobj()));
        window = Glib::wrap(GTK_WINDOW(adwWindow));
        // Without a window manager only a window that starts in full screen is in it.
        if (fullScreen)
            window->fullscreen();
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void destroyWindow()
    {
        if (window)
            gtk_window_destroy(window->gobj());
        window = nullptr;
        mainWindow = nullptr;
        iterateUntil([] { return !g_main_context_pending(nullptr); });
    }

    ContentArea& content() { return mainWindow->contentArea(); }

    void settle() { ASSERT_TRUE(waitForFrames(*window, 4)); }

    void screenshot(const std::string& name)
    {
        const auto path = view_test::screenshotPath("plivar-main-window-" + name);
        EXPECT_TRUE(savePng(*window, path)) << path;
    }

    std::string makeProjectFolder(const std::string& name)
    {
        const auto path = projects.filePath(name);
        std::filesystem::create_directories(path);
        return path;
    }

    // Opens a project folder up to the configuring phase, with the canvas
    // pointed at the development server stand-in.
    void openUpToConfiguring(const std::string& name)
    {
        session.prepareForProjectOpen(makeProjectFolder(name));
        session.setPhase(StartupPhase::configuringProject);
        session.handleEngineReady(server.url("/"), std::nullopt);
    }

    // Waits until the canvas has shown `url` and the page has rendered two
    // animation frames since (so the canvas has painted it). Only commits
    // recorded in `actions.calls` count: a test that loads the page again
    // clears them first.
    void awaitPage(const std::string& url)
    {
        ASSERT_TRUE(iterateUntil([&] { return actions.count("handleCanvasNavigationCommitted " + url) > 0; }));
        ASSERT_TRUE(actions.lastEvaluator);
        bool painted = false;
        TaskHandle frames;
        frames.start(awaitAnimationFrames(actions.lastEvaluator, painted));
        ASSERT_TRUE(iterateUntil([&] { return painted; })) << "the page gets no animation frames";
        settle();
    }

    static Task<void> awaitAnimationFrames(std::shared_ptr<CanvasScriptEvaluating> evaluator, bool& painted)
    {
        auto frames = evaluator->callAsyncJavaScript(
            "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));");
        co_await frames;
        painted = true;
    }

    // Shows `feedback` and waits until the banner is drawn.
    OperationFeedbackBanner& showBanner(const OperationFeedback& feedback)
    {
        windowUI.showOperationFeedback(feedback);
        EXPECT_TRUE(waitForFrames(*window));
        return *content().noticeStack()->feedbackBanner();
    }

    bool shown(Gtk::Widget* widget) const { return widget && widget->get_mapped(); }

    // How many different colours the window shows inside `widget`'s area,
    // leaving out the loading overlay's middle (spinner, bar and text).
    std::size_t distinctColours(Gtk::Widget& widget)
    {
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window->gobj()));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, window->get_width(), window->get_height());
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GdkTexture* texture =
            gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window->gobj())), node, nullptr);
        const int width = gdk_texture_get_width(texture);
        std::vector<guchar> pixels(static_cast<std::size_t>(width) * gdk_texture_get_height(texture) * 4);
        gdk_texture_download(texture, pixels.data(), static_cast<std::size_t>(width) * 4);
        g_object_unref(texture);
        gsk_render_node_unref(node);
        g_object_unref(paintable);

        const auto area = borderBox(widget, *window);
        const double middleX = area.origin.x + area.size.width / 2;
        const double middleY = area.origin.y + area.size.height / 2;
        std::set<std::uint32_t> colours;
        // Inside the rounded corners.
        for (int y = static_cast<int>(area.origin.y) + 16; y < area.origin.y + area.size.height - 16; ++y) {
            for (int x = static_cast<int>(area.origin.x) + 16; x < area.origin.x + area.size.width - 16; ++x) {
                if (std::abs(x - middleX) < 130 && std::abs(y - middleY) < 70)
                    continue;
                const auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                colours.insert(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
            }
        }
        return colours.size();
    }

    // The page lies wholly below `notice`, by the notice stack's bottom inset
    // at least: no part of it is under the notice.
    void expectPageBelow(Gtk::Widget& notice)
    {
        const auto bar = borderBox(notice, *window);
        const auto page = borderBox(*content().canvasFrame(), *window);
        EXPECT_FALSE(graphene_rect_intersection(&bar, &page, nullptr))
            << "the notice at y " << bar.origin.y << " to " << bar.origin.y + bar.size.height
            << " lies over the page, which starts at y " << page.origin.y;
        EXPECT_GE(page.origin.y, bar.origin.y + bar.size.height + 8);
    }

    // `widget`'s border box (padding included, unlike its width) in `ancestor`'s coordinates.
    static graphene_rect_t borderBox(Gtk::Widget& widget, Gtk::Widget& ancestor)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), ancestor.gobj(), &bounds));
        return bounds;
    }

    TempDirectory config;
    TempDirectory projects;
    PageServer server;
    std::shared_ptr<UserDefaultsPreferencesStore> preferences = std::make_shared<UserDefaultsPreferencesStore>(
        JsonPreferencesFile(config.filePath("preferences.json")));
    ProjectSessionStore session { preferences };
    WindowUIStore windowUI;
    FakeMainWindowActions actions { session };
    EngineProcessManager engineProcess;
    EngineClient engineClient { std::make_shared<FakeHttpTransport>(), std::make_shared<FakeWebSocketFactory>() };
    std::shared_ptr<FakeURLOpener> opener = std::make_shared<FakeURLOpener>();
    MainWindow* mainWindow = nullptr;
    Gtk::Window* window = nullptr;
};

TEST_F(MainWindowGuiTest, EmptyStateListsTheFiveMostRecentProjectsAndOpensThem)
{
    std::vector<std::string> folders;
    for (const char* name : { "blog", "docs-site", "marketing", "dashboard", "storefront", "admin", "acme-shop" })
        folders.push_back(makeProjectFolder(name));
    // Opened oldest first, so the last one is the most recent.
    for (const auto& folder : folders)
        session.addToRecentProjects(folder);
    // A long path stays on one line, shortened in the middle.
    const auto longPath = makeProjectFolder(
        "clients/northwind-traders/web/apps/customer-portal-with-a-rather-long-name/packages/next-frontend");
    session.addToRecentProjects(longPath);
    settle();

    EXPECT_EQ(content().screen(), Screen::emptyState);
    EXPECT_EQ(window->get_title().raw(), "Project");
    EmptyStateContent& empty = *content().emptyState();
    const auto texts = shownLabelTexts(empty);
    EXPECT_THAT(texts, Contains("Open a local Next.js project"));
    EXPECT_THAT(texts, Contains("Recent Projects"));
    ASSERT_EQ(empty.recentRowButtons().size(), 5u);
    const std::vector<std::string> expectedNames { "next-frontend", "acme-shop", "admin", "storefront", "dashboard" };
    for (std::size_t index = 0; index < 5; ++index) {
        auto rowTexts = shownLabelTexts(*empty.recentRowButtons()[index]);
        ASSERT_EQ(rowTexts.size(), 2u);
        EXPECT_EQ(rowTexts[0], expectedNames[index]);
    }
    auto* longRow = descendants<Gtk::Label>(*empty.recentRowButtons()[0])[1];
    EXPECT_EQ(longRow->get_text().raw(), longPath);
    EXPECT_EQ(longRow->get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
    EXPECT_LE(longRow->get_height(), descendants<Gtk::Label>(*empty.recentRowButtons()[0])[0]->get_height() + 2);

    // The card keeps to 460 in a wide window; the button spans it inside its 26 of padding.
    const auto card = borderBox(empty.card(), *window);
    EXPECT_EQ(card.size.width, 460);
    const auto button = borderBox(empty.openButton(), *window);
    EXPECT_EQ(button.size.width, card.size.width - 2 * 26);
    EXPECT_EQ(button.origin.x, card.origin.x + 26);
    screenshot("empty-recents");

    click(*empty.recentRowButtons()[1]);
    click(empty.openButton());
    EXPECT_THAT(actions.calls, ElementsAre("openRecentProject " + folders.back(), "openProject"));

    // Clearing the list removes the section and its heading.
    session.setRecentProjects({});
    settle();
    EXPECT_THAT(shownLabelTexts(empty), Not(Contains("Recent Projects")));
    EXPECT_TRUE(empty.recentRowButtons().empty());
    screenshot("empty");
}

TEST_F(MainWindowGuiTest, EmptyCardShrinksWithANarrowColumn)
{
    destroyWindow();
    windowUI.setShowInspector(false);
    buildWindow(640, 700);
    settle();
    EmptyStateContent& empty = *content().emptyState();
    const auto card = borderBox(empty.card(), *window);
    EXPECT_LT(card.size.width, 460);
    EXPECT_LE(card.origin.x + card.size.width, window->get_width());
    screenshot("empty-narrow");
}

// The title and subtitle the main header shows.
std::pair<std::string, std::string> headerTitle(Gtk::Widget& root)
{
    std::vector<GtkWidget*> pending {GTK_WIDGET(root.gobj())};
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (ADW_IS_WINDOW_TITLE(widget))
            return {adw_window_title_get_title(ADW_WINDOW_TITLE(widget)),
                    adw_window_title_get_subtitle(ADW_WINDOW_TITLE(widget))};
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
    return {};
}

TEST_F(MainWindowGuiTest, TitleFollowsTheProjectThroughCloseAndOpen)
{
    using Title = std::pair<std::string, std::string>;
    const auto first = makeProjectFolder("clients/acme-shop");
    session.prepareForProjectOpen(first);
    settle();
    EXPECT_EQ(window->get_title().raw(), "acme-shop");
    EXPECT_EQ(headerTitle(*mainWindow), Title("acme-shop", std::filesystem::path(first).parent_path().string()));

    session.resetProjectState();
    settle();
    EXPECT_EQ(window->get_title().raw(), "Project");
    EXPECT_EQ(headerTitle(*mainWindow), Title("Project", ""));

    const auto second = makeProjectFolder("blog");
    session.prepareForProjectOpen(second);
    settle();
    EXPECT_EQ(window->get_title().raw(), "blog");
    EXPECT_EQ(headerTitle(*mainWindow), Title("blog", std::filesystem::path(second).parent_path().string()));
}

TEST_F(MainWindowGuiTest, ProgressScreenFollowsThePhasesAndShowsTheErrorFirst)
{
    const auto folder = makeProjectFolder("acme-shop");
    session.prepareForProjectOpen(folder);
    session.setPhase(StartupPhase::installingDependencies);
    settle();
    EXPECT_EQ(content().screen(), Screen::progress);
    EXPECT_THAT(shownLabelTexts(*content().progressScreen()), ElementsAre("acme-shop", "Installing dependencies..."));
    // The title is the project's name; the header shows it over the folder
    // that holds the project.
    EXPECT_EQ(window->get_title().raw(), "acme-shop");
    const auto parent = std::filesystem::path(folder).parent_path().string();
    EXPECT_EQ(headerTitle(*mainWindow), std::make_pair(std::string("acme-shop"), parent));
    screenshot("progress");

    // An error wins, also over a preview address.
    session.setStartupError(StartupError::devServerFailed("The dev server exited with code 1."));
    session.handleEngineReady(server.url("/"), std::nullopt);
    settle();
    ASSERT_TRUE(actions.previewURL());
    EXPECT_EQ(content().screen(), Screen::progressWithError);
    EXPECT_EQ(content().canvasView(), nullptr);
    EXPECT_EQ(actions.webViewsCreated, 0);
    EXPECT_THAT(shownLabelTexts(*content().progressScreen()),
                Contains(testing::HasSubstr("The dev server exited with code 1.")));
    screenshot("startup-error");

    click(*shownButton(*content().progressScreen(), "Retry"));
    click(*shownButton(*content().progressScreen(), "Open Another\u2026"));
    EXPECT_THAT(actions.calls, ElementsAre("retryOpenProject", "openProject"));
}

TEST_F(MainWindowGuiTest, ConfiguringLoadsTheCanvasUnseenUnderTheProgressOverlay)
{
    openUpToConfiguring("acme-shop");
    session.advanceConfiguringProgress(0.42);
    settle();

    ASSERT_EQ(content().screen(), Screen::canvas);
    EXPECT_EQ(content().canvasStack()->get_name().raw(), "plivar.content.area");
    EXPECT_EQ(actions.webViewsCreated, 1);
    EXPECT_EQ(actions.lastWebView, content().canvasView()->webView());
    // The canvas loads but is neither seen nor clickable.
    EXPECT_TRUE(content().canvasFrame()->isConcealed());
    EXPECT_FALSE(content().canvasFrame()->get_can_target());
    PreviewLoadingOverlay& overlay = *content().loadingOverlay();
    EXPECT_TRUE(overlay.get_mapped());
    EXPECT_EQ(overlay.get_name().raw(), "plivar.preview.loading");
    EXPECT_TRUE(overlay.spinner().get_mapped());
    EXPECT_TRUE(overlay.progressBar().get_mapped());
    EXPECT_DOUBLE_EQ(overlay.progressBar().get_fraction(), 0.42);
    EXPECT_EQ(overlay.progressBar().get_width(), 180);
    EXPECT_EQ(overlay.textLabel().get_text().raw(), "Configuring workspace...");
    EXPECT_FALSE(content().noticeStack()->get_visible());
    // Yet the page renders unseen: its animation frames keep coming.
    awaitPage(server.url("/"));
    screenshot("configuring");
    EXPECT_EQ(distinctColours(*content().canvasFrame()), 1u) << "the page shows through";

    // Configured: the page shows and takes input, the overlay goes.
    session.markPreviewConfigured();
    settle();
    EXPECT_FALSE(content().canvasFrame()->isConcealed());
    EXPECT_GT(distinctColours(*content().canvasFrame()), 10u);
    EXPECT_TRUE(content().canvasFrame()->get_can_target());
    EXPECT_FALSE(overlay.get_mapped());
    // The canvas sits 4 from the top, 7 from the sides and 8 from the bottom.
    const auto frame = boundsIn(*content().canvasFrame(), *content().canvasStack());
    EXPECT_EQ(frame.get_y(), 4);
    EXPECT_EQ(frame.get_x(), 7);
    EXPECT_EQ(content().canvasStack()->get_width() - frame.get_x() - frame.get_width(), 7);
    EXPECT_EQ(content().canvasStack()->get_height() - frame.get_y() - frame.get_height(), 8);
    EXPECT_EQ(actions.webViewsCreated, 1);
    screenshot("canvas");
}

TEST_F(MainWindowGuiTest, LoadingPageOverlayLiesOverTheVisibleCanvas)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    awaitPage(server.url("/"));

    session.setPreviewLoading(true);
    settle();
    PreviewLoadingOverlay& overlay = *content().loadingOverlay();
    EXPECT_TRUE(overlay.get_mapped());
    EXPECT_FALSE(overlay.progressBar().get_mapped());
    EXPECT_EQ(overlay.textLabel().get_text().raw(), "Loading page\u2026");
    EXPECT_FALSE(content().canvasFrame()->isConcealed());
    EXPECT_TRUE(content().canvasFrame()->get_can_target());
    screenshot("loading-page");

    session.setPreviewLoading(false);
    settle();
    EXPECT_FALSE(overlay.get_mapped());
}

TEST_F(MainWindowGuiTest, BannersOfEachToneStandAboveTheCanvasAndCallBack)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    awaitPage(server.url("/"));
    const int canvasTopWithoutNotices = boundsIn(*content().canvasFrame(), *window).get_y();
    const int canvasHeightWithoutNotices = content().canvasFrame()->get_height();

    const OperationFeedback::Action openFile { "Open in Editor",
                                               OperationFeedback::Action::OpenFile { "app/page.tsx", 12, 5 } };
    const struct {
        const char* name;
        OperationFeedback feedback;
    } banners[] = {
        { "success", { "Saved to app/page.tsx", "The heading's classes were written to the source file.", Tone::success, std::nullopt } },
        { "info", { "Opening route", "The preview is moving to /shop.", Tone::info, std::nullopt } },
        { "warning", { "Move Blocked", "This element is rendered by a loop; move the element in its component instead.", Tone::warning, openFile } },
    };
    for (const auto& banner : banners) {
        SCOPED_TRACE(banner.name);
        auto& bar = showBanner(banner.feedback);
        EXPECT_TRUE(content().noticeStack()->get_mapped());
        EXPECT_EQ(bar.get_name().raw(), "plivar.operation-feedback.banner");
        EXPECT_EQ(bar.dismissButton().get_name().raw(), "plivar.operation-feedback.dismiss");
        const auto texts = shownLabelTexts(bar);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], banner.feedback.title);
        EXPECT_EQ(texts[1], banner.feedback.message);
        EXPECT_EQ(bar.actionButton() != nullptr, banner.feedback.action.has_value());
        if (bar.actionButton()) {
            EXPECT_EQ(bar.actionButton()->get_label().raw(), banner.feedback.action->title);
        }
        // Insets 12 at the sides and 10 at the top, above the canvas: the
        // page gives the banner its height and keeps all of itself in view.
        const auto bounds = borderBox(bar, *content().canvasStack());
        EXPECT_EQ(bounds.origin.x, 12);
        EXPECT_EQ(bounds.origin.y, 10);
        EXPECT_EQ(bounds.size.width, content().canvasStack()->get_width() - 24);
        expectPageBelow(bar);
        EXPECT_LT(content().canvasFrame()->get_height(), canvasHeightWithoutNotices);
        screenshot(std::string("banner-") + banner.name);
    }
    EXPECT_THAT(actions.calls, Not(Contains(testing::StartsWith("performOperationFeedbackAction"))));

    // The warning's action goes to the root object with the feedback's action.
    click(*content().noticeStack()->feedbackBanner()->actionButton());
    ASSERT_EQ(actions.feedbackActions.size(), 1u);
    EXPECT_EQ(actions.feedbackActions[0], openFile);

    // Together: the banner above the external-change notice, 8 apart.
    session.setExternalChangeFile("app/page.tsx");
    settle();
    auto* banner = content().noticeStack()->feedbackBanner();
    auto* external = content().noticeStack()->externalChangeNotice();
    ASSERT_TRUE(shown(banner) && shown(external));
    const auto bannerBox = borderBox(*banner, *window);
    EXPECT_EQ(borderBox(*external, *window).origin.y, bannerBox.origin.y + bannerBox.size.height + 8);
    expectPageBelow(*external);
    EXPECT_THAT(shownLabelTexts(*external),
                ElementsAre("File changed outside Plivar",
                            "app/page.tsx was modified externally. The preview has been refreshed."));
    EXPECT_EQ(external->actionButton(), nullptr);
    EXPECT_THAT(external->dismissButton().get_name().raw(), Not(testing::StartsWith("plivar.")));
    screenshot("notices-both");

    // Dismissing each clears its value in its store; the stack then takes no space.
    click(banner->dismissButton());
    EXPECT_EQ(windowUI.operationFeedback(), std::nullopt);
    settle();
    click(content().noticeStack()->externalChangeNotice()->dismissButton());
    EXPECT_EQ(session.externalChangeFile(), std::nullopt);
    settle();
    EXPECT_FALSE(content().noticeStack()->get_visible());
    EXPECT_EQ(boundsIn(*content().canvasFrame(), *window).get_y(), canvasTopWithoutNotices);
    EXPECT_EQ(content().canvasFrame()->get_height(), canvasHeightWithoutNotices);
}

// Real pages keep their header, navigation and sign-in buttons at the top,
// and so does the development server's error dialog: the notices a project
// raises when it opens (a font that did not download, development commands
// not started) stand above the page until closed, and closing them gives the
// page its height back.
TEST_F(MainWindowGuiTest, NoticesNeverLieOverThePage)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    awaitPage(server.url("/"));
    const auto pageWithoutNotices = borderBox(*content().canvasFrame(), *window);
    windowUI.showStandingNotice("font-fallback", {"Google Font Not Downloaded", "Inter falls back.", Tone::warning,
                                                  std::nullopt});
    windowUI.showStandingNotice("dev-companions", {"Dev Commands Not Started", "Run npm run db-server:file.",
                                                   Tone::warning, std::nullopt});
    ASSERT_TRUE(waitForFrames(*window));
    settle();
    const auto bars = content().noticeStack()->standingNoticeBars();
    ASSERT_EQ(bars.size(), 2u);
    ASSERT_TRUE(shown(bars[0]) && shown(bars[1]));
    for (auto* bar : bars)
        expectPageBelow(*bar);
    screenshot("notices-above-page");

    // Closed with the pointer, one after the other.
    for (const auto expected : {1u, 0u}) {
        auto& close = content().noticeStack()->standingNoticeBars().front()->dismissButton();
        view_test::pointerTo(close, 0.5, close.get_height() / 2.0);
        view_test::xdotool(*window, {"click", "1"});
        ASSERT_TRUE(iterateUntil([&] { return windowUI.standingNotices().size() == expected; }));
        settle();
    }
    EXPECT_FALSE(content().noticeStack()->get_visible());
    const auto page = borderBox(*content().canvasFrame(), *window);
    EXPECT_EQ(page.origin.y, pageWithoutNotices.origin.y);
    EXPECT_EQ(page.size.height, pageWithoutNotices.size.height);
}

// Notices that tell the user what to do stand under the banner, each with
// its own close button, pressed here with the pointer; the banner coming
// and going leaves them be.
TEST_F(MainWindowGuiTest, StandingNoticesStandUnderTheBannerAndEachClosesAlone)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    awaitPage(server.url("/"));
    windowUI.showStandingNotice("dev-companions", {"Dev Commands Not Started", "Run npm run db-server:file.",
                                                   Tone::warning, std::nullopt});
    windowUI.showStandingNotice("font-fallback", {"Google Font Not Downloaded", "Inter falls back.", Tone::warning,
                                                  std::nullopt});
    auto& banner = showBanner({"Preview Still Loading", "The page is on its way.", Tone::info, std::nullopt});
    settle();
    const auto bars = content().noticeStack()->standingNoticeBars();
    ASSERT_EQ(bars.size(), 2u);
    ASSERT_TRUE(shown(bars[0]) && shown(bars[1]));
    EXPECT_EQ(bars[0]->get_name().raw(), "plivar.standing-notice.dev-companions");
    EXPECT_EQ(bars[1]->dismissButton().get_name().raw(), "plivar.standing-notice.font-fallback.dismiss");
    EXPECT_EQ(shownLabelTexts(*bars[0]).front(), "Dev Commands Not Started");
    const auto bannerBox = borderBox(banner, *window);
    const auto firstBox = borderBox(*bars[0], *window);
    EXPECT_EQ(firstBox.origin.y, bannerBox.origin.y + bannerBox.size.height + 8);
    EXPECT_EQ(borderBox(*bars[1], *window).origin.y, firstBox.origin.y + firstBox.size.height + 8);
    screenshot("standing-notices");

    windowUI.dismissOperationFeedback();
    settle();
    ASSERT_EQ(content().noticeStack()->standingNoticeBars().size(), 2u);

    auto& close = content().noticeStack()->standingNoticeBars()[0]->dismissButton();
    view_test::pointerTo(close, 0.5, close.get_height() / 2.0);
    view_test::xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateUntil([&] { return windowUI.standingNotices().size() == 1; }));
    settle();
    EXPECT_EQ(windowUI.standingNotices().front().key, "font-fallback");
    ASSERT_EQ(content().noticeStack()->standingNoticeBars().size(), 1u);
    EXPECT_TRUE(content().noticeStack()->get_visible());
    int children = 0;
    for (auto* child = content().noticeStack()->get_first_child(); child; child = child->get_next_sibling())
        ++children;
    EXPECT_EQ(children, 1) << "a closed notice's bar stayed";
}

TEST_F(MainWindowGuiTest, DismissingABannerEndsItsAutoDismissal)
{
    ManualClock clock;
    ScopedClock useClock(clock);
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    settle();
    // The canvas's page load arms a timer of its own until the page has
    // loaded; the banner's timer is the only one looked at.
    ASSERT_TRUE(iterateUntil([&] { return clock.pendingTimerCount() == 0; }));
    const auto timersWithoutBanner = clock.pendingTimerCount();

    windowUI.showOperationFeedback({ "Saved", "Written.", Tone::success, std::nullopt }, 4.0);
    runPendingEvents();
    settle();
    ASSERT_TRUE(shown(content().noticeStack()->feedbackBanner()));
    click(content().noticeStack()->feedbackBanner()->dismissButton());
    runPendingEvents();
    EXPECT_EQ(windowUI.operationFeedback(), std::nullopt);
    EXPECT_EQ(clock.pendingTimerCount(), timersWithoutBanner);

    // A later banner is not cleared by the first one's time running out.
    windowUI.showOperationFeedback({ "Next", "Stays.", Tone::info, std::nullopt });
    clock.advance(std::chrono::seconds(5));
    runPendingEvents();
    EXPECT_TRUE(windowUI.operationFeedback().has_value());
}

TEST_F(MainWindowGuiTest, LongFeedbackWrapsInFullWithTheSymbolAndDismissAtTheTop)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    settle();
    const std::string longMessage =
        "The engine refused the edit because the element's class list is built from a template literal with two "
        "interpolations and a conditional; edit the component's source instead, or choose a parent element whose "
        "classes are a plain string. Nothing was changed on disk and the preview still shows the saved file.";
    auto& bar = showBanner({ "Class Editing Isn't Available Here", longMessage, Tone::warning, std::nullopt });
    auto* message = shownLabelTexts(bar).size() == 2 ? descendants<Gtk::Label>(bar)[1] : nullptr;
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->get_text().raw(), longMessage);
    EXPECT_GT(message->get_height(), 3 * descendants<Gtk::Label>(bar)[0]->get_height());
    EXPECT_FALSE(message->get_layout()->is_ellipsized());
    // The symbol and the dismiss button stay at the top of the taller bar.
    auto* icon = descendants<Gtk::Image>(bar)[0];
    EXPECT_LE(boundsIn(*icon, bar).get_y(), 12);
    EXPECT_LE(boundsIn(bar.dismissButton(), bar).get_y(), 12);
    screenshot("banner-long");
}

TEST_F(MainWindowGuiTest, ToolbarTogglesFollowTheStoreAndAskTheRootObject)
{
    EXPECT_EQ(mainWindow->get_name().raw(), "plivar.window.main");
    Gtk::ToggleButton& mode = mainWindow->modeToggle();
    Gtk::ToggleButton& inspector = mainWindow->inspectorToggle();
    EXPECT_EQ(mode.get_name().raw(), "plivar.toolbar.mode-toggle");
    EXPECT_EQ(mode.get_tooltip_text().raw(), "Interactive Mode");
    EXPECT_EQ(inspector.get_name().raw(), "plivar.toolbar.inspector-toggle");
    EXPECT_EQ(inspector.get_tooltip_text().raw(), "Toggle Inspector");
    // Mode toggle first, inspector toggle at the trailing edge.
    EXPECT_LT(boundsIn(mode, *window).get_x(), boundsIn(inspector, *window).get_x());
    EXPECT_FALSE(mode.get_active());
    EXPECT_TRUE(inspector.get_active());

    // A press asks for interactive mode; the toggle stays off until the store says so.
    click(mode);
    EXPECT_THAT(actions.calls, ElementsAre("setMode interactive=true"));
    EXPECT_FALSE(mode.get_active());
    windowUI.setEditMode(false);
    EXPECT_TRUE(mode.get_active());
    click(mode);
    EXPECT_THAT(actions.calls, ElementsAre("setMode interactive=true", "setMode interactive=false"));
    EXPECT_TRUE(mode.get_active());

    // The inspector toggle writes the flag; the column slides to nothing and back to 355.
    EXPECT_EQ(mainWindow->inspectorColumn().get_width(), 355);
    const int contentWidth = content().get_width();
    click(inspector);
    EXPECT_FALSE(windowUI.showInspector());
    ASSERT_TRUE(iterateUntil([&] { return !mainWindow->inspectorRevealer().get_child_revealed(); }));
    settle();
    EXPECT_EQ(mainWindow->inspectorRevealer().get_width(), 0);
    EXPECT_GE(content().get_width(), contentWidth + 355);
    screenshot("inspector-hidden");
    windowUI.setShowInspector(true);
    EXPECT_TRUE(inspector.get_active());
    ASSERT_TRUE(iterateUntil([&] { return mainWindow->inspectorRevealer().get_child_revealed(); }));
    settle();
    EXPECT_EQ(mainWindow->inspectorColumn().get_width(), 355);
    EXPECT_EQ(content().get_width(), contentWidth);
    // 15 below the top of the column while not in full screen.
    EXPECT_EQ(mainWindow->inspectorColumn().get_margin_top(), 15);
}

TEST_F(MainWindowGuiTest, ColumnsAndTheFullWidthStatusBarFollowTheWindowStore)
{
    const std::string folder = makeProjectFolder("acme-shop");
    session.prepareForProjectOpen(folder);
    settle();
    EXPECT_EQ(window->get_title().raw(), "acme-shop");

    EXPECT_EQ(mainWindow->sidebarColumn().get_width(), 280);
    windowUI.setColumnVisibility(WindowUIStore::ColumnVisibility::doubleColumn);
    settle();
    EXPECT_FALSE(mainWindow->sidebarColumn().get_mapped());
    windowUI.setColumnVisibility(WindowUIStore::ColumnVisibility::all);
    settle();
    EXPECT_TRUE(mainWindow->sidebarColumn().get_mapped());

    // Dragging the divider past 560 stops at 560.
    mainWindow->split().set_position(900);
    settle();
    EXPECT_EQ(mainWindow->split().get_position(), 560);
    mainWindow->split().set_position(280);

    EXPECT_FALSE(mainWindow->statusBar().get_mapped());
    windowUI.setStatusBarVisible(true);
    settle();
    EXPECT_TRUE(mainWindow->statusBar().get_mapped());
    EXPECT_EQ(mainWindow->statusBar().get_width(), window->get_width());
    EXPECT_EQ(boundsIn(mainWindow->statusBar(), *window).get_y() + mainWindow->statusBar().get_height(),
              window->get_height());
    screenshot("status-bar");
}

// The split view gives the sidebar a width of its own whatever the window's,
// so text that wraps in the sidebar (an empty state's explanation) needs its
// lines at that width at every window width. The window's minimum height must
// hold them: GTK checks it against the height at the widest window and
// complains ("Expect overlapping widgets") where it left them out.
TEST_F(MainWindowGuiTest, TheSidebarsMinimumHeightHoldsTheLinesOfItsWrappedText)
{
    session.prepareForProjectOpen(makeProjectFolder("acme-shop"));
    auto* emptyState = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* explanation = Gtk::make_managed<Gtk::Label>(
        "The design tokens could not be read: src/app/globals.css has an @theme block that ends before its "
        "last token, so its colours, fonts and radii are not shown here. Fix the file and they come back.");
    explanation->set_wrap(true);
    explanation->set_valign(Gtk::Align::CENTER);
    emptyState->append(*explanation);
    mainWindow->setSidebarContent(*emptyState);
    settle();
    const auto minimumHeight = [](const Gtk::Widget& widget, int forWidth) {
        int minimum = 0;
        int ignored = 0;
        widget.measure(Gtk::Orientation::VERTICAL, forWidth, minimum, ignored, ignored, ignored);
        return minimum;
    };
    // Shown on more than three lines, where it alone would take one.
    ASSERT_GT(explanation->get_height(), 3 * minimumHeight(*explanation, -1));

    const auto& sidebar = *mainWindow->split().get_start_child();
    for (const int width : {sidebar.get_width(), 400, 560})
        EXPECT_GE(minimumHeight(sidebar, -1), minimumHeight(sidebar, width)) << "at a width of " << width;
    EXPECT_GE(minimumHeight(*mainWindow, -1), minimumHeight(*mainWindow, 1 << 20));
}

TEST_F(MainWindowGuiTest, FullScreenMovesTheInspectorTheSwitchAndTheCanvasDown)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    settle();
    const auto canvasTop = [&] { return borderBox(*content().canvasFrame(), *content().canvasStack()).origin.y; };
    EXPECT_FALSE(windowUI.isFullScreenWindow());
    EXPECT_EQ(canvasTop(), 4);
    EXPECT_EQ(mainWindow->inspectorColumn().get_margin_top(), 15);
    EXPECT_EQ(mainWindow->sectionSwitch().get_margin_top(), 0);

    destroyWindow();
    // Only the new window's canvas counts from here on.
    actions.calls.clear();
    buildWindow(1200, 800, true);
    awaitPage(server.url("/"));
    EXPECT_TRUE(windowUI.isFullScreenWindow());
    EXPECT_EQ(canvasTop(), 8);
    EXPECT_EQ(mainWindow->inspectorColumn().get_margin_top(), 39);
    EXPECT_EQ(mainWindow->sectionSwitch().get_margin_top(), 12);
    EXPECT_EQ(mainWindow->sectionSwitch().get_height(), 28);
    screenshot("full-screen");

    // Leaving the window behind writes the flag back.
    destroyWindow();
    EXPECT_FALSE(windowUI.isFullScreenWindow());
}

TEST_F(MainWindowGuiTest, InFullScreenTheToolbarSlidesOverTheTopEdgeWithoutMovingTheCanvas)
{
    const auto header = [&] { return Glib::wrap(mainWindow->mainHeader()); };
    // In a window the toolbar heads its column and takes its own room.
    EXPECT_FALSE(mainWindow->mainToolbarRevealer().get_visible());
    EXPECT_TRUE(header()->get_mapped());
    EXPECT_NE(header()->get_parent(), &mainWindow->mainToolbarRevealer());

    destroyWindow();
    actions.calls.clear();
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    buildWindow(1200, 800, true);
    awaitPage(server.url("/"));
    ASSERT_TRUE(windowUI.isFullScreenWindow());
    auto& revealer = mainWindow->mainToolbarRevealer();
    const auto canvasTop = [&] { return borderBox(*content().canvasFrame(), *window).origin.y; };
    const double top = canvasTop();
    EXPECT_EQ(header()->get_parent(), &revealer);
    EXPECT_FALSE(revealer.get_child_revealed());
    EXPECT_FALSE(header()->get_mapped());

    // The pointer at the top edge shows both halves of the toolbar over the
    // columns; the canvas stays where it was.
    view_test::pointerTo(content(), 0.5, 300);
    settle();
    // The window's top edge: its surface's first pixels, above whatever
    // frame the window draws around the view.
    view_test::xdotool(*window, {"mousemove", "--window", "XID", "600", "1"});
    ASSERT_TRUE(iterateUntil([&] { return revealer.get_child_revealed(); }));
    settle();
    EXPECT_TRUE(header()->get_mapped());
    EXPECT_TRUE(mainWindow->sidebarToolbarRevealer().get_child_revealed());
    EXPECT_EQ(canvasTop(), top);
    screenshot("full-screen-toolbar");

    // Over the toolbar it stays; below it, it goes.
    view_test::pointerTo(*mainWindow, 0.7, header()->get_height() / 2.0);
    settle();
    EXPECT_TRUE(revealer.get_reveal_child());
    view_test::pointerTo(content(), 0.5, 300);
    ASSERT_TRUE(iterateUntil([&] { return !revealer.get_child_revealed(); }));
    EXPECT_FALSE(mainWindow->sidebarToolbarRevealer().get_reveal_child());
    EXPECT_EQ(canvasTop(), top);

    // Leaving full screen (here: the view moved into a window that is not)
    // puts the toolbar back at the head of its column.
    g_object_ref(mainWindow->gobj());
    adw_window_set_content(ADW_WINDOW(window->gobj()), nullptr);
    GtkWidget* plain = adw_window_new();
    gtk_window_set_default_size(GTK_WINDOW(plain), 1200, 800);
    adw_window_set_content(ADW_WINDOW(plain), GTK_WIDGET(mainWindow->gobj()));
    g_object_unref(mainWindow->gobj());
    gtk_window_destroy(window->gobj());
    window = Glib::wrap(GTK_WINDOW(plain));
    ASSERT_TRUE(presentAndSettle(*window));
    settle();
    EXPECT_FALSE(windowUI.isFullScreenWindow());
    EXPECT_NE(header()->get_parent(), &revealer);
    EXPECT_TRUE(header()->get_mapped());
    EXPECT_FALSE(revealer.get_visible());
}

// Under a window manager full screen fills the screen, and the toolbar
// comes as the pointer reaches the screen's top edge however it gets there:
// a quick flick whose steps skip the first pixels, or a jump straight into
// them. The window's own frame lies between the screen's edge and the view.
TEST_F(MainWindowGuiTest, UnderAWindowManagerAFlickOrAJumpToTheTopEdgeShowsTheToolbar)
{
    view_test::WindowManager manager;
    if (!manager.available())
        GTEST_SKIP() << testing_support::missingEnvironment(manager.why());
    destroyWindow();
    actions.calls.clear();
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    buildWindow(1200, 800);
    window->fullscreen();
    ASSERT_TRUE(iterateFor([&] { return windowUI.isFullScreenWindow(); }, std::chrono::seconds(30)));
    awaitPage(server.url("/"));
    settle();
    auto& revealer = mainWindow->mainToolbarRevealer();
    ASSERT_FALSE(revealer.get_reveal_child());

    const auto mouseTo = [](int y) { return std::vector<std::string> {"mousemove", "800", std::to_string(y)}; };
    struct Case {
        const char* name;
        std::vector<std::string> motion;
    };
    std::vector<std::string> flick;
    for (int y = 380; y >= 0; y -= 20) {
        const auto step = mouseTo(y);
        flick.insert(flick.end(), step.begin(), step.end());
        flick.insert(flick.end(), {"sleep", "0.01"});
    }
    const std::vector<Case> cases {
        {"a flick in steps of 20 pixels", flick},
        {"a jump to the third pixel", mouseTo(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_test::xdotool(*window, mouseTo(400));
        ASSERT_TRUE(iterateFor([&] { return !revealer.get_reveal_child(); }, std::chrono::seconds(10)));
        settle();
        view_test::xdotool(*window, c.motion);
        EXPECT_TRUE(iterateFor([&] { return revealer.get_reveal_child(); }, std::chrono::seconds(5)))
            << "the toolbar stayed hidden";
    }
    screenshot("full-screen-window-manager-toolbar");
}

TEST_F(MainWindowGuiTest, SectionSwitchWritesTheStoreAndFollowsIt)
{
    SidebarSectionSegmentedControl& sections = mainWindow->sectionSwitch();
    EXPECT_EQ(sections.get_name().raw(), "plivar.sidebar.sections");
    EXPECT_EQ(sections.selectedSegment(), 1);
    EXPECT_EQ(mainWindow->sidebarTitleLabel().get_text().raw(), "Components");
    const std::vector<std::string> tooltips { sections.segment(0).get_tooltip_text(), sections.segment(1).get_tooltip_text(),
                                              sections.segment(2).get_tooltip_text(), sections.segment(3).get_tooltip_text() };
    EXPECT_THAT(tooltips, ElementsAre("Project", "Components", "Design System", "History"));
    click(sections.segment(3));
    EXPECT_EQ(windowUI.sidebarSection(), SidebarSection::history);
    EXPECT_EQ(sections.selectedSegment(), 3);
    EXPECT_EQ(mainWindow->sidebarTitleLabel().get_text().raw(), "History");
    // A press on the selected segment writes it again; the store ignores the
    // equal value and nothing changes.
    click(sections.segment(3));
    EXPECT_EQ(sections.selectedSegment(), 3);
    windowUI.setSidebarSection(SidebarSection::project);
    EXPECT_EQ(sections.selectedSegment(), 0);
    // No segment (-1) and unknown segments leave the section alone.
    sections.selectionChanged(-1);
    sections.selectionChanged(4);
    EXPECT_EQ(windowUI.sidebarSection(), SidebarSection::project);
    EXPECT_EQ(sections.get_height(), 28);
    EXPECT_EQ(boundsIn(sections, mainWindow->sidebarColumn()).get_x(), 14);
    EXPECT_EQ(sections.get_width(), mainWindow->sidebarColumn().get_width() - 28);
}

TEST_F(MainWindowGuiTest, EachEditErrorChangeAsksForTheAlertOnce)
{
    EXPECT_EQ(actions.count("presentPendingEditErrorIfNeeded"), 0);
    actions.editErrorSignal.emit();
    EXPECT_EQ(actions.count("presentPendingEditErrorIfNeeded"), 1);
    actions.editErrorSignal.emit();
    EXPECT_EQ(actions.count("presentPendingEditErrorIfNeeded"), 2);
}

TEST_F(MainWindowGuiTest, LeavingTheCanvasDismantlesItAndComingBackMakesANewOne)
{
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    awaitPage(server.url("/"));
    const int callsBefore = static_cast<int>(actions.calls.size());

    session.resetProjectState();
    settle();
    EXPECT_EQ(content().screen(), Screen::emptyState);
    EXPECT_EQ(content().canvasView(), nullptr);
    // The old web view is cut off: nothing more reaches the root object.
    iterateUntil([] { return !g_main_context_pending(nullptr); });
    EXPECT_EQ(static_cast<int>(actions.calls.size()), callsBefore);

    actions.calls.clear();
    openUpToConfiguring("acme-shop");
    session.markPreviewConfigured();
    awaitPage(server.url("/"));
    EXPECT_EQ(actions.webViewsCreated, 2);
    EXPECT_EQ(actions.lastWebView, content().canvasView()->webView());
}

} // namespace
} // namespace plivar
