#pragma once
// Reading and filtering for the font-family picker of the design-system
// tab: which family a font token names now, and which families of a Google
// Fonts catalogue the picker lists for a search text.
//
// A plain family ("Inter") is read as itself and a single quoted family
// loses its quotes. A stack or a reference to another variable ("var(--x)")
// is read through the catalogue's `currentFamily` when one is known,
// otherwise as its first comma-separated family. Searches ignore letter case
// and surrounding white space.

#include "Plivar/Models/GoogleFontCatalog.hpp"
#include "Support/Strings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::FontFamilyPicker {

// `rawText` is the value editor's text while it is open, else the token's
// stored draft, else its value.
std::optional<std::string> currentFontFamilySelection(std::string_view rawText, const GoogleFontCatalog* catalog);

// The search text as families are matched against it: trimmed, lower-cased.
std::string searchQuery(std::string_view searchText);

// Whether the picker lists `family` for a query made by `searchQuery`: not
// the catalogue's current family (it has its own section), and containing
// the query in any letter case.
bool listsFamily(const GoogleFontCatalog& catalog, std::string_view family, std::string_view query);

// How `family` matches a query made by `searchQuery`, in any letter case:
// the picker lists the family named exactly first, then those that start
// with the query, then the others.
TextMatch familyMatch(std::string_view family, std::string_view query);

// The catalogue's fonts that the picker lists, best matches first (see
// `familyMatch`), in the catalogue's order among equals.
std::vector<GoogleFontOption> filteredGoogleFonts(const GoogleFontCatalog& catalog, std::string_view searchText);

bool currentFontMatchesSearch(std::string_view family, std::string_view searchText);

} // namespace plivar::FontFamilyPicker
