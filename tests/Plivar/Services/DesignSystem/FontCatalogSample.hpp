#pragma once
// A Google Fonts catalogue for the `font-sans` token: its current family
// (none when absent) and the families it offers, in order.

#include "Plivar/Models/GoogleFontCatalog.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar::design_system_test {

inline GoogleFontCatalog catalog(std::optional<std::string> current, std::vector<std::string> families)
{
    GoogleFontCatalog made;
    made.tokenId = "font-sans";
    made.currentFamily = std::move(current);
    for (auto& family : families)
        made.fonts.push_back({ family, family });
    return made;
}

} // namespace plivar::design_system_test
