/*
 * Checks the class edits and the geometry behind a box model diagram. A pick takes the element's
 * class list, one side, that side's current value and the chosen value, and yields either a new
 * class list or nothing to send. Sides are looked up in B::sideSlots by their class prefix, such
 * as "mt", by the pick cases as well as the geometry checks. The other tests cover the values a
 * menu offers for margin and padding and the text shown for an unset side.
 */
#include "Plivar/Services/Inspector/BoxModelDiagramModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace plivar {
namespace {

namespace B = BoxModelDiagramModel;
using Tokens = std::vector<std::string>;

// Returns a reference into B::sideSlots, so the loop below has to bind its entry by reference: a
// reference to a copy would dangle. An unknown prefix throws, which makes a typo in a test case
// fail instead of testing the wrong side.
const B::SideSlot& slot(std::string_view prefix)
{
    for (const auto& entry : B::sideSlots) {
        if (entry.prefix == prefix)
            return entry;
    }
    throw std::logic_error("no such side");
}

TEST(BoxModelDiagramModelTest, PickRules)
{
    struct Case {
        const char* name;
        Tokens raw;
        const char* prefix;
        // The side's current value, wherever it comes from: "4" for "pt" may stem from pt-4 or
        // from the shorthand p-4. It is empty when no class sets the side.
        std::optional<std::string> value;
        const char* picked;
        // An empty list is a real edit that leaves the element without classes, as when mt-3 is
        // removed; it must not be confused with none.
        std::optional<Tokens> expected; // none: nothing is sent
    };
    // The side's own class goes first, then the rest of the list decides whether a zero must be
    // written. With p-4 and pt-8, removing pt-8 would bring back the 4 of p-4, so pt-0 is
    // appended. With px-0 and p-4 the axis class already gives the left side 0, so there is
    // nothing to do.
    const Case cases[] = {
        { "empty side, pick 4 appends", { "flex" }, "mt", std::nullopt, "4", Tokens { "flex", "mt-4" } },
        { "pick 0 removes the side's own utility", { "pl-4", "flex" }, "pl", "4", "0", Tokens { "flex" } },
        { "pick replaces and appends at the end", { "pl-4", "flex" }, "pl", "4", "8", Tokens { "flex", "pl-8" } },
        { "duplicates of the old class all go", { "mb-2", "x", "mb-2" }, "mb", "2", "6", Tokens { "x", "mb-6" } },
        { "arbitrary value is still the old class", { "ml-[13px]", "p-2" }, "ml", "[13px]", "8",
          Tokens { "p-2", "ml-8" } },
        { "px writes the px utility", {}, "pl", std::nullopt, "px", Tokens { "pl-px" } },
        { "auto on a margin side", { "w-10" }, "mr", std::nullopt, "auto", Tokens { "w-10", "mr-auto" } },
        // The side's value comes from a shorthand: removing nothing would
        // leave it at 4, so the zero is written.
        { "0 under an all-sides shorthand", { "p-4", "flex" }, "pt", "4", "0", Tokens { "p-4", "flex", "pt-0" } },
        { "0 under an axis shorthand", { "my-2" }, "mb", "2", "0", Tokens { "my-2", "mb-0" } },
        { "0 on a side shadowing a shorthand", { "p-4", "pt-8" }, "pt", "8", "0", Tokens { "p-4", "pt-0" } },
        { "axis wins over all sides", { "px-0", "p-4" }, "pl", "0", "0", std::nullopt },
        { "axis of the other direction does not count", { "px-4" }, "pt", std::nullopt, "0", std::nullopt },
        { "variants are not shorthands", { "md:p-4", "pt-2" }, "pt", "2", "0", Tokens { "md:p-4" } },
        { "margin shorthand does not set padding", { "m-4", "pt-2" }, "pt", "2", "0", Tokens { "m-4" } },
        { "0 on an empty side changes nothing", { "flex" }, "mt", std::nullopt, "0", std::nullopt },
        { "empty pick behaves like 0", { "mt-3" }, "mt", "3", "", Tokens {} },
        { "same value already last changes nothing", { "flex", "mt-4" }, "mt", "4", "4", std::nullopt },
    };
    for (const auto& c : cases) {
        // The lists are compared in order, so this also checks that the new class lands at the end
        // and the others keep their places.
        EXPECT_EQ(B::pick(c.raw, slot(c.prefix), c.value, c.picked), c.expected) << c.name;
    }
}

TEST(BoxModelDiagramModelTest, MenusOfferTheScaleButPaddingHasNoAuto)
{
    EXPECT_EQ(B::SPACING_SCALE.front(), "0");
    EXPECT_EQ(B::SPACING_SCALE.back(), "auto");

    const auto margin = B::menuValues(B::Band::margin);
    EXPECT_EQ(margin, Tokens(B::SPACING_SCALE.begin(), B::SPACING_SCALE.end()));

    // CSS has no auto padding, so this menu leaves out the last entry of the scale and ends at
    // "96".
    const auto padding = B::menuValues(B::Band::padding);
    EXPECT_EQ(padding.size(), 35u);
    EXPECT_EQ(std::count(padding.begin(), padding.end(), "auto"), 0);
    EXPECT_EQ(padding.back(), "96");
}

TEST(BoxModelDiagramModelTest, ShownValueIsZeroForAnEmptySide)
{
    // Two sides are set and the rest stay empty. Set values come back as they stand, brackets
    // included; an empty side reads as "0".
    SpacingClasses spacing;
    spacing.margin.left = "[13px]";
    spacing.padding.bottom = "px";
    EXPECT_EQ(B::shownValue(B::sideValue(spacing, B::Band::margin, B::Side::top)), "0");
    EXPECT_EQ(B::shownValue(B::sideValue(spacing, B::Band::margin, B::Side::left)), "[13px]");
    EXPECT_EQ(B::shownValue(B::sideValue(spacing, B::Band::padding, B::Side::bottom)), "px");
    EXPECT_EQ(B::shownValue(B::sideValue(spacing, B::Band::padding, B::Side::top)), "0");
}

TEST(BoxModelDiagramModelTest, SideMenusSitInsideTheirBands)
{
    // Each band lies between the outer and the inner box.
    for (const auto& entry : B::sideSlots) {
        // The margin band runs from the margin box in to the padding box, the padding band from
        // the padding box in to the content box.
        const auto& outer = entry.band == B::Band::margin ? B::marginBox.rect : B::paddingBox.rect;
        const auto& inner = entry.band == B::Band::margin ? B::paddingBox.rect : B::contentBox.rect;
        EXPECT_GE(entry.rect.x, outer.x) << entry.prefix;
        EXPECT_GE(entry.rect.y, outer.y) << entry.prefix;
        EXPECT_LE(entry.rect.x + entry.rect.width, outer.x + outer.width) << entry.prefix;
        EXPECT_LE(entry.rect.y + entry.rect.height, outer.y + outer.height) << entry.prefix;
        // True if the whole slot fits in the inner box. A slot that merely overlaps that box still
        // passes.
        const bool insideInner = entry.rect.x >= inner.x && entry.rect.y >= inner.y
            && entry.rect.x + entry.rect.width <= inner.x + inner.width
            && entry.rect.y + entry.rect.height <= inner.y + inner.height;
        EXPECT_FALSE(insideInner) << entry.prefix;
    }
    EXPECT_EQ(slot("mt").rect.centerX(), 154);
    // 29.75 has an exact binary form, so plain equality works here.
    EXPECT_EQ(slot("ml").rect.centerX(), 29.75);
    EXPECT_EQ(slot("pb").rect.centerY(), 137);
}

} // namespace
} // namespace plivar
