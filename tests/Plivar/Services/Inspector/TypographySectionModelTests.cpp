/*
 * Checks the typography pickers: the entries they offer, the symbol for an alignment, and the
 * class list a pick produces. A pick removes the utility the parsed record names for that row and
 * appends the chosen one, or only removes it when the value is empty. The difficulty is that size,
 * alignment and text colour share the "text-" prefix, so a row cannot simply clear whatever starts
 * with it. The tests supply the class string and the matching record together, since the context
 * builder does not parse.
 */
#include "Plivar/Services/Inspector/TypographySectionModel.hpp"

#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using section_test::context;
using section_test::labels;
using section_test::tokens;
using Row = TypographyRow;

TEST(TypographySectionModelTest, RowsAndTheirLabelledEntries)
{
    struct Expected {
        Row row;
        const char* label;
        const char* identifier;
        std::vector<std::string> entries;
    };
    const Expected table[] = {
        // Sizes are upper-case tokens throughout: BASE, not Base; 2XL keeps its digit.
        { Row::size, "Size", "plivar.inspector.typography.size",
            { "=Not Set", "xs=XS", "sm=SM", "base=BASE", "lg=LG", "xl=XL", "2xl=2XL", "3xl=3XL", "4xl=4XL",
                "5xl=5XL", "6xl=6XL" } },
        { Row::weight, "Weight", "plivar.inspector.typography.weight",
            { "=Not Set", "thin=Thin", "light=Light", "normal=Normal", "medium=Medium", "semibold=Semibold",
                "bold=Bold", "extrabold=Extrabold", "black=Black" } },
        { Row::leading, "Leading", "plivar.inspector.typography.leading",
            // The spacing steps too, so "leading-9" beside a heading's size shows as 9, not as nothing.
            { "=Not Set", "none=None", "tight=Tight", "snug=Snug", "normal=Normal", "relaxed=Relaxed",
                "loose=Loose", "3=3", "4=4", "5=5", "6=6", "7=7", "8=8", "9=9", "10=10" } },
        { Row::align, "Align", "plivar.inspector.typography.align",
            { "=Not Set", "left=Left", "center=Center", "right=Right", "justify=Justify" } },
    };
    // Must stop the test on a mismatch, because the loop indexes rows by the size of this table.
    ASSERT_EQ(TypographySectionModel::rows.size(), std::size(table));
    for (std::size_t index = 0; index < std::size(table); ++index) {
        const auto& expected = table[index];
        EXPECT_EQ(TypographySectionModel::rows[index], expected.row);
        const auto& picker = TypographySectionModel::picker(expected.row);
        EXPECT_EQ(picker.label, expected.label);
        EXPECT_EQ(picker.identifier, expected.identifier);
        EXPECT_EQ(labels(picker.entries()), expected.entries) << expected.label;
    }
}

TEST(TypographySectionModelTest, AlignmentSymbols)
{
    // "minus" is the fallback for a value outside the four the Align picker offers, and for no
    // value at all.
    const std::pair<const char*, const char*> table[] = {
        { "left", "text.alignleft" },
        { "center", "text.aligncenter" },
        { "right", "text.alignright" },
        { "justify", "text.justify" },
        { "start", "minus" },
        { "", "minus" },
    };
    for (const auto& [value, symbol] : table)
        EXPECT_EQ(TypographySectionModel::alignmentSymbolName(value), symbol) << value;
}

TEST(TypographySectionModelTest, EachRowReplacesOnlyItsOwnUtility)
{
    struct Case {
        const char* name;
        const char* classes;
        TypographyClasses typography; // fontSize, fontWeight, lineHeight, textAlign
        Row row;
        const char* value;
        std::optional<std::string> expected; // none: nothing is sent
    };
    // With "text-center text-lg text-red-500" and a recorded size of lg, picking xl drops only
    // text-lg and gives "text-center text-red-500 text-xl". The old value need not be one the
    // picker offers: 7xl and [13px] are not among its entries, but leaving them in place would put
    // two sizes on the element.
    const Case table[] = {
        { "weight not set removes", "font-bold p-2", { {}, "bold", {}, {} }, Row::weight, "", "p-2" },
        { "no line height, not set", "p-2", {}, Row::leading, "", std::nullopt },
        { "size 4xl to sm", "text-4xl p-2", { "4xl", {}, {}, {} }, Row::size, "sm", "p-2 text-sm" },
        { "a size outside the list is still replaced", "text-7xl p-2", { "7xl", {}, {}, {} }, Row::size, "lg",
            "p-2 text-lg" },
        { "an arbitrary size is still replaced", "text-[13px] p-2", { "[13px]", {}, {}, {} }, Row::size, "xs",
            "p-2 text-xs" },
        // Size, alignment and text colour share "text-"; each row touches its own.
        { "size keeps alignment and colour", "text-center text-lg text-red-500",
            { "lg", {}, {}, "center" }, Row::size, "xl", "text-center text-red-500 text-xl" },
        { "alignment keeps size and colour", "text-center text-lg text-red-500",
            { "lg", {}, {}, "center" }, Row::align, "right", "text-lg text-red-500 text-right" },
        { "alignment not set removes", "text-center p-2", { {}, {}, {}, "center" }, Row::align, "", "p-2" },
        { "leading appended", "p-2", {}, Row::leading, "relaxed", "p-2 leading-relaxed" },
    };
    for (const auto& test : table) {
        // A new model for each row, so the context shown for one case cannot reach the next.
        TypographySectionModel model;
        // show has to run first, because pick is given only the row and the value.
        model.show(context("o1", test.classes, [&](auto& c) { c.typography = test.typography; }));
        const auto result = model.pick(test.row, test.value);
        if (test.expected)
            EXPECT_EQ(result, tokens(*test.expected)) << test.name;
        else
            EXPECT_EQ(result, std::nullopt) << test.name;
    }
}

} // namespace
} // namespace plivar
