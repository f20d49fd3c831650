/*
 * Turns a token's CSS text into the numbers and colours its previews draw with.
 * `previewLengthPoints` gives the optional size that the six sizing functions take, and each large
 * size is derived from its small one, so a change to a row's limits also moves the editor's
 * preview.
 */
#include "Plivar/Services/DesignSystem/DesignTokenPreviews.hpp"

#include "Plivar/Theme/ColorText.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

namespace plivar::DesignTokenPreviews {

std::optional<double> previewLengthPoints(std::string_view text)
{
    // The unit must follow the digits directly: ".5rem" is read as 8 points, "12 px" is not read.
    // A minus sign is kept, and the sizing functions clamp the result.
    static const std::regex length(R"((-?\d*\.?\d+)(px|rem|em))", std::regex::icase);
    const std::string trimmedText(color_text::trimmed(text));
    std::smatch match;
    if (!std::regex_search(trimmedText, match, length))
        return std::nullopt;
    const auto number = color_text::readDecimal(match[1].str());
    if (!number)
        return std::nullopt;
    const std::string unit = color_text::asciiLowercased(match[2].str());
    if (unit == "px")
        return *number;
    return *number * 16;
}

double typeScaleFontSize(std::optional<double> points)
{
    return points ? std::clamp(*points, 13.0, 24.0) : 17.0;
}

double radiusCornerRadius(std::optional<double> points)
{
    return points ? std::clamp(*points, 4.0, 14.0) : 10.0;
}

double spacingGap(std::optional<double> points)
{
    // 16 points give 16 / 2.8, about 5.7; from 28 points up the gap stays at 10.
    return points ? std::clamp(*points / 2.8, 3.0, 10.0) : 3.0;
}

double largeTypeScaleFontSize(std::optional<double> points)
{
    return std::min(1.4 * typeScaleFontSize(points), 30.0);
}

double largeRadiusCornerRadius(std::optional<double> points)
{
    return std::min(1.6 * radiusCornerRadius(points), 22.0);
}

double largeSpacingGap(std::optional<double> points)
{
    // Without a length the small gap of 3 would give 3.6, below the minimum, hence the same 4.
    return points ? std::max(1.2 * spacingGap(points), 4.0) : 4.0;
}

std::optional<RGBA> sixDigitHexColor(std::string_view text)
{
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    if (text.size() != 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // The colour reader decodes; this only insists on the six digits.
    const auto value = DesignTokenColorValue::parse(text);
    if (!value)
        return std::nullopt;
    return value->color;
}

} // namespace plivar::DesignTokenPreviews
