/*
 * Reads colour text in two layers and names colours in the other direction. A utility value is
 * trimmed, split from its opacity and unbracketed, then tried as CSS text, as a fixed name and as
 * a palette name, and the first match has the opacity applied. The CSS reader underneath rejects
 * colours with no alpha, so callers can draw what it returns without testing for that. The
 * gradient lookup stands apart and uses only its argument.
 */
#include "Plivar/Theme/ColorClassFunctions.hpp"

#include "Plivar/Theme/ColorText.hpp"
#include "Plivar/Theme/ColorUtilityRules.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <cmath>

namespace plivar {

namespace {

// Multiplies, unlike the border editor, which replaces the alpha: a colour with alpha 0.8 and an
// opacity of 0.5 is drawn at 0.4.
RGBA withOpacity(const RGBA& color, std::optional<double> opacity)
{
    return opacity ? color.withAlpha(color.alpha * *opacity) : color;
}

} // namespace

std::optional<RGBA> ColorClassFunctions::parseTailwindColor(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    const std::string_view text = color_text::trimmed(*value);
    if (text.empty())
        return std::nullopt;
    const auto split = ColorUtilityRules::splitTailwindOpacity(text);
    const std::string literal = normalizeTailwindColorLiteral(split.base);
    // CSS text is tried before the names, so text that reads as both is taken as CSS.
    if (const auto color = parseCSSColor(literal))
        return withOpacity(*color, split.opacity);
    if (literal == "white")
        return withOpacity(RGBA { 1, 1, 1, 1 }, split.opacity);
    if (literal == "black")
        return withOpacity(RGBA { 0, 0, 0, 1 }, split.opacity);
    if (literal == "transparent")
        return std::nullopt;
    if (const auto color = ColorUtilityRules::tableColor(literal))
        return withOpacity(*color, split.opacity);
    return std::nullopt;
}

std::string ColorClassFunctions::normalizeTailwindColorLiteral(std::string_view text)
{
    const std::string_view trimmedText = color_text::trimmed(text);
    if (trimmedText.size() > 1 && trimmedText.starts_with('[') && trimmedText.ends_with(']'))
        return ColorUtilityRules::normalizeArbitraryLiteral(trimmedText);
    return std::string(trimmedText);
}

std::optional<RGBA> ColorClassFunctions::parseCSSColor(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string_view trimmedText = color_text::trimmed(*text);
    if (trimmedText.empty() || color_text::asciiLowercased(trimmedText) == "transparent")
        return std::nullopt;
    // The lab reader goes first and the general parser only sees what it refuses. Both results
    // then meet the same alpha test.
    auto color = DesignTokenColorValue::labColor(trimmedText);
    if (!color) {
        if (const auto value = DesignTokenColorValue::parse(trimmedText))
            color = value->color;
    }
    // Written as a negated comparison so that an alpha that is not a number is refused along with
    // zero.
    if (!color || !(color->alpha > 0))
        return std::nullopt;
    return color;
}

ColorClassFunctions::GradientEndpoints ColorClassFunctions::gradientEndpoints(std::string_view direction)
{
    // Since y grows downwards, a gradient to the top starts at y 1 and ends at y 0.
    if (direction == "to-l")
        return { { 1, 0.5 }, { 0, 0.5 } };
    if (direction == "to-t")
        return { { 0.5, 1 }, { 0.5, 0 } };
    if (direction == "to-b")
        return { { 0.5, 0 }, { 0.5, 1 } };
    if (direction == "to-tl")
        return { { 1, 1 }, { 0, 0 } };
    if (direction == "to-tr")
        return { { 0, 1 }, { 1, 0 } };
    if (direction == "to-bl")
        return { { 1, 0 }, { 0, 1 } };
    if (direction == "to-br")
        return { { 0, 0 }, { 1, 1 } };
    return { { 0, 0.5 }, { 1, 0.5 } };
}

std::optional<std::string> ColorClassFunctions::inferredTailwindUtilityName(const std::optional<std::string>& cssColor)
{
    // Uses the parser directly, without the lab reader, so a colour that only the latter
    // understands gets no name.
    const auto value = DesignTokenColorValue::parse(cssColor.value_or(""));
    if (!value || !(value->color.alpha > 0))
        return std::nullopt;
    // The palette is opaque: a translucent colour has no name of its own.
    if (std::abs(value->color.alpha - 1) > ColorUtilityRules::kMatchTolerance)
        return std::nullopt;
    return ColorUtilityRules::exactNamedBaseUtility(value->color);
}

} // namespace plivar
