/*
 * Reads and writes one bookmark under the same four keys. Reading assigns the fields one by one
 * straight into the caller's object, so a decode that fails midway can leave it partly filled.
 */
#include "Plivar/Models/SavedProjectView.hpp"

namespace plivar {

void fromJson(const Json& json, SavedProjectView& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.relativeURL = reader.required<std::string>("relativeURL");
    value.createdAt = reader.required<double>("createdAt");
}

Json toJson(const SavedProjectView& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("relativeURL", value.relativeURL)
        .set("createdAt", value.createdAt)
        .take();
}

} // namespace plivar
