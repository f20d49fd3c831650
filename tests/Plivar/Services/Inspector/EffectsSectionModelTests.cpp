/*
 * Pins how the three effect rows turn a stored value into class names and back into an edited
 * class list. An option value such as "2xl" is joined to its row's prefix by fullClass, and pick
 * uses the current value to drop the old class and append the new one. An empty optional means no
 * value on the way in and no change to send on the way out. The tests call free functions on
 * literal data, so they share no state and can run in any order.
 */
#include "Plivar/Services/Inspector/EffectsSectionModel.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

namespace E = EffectsSectionModel;
using Tokens = std::vector<std::string>;
using Row = E::Row;

// Keeps the order of the options, so the comparisons below fail on a reordered list as well as on
// a wrong label.
std::vector<std::string> labels(Row row)
{
    std::vector<std::string> result;
    for (const auto& choice : E::options(row))
        result.push_back(choice.label);
    return result;
}

std::vector<std::string> values(Row row)
{
    std::vector<std::string> result;
    for (const auto& choice : E::options(row))
        result.push_back(choice.value);
    return result;
}

TEST(EffectsSectionModelTest, OptionListsAndTheirLabels)
{
    EXPECT_EQ(values(Row::shadow), (Tokens { "none", "sm", "DEFAULT", "md", "lg", "xl", "2xl", "inner" }));
    EXPECT_EQ(labels(Row::shadow), (Tokens { "None", "SM", "Default", "MD", "LG", "XL", "2XL", "Inner" }));
    EXPECT_EQ(values(Row::blur), (Tokens { "none", "sm", "DEFAULT", "md", "lg", "xl", "2xl", "3xl" }));
    EXPECT_EQ(labels(Row::blur), (Tokens { "None", "SM", "Default", "MD", "LG", "XL", "2XL", "3XL" }));
    // Compares whole option entries, so values and labels must both match those of the blur row.
    EXPECT_EQ(E::options(Row::backdropBlur), E::options(Row::blur));
}

TEST(EffectsSectionModelTest, FullClassOfAValue)
{
    // No value yields no class, whereas "DEFAULT" yields the bare prefix with no dash or suffix.
    EXPECT_EQ(E::fullClass(std::nullopt, "shadow"), std::nullopt);
    EXPECT_EQ(E::fullClass("DEFAULT", "shadow"), "shadow");
    EXPECT_EQ(E::fullClass("DEFAULT", "backdrop-blur"), "backdrop-blur");
    EXPECT_EQ(E::fullClass("2xl", "shadow"), "shadow-2xl");
    EXPECT_EQ(E::fullClass("[3px]", "blur"), "blur-[3px]");
}

TEST(EffectsSectionModelTest, PickRules)
{
    struct Case {
        const char* name;
        Tokens raw;
        Row row;
        std::optional<std::string> current;
        const char* picked;
        std::optional<Tokens> expected; // none: nothing is sent
    };
    // The new class goes to the end instead of taking the old one's place: { "shadow", "p-2" }
    // with "lg" picked becomes { "p-2", "shadow-lg" }. An empty pick only removes, while "none" is
    // a real value that adds "shadow-none".
    const Case cases[] = {
        { "Default shadow replaced by lg", { "shadow", "p-2" }, Row::shadow, "DEFAULT", "lg", Tokens { "p-2", "shadow-lg" } },
        { "Default blur added", { "p-2" }, Row::blur, std::nullopt, "DEFAULT", Tokens { "p-2", "blur" } },
        { "Not Set removes", { "backdrop-blur-2xl", "p-2" }, Row::backdropBlur, "2xl", "", Tokens { "p-2" } },
        { "none writes the explicit utility", {}, Row::shadow, std::nullopt, "none", Tokens { "shadow-none" } },
        { "arbitrary old value is removed", { "blur-[3px]" }, Row::blur, "[3px]", "sm", Tokens { "blur-sm" } },
        { "backdrop prefix is whole", { "blur-sm" }, Row::backdropBlur, std::nullopt, "md",
          Tokens { "blur-sm", "backdrop-blur-md" } },
        { "Not Set on nothing sends nothing", { "p-2" }, Row::shadow, std::nullopt, "", std::nullopt },
        { "same value already last sends nothing", { "p-2", "shadow-lg" }, Row::shadow, "lg", "lg", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(E::pick(c.raw, c.row, c.current, c.picked), c.expected) << c.name;
}

TEST(EffectsSectionModelTest, RowsInOrderWithIdentifiers)
{
    // Asserted, not just expected, because the indexing below would read out of range on a shorter
    // list.
    ASSERT_EQ(E::rows.size(), 3u);
    EXPECT_EQ(E::rows[0].label, "Shadow");
    EXPECT_EQ(E::rows[1].label, "Blur");
    EXPECT_EQ(E::rows[2].label, "Backdrop Blur");
    EXPECT_EQ(E::rows[2].identifier, "plivar.inspector.effects.backdrop-blur");
    EffectsClasses effects { .shadow = "xl", .blur = std::nullopt, .backdropBlur = "DEFAULT" };
    EXPECT_EQ(E::currentValue(effects, Row::shadow), "xl");
    EXPECT_EQ(E::currentValue(effects, Row::blur), std::nullopt);
    EXPECT_EQ(E::currentValue(effects, Row::backdropBlur), "DEFAULT");
}

} // namespace
} // namespace plivar
