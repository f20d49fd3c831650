/*
 * Exercises the model behind the border and ring controls: width, radius and ring menus, read-only
 * notices, and a colour editor for each of border and ring. Each test feeds an element to the
 * model through update, then calls it as the view would and compares the class list it returns.
 * Colour edits follow a cycle: openEditor sets up a draft, palette, OKLCH or colour panel input
 * changes it, and applying, promoting, cancelling or switching to another element ends it. The
 * fake panel stands in for the colour dialog, so a pick travels through the controller into the
 * model's draft.
 */
#include "Plivar/Services/Inspector/BordersSectionModel.hpp"

#include "Fakes/FakeColorPanel.hpp"
#include "Plivar/Theme/ColorClassFunctions.hpp"
#include "Plivar/Theme/TailwindColorMap.hpp"
#include "Plivar/Theme/TestManifests.hpp"
#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using section_test::labels;
using test::makeManifest;
using Tokens = std::vector<std::string>;
using Editor = BordersSectionModel::ColorEditor;

// An unknown family or shade turns into a default RGBA instead of stopping the test, so a misspelt
// name shows up as a failed comparison.
RGBA palette(std::string_view family, int shade)
{
    return TailwindColorMap::color(family, shade).value_or(RGBA {});
}

// The class text and the parsed border values are given separately and nothing here derives one
// from the other, so a case must keep them in step. Tests that need a different element set
// another oid.
struct Element {
    std::string oid = "oid-1";
    std::string classes;
    BorderClasses borders;
    std::optional<DesignSystemManifest> manifest;
};

InspectorSectionContext contextFor(const Element& element)
{
    // The parsed borders are overwritten even when the element leaves them at their defaults, so
    // the model sees exactly what the test case states.
    auto made = section_test::context(element.oid, element.classes);
    made.classes.borders = element.borders;
    made.designSystemManifest = element.manifest;
    return made;
}

class BordersSectionModelTest : public testing::Test {
protected:
    BordersSectionModel& show(const Element& element)
    {
        model.update(contextFor(element));
        return model;
    }

    // Declaration order matters: the controller is built on the panel and the model on the
    // controller, and they are destroyed in reverse.
    FakeColorPanel panel;
    InspectorColorPanelController controller { panel };
    BordersSectionModel model { controller };
};

TEST_F(BordersSectionModelTest, MenuEntries)
{
    // Each label reads value=title. The empty value stands for Not Set, and it is also what the
    // shown getters return when the element has no such class.
    EXPECT_EQ(labels(BordersSectionModel::widthChoices()), (Tokens { "=Not Set", "0=0", "1=1", "2=2", "4=4", "8=8" }));
    EXPECT_EQ(labels(BordersSectionModel::radiusChoices()),
        (Tokens { "=Not Set", "DEFAULT=Default", "none=None", "sm=SM", "md=MD", "lg=LG", "xl=XL", "2xl=2XL",
            "full=Full" }));
    EXPECT_EQ(labels(BordersSectionModel::ringWidthChoices()),
        (Tokens { "=Not Set", "DEFAULT=Default", "0=0", "1=1", "2=2", "4=4", "8=8" }));
}

