/*
 * Checks the six sizing fields, which share one table of rows and one kind of text draft. A row
 * supplies a label, a class prefix and a pointer to the record member it reads. The submit test
 * seeds a draft through that pointer, types into it and asks for the new token list under the
 * row's prefix.
 */
#include "Plivar/Services/Inspector/SizingSectionModel.hpp"

#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"
#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace S = SizingSectionModel;
using section_test::context;
using section_test::tokens;

TEST(SizingSectionModelTest, SixRowsInOrderEachReadingItsOwnValue)
{
    // Six different values, so a row pointing at the wrong member fails.
    const SizingClasses sizing { "full", "10", "0", "screen", "prose", "[50vh]" };
    const std::tuple<const char*, const char*, const char*> expected[] = {
        { "Width", "w", "full" },
        { "Height", "h", "10" },
        { "Min Width", "min-w", "0" },
        { "Min Height", "min-h", "screen" },
        { "Max Width", "max-w", "prose" },
        { "Max Height", "max-h", "[50vh]" },
    };
    // Must stop the test on a mismatch, because the loop indexes S::rows by the size of this
    // table.
    ASSERT_EQ(S::rows.size(), std::size(expected));
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        const auto& [label, prefix, value] = expected[row];
        EXPECT_EQ(S::rows[row].label, label);
        EXPECT_EQ(S::rows[row].prefix, prefix);
        EXPECT_EQ(sizing.*S::rows[row].value, value) << label;
    }
}

TEST(SizingSectionModelTest, SubmitWritesTheRowsUtility)
{
    struct Case {
        const char* name;
        std::size_t row;
        const char* classes;
        SizingClasses sizing; // width, height, minWidth, minHeight, maxWidth, maxHeight
        const char* typed;
        std::optional<std::string> expected; // none: nothing is sent
    };
    // The prefix must match from the start of a class: editing min-w on "w-4 min-w-0 p-2" leaves
    // w-4 alone and gives "w-4 p-2 min-w-full". When a utility is listed twice, both copies go
    // before the new one is appended once.
    const Case table[] = {
        { "cleared width removes", 0, "w-full p-2", { "full", {}, {}, {}, {}, {} }, "", "p-2" },
        { "new min height appended", 3, "w-full p-2", { "full", {}, {}, {}, {}, {} }, "0", "w-full p-2 min-h-0" },
        { "no value, empty field", 1, "p-2", {}, "", std::nullopt },
        { "the seeded value resubmitted sends nothing", 0, "w-full p-2", { "full", {}, {}, {}, {}, {} }, "full",
            std::nullopt },
        { "both copies of the old utility go", 4, "max-w-sm p-2 max-w-sm", { {}, {}, {}, {}, "sm", {} }, "lg",
            "p-2 max-w-lg" },
        { "each row keeps to its own prefix", 2, "w-4 min-w-0 p-2", { "4", {}, "0", {}, {}, {} }, "full",
            "w-4 p-2 min-w-full" },
        { "surrounding white space is trimmed", 0, "p-2", {}, " 1/2 ", "p-2 w-1/2" },
        { "inner white space is refused", 0, "w-full p-2", { "full", {}, {}, {}, {}, {} }, "full hidden", std::nullopt },
        { "a quote is refused", 5, "p-2", {}, "[10px]\"", std::nullopt },
        { "a brace is refused", 2, "p-2", {}, "{x}", std::nullopt },
    };
    for (const auto& test : table) {
        const auto shown = context("o1", test.classes, [&](auto& c) { c.sizing = test.sizing; });
        InspectorFieldDraft draft;
        // Seeds with the value the row's member pointer selects, so retyping "full" over w-full
        // counts as no change, even though the class is not last in the list.
        draft.seed(shown.oid, shown.classes.sizing.*S::rows[test.row].value);
        draft.edit(test.typed);
        const auto result = draft.submittedTokens(shown.raw(), S::rows[test.row].prefix);
        if (test.expected)
            EXPECT_EQ(result, tokens(*test.expected)) << test.name;
        else
            EXPECT_EQ(result, std::nullopt) << test.name;
    }
}

} // namespace
} // namespace plivar
