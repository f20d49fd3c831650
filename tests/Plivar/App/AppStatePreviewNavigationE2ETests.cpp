// Preview navigation against the real canvas: a client-side navigation
// completed by the runtime's own messages, and the forced loads of the
// fallbacks done by the page itself and natively by the web view.
#include "AppStateTestHarness.hpp"

#include <webkit/webkit.h>

namespace plivar {
namespace {

using app_e2e::iterateFor;

std::size_t countEvents(const ProjectSessionStore& session, const std::string& name)
{
    std::size_t count = 0;
    for (const auto& line : session.previewEventLog()) {
        const auto text = line.substr(line.find(' ') + 1);
        if (text == name || text.starts_with(name + ": "))
            ++count;
    }
    return count;
}

std::string pageOf(const AppState& app)
{
    const char* uri = app.canvasWebView() ? webkit_web_view_get_uri(app.canvasWebView()) : nullptr;
    return uri ? uri : "";
}

TEST(AppStatePreviewNavigationE2E, SoftNavigationAndForcedLoadsReachTheirPages)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& session = app.projectSessionStore();
    const auto analytics = *session.previewURL("/analytics");
    const auto login = *session.previewURL("/login");

    // The page's router moves it; the runtime reports the location and the render.
    app.beginPreviewNavigation(analytics, "e2e", PreviewNavigationMode::automatic);
    const auto soft = session.previewNavigationID();
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto& done = session.lastPreviewCompletion();
            return done && done->navigationID == soft;
        },
        std::chrono::seconds(120)))
        << "the soft navigation never completed";
    EXPECT_EQ(session.lastPreviewCompletion()->path, PreviewCompletion::Path::softNavigation);
    EXPECT_EQ(countEvents(session, "navigationLocationChangedAccepted"), 1u);
    EXPECT_TRUE(AppState::previewURLsMatch(pageOf(app), analytics));

    // Another page of the development server: the page assigns its location.
    const auto finishes = countEvents(session, "canvas.didFinishNavigation");
    app.forceCanvasFullLoad(login, "e2e");
    EXPECT_EQ(countEvents(session, "forceCanvasFullLoadBrowserInitiated"), 1u);
    EXPECT_TRUE(iterateFor(
        [&] {
            return AppState::previewURLsMatch(pageOf(app), login)
                && countEvents(session, "canvas.didFinishNavigation") > finishes;
        },
        std::chrono::seconds(120)))
        << "the page never loaded " << login;

    // The page already shown: the web view loads it natively.
    const auto reloads = countEvents(session, "canvas.didFinishNavigation");
    app.forceCanvasFullLoad(login, "e2e");
    EXPECT_EQ(countEvents(session, "forceCanvasFullLoadBrowserInitiated"), 1u);
    EXPECT_TRUE(iterateFor([&] { return countEvents(session, "canvas.didFinishNavigation") > reloads; },
                           std::chrono::seconds(120)))
        << "the native load never finished";
    EXPECT_TRUE(AppState::previewURLsMatch(pageOf(app), login));

    editor.close();
}

} // namespace
} // namespace plivar
