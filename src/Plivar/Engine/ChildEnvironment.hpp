#pragma once

// The environment handed to the programs this application starts (the
// engine, the package manager, an editor). Test passwords and the UI-test
// bridge's file paths are private to this process and never reach a child.

#include "PlivarAutomationSupport/Environment.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// Used when the application has no PATH of its own.
inline constexpr std::string_view defaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// True for the variables a child must not see: PLIVAR_ names that hold a
// password (PLIVAR_AUTOMATION_AUTH_PASSWORD, PLIVAR_UI_TEST_AUTH_PASSWORD, …),
// the UI-test bridge's request and response paths, and an engine secret
// (each engine gets its own, set after this filter).
bool isPrivateVariable(std::string_view name);

// `environment` without its private variables.
Environment childEnvironment(const Environment& environment);

// As above, with PATH led by the Node.js executable's folder:
// "<folder of nodePath>:<PATH>", or "<folder>:/usr/local/bin:/usr/bin:/bin"
// when there is no PATH.
Environment childEnvironmentForNode(const Environment& environment, const std::string& nodePath);

// "NAME=value" strings for spawning.
std::vector<std::string> environmentStrings(const Environment& environment);

} // namespace plivar
