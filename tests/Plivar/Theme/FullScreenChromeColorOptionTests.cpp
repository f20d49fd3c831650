/*
 * Checks that the chrome colour options, their stored strings and their colours agree. The raw
 * string is both what gets stored and what the colour is read from, so one wrong digit changes
 * both. Stored text that matches no option exactly falls back to balanced.
 */
#include "Plivar/Theme/FullScreenChromeColorOption.hpp"

#include "Plivar/Models/EnumRoundTrip.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(FullScreenChromeColorOptionTest, RawValuesRoundTripInPickerOrder)
{
    test_support::expectEnumRoundTrips<FullScreenChromeColorOption>();
    // Stops the test on a size mismatch, because the loop below uses one index for both arrays.
    ASSERT_EQ(FullScreenChromeColor::allOptions.size(), EnumStrings<FullScreenChromeColorOption>::entries.size());
    for (std::size_t index = 0; index < FullScreenChromeColor::allOptions.size(); ++index)
        EXPECT_EQ(FullScreenChromeColor::allOptions[index], EnumStrings<FullScreenChromeColorOption>::entries[index].first);
}

TEST(FullScreenChromeColorOptionTest, ColourIsTheRawValueReadAsOpaqueEightBitSRGB)
{
    // The channels are written in decimal, independently of the hex text: "#171A1E" is 0x17 = 23,
    // 0x1A = 26, 0x1E = 30.
    struct Case {
        FullScreenChromeColorOption option;
        const char* raw;
        int red, green, blue;
    };
    const Case cases[] = {
        { FullScreenChromeColorOption::deep, "#111418", 17, 20, 24 },
        { FullScreenChromeColorOption::balanced, "#171A1E", 23, 26, 30 },
        { FullScreenChromeColorOption::lifted, "#1D2023", 29, 32, 35 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.raw);
        EXPECT_EQ(FullScreenChromeColor::rawValue(testCase.option), testCase.raw);
        EXPECT_EQ(FullScreenChromeColor::color(testCase.option),
                  (RGBA { testCase.red / 255.0, testCase.green / 255.0, testCase.blue / 255.0, 1.0 }));
    }
}

TEST(FullScreenChromeColorOptionTest, SelectionMatchesStoredTextExactlyElseBalanced)
{
    using Option = FullScreenChromeColorOption;
    EXPECT_EQ(FullScreenChromeColor::selection(std::nullopt), Option::balanced);
    EXPECT_EQ(FullScreenChromeColor::selection("#111418"), Option::deep);
    EXPECT_EQ(FullScreenChromeColor::selection("#1D2023"), Option::lifted);
    // Spells the same colour as lifted, but the comparison is on text, so the lower-case d misses.
    EXPECT_EQ(FullScreenChromeColor::selection("#1d2023"), Option::balanced) << "case-sensitive";
    EXPECT_EQ(FullScreenChromeColor::selection(" #111418"), Option::balanced);
    EXPECT_EQ(FullScreenChromeColor::selection("deep"), Option::balanced);
    EXPECT_EQ(FullScreenChromeColor::selection(""), Option::balanced);
}

} // namespace
} // namespace plivar
