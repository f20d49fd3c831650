// Pages that fail in the canvas of the real application, on a copy of the
// fixture with routes of its own: a route whose page fails until the project
// is mended (bare, or caught by the route's own error boundary), and a
// sign-in middleware that redirects to a provider out of reach (a closed
// port of this computer: nothing leaves it).
#include "AppStateTestHarness.hpp"
#include "../Views/XdotoolSupport.hpp"

#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/ContentArea.hpp"
#include "Plivar/Views/MainWindow.hpp"
#include "Plivar/Views/OperationFeedbackBanner.hpp"
#include "Plivar/Views/PreviewNoticeStack.hpp"
#include "Support/ScopedConnection.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace plivar {
namespace {

using app_e2e::iterateFor;

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The route item of `path` in the project navigator; none while it has not loaded.
const ProjectNavigatorItem* routeItem(const std::vector<ProjectNavigatorItem>& items, const std::string& path)
{
    for (const auto& item : items) {
        if (item.openable && item.urlPath == path)
            return &item;
        if (const auto* found = routeItem(item.children, path))
            return found;
    }
    return nullptr;
}

// A port of 127.0.0.1 nothing listens on: bound by the kernel's choice, then closed.
int closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The page fails while the file "flaky-broken" lies in the project; the
// server renders it anew for every request.
constexpr const char* kFlakyPage = R"(import { existsSync } from "node:fs";
import { join } from "node:path";

export const dynamic = "force-dynamic";

export default function Flaky() {
  if (existsSync(join(process.env.PLIVAR_ENGINE_PROJECT_ROOT ?? process.cwd(), "flaky-broken")))
    throw new Error("The flaky page is broken");
  return (
    <main className="p-8">
      <h1 className="text-xl">The flaky page works</h1>
    </main>
  );
}
)";

TEST(PreviewFailureE2E, APageThatFailedOnceShowsOnceTheServerCanServeIt)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    editor.prepareProject = [](const std::string& project) {
        writeFile(project + "/src/app/flaky/page.tsx", kFlakyPage);
        writeFile(project + "/flaky-broken", "");
    };
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& session = app.projectSessionStore();
    auto& navigation = app.navigationStore();
    const auto item = [&](const std::string& path) {
        const auto& map = navigation.projectNavigator();
        return map ? routeItem(map->items, path) : nullptr;
    };
    ASSERT_TRUE(iterateFor([&] { return item("/flaky") && item("/"); }, std::chrono::seconds(60)))
        << "the route map never listed /flaky";
    const auto status = [&](const std::string& path) {
        const auto& response = session.lastDocumentResponse();
        return response && AppState::previewURLsMatch(response->url, session.previewURL(path))
            ? response->status
            : 0;
    };

    // As a person does in the Project tab: the failing route, home, then the
    // failing route again once the project is mended.
    app.openProjectNavigatorItem(*item("/flaky"), std::nullopt);
    ASSERT_TRUE(editor.waitForPreviewToSettle("/flaky")) << editor.previewEvents(30);
    ASSERT_EQ(status("/flaky"), 500) << editor.previewEvents(30);
    EXPECT_FALSE(app_e2e::firstElementIn(*app.treeState().domTree(), "h1", "flaky/page.tsx"));

    app.openProjectNavigatorItem(*item("/"), std::nullopt);
    ASSERT_TRUE(editor.waitForPreviewToSettle("/")) << editor.previewEvents(30);

    std::filesystem::remove(editor.project + "/flaky-broken");
    app.openProjectNavigatorItem(*item("/flaky"), std::nullopt);
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = app.treeState().domTree();
            return !session.isPreviewLoading() && tree && app_e2e::firstElementIn(*tree, "h1", "flaky/page.tsx");
        },
        std::chrono::seconds(120)))
        << "the page that failed before was not asked for again; " << editor.previewEvents(30);
    EXPECT_EQ(status("/flaky"), 200);
    const auto& feedback = app.windowUIStore().operationFeedback();
    EXPECT_FALSE(feedback && feedback->title == "Page Shows an Error");
}

// The shape of a starter whose page reads a database it cannot reach: the
// server component throws while the file "store-down" lies in the project,
// the server answers 500, and the route's error boundary shows the project's
// own "Something went wrong!" once the page runs.
constexpr const char* kStorePage = R"(import { existsSync } from "node:fs";
import { join } from "node:path";

export const dynamic = "force-dynamic";

export default function Store() {
  if (existsSync(join(process.env.PLIVAR_ENGINE_PROJECT_ROOT ?? process.cwd(), "store-down")))
    throw new Error("The database is out of reach");
  return (
    <main className="p-8">
      <h1 className="text-xl">The store is open</h1>
    </main>
  );
}
)";

constexpr const char* kStoreErrorBoundary = R"("use client";

export default function StoreError({ reset }: { error: Error; reset: () => void }) {
  return (
    <div className="p-8">
      <h2 className="text-lg font-semibold">Something went wrong!</h2>
      <button className="mt-4 rounded border px-3 py-1" onClick={() => reset()}>
        Try again
      </button>
    </div>
  );
}
)";

