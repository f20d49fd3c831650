/*
 * Checks the colour value type, which pairs an sRGB colour with the notation it was read in, so an
 * edited colour can be written back in the author's style. Text goes through parse, the colour is
 * changed, and formattedString writes it using the stored format. For oklch() text there is a
 * second path that skips the sRGB colour: oklchComponents reads the literal's own channels,
 * clamped limits them for editing, and rewritingOKLCH puts back just those that moved. The tests
 * pin exact text, because that text ends up in the user's source.
 */
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace plivar {
namespace {

using Format = DesignTokenColorFormat;
using Angle = DesignTokenColorAngleStyle;

// EXPECT is used because ASSERT cannot return from a function that has a result. On a failed parse
// the caller goes on with a default value, and the recorded failure names the text.
DesignTokenColorValue parsed(const std::string& text)
{
    auto value = DesignTokenColorValue::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(DesignTokenColorValue {});
}

// The tolerance is a parameter because colours read from oklch() pass through rounded matrices and
// need more room than the others.
void expectColor(const RGBA& actual, const RGBA& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

// Text that writes back exactly as it was read, one or more per notation.
TEST(DesignTokenColorValueTests, ParseThenFormatRoundTripsEachNotation)
{
    // The rows vary what the format has to remember: commas or spaces, a deg unit, and alpha as a
    // number or a percentage. They are already in the writer's own spelling; text that is not
    // belongs in the next test.
    for (const char* text : {
             "#ff0000", "#ff000080", "#3a7bd5", "#00000000",
             "rgb(255, 0, 0)", "rgba(255, 0, 0, 0.5)", "rgba(10, 20, 30, 25%)",
             "rgb(255 0 0)", "rgb(255 0 0 / 50%)", "rgb(1 2 3 / 0.125)",
             "hsl(120deg 50% 50%)", "hsl(120 50% 50%)", "hsl(240, 100%, 50%)", "hsla(120, 50%, 50%, 0.25)",
             "hsl(120deg 50% 50% / 40%)",
             "oklch(0 0 0)", "oklch(0.628 0.258 29)", "oklch(0.628 0.258 29 / 50%)",
         }) {
        SCOPED_TRACE(text);
        const auto value = parsed(text);
        // The value's own colour is passed back in, so any difference comes from reading or
        // writing and not from an edit.
        EXPECT_EQ(value.formattedString(value.color), text);
    }
}

TEST(DesignTokenColorValueTests, ParseNormalisesWhatItCannotKeep)
{
    // Turns, grads and radians are read but written as plain degrees: 0.5 turn and 200 grad are
    // both 180. Channels are limited to their range and rounded, so 50% of 255 is 127.5 and
    // becomes 128. An alpha that cannot be read, such as 50%x or nothing after the slash, leaves
    // the colour opaque, while -1 is limited to 0.
    const struct {
        const char* input;
        const char* written;
    } cases[] = {
        { "  #FFF \n", "#ffffff" },
        { "#ff0000ff", "#ff0000" },
        { "f0a", "#ff00aa" },
        { "##abc#", "#aabbcc" },
        { "hsl(0.5turn 100% 50%)", "hsl(180 100% 50%)" },
        { "hsl(200grad 100% 50%)", "hsl(180 100% 50%)" },
        { "hsl(3.14159265358979rad 100% 50%)", "hsl(180 100% 50%)" },
        { "hsl(-90 100% 50%)", "hsl(270 100% 50%)" },
        { "hsl(480 100% 50%)", "hsl(120 100% 50%)" },
        { "hsl(120 50 50)", "hsl(120 50% 50%)" },
        { "RGB(300 -5 0)", "rgb(255 0 0)" },
        { "rgb(100% 50% 0%)", "rgb(255 128 0)" },
        { "rgb(0 0 0 / 50%x)", "rgb(0 0 0)" },
        { "rgb(0 0 0 / )", "rgb(0 0 0)" },
        { "rgb(0 0 0 / 150%)", "rgb(0 0 0)" },
        { "rgb(0 0 0 / -1)", "rgb(0 0 0 / 0)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto value = parsed(c.input);
        EXPECT_EQ(value.formattedString(value.color), c.written);
    }
}

TEST(DesignTokenColorValueTests, ParseReadsComponentsAndFormat)
{
    // OKLCH comes back through matrices that are not exact inverses of the
    // ones that read it, hence the looser tolerance for those rows.
    const struct {
        const char* text;
        // Bare hex needs no leading #, so add is a three-digit colour and FACE a four-digit one
        // whose last digit, E, is the alpha 0xee / 255.
        RGBA color;
        // Rgb holds comma style and percent alpha; Hsl puts the angle style between them; Oklch
        // holds percent lightness, percent chroma, angle style and percent alpha. The percent flag
        // follows the sign in the text, so 50%x sets it although no alpha could be read.
        Format format;
        // The default suits rows without matrices, which may leave it out.
        double tolerance = 1e-9;
    } cases[] = {
        { "#ff000080", { 1, 0, 0, 128 / 255.0 }, Format::Hex {} },
        { "add", { 0xaa / 255.0, 0xdd / 255.0, 0xdd / 255.0, 1 }, Format::Hex {} },
        { "FACE", { 1, 0xaa / 255.0, 0xcc / 255.0, 0xee / 255.0 }, Format::Hex {} },
        { "RGB(300 -5 0)", { 1, 0, 0, 1 }, Format::Rgb { false, false } },
        { "rgba(255, 0, 0, 0.5)", { 1, 0, 0, 0.5 }, Format::Rgb { true, false } },
        { "rgb(0 0 0 / 50%x)", { 0, 0, 0, 1 }, Format::Rgb { false, true } },
        { "rgb(+1e2 .5 5.)", { 100 / 255.0, 0.5 / 255, 5 / 255.0, 1 }, Format::Rgb { false, false } },
        { "hsl(120deg 100% 50% / 25%)", { 0, 1, 0, 0.25 }, Format::Hsl { false, Angle::degrees, true } },
        { "hsl(0.5turn, 100%, 50%)", { 0, 1, 1, 1 }, Format::Hsl { true, Angle::bareDegrees, false } },
        { "hsl(-90 100% 50%)", { 0.5, 0, 1, 1 }, Format::Hsl { false, Angle::bareDegrees, false } },
        { "oklch(0 0 0deg / 0.5)", { 0, 0, 0, 0.5 }, Format::Oklch { false, false, Angle::degrees, false }, 1e-9 },
        { "OKLCH(100% 0% 0)", { 1, 1, 1, 1 }, Format::Oklch { true, true, Angle::bareDegrees, false }, 1e-3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parsed(c.text);
        expectColor(value.color, c.color, c.tolerance);
        EXPECT_EQ(value.format, c.format);
    }
}

TEST(DesignTokenColorValueTests, ParseRefusesOtherText)
{
    // Text is refused as a whole and never repaired: wrong digit counts, a sign among hex digits,
    // text after the parenthesis, units on channels, numbers that are not finite and unit names
    // such as turns. Commas are accepted in rgb() and hsl() but not in oklch(), which has no comma
    // form.
    for (const char* text : {
             "", "   \n", "#12345", "#+12345", "#12 45", "#ggg", "blue", "rgb(1 2)", "rgb()", "rgb(",
             "rgb(1 2 3)x", "rgb(1 2 3]", "rgb(1px 2 3)", "rgb(inf 0 0)", "rgb(nan 0 0)", "rgb(0x10 0 0)",
             "rgb(1e999 0 0)", "hsl(infinity 50% 50%)", "hsl(nan 50% 50%)", "hsl(120 fifty 50%)",
             "hsl(120turns 50% 50%)", "oklch(0.5, 0.1, 120)", "oklch(0.5 0.1)", "oklch(0.5 inf 120)",
             "oklch(0.5 0.1 nanrad)", "cmyk(0 0 0 0)",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DesignTokenColorValue::parse(text).has_value());
    }
}

// Only a closing parenthesis is dropped from a function text; a missing one
// does not eat the last number.
TEST(DesignTokenColorValueTests, OnlyAClosingParenthesisIsStripped)
{
    const auto unclosed = parsed("rgb(1 2 3");
    expectColor(unclosed.color, { 1 / 255.0, 2 / 255.0, 3 / 255.0, 1 });
    // Equality covers the format as well, so the unclosed text must yield the same notation and
    // not merely the same colour.
    EXPECT_EQ(unclosed, parsed("rgb(1 2 3)"));
    EXPECT_EQ(parsed("hsl(120 50% 50%"), parsed("hsl(120 50% 50%)"));
    // The same holds when the last item is a percentage alpha: its sign must survive the handling
    // of the ending.
    EXPECT_EQ(parsed("oklch(0.5 0.1 120 / 50%"), parsed("oklch(0.5 0.1 120 / 50%)"));
}

TEST(DesignTokenColorValueTests, AlphaWritingFollowsTheOpaqueThreshold)
{
    const auto rgbCommas = parsed("rgb(255, 0, 0)");
    // In comma style the function name depends on the alpha: an opaque rgb() gains its a once the
    // new colour is translucent.
    const auto written = rgbCommas.formattedString({ 1, 0, 0, 0.5 });
    EXPECT_EQ(written, "rgba(255, 0, 0, 0.5)");
    const auto reread = parsed(written);
    EXPECT_DOUBLE_EQ(reread.color.alpha, 0.5);
    // Reading the result back gives the same format as the opaque text had, so rgb and rgba are
    // one notation with a different alpha.
    EXPECT_EQ(reread.format, (Format::Rgb { true, false }));

    // The percent style comes from the text that was read, not from the new alpha.
    EXPECT_EQ(parsed("rgb(255 0 0 / 50%)").formattedString({ 1, 0, 0, 0.25 }), "rgb(255 0 0 / 25%)");

    // Alpha 0.9995 counts as opaque and is left out, while 0.998 is written. Rounding comes after
    // that choice, so the percent style still shows 100% for 0.998. In hex 0.998 * 255 is 254.49,
    // which gives fe.
    const struct {
        // Parsed for its notation only; the colour written is red in every row.
        const char* format;
        double alpha;
        const char* written;
    } cases[] = {
        { "rgb(0 0 0)", 0.9995, "rgb(255 0 0)" },
        { "hsl(0 0% 0%)", 0.9995, "hsl(0 100% 50%)" },
        { "oklch(0 0 0)", 0.9995, "oklch(0.628 0.258 29)" },
        { "#000", 0.9995, "#ff0000" },
        { "rgb(0 0 0)", 0.998, "rgb(255 0 0 / 0.998)" },
        { "#000", 0.998, "#ff0000fe" },
        { "rgb(0 0 0 / 10%)", 0.998, "rgb(255 0 0 / 100%)" },
        { "hsl(0, 0%, 0%)", 0, "hsla(0, 100%, 50%, 0)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " @ " + std::to_string(c.alpha));
        EXPECT_EQ(parsed(c.format).formattedString({ 1, 0, 0, c.alpha }), c.written);
    }
}

TEST(DesignTokenColorValueTests, OklchReadingAndWriting)
{
    // In oklch() 100% chroma means 0.4, so 50% asks for 0.2.
    const auto percent = parsed("oklch(50% 50% 120)");
    const auto components = DesignTokenColorValue::rgbToOKLCH(percent.color);
    EXPECT_EQ(percent.format, (Format::Oklch { true, true, Angle::bareDegrees, false }));
    // Pins the shape and not the digits: percent signs on lightness and chroma, whole numbers, a
    // bare hue and no alpha.
    EXPECT_TRUE(std::regex_match(percent.formattedString(percent.color), std::regex(R"(oklch\(\d+% \d+% \d+\))")))
        << percent.formattedString(percent.color);
    // The text asked for L 0.5 and C 0.2; the colour is what sRGB can hold of it.
    EXPECT_NEAR(components.lightness, 0.5, 0.02);

    // Chroma above the editors' range is accepted; the colour is clipped into
    // sRGB and written back from the clipped colour.
    const auto vivid = parsed("oklch(0.7 0.5 30)");
    const auto clipped = DesignTokenColorValue::rgbToOKLCH(vivid.color);
    EXPECT_LT(clipped.chroma, 0.5);
    // Shows how the two writers relate: formattedString converts the sRGB colour to OKLCH first
    // and then writes it, so the chroma asked for, 0.5, cannot come back by this path.
    EXPECT_EQ(vivid.formattedString(vivid.color),
        DesignTokenColorValue::formatOKLCH(clipped, false, false, Angle::bareDegrees, false));

    // White keeps a residual chroma too small to write and a hue near 90.
    EXPECT_EQ(parsed("oklch(0.5 0.1 120)").formattedString({ 1, 1, 1, 1 }), "oklch(1 0 90)");

    // Chroma as a percentage is relative to 0.4, so 0.16 gives 40%. Numbers keep three decimals,
    // which turns 0.0004 into 0. The hue is rounded to a whole degree and not wrapped afterwards,
    // so 359.6 is written as 360.
    const struct {
        DesignTokenOKLCHComponents components;
        bool lightnessPercent;
        bool chromaPercent;
        Angle hue;
        bool opacityPercent;
        const char* written;
    } cases[] = {
        { { 0.5, 0.1, 120, 1 }, false, false, Angle::bareDegrees, false, "oklch(0.5 0.1 120)" },
        { { 0.6, 0.16, 200, 1 }, true, true, Angle::degrees, false, "oklch(60% 40% 200deg)" },
        { { 0.12345, 0.0004, 359.6, 0.5 }, false, false, Angle::bareDegrees, false, "oklch(0.123 0 360 / 0.5)" },
        { { 0.5, 0.1, 120, 0.25 }, false, false, Angle::bareDegrees, true, "oklch(0.5 0.1 120 / 25%)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(DesignTokenColorValue::formatOKLCH(c.components, c.lightnessPercent, c.chromaPercent, c.hue,
                      c.opacityPercent),
            c.written);
    }
}

// An edit of one channel rewrites that channel alone: the others keep the
// digits, units, keywords and spacing the author wrote them with.
TEST(DesignTokenColorValueTests, RewritingAnOklchLiteralTouchesOnlyTheChannelsThatMoved)
{
    // A channel counts as moved when it differs from what the literal says, whatever the unit: 75%
    // chroma reads as 0.3, so a passed 0.3 leaves 75% in place. A moved one keeps its percent or
    // deg style, but a turn is replaced by plain degrees, as in 200.
    const struct {
        const char* text;
        // The whole set is passed even for an edit of one channel; the function itself finds out
        // which ones changed.
        DesignTokenOKLCHComponents components;
        const char* written;
    } cases[] = {
        { "oklch(0.488 0.217 264.4)", { 0.6, 0.217, 264.4, 1 }, "oklch(0.6 0.217 264.4)" },
        { "oklch(0.488 0.217 264.4)", { 0.488, 0.217, 120, 1 }, "oklch(0.488 0.217 120)" },
        { "oklch(0.488 0.217 264.4)", { 0.488, 0.217, 264.4, 1 }, "oklch(0.488 0.217 264.4)" },
        { "oklch(0.4881 0.2174 264.44)", { 0.4881, 0.1, 264.44, 1 }, "oklch(0.4881 0.1 264.44)" },
        { "OKLCH(70.5%  0.3   150.25deg)", { 0.5, 0.3, 150.25, 1 }, "OKLCH(50%  0.3   150.25deg)" },
        { "oklch(0.7 75% 0.5turn)", { 0.7, 0.3, 180, 1 }, "oklch(0.7 75% 0.5turn)" },
        { "oklch(0.7 75% 0.5turn)", { 0.7, 0.3, 200, 1 }, "oklch(0.7 75% 200)" },
        // Limited to the editing ranges, a channel the user did not move is still as written.
        { "oklch(1.2 0.55 20)", { 1, 0.4, 30, 1 }, "oklch(1.2 0.55 30)" },
        // The alpha: kept, replaced, dropped once opaque, added once translucent.
        { "oklch(0.5 0.1 20.5 / 50%)", { 0.6, 0.1, 20.5, 0.5 }, "oklch(0.6 0.1 20.5 / 50%)" },
        { "oklch(0.5 0.1 20.5/50%)", { 0.5, 0.1, 20.5, 0.25 }, "oklch(0.5 0.1 20.5/25%)" },
        { "oklch(0.5 0.1 20.5 / 0.5)", { 0.5, 0.1, 20.5, 1 }, "oklch(0.5 0.1 20.5)" },
        { "oklch(0.5 0.1 20.5)", { 0.5, 0.1, 20.5, 0.25 }, "oklch(0.5 0.1 20.5 / 0.25)" },
        // White space around the literal stays where it was.
        { "  oklch(0.5 0.1 20.5) ", { 0.25, 0.1, 20.5, 1 }, "  oklch(0.25 0.1 20.5) " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto written = DesignTokenColorValue::rewritingOKLCH(c.text, c.components);
        // Every row is a readable oklch() literal, so an empty result is a failure and must not be
        // dereferenced.
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, c.written);
    }
    // Other notations give an empty result, as does oklch() with commas, so a caller needs another
    // way to write those, such as formattedString.
    for (const char* other : { "#336699", "rgb(1 2 3)", "hsl(1 2% 3%)", "oklch(0.5, 0.1, 20)", "" })
        EXPECT_EQ(DesignTokenColorValue::rewritingOKLCH(other, { 0.5, 0.1, 20, 1 }), std::nullopt) << other;
}

TEST(DesignTokenColorValueTests, UnicodeWhitespaceSeparatesAndTrims)
{
    // Ideographic, no-break, em and line-separator spaces act like plain ones, both around the
    // literal and between its channels.
    EXPECT_EQ(parsed("\u3000rgb(255\u00A00\u20030)\u2028"), parsed("rgb(255 0 0)"));
}

TEST(DesignTokenColorValueTests, ComponentsClampToTheEditingRanges)
{
    // Lightness and alpha are held to 0 to 1, chroma to 0 to 0.4 and hue to 0 to 360. The hue is
    // limited and not wrapped: 400 becomes 360, not 40, and -5 becomes 0.
    const struct {
        DesignTokenOKLCHComponents input;
        DesignTokenOKLCHComponents expected;
    } cases[] = {
        { { -0.1, -1, -5, -0.5 }, { 0, 0, 0, 0 } },
        { { 1.2, 0.9, 400, 1.5 }, { 1, 0.4, 360, 1 } },
        { { 0.5, 0.2, 180, 0.5 }, { 0.5, 0.2, 180, 0.5 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.input.clamped(), c.expected);
}

TEST(DesignTokenColorValueTests, EqualityComparesColourAndFormat)
{
    // The short and long hex forms share one format, so the number of digits typed is not
    // remembered.
    EXPECT_EQ(parsed("#f00"), parsed("#ff0000"));
    // The same colour in another notation is unequal, so a change of style alone counts as a
    // change.
    EXPECT_NE(parsed("rgb(255 0 0)"), parsed("rgb(255, 0, 0)"));
    EXPECT_NE(parsed("#ff0000"), parsed("rgb(255 0 0)"));
}

} // namespace
} // namespace plivar

namespace plivar {
namespace {

// The reader keeps an oklch() literal's own channels, where `parse` keeps
// only the gamut-clipped sRGB colour.
TEST(DesignTokenColorValueTests, OklchComponentsReadTheLiteralsOwnChannels)
{
    // Percentages are resolved, 75% chroma being 0.3, and the hue is wrapped, so -30 becomes 330.
    // Lightness is limited to 1, but a chroma of 0.5 is kept although it is above the editing
    // range; clamped applies that limit separately.
    const struct {
        const char* text;
        std::optional<DesignTokenOKLCHComponents> expected;
    } cases[] = {
        { "oklch(0.7 0.3 150)", DesignTokenOKLCHComponents { 0.7, 0.3, 150, 1 } },
        { "  OKLCH(70% 75% 150deg / 50%) ", DesignTokenOKLCHComponents { 0.7, 0.3, 150, 0.5 } },
        { "oklch(1.5 0.5 -30 / 0.25)", DesignTokenOKLCHComponents { 1, 0.5, 330, 0.25 } },
        { "oklch(0.5 0.1 0.5turn)", DesignTokenOKLCHComponents { 0.5, 0.1, 180, 1 } },
        { "oklch(0.5, 0.1, 20)", std::nullopt },
        { "oklch(nan 0.1 20)", std::nullopt },
        { "rgb(0 0 0)", std::nullopt },
        { "#fff", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = DesignTokenColorValue::oklchComponents(c.text);
        // Rows that expect nothing pass here and are then skipped, so the channel checks run only
        // with both values present.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read)
            continue;
        EXPECT_NEAR(read->lightness, c.expected->lightness, 1e-12);
        EXPECT_NEAR(read->chroma, c.expected->chroma, 1e-12);
        // Looser than the other channels because the hue is a far larger number and may come from
        // a unit conversion.
        EXPECT_NEAR(read->hueDegrees, c.expected->hueDegrees, 1e-9);
        EXPECT_NEAR(read->alpha, c.expected->alpha, 1e-12);
    }
    // The colour beyond sRGB: parsing clips it, the reader does not.
    const auto clipped = DesignTokenColorValue::rgbToOKLCH(DesignTokenColorValue::parse("oklch(0.7 0.3 150)")->color);
    // The bound lies below the 0.3 that was written, so this fails if parse stops clipping to
    // sRGB.
    EXPECT_LT(clipped.chroma, 0.29);
}

TEST(DesignTokenColorValueTests, BareColorChannels)
{
    // Three channels without a function around them, as custom properties often store them for use
    // inside hsl() or rgb(). Plain numbers, percentages and a deg hue all count, with an optional
    // alpha after a slash.
    for (const char* bare : { "222.2 47.4% 11.2%", "0 0% 100%", "210deg 40% 96.1%", "255 255 255",
             " 222.2 84% 4.9% / 0.5 ", "0 0% 0% / 50%" }) {
        SCOPED_TRACE(bare);
        EXPECT_TRUE(DesignTokenColorValue::isBareColorChannels(bare));
    }
    // Complete colours are refused, as are two or four channels, words, pixel lengths and a slash
    // with nothing after it.
    for (const char* other : { "hsl(222.2 47.4% 11.2%)", "#0f172a", "oklch(0.2 0.04 265)", "222.2 47.4%",
             "1 2 3 4", "a b c", "222.2 47.4% 11.2% /", "10px 20px 30px", "var(--x)", "" }) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(DesignTokenColorValue::isBareColorChannels(other));
    }
}

} // namespace
} // namespace plivar