// Each row: the element, the menu, the value chosen, what the panel is handed.
TEST_F(BordersSectionModelTest, MenuPicks)
{
    enum class Menu { width, radius, ring };
    // The old class is dropped and the new one goes to the end, so "border p-4" set to 2 gives
    // "p-4 border-2". Border width 1 is written as bare "border", and 0 just removes the class,
    // whereas ring 0 is written out as "ring-0". A visible ring without a colour also gets one:
    // the border's colour if there is one, otherwise "ring-ring/50".
    const struct {
        const char* name;
        Element element;
        Menu menu;
        const char* shown;
        const char* chosen;
        Tokens expected;
    } cases[] = {
        { "bare border to 2", { .classes = "border p-4", .borders = { .width = "1" } }, Menu::width, "1", "2",
            { "p-4", "border-2" } },
        { "bare border to Not Set", { .classes = "border p-4", .borders = { .width = "1" } }, Menu::width, "1", "",
            { "p-4" } },
        { "bare border to 0", { .classes = "border p-4", .borders = { .width = "1" } }, Menu::width, "1", "0",
            { "p-4" } },
        { "bare border to 1 moves it", { .classes = "border p-4", .borders = { .width = "1" } }, Menu::width, "1",
            "1", { "p-4", "border" } },
        { "no width to 4", { .classes = "p-4" }, Menu::width, "", "4", { "p-4", "border-4" } },
        { "bare rounded to lg", { .classes = "rounded p-4", .borders = { .radius = "DEFAULT" } }, Menu::radius,
            "DEFAULT", "lg", { "p-4", "rounded-lg" } },
        { "none writes rounded-none", { .classes = "p-4" }, Menu::radius, "", "none", { "p-4", "rounded-none" } },
        { "ring width adds the border colour",
            { .classes = "border-blue-500 ring-2", .borders = { .color = "blue-500" } }, Menu::ring, "2", "4",
            { "border-blue-500", "ring-4", "ring-blue-500" } },
        { "an existing ring colour stays", { .classes = "ring-2 ring-red-500" }, Menu::ring, "2", "4",
            { "ring-red-500", "ring-4" } },
        { "ring to 0 adds no colour", { .classes = "ring" }, Menu::ring, "DEFAULT", "0", { "ring-0" } },
        { "ring to 8 adds the default colour", { .classes = "ring" }, Menu::ring, "DEFAULT", "8",
            { "ring-8", "ring-ring/50" } },
        { "ring to Not Set removes only the width", { .classes = "ring-2 ring-red-500" }, Menu::ring, "2", "",
            { "ring-red-500" } },
        { "a bracketed ring width is not a width", { .classes = "ring-[3px]" }, Menu::ring, "", "2",
            { "ring-[3px]", "ring-2", "ring-ring/50" } },
        { "an empty border colour gives the default ring colour",
            { .classes = "p-4", .borders = { .color = "" } }, Menu::ring, "", "DEFAULT", { "p-4", "ring", "ring-ring/50" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.element);
        switch (c.menu) {
        case Menu::width:
            EXPECT_EQ(model.shownWidth(), c.shown);
            EXPECT_EQ(model.pickWidth(c.chosen), c.expected);
            break;
        case Menu::radius:
            EXPECT_EQ(model.shownRadius(), c.shown);
            EXPECT_EQ(model.pickRadius(c.chosen), c.expected);
            break;
        // The ring cases set no ring value in the parsed borders, so the shown width has to come
        // from the class text.
        case Menu::ring:
            EXPECT_EQ(model.shownRingWidth(), c.shown);
            EXPECT_EQ(model.pickRingWidth(c.chosen), c.expected);
            break;
        }
    }
}

TEST_F(BordersSectionModelTest, NoticesAndRemoveButtons)
{
    // The colour class appears twice on purpose: removing the colour must take out both copies and
    // leave the width, side and offset classes in their order. The ring has no colour class, so
    // there is nothing to remove and no list is returned.
    show({ .classes = "border border-t-2 ring-offset-2 border-red-500 border-red-500",
        .borders = { .width = "1", .color = "red-500" } });
    EXPECT_EQ(model.borderUtilitiesNotice()->title, "Border utilities Is Read-Only");
    EXPECT_EQ(model.ringNotice()->title, "Ring utilities Is Read-Only");
    EXPECT_EQ(model.removingColor(Editor::border), (Tokens { "border", "border-t-2", "ring-offset-2" }));
    EXPECT_FALSE(model.removingColor(Editor::ring));
    EXPECT_FALSE(model.colorNotice(Editor::border));

    // A var() colour cannot be edited, but it can still be removed, as the ring shows below. It
    // raises the colour notice and leaves the ring utilities notice unset.
    show({ .classes = "border-dashed border-[var(--x)] ring-[var(--y)]", .borders = { .color = "[var(--x)]" } });
    EXPECT_TRUE(model.borderUtilitiesNotice());
    EXPECT_FALSE(model.ringNotice());
    EXPECT_EQ(model.colorNotice(Editor::border),
        (EditorCapabilityMessage { "Border color Is Not Editable", "Only solid literal border colors are editable here.",
            EditorCapabilityTone::unsupported }));
    EXPECT_EQ(model.colorNotice(Editor::ring)->title, "Ring color Is Not Editable");
    EXPECT_FALSE(model.colorIsEditable(Editor::border));
    EXPECT_EQ(model.removingColor(Editor::ring), (Tokens { "border-dashed", "border-[var(--x)]" }));

    // An empty border colour differs from a missing one: the border row shows empty text, while
    // the ring, with no colour class at all, shows "No Color". An absent ring colour is still
    // editable, so that one can be added.
    show({ .classes = "p-4", .borders = { .color = "" } });
    EXPECT_FALSE(model.removingColor(Editor::border));
    EXPECT_EQ(model.valueText(Editor::border), "");
    EXPECT_EQ(model.valueText(Editor::ring), "No Color");
    EXPECT_TRUE(model.colorIsEditable(Editor::ring));
}

TEST_F(BordersSectionModelTest, BorderEditorPalettePickSaveAndCancel)
{
    show({ .classes = "p-4 border-red-500", .borders = { .color = "red-500" } });
    model.openEditor(Editor::border);
    // Held by reference, so the checks after cancelling and applying read the current state and
    // not a copy from this point.
    const auto& state = model.editorState(Editor::border);
    EXPECT_TRUE(state.shown);
    ASSERT_EQ(model.editorBadges(Editor::border).size(), 1u);
    EXPECT_EQ(model.editorBadges(Editor::border)[0].title, "Hex");
    EXPECT_EQ(model.editorWidth(Editor::border), 320);
    EXPECT_FALSE(model.hasPendingChange(Editor::border));
    EXPECT_EQ(model.swatchColor(Editor::border), palette("red", 500));

    model.applyPaletteSelection(Editor::border, "blue-600");
    EXPECT_TRUE(model.hasPendingChange(Editor::border));
    EXPECT_EQ(model.valueText(Editor::border), "blue-600");
    EXPECT_EQ(model.swatchColor(Editor::border), palette("blue", 600));

    // Dismissed: the row keeps showing the draft until the next opening.
    model.editorClosed(Editor::border);
    EXPECT_EQ(model.valueText(Editor::border), "blue-600");
    model.openEditor(Editor::border);
    EXPECT_EQ(model.valueText(Editor::border), "red-500");

    // Unlike a dismissal, cancelling puts the draft back to the element's own class at once.
    model.applyPaletteSelection(Editor::border, "blue-600");
    model.cancelEditor(Editor::border);
    EXPECT_FALSE(state.shown);
    EXPECT_EQ(state.draftClass, "border-red-500");

    model.openEditor(Editor::border);
    model.applyPaletteSelection(Editor::border, "blue-600");
    EXPECT_EQ(model.applyColorEdit(Editor::border), (Tokens { "p-4", "border-blue-600" }));
    EXPECT_FALSE(state.shown);
}

TEST_F(BordersSectionModelTest, NoBorderColourGetsOne)
{
    // With no colour to start from, the editor opens on the system gray. That placeholder is no
    // pending change, so applying it returns nothing until a colour is picked.
    show({ .classes = "border" });
    model.openEditor(Editor::border);
    ASSERT_EQ(model.editorBadges(Editor::border).size(), 1u);
    EXPECT_EQ(model.editorBadges(Editor::border)[0].title, "Utility");
    EXPECT_EQ(model.editorState(Editor::border).color, BordersSectionModel::kSystemGray);
    EXPECT_FALSE(model.hasPendingChange(Editor::border));
    EXPECT_FALSE(model.applyColorEdit(Editor::border));
    model.applyPaletteSelection(Editor::border, "white");
    EXPECT_EQ(model.applyColorEdit(Editor::border), (Tokens { "border", "border-white" }));
}

TEST_F(BordersSectionModelTest, OKLCHLiteralBorder)
{
    show({ .classes = "border border-[oklch(0.7_0.3_150)]", .borders = { .width = "1", .color = "[oklch(0.7_0.3_150)]" } });
    model.openEditor(Editor::border);
    EXPECT_EQ(model.editorWidth(Editor::border), 352);
    // The literal gives no alpha, so it reads as 1. Underscores stand for the spaces that a class
    // name cannot hold.
    EXPECT_EQ(*model.editorState(Editor::border).components, (DesignTokenOKLCHComponents { 0.7, 0.3, 150, 1 }));
    model.updateOKLCHComponents(Editor::border, { 0.5, 0.3, 150, 1 });
    EXPECT_EQ(model.editorState(Editor::border).draftClass, "border-[oklch(0.5_0.3_150)]");
    model.resetOKLCHToOriginal(Editor::border);
    EXPECT_FALSE(model.hasPendingChange(Editor::border));

    // Four decimals in the lightness show that a reset brings back the original class text. Text
    // rebuilt with fewer digits would differ from "0.6234" and count as a change.
    show({ .oid = "oid-2", .classes = "border-[oklch(0.6234_0.1_20)]", .borders = { .color = "[oklch(0.6234_0.1_20)]" } });
    model.openEditor(Editor::border);
    model.updateOKLCHComponents(Editor::border, { 0.5, 0.1, 20, 1 });
    model.resetOKLCHToOriginal(Editor::border);
    EXPECT_EQ(model.editorState(Editor::border).draftClass, "border-[oklch(0.6234_0.1_20)]");
    EXPECT_FALSE(model.hasPendingChange(Editor::border));
}

TEST_F(BordersSectionModelTest, RingEditorWritesRingClasses)
{
    show({ .classes = "ring-2 ring-red-500" });
    model.openEditor(Editor::ring);
    // Picking the colour the element already has yields the same class, so nothing is pending.
    model.applyPaletteSelection(Editor::ring, "red-500");
    EXPECT_FALSE(model.hasPendingChange(Editor::ring));
    model.openColorPanel(Editor::ring, {});
    EXPECT_EQ(panel.shownColors.back(), palette("red", 500));
    // The channels 0x12, 0x34 and 0x56 over 255 come back as the hex digits of "#123456".
    panel.pick({ 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1 });
    EXPECT_EQ(model.editorState(Editor::ring).draftClass, "ring-[#123456]");
    EXPECT_EQ(model.editorBadges(Editor::ring)[0].title, "Hex");
    EXPECT_EQ(model.applyColorEdit(Editor::ring), (Tokens { "ring-2", "ring-[#123456]" }));
}

// A Tailwind CSS 3 project names its colours in its config: the rows show and
// edit them as palette colours, though the project has no tokens.
TEST_F(BordersSectionModelTest, Tailwind3ConfigColoursShowAndEdit)
{
    const auto brand500 = ColorClassFunctions::parseCSSColor("#3b82f6").value();
    const auto brand700 = ColorClassFunctions::parseCSSColor("#1d4ed8").value();
    show({ .classes = "border border-brand-500/50 ring-2 ring-brand-700",
        .borders = { .width = "1", .color = "brand-500/50" }, .manifest = test::tailwind3Manifest() });
    for (const auto editor : { Editor::border, Editor::ring }) {
        EXPECT_FALSE(model.colorNotice(editor));
        EXPECT_TRUE(model.colorIsEditable(editor));
    }
    // The /50 suffix becomes an alpha of 0.5 on top of the config colour.
    EXPECT_EQ(model.swatchColor(Editor::border), brand500.withAlpha(0.5));
    EXPECT_EQ(model.swatchColor(Editor::ring), brand700);

    model.openEditor(Editor::ring);
    EXPECT_FALSE(model.hasPendingChange(Editor::ring));
    model.openColorPanel(Editor::ring, {});
    EXPECT_EQ(panel.shownColors.back(), brand700);
    panel.pick({ 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1 });
    // Only the ring's colour class is replaced. The border's brand class passes through unchanged.
    EXPECT_EQ(model.applyColorEdit(Editor::ring), (Tokens { "border", "border-brand-500/50", "ring-2", "ring-[#123456]" }));

    // A name the config does not give stays out of reach, as before.
    show({ .oid = "oid-2", .classes = "border-brand-900", .borders = { .color = "brand-900" },
        .manifest = test::tailwind3Manifest() });
    EXPECT_FALSE(model.colorIsEditable(Editor::border));
    EXPECT_FALSE(model.swatchColor(Editor::border));
}

TEST_F(BordersSectionModelTest, OnlyTheLeadingPrefixIsRewrittenOrStripped)
{
    // Both token names contain a utility prefix themselves. Taking "ring-" out of
    // "ring-focus-ring-color" everywhere would leave "focus-color", which matches no token, so
    // only the first prefix may go.
    const auto manifest = makeManifest({ {
        { .id = "subtle", .name = "border-subtle", .value = "#cccccc", .editable = true },
        { .id = "focus", .name = "focus-ring-color", .value = "#3366ff", .editable = true },
    } });
    show({ .classes = "ring-2 ring-border-subtle", .manifest = manifest });
    model.openEditor(Editor::ring);
    EXPECT_EQ(model.valueText(Editor::ring), "border-subtle");
    // Unchanged: the rules give "border-border-subtle", which is the ring's
    // own class again.
    model.updateEditorSelection(Editor::ring, { 0xcc / 255.0, 0xcc / 255.0, 0xcc / 255.0, 1 });
    EXPECT_EQ(model.editorState(Editor::ring).draftClass, "ring-border-subtle");
    EXPECT_FALSE(model.hasPendingChange(Editor::ring));
    EXPECT_EQ(model.swatchColor(Editor::ring), (RGBA { 0xcc / 255.0, 0xcc / 255.0, 0xcc / 255.0, 1 }));

    show({ .oid = "oid-2", .classes = "ring ring-focus-ring-color", .manifest = manifest });
    model.openEditor(Editor::ring);
    EXPECT_EQ(model.valueText(Editor::ring), "focus-ring-color");
    // Finding the token shows that its full name survived the stripping.
    EXPECT_TRUE(model.promotionToken(Editor::ring));
}

TEST_F(BordersSectionModelTest, RingPromotionWritesTheTokenOnly)
{
    const auto manifest = makeManifest({ { { .id = "ring-token", .name = "ring", .value = "oklch(70% 0.1 250)",
        .editable = true } } });
    show({ .classes = "ring-2 ring-ring/50", .manifest = manifest });
    model.openEditor(Editor::ring);
    ASSERT_TRUE(model.promotionToken(Editor::ring));
    // The draft still equals the token's colour, so there is nothing to promote.
    EXPECT_FALSE(model.applyColorPromotion(Editor::ring));
    const auto components = *model.editorState(Editor::ring).components;
    // Lightness, chroma and hue come from the token, but the alpha comes from the utility's /50.
    EXPECT_EQ(components.alpha, 0.5);
    model.updateOKLCHComponents(Editor::ring, { 0.6, 0.1, 250, 0.5 });
    EXPECT_TRUE(model.hasPendingChange(Editor::ring));
    // The utility's /50 is not written into the token.
    EXPECT_EQ(model.applyColorPromotion(Editor::ring), (PromotedColorEdit { "ring-token", "oklch(60% 0.1 250)" }));
    EXPECT_FALSE(model.editorState(Editor::ring).shown);
}

TEST_F(BordersSectionModelTest, EditorsResetForAnotherElement)
{
    show({ .classes = "border-red-500", .borders = { .color = "red-500" } });
    model.openEditor(Editor::border);
    int picks = 0;
    model.openColorPanel(Editor::border, [&] { ++picks; });
    panel.pick({ 0, 0, 1, 1 });
    EXPECT_EQ(picks, 1);
    // Only the oid differs here, so the identity alone must close the editor and clear its draft.
    // It must also cut the tie to the open panel: the later pick leaves the count at 1. Calling
    // update directly gives access to its result, which show discards.
    EXPECT_TRUE(model.update(contextFor({ .oid = "oid-2", .classes = "border-red-500", .borders = { .color = "red-500" } })));
    EXPECT_FALSE(model.editorState(Editor::border).shown);
    EXPECT_FALSE(model.editorState(Editor::border).draftClass);
    panel.pick({ 0, 1, 0, 1 });
    EXPECT_EQ(picks, 1);
}

} // namespace
} // namespace plivar
