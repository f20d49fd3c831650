/*
 * Converts the engine's edit answer between JSON and EditResult, one key per field under the
 * field's own name. `ok` is the one key that has to be there; the others are read as optionals, so
 * an absent key stays distinct from false, an empty text or an empty list. Both directions list
 * the fields by hand, so a new field must be added to each.
 */
#include "Plivar/Models/EditResult.hpp"

namespace plivar {

// Assigns every field, so decoding into a used record keeps none of its old values. The fields are
// filled in place: if a read throws, the ones before it already hold new values.
void fromJson(const Json& json, EditResult& result)
{
    ObjectReader reader(json);
    result.ok = reader.required<bool>("ok");
    result.file = reader.optional<std::string>("file");
    result.oldClassName = reader.optional<std::string>("oldClassName");
    result.newClassName = reader.optional<std::string>("newClassName");
    result.noop = reader.optional<bool>("noop");
    result.redirected = reader.optional<bool>("redirected");
    result.llmAssisted = reader.optional<bool>("llmAssisted");
    result.traceId = reader.optional<std::string>("traceId");
    // Taken as any text; an unknown mode still decodes.
    result.copyMode = reader.optional<std::string>("copyMode");
    result.fallbackReason = reader.optional<std::string>("fallbackReason");
    result.targetLine = reader.optional<std::int64_t>("targetLine");
    result.sourceFile = reader.optional<std::string>("sourceFile");
    result.sourceLine = reader.optional<std::int64_t>("sourceLine");
    result.transferredImports = reader.optional<std::vector<std::string>>("transferredImports");
    result.unresolvedReferences = reader.optional<std::vector<std::string>>("unresolvedReferences");
    result.note = reader.optional<std::string>("note");
}

Json toJson(const EditResult& result)
{
    return ObjectWriter()
        .set("ok", result.ok)
        .set("file", result.file)
        .set("oldClassName", result.oldClassName)
        .set("newClassName", result.newClassName)
        .set("noop", result.noop)
        .set("redirected", result.redirected)
        .set("llmAssisted", result.llmAssisted)
        .set("traceId", result.traceId)
        .set("copyMode", result.copyMode)
        .set("fallbackReason", result.fallbackReason)
        .set("targetLine", result.targetLine)
        .set("sourceFile", result.sourceFile)
        .set("sourceLine", result.sourceLine)
        .set("transferredImports", result.transferredImports)
        .set("unresolvedReferences", result.unresolvedReferences)
        .set("note", result.note)
        .take();
}

} // namespace plivar
