/*
 * Builds the UI-test launch from the environment. The project path is the gate: without it the
 * other variables are not read. The rest are read independently, so half a pair is kept and
 * `hasPasswordAuthentication()` or `hasBridgeConfiguration()` then answers false.
 */
#include "PlivarAutomationSupport/UITestLaunchConfiguration.hpp"

#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

namespace plivar {

std::optional<UITestLaunchConfiguration> UITestLaunchConfiguration::fromEnvironment(const Environment& environment)
{
    auto projectPath = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_PROJECT");
    if (!projectPath)
        return std::nullopt;

    UITestLaunchConfiguration configuration;
    configuration.projectPath = std::move(*projectPath);
    configuration.authEmail = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_AUTH_EMAIL");
    configuration.authPassword = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_AUTH_PASSWORD");
    // Set but blank asks for the conventional sign-in page.
    if (environmentValue(environment, "PLIVAR_UI_TEST_AUTH_LOGIN_PATH")) {
        // The fallback also covers a value that `normalizeRoutePath` turns into none. An unset
        // variable skips this block and leaves the field empty.
        configuration.authLoginPath = LaunchAutomationConfig::normalizeRoutePath(
            trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_AUTH_LOGIN_PATH"))
                                          .value_or("/login");
    }
    // `UITestBridgeConfiguration` reads the same two variables without asking for a project, so
    // keep the names in step.
    configuration.bridgeRequestPath = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_BRIDGE_REQUEST");
    configuration.bridgeResponsePath = trimmedEnvironmentValue(environment, "PLIVAR_UI_TEST_BRIDGE_RESPONSE");
    return configuration;
}

} // namespace plivar
