/*
 * Checks how the inspector's layout pickers and gap field turn a choice into a new class list for
 * the element. Each edit test builds a context holding raw class tokens and a parsed record, hands
 * it to the model or draft, and compares the returned tokens. The context builder does no parsing,
 * so a test writes both the class string and the matching record. A result of nullopt means there
 * is nothing to send, which the tests keep apart from a returned list. Pickers go through show and
 * then pick; the gap goes through seed, edit and submittedTokens.
 */
#include "Plivar/Services/Inspector/LayoutSectionModel.hpp"

#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"
#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using section_test::context;
using section_test::labels;
using section_test::tokens;
using Row = LayoutPickerRow;
using Tokens = std::vector<std::string>;

TEST(LayoutSectionModelTest, RowsOfferNotSetThenTheirChoicesInOrder)
{
    struct Expected {
        Row row;
        const char* label;
        const char* identifier;
        std::vector<std::string> entries;
    };
    // The entries are written as labels() joins them, value then "=" then label. "=Not Set" is
    // therefore an entry with an empty value, the same empty value that pick later takes as a
    // request to remove the utility.
    const Expected table[] = {
        { Row::display, "Display", "plivar.inspector.layout.display",
            { "=Not Set", "flex=Flex", "grid=Grid", "block=Block", "inline=Inline", "hidden=Hidden" } },
        // Column first, with labels of its own.
        { Row::direction, "Direction", "plivar.inspector.layout.direction",
            { "=Not Set", "col=Column", "row=Row", "col-reverse=Reversed Column", "row-reverse=Reversed Row" } },
        { Row::justify, "Justify", "plivar.inspector.layout.justify",
            { "=Not Set", "start=Start", "center=Center", "end=End", "between=Between", "around=Around",
                "evenly=Evenly" } },
        { Row::align, "Align", "plivar.inspector.layout.align",
            { "=Not Set", "start=Start", "center=Center", "end=End", "stretch=Stretch", "baseline=Baseline" } },
    };
    // Must stop the test on a mismatch, because the loop indexes pickerRows by the size of this
    // table.
    ASSERT_EQ(LayoutSectionModel::pickerRows.size(), std::size(table));
    for (std::size_t index = 0; index < std::size(table); ++index) {
        const auto& expected = table[index];
        EXPECT_EQ(LayoutSectionModel::pickerRows[index], expected.row);
        const auto& picker = LayoutSectionModel::picker(expected.row);
        EXPECT_EQ(picker.label, expected.label);
        EXPECT_EQ(picker.identifier, expected.identifier);
        EXPECT_EQ(labels(picker.entries()), expected.entries) << expected.label;
    }
}

TEST(LayoutSectionModelTest, DirectionRowOnlyWhileTheDisplayIsExactlyFlex)
{
    // The match is exact and case-sensitive: "inline-flex" is a flex container in CSS too, yet the
    // row stays hidden for it, as it does for "Flex".
    const std::pair<std::optional<std::string>, bool> table[] = {
        { "flex", true }, { "inline-flex", false }, { "grid", false }, { std::nullopt, false }, { "Flex", false },
    };
    for (const auto& [display, shown] : table) {
        LayoutSectionModel model;
        // The parsed display decides here. For nullopt, value_or("") also yields an empty token
        // list, so the record and the tokens agree.
        model.show(context("o1", display.value_or(""), [&](auto& c) { c.layout.display = display; }));
        EXPECT_EQ(model.showsDirection(), shown) << display.value_or("(none)");
    }
}

