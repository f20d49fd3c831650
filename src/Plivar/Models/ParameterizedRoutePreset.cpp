/*
 * Converts a saved route preset to and from JSON. Presets are stored between runs, so renaming a
 * key or adding a required one makes those already saved fail to read.
 */
#include "Plivar/Models/ParameterizedRoutePreset.hpp"

namespace plivar {

void fromJson(const Json& json, ParameterizedRoutePreset& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.resolvedPath = reader.required<std::string>("resolvedPath");
    // Held in a std::map, so the parameters end up sorted by id and not in the order they had in
    // the route.
    value.parameterValues = reader.required<std::map<std::string, std::string>>("parameterValues");
    value.createdAt = reader.required<double>("createdAt");
}

Json toJson(const ParameterizedRoutePreset& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("resolvedPath", value.resolvedPath)
        .set("parameterValues", value.parameterValues)
        .set("createdAt", value.createdAt)
        .take();
}

} // namespace plivar
