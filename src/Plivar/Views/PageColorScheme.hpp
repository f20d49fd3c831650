#pragma once
// The colour scheme web views give their pages (`prefers-color-scheme`).
//
// The window keeps its dark style whatever the desktop says, but a page in
// the canvas must look as it does in the user's browser on this desktop: a
// `dark:` class edited on a light desktop would be a change no visitor sees.
// WebKit takes the scheme from the display's
// GtkSettings:gtk-application-prefer-dark-theme, which libadwaita turns on for
// the window's dark style while drawing that style from its own stylesheet
// alone. So the setting is given the desktop's preference
// (DesktopColorScheme) and kept there as the desktop or libadwaita changes it.

namespace plivar {

// Starts following the desktop for the default display; after libadwaita's
// style is set. Later calls, and calls without a display, do nothing.
void followDesktopColorSchemeInPages();

} // namespace plivar
