/*
 * Turns the parsed spacing of an element into what a side menu shows, and a pick in that menu into
 * a new class list. The functions keep no state: the value read by sideValue goes back into pick,
 * which rebuilds the old class name from it, so the value and the class list handed to pick must
 * come from the same parse.
 */
#include "Plivar/Services/Inspector/BoxModelDiagramModel.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

namespace plivar::BoxModelDiagramModel {

std::optional<std::string> sideValue(const SpacingClasses& spacing, Band band, Side side)
{
    const SpacingSides& sides = band == Band::margin ? spacing.margin : spacing.padding;
    switch (side) {
    case Side::top:
        return sides.top;
    case Side::right:
        return sides.right;
    case Side::bottom:
        return sides.bottom;
    case Side::left:
        return sides.left;
    }
    return std::nullopt;
}

std::string shownValue(const std::optional<std::string>& value)
{
    return value ? *value : std::string("0");
}

std::vector<std::string> menuValues(Band band)
{
    std::vector<std::string> values;
    for (std::string_view entry : SPACING_SCALE) {
        if (band == Band::padding && entry == "auto")
            continue;
        values.emplace_back(entry);
    }
    return values;
}

namespace {

// Whether an all-sides or axis utility among `tokens` sets the side of
// `slot` to something other than zero. Axis utilities override all-sides
// ones; among equals the last one wins, as the engine's parse reads them.
bool sideSetByShorthand(const std::vector<std::string>& tokens, const SideSlot& slot)
{
    const std::string letter = slot.band == Band::margin ? "m" : "p";
    const std::string axis = (slot.side == Side::top || slot.side == Side::bottom) ? "y" : "x";
    const std::string axisPrefix = letter + axis + "-";
    const std::string allPrefix = letter + "-";
    std::optional<std::string> axisValue;
    std::optional<std::string> allValue;
    for (const auto& token : tokens) {
        // The size test skips a bare prefix with no value behind it. For a top padding slot "py-2"
        // gives the axis value "2" and "p-4" the all-sides value "4", while "pt-4" starts with
        // neither prefix.
        if (token.size() > axisPrefix.size() && token.starts_with(axisPrefix))
            axisValue = token.substr(axisPrefix.size());
        else if (token.size() > allPrefix.size() && token.starts_with(allPrefix))
            allValue = token.substr(allPrefix.size());
    }
    // With "p-4 py-0" the axis value "0" decides for the top side, so the answer is false although
    // "p-4" is not zero.
    const auto& effective = axisValue ? axisValue : allValue;
    return effective && *effective != "0";
}

} // namespace

std::optional<std::vector<std::string>> pick(const std::vector<std::string>& raw, const SideSlot& slot,
                                             const std::optional<std::string>& value, std::string_view picked)
{
    const std::string prefix(slot.prefix);
    std::optional<std::string> oldClass;
    if (value)
        oldClass = prefix + "-" + *value;

    std::optional<std::string> newClass;
    if (picked.empty() || picked == "0") {
        // The shorthand test runs on the list without the side's own class. Picking "0" with "p-4
        // pt-2" therefore writes "pt-0", while with "pt-2" alone newClass stays empty and the
        // class just goes.
        const auto withoutOld = replaceClass(raw, oldClass, std::nullopt);
        if (sideSetByShorthand(withoutOld, slot))
            newClass = prefix + "-0";
    } else {
        newClass = prefix + "-" + std::string(picked);
    }

    auto result = replaceClass(raw, oldClass, newClass);
    if (result == raw)
        return std::nullopt;
    return result;
}

} // namespace plivar::BoxModelDiagramModel
