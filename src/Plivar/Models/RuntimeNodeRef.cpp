#include "Plivar/Models/RuntimeNodeRef.hpp"

namespace plivar {

void fromJson(const Json& json, RuntimeNodeRef& value)
{
    const ObjectReader reader(json);
    value.domId = reader.required<std::string>("domId");
    value.oid = reader.required<std::string>("oid");
}

Json toJson(const RuntimeNodeRef& value)
{
    return ObjectWriter().set("domId", value.domId).set("oid", value.oid).take();
}

} // namespace plivar
