/*
 * Checks the Tailwind palette that TailwindColorMap serves: its completeness, its scan order, a
 * few known values and how strict its lookup is. The tests read the same palette through the
 * nested colour map, the ordered family list, the flat entry list and the single lookup, so these
 * views have to agree. Tests that compare values fetch them through a helper that reports a
 * missing entry as a failure. They hold no shared state and can run in any order.
 */
#include "Plivar/Theme/TailwindColorMap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace plivar {
namespace {

RGBA entry(std::string_view family, int shade)
{
    // A missing shade fails the test here, yet value_or still returns a default colour, so the
    // caller's remaining checks run instead of reading an empty optional.
    const auto color = TailwindColorMap::color(family, shade);
    EXPECT_TRUE(color.has_value()) << family << "-" << shade;
    return color.value_or(RGBA {});
}

bool withinTolerance(const RGBA& a, const RGBA& b)
{
    // Each channel may differ by 0.005, so 0.98 and 0.976 match while 0.98 and 0.97 do not. Alpha
    // is not compared.
    return std::abs(a.red - b.red) <= 0.005 && std::abs(a.green - b.green) <= 0.005
        && std::abs(a.blue - b.blue) <= 0.005;
}

TEST(TailwindColorMapTests, EveryFamilyHasElevenOpaqueShades)
{
    const std::set<int> shades { 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950 };
    EXPECT_EQ(TailwindColorMap::colors().size(), 22u);
    EXPECT_EQ(TailwindColorMap::families().size(), 22u);
    EXPECT_EQ(TailwindColorMap::orderedEntries().size(), 22u * 11u);
    for (const auto& [family, shadeMap] : TailwindColorMap::colors()) {
        SCOPED_TRACE(family);
        std::set<int> found;
        for (const auto& [shade, color] : shadeMap) {
            found.insert(shade);
            EXPECT_EQ(color.alpha, 1);
        }
        // Comparing whole sets catches a missing shade as well as an extra one.
        EXPECT_EQ(found, shades);
    }
}

TEST(TailwindColorMapTests, ScanOrderIsFamilyOrderThenAscendingShade)
{
    const auto& families = TailwindColorMap::families();
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(families.front(), "red");
    const auto position = [&](std::string_view name) {
        return std::find(families.begin(), families.end(), name) - families.begin();
    };
    EXPECT_LT(position("gray"), position("slate"));
    EXPECT_LT(position("zinc"), position("neutral"));
    EXPECT_LT(position("red"), position("rose"));
    const auto& entries = TailwindColorMap::orderedEntries();
    for (std::size_t index = 1; index < entries.size(); ++index) {
        // Within a family the shade must rise strictly, which also rules out duplicates. At a
        // change of family the next one must directly follow in the family list, so none is
        // skipped or revisited.
        if (entries[index].family == entries[index - 1].family)
            EXPECT_LT(entries[index - 1].shade, entries[index].shade);
        else
            EXPECT_EQ(position(entries[index - 1].family) + 1, position(entries[index].family));
    }
}

TEST(TailwindColorMapTests, KnownEqualAndNearEqualEntries)
{
    EXPECT_EQ(entry("gray", 800), (RGBA { 0.118, 0.161, 0.231, 1 }));
    EXPECT_EQ(entry("gray", 800), entry("slate", 800));
    EXPECT_EQ(entry("zinc", 50), (RGBA { 0.98, 0.98, 0.98, 1 }));
    EXPECT_EQ(entry("zinc", 50), entry("neutral", 50));
    EXPECT_TRUE(withinTolerance(entry("gray", 50), entry("zinc", 50)));
    EXPECT_TRUE(withinTolerance(entry("gray", 50), entry("neutral", 50)));
    EXPECT_TRUE(withinTolerance(entry("gray", 100), entry("zinc", 100)));
    EXPECT_EQ(entry("red", 500), (RGBA { 0.937, 0.267, 0.267, 1 }));
    EXPECT_EQ(entry("blue", 500), (RGBA { 0.231, 0.51, 0.965, 1 }));
}

// The families Tailwind ships beyond the original fifteen are present with
// its standard sRGB values (hex / 255).
TEST(TailwindColorMapTests, StandardFamiliesBeyondTheOriginalFifteenArePresent)
{
    const struct {
        const char* family;
        int shade;
        unsigned hex;
    } cases[] = {
        { "emerald", 500, 0x10b981 }, { "teal", 500, 0x14b8a6 }, { "cyan", 500, 0x06b6d4 },
        { "sky", 500, 0x0ea5e9 }, { "lime", 500, 0x84cc16 }, { "fuchsia", 500, 0xd946ef },
        { "rose", 500, 0xf43f5e }, { "rose", 50, 0xfff1f2 }, { "teal", 950, 0x042f2e },
        { "lime", 950, 0x1a2e05 }, { "sky", 50, 0xf0f9ff },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + "-" + std::to_string(c.shade));
        const RGBA color = entry(c.family, c.shade);
        // For 0x10b981 the red byte is 0x10, and 16 / 255 is about 0.0627. A table value rounded
        // to 0.063 is off by about 0.0003 and passes, since 0.0005 is the largest error that
        // rounding to three decimals makes.
        EXPECT_NEAR(color.red, ((c.hex >> 16) & 0xff) / 255.0, 0.0005);
        EXPECT_NEAR(color.green, ((c.hex >> 8) & 0xff) / 255.0, 0.0005);
        EXPECT_NEAR(color.blue, (c.hex & 0xff) / 255.0, 0.0005);
    }
}

TEST(TailwindColorMapTests, LookupIsExact)
{
    // A shade between two existing ones gets no nearest match or blend, and family names are
    // case-sensitive.
    EXPECT_FALSE(TailwindColorMap::color("blue", 150).has_value());
    EXPECT_FALSE(TailwindColorMap::color("Blue", 500).has_value());
    EXPECT_FALSE(TailwindColorMap::color("white", 500).has_value());
    EXPECT_FALSE(TailwindColorMap::color("", 500).has_value());
    EXPECT_FALSE(TailwindColorMap::color("mauve", 500).has_value());
}

} // namespace
} // namespace plivar
