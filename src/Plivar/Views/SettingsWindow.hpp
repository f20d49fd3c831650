#pragma once
// The settings window: a fixed 620 × 690 window around SettingsView. It
// refreshes the view each time it becomes the active window, so values
// changed elsewhere (and editors installed meanwhile) show without reopening.
// Escape closes it, as Ctrl+W does (the application's close command closes
// this window first while it is the active one).

#include "Plivar/Views/SettingsView.hpp"

#include <gtkmm/window.h>

namespace plivar {

class SettingsWindow : public Gtk::Window {
public:
    static constexpr int contentWidth = 620;
    static constexpr int contentHeight = 690;

    // `preferences` defaults to the user's preferences file.
    SettingsWindow(WindowUIStore& windowUI,
                   AppUpdateStore& updates,
                   JsonPreferencesFile preferences = JsonPreferencesFile::standard());

    SettingsView& view() { return view_; }

private:
    void refreshWhenActive();

    SettingsView view_;
};

} // namespace plivar
