/*
 * Converts a token's font catalogue and its font options to and from JSON, with the catalogue's
 * list read through the option overload.
 */
#include "Plivar/Models/GoogleFontCatalog.hpp"

namespace plivar {

void fromJson(const Json& json, GoogleFontOption& value)
{
    const ObjectReader reader(json);
    value.family = reader.required<std::string>("family");
    value.exportName = reader.required<std::string>("exportName");
}

Json toJson(const GoogleFontOption& value)
{
    return ObjectWriter()
        .set("family", value.family)
        .set("exportName", value.exportName)
        .take();
}

void fromJson(const Json& json, GoogleFontCatalog& value)
{
    const ObjectReader reader(json);
    value.tokenId = reader.required<std::string>("tokenId");
    // Empty when the token uses no Google font; `currentValue` is still required then.
    value.currentFamily = reader.optional<std::string>("currentFamily");
    value.currentValue = reader.required<std::string>("currentValue");
    // An empty array is accepted, but one font without its family or export name fails the whole
    // catalogue.
    value.fonts = reader.required<std::vector<GoogleFontOption>>("fonts");
}

Json toJson(const GoogleFontCatalog& value)
{
    return ObjectWriter()
        .set("tokenId", value.tokenId)
        .set("currentFamily", value.currentFamily)
        .set("currentValue", value.currentValue)
        .set("fonts", value.fonts)
        .take();
}

} // namespace plivar
