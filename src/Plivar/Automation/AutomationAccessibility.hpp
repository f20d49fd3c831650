#pragma once
// Accessibility identifiers: the stable names by which UI tests and the
// automation harness find controls. They read "plivar.<area>.<item>", for
// example "plivar.inspector.text-color.clear". Where the last part comes
// from data (a section key, a token, a route), the view appends it through
// `sanitize`, so "plivar.project.row." + sanitize("/app/blog/[slug]").

#include <string>
#include <string_view>

namespace plivar::AutomationAccessibility {

// Keeps Unicode letters, marks and numbers (general categories L, M, N),
// "-" and "_"; every other scalar value becomes one "_", so the result has
// as many scalar values as the input. No change of case, no trimming. Each
// byte of ill-formed UTF-8 counts as one disallowed scalar.
std::string sanitize(std::string_view text);

} // namespace plivar::AutomationAccessibility
