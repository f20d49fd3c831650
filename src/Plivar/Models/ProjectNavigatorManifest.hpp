#pragma once
// The project's route tree as the engine describes it: ProjectNavigatorManifest
// holding the top-level ProjectNavigatorItem nodes, each with its children.
//
// The root object reloads the manifest once the engine is ready and hands it
// to the navigation store, whose project navigator shows, searches, pins,
// opens and prefetches routes from it. Nodes are referred to by `id`
// everywhere (selection, pins, recents), so ids are expected to be unique
// across the whole tree. A node's `kind` is free text: kinds the navigator has
// no icon for decode unchanged. Decoding is strict (a leaf carries an empty
// "children" array) and, being recursive, stops with a DecodingError once the
// tree nests deeper than the JSON layer's depth cap.

#include "Support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct ProjectNavigatorItem {
    std::string id;
    std::string title;
    // "appRouter", "pagesRouter", "page", "indexPage", "routeSegment",
    // "layout", "template", "loading", "error", "not-found", "default",
    // "routeGroup", "dynamicRoute", "slot", "interceptedRoute", or anything else.
    std::string kind;
    std::optional<std::string> file;
    // The URL path the preview opens for this node.
    std::optional<std::string> urlPath;
    // Only openable nodes are opened, pinned, matched to the preview's
    // location or prefetched.
    bool openable = false;
    std::optional<std::string> reason;
    std::vector<ProjectNavigatorItem> children;

    bool operator==(const ProjectNavigatorItem&) const = default;
};

struct ProjectNavigatorManifest {
    std::vector<ProjectNavigatorItem> items;

    bool operator==(const ProjectNavigatorManifest&) const = default;
};

void fromJson(const Json& json, ProjectNavigatorItem& value);
Json toJson(const ProjectNavigatorItem& value);

void fromJson(const Json& json, ProjectNavigatorManifest& value);
Json toJson(const ProjectNavigatorManifest& value);

} // namespace plivar
