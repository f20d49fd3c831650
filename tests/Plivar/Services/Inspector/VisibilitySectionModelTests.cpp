/*
 * Drives VisibilitySectionModel through the life of an opacity slider and the picks of its
 * overflow menu, comparing the class tokens it hands back. A context enters through show, which
 * seeds the slider; move then changes just the pending value, and release turns it into one edited
 * class list or into nothing. Picks return their edit straight away, without a release. Since both
 * kinds of edit start from the class list in the context, show has to come first. Models are built
 * fresh inside the tests, so no pending move leaks between cases.
 */
#include "Plivar/Services/Inspector/VisibilitySectionModel.hpp"

#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace plivar {
namespace {

using section_test::context;
using section_test::tokens;

// The opacity and overflow values are passed beside the class list, not read out of it, so a test
// has to keep them in step by hand, as with "opacity-50 p-2" and "50". A left-out overflow is set
// to none.
InspectorSectionContext withOpacity(const std::string& oid, const std::string& classes,
    std::optional<std::string> opacity, std::optional<std::string> overflow = std::nullopt)
{
    return context(oid, classes, [&](auto& c) { c.visibility = { opacity, overflow }; });
}

TEST(VisibilitySectionModelTest, SeedsTheSliderFromReadableFiniteOpacities)
{
    struct Case {
        std::optional<std::string> opacity;
        double value;
        // The number shown drops the fraction while the slider keeps it: "12.5" puts the slider at
        // 12.5 and shows 12.
        int shown;
    };
    // No opacity means fully opaque, so the slider starts at 100. Bracketed values such as
    // "[0.35]" are not converted to 35; they fall back to 100 as well.
    const Case table[] = {
        { std::nullopt, 100, 100 },
        { "50", 50, 50 },
        { "0", 0, 0 },
        { "12.5", 12.5, 12 },
        { "[.5]", 100, 100 },
        { "[0.35]", 100, 100 },
        // Unreadable: never a NaN or an infinity on the slider or in the number.
        { "inf", 100, 100 },
        { "infinity", 100, 100 },
        { "nan", 100, 100 },
        { "1e999", 100, 100 },
        // Readable but outside the slider: clamped into its range.
        { "150", 100, 100 },
        { "-5", 0, 0 },
        { "99999999999999999999", 100, 100 },
    };
    for (const auto& test : table) {
        VisibilitySectionModel model;
        model.show(withOpacity("o1", "p-2", test.opacity));
        EXPECT_EQ(model.opacityValue(), test.value) << test.opacity.value_or("(none)");
        EXPECT_EQ(model.displayedOpacity(), test.shown) << test.opacity.value_or("(none)");
        EXPECT_FALSE(model.hasPendingMove());
        // Were seeding to count as a move, merely selecting an element with "[.5]" would overwrite
        // its class with the fallback of 100.
        EXPECT_EQ(model.release(), std::nullopt) << "seeding must not write";
    }
}

TEST(VisibilitySectionModelTest, OneWriteWhenTheSliderIsLetGo)
{
    struct Case {
        const char* name;
        const char* classes;
        std::optional<std::string> opacity;
        std::vector<double> moves;
        std::optional<std::string> expected; // none: nothing is sent
    };
    // The new class goes to the end of the list and replaces the old opacity class: "opacity-[.5]
    // p-2" moved to 80 gives "p-2 opacity-80". Full opacity is written as no class at all, and
    // 42.9 is cut to 42, not rounded to 43.
    const Case table[] = {
        { "dragged to full opacity removes the class", "opacity-50 p-2", "50", { 55, 80, 100 }, "p-2" },
        { "a drag across steps writes the last one", "p-2", std::nullopt, { 95, 90, 85 }, "p-2 opacity-85" },
        { "zero writes opacity-0", "p-2", std::nullopt, { 0 }, "p-2 opacity-0" },
        { "an unreadable opacity is replaced", "opacity-[.5] p-2", "[.5]", { 80 }, "p-2 opacity-80" },
        { "the whole-number part is written", "p-2", std::nullopt, { 42.9 }, "p-2 opacity-42" },
        { "back to full with no class sends nothing", "p-2", std::nullopt, { 90, 100 }, std::nullopt },
        { "values beyond the range are clamped", "p-2", std::nullopt, { -20 }, "p-2 opacity-0" },
    };
    for (const auto& test : table) {
        VisibilitySectionModel model;
        model.show(withOpacity("o1", test.classes, test.opacity));
        // No result is looked at between moves, because only the value at release counts: 95, 90,
        // 85 yields a single opacity-85.
        for (double value : test.moves)
            model.move(value);
        const auto result = model.release();
        if (test.expected)
            EXPECT_EQ(result, tokens(*test.expected)) << test.name;
        else
            EXPECT_EQ(result, std::nullopt) << test.name;
        EXPECT_FALSE(model.hasPendingMove());
        // The first release has used up the move, so letting go twice cannot send the same edit
        // again.
        EXPECT_EQ(model.release(), std::nullopt) << test.name << ": a second release writes again";
    }
}

// A NaN or an infinity is dropped rather than clamped: infinity does not become 100 as a move, it
// leaves no pending move at all.
TEST(VisibilitySectionModelTest, NonFiniteMovesAreIgnored)
{
    VisibilitySectionModel model;
    model.show(withOpacity("o1", "p-2", std::nullopt));
    model.move(std::numeric_limits<double>::quiet_NaN());
    model.move(std::numeric_limits<double>::infinity());
    EXPECT_EQ(model.opacityValue(), 100);
    EXPECT_FALSE(model.hasPendingMove());
}

TEST(VisibilitySectionModelTest, ReseedsForAnotherElementOrOpacityAndDropsAnUnreleasedMove)
{
    VisibilitySectionModel model;
    // The return value tells whether the slider was seeded anew; it is true for the first context
    // too.
    EXPECT_TRUE(model.show(withOpacity("a", "opacity-50", "50")));
    model.move(20);

    // A re-render of the same element with the same opacity keeps the move.
    EXPECT_FALSE(model.show(withOpacity("a", "opacity-50 p-2", "50")));
    // The class list did change here, from "opacity-50" to "opacity-50 p-2", so the decision to
    // reseed rests on the element and its opacity and not on the classes.
    EXPECT_EQ(model.opacityValue(), 20);
    EXPECT_TRUE(model.hasPendingMove());

    // Another element: its own opacity; the move never lands on it.
    EXPECT_TRUE(model.show(withOpacity("b", "p-4", std::nullopt)));
    EXPECT_EQ(model.opacityValue(), 100);
    EXPECT_EQ(model.release(), std::nullopt);

    // The opacity changed from elsewhere.
    EXPECT_TRUE(model.show(withOpacity("b", "p-4 opacity-30", "30")));
    EXPECT_EQ(model.opacityValue(), 30);
}

// The empty value stands for "Not Set" and takes the overflow class away. Picks do not build on
// each other: both start from the shown "overflow-hidden p-2", so the second still replaces
// overflow-hidden. With no overflow class to remove, the empty pick returns none instead of an
// unchanged list.
TEST(VisibilitySectionModelTest, OverflowMenu)
{
    const auto& picker = VisibilitySectionModel::overflowPicker();
    EXPECT_EQ(picker.identifier, "plivar.inspector.visibility.overflow");
    const std::vector<InspectorOptionChoice> expected {
        { "", "Not Set" }, { "auto", "Auto" }, { "hidden", "Hidden" }, { "visible", "Visible" }, { "scroll", "Scroll" }
    };
    EXPECT_EQ(picker.entries(), expected);

    VisibilitySectionModel hidden;
    hidden.show(withOpacity("o1", "overflow-hidden p-2", std::nullopt, "hidden"));
    EXPECT_EQ(hidden.pickOverflow(""), tokens("p-2"));
    EXPECT_EQ(hidden.pickOverflow("scroll"), tokens("p-2 overflow-scroll"));

    VisibilitySectionModel none;
    none.show(withOpacity("o1", "p-2", std::nullopt));
    EXPECT_EQ(none.pickOverflow(""), std::nullopt);
}

} // namespace
} // namespace plivar
