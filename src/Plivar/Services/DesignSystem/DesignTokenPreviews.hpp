#pragma once
// How a design token's value is previewed in the design-system tab: the
// point size of the first CSS length in it, which sizes the small (24 × 24)
// previews of the token rows and the large (72 × 56) one of the value
// editor, and the six-digit hex reader of a token's `previewHex`.
//
// A length's point size is its first "<number>px", "<number>rem" or
// "<number>em" anywhere in the text, letters in any case, with rem and em
// counted as 16 px: "clamp(1rem, 2vw, 3rem)" previews at 16, "50%" and
// "var(--x)" not at all (each preview then draws its fallback size).

#include "Plivar/Theme/RGBA.hpp"

#include <optional>
#include <string_view>

namespace plivar::DesignTokenPreviews {

std::optional<double> previewLengthPoints(std::string_view text);

// The row previews: "Ag" in 13…24 pt (17 without a length), a corner of
// 4…14 pt (10 without), capsule gaps of length ÷ 2.8 in 3…10 pt (3 without).
double typeScaleFontSize(std::optional<double> points);
double radiusCornerRadius(std::optional<double> points);
double spacingGap(std::optional<double> points);

// The value editor's large preview: 1.4 × the row's size up to 30 pt
// (23.8 without a length), 1.6 × the row's corner up to 22 pt (16 without),
// 1.2 × the row's gap, at least 4 pt (4 without).
double largeTypeScaleFontSize(std::optional<double> points);
double largeRadiusCornerRadius(std::optional<double> points);
double largeSpacingGap(std::optional<double> points);

// Exactly six hex digits, "#" removed from both ends and nothing else
// trimmed: the opaque sRGB colour. Three, four or eight digits, spaces, or
// any other character give none.
std::optional<RGBA> sixDigitHexColor(std::string_view text);

} // namespace plivar::DesignTokenPreviews
