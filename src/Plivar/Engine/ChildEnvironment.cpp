/*
 * Builds the environment for child processes by copying the application's own one without private
 * variables, optionally putting the Node.js folder at the front of PATH. environmentStrings then
 * flattens the result for spawning.
 */
#include "Plivar/Engine/ChildEnvironment.hpp"

#include "Plivar/Engine/ToolLocations.hpp"

namespace plivar {

// The prefix is required first: "PLIVAR_X_PASSWORD" is private, "X_PASSWORD" is not.
bool isPrivateVariable(std::string_view name)
{
    if (!name.starts_with("PLIVAR_"))
        return false;
    return name.find("PASSWORD") != std::string_view::npos || name.starts_with("PLIVAR_UI_TEST_BRIDGE_")
        || name == "PLIVAR_ENGINE_SECRET";
}

Environment childEnvironment(const Environment& environment)
{
    Environment result;
    for (const auto& [name, value] : environment) {
        if (!isPrivateVariable(name))
            result.emplace(name, value);
    }
    return result;
}

Environment childEnvironmentForNode(const Environment& environment, const std::string& nodePath)
{
    Environment result = childEnvironment(environment);
    const auto path = environmentValue(environment, "PATH");
    // Replaces the copied PATH: with node at "/opt/n/bin/node" and PATH "/usr/bin" the child gets
    // "/opt/n/bin:/usr/bin".
    result["PATH"] = parentPath(nodePath) + ":" + (path ? *path : std::string(defaultSearchPath));
    return result;
}

std::vector<std::string> environmentStrings(const Environment& environment)
{
    std::vector<std::string> strings;
    strings.reserve(environment.size());
    for (const auto& [name, value] : environment)
        strings.push_back(name + "=" + value);
    return strings;
}

} // namespace plivar
