/*
 * Builds a row's option list and turns a pick into a new token list, leaving the token rules to
 * `replaceUtility`.
 */
#include "Plivar/Services/Inspector/InspectorUtilityPicker.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

namespace plivar {

std::vector<InspectorOptionChoice> InspectorUtilityPicker::entries() const
{
    std::vector<InspectorOptionChoice> all;
    all.reserve(choices.size() + 1);
    all.push_back(notSetInspectorChoice());
    all.insert(all.end(), choices.begin(), choices.end());
    return all;
}

std::optional<std::vector<std::string>> InspectorUtilityPicker::pick(const std::vector<std::string>& raw,
    const std::optional<std::string>& current, std::string_view value) const
{
    std::vector<std::string> tokens = replaceUtility(raw, prefix, current, std::string(value));
    // Order counts in this comparison: the same tokens in a different order are still returned as
    // a change.
    if (tokens == raw)
        return std::nullopt;
    return tokens;
}

} // namespace plivar
