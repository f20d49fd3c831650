#pragma once
// The design-system tab's filter: which groups and tokens a search text
// keeps. The query is the text trimmed and lower-cased; an empty query keeps
// the manifest's groups as they are (empty groups included). Otherwise a
// group whose title contains the query keeps every token, any other group
// keeps the tokens that match (name, scope, value, linked variable, preview
// colour or source file contains the query, in any letter case; never the
// id), and groups left without tokens are dropped.

#include "Plivar/Models/DesignSystemManifest.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace plivar::DesignTokenFilter {

std::string query(std::string_view searchText);

// `query` is already trimmed, lower-cased and not empty.
bool tokenMatchesQuery(const DesignToken& token, std::string_view query);
// A group whose title contains the query keeps all its tokens.
bool groupMatchesQuery(const DesignTokenGroup& group, std::string_view query);

std::vector<DesignTokenGroup> filteredGroups(const DesignSystemManifest& manifest, std::string_view searchText);

} // namespace plivar::DesignTokenFilter
