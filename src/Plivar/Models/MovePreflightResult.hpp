#pragma once
// The engine's verdict, before a move is attempted, on whether an element can
// be moved to a new parent, and what to do instead when it cannot. Every key
// but "reason" is required, also when the move is allowed. The move flow
// decides on `allowed`, `fallbackRecommendation` ("copy" offers a copy of the
// rendered structure; any other value offers nothing), `reason` and
// `unresolvableLocals`. The application only ever decodes this record.

#include "Support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct MovePreflightResult {
    bool allowed = false;
    std::string sourceFile; // holds the element to be moved
    std::string targetFile; // holds the target parent
    std::string fallbackRecommendation;
    std::optional<std::string> reason;
    std::vector<std::string> transferableImports; // would be carried into `targetFile`
    std::vector<std::string> unresolvableLocals;  // would not resolve in `targetFile`

    bool operator==(const MovePreflightResult&) const = default;
};

void fromJson(const Json& json, MovePreflightResult& result);
Json toJson(const MovePreflightResult& result);

} // namespace plivar
