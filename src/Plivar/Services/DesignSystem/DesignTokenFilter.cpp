/*
 * Reduces the manifest to the groups and tokens that a search text keeps. The text is normalised
 * once by `query`, and the two match functions then lower-case only the field they look into, so a
 * caller that uses them directly has to pass a query prepared the same way. Results are copies in
 * the manifest's order; the manifest itself is not changed.
 */
#include "Plivar/Services/DesignSystem/DesignTokenFilter.hpp"

#include "Plivar/Theme/ColorText.hpp"
#include "Support/Strings.hpp"

namespace plivar::DesignTokenFilter {

namespace {

bool contains(std::string_view field, std::string_view query)
{
    return lowercased(field).find(query) != std::string::npos;
}

} // namespace

std::string query(std::string_view searchText)
{
    return lowercased(color_text::trimmed(searchText));
}

bool tokenMatchesQuery(const DesignToken& token, std::string_view query)
{
    return contains(token.name, query) || contains(token.scopeTitle, query) || contains(token.value, query)
        || (token.linkedVariableName && contains(*token.linkedVariableName, query))
        || (token.previewHex && contains(*token.previewHex, query)) || contains(token.sourceFile, query);
}

bool groupMatchesQuery(const DesignTokenGroup& group, std::string_view query)
{
    return contains(group.title, query);
}

std::vector<DesignTokenGroup> filteredGroups(const DesignSystemManifest& manifest, std::string_view searchText)
{
    const std::string normalized = query(searchText);
    if (normalized.empty())
        return manifest.groups;
    std::vector<DesignTokenGroup> groups;
    for (const auto& group : manifest.groups) {
        // Decided once per group: a hit in the title keeps even tokens that match nowhere
        // themselves, so "col" keeps a token "--ring" in a group titled "Colors".
        const bool groupMatches = groupMatchesQuery(group, normalized);
        DesignTokenGroup kept { group.id, group.title, {} };
        for (const auto& token : group.tokens) {
            if (groupMatches || tokenMatchesQuery(token, normalized))
                kept.tokens.push_back(token);
        }
        if (!kept.tokens.empty())
            groups.push_back(std::move(kept));
    }
    return groups;
}

} // namespace plivar::DesignTokenFilter
