#pragma once
// A bookmarked preview location of one project: a route path with its query
// and fragment, under a title. Kept per project in the preferences file as a
// JSON array of these objects; every key is required when reading and
// unknown keys are ignored. Identified by `id`, compared over all fields.

#include "Support/Json.hpp"

#include <string>

namespace plivar {

struct SavedProjectView {
    std::string id;          // random UUID, 36 upper-case characters
    std::string title;
    std::string relativeURL; // path, then "?" query, then "#" fragment, each when present
    double createdAt = 0;    // seconds since 2001-01-01 00:00:00 UTC, as written in JSON

    bool operator==(const SavedProjectView&) const = default;
};

void fromJson(const Json& json, SavedProjectView& value);
Json toJson(const SavedProjectView& value);

} // namespace plivar
