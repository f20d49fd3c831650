#pragma once
// The application's one stylesheet (src/Plivar/Views/style.css), compiled
// into the executable as a resource. Views only add its CSS classes.

#include <string_view>

namespace plivar {

// Where the stylesheet lives among the registered resources: style.css under
// the application's resource base path.
inline constexpr std::string_view applicationStylesheetResource = "/app/plivar/Plivar/style.css";

// Registers the compiled resources and loads the stylesheet for the default
// display, above the theme. Called once at start-up; later calls, and calls
// without a display, do nothing. A rule GTK cannot parse is logged as a warning.
void installApplicationStylesheet();

} // namespace plivar
