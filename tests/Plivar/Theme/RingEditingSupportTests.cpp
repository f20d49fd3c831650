/*
 * Checks how a list of utility classes is split into a ring width, a ring colour and a list of
 * ring classes kept as read-only, and how a width value turns back into a class. When several
 * classes compete for the width or the colour, the last one wins. Classes that aren't plain ring
 * utilities leave no trace in the result.
 */
#include "Plivar/Theme/RingEditingSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

TEST(RingEditingSupportTests, ParseSortsUtilitiesIntoWidthColourAndReadOnly)
{
    // Expected values are in the order width, width class, colour, colour class, read-only
    // classes. A bracketed number such as [3px] or [3] is read-only, but brackets that don't hold
    // a well-formed number, such as [5.px] or [px], count as a colour. So does ring-3, since 3
    // isn't among the known widths.
    const struct {
        std::vector<std::string> raw;
        RingInspectorState expected;
    } cases[] = {
        { { "ring", "ring-blue-500" }, { "DEFAULT", "ring", "blue-500", "ring-blue-500", {} } },
        { { "p-4", "ring-2", "ring-4" }, { "4", "ring-4", std::nullopt, std::nullopt, {} } },
        { { "ring-0", "ring" }, { "DEFAULT", "ring", std::nullopt, std::nullopt, {} } },
        { { "ring-inset", "ring-offset-2", "ring-offset-white", "ring-opacity-50", "ring-[3px]" },
            { std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                { "ring-inset", "ring-offset-2", "ring-offset-white", "ring-opacity-50", "ring-[3px]" } } },
        { { "ring-[0.5rem]", "ring-[-1px]", "ring-[ 2px ]", "ring-[.5em]", "ring-[3]" },
            { std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                { "ring-[0.5rem]", "ring-[-1px]", "ring-[ 2px ]", "ring-[.5em]", "ring-[3]" } } },
        { { "ring-[#2563eb]" }, { std::nullopt, std::nullopt, "[#2563eb]", "ring-[#2563eb]", {} } },
        { { "ring-[]" }, { std::nullopt, std::nullopt, "[]", "ring-[]", {} } },
        { { "ring-[5.px]" }, { std::nullopt, std::nullopt, "[5.px]", "ring-[5.px]", {} } },
        { { "ring-[px]" }, { std::nullopt, std::nullopt, "[px]", "ring-[px]", {} } },
        { { "ring-3" }, { std::nullopt, std::nullopt, "3", "ring-3", {} } },
        { { "ring-px" }, { std::nullopt, std::nullopt, "px", "ring-px", {} } },
        { { "ring-red-500", "ring-blue-500/40", "ring-8" }, { "8", "ring-8", "blue-500/40", "ring-blue-500/40", {} } },
        { { "ringed", "focus:ring-2", "bg-red-500" }, {} },
        { {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.raw));
        EXPECT_EQ(RingEditingSupport::parse(c.raw), c.expected);
    }
}

TEST(RingEditingSupportTests, WidthClass)
{
    EXPECT_EQ(RingEditingSupport::widthClass("8"), "ring-8");
    EXPECT_EQ(RingEditingSupport::widthClass("DEFAULT"), "ring");
    // An empty width gives no class, not a bare "ring-".
    EXPECT_FALSE(RingEditingSupport::widthClass("").has_value());
    // The width from parse can be passed straight in, even when it is absent.
    EXPECT_FALSE(RingEditingSupport::widthClass(RingEditingSupport::parse({}).widthValue).has_value());
}

} // namespace
} // namespace plivar
