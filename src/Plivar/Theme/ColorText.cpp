/*
 * Text and number helpers that do not depend on the locale and keep no state. Numbers are read
 * strictly, with the whole text having to be one finite decimal, and are written in fixed notation
 * without trailing zeros or a negative zero. The trimming and splitting functions share one notion
 * of whitespace, found by byte length because some of the characters take two or three bytes in
 * UTF-8.
 */
#include "Plivar/Theme/ColorText.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace plivar::color_text {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// UTF-8 encodings of the Unicode whitespace and line-break characters beyond
// ASCII: NEL, NO-BREAK SPACE, OGHAM SPACE MARK, the spaces U+2000…U+200A,
// LINE and PARAGRAPH SEPARATOR, NARROW NO-BREAK SPACE, MEDIUM MATHEMATICAL
// SPACE and IDEOGRAPHIC SPACE.
constexpr std::array<std::string_view, 18> kWideSpaces {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
};
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool isAsciiSpace(char c)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Byte length of the whitespace character that starts at `index`, or 0.
std::size_t leadingSpaceLength(std::string_view text, std::size_t index)
{
    if (index >= text.size())
        return 0;
    if (isAsciiSpace(text[index]))
        return 1;
    const std::string_view rest = text.substr(index);
    for (std::string_view space : kWideSpaces) {
        // Each listed sequence opens with a UTF-8 lead byte, so in valid text a match cannot begin
        // inside another character.
        if (rest.starts_with(space))
            return space.size();
    }
    return rest.starts_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

// Byte length of the whitespace character that ends the text, or 0.
std::size_t trailingSpaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    if (isAsciiSpace(text.back()))
        return 1;
    for (std::string_view space : kWideSpaces) {
        if (text.ends_with(space))
            return space.size();
    }
    return text.ends_with(kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

} // namespace

std::optional<double> readDecimal(std::string_view text)
{
    std::size_t start = 0;
    // std::from_chars takes "-" but not "+"; the grammar allows either, once.
    if (!text.empty() && text.front() == '+')
        start = 1;
    std::size_t firstMantissa = start;
    // A minus is skipped only when no plus came before it, so "+-5" stops at the mantissa test
    // below.
    if (firstMantissa < text.size() && text[firstMantissa] == '-' && start == 0)
        ++firstMantissa;
    // A digit or a point must open the mantissa: this refuses "inf", "nan",
    // a second sign and the empty text before std::from_chars sees them.
    if (firstMantissa >= text.size() || !(isDigit(text[firstMantissa]) || text[firstMantissa] == '.'))
        return std::nullopt;
    double value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Reading must reach the end of the text, so "12px" is refused, while an exponent is accepted
    // and "1e3" gives 1000. A lone "." passes the mantissa test but fails here, as does "1e999",
    // which is out of range.
    if (error != std::errc {} || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double roundedHalfAwayFromZero(double value)
{
    // Adding 0.0 turns a negative zero into a positive one: -0.4 rounds to -0 and would otherwise
    // print as "-0".
    return std::round(value) + 0.0;
}

std::string integerString(double value)
{
    // Fixed notation of the largest double takes 309 digits and a sign, so the buffer holds any
    // finite value.
    std::array<char, 400> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
        roundedHalfAwayFromZero(value), std::chars_format::fixed, 0);
    return std::string(buffer.data(), result.ptr);
}

std::string decimalString(double value, int decimals)
{
    if (decimals <= 0)
        return integerString(value);
    const double scale = std::pow(10.0, decimals);
    // With three decimals, 0.12345 becomes 123.45, then 123, then 0.123.
    const double rounded = std::round(value * scale) / scale + 0.0;
    std::array<char, 400> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
        std::chars_format::fixed, decimals);
    std::string text(buffer.data(), result.ptr);
    // Zeros are stripped only after a decimal point, so "2.500" becomes "2.5" and "3.000" becomes
    // "3", but the zeros of a whole number like "100" would stay.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

int componentByte(double component)
{
    const double scaled = std::round(component * 255.0);
    // Catches negative components and values that are not numbers before the cast, which is
    // undefined for a value that does not fit an int. As an ordinary case, 0.5 gives 127.5 and
    // rounds to 128.
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : static_cast<int>(scaled);
}

std::string hexByte(int byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    const int clamped = std::clamp(byte, 0, 255);
    // The high digit comes first, and small values keep their leading zero: 171 gives "ab" and 10
    // gives "0a".
    return { digits[clamped / 16], digits[clamped % 16] };
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trimmed(std::string_view text)
{
    while (const std::size_t length = leadingSpaceLength(text, 0))
        text.remove_prefix(length);
    while (const std::size_t length = trailingSpaceLength(text))
        text.remove_suffix(length);
    return text;
}

std::vector<std::string> splitOnWhitespace(std::string_view text)
{
    std::vector<std::string> items;
    std::string current;
    std::size_t index = 0;
    while (index < text.size()) {
        if (const std::size_t length = leadingSpaceLength(text, index)) {
            if (!current.empty())
                items.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next item.
            current.clear();
            index += length;
        } else {
            current.push_back(text[index]);
            // Advancing by single bytes is enough, because the bytes of a longer character are
            // copied one after another and stay together.
            ++index;
        }
    }
    if (!current.empty())
        items.push_back(std::move(current));
    return items;
}

std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        // Bytes outside A to Z pass through unchanged, which leaves multi-byte characters intact.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string replacingAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    // An empty pattern would match at the same position forever, so the text is returned as it is.
    if (from.empty())
        return std::string(text);
    std::size_t position = 0;
    while (true) {
        const std::size_t found = text.find(from, position);
        if (found == std::string_view::npos) {
            result.append(text.substr(position));
            return result;
        }
        result.append(text.substr(position, found - position));
        result.append(to);
        // The search resumes after the match and does not look at inserted text: replacing "aa"
        // with "b" in "aaa" gives "ba".
        position = found + from.size();
    }
}

} // namespace plivar::color_text
