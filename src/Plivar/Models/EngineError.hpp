#pragma once
// How the engine reports a failed HTTP request, and the error the engine
// client raises for it.
//
// `ErrorResponse` is the engine's error body, {"error": "..."}; other keys are
// ignored. `EngineError` has one case, `apiError`, whose message (the body's
// text, or the operation's own fallback text when the body is not an error
// object) is its user-readable description, unchanged.

#include "Support/Json.hpp"

#include <stdexcept>
#include <string>

namespace plivar {

struct ErrorResponse {
    std::string error;

    bool operator==(const ErrorResponse&) const = default;
};

void fromJson(const Json& json, ErrorResponse& response);
Json toJson(const ErrorResponse& response);

class EngineError : public std::runtime_error {
public:
    static EngineError apiError(std::string message);

    const std::string& message() const { return message_; }
    std::string errorDescription() const { return message_; }

private:
    explicit EngineError(std::string message);

    std::string message_;
};

} // namespace plivar
