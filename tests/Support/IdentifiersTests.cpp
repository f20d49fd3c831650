/*
 * Checks the shape and distinctness of generated UUIDs, and the epoch and resolution of the
 * reference date clock.
 */
#include "Support/Identifiers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <set>

namespace plivar {
namespace {

TEST(IdentifiersTests, UUIDsAreUpperCaseVersionFourAndDistinct)
{
    // The fixed 4 is the version digit; 8, 9, A and B are the digits whose top two bits are 10,
    // the standard variant.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = randomUUID();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(IdentifiersTests, NowCountsFromTheFirstOfJanuary2001)
{
    const double unixNow = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double now = secondsSinceReferenceDate();
    // 978307200 is 11323 days of 86400 seconds, from 1970 to 2001. The tolerance absorbs the gap
    // between the two readings.
    EXPECT_LT(std::abs(now - (unixNow - 978307200.0)), 5.0);
    // A timestamp carries a fraction, not whole seconds only.
    bool sawFraction = false;
    for (int i = 0; i < 50 && !sawFraction; ++i)
        sawFraction = secondsSinceReferenceDate() != std::floor(secondsSinceReferenceDate());
    EXPECT_TRUE(sawFraction);
}

} // namespace
} // namespace plivar
