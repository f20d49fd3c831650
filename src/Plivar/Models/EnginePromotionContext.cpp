/*
 * Converts the promotion context and the three records nested in it to and from JSON. Reading
 * works from the outside in: the context's overload asks its reader for the nested records, and
 * each of those is filled by its own overload here. Both directions spell the same keys, so a key
 * renamed on one side only would stop written records from being read back.
 */
#include "Plivar/Models/EnginePromotionContext.hpp"

namespace plivar {

// Only `symbolName` has to be there. An absent optional key empties its field instead of keeping
// the old value, so a reused object carries nothing over.
void fromJson(const Json& json, EngineDefinitionPromotionOpportunity& value)
{
    const ObjectReader reader(json);
    value.symbolName = reader.required<std::string>("symbolName");
    value.file = reader.optional<std::string>("file");
    value.rootOid = reader.optional<std::string>("rootOid");
    value.resolution = reader.optional<std::string>("resolution");
    value.projectUsageCount = reader.optional<std::int64_t>("projectUsageCount");
}

Json toJson(const EngineDefinitionPromotionOpportunity& value)
{
    return ObjectWriter()
        .set("symbolName", value.symbolName)
        .set("file", value.file)
        .set("rootOid", value.rootOid)
        .set("resolution", value.resolution)
        .set("projectUsageCount", value.projectUsageCount)
        .take();
}

// The five names and ids are required; only the usage count and the detail may be absent.
void fromJson(const Json& json, EngineTokenPromotionOpportunity& value)
{
    const ObjectReader reader(json);
    value.property = reader.required<std::string>("property");
    value.tokenId = reader.required<std::string>("tokenId");
    value.tokenName = reader.required<std::string>("tokenName");
    value.matchedTokenName = reader.required<std::string>("matchedTokenName");
    value.sourceFile = reader.required<std::string>("sourceFile");
    value.projectUsageCount = reader.optional<std::int64_t>("projectUsageCount");
    value.detail = reader.optional<std::string>("detail");
}

Json toJson(const EngineTokenPromotionOpportunity& value)
{
    return ObjectWriter()
        .set("property", value.property)
        .set("tokenId", value.tokenId)
        .set("tokenName", value.tokenName)
        .set("matchedTokenName", value.matchedTokenName)
        .set("sourceFile", value.sourceFile)
        .set("projectUsageCount", value.projectUsageCount)
        .set("detail", value.detail)
        .take();
}

void fromJson(const Json& json, EnginePromotionUnsupportedReason& value)
{
    const ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.detail = reader.required<std::string>("detail");
    // Read as plain text, not through an enum, so a tone unknown to the application does not fail
    // the record.
    value.tone = reader.required<std::string>("tone");
}

Json toJson(const EnginePromotionUnsupportedReason& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("detail", value.detail)
        .set("tone", value.tone)
        .take();
}

void fromJson(const Json& json, EnginePromotionContext& value)
{
    const ObjectReader reader(json);
    value.oid = reader.required<std::string>("oid");
    value.definitionOpportunity = reader.optional<EngineDefinitionPromotionOpportunity>("definitionOpportunity");
    // Both lists are required even when there is nothing to report: [] gives an empty vector,
    // while an absent key fails the context.
    value.tokenOpportunities = reader.required<std::vector<EngineTokenPromotionOpportunity>>("tokenOpportunities");
    value.unsupportedReasons = reader.required<std::vector<EnginePromotionUnsupportedReason>>("unsupportedReasons");
}

Json toJson(const EnginePromotionContext& value)
{
    return ObjectWriter()
        .set("oid", value.oid)
        .set("definitionOpportunity", value.definitionOpportunity)
        .set("tokenOpportunities", value.tokenOpportunities)
        .set("unsupportedReasons", value.unsupportedReasons)
        .take();
}

} // namespace plivar
