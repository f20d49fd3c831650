/*
 * Checks the pure functions that decide what the main window shows: its titles, which screen fills
 * the content column, the install log lines, the loading overlay and the insets. They take the
 * startup phase, an optional error and a few plain values and return data to compare, so no window
 * is needed and no call depends on an earlier one. Where several conditions hold at once, the
 * tables fix which one wins.
 */
#include "Plivar/Services/MainWindowPresentation.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace P = MainWindowPresentation;
using Screen = P::ContentScreen;

// An empty name is treated like a missing one, so the title bar is never blank.
TEST(MainWindowPresentationTest, TitleIsTheProjectsNameThenProject)
{
    EXPECT_EQ(P::windowTitle("shop"), "shop");
    EXPECT_EQ(P::windowTitle(std::nullopt), "Project");
    EXPECT_EQ(P::windowTitle(""), "Project");
}

// The subtitle is the parent of the project folder, with the home folder at its start replaced by
// "~". For "/home/me/code/shop" the parent is "/home/me/code", which becomes "~/code".
TEST(MainWindowPresentationTest, SubtitleIsTheFolderThatHoldsTheProjectWithHomeShortened)
{
    struct Case {
        std::optional<std::string> projectDir;
        std::string home;
        std::string expected;
    };
    // A trailing slash on either path makes no difference: "/home/me/shop/" still has the parent
    // "/home/me" and not itself. A project directly under the root keeps "/" as its subtitle, and
    // a missing or empty project folder gives an empty one.
    const Case cases[] = {
        {"/home/me/code/shop", "/home/me", "~/code"},
        {"/home/me/shop", "/home/me", "~"},
        {"/home/me/shop/", "/home/me/", "~"},
        // A folder whose name only starts like the home folder's is not in it.
        {"/home/meadow/shop", "/home/me", "/home/meadow"},
        {"/srv/sites/shop", "/home/me", "/srv/sites"},
        {"/shop", "/home/me", "/"},
        // A home of "/" would turn every path into "~…".
        {"/srv/shop", "/", "/srv"},
        {"/srv/shop", "", "/srv"},
        {std::nullopt, "/home/me", ""},
        {"", "/home/me", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.projectDir.value_or("(none)") + " in " + test.home);
        EXPECT_EQ(P::windowSubtitle(test.projectDir, test.home), test.expected);
    }
}

// The checks run in the order error, phase, preview address. An error wins over everything, then
// each phase but configuringProject shows progress even if an address exists. Configuring behaves
// like no phase: the address alone decides between the canvas and the empty state.
TEST(MainWindowPresentationTest, ContentColumnFirstMatchWins)
{
    const auto error = StartupError::devServerFailed("port taken");
    struct Case {
        const char* name;
        std::optional<StartupError> error;
        std::optional<StartupPhase> phase;
        bool hasPreviewURL;
        Screen expected;
    };
    const Case cases[] = {
        { "error wins over an open preview", error, std::nullopt, true, Screen::progressWithError },
        { "error wins over a phase", error, StartupPhase::installingDependencies, false, Screen::progressWithError },
        { "error while configuring", error, StartupPhase::configuringProject, true, Screen::progressWithError },
        { "detecting", std::nullopt, StartupPhase::detectingProject, true, Screen::progress },
        { "installing", std::nullopt, StartupPhase::installingDependencies, false, Screen::progress },
        { "instrumenting", std::nullopt, StartupPhase::instrumenting, true, Screen::progress },
        { "starting", std::nullopt, StartupPhase::startingDevServer, true, Screen::progress },
        { "loading preview", std::nullopt, StartupPhase::loadingPreview, true, Screen::progress },
        { "configuring without address", std::nullopt, StartupPhase::configuringProject, false, Screen::emptyState },
        { "nothing at all", std::nullopt, std::nullopt, false, Screen::emptyState },
        { "configuring with address", std::nullopt, StartupPhase::configuringProject, true, Screen::canvas },
        { "open project", std::nullopt, std::nullopt, true, Screen::canvas },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(P::contentScreen(c.error, c.phase, c.hasPreviewURL), c.expected);
    }
}

// The progress screen can be asked for without a project or a phase, as when an error arrives
// before either is known; it then shows "Project" and the first step of the startup.
TEST(MainWindowPresentationTest, ProgressScreenFallsBackToProjectAndDetecting)
{
    EXPECT_EQ(P::progressProjectName("shop"), "shop");
    EXPECT_EQ(P::progressProjectName(std::nullopt), "Project");
    EXPECT_EQ(P::progressPhase(StartupPhase::instrumenting), StartupPhase::instrumenting);
    EXPECT_EQ(P::progressPhase(std::nullopt), StartupPhase::detectingProject);
}

