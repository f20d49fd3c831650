#pragma once
// What a UI test is told about the page shown in the canvas: its address,
// title, first heading, first alert and whether it shows a password sign-in
// form. A page probe in the canvas returns it as JSON text; the UI-test
// launch flow waits on it and the UI-test bridge returns it in its responses.
//
// The three flags are required; each text is optional (missing or null), and
// an absent text is left out when encoding.

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

struct UITestCanvasPageSnapshot {
    std::optional<std::string> href {};
    std::optional<std::string> pathname {};
    // Trimmed document title; absent when empty.
    std::optional<std::string> title {};
    // Trimmed text of the first h1 or h2; absent when none or blank.
    std::optional<std::string> headingText {};
    // Trimmed text of the first non-blank element with the ARIA role alert.
    std::optional<std::string> alertText {};
    bool hasEmailInput = false;
    bool hasPasswordInput = false;
    // A submit button whose text contains "sign in" in any letter case.
    bool hasLoginSubmit = false;

    bool hasPasswordLoginForm() const { return hasEmailInput && hasPasswordInput && hasLoginSubmit; }

    bool operator==(const UITestCanvasPageSnapshot&) const = default;
};

void fromJson(const Json& json, UITestCanvasPageSnapshot& value);
Json toJson(const UITestCanvasPageSnapshot& value);

} // namespace plivar
