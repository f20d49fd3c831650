/*
 * Edits class lists by whole token without touching the input: a value becomes a utility in
 * `utilityClass`, `replaceClass` builds a new list from the old and new utilities, and
 * `joinedClassName` turns a list back into a class string.
 */
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include <algorithm>

namespace plivar {

std::vector<std::string> replaceClass(const std::vector<std::string>& tokens,
    const std::optional<std::string>& oldToken, const std::optional<std::string>& newToken)
{
    std::vector<std::string> result;
    result.reserve(tokens.size() + 1);
    for (const std::string& token : tokens) {
        if (oldToken && token == *oldToken)
            continue;
        result.push_back(token);
    }
    // The search runs over `result`, after the removal, so picking the same value again still
    // keeps the token: ["p-4", "flex"] with "p-4" for "p-4" loses it, then gets it back at the end
    // as ["flex", "p-4"].
    if (newToken && !newToken->empty() && std::find(result.begin(), result.end(), *newToken) == result.end())
        result.push_back(*newToken);
    return result;
}

std::optional<std::string> utilityClass(std::string_view prefix, const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return std::nullopt;
    if (prefix.empty())
        return *value;
    if (*value == "DEFAULT")
        return std::string(prefix);
    std::string utility(prefix);
    utility += '-';
    utility += *value;
    return utility;
}

std::vector<std::string> replaceUtility(const std::vector<std::string>& tokens, std::string_view prefix,
    const std::optional<std::string>& currentValue, const std::optional<std::string>& chosenValue)
{
    return replaceClass(tokens, utilityClass(prefix, currentValue), utilityClass(prefix, chosenValue));
}

std::string joinedClassName(const std::vector<std::string>& tokens)
{
    std::string joined;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (index > 0)
            joined += ' ';
        joined += tokens[index];
    }
    return joined;
}

} // namespace plivar
