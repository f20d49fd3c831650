#pragma once
// Keeps a scrolled form or list following the keyboard focus among its own
// controls only. GtkViewport's own follow of the focus also follows it into
// the popovers its controls open (a colour editor's swatches, its Save) and
// reads their places as if they lay in the scrolled content: a palette pick
// or a Save scrolled it by as much as the control sat down the popover.

#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

namespace plivar {

class OwnFocusScrolling {
public:
    // `scroller` already holds `content` (inside the viewport GTK adds for
    // content that cannot scroll itself). Both outlive this object.
    OwnFocusScrolling(Gtk::ScrolledWindow& scroller, Gtk::Widget& content);
    ~OwnFocusScrolling();
    OwnFocusScrolling(const OwnFocusScrolling&) = delete;
    OwnFocusScrolling& operator=(const OwnFocusScrolling&) = delete;

private:
    // Scrolls so the focused control shows, when it is one of the content's
    // own (not one in a popover a control opened).
    void followFocus();

    Gtk::ScrolledWindow& scroller_;
    Gtk::Widget& content_;
    sigc::connection realizeConnection_;
    sigc::connection unrealizeConnection_;
    // The window's focus, while the scroller is realized.
    sigc::connection focusConnection_;
};

} // namespace plivar
