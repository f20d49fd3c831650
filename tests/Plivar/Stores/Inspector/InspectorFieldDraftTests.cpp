/*
 * Follows text typed into an inspector field to the class tokens a submit writes. The typed text
 * is parsed into a value, a removal or a refusal with a reason. A draft keeps the text beside the
 * value it was seeded with; that value tells which token to replace, so seeding comes before
 * editing. A submit returns the whole new token list, or nullopt when there is nothing to write. A
 * separate reader takes plain finite numbers and is stricter about units and brackets.
 */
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

// Blanks at either end are trimmed, including tabs and no-break spaces, but a blank between words
// is refused: "4 bg-red-500" would write a second class. Quotes, backticks, backslashes, braces
// and angle brackets are refused because they could end the string or the markup the class is
// written into.
TEST(InspectorFreeTextValueTest, TrimsAndRefusesTextThatCouldInjectOrBreakTheSource)
{
    struct Case {
        std::string typed;
        Kind kind;
        std::string value;
    };
    // Blank text is a removal and not a refusal, so clearing a field takes the utility away. Near
    // the end, \x01 is a control character and \xff is not valid UTF-8 by itself; both are
    // refused.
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

TEST(InspectorFreeTextValueTest, TypedSizesBecomeTheUtilityValueTailwindReadsOrAreRefusedWithAReason)
{
    struct Case {
        std::string typed;
        Kind kind;
        std::string value;
        // Expected for scale steps only, at four pixels a step: 64 gives 256 and 2.5 gives 10.
        // Other accepted values, "px" included, carry no pixel size.
        std::optional<double> pixels = std::nullopt;
        // A fragment of the reason. The default empty string is found in any text, so accepted
        // values pass the same check.
        std::string reasonPart = {};
    };
    // Numbers are normalised before use: "08" becomes 8 and "13.50" becomes 13.5, or 54 pixels.
    // Spaces inside a complete function turn into underscores, since a class name cannot contain a
    // space and Tailwind reads the underscore as one. An unclosed calc, or text after the closing
    // parenthesis, gets no such treatment and is refused.
    const std::vector<Case> cases {
        // Scale steps stay steps and say what they measure.
        { "64", Kind::value, "64", 256 },
        { "2.5", Kind::value, "2.5", 10 },
        { "0", Kind::value, "0", 0 },
        { "08", Kind::value, "8", 32 },
        { "13.50", Kind::value, "13.5", 54 },
        // Lengths and functions take the arbitrary form.
        { "200px", Kind::value, "[200px]" },
        { "12.5rem", Kind::value, "[12.5rem]" },
        { "50%", Kind::value, "[50%]" },
        { "100dvh", Kind::value, "[100dvh]" },
        { "calc(100%-2rem)", Kind::value, "[calc(100%-2rem)]" },
        { " calc(100% - 2rem) ", Kind::value, "[calc(100%_-_2rem)]" },
        { "min(100%, 40rem)", Kind::value, "[min(100%,_40rem)]" },
        { "var(--sidebar)", Kind::value, "[var(--sidebar)]" },
        { "[200px]", Kind::value, "[200px]" },
        // Words and fractions are utilities of their own.
        { "full", Kind::value, "full" },
        { "px", Kind::value, "px" },
        { "2xl", Kind::value, "2xl" },
        { "1/2", Kind::value, "1/2" },
        // No class could mean these.
        { "200pxx", Kind::refused, "", std::nullopt, "no CSS unit" },
        { "-4", Kind::refused, "", std::nullopt, "negative" },
        { "-20px", Kind::refused, "", std::nullopt, "negative" },
        { "13.3", Kind::refused, "", std::nullopt, "type 13.3px" },
        { "1/0", Kind::refused, "", std::nullopt, "scale step" },
        { "#fff", Kind::refused, "", std::nullopt, "scale step" },
        { "calc(100% - 2rem", Kind::refused, "", std::nullopt, "without spaces" },
        { "calc(1px) p-4", Kind::refused, "", std::nullopt, "without spaces" },
        { "calc(\"x\")", Kind::refused, "", std::nullopt, "quotes" },
        // Brackets hold a length, not a word or a colour.
        { "[wide]", Kind::refused, "", std::nullopt, "Brackets hold a length" },
        { "[#fff]", Kind::refused, "", std::nullopt, "Brackets hold a length" },
        { "[12qq]", Kind::refused, "", std::nullopt, "Brackets hold a length" },
        { "[length:var(--gutter)]", Kind::value, "[length:var(--gutter)]" },
        { "[var(--gutter)]", Kind::value, "[var(--gutter)]" },
        { "[.5rem]", Kind::value, "[.5rem]" },
    };
    for (const Case& testCase : cases) {
        const auto parsed = InspectorFreeTextValue::from(testCase.typed);
        EXPECT_EQ(parsed.kind, testCase.kind) << testCase.typed;
        EXPECT_EQ(parsed.value, testCase.value) << testCase.typed;
        EXPECT_EQ(parsed.pixels, testCase.pixels) << testCase.typed;
        EXPECT_NE(parsed.reason.find(testCase.reasonPart), std::string::npos) << testCase.typed << ": " << parsed.reason;
        // A reason is present exactly when the text is refused, so an empty reason never
        // accompanies a refusal.
        EXPECT_EQ(parsed.reason.empty(), parsed.kind != Kind::refused) << testCase.typed;
    }

    // What a submit writes for them.
    InspectorFieldDraft draft;
    // Seeded without a value there is no token to replace, so the submit below appends h-[200px]
    // after flex.
    draft.seed("hero", std::nullopt);
    draft.edit("200px");
    EXPECT_EQ(draft.submittedTokens({ "flex" }, "h"), (Tokens { "flex", "h-[200px]" }));
    draft.edit("200pxx");
    // A refusal gives nullopt, which means write nothing. It differs from a removal, which returns
    // a list without the utility.
    EXPECT_EQ(draft.submittedTokens({ "flex" }, "h"), std::nullopt);
}

// A bare name or number is a class only if the project's Tailwind setup knows it, so it is marked
// for a check. A bracketed value carries its own CSS and needs none, and 200px counts as bracketed
// because parsing turns it into [200px]. The standard flag narrows the first group to steps,
// fractions, full and px; 2xl and names such as wide are left out.
TEST(InspectorFreeTextValueTest, NamesOfScaleValuesWaitForTheProjectAndBracketsDoNot)
{
    struct Case {
        std::string typed;
        bool needsProjectCheck;
        bool standard;
    };
    const std::vector<Case> cases {
        { "64", true, true },
        { "13.25", true, true },
        { "1/2", true, true },
        { "full", true, true },
        { "px", true, true },
        { "wide", true, false },
        { "gutter", true, false },
        { "2xl", true, false },
        { "200px", false, false },
        { "[13px]", false, false },
        { "calc(100%-2rem)", false, false },
    };
    for (const Case& testCase : cases) {
        const auto parsed = InspectorFreeTextValue::from(testCase.typed);
        EXPECT_EQ(parsed.kind, Kind::value) << testCase.typed;
        EXPECT_EQ(parsed.needsProjectCheck, testCase.needsProjectCheck) << testCase.typed;
        EXPECT_EQ(parsed.standard, testCase.standard) << testCase.typed;
    }
    // The message names the whole class, prefix included, and not just the typed part.
    EXPECT_NE(InspectorFreeTextValue::unknownClassReason("w-wide").find("w-wide is no class"), std::string::npos);
}

TEST(InspectorFieldDraftTest, ReseedsOnlyWhenTheElementOrItsParsedValueChanges)
{
    InspectorFieldDraft draft;
    // The result tells whether the text was replaced by the seed, which is so for the first seed.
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
    // Typing sent as an edit the element did not take: the same value seeded
    // again is shown, the sent text is not kept.
    draft.edit("8");
    // Without this call the seed below would count as an unrelated redraw, as it did for hero
    // above, and "8" would stay in the field.
    draft.markSubmitted();
    EXPECT_TRUE(draft.seed("card", std::nullopt));
    EXPECT_EQ(draft.text(), "");
}

TEST(InspectorFieldDraftTest, SubmitReplacesTheSeededUtility)
{
    const Tokens raw { "flex", "gap-4" };
    InspectorFieldDraft draft;
    draft.seed("hero", std::string("4"));

    draft.edit(" 8 ");
    // The prefix and the seeded value together name the token to replace, gap-4. The typed " 8 "
    // is trimmed first, and flex is left as it was.
    EXPECT_EQ(draft.submittedTokens(raw, "gap"), (Tokens { "flex", "gap-8" }));
    draft.edit("");
    // Emptied text is a real edit: the result is a list without gap-4, not nullopt.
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
    // Signs and surrounding blanks are accepted, so "+7" reads as 7.
    EXPECT_EQ(parseFiniteInspectorNumber("50"), 50.0);
    EXPECT_EQ(parseFiniteInspectorNumber(" 12.5 "), 12.5);
    EXPECT_EQ(parseFiniteInspectorNumber("+7"), 7.0);
    EXPECT_EQ(parseFiniteInspectorNumber("-3"), -3.0);
    // Common number parsers accept "nan" and "inf", so these words have to be ruled out on
    // purpose. "1e400" is well formed but exceeds the range of a double. A percent sign, brackets
    // or a second number make the text unreadable, as the whole text must be one number.
    for (const char* text : { "", "nan", "NaN", "inf", "-inf", "infinity", "1e400", "50%", "5 0", "+-5", "abc", "[50]" })
        EXPECT_EQ(parseFiniteInspectorNumber(text), std::nullopt) << text;
}

} // namespace
} // namespace plivar
