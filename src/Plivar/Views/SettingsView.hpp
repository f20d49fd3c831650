#pragma once
// The content of the settings window: "Updates" (current version, check now,
// the two automatic-update switches, the update status) and "Workspace" (the
// external editor with a line on what "Open in Editor" will do, the
// full-screen chrome colour, and the status bar switch).
//
// No state of its own and no OK/Cancel: every control reads its value from
// the window UI store, the update store or the preferences file whenever the
// view refreshes, and writes back the moment the user changes it. It
// refreshes when either store changes, when it is mapped, and when its host
// calls `refresh()` (the settings window does whenever it becomes active, so
// an editor installed meanwhile shows at once). The editor status line looks
// at the file system on every refresh. Its connections are bound to the
// widget (a sigc::trackable), so they end when it is destroyed.

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Theme/FullScreenChromeColorOption.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <array>
#include <optional>

namespace plivar {

class AppUpdateStore;
class WindowUIStore;

class SettingsView : public Gtk::ScrolledWindow {
public:
    SettingsView(WindowUIStore& windowUI, AppUpdateStore& updates, JsonPreferencesFile preferences);

    // Reads every control's value again.
    void refresh();

    const JsonPreferencesFile& preferences() const { return preferences_; }

    // The controls, for the window's tests and the automation harness.
    Gtk::Button& checkForUpdatesButton() { return *checkForUpdates_; }
    Gtk::Switch& automaticChecksSwitch() { return *automaticChecks_; }
    Gtk::Switch& automaticDownloadsSwitch() { return *automaticDownloads_; }
    Gtk::Label& updateStatusLabel() { return *updateStatus_; }
    Gtk::Label& versionLabel() { return *version_; }
    Gtk::DropDown& editorPicker() { return *editorPicker_; }
    Gtk::Label& editorStatusLabel() { return *editorStatus_; }
    Gtk::Button& chromeColorButton(FullScreenChromeColorOption option);
    Gtk::Switch& statusBarSwitch() { return *statusBar_; }

private:
    struct ColorButton {
        Gtk::Button* button = nullptr;
        Gtk::Image* checkmark = nullptr;
    };

    Gtk::Widget& makeUpdatesSection();
    Gtk::Widget& makeWorkspaceSection();
    Gtk::Widget& makeChromeColorPicker();
    void editorPicked();
    void chromeColorPicked(FullScreenChromeColorOption option);

    WindowUIStore& windowUI_;
    AppUpdateStore& updates_;
    JsonPreferencesFile preferences_;

    Gtk::Label* version_ = nullptr;
    Gtk::Button* checkForUpdates_ = nullptr;
    Gtk::Switch* automaticChecks_ = nullptr;
    Gtk::Switch* automaticDownloads_ = nullptr;
    Gtk::Label* updateStatus_ = nullptr;
    Gtk::DropDown* editorPicker_ = nullptr;
    Gtk::Label* editorStatus_ = nullptr;
    std::array<ColorButton, FullScreenChromeColor::allOptions.size()> colorButtons_ {};
    Gtk::Switch* statusBar_ = nullptr;

    // True while refresh() sets controls, so their change handlers do not
    // write the values they were just given back.
    bool refreshing_ = false;
};

} // namespace plivar
