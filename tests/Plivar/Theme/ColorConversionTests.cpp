/*
 * Checks the arithmetic between sRGB, HSL, OKLCH and Display P3, apart from parsing and most of
 * the writing. OKLCH can describe colours that a screen space cannot hold, so the conversions out
 * of it clip each channel, and a round trip is exact only for colours inside the target space.
 * Tolerances differ by test: tight where a formula is exact, looser where rounded matrix
 * coefficients are involved.
 */
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using V = DesignTokenColorValue;

TEST(ColorConversionTests, HslToRgbFollowsTheCssAlgorithm)
{
    // Hues outside a full turn wrap: 480 reads as 120 and -120 as 240. With zero saturation the
    // hue has no effect. In the last row the channel spread is (1 - |2 * 0.75 - 1|) * 0.5 = 0.25,
    // so the channels lie 0.125 either side of 0.75.
    const struct {
        double hue, saturation, lightness;
        V::RGBComponents expected;
    } cases[] = {
        { 0, 1, 0.5, { 1, 0, 0 } },
        { 120, 1, 0.5, { 0, 1, 0 } },
        { 480, 1, 0.5, { 0, 1, 0 } },
        { -120, 1, 0.5, { 0, 0, 1 } },
        { 240, 1, 0.5, { 0, 0, 1 } },
        { 77, 0, 0.3, { 0.3, 0.3, 0.3 } },
        { 300, 1, 0.5, { 1, 0, 1 } },
        { 120, 0.5, 0.75, { 0.625, 0.875, 0.625 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        const auto rgb = V::hslToRGB(c.hue, c.saturation, c.lightness);
        EXPECT_NEAR(rgb.red, c.expected.red, 1e-12);
        EXPECT_NEAR(rgb.green, c.expected.green, 1e-12);
        EXPECT_NEAR(rgb.blue, c.expected.blue, 1e-12);
    }
}

TEST(ColorConversionTests, RgbToHslGivesHueSaturationLightness)
{
    // Greys have no spread between channels and report hue and saturation 0, which avoids dividing
    // by zero. For { 1, 0, 0.5 } the raw hue is (0 - 0.5) * 60 = -30, brought into range as 330.
    const struct {
        RGBA color;
        V::HSLComponents expected;
    } cases[] = {
        { { 1, 0, 0, 1 }, { 0, 1, 0.5, 1 } },
        { { 0, 0, 1, 0.5 }, { 240, 1, 0.5, 0.5 } },
        { { 1, 0, 1, 1 }, { 300, 1, 0.5, 1 } },
        { { 1, 0, 0.5, 1 }, { 330, 1, 0.5, 1 } },
        { { 0.4, 0.4, 0.4, 1 }, { 0, 0, 0.4, 1 } },
        { { 1, 1, 1, 1 }, { 0, 0, 1, 1 } },
        { { 0, 0, 0, 1 }, { 0, 0, 0, 1 } },
    };
    for (const auto& c : cases) {
        const auto hsl = V::rgbToHSL(c.color);
        EXPECT_NEAR(hsl.hueDegrees, c.expected.hueDegrees, 1e-9);
        EXPECT_NEAR(hsl.saturation, c.expected.saturation, 1e-9);
        EXPECT_NEAR(hsl.lightness, c.expected.lightness, 1e-9);
        // Alpha is passed through without arithmetic, so it can be compared exactly.
        EXPECT_EQ(hsl.alpha, c.expected.alpha);
    }
}

TEST(ColorConversionTests, RgbToOklchMatchesReferenceDigits)
{
    // The tolerances are half a unit of the last digit written in each reference number.
    const auto red = V::rgbToOKLCH({ 1, 0, 0, 0.7 });
    EXPECT_NEAR(red.lightness, 0.62796, 5e-6);
    EXPECT_NEAR(red.chroma, 0.25768, 5e-6);
    EXPECT_NEAR(red.hueDegrees, 29.2339, 5e-5);
    EXPECT_EQ(red.alpha, 0.7);

    // Black must give exact zeros, including the hue, which has no meaning without chroma.
    const auto black = V::rgbToOKLCH({ 0, 0, 0, 1 });
    EXPECT_EQ(black.lightness, 0);
    EXPECT_EQ(black.chroma, 0);
    EXPECT_EQ(black.hueDegrees, 0);

    // White keeps a residual chroma from the rounded coefficients.
    const auto white = V::rgbToOKLCH({ 1, 1, 1, 1 });
    EXPECT_NEAR(white.lightness, 0.99999999, 5e-8);
    EXPECT_GT(white.chroma, 0);
    EXPECT_LT(white.chroma, 1e-6);
    // This hue comes only from the tiny residual chroma. It is pinned because it reaches written
    // text: white in oklch() form comes out with hue 90.
    EXPECT_NEAR(white.hueDegrees, 89.88, 0.01);
}

TEST(ColorConversionTests, OklchBackToSrgbClipsPerChannel)
{
    // Red's linear red comes back slightly above 1 and is clipped to red.
    const auto red = V::rgbToOKLCH({ 1, 0, 0, 1 });
    const auto back = V::srgbColor(red);
    EXPECT_NEAR(back.red, 1, 1e-12);
    EXPECT_NEAR(back.green, 0, 1e-4);
    EXPECT_NEAR(back.blue, 0, 1e-4);
    // The object supplies only the notation here; formattedString writes the colour passed to it,
    // not the empty one stored beside the format.
    const V hex { {}, DesignTokenColorFormat::Hex {} };
    EXPECT_EQ(hex.formattedString(back), "#ff0000");

    // Outside sRGB but inside Display P3.
    const DesignTokenOKLCHComponents green { 0.7, 0.2, 150, 1 };
    const auto srgb = V::srgbColor(green);
    EXPECT_NEAR(srgb.red, 0, 1e-3);
    EXPECT_NEAR(srgb.green, 0.748, 1e-3);
    EXPECT_NEAR(srgb.blue, 0.330, 1e-3);
    const auto p3 = V::displayP3Color(green);
    EXPECT_NEAR(p3.red, 0.318, 1e-3);
    EXPECT_NEAR(p3.green, 0.737, 1e-3);
    EXPECT_NEAR(p3.blue, 0.379, 1e-3);
}

TEST(ColorConversionTests, AlphaIsLimitedToTheUnitRange)
{
    // Both conversions out of OKLCH limit alpha themselves, so 1.5 gives 1 and -0.2 gives 0 even
    // when the caller has not clamped the components.
    EXPECT_EQ(V::srgbColor({ 0.5, 0.1, 120, 1.5 }).alpha, 1);
    EXPECT_EQ(V::srgbColor({ 0.5, 0.1, 120, -0.2 }).alpha, 0);
    EXPECT_EQ(V::displayP3Color({ 0.5, 0.1, 120, 1.5 }).alpha, 1);
    EXPECT_EQ(V::displayP3Color({ 0.5, 0.1, 120, -0.2 }).alpha, 0);
}

TEST(ColorConversionTests, DisplayP3ShowsAsTheSameSrgbColour)
{
    // Inside sRGB, the Display P3 preview shows exactly the colour that
    // would be written.
    for (const DesignTokenOKLCHComponents components : { DesignTokenOKLCHComponents { 0.5, 0.1, 250, 1 },
             DesignTokenOKLCHComponents { 0.6, 0.2, 10, 0.5 }, DesignTokenOKLCHComponents { 0.9, 0.02, 90, 1 } }) {
        // Two routes from the same components: straight to sRGB, and through Display P3 and back.
        // They can agree only while neither route clips, so a row added here has to lie inside
        // sRGB.
        const auto written = V::srgbColor(components);
        const auto shown = V::displayP3ToSRGB(V::displayP3Color(components));
        EXPECT_NEAR(shown.red, written.red, 1e-6);
        EXPECT_NEAR(shown.green, written.green, 1e-6);
        EXPECT_NEAR(shown.blue, written.blue, 1e-6);
        EXPECT_EQ(shown.alpha, written.alpha);
    }
}

} // namespace
} // namespace plivar
