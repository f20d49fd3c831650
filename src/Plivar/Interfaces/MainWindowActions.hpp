#pragma once
// What the main window's views ask of the root object. The window observes
// the stores and redraws from them; the root object itself is not observed,
// so `previewURL` must read only store properties whose changes the stores
// announce. Every operation is called on the main loop and returns at once;
// failures are the root object's to report (banners, alerts, the startup
// error screen), never the caller's.
//
// Store flags the window owns outright (inspector shown, sidebar tab, full
// screen, banner dismissal, external-change dismissal) it writes through the
// stores themselves, not through this interface.

#include "Plivar/Canvas/CanvasViewCoordinator.hpp"
#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/OperationFeedback.hpp"

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace plivar {

class CanvasScriptEvaluating;

class MainWindowActions {
public:
    MainWindowActions() = default;
    MainWindowActions(const MainWindowActions&) = delete;
    MainWindowActions& operator=(const MainWindowActions&) = delete;
    virtual ~MainWindowActions() = default;

    // -- Read on every redraw -------------------------------------------------

    // The address the canvas shows: the requested preview address, else the
    // current one, else the development server's; none before it is known.
    virtual std::optional<std::string> previewURL() const = 0;

    // Emitted each time the editing store's edit error changes (set or
    // cleared); the window answers with `presentPendingEditErrorIfNeeded`.
    virtual sigc::signal<void()>& editErrorChanged() = 0;

    // -- Toolbar ----------------------------------------------------------------

    // The mode toggle: true enters interactive mode, false edit mode. The
    // root object sets `WindowUIStore::isEditMode` to the opposite.
    virtual void setMode(bool interactive) = 0;

    // -- Command router ---------------------------------------------------------

    // Shows a pending edit error in an alert and clears it; nothing without one.
    virtual void presentPendingEditErrorIfNeeded() = 0;
    // Asks for a project folder, validates it and opens it.
    virtual void openProject() = 0;
    // Validates a recent folder (removing it from the recent projects when it
    // is gone) and opens it.
    virtual void openRecentProject(const std::string& path) = 0;
    // Clears the startup error and opens the session's folder again.
    virtual void retryOpenProject() = 0;
    // As `retryOpenProject`, installing the dependencies with npm, ignoring
    // the project's lock file: the user's answer to a package manager that
    // cannot be had.
    virtual void retryOpenProjectInstallingWithNpm() = 0;
    // For a project another window has open: brings that window forward and
    // leaves the project to it (this window returns to its welcome screen).
    virtual void showOtherWindow() = 0;
    // For a project another window has open: that window's engine finishes
    // the change under way and stops, then the project opens here.
    virtual void takeOverProject() = 0;

    // -- Notices ------------------------------------------------------------------

    // A banner's button: open a file at a line and column, a URL, or the settings.
    virtual void performOperationFeedbackAction(const OperationFeedback::Action& action) = 0;

    // -- Canvas -------------------------------------------------------------------

    // Each message the page runtime posts.
    virtual void handleBridgeMessage(const BridgeMessage& message) = 0;
    // The web view started (true) or stopped (false) loading.
    virtual void handleCanvasNavigationStateChange(bool isLoading) = 0;
    virtual void handleCanvasNavigationDebugEvent(const std::string& name,
                                                  const std::optional<std::string>& detail) = 0;
    virtual void handleCanvasNavigationCommitted(const std::optional<std::string>& url,
                                                 CanvasViewCoordinator::NavigationCommitKind kind) = 0;
    // An awaited page script has not answered for long; named in the diagnostic log.
    virtual void noteSlowCanvasScript(const std::string& scriptHead) = 0;
    // A canvas web view was created (each time the canvas is shown afresh):
    // the root object keeps it weakly as `canvasWebView` and attaches
    // `evaluator` to the editing store's canvas bridge. Both stay valid until
    // the canvas is removed; the evaluator is then gone (weak references see it).
    virtual void setCanvasWebView(WebKitWebView* webView,
                                  const std::shared_ptr<CanvasScriptEvaluating>& evaluator) = 0;
};

} // namespace plivar
