#pragma once
// Saved values for the parameters of one dynamic route. Kept per project in
// the preferences file as a JSON object from the route's item id to an array
// of these objects; every key is required when reading and unknown keys are
// ignored. Identified by `id`, compared over all fields.

#include "Support/Json.hpp"

#include <map>
#include <string>

namespace plivar {

struct ParameterizedRoutePreset {
    std::string id; // random UUID, upper-case
    std::string title;
    std::string resolvedPath;                           // the route path with every parameter replaced
    std::map<std::string, std::string> parameterValues; // parameter id (its bracketed token) → value
    double createdAt = 0;                               // seconds since 2001-01-01 00:00:00 UTC

    bool operator==(const ParameterizedRoutePreset&) const = default;
};

void fromJson(const Json& json, ParameterizedRoutePreset& value);
Json toJson(const ParameterizedRoutePreset& value);

} // namespace plivar
