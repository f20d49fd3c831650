#include "Plivar/Views/SettingsWindow.hpp"

namespace plivar {

SettingsWindow::SettingsWindow(WindowUIStore& windowUI, AppUpdateStore& updates, JsonPreferencesFile preferences)
    : view_(windowUI, updates, std::move(preferences))
{
    set_title("Settings");
    set_default_size(contentWidth, contentHeight);
    set_size_request(contentWidth, contentHeight);
    set_resizable(false);
    set_child(view_);
    property_is_active().signal_changed().connect(sigc::mem_fun(*this, &SettingsWindow::refreshWhenActive));
}

void SettingsWindow::refreshWhenActive()
{
    if (is_active())
        view_.refresh();
}

} // namespace plivar
