#include "Plivar/Views/PanelWheelScrolling.hpp"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollerscroll.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace plivar {

namespace {

constexpr const char* kChoiceKey = "plivar-wheel-choice";
constexpr const char* kGuardKey = "plivar-wheel-guard";

// The controls whose own wheel handling changes a value.
bool takesWheelAsValue(GtkWidget* widget)
{
    return GTK_IS_RANGE(widget) || GTK_IS_SPIN_BUTTON(widget) || GTK_IS_DROP_DOWN(widget)
        || GTK_IS_COMBO_BOX(widget) || GTK_IS_SCALE_BUTTON(widget);
}

// The value control a panel's user has chosen, if any.
class WheelChoice {
public:
    WheelChoice() { g_weak_ref_init(&chosen_, nullptr); }
    ~WheelChoice() { g_weak_ref_clear(&chosen_); }
    WheelChoice(const WheelChoice&) = delete;
    WheelChoice& operator=(const WheelChoice&) = delete;

    void choose(GtkWidget* control) { g_weak_ref_set(&chosen_, control); }
    void end() { g_weak_ref_set(&chosen_, nullptr); }
    bool isChosen(GtkWidget* control)
    {
        GObject* chosen = G_OBJECT(g_weak_ref_get(&chosen_));
        if (chosen)
            g_object_unref(chosen);
        return chosen && chosen == G_OBJECT(control);
    }

    // Whether the chosen control took the panel's latest wheel step; one it
    // did not take scrolled the panel (or went nowhere), which ends the
    // choice before the next step.
    bool stepTaken = true;

private:
    GWeakRef chosen_;
};

using SharedChoice = std::shared_ptr<WheelChoice>;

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

// Scrolls the nearest scrolled part around `control` on its own surface:
// the panel itself, or one inside a popover the panel opened.
void scrollAround(GtkWidget* control, double dx, double dy, GdkScrollUnit unit)
{
    GtkNative* native = gtk_widget_get_native(control);
    for (GtkWidget* part = gtk_widget_get_parent(control); part; part = gtk_widget_get_parent(part)) {
        if (gtk_widget_get_native(part) != native)
            return;
        if (GTK_IS_SCROLLED_WINDOW(part)) {
            scrollScroller(GTK_SCROLLED_WINDOW(part), dx, dy, unit);
            return;
        }
    }
}

// Puts the rule on one value control, ahead of its own handlers: it takes
// a wheel step only while chosen, and a press on it chooses it.
void guardControl(GtkWidget* control, const SharedChoice& choice)
{
    if (g_object_get_data(G_OBJECT(control), kGuardKey))
        return;
    g_object_set_data(G_OBJECT(control), kGuardKey, GINT_TO_POINTER(1));
    Gtk::Widget* widget = Glib::wrap(control);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    GtkEventControllerScroll* raw = scroll->gobj();
    scroll->signal_scroll().connect([control, raw, choice](double dx, double dy) {
        if (choice->isChosen(control) && holdsFocus(control)) {
            choice->stepTaken = true;
            return false;
        }
        // A step inside a popover the control opened (a drop-down's list)
        // is the popover's, not the panel's.
        GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(raw));
        GdkSurface* surface = event ? gdk_event_get_surface(event) : nullptr;
        GtkNative* native = gtk_widget_get_native(control);
        if (surface && native && surface != gtk_native_get_surface(native))
            return true;
        scrollAround(control, dx, dy, gtk_event_controller_scroll_get_unit(raw));
        return true;
    }, false);
    widget->add_controller(scroll);

    auto press = Gtk::EventControllerLegacy::create();
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->signal_event().connect([control, choice](const Glib::RefPtr<const Gdk::Event>& event) {
        const auto type = event->get_event_type();
        if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::TOUCH_BEGIN)
            choice->choose(control);
        return false;
    }, false);
    widget->add_controller(press);
}

// Guards every value control in `widget`'s subtree (popovers included):
// sections come and go with the selection, so this runs before each event
// that may reach one.
void guardControlsIn(GtkWidget* widget, const SharedChoice& choice)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (takesWheelAsValue(child))
            guardControl(child, choice);
        guardControlsIn(child, choice);
    }
}

// The value control in `panel` that holds the keyboard focus, if any.
GtkWidget* focusedControlIn(GtkWidget* panel)
{
    GtkRoot* root = gtk_widget_get_root(panel);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    for (GtkWidget* widget = focus; widget && widget != panel; widget = gtk_widget_get_parent(widget)) {
        if (takesWheelAsValue(widget))
            return gtk_widget_is_ancestor(widget, panel) ? widget : nullptr;
    }
    return nullptr;
}

} // namespace

void routeWheelToPanel(Gtk::ScrolledWindow& panel)
{
    auto choice = std::make_shared<WheelChoice>();
    GtkWidget* panelWidget = GTK_WIDGET(panel.gobj());
    g_object_set_data_full(G_OBJECT(panelWidget), kChoiceKey, new SharedChoice(choice),
        [](gpointer data) { delete static_cast<SharedChoice*>(data); });

    // Ahead of every control in the panel: sees each press, key and wheel
    // step bound for one of them (or for a popover the panel opened).
    auto events = Gtk::EventControllerLegacy::create();
    events->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    events->signal_event().connect([panelWidget, choice](const Glib::RefPtr<const Gdk::Event>& event) {
        switch (event->get_event_type()) {
        case Gdk::Event::Type::BUTTON_PRESS:
        case Gdk::Event::Type::TOUCH_BEGIN:
            // A press elsewhere ends the choice; a press on a control
            // chooses it again on its way there.
            choice->end();
            guardControlsIn(panelWidget, choice);
            break;
        case Gdk::Event::Type::KEY_PRESS: {
            // Where the key leaves the focus (Tab onto a slider, an arrow
            // key on one) is known once the key is handled.
            g_object_ref(panelWidget);
            Glib::signal_idle().connect_once([panelWidget, choice] {
                if (GtkWidget* control = focusedControlIn(panelWidget))
                    choice->choose(control);
                g_object_unref(panelWidget);
            }, Glib::PRIORITY_HIGH);
            break;
        }
        case Gdk::Event::Type::SCROLL:
            if (!choice->stepTaken)
                choice->end();
            choice->stepTaken = false;
            guardControlsIn(panelWidget, choice);
            break;
        default:
            break;
        }
        return false;
    }, false);
    panel.add_controller(events);
}

void endWheelChoice(Gtk::ScrolledWindow& panel)
{
    if (auto* choice = static_cast<SharedChoice*>(g_object_get_data(G_OBJECT(panel.gobj()), kChoiceKey)))
        (*choice)->end();
}

} // namespace plivar
