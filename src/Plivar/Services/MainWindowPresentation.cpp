/*
 * Decides what the main window shows from startup state, project details and full-screen mode, as
 * functions that keep no state. contentScreen picks the screen, and the configuring phase links it
 * to two others: that phase is let through to the canvas, where isCanvasInteractive turns input
 * off and loadingOverlay supplies a progress fraction. These three must agree on that phase, so a
 * change to one needs a look at the others. The rest derive titles, insets and install output from
 * their arguments.
 */
#include "Plivar/Services/MainWindowPresentation.hpp"

#include "Support/Paths.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace plivar::MainWindowPresentation {

std::string windowTitle(const std::optional<std::string>& projectName)
{
    if (projectName && !projectName->empty())
        return *projectName;
    return "Project";
}

std::string windowSubtitle(const std::optional<std::string>& projectDir, const std::string& homeDirectory)
{
    if (!projectDir || projectDir->empty())
        return {};
    const auto folder = std::filesystem::path(standardizePath(*projectDir)).parent_path().string();
    const auto home = homeDirectory.empty() ? std::string() : standardizePath(homeDirectory);
    // A home of "/" is left out, since a project directly under the root would otherwise be shown
    // as "~".
    if (!home.empty() && home != "/") {
        if (folder == home)
            return "~";
        // The added slash makes the match end at a folder boundary: with home "/home/ann",
        // "/home/ann/work" becomes "~/work" while "/home/anna/work" stays whole.
        if (folder.starts_with(home + "/"))
            return "~" + folder.substr(home.size());
    }
    return folder;
}

std::string_view sidebarTitle(SidebarSection section)
{
    switch (section) {
    case SidebarSection::project: return "Project";
    case SidebarSection::components: return "Components";
    case SidebarSection::designSystem: return "Design System";
    case SidebarSection::history: return "History";
    }
    return {};
}

int inspectorTopInset(bool isFullScreen)
{
    return isFullScreen ? 39 : 15;
}

int sidebarSwitchTopInset(bool isFullScreen)
{
    return isFullScreen ? 12 : 0;
}

bool showsFullScreenToolbar(double pointerY, bool shown, double toolbarBottom)
{
    // Two thresholds prevent flicker: the pointer must reach the narrow edge to bring the toolbar
    // up, but then keeps it up anywhere above the toolbar's bottom.
    if (pointerY < fullScreenToolbarEdge)
        return true;
    return shown && pointerY < toolbarBottom;
}

ContentScreen contentScreen(const std::optional<StartupError>& startupError,
                            const std::optional<StartupPhase>& phase,
                            bool hasPreviewURL)
{
    // The order is the priority: an error wins over any phase, and a running phase wins over a
    // missing preview URL.
    if (startupError)
        return ContentScreen::progressWithError;
    if (phase && *phase != StartupPhase::configuringProject)
        return ContentScreen::progress;
    if (!hasPreviewURL)
        return ContentScreen::emptyState;
    return ContentScreen::canvas;
}

std::string progressProjectName(const std::optional<std::string>& projectName)
{
    return projectName.value_or("Project");
}

StartupPhase progressPhase(const std::optional<StartupPhase>& phase)
{
    return phase.value_or(StartupPhase::detectingProject);
}

std::vector<std::string> installActivity(const std::optional<StartupPhase>& phase,
                                         const std::vector<std::string>& activityLines)
{
    // An absent phase also compares unequal here, so it returns nothing. The empty check protects
    // the back() call at the end.
    if (phase != StartupPhase::installingDependencies || activityLines.empty())
        return {};
    const auto isProgress = [](const std::string& line) {
        // pnpm's and bun's counts, yarn 1's steps ("[2/4] Fetching packages..."), yarn's step frames.
        if (line.starts_with("Progress: ") || line.starts_with("Resolving dependencies")
            || line.find("Resolution step") != std::string::npos || line.find("Fetch step") != std::string::npos
            || line.find("Link step") != std::string::npos)
            return true;
        // In "[2/4] Fetching" the slash is at 2 and the bracket at 4, so it matches. The last test
        // is needed because a missing bracket gives npos, which any slash position is below.
        return line.size() > 5 && line[0] == '[' && std::isdigit(static_cast<unsigned char>(line[1]))
            && line.find('/') < line.find(']') && line.find(']') != std::string::npos;
    };
    std::vector<std::string> shown;
    const auto progress = std::find_if(activityLines.rbegin(), activityLines.rend(), isProgress);
    // Searching backwards finds the latest progress line. If that is also the last line it is
    // skipped here, since it is added below and would appear twice; otherwise the result is the
    // progress line followed by the newest one.
    if (progress != activityLines.rend() && progress != activityLines.rbegin())
        shown.push_back(*progress);
    shown.push_back(activityLines.back());
    return shown;
}

Insets canvasInsets(bool isFullScreen)
{
    constexpr int everySide = 2;
    // In a window this comes to 4 on top, 7 at the sides and 8 at the bottom; full screen changes
    // only the top, to 8.
    const int top = everySide + (isFullScreen ? 6 : 2);
    const int sides = everySide + 5;
    const int bottom = everySide + 6;
    return { top, sides, bottom, sides };
}

bool isCanvasInteractive(const std::optional<StartupPhase>& phase)
{
    return phase != StartupPhase::configuringProject;
}

std::optional<LoadingOverlayInputs> loadingOverlay(const std::optional<StartupPhase>& phase,
                                                   bool isPreviewLoading,
                                                   double configuringProgressFraction)
{
    // Tested first so that configuring shows its fraction even while the preview is loading; the
    // page message carries no fraction.
    if (phase == StartupPhase::configuringProject)
        return LoadingOverlayInputs { {}, configuringProgressFraction };
    if (isPreviewLoading)
        return LoadingOverlayInputs { std::string(loadingPageMessage), std::nullopt };
    return std::nullopt;
}

} // namespace plivar::MainWindowPresentation
