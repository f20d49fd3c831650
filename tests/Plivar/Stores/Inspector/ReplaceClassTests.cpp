/*
 * These tests pin how one pick in the panel changes an element's class list. utilityClass turns a
 * prefix and a value into a token, replaceClass swaps tokens in a list, and replaceUtility gives
 * the outcome of both for a single pick. classNameToApply then compares the old and new lists and
 * yields either the string to apply or std::nullopt when there is nothing to send.
 */
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include "Plivar/Stores/Inspector/InspectorPanelModel.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

using Tokens = std::vector<std::string>;

struct ReplaceCase {
    const char* name;
    Tokens tokens;
    std::optional<std::string> oldToken;
    std::optional<std::string> newToken;
    Tokens expected;
};

TEST(ReplaceClassTest, RemovesTheRawTokenAndAppendsTheNewOneOnce)
{
    // Removal comes before the check for an existing copy. Replacing "a" by "a" in { a, b } first
    // leaves { b }, then appends, giving { b, a }; with no old token, a "flex" already in the list
    // stays where it is.
    const std::vector<ReplaceCase> cases {
        { "every copy of old goes", { "a", "b", "a" }, "a", "c", { "b", "c" } },
        { "no new only removes", { "a", "b" }, "a", std::nullopt, { "b" } },
        { "empty new only removes", { "a", "b" }, "a", "", { "b" } },
        { "no old only adds", { "x" }, std::nullopt, "y", { "x", "y" } },
        { "the same token moves to the end", { "a", "b" }, "a", "a", { "b", "a" } },
        // Mended: a token already in the list is never listed twice.
        { "present new is not duplicated", { "a" }, "z", "a", { "a" } },
        { "present new keeps its place", { "p-4", "flex", "text-lg" }, std::nullopt, "flex",
            { "p-4", "flex", "text-lg" } },
        // Whole tokens only: the old utility never takes a longer one along.
        { "prefix relatives stay", { "text-lg", "text-red-500", "text-lg/7" }, "text-lg", "text-xl",
            { "text-red-500", "text-lg/7", "text-xl" } },
        { "variants are other tokens", { "md:flex", "flex" }, "flex", "grid", { "md:flex", "grid" } },
        { "absent old removes nothing", { "a", "b" }, "c", std::nullopt, { "a", "b" } },
        { "empty list", {}, "a", "b", { "b" } },
    };
    for (const ReplaceCase& testCase : cases)
        EXPECT_EQ(replaceClass(testCase.tokens, testCase.oldToken, testCase.newToken), testCase.expected)
            << testCase.name;
}

// "DEFAULT" stands for the bare prefix, and an empty prefix adds no hyphen. An empty or absent
// value gives no token at all, not a dangling "gap-".
TEST(ReplaceClassTest, UtilityClassPutsThePrefixBack)
{
    EXPECT_EQ(utilityClass("shadow", std::string("md")), "shadow-md");
    EXPECT_EQ(utilityClass("shadow", std::string("DEFAULT")), "shadow");
    EXPECT_EQ(utilityClass("backdrop-blur", std::string("DEFAULT")), "backdrop-blur");
    EXPECT_EQ(utilityClass("min-w", std::string("[13px]")), "min-w-[13px]");
    EXPECT_EQ(utilityClass("", std::string("flex")), "flex");
    EXPECT_EQ(utilityClass("gap", std::string("")), std::nullopt);
    EXPECT_EQ(utilityClass("gap", std::nullopt), std::nullopt);
}

TEST(ReplaceClassTest, ReplaceUtilityWritesOnePick)
{
    const Tokens raw { "flex", "shadow", "p-4" };
    // The old value "DEFAULT" names the token "shadow", which is removed; "shadow-lg" goes to the
    // end, not into the freed place.
    EXPECT_EQ(replaceUtility(raw, "shadow", "DEFAULT", "lg"), (Tokens { "flex", "p-4", "shadow-lg" }));
    EXPECT_EQ(replaceUtility(raw, "shadow", "DEFAULT", ""), (Tokens { "flex", "p-4" }));
    EXPECT_EQ(replaceUtility(raw, "gap", std::nullopt, "2"), (Tokens { "flex", "shadow", "p-4", "gap-2" }));
}

TEST(ReplaceClassTest, ThePanelSendsOnlyChangedListsJoinedBySingleSpaces)
{
    const Tokens raw { "flex", "p-4" };
    // Order counts as a change, even with the same tokens.
    EXPECT_EQ(InspectorPanelModel::classNameToApply(raw, { "p-4", "flex" }), "p-4 flex");
    // An empty list clears the class string.
    EXPECT_EQ(InspectorPanelModel::classNameToApply(raw, {}), "");
    // Mended: a pick that leaves the list as it was is not sent.
    EXPECT_EQ(InspectorPanelModel::classNameToApply(raw, raw), std::nullopt);
    // Two empty lists are equal, so the result is std::nullopt and not the empty string that would
    // clear the classes.
    EXPECT_EQ(InspectorPanelModel::classNameToApply({}, {}), std::nullopt);
    EXPECT_EQ(joinedClassName({ "a", "b", "c" }), "a b c");
}

} // namespace
} // namespace plivar
