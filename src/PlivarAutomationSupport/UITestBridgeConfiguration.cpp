/*
 * Builds the bridge configuration from two environment variables, all or nothing: the coordinator
 * gets both paths or no configuration at all, in which case `startIfConfigured` returns false.
 */
#include "PlivarAutomationSupport/UITestBridgeConfiguration.hpp"

namespace plivar {

std::optional<UITestBridgeConfiguration> UITestBridgeConfiguration::fromEnvironment(const Environment& environment)
{
    auto requestPath = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_BRIDGE_REQUEST");
    if (!requestPath)
        return std::nullopt;
    auto responsePath = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_BRIDGE_RESPONSE");
    if (!responsePath)
        return std::nullopt;
    return UITestBridgeConfiguration { std::move(*requestPath), std::move(*responsePath) };
}

} // namespace plivar
