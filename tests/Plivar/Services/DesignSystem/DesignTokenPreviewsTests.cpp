/*
 * Checks the numbers behind the token previews: a CSS length read as points, the font size, corner
 * radius and gap drawn from it in a small and a large version, and a strict reader for six-digit
 * hex colours. A length that can't be read is nullopt, and the size functions take that same
 * nullopt and answer with a default.
 */
#include "Plivar/Services/DesignSystem/DesignTokenPreviews.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace P = DesignTokenPreviews;

// rem and em both count as 16 points, so 1.5rem gives 24. For clamp and min the first length with
// a usable unit is expected: min(10vw, 20px) skips 10vw and gives 20. A bare 0 has no unit and
// gives nothing.
TEST(DesignTokenPreviewsTests, PreviewLengthPoints)
{
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        { "1.5rem", 24 }, { "12PX", 12 }, { "2em", 32 }, { " 14px\n", 14 }, { "-0.5rem", -8 }, { ".5em", 8 },
        { "clamp(1rem, 2vw, 3rem)", 16 }, { "min(10vw, 20px)", 20 }, { "50%", std::nullopt },
        { "var(--x)", std::nullopt }, { "", std::nullopt }, { "0", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(P::previewLengthPoints(c.text), c.expected);
    }
}

// Rows of (length, small preview size, large preview size).
TEST(DesignTokenPreviewsTests, SmallAndLargePreviewSizes)
{
    const std::optional<double> none;
    EXPECT_EQ(P::typeScaleFontSize(none), 17);
    EXPECT_EQ(P::typeScaleFontSize(8), 13);
    EXPECT_EQ(P::typeScaleFontSize(32), 24);
    // The large size fits 1.4 times the small one, 17 to 23.8, with a cap: 24 would give 33.6 but
    // 30 is expected.
    EXPECT_NEAR(P::largeTypeScaleFontSize(none), 23.8, 1e-9);
    EXPECT_NEAR(P::largeTypeScaleFontSize(8), 18.2, 1e-9);
    EXPECT_EQ(P::largeTypeScaleFontSize(32), 30);

    EXPECT_EQ(P::radiusCornerRadius(none), 10);
    EXPECT_EQ(P::radiusCornerRadius(2), 4);
    EXPECT_EQ(P::radiusCornerRadius(20), 14);
    EXPECT_EQ(P::largeRadiusCornerRadius(none), 16);
    EXPECT_NEAR(P::largeRadiusCornerRadius(2), 6.4, 1e-9);
    EXPECT_EQ(P::largeRadiusCornerRadius(20), 22);

    EXPECT_EQ(P::spacingGap(none), 3);
    EXPECT_EQ(P::spacingGap(0), 3);
    EXPECT_EQ(P::spacingGap(56), 10);
    EXPECT_EQ(P::largeSpacingGap(none), 4);
    EXPECT_EQ(P::largeSpacingGap(0), 4);
    EXPECT_NEAR(P::largeSpacingGap(56), 12, 1e-9);
}

TEST(DesignTokenPreviewsTests, SixDigitHexReader)
{
    const RGBA orange { 1, 0x80 / 255.0, 0, 1 };
    for (const char* text : { "ff8000", "#ff8000", "##FF8000#", "ff8000##" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(P::sixDigitHexColor(text), orange);
    }
    // Number signs are dropped from both ends, but spaces are not, and three, four or eight digits
    // are refused.
    for (const char* text : { "f80", "ff80", "ff800080", " #ff8000", "#ff8000 ", "gg8000", "", "#" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(P::sixDigitHexColor(text));
    }
}

} // namespace
} // namespace plivar
