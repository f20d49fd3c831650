// Pages that fail in the canvas of the real application, on a copy of the
// fixture with routes of its own: a route whose page fails until the project
// is mended, and a sign-in middleware that redirects to a provider out of
// reach (a closed port of this computer: nothing leaves it).
#include "AppStateTestHarness.hpp"

#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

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
