#pragma once
// The engine's answer on whether an element's class attribute can be
// rewritten in source, with the class string as written there or, when it
// cannot, the reason in words meant for the user.

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

struct ClassEditTarget {
    bool editable = false;
    std::optional<std::string> value;
    std::optional<std::string> reason;

    bool operator==(const ClassEditTarget&) const = default;
};

void fromJson(const Json& json, ClassEditTarget& target);
Json toJson(const ClassEditTarget& target);

} // namespace plivar
