#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

using Kind = InspectorFreeTextValue::Kind;
using Tokens = std::vector<std::string>;

TEST(InspectorFreeTextValueTest, TrimsAndRefusesTextThatCouldInjectOrBreakTheSource)
{
    struct Case {
        std::string typed;
        Kind kind;
        std::string value;
    };
    const std::vector<Case> cases {
        { "4", Kind::value, "4" },
        { "  [13px]\t", Kind::value, "[13px]" },
        { "\u00A0full\u00A0", Kind::value, "full" },
        { "", Kind::removal, "" },
        { "   ", Kind::removal, "" },
        { "4 bg-red-500", Kind::refused, "" },
        { "4\tp-2", Kind::refused, "" },
        { "4\u00A0p-2", Kind::refused, "" },
        { "[10px]\"", Kind::refused, "" },
        { "a'b", Kind::refused, "" },
        { "a`b", Kind::refused, "" },
        { "a\\b", Kind::refused, "" },
        { "{x}", Kind::refused, "" },
        { "<b>", Kind::refused, "" },
        { "a\nb", Kind::refused, "" },
        { std::string("a\x01"), Kind::refused, "" },
        { std::string("\xff"), Kind::refused, "" },
        { "[calc(100%-2rem)]", Kind::value, "[calc(100%-2rem)]" },
    };
    for (const Case& testCase : cases) {
        const auto parsed = InspectorFreeTextValue::from(testCase.typed);
        EXPECT_EQ(parsed.kind, testCase.kind) << testCase.typed;
        EXPECT_EQ(parsed.value, testCase.value) << testCase.typed;
    }
}

TEST(InspectorFieldDraftTest, ReseedsOnlyWhenTheElementOrItsParsedValueChanges)
{
    InspectorFieldDraft draft;
    EXPECT_TRUE(draft.seed("hero", std::string("4")));
    EXPECT_EQ(draft.text(), "4");
    draft.edit("8");
    // An unrelated redraw keeps the user's typing.
    EXPECT_FALSE(draft.seed("hero", std::string("4")));
    EXPECT_EQ(draft.text(), "8");
    // Another element: its own value, never the stale draft.
    EXPECT_TRUE(draft.seed("card", std::string("4")));
    EXPECT_EQ(draft.text(), "4");
    draft.edit("12");
    // The same element's value changed elsewhere (undo, another section).
    EXPECT_TRUE(draft.seed("card", std::string("6")));
    EXPECT_EQ(draft.text(), "6");
    EXPECT_TRUE(draft.seed("card", std::nullopt));
    EXPECT_EQ(draft.text(), "");
    EXPECT_EQ(draft.seededValue(), std::nullopt);
}

TEST(InspectorFieldDraftTest, SubmitReplacesTheSeededUtility)
{
    const Tokens raw { "flex", "gap-4" };
    InspectorFieldDraft draft;
    draft.seed("hero", std::string("4"));

    draft.edit(" 8 ");
    EXPECT_EQ(draft.submittedTokens(raw, "gap"), (Tokens { "flex", "gap-8" }));
    draft.edit("");
    EXPECT_EQ(draft.submittedTokens(raw, "gap"), (Tokens { "flex" }));
    draft.edit("8 p-10");
    EXPECT_EQ(draft.submittedTokens(raw, "gap"), std::nullopt);
    // The value already there: nothing to send, not even a reordered list.
    draft.edit("4");
    EXPECT_EQ(draft.submittedTokens(raw, "gap"), std::nullopt);
    EXPECT_EQ(draft.submittedTokens({ "gap-4", "flex" }, "gap"), std::nullopt);
}

TEST(InspectorFieldDraftTest, SeedingAloneNeverProducesAWrite)
{
    // A seed for a new element with a value the list lacks: the draft text
    // is that value, and submitting it unchanged changes nothing.
    InspectorFieldDraft draft;
    draft.seed("hero", std::string("4"));
    EXPECT_EQ(draft.submittedTokens({ "gap-4" }, "gap"), std::nullopt);
}

TEST(ParseFiniteInspectorNumberTest, NonFiniteAndMalformedNumbersAreUnreadable)
{
    EXPECT_EQ(parseFiniteInspectorNumber("50"), 50.0);
    EXPECT_EQ(parseFiniteInspectorNumber(" 12.5 "), 12.5);
    EXPECT_EQ(parseFiniteInspectorNumber("+7"), 7.0);
    EXPECT_EQ(parseFiniteInspectorNumber("-3"), -3.0);
    for (const char* text : { "", "nan", "NaN", "inf", "-inf", "infinity", "1e400", "50%", "5 0", "+-5", "abc", "[50]" })
        EXPECT_EQ(parseFiniteInspectorNumber(text), std::nullopt) << text;
}

} // namespace
} // namespace plivar
