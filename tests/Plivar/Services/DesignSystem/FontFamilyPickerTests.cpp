/*
 * Checks the two questions behind the font picker: which family a token's raw value stands for,
 * and which catalogue fonts to list for a search. The catalogue's current family links them. It
 * resolves values that name no family themselves, and it is left out of the list, with a separate
 * check for whether it matches the search.
 */
#include "Plivar/Services/DesignSystem/FontFamilyPicker.hpp"

#include "FontCatalogSample.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using design_system_test::catalog;

namespace F = FontFamilyPicker;

TEST(FontFamilyPickerTests, CurrentFontFamilySelection)
{
    // Neither catalogue offers any fonts; the selection looks only at the current family, present
    // in one and absent in the other.
    const auto withCurrent = catalog("Geist", {});
    const auto withoutCurrent = catalog(std::nullopt, {});
    const struct {
        const char* name;
        const char* raw;
        const GoogleFontCatalog* catalog;
        std::optional<std::string> expected;
    } cases[] = {
        { "a plain family", "Inter", nullptr, "Inter" },
        { "trimmed and unquoted", "  \"Open Sans\" ", &withCurrent, "Open Sans" },
        { "a stack before the catalogue", "\"Geist Sans\", ui-sans-serif, sans-serif", nullptr, "Geist Sans" },
        { "a stack through the catalogue", "var(--font-geist), sans-serif", &withCurrent, "Geist" },
        { "a variable before the catalogue", "var(--font-geist)", nullptr, "var(--font-geist)" },
        { "a variable through the catalogue", "var(--font-geist)", &withCurrent, "Geist" },
        { "no current family: first piece", "'Roboto', serif", &withoutCurrent, "Roboto" },
        { "empty pieces dropped", ",,Lato, serif", nullptr, "Lato" },
        { "a blank first piece", " , Lato", nullptr, std::nullopt },
        { "blank", "   ", nullptr, std::nullopt },
        { "blank with a catalogue", "", &withCurrent, "Geist" },
    };
    // A plain family wins over the catalogue. A stack, a variable or a blank takes the catalogue's
    // family if there is one, and otherwise a stack falls back to its first piece. Pieces are
    // dropped only when truly empty: ",,Lato, serif" gives Lato, while in " , Lato" the first
    // piece is a space, survives, and trims to nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(F::currentFontFamilySelection(c.raw, c.catalog), c.expected);
    }
}

TEST(FontFamilyPickerTests, FilteringLeavesTheCurrentFamilyOut)
{
    const auto fonts = catalog("Inter", { "Roboto", "Inter", "Roboto Mono", "Lato" });
    const auto families = [&](std::string_view search) {
        std::vector<std::string> result;
        for (const auto& option : F::filteredGoogleFonts(fonts, search))
            result.push_back(option.family);
        return result;
    };
    EXPECT_EQ(families(""), (std::vector<std::string> { "Roboto", "Roboto Mono", "Lato" }));
    EXPECT_EQ(families("  ROBOTO \n"), (std::vector<std::string> { "Roboto", "Roboto Mono" }));
    // Inter is the only match, but as the current family it is never listed.
    EXPECT_EQ(families("inter"), (std::vector<std::string> {}));
    EXPECT_EQ(F::filteredGoogleFonts(catalog(std::nullopt, { "Inter", "Lato" }), "").size(), 2u);

    // The family named exactly, then those that start with the search, then
    // the rest, each in catalogue order.
    const auto many = catalog(std::nullopt, { "Noto Sans Mono", "Roboto Mono", "Mono", "Monoton", "Lato" });
    std::vector<std::string> ranked;
    for (const auto& option : F::filteredGoogleFonts(many, " MONO"))
        ranked.push_back(option.family);
    EXPECT_EQ(ranked, (std::vector<std::string> { "Mono", "Monoton", "Noto Sans Mono", "Roboto Mono" }));

    // A blank search matches every family; otherwise the search is trimmed and compared without
    // regard to case.
    EXPECT_TRUE(F::currentFontMatchesSearch("Inter", " "));
    EXPECT_TRUE(F::currentFontMatchesSearch("Inter", " INT"));
    EXPECT_FALSE(F::currentFontMatchesSearch("Inter", "rob"));
}

} // namespace
} // namespace plivar
