#include "Support/Strings.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(StringsTest, JoinedPutsTheSeparatorOnlyBetweenItems)
{
    EXPECT_EQ(joined({}, ", "), "");
    EXPECT_EQ(joined({"a"}, ", "), "a");
    EXPECT_EQ(joined({"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(joined({"x", "y"}, ""), "xy");
}

} // namespace
} // namespace plivar
