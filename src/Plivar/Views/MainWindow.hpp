#pragma once
// The view that fills the application's main window: three columns (the
// sidebar with its section switch, the content column, the inspector), the
// status bar across the full width under them while it is switched on, and
// an invisible full-screen observer. The sidebar has a header of its own,
// titled after the selected section ("Project", "Components", "Design
// System" or "History"); the header over the content and inspector columns
// shows the window title (the open project's folder path, else its name,
// else "Project") and the two toolbar toggles. The window's own buttons sit
// in whichever header reaches that edge of the window.
//
// Columns: the sidebar is 280 wide and may be dragged to at most 560; it is
// shown unless the window UI store's column visibility hides it. The content
// column (`ContentArea`) takes the rest. The inspector column is exactly 355
// wide while `showInspector` is on and slides to nothing while it is off.
// The sidebar's section switch and the inspector keep clear of the top edge
// by more in full screen (12 instead of 0, 39 instead of 15).
//
// Toolbar, trailing edge, in this order: the mode toggle ("Interactive
// Mode", on while the canvas is in interactive mode: a press asks the root
// object to switch modes and the toggle follows the store, never its own
// press) and the inspector toggle ("Toggle Inspector", bound both ways to
// `showInspector`).
//
// The window keeps no state: it observes the project session and the window
// UI store and redraws from them, and reaches the root object only through
// `MainWindowActions`. When the editing store's edit error changes (not when
// the window is first shown) it asks the root object to present it.
//
// The header bars are part of this view, so the window that holds it should
// have no title bar of its own (an Adwaita application window). The window's
// title is kept equal to `windowTitle()`, and the main header shows it over
// `windowSubtitle()`. Every connection is made to a
// member function, so it ends with the view.

#include "Plivar/Views/RedrawCoalescer.hpp"
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/paned.h>
#include <gtkmm/revealer.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

typedef struct _AdwWindowTitle AdwWindowTitle;

namespace plivar {

class ContentArea;
class EngineClient;
class EngineProcessManager;
class ExternalURLOpening;
class MainWindowActions;
class ProjectSessionStore;
class SidebarSectionSegmentedControl;
class StatusBar;
class WindowFullscreenObserver;
class WindowUIStore;

class MainWindow : public Gtk::Box {
public:
    static constexpr const char* kAccessibilityIdentifier = "plivar.window.main";
    static constexpr const char* kModeToggleIdentifier = "plivar.toolbar.mode-toggle";
    static constexpr const char* kInspectorToggleIdentifier = "plivar.toolbar.inspector-toggle";

    // `urlOpener` takes links that leave the development server and the
    // Node.js download page; none means the desktop's default handlers. The
    // root object, the stores and the engine objects must outlive the view.
    MainWindow(MainWindowActions& appState,
               ProjectSessionStore& projectSession,
               WindowUIStore& windowUI,
               EngineProcessManager& engineProcess,
               EngineClient& engineClient,
               std::shared_ptr<ExternalURLOpening> urlOpener = {});
    ~MainWindow() override;

    // The project's name (the window's title) and the folder that holds it,
    // shown under the name in the header.
    std::string windowTitle() const;
    std::string windowSubtitle() const;

    // What the sidebar shows under its section switch, and what the
    // inspector column shows; each replaces the previous content.
    void setSidebarContent(Gtk::Widget& content);
    void setInspectorContent(Gtk::Widget& content);

    // Reads the stores and brings every part up to date.
    void redraw();

    // The two header bars (libadwaita's). In a window they head their
    // columns; in full screen each lies in a revealer over the top of its
    // column, shown while the pointer is at the top edge or over it, so the
    // columns (the canvas included) never move for it.
    GtkWidget* sidebarHeader() const { return sidebarHeader_; }
    GtkWidget* mainHeader() const { return mainHeader_; }
    Gtk::Label& sidebarTitleLabel() { return *sidebarTitleLabel_; }
    Gtk::ToggleButton& modeToggle() { return *modeToggle_; }
    Gtk::ToggleButton& inspectorToggle() { return *inspectorToggle_; }
    Gtk::Paned& split() { return *split_; }
    Gtk::Box& sidebarColumn() { return *sidebarColumn_; }
    SidebarSectionSegmentedControl& sectionSwitch() { return *sectionSwitch_; }
    ContentArea& contentArea() { return *contentArea_; }
    Gtk::Revealer& inspectorRevealer() { return *inspectorRevealer_; }
    Gtk::Box& inspectorColumn() { return *inspectorColumn_; }
    StatusBar& statusBar() { return *statusBar_; }
    WindowFullscreenObserver& fullscreenObserver() { return *fullscreenObserver_; }
    // The full-screen toolbar of the main column and of the sidebar.
    Gtk::Revealer& mainToolbarRevealer() { return *mainHeaderSlot_.revealer; }
    Gtk::Revealer& sidebarToolbarRevealer() { return *sidebarHeaderSlot_.revealer; }

private:
    // Where a header bar goes: the top of its column, or over it in full screen.
    struct HeaderSlot {
        GtkWidget* header = nullptr;
        Gtk::Box* column = nullptr;
        Gtk::Revealer* revealer = nullptr;
    };
    // Wraps `column` in an overlay that can hold its header in full screen.
    Gtk::Widget& makeHeaderSlot(HeaderSlot& slot, GtkWidget* header, Gtk::Box& column);
    void placeHeaders(bool overColumns);
    // The full-screen toolbar follows the pointer at the window's top edge.
    void watchTopEdge();
    void stopWatchingTopEdge();
    void pointerMoved();

    void buildSidebar();
    void buildMainColumn();
    void redrawOnce();
    void modeToggled();
    void inspectorToggled();
    void applyWindowTitle();
    void editErrorChanged();
    void splitMoved();

    MainWindowActions& appState_;
    ProjectSessionStore& projectSession_;
    WindowUIStore& windowUI_;

    GtkWidget* sidebarHeader_ = nullptr;
    Gtk::Label* sidebarTitleLabel_ = nullptr;
    GtkWidget* mainHeader_ = nullptr;
    AdwWindowTitle* windowTitle_ = nullptr;
    Gtk::ToggleButton* modeToggle_ = nullptr;
    Gtk::ToggleButton* inspectorToggle_ = nullptr;
    Gtk::Paned* split_ = nullptr;
    Gtk::Box* sidebarColumn_ = nullptr;
    SidebarSectionSegmentedControl* sectionSwitch_ = nullptr;
    Gtk::Box* sidebarSlot_ = nullptr;
    ContentArea* contentArea_ = nullptr;
    Gtk::Revealer* inspectorRevealer_ = nullptr;
    Gtk::Box* inspectorColumn_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    WindowFullscreenObserver* fullscreenObserver_ = nullptr;

    HeaderSlot sidebarHeaderSlot_;
    HeaderSlot mainHeaderSlot_;
    Glib::RefPtr<Gtk::EventControllerMotion> edgeWatcher_;
    Gtk::Window* edgeWatcherWindow_ = nullptr;
    bool headersOverColumns_ = false;
    bool toolbarShown_ = false;

    bool updatingToggles_ = false;
    RedrawCoalescer redraws_;
};

} // namespace plivar
