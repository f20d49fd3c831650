#pragma once
// What the main window shows, apart from its widgets: the window title, which
// screen fills the content column, what the progress screen and the loading
// overlay are given, whether the canvas takes input, and the spacing that
// follows full screen. Every function reads only its arguments, so the
// window's decisions are tested without a display.
//
// The content column, first match wins:
//   1. a startup error              → the progress screen with the error
//   2. a phase before configuring   → the progress screen
//   3. no preview address           → the empty state (also while configuring)
//   4. otherwise                    → the canvas, with notices and overlay

#include "Plivar/Models/SidebarSection.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "Plivar/Models/StartupPhase.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::MainWindowPresentation {

// -- Frame ------------------------------------------------------------------

// The sidebar column: 280 wide, the user may widen it to 560.
inline constexpr int sidebarMinimumWidth = 280;
inline constexpr int sidebarIdealWidth = 280;
inline constexpr int sidebarMaximumWidth = 560;
// The inspector column is exactly this wide while shown, 0 while hidden.
inline constexpr int inspectorWidth = 355;

// The window's title and its header's subtitle, as GNOME's header bars
// show a document: the open project's name (else "Project") over the folder
// that holds the project, the home folder written "~" (empty without a
// project).
std::string windowTitle(const std::optional<std::string>& projectName);
std::string windowSubtitle(const std::optional<std::string>& projectDir, const std::string& homeDirectory);

// "Project", "Components", "Design System" or "History".
std::string_view sidebarTitle(SidebarSection section);

// Space above the inspector column: 15, or 39 in full screen.
int inspectorTopInset(bool isFullScreen);
// Space above the sidebar's section switch: 0, or 12 in full screen.
int sidebarSwitchTopInset(bool isFullScreen);

// In full screen the toolbar lies hidden over the top of the columns. It
// slides in when the pointer reaches the top edge (its first
// `fullScreenToolbarEdge` points) and stays while the pointer is over it,
// above `toolbarBottom`; the pointer at `pointerY`, both measured down from
// the top of the window's surface (the screen's top in full screen).
inline constexpr double fullScreenToolbarEdge = 4;
bool showsFullScreenToolbar(double pointerY, bool shown, double toolbarBottom);

// -- Content column ---------------------------------------------------------

enum class ContentScreen {
    progressWithError,
    progress,
    emptyState,
    canvas,
};

ContentScreen contentScreen(const std::optional<StartupError>& startupError,
                            const std::optional<StartupPhase>& phase,
                            bool hasPreviewURL);

// The project name, or "Project" when there is none.
std::string progressProjectName(const std::optional<std::string>& projectName);
// The phase, or `detectingProject` when there is none.
StartupPhase progressPhase(const std::optional<StartupPhase>& phase);
// While dependencies install, what shows the installer at work: its latest
// progress report (pnpm's "Progress: resolved …", yarn's "[2/4] Fetching
// packages…") when it printed one, then its last line when that is another.
// Nothing in the other phases.
std::vector<std::string> installActivity(const std::optional<StartupPhase>& phase,
                                         const std::vector<std::string>& activityLines);

// -- Canvas stack -----------------------------------------------------------

struct Insets {
    int top = 0;
    int leading = 0;
    int bottom = 0;
    int trailing = 0;

    bool operator==(const Insets&) const = default;
};

// Around the notice stack above the canvas.
inline constexpr Insets noticeStackInsets { 10, 12, 8, 12 };

// Outside the canvas's rounded clip: 2 on every side, plus 2 at the top (6 in
// full screen), 5 at the sides and 6 at the bottom.
Insets canvasInsets(bool isFullScreen);

// Visible and clickable except while the project is being configured, when
// the page loads unseen under the overlay.
bool isCanvasInteractive(const std::optional<StartupPhase>& phase);

// What the loading overlay is given.
struct LoadingOverlayInputs {
    std::string message;
    std::optional<double> progress;

    bool operator==(const LoadingOverlayInputs&) const = default;
};

// The text of the overlay over a page that is loading.
inline constexpr std::string_view loadingPageMessage = "Loading page\u2026";

// While configuring: the configuring progress (and no message, the overlay
// then shows its own text); else while the preview loads: "Loading page…"
// without progress; else no overlay.
std::optional<LoadingOverlayInputs> loadingOverlay(const std::optional<StartupPhase>& phase,
                                                   bool isPreviewLoading,
                                                   double configuringProgressFraction);

} // namespace plivar::MainWindowPresentation
