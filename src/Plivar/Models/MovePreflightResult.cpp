/*
 * Converts the verdict on a move to and from JSON, one key per field.
 */
#include "Plivar/Models/MovePreflightResult.hpp"

namespace plivar {

void fromJson(const Json& json, MovePreflightResult& result)
{
    ObjectReader reader(json);
    // Read independently of the other keys: a refusal without a reason decodes, and so does a
    // permission that carries one.
    result.allowed = reader.required<bool>("allowed");
    result.sourceFile = reader.required<std::string>("sourceFile");
    result.targetFile = reader.required<std::string>("targetFile");
    result.fallbackRecommendation = reader.required<std::string>("fallbackRecommendation");
    result.reason = reader.optional<std::string>("reason");
    // Both lists must be present even when they are empty, so a move with nothing to carry over
    // arrives with [] here.
    result.transferableImports = reader.required<std::vector<std::string>>("transferableImports");
    result.unresolvableLocals = reader.required<std::vector<std::string>>("unresolvableLocals");
}

Json toJson(const MovePreflightResult& result)
{
    return ObjectWriter()
        .set("allowed", result.allowed)
        .set("sourceFile", result.sourceFile)
        .set("targetFile", result.targetFile)
        .set("fallbackRecommendation", result.fallbackRecommendation)
        .set("reason", result.reason)
        .set("transferableImports", result.transferableImports)
        .set("unresolvableLocals", result.unresolvableLocals)
        .take();
}

} // namespace plivar
