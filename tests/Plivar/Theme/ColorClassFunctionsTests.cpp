/*
 * Checks the functions that read colours out of class values and computed CSS text, find the two
 * ends of a gradient direction, and name a CSS colour as a palette utility. The readers return an
 * empty optional both for text they cannot read and for a colour that is fully transparent, so a
 * caller sees one answer for nothing to paint. Most rows compare channels with a tiny tolerance,
 * while the lab() and oklab() rows allow half of an eight-bit step.
 */
#include "Plivar/Theme/ColorClassFunctions.hpp"

#include "Plivar/Theme/TailwindColorMap.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using F = ColorClassFunctions;

// The given alpha replaces the palette entry's own, so palette("red", 500, 0.5) is what red-500/50
// must read as.
RGBA palette(std::string_view family, int shade, double alpha = 1)
{
    return TailwindColorMap::color(family, shade).value_or(RGBA {}).withAlpha(alpha);
}

// Presence is compared first, which makes the dereferences below valid. A failed ASSERT leaves
// only this helper, so the calling loop goes on to its next row.
void expectColor(const std::optional<RGBA>& actual, const std::optional<RGBA>& expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_NEAR(actual->red, expected->red, 1e-9);
    EXPECT_NEAR(actual->green, expected->green, 1e-9);
    EXPECT_NEAR(actual->blue, expected->blue, 1e-9);
    EXPECT_NEAR(actual->alpha, expected->alpha, 1e-9);
}

TEST(ColorClassFunctionsTests, ParseTailwindColor)
{
    // An alpha inside the brackets and a slash opacity multiply: [#ff000080]/50 gives 128 / 255 *
    // 0.5, about 0.251. An unreadable suffix such as /abc is ignored and the colour stays opaque,
    // but an unknown shade such as red-550 gives nothing.
    const struct {
        std::optional<std::string> value;
        std::optional<RGBA> expected;
    } cases[] = {
        { "red-500", palette("red", 500) },
        { " red-500/50 ", palette("red", 500, 0.5) },
        { "red-500/abc", palette("red", 500) },
        { "red-550", std::nullopt },
        { "red", std::nullopt },
        { "white/10", RGBA { 1, 1, 1, 0.1 } },
        { "black", RGBA { 0, 0, 0, 1 } },
        { "transparent", std::nullopt },
        { "[#ff0000]", RGBA { 1, 0, 0, 1 } },
        { "[#ff0000]/25", RGBA { 1, 0, 0, 0.25 } },
        { "[#ff000080]/50", RGBA { 1, 0, 0, 128 / 255.0 * 0.5 } },
        { "[rgb(0_0_255_/_0.5)]", RGBA { 0, 0, 1, 0.5 } },
        { "[oklch(0_0_0)]", RGBA { 0, 0, 0, 1 } },
        // Hex digits read as a colour before any palette lookup.
        { "ace", RGBA { 0xaa / 255.0, 0xcc / 255.0, 0xee / 255.0, 1 } },
        { "[#00000000]", std::nullopt },
        { "", std::nullopt },
        { std::nullopt, std::nullopt },
        { "primary", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)"));
        expectColor(F::parseTailwindColor(c.value), c.expected);
    }
}

TEST(ColorClassFunctionsTests, NormalizeLiteralOnlyUnbracketsAClosedPair)
{
    // White space is trimmed outside the brackets and again inside them, and underscores become
    // spaces. Text that opens a bracket without closing it is returned whole, so its last
    // character is not lost.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        { "[rgb(0_0_0_/_0.5)]", "rgb(0 0 0 / 0.5)" },
        { "  [ #fff ]\n", "#fff" },
        { "[]", "" },
        { "[#fff", "[#fff" },
        { "[", "[" },
        { "red-500", "red-500" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(F::normalizeTailwindColorLiteral(c.text), c.expected);
    }
}

