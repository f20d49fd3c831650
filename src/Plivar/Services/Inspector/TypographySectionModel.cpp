/*
 * Supplies the choices for four text properties and turns a choice into a new token list. show
 * stores the parsed typography and raw tokens of one element; current reads the parsed field for a
 * row, and pick hands that field, the stored tokens and the chosen value to the row's shared
 * picker. show therefore has to run again after the element changes, or pick works from the old
 * tokens. The pickers are immutable and built once, while the alignment helpers depend only on
 * their argument.
 */
#include "Plivar/Services/Inspector/TypographySectionModel.hpp"

#include "Plivar/Theme/SymbolIcons.hpp"

#include <cctype>

namespace plivar {

namespace {

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid; the other pickers here follow the same pattern.
const InspectorUtilityPicker& sizePicker()
{
    static const InspectorUtilityPicker picker { "Size", "plivar.inspector.typography.size", "text",
        inspectorChoices({ "xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl", "6xl" },
            InspectorOptionLabelStyle::uppercasedToken) };
    return picker;
}

const InspectorUtilityPicker& weightPicker()
{
    static const InspectorUtilityPicker picker { "Weight", "plivar.inspector.typography.weight", "font",
        inspectorChoices({ "thin", "light", "normal", "medium", "semibold", "bold", "extrabold", "black" },
            InspectorOptionLabelStyle::titleCased) };
    return picker;
}

const InspectorUtilityPicker& leadingPicker()
{
    static const InspectorUtilityPicker picker { "Leading", "plivar.inspector.typography.leading", "leading",
        // The spacing steps ("leading-9" with a heading's size) next to the named ones.
        inspectorChoices({ "none", "tight", "snug", "normal", "relaxed", "loose", "3", "4", "5", "6", "7", "8", "9", "10" },
            InspectorOptionLabelStyle::titleCased) };
    return picker;
}

const InspectorUtilityPicker& alignPicker()
{
    // Filled by a lambda that runs once, so that each label comes from alignmentLabel and the
    // picker's text cannot drift from the segment's own label.
    static const InspectorUtilityPicker picker = [] {
        InspectorUtilityPicker made { "Align", "plivar.inspector.typography.align", "text", {} };
        for (const char* value : { "left", "center", "right", "justify" })
            made.choices.push_back({ value, TypographySectionModel::alignmentLabel(value) });
        return made;
    }();
    return picker;
}

} // namespace

// Copies both parts, so the model does not depend on the context staying alive.
void TypographySectionModel::show(const InspectorSectionContext& context)
{
    typography_ = context.classes.typography;
    raw_ = context.raw();
}

const InspectorUtilityPicker& TypographySectionModel::picker(TypographyRow row)
{
    switch (row) {
    case TypographyRow::size:
        return sizePicker();
    case TypographyRow::weight:
        return weightPicker();
    case TypographyRow::leading:
        return leadingPicker();
    // Leaves the switch for the final return, which gives the function a result on every path,
    // even for a value outside the enumerators.
    case TypographyRow::align:
        break;
    }
    return alignPicker();
}

const std::optional<std::string>& TypographySectionModel::current(TypographyRow row) const
{
    switch (row) {
    case TypographyRow::size:
        return typography_.fontSize;
    case TypographyRow::weight:
        return typography_.fontWeight;
    case TypographyRow::leading:
        return typography_.lineHeight;
    case TypographyRow::align:
        break;
    }
    return typography_.textAlign;
}

std::optional<std::vector<std::string>> TypographySectionModel::pick(TypographyRow row, std::string_view value) const
{
    // The row's current value goes along with the tokens because "text-" serves two rows: the
    // picker has to know which class to replace, not just its prefix.
    return picker(row).pick(raw_, current(row), value);
}

std::string_view TypographySectionModel::alignmentSymbolName(std::string_view value)
{
    if (value == "left")
        return "text.alignleft";
    if (value == "center")
        return "text.aligncenter";
    if (value == "right")
        return "text.alignright";
    if (value == "justify")
        return "text.justify";
    return "minus";
}

std::string_view TypographySectionModel::alignmentIconName(std::string_view value)
{
    // A symbol without an icon in the table gives an empty name rather than an error, so callers
    // must be ready for one.
    return symbolicIconName(alignmentSymbolName(value)).value_or(std::string_view {});
}

std::string TypographySectionModel::alignmentLabel(std::string_view value)
{
    std::string label(value);
    // The guard is needed because front() on an empty string is undefined, and the cast because
    // toupper is undefined for negative char values.
    if (!label.empty())
        label.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(label.front())));
    return label;
}

} // namespace plivar
