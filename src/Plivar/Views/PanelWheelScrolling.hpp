#pragma once
// The wheel over a scrolled panel (the inspector, the design-system list)
// scrolls the panel; it never changes a value on the way. A slider, spin
// button or drop-down passing under the pointer as the panel scrolls would
// otherwise take the remaining steps and write them, an edit nobody chose.
// A value control takes the wheel only once the user has chosen it: while
// it holds the keyboard focus (as sliders in scrolled forms do elsewhere on
// the desktop).
//
// Controls in popovers opened from the panel are held to the same rule: the
// wheel scrolls the popover's own scrolled part, if any, and otherwise does
// nothing there.

#include <gtkmm/scrolledwindow.h>

namespace plivar {

// Installs the rule on `panel` (one capture-phase controller, which lives
// and dies with the panel).
void routeWheelToPanel(Gtk::ScrolledWindow& panel);

} // namespace plivar
