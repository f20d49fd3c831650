/*
 * Converts the three nested design-system records to and from JSON, with one decoder and one
 * encoder for each level. Decoding runs from the manifest through its groups down to the tokens,
 * and encoding walks the same nesting. Keys read as required have no fallback, while the optional
 * ones turn into a default or stay absent.
 */
#include "Plivar/Models/DesignSystemManifest.hpp"

namespace plivar {

void fromJson(const Json& json, DesignToken& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.name = reader.required<std::string>("name");
    value.value = reader.required<std::string>("value");
    value.sourceFile = reader.required<std::string>("sourceFile");
    // The only defaults in the engine's records: a missing or null key takes
    // them, a value of the wrong type still fails.
    value.scopeTitle = reader.optional<std::string>("scopeTitle", "Global");
    value.kind = reader.optional<DesignTokenKind>("kind", DesignTokenKind::color);
    value.editable = reader.optional<bool>("editable", false);
    value.line = reader.optional<std::int64_t>("line");
    value.previewHex = reader.optional<std::string>("previewHex");
    value.linkedVariableName = reader.optional<std::string>("linkedVariableName");
}

Json toJson(const DesignToken& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("name", value.name)
        .set("value", value.value)
        .set("sourceFile", value.sourceFile)
        .set("scopeTitle", value.scopeTitle)
        .set("kind", value.kind)
        .set("editable", value.editable)
        .set("line", value.line)
        .set("previewHex", value.previewHex)
        .set("linkedVariableName", value.linkedVariableName)
        .take();
}

void fromJson(const Json& json, DesignTokenGroup& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.tokens = reader.required<std::vector<DesignToken>>("tokens");
}

Json toJson(const DesignTokenGroup& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("tokens", value.tokens)
        .take();
}

void fromJson(const Json& json, DesignSystemManifest& value)
{
    const ObjectReader reader(json);
    value.system = reader.optional<std::string>("system");
    value.supportStatus = reader.required<std::string>("supportStatus");
    value.reason = reader.optional<std::string>("reason");
    value.groups = reader.required<std::vector<DesignTokenGroup>>("groups");
    // A missing or null key gives an empty map, the same state as a project without theme colours.
    value.themeColors = reader.optional<std::map<std::string, std::string>>("themeColors", {});
}

Json toJson(const DesignSystemManifest& value)
{
    // An empty `themeColors` goes to the writer as no value instead of as an empty object. The
    // decoder turns that absence back into an empty map, so a manifest still compares equal after
    // a round trip.
    return ObjectWriter()
        .set("system", value.system)
        .set("supportStatus", value.supportStatus)
        .set("reason", value.reason)
        .set("groups", value.groups)
        .set("themeColors",
            value.themeColors.empty() ? std::nullopt : std::optional(value.themeColors))
        .take();
}

} // namespace plivar
