#pragma once
// The application's answer to one UI-test bridge command, written as compact
// JSON into the bridge's response file. `id` and `ok` are always written;
// the other keys only when set, never as null.

#include "PlivarAutomationSupport/UITestCanvasPageSnapshot.hpp"
#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

struct UITestBridgeResponseEnvelope {
    // The id of the command being answered.
    std::string id;
    bool ok = false;
    // What went wrong, when `ok` is false.
    std::optional<std::string> error {};
    // The label that matched, for commands that find an element or option by label.
    std::optional<std::string> matchedLabel {};
    // The preview page after the command.
    std::optional<UITestCanvasPageSnapshot> snapshot {};

    bool operator==(const UITestBridgeResponseEnvelope&) const = default;
};

void fromJson(const Json& json, UITestBridgeResponseEnvelope& value);
Json toJson(const UITestBridgeResponseEnvelope& value);

} // namespace plivar
