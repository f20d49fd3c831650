#pragma once
// Small text helpers shared by the colour readers and writers: a strict,
// locale-independent number reader, number writers for CSS text, and
// whitespace handling that knows the Unicode spaces an author may paste.
//
// CSS text must never depend on the user's locale: numbers are read with
// std::from_chars and written with std::to_chars, so "0.5" is never read or
// written as "0,5".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::color_text {

// Reads the whole text as one finite decimal number: an optional sign, decimal
// digits with an optional decimal point among, before or after them, and an
// optional exponent. Anything else — spaces, a unit, "inf", "nan", hexadecimal
// notation, a value too large for a double — gives no number.
std::optional<double> readDecimal(std::string_view text);

// Rounds half away from zero (std::round); a negative zero becomes zero.
double roundedHalfAwayFromZero(double value);

// The value rounded half away from zero, written as a plain decimal integer.
std::string integerString(double value);

// The value rounded half away from zero to `decimals` places, with trailing
// zeros and then a trailing point removed: 0.5 → "0.5", 1 → "1", 0.12345 → "0.123".
std::string decimalString(double value, int decimals);

// A 0...1 component as a byte: times 255, rounded, limited to 0...255.
int componentByte(double component);

// Two lower-case hexadecimal digits.
std::string hexByte(int byte);

// Whitespace and line breaks, Unicode spaces included, at either end removed.
std::string_view trimmed(std::string_view text);

// Splits at runs of whitespace (Unicode spaces included); no empty items.
std::vector<std::string> splitOnWhitespace(std::string_view text);

std::string asciiLowercased(std::string_view text);

// Every occurrence of `from` replaced by `to`.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);

} // namespace plivar::color_text
