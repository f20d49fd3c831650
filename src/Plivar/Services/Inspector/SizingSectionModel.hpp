#pragma once
// What the inspector's "Sizing" section offers: six typed values, one
// utility per row, top to bottom "Width" (w-), "Height" (h-), "Min Width"
// (min-w-), "Min Height" (min-h-), "Max Width" (max-w-) and "Max Height"
// (max-h-), each read from its own field of the parsed sizing record.
//
// Each row's text is an InspectorFieldDraft under the row's prefix: seeded
// from the parsed value, re-seeded when the element's oid or that value
// changes (never writing), written only on submit, trimmed, with unsafe text
// refused, and a submit that leaves the list as it was sends nothing.

#include "Plivar/Models/ParsedTailwindClasses.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace plivar::SizingSectionModel {

inline constexpr std::string_view title = "Sizing";
inline constexpr std::string_view placeholder = "auto";

struct Row {
    std::string_view label;
    std::string_view prefix; // without its hyphen
    std::optional<std::string> SizingClasses::*value;
};

inline constexpr std::array<Row, 6> rows { {
    { "Width", "w", &SizingClasses::width },
    { "Height", "h", &SizingClasses::height },
    { "Min Width", "min-w", &SizingClasses::minWidth },
    { "Min Height", "min-h", &SizingClasses::minHeight },
    { "Max Width", "max-w", &SizingClasses::maxWidth },
    { "Max Height", "max-h", &SizingClasses::maxHeight },
} };

} // namespace plivar::SizingSectionModel