// At most two lines are shown: the newest progress line, then the last line of the log. When they
// are the same line it appears once, and when there is no progress line the last line stands
// alone. Outside the install phase the result is empty, whatever the log holds.
TEST(MainWindowPresentationTest, AnInstallShowsItsLatestLineAndTheManagersLatestProgress)
{
    using Lines = std::vector<std::string>;
    const auto installing = std::optional<StartupPhase>(StartupPhase::installingDependencies);
    struct Case {
        const char* name;
        std::optional<StartupPhase> phase;
        Lines lines;
        Lines shown;
    };
    // In the pnpm row the counts for 10 packages give way to those for 312, and the later warning
    // follows them. Yarn's "[2/4]" steps count as progress too, although they do not begin with
    // "Progress:".
    const Case cases[] = {
        {"our own line first", installing, {"Using Node.js 22", "Installing dependencies with pnpm\u2026"},
         {"Installing dependencies with pnpm\u2026"}},
        {"pnpm's counts, then a warning",
         installing,
         {"Progress: resolved 10, reused 0, downloaded 10, added 0", "Progress: resolved 312, reused 290, downloaded 22, added 0",
          " WARN  deprecated inflight@1.0.6"},
         {"Progress: resolved 312, reused 290, downloaded 22, added 0", "WARN  deprecated inflight@1.0.6"}},
        {"the progress line is the last", installing, {"x", "Progress: resolved 5, reused 5, downloaded 0, added 5"},
         {"Progress: resolved 5, reused 5, downloaded 0, added 5"}},
        {"yarn 1's steps", installing, {"[2/4] Fetching packages...", "warning react@18: peer"},
         {"[2/4] Fetching packages...", "warning react@18: peer"}},
        {"another phase", StartupPhase::startingDevServer, {"Starting development server\u2026"}, {}},
        {"nothing yet", installing, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only leading spaces are cut here. Each line in the table needs a character other than a
        // space, because substr throws when find_first_not_of finds none.
        Lines stored;
        // As the session stores them: trimmed.
        for (const auto& line : c.lines)
            stored.push_back(line.substr(line.find_first_not_of(' ')));
        EXPECT_EQ(P::installActivity(c.phase, stored), c.shown);
    }
}

TEST(MainWindowPresentationTest, LoadingOverlayShowsConfiguringProgressOrLoadingPage)
{
    using Inputs = P::LoadingOverlayInputs;
    // Configuring: the progress, whether or not a page is loading too.
    EXPECT_EQ(P::loadingOverlay(StartupPhase::configuringProject, false, 0.5), (Inputs { "", 0.5 }));
    // Configuring is decided before page loading, so the text stays empty even though a page is
    // loading as well.
    EXPECT_EQ(P::loadingOverlay(StartupPhase::configuringProject, true, 0.05), (Inputs { "", 0.05 }));
    // A page loading over the open project: the text, no progress.
    EXPECT_EQ(P::loadingOverlay(std::nullopt, true, 1.0), (Inputs { "Loading page\u2026", std::nullopt }));
    // Nothing loading, nothing configuring: no overlay.
    EXPECT_EQ(P::loadingOverlay(std::nullopt, false, 1.0), std::nullopt);
    // A progress of 0 does not raise the overlay by itself; without the configuring phase the
    // number is ignored.
    EXPECT_EQ(P::loadingOverlay(std::nullopt, false, 0), std::nullopt);
}

// Other phases leave the canvas interactive, loadingPreview included, although the content column
// shows the progress screen instead of the canvas then.
TEST(MainWindowPresentationTest, CanvasIsInertOnlyWhileConfiguring)
{
    EXPECT_FALSE(P::isCanvasInteractive(StartupPhase::configuringProject));
    EXPECT_TRUE(P::isCanvasInteractive(std::nullopt));
    EXPECT_TRUE(P::isCanvasInteractive(StartupPhase::loadingPreview));
}

TEST(MainWindowPresentationTest, FullScreenMovesTheCanvasTheInspectorAndTheSwitchDown)
{
    // 2 on every side plus 2 (6) at the top, 5 at the sides, 6 at the bottom.
    EXPECT_EQ(P::canvasInsets(false), (P::Insets { 4, 7, 8, 7 }));
    // Full screen changes just the top inset, from 4 to 8; the sides and the bottom stay, so the
    // canvas loses height and keeps its width.
    EXPECT_EQ(P::canvasInsets(true), (P::Insets { 8, 7, 8, 7 }));
    EXPECT_EQ(P::inspectorTopInset(false), 15);
    // The inspector moves down by 24, from 15 to 39, and the sidebar switch below by 12.
    EXPECT_EQ(P::inspectorTopInset(true), 39);
    EXPECT_EQ(P::sidebarSwitchTopInset(false), 0);
    EXPECT_EQ(P::sidebarSwitchTopInset(true), 12);
}

// The limit depends on whether the toolbar is already shown. Hidden, it appears for y below 4;
// shown, it stays for y below its height of 47. At y 30 the answer is therefore the current state,
// which keeps the toolbar from flickering as the pointer moves down onto it. A negative y, above
// the edge, counts as being at the edge.
TEST(MainWindowPresentationTest, TheFullScreenToolbarShowsFromTheTopEdgeWhileThePointerIsOverIt)
{
    struct Case {
        double y;
        bool shown;
        bool expected;
    };
    // A toolbar 47 points tall.
    const Case cases[] = {
        { 0, false, true },  { 3.5, false, true }, { 4, false, false }, { 30, false, false },
        { 30, true, true },  { 46, true, true },   { 47, true, false }, { 400, true, false },
        { -2, false, true },
    };
    // The rows are independent of each other: the shown flag comes from the table and not from the
    // previous answer.
    for (const auto& step : cases)
        EXPECT_EQ(P::showsFullScreenToolbar(step.y, step.shown, 47), step.expected) << step.y << " " << step.shown;
}

// These titles are what the user reads, so "Design System" needs its space and cannot be taken
// from the enumerator's name.
TEST(MainWindowPresentationTest, EverySidebarSectionHasItsTitle)
{
    const std::pair<SidebarSection, const char*> cases[] = {
        { SidebarSection::project, "Project" },
        { SidebarSection::components, "Components" },
        { SidebarSection::designSystem, "Design System" },
        { SidebarSection::history, "History" },
    };
    for (const auto& [section, title] : cases)
        EXPECT_EQ(P::sidebarTitle(section), title);
}

} // namespace
} // namespace plivar
