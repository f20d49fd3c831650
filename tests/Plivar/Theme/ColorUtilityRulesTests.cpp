/*
 * Checks the shared rules behind colour utilities: splitting off an opacity suffix, unwrapping
 * bracketed literals, finding palette names and building a class for a colour without a name.
 * Splitting and unwrapping serve the reading side; the rest turns an RGBA back into class text,
 * trying an exact name first and a bracketed literal as the fallback. An opacity is written as a
 * whole percent, so much of the care goes into alphas that round to 0% or 100%.
 */
#include "Plivar/Theme/ColorUtilityRules.hpp"

#include "Plivar/Theme/TailwindColorMap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plivar {
namespace {

using Rules = ColorUtilityRules;

// The palette lookup falls back to a default RGBA for an unknown name; rows built on it follow the
// palette's values without repeating their digits.
RGBA palette(std::string_view family, int shade, double alpha = 1)
{
    return TailwindColorMap::color(family, shade).value_or(RGBA {}).withAlpha(alpha);
}

TEST(ColorUtilityRulesTests, SplitTailwindOpacity)
{
    // The last slash separates, so a/b/40 splits into a/b and 0.4. More than 100 is limited to 1,
    // but a negative number is unreadable and not taken as 0. A slash inside brackets is part of
    // the literal, and [#fff]x/40 stays whole because the slash does not follow the bracket
    // directly.
    const struct {
        const char* text;
        // Base name, opacity as a fraction, and whether a suffix was split off. An unreadable
        // suffix is still removed from the base: blue-500/abc gives no opacity but a true flag.
        Rules::OpacitySplit expected;
    } cases[] = {
        { "blue-500", { "blue-500", std::nullopt, false } },
        { "blue-500/40", { "blue-500", 0.4, true } },
        { "blue-500/12.5", { "blue-500", 0.125, true } },
        { "blue-500/1e1", { "blue-500", 0.1, true } },
        { "blue-500/150", { "blue-500", 1.0, true } },
        { "blue-500/0", { "blue-500", 0.0, true } },
        { "blue-500/abc", { "blue-500", std::nullopt, true } },
        { "blue-500/-5", { "blue-500", std::nullopt, true } },
        { "blue-500/ 40", { "blue-500", std::nullopt, true } },
        { "blue-500/inf", { "blue-500", std::nullopt, true } },
        { "blue-500/nan", { "blue-500", std::nullopt, true } },
        { "a/b/40", { "a/b", 0.4, true } },
        { "[#fff]/40", { "[#fff]", 0.4, true } },
        { "[#fff]", { "[#fff]", std::nullopt, false } },
        { "[rgb(0_0_0_/_50%)]", { "[rgb(0_0_0_/_50%)]", std::nullopt, false } },
        { "blue-500/[0.4]", { "blue-500/[0.4]", std::nullopt, false } },
        { "[#fff]x/40", { "[#fff]x/40", std::nullopt, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rules::splitTailwindOpacity(c.text), c.expected);
    }
}

TEST(ColorUtilityRulesTests, NormalizeArbitraryLiteral)
{
    // Only text that starts with a bracket is unwrapped, and it loses its last character whatever
    // that is, so [#fff becomes #ff. Underscores turn into spaces only within brackets, which
    // leaves plain_text alone. ColorClassFunctions::normalizeTailwindColorLiteral keeps an
    // unclosed text whole.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        { "[rgb(0_0_0_/_50%)]", "rgb(0 0 0 / 50%)" }, { "  [_#fff_]\n", "#fff" }, { "[#fff", "#ff" },
        { "[", "" }, { "[]", "" }, { " plain_text ", "plain_text" }, { "[a]b]", "a]b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rules::normalizeArbitraryLiteral(c.text), c.expected);
    }
}

TEST(ColorUtilityRulesTests, TableColorReadsFamilyAndShade)
{
    EXPECT_EQ(Rules::tableColor("blue-500"), palette("blue", 500));
    // Empty pieces between dashes are skipped, so stray dashes do not hide a valid family and
    // shade.
    EXPECT_EQ(Rules::tableColor("-blue--500-"), palette("blue", 500));
    EXPECT_EQ(Rules::tableColor("emerald-500"), palette("emerald", 500));
    // The name needs a known family and an unsigned shade, and letter case matters. White and
    // transparent are refused as well, because they have no shade and are handled outside this
    // table.
    for (const char* name : { "blue", "blue-", "500", "blue-500x", "blue-+500", "white", "transparent", "Blue-500",
             "primary-500", "" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Rules::tableColor(name).has_value());
    }
}

// Equal and near-equal palette entries always give the same name: the closest
// entry wins, ties go to the first in palette order.
TEST(ColorUtilityRulesTests, ExactNamedBaseUtilityIsStableAcrossDuplicates)
{
    // Alpha plays no part, so blue-500 at 0.3 still gives the bare name. White and black match
    // with a tolerance too: 0.997, 0.996 and 0.999 are each within 0.004 of 1.
    const struct {
        RGBA color;
        const char* expected;
    } cases[] = {
        { palette("gray", 800), "gray-800" },
        { palette("slate", 800), "gray-800" },
        { palette("zinc", 50), "zinc-50" },
        { palette("neutral", 50), "zinc-50" },
        { palette("gray", 50), "gray-50" },
        { palette("zinc", 100), "zinc-100" },
        { palette("red", 50), "red-50" },
        { palette("rose", 50), "rose-50" },
        { palette("emerald", 500), "emerald-500" },
        { palette("blue", 500, 0.3), "blue-500" },
        { { 0.233, 0.512, 0.962, 1 }, "blue-500" },
        { { 1, 1, 1, 1 }, "white" },
        { { 0.997, 0.996, 0.999, 1 }, "white" },
        { { 0.004, 0, 0.002, 1 }, "black" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Rules::exactNamedBaseUtility(c.color), std::optional<std::string>(c.expected));
    }
    // No palette entry is close enough, and the answer is empty, not the nearest name.
    EXPECT_FALSE(Rules::exactNamedBaseUtility({ 58 / 255.0, 123 / 255.0, 213 / 255.0, 1 }).has_value());
}

TEST(ColorUtilityRulesTests, OpacityTokenAndSlashSuffix)
{
    // The two results differ at the ends. An alpha that rounds to 0% has no token but the suffix
    // /0; one that rounds to 100% has the token 100 but no suffix. Between them 0.125 is 12.5% and
    // rounds up to 13. Values outside 0 to 1 behave like the nearer end.
    const struct {
        double alpha;
        std::optional<std::string> token;
        const char* suffix;
    } cases[] = {
        { -1, std::nullopt, "/0" }, { 0, std::nullopt, "/0" }, { 0.001, std::nullopt, "/0" },
        { 0.004, std::nullopt, "/0" }, { 0.005, "1", "/1" }, { 0.4, "40", "/40" }, { 0.125, "13", "/13" },
        { 0.994, "99", "/99" }, { 0.996, "100", "" }, { 1, "100", "" }, { 1.5, "100", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(Rules::opacityPercentToken(c.alpha), c.token);
        EXPECT_EQ(Rules::slashOpacitySuffix(c.alpha), c.suffix);
    }
}

// An alpha that rounds to 0% must never come back as an opaque utility.
TEST(ColorUtilityRulesTests, ExactNamedUtilityNeverDropsANearZeroAlpha)
{
    // Zero and 0.001 count as transparent whatever the channels are, even for a colour without a
    // name. At 0.003 the name is kept with /0, and 0.997 rounds to 100%, so its suffix is dropped.
    const struct {
        RGBA color;
        std::optional<std::string> expected;
    } cases[] = {
        { palette("blue", 500, 0), "transparent" },
        { palette("blue", 500, 0.001), "transparent" },
        { palette("blue", 500, 0.003), "blue-500/0" },
        { palette("blue", 500, 0.4), "blue-500/40" },
        { palette("blue", 500, 0.997), "blue-500" },
        { palette("blue", 500, 0.9995), "blue-500" },
        { { 1, 1, 1, 0.5 }, "white/50" },
        { { 58 / 255.0, 123 / 255.0, 213 / 255.0, 1 }, std::nullopt },
        { { 58 / 255.0, 123 / 255.0, 213 / 255.0, 0 }, "transparent" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color.alpha);
        EXPECT_EQ(Rules::exactNamedUtility(c.color), c.expected);
    }
}

TEST(ColorUtilityRulesTests, ArbitraryFallbackClass)
{
    // A colour without a palette name, so its text has to be a bracketed literal.
    const RGBA custom { 58 / 255.0, 123 / 255.0, 213 / 255.0, 1 };
    const struct {
        double alpha;
        // Whether the alpha is written after the brackets. If so, the hex digits are kept even at
        // zero alpha, as [#3a7bd5]/0; if not, the alpha goes into an rgb() literal and a nearly
        // zero one becomes the transparent keyword.
        bool slash;
        const char* expected;
    } cases[] = {
        { 1, false, "bg-[#3a7bd5]" },
        { 0.9995, false, "bg-[#3a7bd5]" },
        { 0.4, false, "bg-[rgb(58_123_213_/_40%)]" },
        { 0.003, false, "bg-[rgb(58_123_213_/_0%)]" },
        { 0.001, false, "bg-transparent" },
        { 0, false, "bg-transparent" },
        { 1, true, "bg-[#3a7bd5]" },
        { 0.997, true, "bg-[#3a7bd5]" },
        { 0.4, true, "bg-[#3a7bd5]/40" },
        { 0.003, true, "bg-[#3a7bd5]/0" },
        { 0, true, "bg-[#3a7bd5]/0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Rules::arbitraryFallbackClass("bg-", custom.withAlpha(c.alpha), c.slash), c.expected);
    }
    // The prefix is also put before the keyword, so the result is a complete class for any
    // utility.
    EXPECT_EQ(Rules::arbitraryFallbackClass("border-", custom.withAlpha(0), false), "border-transparent");
}

TEST(ColorUtilityRulesTests, ColorsApproximatelyEqual)
{
    // Each channel has its own tolerance: 0.004 away passes and 0.006 fails. The last argument
    // leaves alpha out of the comparison, which matching a base name needs, since opacity is
    // written separately.
    const RGBA base { 0.5, 0.5, 0.5, 0.5 };
    EXPECT_TRUE(Rules::colorsApproximatelyEqual(base, { 0.504, 0.496, 0.5, 0.504 }, false));
    EXPECT_FALSE(Rules::colorsApproximatelyEqual(base, { 0.506, 0.5, 0.5, 0.5 }, false));
    EXPECT_FALSE(Rules::colorsApproximatelyEqual(base, { 0.5, 0.5, 0.5, 0.6 }, false));
    EXPECT_TRUE(Rules::colorsApproximatelyEqual(base, { 0.5, 0.5, 0.5, 0.6 }, true));
}

} // namespace
} // namespace plivar
