#pragma once
// Keeps a popover inside its window. GTK places a popover against the screen
// and never shortens it along the axis of its side, so a tall popover near the
// window's top or bottom edge reaches past the window and its buttons out of
// reach. Called as the popover is about to show (its anchor allocated),
// `fitPopoverInWindow` puts it on the side of its anchor that holds it (the
// `preferred` side when it fits there, else the side with more room) and caps
// `scroller`, the part of the popover that scrolls, so the whole popover fits
// that room, shifted sideways to stay inside the window's width. Only
// popovers above or below their anchor are fitted: beside
// it (left or right) GTK slides a popover along the screen's edges itself.
//
// Answers the height the popover has on its side (arrow and frame
// included) and whether the scroller was capped, or nothing when it was
// left as it is: the anchor is the popover's parent widget, and without a
// window around it nothing is fitted.

#include <gtkmm/enums.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>

namespace plivar {

// What stays clear between a fitted popover and the window's edge.
inline constexpr int kPopoverWindowMargin = 8;

struct PopoverFit {
    int room = 0;
    bool capped = false;
};

std::optional<PopoverFit> fitPopoverInWindow(Gtk::Popover& popover, Gtk::PositionType preferred, Gtk::ScrolledWindow& scroller);

} // namespace plivar