TEST(LayoutSectionModelTest, PickReplacesTheRowsUtilityAndSkipsUnchangedLists)
{
    struct Case {
        const char* name;
        const char* classes;
        LayoutClasses layout; // display, direction, justify, align, gap
        Row row;
        const char* value;
        std::optional<std::string> expected; // none: nothing is sent
    };
    // An edit drops the old utility and appends the new one at the end. Picking grid on "p-4 flex
    // items-center" removes flex, leaves "p-4 items-center", then gives "p-4 items-center grid".
    // Nothing is sent only when the resulting list equals the current one: center on "items-center
    // p-2" still moves the class, while on "p-2 items-center" it changes nothing.
    const Case table[] = {
        { "display flex to grid", "p-4 flex items-center", { "flex", {}, {}, "center", {} }, Row::display,
            "grid", "p-4 items-center grid" },
        { "inline-flex shows no entry, still replaced", "inline-flex p-2", { "inline-flex", {}, {}, {}, {} },
            Row::display, "block", "p-2 block" },
        { "direction appended", "flex p-2", { "flex", {}, {}, {}, {} }, Row::direction, "row-reverse",
            "flex p-2 flex-row-reverse" },
        { "justify not set removes", "justify-between p-2", { {}, {}, "between", {}, {} }, Row::justify, "", "p-2" },
        { "not set without a value changes nothing", "p-2 flex", { "flex", {}, {}, {}, {} }, Row::align, "",
            std::nullopt },
        { "the same value moves to the end", "items-center p-2", { {}, {}, {}, "center", {} }, Row::align, "center",
            "p-2 items-center" },
        { "the same value already last is unchanged", "p-2 items-center", { {}, {}, {}, "center", {} }, Row::align,
            "center", std::nullopt },
        { "duplicates of the old utility all go", "items-center p-2 items-center", { {}, {}, {}, "center", {} },
            Row::align, "start", "p-2 items-start" },
        { "the new utility is never listed twice", "items-start items-center", { {}, {}, {}, "center", {} }, Row::align,
            "start", "items-start" },
    };
    for (const auto& test : table) {
        LayoutSectionModel model;
        // show must come before pick, since pick receives only a row and a value and has to take
        // the class list from the context shown.
        model.show(context("o1", test.classes, [&](auto& c) { c.layout = test.layout; }));
        const auto result = model.pick(test.row, test.value);
        if (test.expected)
            EXPECT_EQ(result, tokens(*test.expected)) << test.name;
        else
            EXPECT_EQ(result, std::nullopt) << test.name;
    }
}

// The gap field is an InspectorFieldDraft under the section's gap prefix.
std::optional<Tokens> submitGap(const InspectorSectionContext& shown, const char* typed)
{
    // Seeding gives the draft its starting value before the typed text replaces it. That starting
    // value is what lets a resubmitted "2" be told apart from a change.
    InspectorFieldDraft draft;
    draft.seed(shown.oid, shown.classes.layout.gap);
    draft.edit(typed);
    return draft.submittedTokens(shown.raw(), LayoutSectionModel::gapPrefix);
}

TEST(LayoutSectionModelTest, GapSubmitTrimsRemovesAndRefusesUnsafeText)
{
    struct Case {
        const char* typed;
        std::optional<std::string> expected; // none: nothing is sent
    };
    // Against "gap-2 p-4", typing " 4 " is trimmed to 4, gap-2 goes, and gap-4 is appended. Blank
    // text removes the utility instead of writing an empty one. Resubmitting 2 sends nothing even
    // though gap-2 stands first, unlike a picker, which would move it to the end. The last row
    // uses a no-break space, which a check for ASCII white space alone would let through.
    const Case table[] = {
        { "4", "p-4 gap-4" },
        { "", "p-4" },
        { "  ", "p-4" },
        { " 4 ", "p-4 gap-4" },
        { "[13px]", "p-4 gap-[13px]" },
        { "x-2", "p-4 gap-x-2" },
        { "2", std::nullopt }, // resubmitting the value already there
        { " 2 ", std::nullopt },
        // One field must not add classes or break the quoted attribute.
        { "4 p-8", std::nullopt },
        { "4\tp-8", std::nullopt },
        { "4\"", std::nullopt },
        { "4'", std::nullopt },
        { "4`", std::nullopt },
        { "[${x}]", std::nullopt },
        { "<b>", std::nullopt },
        { "4\\", std::nullopt },
        { "4\u00a0p-8", std::nullopt },
    };
    // One context can serve the whole table because submitGap takes it as const and makes a new
    // draft for each call.
    const auto shown = context("o1", "gap-2 p-4", [](auto& c) { c.layout.gap = "2"; });
    for (const auto& test : table) {
        const auto result = submitGap(shown, test.typed);
        if (test.expected)
            EXPECT_EQ(result, tokens(*test.expected)) << test.typed;
        else
            EXPECT_EQ(result, std::nullopt) << test.typed;
    }
    // No gap and an empty field: nothing to send.
    EXPECT_EQ(submitGap(context("o1", "p-4"), ""), std::nullopt);
}

} // namespace
} // namespace plivar
