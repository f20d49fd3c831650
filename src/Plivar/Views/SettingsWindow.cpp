/*
 * Ties a fixed-size window to its settings view: a change of the active property can trigger a
 * refresh, and Escape runs the window's own close action.
 */
#include "Plivar/Views/SettingsWindow.hpp"

#include <gtk/gtk.h>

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

    // Bubble phase: a control that uses Escape itself keeps it.
    auto* shortcuts = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                         gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                                                          gtk_named_action_new("window.close")));
    // The widget takes ownership of the controller, as the controller did of the shortcut, so
    // nothing is unreferenced here.
    gtk_widget_add_controller(GTK_WIDGET(gobj()), shortcuts);
}

void SettingsWindow::refreshWhenActive()
{
    // The property also notifies when the window stops being active; that case needs no refresh.
    if (is_active())
        view_.refresh();
}

} // namespace plivar
