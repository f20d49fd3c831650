/*
 * Converts one oid and its scope kind to and from JSON; both keys are required, and kind is not
 * checked against known values.
 */
#include "Plivar/Models/TemplateScopeSummary.hpp"

namespace plivar {

void fromJson(const Json& json, TemplateScopeSummary& summary)
{
    ObjectReader reader(json);
    summary.oid = reader.required<std::string>("oid");
    summary.kind = reader.required<std::string>("kind");
}

Json toJson(const TemplateScopeSummary& summary)
{
    return ObjectWriter().set("oid", summary.oid).set("kind", summary.kind).take();
}

} // namespace plivar
