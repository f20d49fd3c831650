#pragma once
// What the inspector's "Typography" section offers and writes: the font size
// ("text-", labelled as upper-case tokens: XS … BASE … 6XL), weight
// ("font-"), line height ("leading-") from menus, and the text alignment
// ("text-") from a segmented control whose segments are "Not Set" followed
// by one symbol per alignment.
//
// Size and alignment share the prefix "text-", but each row rebuilds its
// old class from its own parsed field only, so choosing a size never removes
// "text-center" and text colours are never touched.

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Services/Inspector/InspectorUtilityPicker.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

enum class TypographyRow { size, weight, leading, align };

class TypographySectionModel {
public:
    static constexpr std::string_view title = "Typography";
    // Top to bottom; the last is the segmented control.
    static constexpr std::array<TypographyRow, 4> rows {
        TypographyRow::size, TypographyRow::weight, TypographyRow::leading, TypographyRow::align
    };

    void show(const InspectorSectionContext& context);

    const TypographyClasses& typography() const { return typography_; }
    const std::vector<std::string>& raw() const { return raw_; }

    // The row's label, identifier, prefix and choices; the alignment's
    // choices are labelled by `alignmentLabel`.
    static const InspectorUtilityPicker& picker(TypographyRow row);
    const std::optional<std::string>& current(TypographyRow row) const;
    // The token list after choosing `value` ("" for Not Set) in `row`; none
    // when nothing would change.
    std::optional<std::vector<std::string>> pick(TypographyRow row, std::string_view value) const;

    // The symbol of an alignment segment: "text.alignleft", "text.aligncenter",
    // "text.alignright", "text.justify", and "minus" for anything else.
    static std::string_view alignmentSymbolName(std::string_view value);
    // The desktop icon drawn for that symbol, from the symbol icon table.
    static std::string_view alignmentIconName(std::string_view value);
    // The value with its first letter capitalised ("Left"): the segment's
    // accessible label and tooltip.
    static std::string alignmentLabel(std::string_view value);

private:
    TypographyClasses typography_;
    std::vector<std::string> raw_;
};

} // namespace plivar
