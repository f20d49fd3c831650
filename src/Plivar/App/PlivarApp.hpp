#pragma once
// The application: one GTK application object, dark Adwaita style, one main
// window of 1200 × 800 holding `MainWindow` over the root object, which is
// created with the window and lives until the application ends, and the
// settings window (Ctrl+,) over the window UI store and the update store.
//
// Menus and shortcuts are named actions of the application ("app.open",
// "app.undo", …). Each hands its work to the root object's command router;
// titles and enabled states come from the router's `commandStates`, read
// again (once per main-loop turn at most) whenever the session history, the
// window UI store, the selection, the project session or the update store
// change. The menus are shown from a menu button in the window's header;
// like a menu bar, it leaves the keyboard where it was once an item is
// chosen or the menu is dismissed.
//
// Keys a text field uses itself (Ctrl+Z, Shift+Ctrl+Z, Ctrl+C, Ctrl+V,
// Backspace, Delete, Return) are not application accelerators: the window
// handles them after the focused widget had its turn, and not at all while
// the focus is in a text field. The other shortcuts are accelerators.
//
// Quitting (Ctrl+Q, the window's close button, Ctrl+W with nothing open,
// SIGTERM, SIGINT, the launch smoke test) goes through one decision: with
// nothing open and no engine running the application ends at once;
// otherwise it first closes the project with the automation coordinators
// cancelled, and stays when the close refuses. The engine's process group is
// always gone before `run` returns.
//
// Launch smoke test: when PLIVAR_LAUNCH_SMOKE_EXIT_ON_FINISH is exactly "1",
// "launched\n" is written to PLIVAR_LAUNCH_SMOKE_MARKER_PATH (when not blank)
// and the application quits 0.25 s after launching.
//
// Diagnostic log (PLIVAR_UI_TEST_APP_LOG): besides the root object's events,
// the application records its life cycle, the window's appearance and
// "navigation.preview.first-tree" when the first element tree of an opened
// project's page has arrived.

#include "Plivar/App/AppCommandRouter.hpp"
#include "PlivarAutomationSupport/Environment.hpp"

#include <giomm/menu.h>
#include <gtkmm/application.h>
#include <gtkmm/drawingarea.h>
#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkEventController GtkEventController;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Gtk {
class Popover;
}

namespace plivar {

class AppState;
class AppUpdateStore;
class InspectorPanel;
class MainWindow;
class SettingsWindow;

class PlivarApp {
public:
    static constexpr const char* applicationID = "app.plivar.Plivar";
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 800;

    // Where the Help menu, "Provide Plivar Feedback…" and the about window lead.
    static constexpr const char* websiteURL = "https://plivar.app";
    static constexpr const char* feedbackURL = "https://plivar.app/issues";
    static constexpr const char* helpURL = "https://plivar.app/faq";
    static constexpr const char* changelogURL = "https://plivar.app/changelog";
    static constexpr const char* supportURL = "mailto:support@plivar.app";

    // A key the window handles only when the focus is not in a text field.
    struct TextKeyShortcut {
        const char* trigger;
        // An action of the application, without the "app." prefix.
        const char* action;
        // The canvas's page answers the key itself while it has the focus
        // (Escape ends a drag there before it deselects).
        bool pageAnswers = false;
    };

    explicit PlivarApp(Environment environment = processEnvironment());
    ~PlivarApp();
    PlivarApp(const PlivarApp&) = delete;
    PlivarApp& operator=(const PlivarApp&) = delete;

    int run(int argc, char** argv);
    // `--help` and `--version` answered before the toolkit starts (it needs
    // a display); nothing when the command line asks for neither.
    static std::optional<int> answerWithoutWindow(int argc, char** argv);

    // The quit decision above; a refused close keeps the application running.
    void requestQuit();
    // SIGTERM and SIGINT: saves what the engine saves within
    // `terminationSaveLimit`, never asks, and quits; a second signal quits at once.
    void requestTermination();
    static constexpr std::chrono::milliseconds terminationSaveLimit {3000};

    // Whether quitting must close a project first.
    static bool mustCloseBeforeQuit(AppState& appState);

    // The application's menus for the given states, in menu order: "Plivar"
    // (about, updates, feedback, settings, quit), "File", "Edit", "View",
    // "Help". Items name "app." actions; enabled states live on the actions.
    static Glib::RefPtr<Gio::Menu> buildMenu(const AppCommandRouter::CommandStates& states);

    // The keys of the text-key shortcuts and their actions.
    static const std::vector<TextKeyShortcut>& textKeyShortcuts();
    // Accelerators of the other actions, action name (without "app.") to trigger.
    static const std::vector<std::pair<const char*, const char*>>& applicationAccelerators();
    // True while the focus of `window` is in a widget that edits text (a
    // text field, or the canvas while a text editor of its page has the
    // keyboard), or in an open popover (a menu or a picker's list).
    static bool focusKeepsTextKeys(GtkWindow* window);
    // Whether the shortcut of `action` leaves its key to the focus of
    // `window`: as focusKeepsTextKeys, except that undo and redo reach the
    // application from a text field with nothing of its own to undo, and a
    // key the page answers itself goes to the focused canvas.
    static bool focusKeepsKey(GtkWindow* window, const TextKeyShortcut& shortcut);
    // A capture-phase shortcut controller for a window: each text-key
    // shortcut calls `activate` with its action unless the focus keeps text
    // keys, before any other focused control (a button, a switch) could take
    // the key; `activate` answers whether it acted (a disabled action did
    // not), and keys it did not act on go on as if there were no shortcut.
    static GtkEventController* makeTextKeyShortcutController(std::function<bool(const std::string& action)> activate);

