#pragma once
// Where the UI-test bridge's two files are: the request file an outside test
// driver writes one command into, and the response file the application
// answers in. Read from `PLIVAR_UI_TEST_BRIDGE_REQUEST` and
// `PLIVAR_UI_TEST_BRIDGE_RESPONSE`, both trimmed; either one unset or blank
// means no bridge. The paths are not checked and may be relative.

#include "PlivarAutomationSupport/Environment.hpp"

#include <optional>
#include <string>

namespace plivar {

struct UITestBridgeConfiguration {
    std::string requestPath;
    std::string responsePath;

    static std::optional<UITestBridgeConfiguration> fromEnvironment(const Environment& environment = processEnvironment());

    bool operator==(const UITestBridgeConfiguration&) const = default;
};

} // namespace plivar
