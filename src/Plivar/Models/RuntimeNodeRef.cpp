#include "Plivar/Models/RuntimeNodeRef.hpp"

namespace plivar {

std::vector<RuntimeNodeRef> versionedMoveNodes(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                               const std::optional<RuntimeNodeRef>& insertBefore)
{
    std::vector<RuntimeNodeRef> nodes;
    for (const auto* node : {&source, &targetParent, insertBefore ? &*insertBefore : nullptr}) {
        if (node && node->file && node->version)
            nodes.push_back(*node);
    }
    return nodes;
}

void fromJson(const Json& json, RuntimeNodeRef& value)
{
    const ObjectReader reader(json);
    value.domId = reader.required<std::string>("domId");
    value.oid = reader.required<std::string>("oid");
    value.file = reader.optional<std::string>("file");
    value.version = reader.optional<std::string>("version");
}

Json toJson(const RuntimeNodeRef& value)
{
    return ObjectWriter()
        .set("domId", value.domId)
        .set("oid", value.oid)
        .set("file", value.file)
        .set("version", value.version)
        .take();
}

} // namespace plivar
