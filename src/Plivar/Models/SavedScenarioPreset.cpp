/*
 * Reads and writes one saved preset under matching keys. Only "routePath" may be missing, and it
 * then becomes an empty optional; the other keys, read straight into the caller's object, make the
 * decode fail when absent.
 */
#include "Plivar/Models/SavedScenarioPreset.hpp"

namespace plivar {

void fromJson(const Json& json, SavedScenarioPreset& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.baseScenarioID = reader.required<std::string>("baseScenarioID");
    value.routePath = reader.optional<std::string>("routePath");
    value.createdAt = reader.required<double>("createdAt");
}

Json toJson(const SavedScenarioPreset& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("baseScenarioID", value.baseScenarioID)
        .set("routePath", value.routePath)
        .set("createdAt", value.createdAt)
        .take();
}

} // namespace plivar