TEST(ColorClassFunctionsTests, ParseCSSColor)
{
    expectColor(F::parseCSSColor("rgb(15, 23, 42)"), RGBA { 15 / 255.0, 23 / 255.0, 42 / 255.0, 1 });
    expectColor(F::parseCSSColor("#ff000080"), RGBA { 1, 0, 0, 128 / 255.0 });
    // A computed oklch() colour comes back as lab(): the page's
    // oklch(0.637 0.237 25.3) was lab(55.480598 75.080498 48.780102).
    struct LabCase {
        // Held as plain text and passed straight to parseCSSColor, so these rows use CSS spaces
        // and not the underscores of class names.
        const char* text;
        RGBA expected;
    };
    // Fractional channel values, since the converted colour does not fall on whole bytes.
    const RGBA red500 { 250.578 / 255, 43.786 / 255, 54.466 / 255, 1 };
    // The rows spell one colour in several ways. In lab() 100% of a or b is 125, so 60.064398% is
    // 75.080498. In oklab() the two axes are chroma times the cosine and sine of the hue: 0.237 at
    // 25.3 degrees gives 0.214268 and 0.101284.
    const LabCase labCases[] = {
        { "lab(55.480598 75.080498 48.780102)", red500 },
        { "lab(55.480598% 60.064398% 39.024082% / 0.5)", red500.withAlpha(0.5) },
        { "oklab(0.637 0.214268 0.101284)", red500 },
        { "lab(100 0 0)", RGBA { 1, 1, 1, 1 } },
        { "lab(0 0 0)", RGBA { 0, 0, 0, 1 } },
    };
    for (const auto& c : labCases) {
        SCOPED_TRACE(c.text);
        const auto color = F::parseCSSColor(c.text);
        // An unreadable row ends the whole test here, as the channels below need a value.
        ASSERT_TRUE(color);
        // Within half a step of eight bits of the oklch() colour.
        EXPECT_NEAR(color->red, c.expected.red, 0.5 / 255);
        EXPECT_NEAR(color->green, c.expected.green, 0.5 / 255);
        EXPECT_NEAR(color->blue, c.expected.blue, 0.5 / 255);
        EXPECT_NEAR(color->alpha, c.expected.alpha, 1e-9);
    }
    // Zero alpha counts as no colour in any notation, so lab(50 20 10 / 0) is refused like the
    // keyword, which matches in any letter case. lab(50 20) fails for want of a third channel.
    for (const char* none : { "transparent", "TransParent", "rgba(0, 0, 0, 0)", "", "  ", "nonsense", "lab(50 20)", "lab(50 20 10 / 0)" }) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(F::parseCSSColor(std::string(none)));
    }
    EXPECT_FALSE(F::parseCSSColor(std::nullopt));
}

TEST(ColorClassFunctionsTests, GradientEndpoints)
{
    using P = F::UnitPoint;
    // Points run from 0 to 1 with y growing downwards, so to-b goes from y 0 to y 1 and to-tr from
    // the bottom left (0, 1) to the top right (1, 0). Empty, unknown or upper-case directions fall
    // back to the ends of to-r.
    const struct {
        const char* direction;
        P start;
        P end;
    } cases[] = {
        { "to-r", { 0, 0.5 }, { 1, 0.5 } },
        { "to-l", { 1, 0.5 }, { 0, 0.5 } },
        { "to-t", { 0.5, 1 }, { 0.5, 0 } },
        { "to-b", { 0.5, 0 }, { 0.5, 1 } },
        { "to-tl", { 1, 1 }, { 0, 0 } },
        { "to-tr", { 0, 1 }, { 1, 0 } },
        { "to-bl", { 1, 0 }, { 0, 1 } },
        { "to-br", { 0, 0 }, { 1, 1 } },
        { "", { 0, 0.5 }, { 1, 0.5 } },
        { "TO-BR", { 0, 0.5 }, { 1, 0.5 } },
        { "diagonal", { 0, 0.5 }, { 1, 0.5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        EXPECT_EQ(F::gradientEndpoints(c.direction), (F::GradientEndpoints { c.start, c.end }));
    }
}

TEST(ColorClassFunctionsTests, InferredUtilityNameOnlyForOpaqueMatches)
{
    // The match allows a small distance per channel: 236 against 235 is 1 / 255, about 0.0039.
    // Alpha has to be nearly 1 as well, so 0.996 passes and 0.99 does not, because a bare utility
    // name would lose the translucency.
    const struct {
        std::optional<std::string> css;
        std::optional<std::string> expected;
    } cases[] = {
        { "#ffffff", "white" },
        { "rgb(255 255 255)", "white" },
        { "hsl(0 0% 100%)", "white" },
        { "rgb(0, 0, 0)", "black" },
        { "#2563eb", "blue-600" },
        { "rgb(37 99 236)", "blue-600" }, // within 0.005 of #2563eb
        { "rgba(255, 255, 255, 0.5)", std::nullopt },
        { "rgba(37, 99, 235, 0.99)", std::nullopt },
        { "rgba(37, 99, 235, 0.996)", "blue-600" },
        { "#123456", std::nullopt },
        { "transparent", std::nullopt },
        { "nonsense", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css.value_or("(none)"));
        EXPECT_EQ(F::inferredTailwindUtilityName(c.css), c.expected);
    }
}

} // namespace
} // namespace plivar
