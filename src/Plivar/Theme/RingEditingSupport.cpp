/*
 * Sorts an element's utilities into a ring width, a ring colour and read-only entries purely by
 * their text, and builds the utility for a width in the other direction. `parse` tests each string
 * in a fixed order: bare ring, supported width, read-only form, and whatever is left becomes the
 * colour. The helpers above it decide the width and bracketed-length cases, so changing them moves
 * strings from one group to another.
 */
#include "Plivar/Theme/RingEditingSupport.hpp"

#include "Plivar/Theme/ColorText.hpp"

#include <array>

namespace plivar {

namespace {

constexpr std::array<std::string_view, 5> kSupportedWidthValues { "0", "1", "2", "4", "8" };

bool isSupportedWidth(std::string_view value)
{
    for (std::string_view width : kSupportedWidthValues) {
        if (value == width)
            return true;
    }
    return false;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -?\d*\.?\d+(px|rem|em)? over the whole text.
bool isLength(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    // At most one unit is cut. "rem" has to be tried before "em": otherwise "1rem" would leave
    // "1r", which is no number.
    for (std::string_view unit : { std::string_view("px"), std::string_view("rem"), std::string_view("em") }) {
        if (text.ends_with(unit)) {
            text.remove_suffix(unit.size());
            break;
        }
    }
    // Digits, optionally a point, and at least one digit after it.
    std::size_t index = 0;
    while (index < text.size() && isDigit(text[index]))
        ++index;
    // Whole numbers end here; the check on `index` rejects text that had no digits, such as "px"
    // alone.
    if (index == text.size())
        return index > 0;
    if (text[index] != '.')
        return false;
    const std::size_t fraction = index + 1;
    std::size_t end = fraction;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    // ".5" passes with `fraction` 1 and `end` 2; "3." fails because no digit follows the point.
    return end == text.size() && end > fraction;
}

// A bracketed length such as "[3px]" or "[ 0.5rem ]".
bool isArbitraryWidthValue(std::string_view value)
{
    // The size check also stops a lone bracket from making `size() - 2` wrap around.
    if (value.size() < 2 || !value.starts_with('[') || !value.ends_with(']'))
        return false;
    const std::string_view inner = color_text::trimmed(value.substr(1, value.size() - 2));
    return !inner.empty() && isLength(inner);
}

} // namespace

RingInspectorState RingEditingSupport::parse(const std::vector<std::string>& raw)
{
    RingInspectorState state;
    for (const std::string& utility : raw) {
        if (utility == "ring") {
            state.widthValue = "DEFAULT";
            state.widthClass = "ring";
            continue;
        }
        if (!utility.starts_with("ring-"))
            continue;
        const std::string suffix = utility.substr(5);
        // "ring-4" stops here with width "4", while "ring-3" matches neither this nor the
        // read-only forms and ends as colour "3".
        if (isSupportedWidth(suffix)) {
            state.widthValue = suffix;
            state.widthClass = utility;
        } else if (utility == "ring-inset" || utility.starts_with("ring-offset-") || utility.starts_with("ring-opacity-")
            || isArbitraryWidthValue(suffix)) {
            state.readOnlyUtilities.push_back(utility);
        } else {
            state.colorValue = suffix;
            state.colorClass = utility;
        }
    }
    return state;
}

std::optional<std::string> RingEditingSupport::widthClass(const std::optional<std::string>& widthValue)
{
    if (!widthValue || widthValue->empty())
        return std::nullopt;
    if (*widthValue == "DEFAULT")
        return "ring";
    return "ring-" + *widthValue;
}

} // namespace plivar