    // The text of the keyboard shortcuts alert.
    static std::string keyboardShortcutsText();

    // While the application runs (for its tests).
    AppState* appState() { return appState_.get(); }
    GtkWindow* window() { return window_; }
    const Glib::RefPtr<Gtk::Application>& application() const { return application_; }
    const Glib::RefPtr<Gio::Menu>& menu() const { return menu_; }

private:
    // The parts of the menus whose items follow the states; the rest is
    // built once, so an open menu keeps its pages.
    struct MenuSections {
        Glib::RefPtr<Gio::Menu> recentProjects;
        Glib::RefPtr<Gio::Menu> history;
        Glib::RefPtr<Gio::Menu> columns;
        Glib::RefPtr<Gio::Menu> mode;
    };
    static MenuSections buildMenuStructure(Gio::Menu& menu);
    static void fillMenuSections(const MenuSections& sections, const AppCommandRouter::CommandStates& states);

    void startup();
    void installApplicationIcon();
    void activate();
    // `plivar FOLDER`: the window comes up as usual and the folder opens in
    // it once it shows.
    static void describeCommandLine(GApplication* application);
    void openFromCommandLine(const std::vector<Glib::RefPtr<Gio::File>>& files);
    void installActions();
    void installMainWindow();
    void installInspector();
    void installWindowShortcuts();
    // The application's shortcuts work in the popovers `window` opens too.
    static void giveApplicationShortcutsToPopovers(GtkWindow* window);
    // When a dialog, the about window, the settings window or the folder
    // chooser goes away, the keyboard would be left nowhere (without a
    // window manager X gives it to the screen; a window manager may give it
    // to another application) and every shortcut would wait for a click: the
    // main window takes it back, with the control that had it before.
    void returnFocusAfterOtherWindows();
    void stopReturningFocus();
    void returnFocusToMainWindow();
    void installMenuButton();
    // A closed menu gives the keyboard back to what had it before it opened.
    static void returnFocusWhenMenuCloses(Gtk::Popover& menu);
    void connectToStores();
    // Coalesced: at most one update per main-loop turn.
    void scheduleStateUpdate();
    // Enables each named action and retitles the menus from the router.
    void updateActionStates();
    void recordFirstTreeIfNeeded();
    void updateBackground();
    void disconnectFromStores();
    void installSignalHandlers();
    void finishQuit();
    void runLaunchSmokeTestIfRequested();
    void showAbout();
    void showKeyboardShortcuts();
    void showSettings();
    // F11 and View ▸ Full Screen: into full screen and out again.
    void toggleFullScreen();
    void openURL(const std::string& url);
    void tearDownWindows();
    // Ctrl+W with no project: the settings window closes when it is the
    // active one; closing the main window quits.
    void closeActiveWindow();
    // The settings window is shown and has the keyboard.
    bool settingsWindowHasFocus() const;
    void stopInspectorPaintWatch();

    Environment environment_;
    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<AppUpdateStore> updateStore_;
    GtkWindow* window_ = nullptr;
    MainWindow* mainWindow_ = nullptr;
    InspectorPanel* inspectorPanel_ = nullptr;
    GtkWidget* backgroundStack_ = nullptr;
    Gtk::DrawingArea* chromeFill_ = nullptr;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    // Created with the application, which initialises the wrappers first.
    Glib::RefPtr<Gio::Menu> menu_;
    MenuSections menuSections_;
    std::optional<AppCommandRouter::CommandStates> menuStates_;
    std::vector<sigc::connection> storeConnections_;
    bool stateUpdateScheduled_ = false;
    bool quitting_ = false;
    bool terminating_ = false;
    bool windowAppeared_ = false;
    // The folder given on the command line, until the window shows.
    std::optional<std::string> commandLineProject_;
    bool firstTreeRecorded_ = false;
    // The inspector state last reported as painted ("inspector.rendered"),
    // and the report waiting for the frame that paints it.
    struct InspectorPaint {
        std::string domId;
        std::string oid;
        std::string tagName;
        bool loading = false;
    };
    std::optional<std::pair<std::string, bool>> inspectorShownLogged_;
    std::optional<InspectorPaint> inspectorPaintPending_;
    GdkFrameClock* inspectorPaintClock_ = nullptr;
    gulong inspectorPaintHandler_ = 0;
    std::vector<unsigned> signalSources_;
    unsigned long toplevelsHandler_ = 0;
    // Expires with the application object; idle callbacks check it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
