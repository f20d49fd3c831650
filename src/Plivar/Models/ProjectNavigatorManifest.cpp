/*
 * Converts the route tree between JSON and nested items, recursing through `children` in both
 * directions until a leaf's empty list ends the descent. The manifest only wraps the top-level
 * list in an object.
 */
#include "Plivar/Models/ProjectNavigatorManifest.hpp"

namespace plivar {

void fromJson(const Json& json, ProjectNavigatorItem& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.kind = reader.required<std::string>("kind");
    value.file = reader.optional<std::string>("file");
    value.urlPath = reader.optional<std::string>("urlPath");
    value.openable = reader.required<bool>("openable");
    value.reason = reader.optional<std::string>("reason");
    // Each level of children passes through the JSON layer's depth guard.
    value.children = reader.required<std::vector<ProjectNavigatorItem>>("children");
}

Json toJson(const ProjectNavigatorItem& value)
{
    // `children` is set for a leaf too, because the reader requires the key and rejects a node
    // without it.
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("kind", value.kind)
        .set("file", value.file)
        .set("urlPath", value.urlPath)
        .set("openable", value.openable)
        .set("reason", value.reason)
        .set("children", value.children)
        .take();
}

void fromJson(const Json& json, ProjectNavigatorManifest& value)
{
    const ObjectReader reader(json);
    // The whole tree is decoded before the assignment, so a bad node at any depth leaves the
    // previous `items` in place.
    value.items = reader.required<std::vector<ProjectNavigatorItem>>("items");
}

Json toJson(const ProjectNavigatorManifest& value)
{
    return ObjectWriter().set("items", value.items).take();
}

} // namespace plivar
