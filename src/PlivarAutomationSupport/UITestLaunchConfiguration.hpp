#pragma once
// A UI-test launch requested through `PLIVAR_UI_TEST_*` variables: the
// project the application opens by itself at start-up, optionally the
// credentials for the previewed application's password sign-in, and the two
// files of the UI-test bridge. Read once when the root object creates the
// configured-launch coordinator. Every value is trimmed of white space and
// line breaks, and a blank value counts as unset.

#include "PlivarAutomationSupport/Environment.hpp"

#include <optional>
#include <string>

namespace plivar {

struct UITestLaunchConfiguration {
    std::string projectPath;
    std::optional<std::string> authEmail {};
    std::optional<std::string> authPassword {};
    // "/login" when the variable is set but blank.
    std::optional<std::string> authLoginPath {};
    std::optional<std::string> bridgeRequestPath {};
    std::optional<std::string> bridgeResponsePath {};

    // The launch `environment` asks for, or none without a project.
    static std::optional<UITestLaunchConfiguration> fromEnvironment(const Environment& environment = processEnvironment());

    bool hasPasswordAuthentication() const { return authEmail && authPassword; }
    bool hasBridgeConfiguration() const { return bridgeRequestPath && bridgeResponsePath; }

    bool operator==(const UITestLaunchConfiguration&) const = default;
};

} // namespace plivar
