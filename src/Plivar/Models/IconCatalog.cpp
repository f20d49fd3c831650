/*
 * Converts an icon catalogue to and from JSON; both keys are required, and the order of the names
 * is kept.
 */
#include "Plivar/Models/IconCatalog.hpp"

namespace plivar {

void fromJson(const Json& json, IconCatalog& catalog)
{
    ObjectReader reader(json);
    catalog.provider = reader.required<IconProvider>("provider");
    catalog.icons = reader.required<std::vector<std::string>>("icons");
}

Json toJson(const IconCatalog& catalog)
{
    return ObjectWriter().set("provider", catalog.provider).set("icons", catalog.icons).take();
}

} // namespace plivar
