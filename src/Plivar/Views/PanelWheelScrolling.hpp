#pragma once
// The wheel over a scrolled panel (the inspector, the design-system list)
// scrolls the panel; it never changes a value on the way. A slider, spin
// button or drop-down passing under the pointer as the panel scrolls would
// otherwise take the remaining steps and write them, an edit nobody chose.
//
// A value control takes the wheel only once the user has chosen it: pressed
// it (a click or the start of a drag) or reached or worked it with the
// keyboard, and it still holds the keyboard focus. A press anywhere else in
// the panel, a wheel step the chosen control did not take (the panel
// scrolled) or `endWheelChoice` (another element selected) ends the choice.
//
// The rule is kept on each value control itself, ahead of its own wheel
// handling, rather than by looking at what lies under the pointer: GTK
// sends a wheel step to the widget the pointer last moved onto, which is
// not what lies there once the panel has scrolled under a resting pointer,
// so only the control an event actually travels to can tell it is the
// target.
//
// Controls in popovers opened from the panel are held to the same rule: the
// wheel scrolls the popover's own scrolled part, if any, and otherwise does
// nothing there.

#include <gtkmm/scrolledwindow.h>

namespace plivar {

// Installs the rule on `panel` (controllers that live and die with the
// panel and its controls).
void routeWheelToPanel(Gtk::ScrolledWindow& panel);

// Ends the user's choice of a control in `panel` (see above); nothing when
// the rule is not installed there.
void endWheelChoice(Gtk::ScrolledWindow& panel);

} // namespace plivar
