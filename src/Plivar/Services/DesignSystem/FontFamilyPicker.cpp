/*
 * Works out which family a font token's text names and which catalogue families suit a search
 * text. The search functions share one route: searchQuery normalises the typed text once,
 * familyMatch grades a family against that query, listsFamily turns the grade into a yes or no,
 * and filteredGoogleFonts applies both to filter and then sort. Nothing is kept between calls, so
 * results depend only on the arguments.
 */
#include "Plivar/Services/DesignSystem/FontFamilyPicker.hpp"

#include "Plivar/Theme/ColorText.hpp"
#include "Support/Strings.hpp"

#include <algorithm>

namespace plivar::FontFamilyPicker {

namespace {

// Removes every quote character wherever it stands, not just an outer pair.
std::string withoutQuotes(std::string_view text)
{
    std::string result(text);
    std::erase_if(result, [](char c) { return c == '"' || c == '\''; });
    return result;
}

} // namespace

std::optional<std::string> currentFontFamilySelection(std::string_view rawText, const GoogleFontCatalog* catalog)
{
    const std::string_view trimmed = color_text::trimmed(rawText);
    if (!trimmed.empty() && trimmed.find("var(") == std::string_view::npos && trimmed.find(',') == std::string_view::npos)
        return withoutQuotes(trimmed);
    if (catalog && catalog->currentFamily && !catalog->currentFamily->empty())
        return *catalog->currentFamily;
    std::size_t start = 0;
    while (start <= rawText.size()) {
        const std::size_t comma = rawText.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? rawText.size() : comma;
        // A zero-length piece is skipped, so ",Inter" gives "Inter", but a piece of only blanks or
        // quotes ends the search with no family.
        if (end > start) {
            const std::string first = withoutQuotes(color_text::trimmed(rawText.substr(start, end - start)));
            return first.empty() ? std::nullopt : std::optional(first);
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return std::nullopt;
}

std::string searchQuery(std::string_view searchText)
{
    return lowercased(color_text::trimmed(searchText));
}

bool listsFamily(const GoogleFontCatalog& catalog, std::string_view family, std::string_view query)
{
    // This comparison is exact, including letter case, unlike the query match below.
    if (catalog.currentFamily && family == *catalog.currentFamily)
        return false;
    return familyMatch(family, query) != TextMatch::none;
}

TextMatch familyMatch(std::string_view family, std::string_view query)
{
    // Only the family is lower-cased here, so a query that skipped searchQuery could miss because
    // of its capitals.
    return textMatch(lowercased(family), query);
}

std::vector<GoogleFontOption> filteredGoogleFonts(const GoogleFontCatalog& catalog, std::string_view searchText)
{
    const std::string query = searchQuery(searchText);
    std::vector<GoogleFontOption> fonts;
    for (const auto& option : catalog.fonts) {
        if (listsFamily(catalog, option.family, query))
            fonts.push_back(option);
    }
    // Smaller TextMatch values sort first, so the order of that enum's values decides the ranking.
    std::stable_sort(fonts.begin(), fonts.end(), [&](const GoogleFontOption& a, const GoogleFontOption& b) {
        return familyMatch(a.family, query) < familyMatch(b.family, query);
    });
    return fonts;
}

bool currentFontMatchesSearch(std::string_view family, std::string_view searchText)
{
    const std::string query = searchQuery(searchText);
    return query.empty() || lowercased(family).find(query) != std::string::npos;
}

} // namespace plivar::FontFamilyPicker
