#include "Plivar/Views/PanelWheelScrolling.hpp"

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/native.h>
#include <gtkmm/root.h>

#include <algorithm>
#include <cmath>

namespace plivar {

namespace {

// The controls whose own wheel handling changes a value.
bool takesWheelAsValue(GtkWidget* widget)
{
    return GTK_IS_RANGE(widget) || GTK_IS_SPIN_BUTTON(widget) || GTK_IS_DROP_DOWN(widget)
        || GTK_IS_COMBO_BOX(widget) || GTK_IS_SCALE_BUTTON(widget);
}

// The widget the event is delivered to: the one under the pointer on the
// surface (window or popover) the event came in on.
GtkWidget* eventTarget(GtkEventController* controller)
{
    GdkEvent* event = gtk_event_controller_get_current_event(controller);
    GdkSurface* surface = event ? gdk_event_get_surface(event) : nullptr;
    GtkNative* native = surface ? gtk_native_get_for_surface(surface) : nullptr;
    if (!native)
        native = gtk_widget_get_native(gtk_event_controller_get_widget(controller));
    if (!native)
        return nullptr;
    surface = gtk_native_get_surface(native);
    // Scroll events of a wheel carry no position on every backend: the
    // pointer's place on the surface says where they land.
    double x = 0, y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
        return nullptr;
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return gtk_widget_pick(GTK_WIDGET(native), x - offsetX, y - offsetY, GTK_PICK_DEFAULT);
}

bool holdsFocus(GtkWidget* control)
{
    GtkRoot* root = gtk_widget_get_root(control);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == control || gtk_widget_is_ancestor(focus, control));
}

// How far one step moves `adjustment`: a wheel notch moves as far as the
// scrolled window's own wheel handling does, a touchpad's delta is pixels.
void scrollBy(GtkAdjustment* adjustment, double delta, GdkScrollUnit unit)
{
    if (delta == 0)
        return;
    const double page = gtk_adjustment_get_page_size(adjustment);
    const double step = unit == GDK_SCROLL_UNIT_WHEEL ? std::pow(page, 2.0 / 3.0) : 1.0;
    const double lower = gtk_adjustment_get_lower(adjustment);
    const double upper = std::max(lower, gtk_adjustment_get_upper(adjustment) - page);
    gtk_adjustment_set_value(adjustment, std::clamp(gtk_adjustment_get_value(adjustment) + delta * step, lower, upper));
}

void scrollScroller(GtkScrolledWindow* scroller, double dx, double dy, GdkScrollUnit unit)
{
    GtkPolicyType horizontal = GTK_POLICY_NEVER, vertical = GTK_POLICY_NEVER;
    gtk_scrolled_window_get_policy(scroller, &horizontal, &vertical);
    if (horizontal != GTK_POLICY_NEVER)
        scrollBy(gtk_scrolled_window_get_hadjustment(scroller), dx, unit);
    if (vertical != GTK_POLICY_NEVER)
        scrollBy(gtk_scrolled_window_get_vadjustment(scroller), dy, unit);
}

} // namespace

void routeWheelToPanel(Gtk::ScrolledWindow& panel)
{
    auto controller = Gtk::EventControllerScroll::create();
    controller->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Ahead of the control under the pointer, whose own handler would take
    // the step first.
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    GtkWidget* panelWidget = GTK_WIDGET(panel.gobj());
    GtkEventControllerScroll* raw = controller->gobj();
    controller->signal_scroll().connect([panelWidget, raw](double dx, double dy) {
        GtkWidget* control = eventTarget(GTK_EVENT_CONTROLLER(raw));
        while (control && control != panelWidget && !takesWheelAsValue(control))
            control = gtk_widget_get_parent(control);
        if (!control || control == panelWidget || holdsFocus(control))
            return false;
        // The nearest scrolled part around the control on its own surface:
        // the panel itself, or one inside a popover the panel opened.
        GtkNative* native = gtk_widget_get_native(control);
        for (GtkWidget* part = gtk_widget_get_parent(control); part; part = gtk_widget_get_parent(part)) {
            if (gtk_widget_get_native(part) != native)
                break;
            if (GTK_IS_SCROLLED_WINDOW(part)) {
                scrollScroller(GTK_SCROLLED_WINDOW(part), dx, dy, gtk_event_controller_scroll_get_unit(raw));
                break;
            }
        }
        return true;
    }, false);
    panel.add_controller(controller);
}

} // namespace plivar
