/*
 * Shows one colour window and turns the chooser's notifications into a `deliver` call per new
 * colour. `showColor` loads the starting colour, records it in `reported_` and presents the
 * window; from then on `rgbaChanged` compares each notification with `reported_` and passes on
 * only a difference. Visibility runs separately: the window's property signal updates `shown_` and
 * emits `changed`, whether the user closed the window or `hideWindow` hid it.
 */
#include "Plivar/Views/ColorChooserPanel.hpp"

namespace plivar {

namespace {

// The window the colour window belongs to: the application's active window,
// else any other shown top-level window.
GtkWindow* ownerWindow(GtkWindow* panel)
{
    if (GApplication* application = g_application_get_default(); application && GTK_IS_APPLICATION(application)) {
        if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(application));
            active && active != panel)
            return active;
    }
    // Reached when the application has no active window or the panel itself is the active one,
    // since a window must not be transient for itself.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, index));
        g_object_unref(window); // the list keeps it
        if (window != panel && gtk_widget_get_visible(GTK_WIDGET(window)))
            return window;
    }
    return nullptr;
}

} // namespace

ColorChooserPanel::ColorChooserPanel()
    : window_(std::make_unique<Gtk::Window>())
{
    window_->set_title("Colors");
    window_->set_name("plivar.color-panel");
    window_->set_hide_on_close(true);
    window_->set_modal(false);
    window_->set_resizable(false);
    chooser_ = gtk_color_chooser_widget_new();
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser_), TRUE);
    g_object_set(chooser_, "show-editor", TRUE, nullptr);
    gtk_widget_set_margin_start(chooser_, 12);
    gtk_widget_set_margin_end(chooser_, 12);
    gtk_widget_set_margin_top(chooser_, 12);
    gtk_widget_set_margin_bottom(chooser_, 12);
    gtk_window_set_child(GTK_WINDOW(window_->gobj()), chooser_);
    rgbaHandler_ = g_signal_connect(chooser_, "notify::rgba", G_CALLBACK(&ColorChooserPanel::rgbaChanged), this);
    window_->property_visible().signal_changed().connect([this] {
        // Acts only when visibility really flips, so `changed` fires once per showing or hiding.
        if (shown_ == window_->get_visible())
            return;
        shown_ = window_->get_visible();
        changed.emit();
    });
}

ColorChooserPanel::~ColorChooserPanel()
{
    // The handler carries a raw `this`, so it is disconnected before the window that holds the
    // chooser is destroyed.
    g_signal_handler_disconnect(chooser_, rgbaHandler_);
    window_->destroy();
}

ColorChooserPanel& ColorChooserPanel::shared()
{
    // Kept until the process ends: GTK is gone by the time static objects
    // would be destroyed.
    static auto* panel = new ColorChooserPanel();
    return *panel;
}

bool ColorChooserPanel::isShown() const
{
    return shown_;
}

void ColorChooserPanel::hideWindow()
{
    window_->set_visible(false);
}

void ColorChooserPanel::showColor(const RGBA& color)
{
    const GdkRGBA rgba { static_cast<float>(color.red), static_cast<float>(color.green),
        static_cast<float>(color.blue), static_cast<float>(color.alpha) };
    g_signal_handler_block(chooser_, rgbaHandler_);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser_), &rgba);
    g_signal_handler_unblock(chooser_, rgbaHandler_);
    // Read back rather than copied from `rgba`, so later notifications are compared with the
    // chooser's own form of the colour; a difference in representation could otherwise pass for a
    // pick.
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser_), &reported_);
    GtkWindow* window = GTK_WINDOW(window_->gobj());
    if (GtkWindow* owner = ownerWindow(window); owner && gtk_window_get_transient_for(window) != owner)
        gtk_window_set_transient_for(window, owner);
    gtk_window_present(window);
}

void ColorChooserPanel::rgbaChanged(GObject* chooser, GParamSpec*, gpointer self)
{
    auto* panel = static_cast<ColorChooserPanel*>(self);
    GdkRGBA rgba;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &rgba);
    // The chooser announces one change several times (its editor, its
    // swatches); only a new colour is a pick.
    if (gdk_rgba_equal(&rgba, &panel->reported_))
        return;
    // Stored before delivering, so a notification raised while the receiver runs is compared with
    // the new colour.
    panel->reported_ = rgba;
    panel->deliver(RGBA { rgba.red, rgba.green, rgba.blue, rgba.alpha });
}

InspectorColorPanelController& sharedColorPanelController()
{
    static auto* controller = new InspectorColorPanelController(ColorChooserPanel::shared());
    return *controller;
}

} // namespace plivar
