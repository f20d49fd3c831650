#pragma once
// Application style sheets: each widget family keeps its CSS beside its code
// and installs it for the default display the first time one is built.

namespace plivar {

// Installs `css` (a string with static storage) once per process for the
// default display, above the theme. Does nothing without a display.
void installStylesheetOnce(const char* css);

} // namespace plivar
