/*
 * Checks how a border utility's value is classified, turned into a starting colour for editing,
 * and rewritten as a full class once a new colour is chosen. Values arrive without their border-
 * prefix, while the replacement comes back with it. A manifest pointer may be passed along; its
 * tokens are looked up by name before the built-in palette, and a null pointer leaves the built-in
 * colours alone. The replacement depends on the old value as well as the new colour, because it
 * keeps the notation the old value was written in.
 */
#include "Plivar/Theme/BorderColorEditingSupport.hpp"

#include "Plivar/Theme/TailwindColorMap.hpp"
#include "Plivar/Theme/TestManifests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plivar {
namespace {

using Support = BorderColorEditingSupport;
using Classification = Support::BorderColorClassification;

// Whole byte values over 255, so the expected text can be spelled exactly, as #3a7bd5 or as
// 58_123_213.
const RGBA kCustom { 58 / 255.0, 123 / 255.0, 213 / 255.0, 1 }; // #3a7bd5, not in the palette

// A family or shade that the map lacks gives a default RGBA and no failure here, so a misspelt
// name surfaces only in the comparison that uses the colour.
RGBA palette(std::string_view family, int shade, double alpha = 1)
{
    return TailwindColorMap::color(family, shade).value_or(RGBA {}).withAlpha(alpha);
}

TEST(BorderColorEditingSupportTests, ReplacementClasses)
{
    // The old value picks the form. Alpha 0.4 on blue-500/40 stays a suffix, #3a7bd5 with /40,
    // while on plain blue-500 it moves inside an rgb() literal. Alpha 0.003 is 0.3%, which rounds
    // to /0 and must still be written, or the border would turn opaque.
    const struct {
        // An unset value and an empty one both mean a border with no colour part, and both accept
        // a new colour.
        std::optional<std::string> value;
        RGBA color;
        // Unset where the old value cannot be edited; the caller then gets no class at all.
        std::optional<std::string> expected;
    } cases[] = {
        // A border without a colour can be given one.
        { std::nullopt, palette("blue", 500), "border-blue-500" },
        { "", kCustom, "border-[#3a7bd5]" },
        { std::nullopt, kCustom.withAlpha(0.4), "border-[rgb(58_123_213_/_40%)]" },
        // Transparent, through the named path and through the no-op test.
        { "transparent", { 0.2, 0.4, 0.6, 0.001 }, "border-transparent" },
        { "transparent", { 0, 0, 0, 0 }, "border-transparent" },
        { "white", { 1, 1, 1, 1 }, "border-white" },
        { "white/50", { 1, 1, 1, 0.5 }, "border-white/50" },
        // Slash form kept.
        { "blue-500/40", kCustom.withAlpha(0.4), "border-[#3a7bd5]/40" },
        { "blue-500", kCustom.withAlpha(0.4), "border-[rgb(58_123_213_/_40%)]" },
        { "blue-500", palette("blue", 600), "border-blue-600" },
        { "blue-500", palette("blue", 500), "border-blue-500" },
        // Nearly transparent colours keep an explicit zero opacity.
        { "blue-500/40", kCustom.withAlpha(0.003), "border-[#3a7bd5]/0" },
        { "blue-500", palette("red", 500, 0.003), "border-red-500/0" },
        // Literals.
        { "[#ff0000]", { 0, 0, 1, 1 }, "border-[#0000ff]" },
        { "[#ff0000]/50", { 0, 0, 1, 0.3 }, "border-[#0000ff]/30" },
        { "[#ff0000]/50", { 1, 0, 0, 0.5 }, "border-[#ff0000]/50" },
        { "[rgb(0_0_0_/_50%)]", { 0, 0, 1, 0.5 }, "border-[rgb(0_0_255_/_50%)]" },
        // Unsupported values give nothing.
        { "current", kCustom, std::nullopt },
        { "[var(--edge)]", kCustom, std::nullopt },
    };
    for (const auto& c : cases) {
        // Unset optionals are replaced by a printable word, since the trace needs text for both
        // sides.
        SCOPED_TRACE(c.value.value_or("<none>") + " -> " + c.expected.value_or("<none>"));
        EXPECT_EQ(Support::replacementClass(c.value, c.color, nullptr), c.expected);
    }
}

TEST(BorderColorEditingSupportTests, Classification)
{
    // One token whose name is not a palette colour, so the brand row can be recognised only
    // through the manifest.
    const auto manifest = test::makeManifest({ { { "t1", "brand", "#010203" } } });
    // A named value keeps its opacity beside the name, as blue-500 and 0.4, whereas a literal
    // folds it into the colour: [#ff0000]/50 becomes red with alpha 0.5.
    const struct {
        std::optional<std::string> value;
        // After the kind come the editable flag, a flag for a slash suffix, and a message for
        // values that are refused. The suffix flag records the notation and not a readable number:
        // brand/x has no opacity, yet the flag is true.
        Classification expected;
    } cases[] = {
        { std::nullopt, { Classification::None {}, true, false, std::nullopt } },
        { "", { Classification::None {}, true, false, std::nullopt } },
        { "transparent", { Classification::Named { "transparent", std::nullopt }, true, false, std::nullopt } },
        { "blue-500/40", { Classification::Named { "blue-500", 0.4 }, true, true, std::nullopt } },
        { "emerald-500", { Classification::Named { "emerald-500", std::nullopt }, true, false, std::nullopt } },
        { "brand/x", { Classification::Named { "brand", std::nullopt }, true, true, std::nullopt } },
        { "[#ff0000]/50",
            { Classification::Arbitrary { { { { 1, 0, 0, 0.5 }, DesignTokenColorFormat::Hex {} }, true } }, true, true,
                std::nullopt } },
        { "current",
            { Classification::Unsupported {}, false, false,
                "Only Tailwind color utilities and literal border colors are editable here." } },
        { "[var(--edge)]",
            { Classification::Unsupported {}, false, false, "Only solid literal border colors are editable here." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<none>"));
        EXPECT_EQ(Support::classification(c.value, &manifest), c.expected);
    }
    // Without the manifest a token name is unknown.
    EXPECT_FALSE(Support::classification("brand", nullptr).editable);
}

TEST(BorderColorEditingSupportTests, StartingValues)
{
    // A token wins over the palette colour of the same name.
    const auto manifest = test::makeManifest({ { { "t1", "blue-500", "rgb(1 2 3)" } } });
    // The two parts have different sources: colour and notation come from the token's text, rgb(1
    // 2 3), and the alpha 0.5 from the /50 of the class value.
    const auto token = Support::initialColorValue("blue-500/50", &manifest);
    // Stops the test on an empty result, because the next lines dereference it.
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->color, (RGBA { 1 / 255.0, 2 / 255.0, 3 / 255.0, 0.5 }));
    EXPECT_EQ(token->format, DesignTokenColorFormat(DesignTokenColorFormat::Rgb { false, false }));

    // The same text without a manifest falls through to the palette, whose colours start in hex
    // notation.
    const auto builtIn = Support::initialColorValue("blue-500/50", nullptr);
    ASSERT_TRUE(builtIn.has_value());
    EXPECT_EQ(builtIn->color, palette("blue", 500, 0.5));
    EXPECT_EQ(builtIn->format, DesignTokenColorFormat(DesignTokenColorFormat::Hex {}));

    // The keyword starts as black with zero alpha, so raising the opacity alone would give black.
    EXPECT_EQ(Support::initialColorValue("transparent", nullptr)->color, (RGBA { 0, 0, 0, 0 }));
    EXPECT_EQ(Support::initialColorValue("black", nullptr)->color, (RGBA { 0, 0, 0, 1 }));
    // Underscores stand for the spaces that a class name cannot hold; hue 120 at full saturation
    // and half lightness is pure green.
    EXPECT_EQ(Support::initialColorValue("[hsl(120_100%_50%)]", nullptr)->color, (RGBA { 0, 1, 0, 1 }));
    // A border without a colour has no starting value, although replacementClass accepts it and
    // can give it one.
    EXPECT_FALSE(Support::initialColorValue(std::nullopt, nullptr).has_value());
    EXPECT_FALSE(Support::initialColorValue("current", nullptr).has_value());

    // The no-op test uses the token's colour, not the palette's.
    EXPECT_EQ(Support::replacementClass("blue-500", RGBA { 1 / 255.0, 2 / 255.0, 3 / 255.0, 1 }, &manifest),
        "border-blue-500");
}

TEST(BorderColorEditingSupportTests, OklchComponents)
{
    // Plain numbers and the slash suffix are both kept: alpha 0.25 becomes /25 outside the
    // brackets, not an alpha inside oklch().
    EXPECT_EQ(Support::replacementClass("[oklch(0.5_0.1_120)]/50", DesignTokenOKLCHComponents { 0.6, 0.15, 200, 0.25 },
                  nullptr),
        "border-[oklch(0.6_0.15_200)]/25");
    // Percentages are kept too. Chroma counts 0.4 as 100%, so 0.16 is written as 40%.
    EXPECT_EQ(Support::replacementClass("[oklch(50%_25%_120)]", DesignTokenOKLCHComponents { 0.6, 0.16, 200, 1 },
                  nullptr),
        "border-[oklch(60%_40%_200)]");
    // OKLCH components are also matched against the palette. The trip through OKLCH and back is
    // not exact, so the match has to allow a small difference.
    EXPECT_EQ(Support::replacementClass("blue-500", DesignTokenColorValue::rgbToOKLCH(palette("red", 500)), nullptr),
        "border-red-500");
    EXPECT_EQ(Support::replacementClass(std::nullopt, DesignTokenColorValue::rgbToOKLCH({ 1, 1, 1, 1 }), nullptr),
        "border-white");
    // A value that cannot be edited is refused for OKLCH input just as it is for RGBA.
    EXPECT_FALSE(Support::replacementClass("current", DesignTokenOKLCHComponents { 0.6, 0.15, 200, 1 }, nullptr));
}

} // namespace
} // namespace plivar
