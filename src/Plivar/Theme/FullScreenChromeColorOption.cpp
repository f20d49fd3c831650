/*
 * Turns a chrome option into its hexadecimal text and colour, and a stored text back into an
 * option, with the raw value as the single source of both.
 */
#include "Plivar/Theme/FullScreenChromeColorOption.hpp"

namespace plivar::FullScreenChromeColor {

namespace {

// Checks nothing: whatever is not 0-9 or A-F is computed as a-f.
int hexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return digit - 'a' + 10;
}

// In "#171A1E", offset 1 reads "17", so 23 / 255, about 0.09.
double component(std::string_view text, std::size_t offset)
{
    return (hexDigit(text[offset]) * 16 + hexDigit(text[offset + 1])) / 255.0;
}

} // namespace

std::string_view rawValue(FullScreenChromeColorOption option)
{
    return toString(option);
}

RGBA color(FullScreenChromeColorOption option)
{
    // The raw values are fixed "#RRGGBB" texts of the table above.
    const auto text = rawValue(option);
    return { component(text, 1), component(text, 3), component(text, 5), 1.0 };
}

FullScreenChromeColorOption selection(const std::optional<std::string>& storedText)
{
    if (!storedText)
        return defaultOption;
    return parseEnum<FullScreenChromeColorOption>(*storedText).value_or(defaultOption);
}

} // namespace plivar::FullScreenChromeColor
