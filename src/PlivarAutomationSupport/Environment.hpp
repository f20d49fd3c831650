#pragma once
// The process environment as the automation and UI-test configurations read
// it. Every reader takes an `Environment` so tests can hand in their own map
// instead of changing the process's variables; `processEnvironment()` is the
// default everywhere.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

using Environment = std::map<std::string, std::string>;

// A copy of the process's variables. When a name occurs twice, the first
// occurrence wins, as with getenv().
Environment processEnvironment();

// The value of `name`, or none when it is not set.
std::optional<std::string> environmentValue(const Environment& environment, std::string_view name);

// `text` without white space and line breaks at either end. Besides ASCII
// space, tab and CR/LF/VT/FF this covers the Unicode space separators and
// line separators (no-break space, U+2028, …), written in UTF-8.
std::string trimWhitespaceAndNewlines(std::string_view text);

// The trimmed value of `name`; none when unset or blank after trimming.
std::optional<std::string> trimmedEnvironmentValue(const Environment& environment, std::string_view name);

// Whether a variable stays out of the environment of the processes we start
// (engine, installer, editor): the test passwords (`PLIVAR_` names containing
// "PASSWORD") and the two UI-test bridge paths. A child that knew the bridge
// files could drive the application; a password has no business in the
// user's dev server. Neither is ever logged.
bool isWithheldFromChildProcesses(std::string_view name);

// `environment` without the variables above: the environment to hand a child.
Environment childProcessEnvironment(const Environment& environment = processEnvironment());

} // namespace plivar
