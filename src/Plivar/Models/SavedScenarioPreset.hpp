#pragma once
// A user's bookmark of a preview scenario, kept per project in the
// preferences file as a JSON array of these objects ("routePath" left out
// when absent). Identified by `id`, compared over all fields.

#include "Support/Json.hpp"

#include <optional>
#include <string>

namespace plivar {

struct SavedScenarioPreset {
    std::string id; // random UUID, 36 upper-case characters
    std::string title;
    std::string baseScenarioID;           // the scenario it applies
    std::optional<std::string> routePath; // route of the scenario it was saved from
    double createdAt = 0;                 // seconds since 2001-01-01 00:00:00 UTC

    bool operator==(const SavedScenarioPreset&) const = default;
};

void fromJson(const Json& json, SavedScenarioPreset& value);
Json toJson(const SavedScenarioPreset& value);

} // namespace plivar
