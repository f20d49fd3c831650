/*
 * Checks how a message tone maps to a symbol name and a colour, and when a message counts as
 * having a detail to show. Each symbol is also looked up in the icon table, so a tone can't point
 * at a name that has no icon.
 */
#include "Plivar/Theme/EditorCapabilityMessage.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(EditorCapabilityMessage, EachToneHasItsSymbolAndColour)
{
    struct Case {
        EditorCapabilityTone tone;
        std::string_view symbol;
        EditorCapabilityColor color;
    };
    const Case cases[]{
        {EditorCapabilityTone::linked, "link", EditorCapabilityColor::accent},
        {EditorCapabilityTone::readOnly, "lock", EditorCapabilityColor::secondaryForeground},
        {EditorCapabilityTone::unsupported, "slash.circle", EditorCapabilityColor::orange},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(symbolName(testCase.tone), testCase.symbol);
        EXPECT_EQ(toneColor(testCase.tone), testCase.color);
        // Matching the expected name isn't enough: the name must also be known to the icon lookup.
        EXPECT_TRUE(symbolicIconName(testCase.symbol).has_value()) << testCase.symbol << " has no icon";
    }
}

TEST(EditorCapabilityMessage, AnEmptyDetailIsShownLikeNone)
{
    EXPECT_FALSE((EditorCapabilityMessage{"Linked to a token", std::nullopt, EditorCapabilityTone::linked}).showsDetail());
    EXPECT_FALSE((EditorCapabilityMessage{"Linked to a token", "", EditorCapabilityTone::linked}).showsDetail());
    // A single space still counts as a detail, so the text isn't trimmed before the test.
    EXPECT_TRUE((EditorCapabilityMessage{"Linked to a token", " ", EditorCapabilityTone::linked}).showsDetail());
}

} // namespace
} // namespace plivar
