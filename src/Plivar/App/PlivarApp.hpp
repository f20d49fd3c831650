#pragma once
// The application: one GTK application object, dark Adwaita style, one main
// window of 1200 × 800 holding `MainWindow` over the root object, which is
// created with the window and lives until the application ends.
//
// Quitting (Ctrl+Q, the window's close button, the launch smoke test) goes
// through one decision: with nothing open and no engine running the
// application ends at once; otherwise it first closes the project with the
// automation coordinators cancelled, and stays when the close refuses. The
// engine's process group is always gone before `run` returns.
//
// Launch smoke test: when PLIVAR_LAUNCH_SMOKE_EXIT_ON_FINISH is exactly "1",
// "launched\n" is written to PLIVAR_LAUNCH_SMOKE_MARKER_PATH (when not blank)
// and the application quits 0.25 s after launching.

#include "PlivarAutomationSupport/Environment.hpp"

#include <gtkmm/application.h>

#include <memory>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace plivar {

class AppState;
class InspectorPanel;
class MainWindow;

class PlivarApp {
public:
    static constexpr const char* applicationID = "app.plivar.Plivar";
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 800;

    explicit PlivarApp(Environment environment = processEnvironment());
    ~PlivarApp();
    PlivarApp(const PlivarApp&) = delete;
    PlivarApp& operator=(const PlivarApp&) = delete;

    int run(int argc, char** argv);

    // Whether quitting must close a project first.
    static bool mustCloseBeforeQuit(AppState& appState);

private:
    void startup();
    void activate();
    void installActions();
    void installMenus();
    void installInspector();
    void installWindowShortcuts();
    // Enables each named action and titles undo and redo from the root object.
    void updateActionStates();
    void disconnectFromStores();
    void installSignalHandlers();
    void requestQuit();
    void finishQuit();
    void runLaunchSmokeTestIfRequested();

    Environment environment_;
    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<AppState> appState_;
    GtkWindow* window_ = nullptr;
    MainWindow* mainWindow_ = nullptr;
    InspectorPanel* inspectorPanel_ = nullptr;
    Glib::RefPtr<Gio::Menu> editSection_;
    std::vector<sigc::connection> storeConnections_;
    bool quitting_ = false;
    bool windowAppeared_ = false;
    std::vector<unsigned> signalSources_;
};

} // namespace plivar