TEST(PreviewFailureE2E, ARouteThatAnswersAnErrorKeepsItsBannerUntilItAnswersWell)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    editor.prepareProject = [](const std::string& project) {
        writeFile(project + "/src/app/store/page.tsx", kStorePage);
        writeFile(project + "/src/app/store/error.tsx", kStoreErrorBoundary);
        writeFile(project + "/store-down", "");
    };
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& session = app.projectSessionStore();
    auto& windowUI = app.windowUIStore();
    const auto store = *session.previewURL("/store");
    const auto status = [&] {
        const auto& response = session.lastDocumentResponse();
        return response && AppState::previewURLsMatch(response->url, store) ? response->status : 0;
    };
    const auto errorBannerShown = [&] {
        const auto& feedback = windowUI.operationFeedback();
        return feedback && feedback->title == "Page Shows an Error";
    };
    // Every time the banner went while the route still answered 500.
    int bannerLostWhileFailing = 0;
    bool bannerWasShown = false;
    // The banners shown, in order, for failure messages.
    std::string banners;
    ScopedConnection watch(windowUI.changed.connect([&] {
        const auto& feedback = windowUI.operationFeedback();
        const std::string now = feedback ? feedback->title : "(none)";
        if (!banners.ends_with(now + "; "))
            banners += now + "; ";
        if (errorBannerShown())
            bannerWasShown = true;
        else if (bannerWasShown && status() >= 500)
            ++bannerLostWhileFailing;
    }));

    app.beginPreviewNavigation(store, "e2e", PreviewNavigationMode::forceFullLoad);
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = app.treeState().domTree();
            return status() == 500 && !session.isPreviewLoading() && tree
                && app_e2e::firstElementIn(*tree, "h2", "store/error.tsx");
        },
        std::chrono::seconds(120)))
        << "the route's error boundary never showed; " << editor.previewEvents(30);
    ASSERT_TRUE(errorBannerShown()) << "banners: " << banners << "; " << editor.previewEvents(30);
    EXPECT_NE(windowUI.operationFeedback()->message.find("/store answered HTTP 500"), std::string::npos)
        << windowUI.operationFeedback()->message;
    // Looked at, as a person reads the page and the banner: the page's
    // development client and the editor's own follow-ups have their turn.
    iterateFor([] { return false; }, std::chrono::seconds(5));
    EXPECT_TRUE(errorBannerShown()) << "banners: " << banners << "; " << editor.previewEvents(40);
    EXPECT_EQ(bannerLostWhileFailing, 0) << "the banner went while the route answered 500; banners: " << banners
                                         << "; " << editor.previewEvents(40);
    // Reload takes the banner away itself.
    bannerWasShown = false;

    // Mended: the banner's Reload, pressed with the pointer, asks again; the
    // route answers 200 and the banner goes.
    std::filesystem::remove(editor.project + "/store-down");
    auto* banner = editor.mainWindow->contentArea().noticeStack()->feedbackBanner();
    ASSERT_TRUE(banner && banner->get_mapped() && banner->actionButton());
    auto& reload = *banner->actionButton();
    EXPECT_EQ(reload.get_label().raw(), "Reload");
    view_test::pointerTo(reload, 0.5, reload.get_height() / 2.0);
    view_test::xdotool(*Glib::wrap(editor.window), {"click", "1"});
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = app.treeState().domTree();
            return status() == 200 && !session.isPreviewLoading() && tree
                && app_e2e::firstElementIn(*tree, "h1", "store/page.tsx");
        },
        std::chrono::seconds(120)))
        << "the mended route never showed; " << editor.previewEvents(30);
    EXPECT_FALSE(errorBannerShown());
}

TEST(PreviewFailureE2E, ARedirectToAnUnreachableHostLeavesAMessageAndRetryShowsThePageOnceMended)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string provider = "127.0.0.1:" + std::to_string(port);
    // Without its key the middleware sends /analytics to the provider's sign-in.
    const auto middleware = [&](bool keyed) {
        return std::string("import { NextResponse, type NextRequest } from \"next/server\";\n\n"
                           "export function middleware(request: NextRequest) {\n")
            + (keyed ? "  return NextResponse.next();\n"
                     : "  return NextResponse.redirect(\"http://" + provider
                         + "/sign-in?redirect_url=\" + encodeURIComponent(request.url));\n")
            + "}\n\nexport const config = { matcher: [\"/analytics\"] };\n";
    };
    editor.prepareProject = [&](const std::string& project) {
        writeFile(project + "/src/middleware.ts", middleware(false));
    };
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& session = app.projectSessionStore();
    const auto analytics = *session.previewURL("/analytics");

    app.beginPreviewNavigation(analytics, "e2e", PreviewNavigationMode::forceFullLoad);
    const auto title = "Could Not Reach " + provider;
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& feedback = app.windowUIStore().operationFeedback();
            return feedback && feedback->title == title;
        },
        std::chrono::seconds(120)))
        << "no message named the provider; " << editor.previewEvents(30);
    auto feedback = *app.windowUIStore().operationFeedback();
    EXPECT_NE(feedback.message.find(".env.local"), std::string::npos) << feedback.message;
    // It stays while nothing changes.
    iterateFor([] { return false; }, std::chrono::seconds(2));
    ASSERT_TRUE(app.windowUIStore().operationFeedback());
    EXPECT_EQ(app.windowUIStore().operationFeedback()->title, title);

    writeFile(editor.project + "/src/middleware.ts", middleware(true));
    ASSERT_TRUE(feedback.action);
    EXPECT_EQ(feedback.action->title, "Retry");
    // The server may still be compiling the mended middleware: the request
    // waits for it, as a person's Retry would.
    iterateFor([] { return false; }, std::chrono::seconds(2));
    app.performOperationFeedbackAction(*feedback.action);
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& tree = app.treeState().domTree();
            return !session.isPreviewLoading() && tree && app_e2e::firstElementIn(*tree, "h1", "analytics/page.tsx")
                && AppState::previewURLsMatch(session.currentPreviewURL(), analytics);
        },
        std::chrono::seconds(120)))
        << "Retry never showed the page; " << editor.previewEvents(30);
    const auto& now = app.windowUIStore().operationFeedback();
    EXPECT_FALSE(now && now->title == title);
}

} // namespace
} // namespace plivar
