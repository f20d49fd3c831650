/*
 * Checks how a Tailwind background or gradient stop class is rewritten when the user picks another
 * colour, and which colour an editor starts from. A parsed class and a new colour go in; a class
 * in a similar notation comes out, or nothing if the class cannot be edited. Colours arrive as
 * RGBA or as OKLCH components, and the latter are written straight into OKLCH literals. Small
 * builders stand in for the parser, so the tables show the rules alone: first the unchanged
 * colour, then palette names, then literals, with opacity kept where the old class had it.
 */
#include "Plivar/Theme/BackgroundColorEditingSupport.hpp"

#include "Plivar/Theme/TailwindColorMap.hpp"
#include "Plivar/Theme/TestManifests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plivar {
namespace {

using Support = BackgroundColorEditingSupport;

const RGBA kCustom { 58 / 255.0, 123 / 255.0, 213 / 255.0, 1 }; // #3a7bd5, not in the palette

// withAlpha() sets the alpha after the lookup, so one palette entry can serve for every opacity. A
// family or shade the map does not know gives a default RGBA instead of failing.
RGBA palette(std::string_view family, int shade, double alpha = 1)
{
    return TailwindColorMap::color(family, shade).value_or(RGBA {}).withAlpha(alpha);
}

// The full class is derived from the value, so "blue-500/40" becomes "bg-blue-500/40". Without a
// value it is left unset, and tests that need the two to disagree change it afterwards.
ParsedBackgroundClass background(BackgroundKind kind, std::optional<std::string> value, bool editable = true)
{
    ParsedBackgroundClass parsed;
    parsed.kind = kind;
    parsed.value = value;
    if (value)
        parsed.fullClass = "bg-" + *value;
    parsed.editable = editable;
    return parsed;
}

ParsedBackgroundClass named(const std::string& value)
{
    return background(BackgroundKind::namedSolid, value);
}

ParsedBackgroundClass arbitrary(const std::string& value)
{
    return background(BackgroundKind::arbitrarySolid, value);
}

// Moves the optional inputs to the end, so that most table rows need just a class and a colour.
// Without them, a result depends on the class text and the built-in palette.
std::optional<std::string> replace(const ParsedBackgroundClass& parsed, const RGBA& color,
    const std::optional<std::string>& computed = std::nullopt, const DesignSystemManifest* manifest = nullptr)
{
    return Support::replacementClass(parsed, computed, manifest, color);
}

// A palette match is by colour, not by the family asked for: slate-800 comes back as gray-800 and
// neutral-50 as zinc-50. A match takes a slash suffix for its opacity even if the old class had
// none, as in white at 0.5 giving "bg-white/50".
TEST(BackgroundColorEditingSupportTests, ReplacementForNamedClasses)
{
    // For colours outside the palette the old class decides where alpha goes. From "blue-500" a
    // 40% alpha lands inside rgb(); from "blue-500/40" it stays a suffix behind the hex. Full
    // opacity drops the suffix. Alpha 0.403 still counts as the 40% already written. At 0.001 the
    // result is "bg-transparent", but 0.003 keeps the colour and rounds to an explicit 0%.
    const struct {
        const char* value;
        RGBA color;
        const char* expected;
    } cases[] = {
        // Unchanged colour: the class comes back as written.
        { "blue-500/40", palette("blue", 500, 0.4), "bg-blue-500/40" },
        { "blue-500/40", palette("blue", 500, 0.403), "bg-blue-500/40" },
        { "white", { 1, 1, 1, 1 }, "bg-white" },
        { "transparent", { 0.3, 0.2, 0.1, 0 }, "bg-transparent" },
        // Palette colours.
        { "blue-500", palette("red", 500), "bg-red-500" },
        { "blue-500", palette("emerald", 500), "bg-emerald-500" },
        { "blue-500", palette("slate", 800), "bg-gray-800" },
        { "blue-500", palette("neutral", 50), "bg-zinc-50" },
        { "blue-500", { 1, 1, 1, 1 }, "bg-white" },
        { "blue-500", { 1, 1, 1, 0.5 }, "bg-white/50" },
        { "blue-500", { 0, 0, 0, 1 }, "bg-black" },
        { "blue-500", palette("red", 500, 0.001), "bg-transparent" },
        { "blue-500", kCustom.withAlpha(0), "bg-transparent" },
        // Outside the palette.
        { "blue-500", kCustom, "bg-[#3a7bd5]" },
        { "blue-500", kCustom.withAlpha(0.4), "bg-[rgb(58_123_213_/_40%)]" },
        { "blue-500/40", kCustom.withAlpha(0.4), "bg-[#3a7bd5]/40" },
        { "blue-500/40", kCustom, "bg-[#3a7bd5]" },
        // Nearly transparent colours keep an explicit zero opacity.
        { "blue-500", palette("red", 500, 0.003), "bg-red-500/0" },
        { "blue-500/40", kCustom.withAlpha(0.003), "bg-[#3a7bd5]/0" },
        { "blue-500", kCustom.withAlpha(0.003), "bg-[rgb(58_123_213_/_0%)]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " -> " + c.expected);
        EXPECT_EQ(replace(named(c.value), c.color), std::optional<std::string>(c.expected));
    }
}

TEST(BackgroundColorEditingSupportTests, ComputedColourTakesPartInTheNoOpTest)
{
    // The canvas says the class shows red, so red is no change.
    EXPECT_EQ(replace(named("blue-500"), { 1, 0, 0, 1 }, "rgb(255, 0, 0)"), "bg-blue-500");
    // Both readings of the class count as unchanged: the red that the canvas reports and the
    // palette's own blue-500. Picking either one returns the class as written.
    EXPECT_EQ(replace(named("blue-500"), palette("blue", 500), "rgb(255, 0, 0)"), "bg-blue-500");
    // A project colour unknown to the palette, known only from the canvas.
    EXPECT_EQ(replace(named("brand"), { 10 / 255.0, 20 / 255.0, 30 / 255.0, 1 }, "rgb(10 20 30)"), "bg-brand");
    // A colour that differs from the computed one is a real edit, and the unknown name gives way
    // to a literal.
    EXPECT_EQ(replace(named("brand"), kCustom, "rgb(10 20 30)"), "bg-[#3a7bd5]");
    // An unreadable computed colour falls back to the palette.
    EXPECT_EQ(replace(named("blue-500"), palette("blue", 500), "not a colour"), "bg-blue-500");
}

TEST(BackgroundColorEditingSupportTests, ProjectTokensResolveThroughTheManifest)
{
    const auto manifest = test::makeManifest({ { { "t1", "primary", "#112233" } } });
    // Written out by component so that the expected colour does not come from the hex parser under
    // test.
    const RGBA primary { 0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1 };
    EXPECT_EQ(replace(named("primary/50"), primary.withAlpha(0.5), std::nullopt, &manifest), "bg-primary/50");
    // Full opacity differs from the 50% in the class, so this is an edit. The result is the
    // token's colour as a hex literal, not the token name without its suffix.
    EXPECT_EQ(replace(named("primary/50"), primary, std::nullopt, &manifest), "bg-[#112233]");
    const auto start = Support::initialColorValue(named("primary/50"), "rgb(0 0 0)", &manifest);
    ASSERT_TRUE(start.has_value());
    // The token's colour wins over the computed black, and its alpha comes from the "/50" in the
    // class, since #112233 itself is opaque.
    EXPECT_EQ(start->color, primary.withAlpha(0.5));
    EXPECT_EQ(start->format, DesignTokenColorFormat(DesignTokenColorFormat::Hex {}));
    // Without a manifest the computed colour is the start.
    EXPECT_EQ(Support::initialColor(named("primary/50"), "rgb(0 0 0)", nullptr), (RGBA { 0, 0, 0, 1 }));
}

TEST(BackgroundColorEditingSupportTests, ReplacementForArbitraryLiterals)
{
    const RGBA blue { 0, 0, 1, 1 };
    // The literal's own notation is kept, including the deg unit in hsl, and so is the place of
    // its alpha. Blue at zero alpha therefore becomes the eight-digit "[#0000ff00]" from a plain
    // hex, but "[#0000ff]/0" when a suffix was there. A literal that cannot be read offers no
    // notation to keep, so zero alpha falls back to "bg-transparent".
    const struct {
        const char* value;
        RGBA color;
        const char* expected;
    } cases[] = {
        // The inner slash is no opacity: the alpha stays inside rgb().
        { "[rgb(0_0_0_/_50%)]", blue.withAlpha(0.5), "bg-[rgb(0_0_255_/_50%)]" },
        { "[rgb(0_0_0_/_50%)]", blue, "bg-[rgb(0_0_255)]" },
        { "[rgb(0_0_0_/_50%)]", { 0, 0, 0, 0.5 }, "bg-[rgb(0_0_0_/_50%)]" },
        { "[hsl(0deg_100%_50%)]", blue, "bg-[hsl(240deg_100%_50%)]" },
        { "[#ff0000]", blue.withAlpha(0), "bg-[#0000ff00]" },
        // Slash opacity: the literal stays opaque, the alpha goes into the suffix.
        { "[#ff0000]/50", { 1, 0, 0, 0.5 }, "bg-[#ff0000]/50" },
        { "[#ff0000]/50", blue, "bg-[#0000ff]" },
        { "[#ff0000]/50", blue.withAlpha(0.3), "bg-[#0000ff]/30" },
        { "[#ff0000]/50", blue.withAlpha(0.003), "bg-[#0000ff]/0" },
        { "[#ff0000]/50", blue.withAlpha(0), "bg-[#0000ff]/0" },
        { "[rgb(255_0_0)]/50", blue.withAlpha(0.3), "bg-[rgb(0_0_255)]/30" },
        // An unreadable literal falls back to hex or rgb().
        { "[var(--brand)]", kCustom, "bg-[#3a7bd5]" },
        { "[var(--brand)]", kCustom.withAlpha(0.4), "bg-[rgb(58_123_213_/_40%)]" },
        { "[var(--brand)]", kCustom.withAlpha(0), "bg-transparent" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " -> " + c.expected);
        EXPECT_EQ(replace(arbitrary(c.value), c.color), std::optional<std::string>(c.expected));
    }
}

TEST(BackgroundColorEditingSupportTests, OklchSlidersRewriteOklchLiteralsDirectly)
{
    // Numbers keep the form of the old literal. In the percentage row lightness 0.6 becomes 60%,
    // and chroma 0.16 becomes 40% because CSS defines 100% chroma as 0.4. Alpha 0.25 goes inside
    // the parentheses or into the suffix, wherever the old class had it; alpha 1 removes it, and
    // 0.002 rounds to "/0". The last two rows convert to OKLCH and back, so that round trip must
    // be exact enough to hit #0000ff and red-500 again.
    const struct {
        ParsedBackgroundClass parsed;
        DesignTokenOKLCHComponents components;
        const char* expected;
    } cases[] = {
        { arbitrary("[oklch(0.5_0.1_120)]"), { 0.6, 0.15, 200, 1 }, "bg-[oklch(0.6_0.15_200)]" },
        { arbitrary("[oklch(50%_25%_120deg)]"), { 0.6, 0.16, 200, 1 }, "bg-[oklch(60%_40%_200deg)]" },
        { arbitrary("[oklch(0.5_0.1_120_/_50%)]"), { 0.6, 0.15, 200, 0.25 }, "bg-[oklch(0.6_0.15_200_/_25%)]" },
        { arbitrary("[oklch(0.5_0.1_120)]/50"), { 0.6, 0.15, 200, 0.25 }, "bg-[oklch(0.6_0.15_200)]/25" },
        { arbitrary("[oklch(0.5_0.1_120)]/50"), { 0.6, 0.15, 200, 1 }, "bg-[oklch(0.6_0.15_200)]" },
        { arbitrary("[oklch(0.5_0.1_120)]/50"), { 0.6, 0.15, 200, 0.002 }, "bg-[oklch(0.6_0.15_200)]/0" },
        // No no-op test on this path: the same text comes back rewritten.
        { arbitrary("[oklch(0.5_0.1_120)]"), { 0.5, 0.1, 120, 1 }, "bg-[oklch(0.5_0.1_120)]" },
        // Other notations go through the colour path.
        { arbitrary("[#ff0000]"), DesignTokenColorValue::rgbToOKLCH({ 0, 0, 1, 1 }), "bg-[#0000ff]" },
        { named("blue-500"), DesignTokenColorValue::rgbToOKLCH(palette("red", 500)), "bg-red-500" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Support::replacementClass(c.parsed, c.components, std::nullopt, nullptr),
            std::optional<std::string>(c.expected));
    }
}

TEST(BackgroundColorEditingSupportTests, NoReplacementForOtherKindsOrReadOnlyClasses)
{
    const DesignTokenOKLCHComponents components { 0.6, 0.15, 200, 1 };
    // The kind alone rules these out: the value "blue-500" would be replaceable under namedSolid.
    // The OKLCH overload is asked as well, since it has a path of its own.
    for (const auto kind : { BackgroundKind::none, BackgroundKind::gradient, BackgroundKind::image,
             BackgroundKind::unsupported }) {
        SCOPED_TRACE(std::string(toString(kind)));
        EXPECT_FALSE(replace(background(kind, "blue-500"), kCustom).has_value());
        EXPECT_FALSE(replace(background(kind, std::nullopt), kCustom).has_value());
        EXPECT_FALSE(Support::replacementClass(background(kind, "x"), components, std::nullopt, nullptr).has_value());
    }
    // One named class and one OKLCH literal, so the read-only rule is checked on the colour path
    // and on the direct rewrite.
    for (const auto& parsed : { background(BackgroundKind::namedSolid, "blue-500", false),
             background(BackgroundKind::arbitrarySolid, "[oklch(0.5_0.1_120)]", false) }) {
        EXPECT_FALSE(replace(parsed, kCustom).has_value());
        // Even the colour the class already has gives no result, so the editable flag is checked
        // ahead of the rule that returns an unchanged class as written.
        EXPECT_FALSE(replace(parsed, palette("blue", 500)).has_value());
        EXPECT_FALSE(Support::replacementClass(parsed, components, std::nullopt, nullptr).has_value());
    }
}

ParsedGradientStop stop(GradientStopRole role, GradientStopKind kind, const std::string& value, bool editable = true)
{
    ParsedGradientStop result;
    result.role = role;
    result.kind = kind;
    result.value = value;
    // The role's text serves as the class prefix, so Role::via with "red-500" gives "via-red-500".
    // Replacements are expected to keep that prefix.
    result.fullClass = std::string(toString(role)) + "-" + value;
    result.editable = editable;
    return result;
}

TEST(BackgroundColorEditingSupportTests, GradientStopsFollowTheSameRules)
{
    using Role = GradientStopRole;
    using Kind = GradientStopKind;
    // Stops take neither a computed colour nor a manifest, so whether a colour is unchanged is
    // decided from the class text and the palette.
    EXPECT_EQ(Support::replacementGradientStopClass(stop(Role::via, Kind::namedSolid, "red-500"), palette("blue", 600)),
        "via-blue-600");
    EXPECT_EQ(Support::replacementGradientStopClass(stop(Role::via, Kind::namedSolid, "red-500"), palette("red", 500)),
        "via-red-500");
    EXPECT_EQ(Support::replacementGradientStopClass(stop(Role::to, Kind::namedSolid, "red-500/40"), kCustom.withAlpha(0.4)),
        "to-[#3a7bd5]/40");
    EXPECT_EQ(Support::replacementGradientStopClass(stop(Role::from, Kind::arbitrarySolid, "[#ff0000]"), RGBA { 0, 0, 1, 1 }),
        "from-[#0000ff]");
    // An OKLCH literal in a stop is rewritten directly, as for a background; the named stop after
    // it goes through RGB and finds its palette name again.
    EXPECT_EQ(Support::replacementGradientStopClass(stop(Role::from, Kind::arbitrarySolid, "[oklch(0.5_0.1_120)]"),
                  DesignTokenOKLCHComponents { 0.6, 0.15, 200, 1 }),
        "from-[oklch(0.6_0.15_200)]");
    EXPECT_EQ(Support::replacementGradientStopClass(stop(Role::from, Kind::namedSolid, "red-500"),
                  DesignTokenColorValue::rgbToOKLCH(palette("red", 500))),
        "from-red-500");

    // The value is a readable literal on purpose: the unsupported kind must be enough to refuse
    // both a replacement and a starting colour.
    const auto unsupported = stop(Role::via, Kind::unsupported, "[#ff0000]");
    EXPECT_FALSE(Support::replacementGradientStopClass(unsupported, palette("blue", 500)).has_value());
    EXPECT_FALSE(Support::replacementGradientStopClass(unsupported, DesignTokenOKLCHComponents { 0.5, 0.1, 1, 1 }));
    EXPECT_FALSE(Support::initialColor(unsupported).has_value());
    EXPECT_FALSE(Support::initialColorValue(unsupported).has_value());

    // Here the kind would allow the direct OKLCH rewrite, so the refusals come from the read-only
    // flag.
    const auto readOnly = stop(Role::from, Kind::arbitrarySolid, "[oklch(0.5_0.1_120)]", false);
    EXPECT_FALSE(Support::replacementGradientStopClass(readOnly, palette("blue", 500)).has_value());
    EXPECT_FALSE(Support::replacementGradientStopClass(readOnly, DesignTokenOKLCHComponents { 0.5, 0.1, 1, 1 }));

    // Only a literal gives a stop a starting colour.
    EXPECT_FALSE(Support::initialColor(stop(Role::from, Kind::namedSolid, "red-500")).has_value());
    // The suffix supplies the alpha, so the opaque #ff0000 starts at 0.5. A named stop gives
    // nothing, although the palette knows red-500.
    EXPECT_EQ(Support::initialColor(stop(Role::from, Kind::arbitrarySolid, "[#ff0000]/50")), (RGBA { 1, 0, 0, 0.5 }));
}

TEST(BackgroundColorEditingSupportTests, StartingValues)
{
    // The white passed as the computed colour must lose against a literal that can be read, and
    // the literal's notation is returned with it so a later edit can keep it.
    const auto literal = Support::initialColorValue(arbitrary("[rgb(0_0_0_/_50%)]"), "#ffffff", nullptr);
    ASSERT_TRUE(literal.has_value());
    EXPECT_EQ(literal->color, (RGBA { 0, 0, 0, 0.5 }));
    EXPECT_EQ(literal->format, DesignTokenColorFormat(DesignTokenColorFormat::Rgb { false, true }));
    EXPECT_EQ(Support::initialColor(arbitrary("[#ff0000]/25"), std::nullopt, nullptr), (RGBA { 1, 0, 0, 0.25 }));
    // For a named class without a manifest the computed colour is the start, even where it
    // contradicts the palette.
    EXPECT_EQ(Support::initialColor(named("blue-500"), "#ffffff", nullptr), (RGBA { 1, 1, 1, 1 }));
    // With no computed colour the start is fully transparent black, not the palette's blue-500. An
    // unreadable computed colour ends the same way.
    EXPECT_EQ(Support::initialColor(named("blue-500"), std::nullopt, nullptr), (RGBA { 0, 0, 0, 0 }));
    EXPECT_EQ(Support::initialColor(background(BackgroundKind::none, std::nullopt), "junk", nullptr),
        (RGBA { 0, 0, 0, 0 }));
}

TEST(BackgroundColorEditingSupportTests, DisplayValue)
{
    ParsedBackgroundClass emptyFull = named("blue-500");
    emptyFull.fullClass = "";
    // The builder derives "bg-inherit" as the full class here. It has to be removed, or the
    // display would use it and the bare value would go unchecked.
    ParsedBackgroundClass none = background(BackgroundKind::none, "inherit");
    none.fullClass.reset();
    ParsedBackgroundClass emptyValue = background(BackgroundKind::image, "");
    emptyValue.fullClass.reset();
    // The full class is shown as written when there is one. For the kind none, a bare value such
    // as "inherit" appears without the "bg-" prefix, and with neither a class nor a value the text
    // is "none".
    const struct {
        ParsedBackgroundClass parsed;
        const char* expected;
    } cases[] = {
        { named("blue-500/40"), "bg-blue-500/40" },
        { emptyFull, "bg-blue-500" },
        { none, "inherit" },
        { background(BackgroundKind::none, std::nullopt), "none" },
        { emptyValue, "none" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Support::displayValue(c.parsed), c.expected);
}

} // namespace
} // namespace plivar
