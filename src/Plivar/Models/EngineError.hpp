#pragma once
// How the engine reports a failed HTTP request, and the error the engine
// client raises for it.
//
// `ErrorResponse` is the engine's error body, {"error": "...", "changedOutside":
// [files]}; "changedOutside" is there when the engine refused a change because
// another program saved those files after the change was built from them.
// Other keys are ignored. `EngineError`'s message (the body's text, or the
// operation's own fallback text when the body is not an error object) is its
// user-readable description, unchanged; `changedOutside()` names the files of
// such a refusal and is empty for every other failure.

#include "Support/Json.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace plivar {

struct ErrorResponse {
    std::string error;
    std::vector<std::string> changedOutside;

    bool operator==(const ErrorResponse&) const = default;
};

void fromJson(const Json& json, ErrorResponse& response);
Json toJson(const ErrorResponse& response);

class EngineError : public std::runtime_error {
public:
    static EngineError apiError(std::string message);
    static EngineError filesChangedOutside(std::string message, std::vector<std::string> files);

    const std::string& message() const { return message_; }
    std::string errorDescription() const { return message_; }
    const std::vector<std::string>& changedOutside() const { return changedOutside_; }

private:
    EngineError(std::string message, std::vector<std::string> changedOutside);

    std::string message_;
    std::vector<std::string> changedOutside_;
};

} // namespace plivar
