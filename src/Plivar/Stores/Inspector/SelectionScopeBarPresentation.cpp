/*
 * Maps edit scopes to picker segments and picked values back to scopes. `segmentValue` writes the
 * scope's enum text and `scope` parses that same text, so the visible label plays no part in what
 * a pick means.
 */
#include "Plivar/Stores/Inspector/SelectionScopeBarPresentation.hpp"

namespace plivar {

std::vector<InspectorOptionChoice> SelectionScopeBarPresentation::segments()
{
    std::vector<InspectorOptionChoice> result;
    for (DurableEditScope scope : kAllDurableEditScopes)
        result.push_back({ segmentValue(scope), std::string(pickerLabel(scope)) });
    return result;
}

std::string SelectionScopeBarPresentation::definitionNote(const EnginePromotionContext* context)
{
    if (!context)
        return {};
    for (const EnginePromotionUnsupportedReason& reason : context->unsupportedReasons) {
        // Other reasons are skipped, and the first one with this id supplies the text.
        if (reason.id == "definition.root-class")
            return "Definition styling is read-only: " + reason.detail;
    }
    return {};
}

std::optional<DurableEditScope> SelectionScopeBarPresentation::scope(const std::string& segmentValue)
{
    return parseEnum<DurableEditScope>(segmentValue);
}

std::string SelectionScopeBarPresentation::segmentValue(DurableEditScope scope)
{
    return std::string(toString(scope));
}

} // namespace plivar
