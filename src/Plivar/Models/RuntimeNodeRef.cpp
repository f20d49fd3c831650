/*
 * Converts references to page elements to and from JSON, and lines up the elements of a move in a
 * fixed sequence where position alone tells their parts.
 */
#include "Plivar/Models/RuntimeNodeRef.hpp"

namespace plivar {

std::vector<RuntimeNodeRef> moveNodes(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                      const std::optional<RuntimeNodeRef>& insertBefore)
{
    std::vector<RuntimeNodeRef> nodes {source, targetParent};
    // Without an insert-before element the list ends at two entries and no placeholder is added,
    // so index 2 may be read only after checking the size.
    if (insertBefore)
        nodes.push_back(*insertBefore);
    return nodes;
}

void fromJson(const Json& json, RuntimeNodeRef& value)
{
    const ObjectReader reader(json);
    value.domId = reader.required<std::string>("domId");
    value.oid = reader.required<std::string>("oid");
    value.file = reader.optional<std::string>("file");
    value.version = reader.optional<std::string>("version");
    value.role = reader.optional<std::string>("role");
}

Json toJson(const RuntimeNodeRef& value)
{
    return ObjectWriter()
        .set("domId", value.domId)
        .set("oid", value.oid)
        .set("file", value.file)
        .set("version", value.version)
        .set("role", value.role)
        .take();
}

} // namespace plivar
