#pragma once
// Brings a widget inside a scrolled window into view: the scrolled window
// nearest around it moves the least that shows the widget whole (its top,
// when the widget is taller than the view).
//
// Answers whether the widget shows now, as the last layout placed it. A
// scroll moves it at the next layout, so a caller that places something
// against the widget (a popover) asks again on the next frame until it
// does. A widget in no scrolled window shows once it is laid out.

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

namespace plivar {

bool scrollIntoView(Gtk::Widget& widget);

// The scroll itself: `scroller` moves the least that shows `widget` whole
// (its top, when it is taller than the view), measured in `content`, what
// the scroller scrolls (the child of its viewport, if it has one). Nothing
// when the widget has no place in `content`.
void scrollToShow(Gtk::ScrolledWindow& scroller, Gtk::Widget& content, Gtk::Widget& widget);

} // namespace plivar
