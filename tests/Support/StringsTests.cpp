/*
 * Pins the edge cases of two string helpers: how joined treats empty items and separators, and how
 * textMatch ranks a match.
 */
#include "Support/Strings.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(StringsTest, JoinedPutsTheSeparatorOnlyBetweenItems)
{
    EXPECT_EQ(joined({}, ", "), "");
    EXPECT_EQ(joined({"a"}, ", "), "a");
    // An empty item still gets its separators.
    EXPECT_EQ(joined({"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(joined({"x", "y"}, ""), "xy");
}

TEST(StringsTest, TextMatchRanksExactThenPrefixThenContained)
{
    EXPECT_EQ(textMatch("star", "star"), TextMatch::exact);
    EXPECT_EQ(textMatch("star-half", "star"), TextMatch::prefix);
    EXPECT_EQ(textMatch("message-square-star", "star"), TextMatch::contained);
    EXPECT_EQ(textMatch("sparkles", "star"), TextMatch::none);
    // An empty search text counts as a prefix of anything.
    EXPECT_EQ(textMatch("anything", ""), TextMatch::prefix);
    EXPECT_EQ(textMatch("Star", "star"), TextMatch::none) << "the caller folds case";
    // The enumerators are ordered best first, so a smaller value is a better match.
    EXPECT_LT(TextMatch::exact, TextMatch::prefix);
    EXPECT_LT(TextMatch::prefix, TextMatch::contained);
}

} // namespace
} // namespace plivar
