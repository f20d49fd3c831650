#include "Plivar/Views/PopoverFit.hpp"

#include <gtkmm/root.h>

#include <algorithm>

namespace plivar {

namespace {

// The least a capped scroller shows, so a popover squeezed by a tiny window
// still scrolls rather than vanishing.
constexpr int kLeastScrollerHeight = 48;
// The arrow and the frame around a popover's content, at the least.
constexpr int kLeastChrome = 32;

int natural(Gtk::Widget& widget, Gtk::Orientation orientation)
{
    int minimum = 0, size = 0, minimumBaseline = -1, naturalBaseline = -1;
    widget.measure(orientation, -1, minimum, size, minimumBaseline, naturalBaseline);
    return size;
}

} // namespace

std::optional<PopoverFit> fitPopoverInWindow(Gtk::Popover& popover, Gtk::PositionType preferred, Gtk::ScrolledWindow& scroller)
{
    // Beside its anchor GTK slides a popover along the screen's edges itself.
    if (preferred != Gtk::PositionType::TOP && preferred != Gtk::PositionType::BOTTOM)
        return std::nullopt;
    auto* anchor = popover.get_parent();
    auto* window = anchor ? dynamic_cast<Gtk::Widget*>(anchor->get_root()) : nullptr;
    graphene_rect_t bounds;
    if (!window || !gtk_widget_compute_bounds(anchor->gobj(), window->gobj(), &bounds))
        return std::nullopt;
    const int windowHeight = window->get_height();
    const int top = static_cast<int>(bounds.origin.y);
    const int bottom = static_cast<int>(bounds.origin.y + bounds.size.height);

    // The whole content first: what the popover needs, and what of that is
    // not the scroller's (header, buttons, padding, arrow).
    // (A popover not realized yet may measure nothing: its scroller counts.)
    scroller.set_max_content_height(-1);
    const int scrolled = natural(scroller, Gtk::Orientation::VERTICAL);
    const int needed = std::max(natural(popover, Gtk::Orientation::VERTICAL), scrolled + kLeastChrome);
    const int chrome = needed - scrolled;

    const int above = top - kPopoverWindowMargin;
    const int below = windowHeight - bottom - kPopoverWindowMargin;
    const bool prefersTop = preferred == Gtk::PositionType::TOP;
    const int preferredRoom = prefersTop ? above : below;
    const int otherRoom = prefersTop ? below : above;
    auto side = preferred;
    int room = preferredRoom;
    if (needed > preferredRoom && otherRoom > preferredRoom) {
        side = prefersTop ? Gtk::PositionType::BOTTOM : Gtk::PositionType::TOP;
        room = otherRoom;
    }
    const bool capped = needed > room;
    if (capped)
        scroller.set_max_content_height(std::max(kLeastScrollerHeight, room - chrome));
    popover.set_position(side);

    // Where GTK puts it along the anchor (by the popover's alignment: a
    // menu button's menu starts at the button's edge), shifted sideways to
    // stay inside the window.
    const int width = std::max(natural(popover, Gtk::Orientation::HORIZONTAL),
                               natural(scroller, Gtk::Orientation::HORIZONTAL) + kLeastChrome);
    const int windowWidth = window->get_width();
    int left = static_cast<int>(bounds.origin.x + bounds.size.width / 2) - width / 2;
    if (popover.get_halign() == Gtk::Align::START)
        left = static_cast<int>(bounds.origin.x);
    else if (popover.get_halign() == Gtk::Align::END)
        left = static_cast<int>(bounds.origin.x + bounds.size.width) - width;
    int shift = 0;
    if (left + width > windowWidth - kPopoverWindowMargin)
        shift = windowWidth - kPopoverWindowMargin - left - width;
    if (left + shift < kPopoverWindowMargin)
        shift = kPopoverWindowMargin - left;
    popover.set_offset(shift, 0);
    return PopoverFit {room, capped};
}

} // namespace plivar
