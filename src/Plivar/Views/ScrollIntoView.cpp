#include "Plivar/Views/ScrollIntoView.hpp"

#include <gtkmm/viewport.h>

#include <algorithm>

namespace plivar {

bool scrollIntoView(Gtk::Widget& widget)
{
    // A widget built in this turn is mapped with no size until its first layout.
    if (!widget.get_mapped() || widget.get_height() <= 0)
        return false;
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(
        Glib::wrap(gtk_widget_get_ancestor(widget.gobj(), GTK_TYPE_SCROLLED_WINDOW)));
    if (!scroller || !scroller->get_child())
        return true;

    // Where the last layout put it: a new scroll value moves the content only
    // at the next layout, so the adjustment alone does not say what shows.
    graphene_rect_t placed;
    if (!gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(scroller->gobj()), &placed))
        return false;
    const double view = scroller->get_height();
    const double placedTop = placed.origin.y;
    const double placedBottom = placedTop + placed.size.height;
    if (placedTop >= 0 && placedTop < view && (placedBottom <= view || placed.size.height > view))
        return true;

    // The adjustment counts in the scrolled content's coordinates: a widget
    // that cannot scroll itself sits in a viewport of the scrolled window's.
    Gtk::Widget* content = scroller->get_child();
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content); viewport && viewport->get_child())
        content = viewport->get_child();
    scrollToShow(*scroller, *content, widget);
    return false;
}

void scrollToShow(Gtk::ScrolledWindow& scroller, Gtk::Widget& content, Gtk::Widget& widget)
{
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), content.gobj(), &bounds))
        return;
    const auto adjustment = scroller.get_vadjustment();
    const double page = adjustment->get_page_size();
    const double shown = adjustment->get_value();
    const double top = bounds.origin.y;
    const double bottom = top + bounds.size.height;
    if (top < shown)
        adjustment->set_value(top);
    else if (bottom > shown + page)
        adjustment->set_value(std::min(top, bottom - page));
}

} // namespace plivar
