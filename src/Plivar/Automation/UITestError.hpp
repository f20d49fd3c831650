#pragma once
// A step of a UI-test command or of the UI-test launch that could not be done.
//
// The domain names who gave up: `bridgeDomain` for the field checks of a
// bridge command (codes 1 to 6), `launchDomain` for the preview sign-in and
// for every wait that ran out (code 2 for a time-out). `what()` is the one
// text that reaches a bridge response or a diagnostic event.

#include <stdexcept>
#include <string>
#include <string_view>

namespace plivar {

class UITestError : public std::runtime_error {
public:
    static constexpr std::string_view bridgeDomain = "PlivarUITestBridge";
    static constexpr std::string_view launchDomain = "PlivarUITestLaunch";

    UITestError(std::string_view domain, int code, const std::string& text);

    // "Timed out waiting for " followed by `what`, code 2 of the launch domain.
    static UITestError timedOut(std::string_view what);

    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }

private:
    std::string domain_;
    int code_;
};

} // namespace plivar
