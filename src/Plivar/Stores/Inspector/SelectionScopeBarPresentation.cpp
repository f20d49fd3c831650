#include "Plivar/Stores/Inspector/SelectionScopeBarPresentation.hpp"

namespace plivar {

std::vector<InspectorOptionChoice> SelectionScopeBarPresentation::segments()
{
    std::vector<InspectorOptionChoice> result;
    for (DurableEditScope scope : kAllDurableEditScopes)
        result.push_back({ segmentValue(scope), std::string(pickerLabel(scope)) });
    return result;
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
