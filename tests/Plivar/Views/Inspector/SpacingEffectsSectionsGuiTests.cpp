// The spacing and effects sections on screen for a sample element: what the
// menus show, what picks write, and that seeding never writes.

#include "Plivar/Views/Inspector/EffectsSection.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/SpacingSection.hpp"

#include "Fakes/FakeInspectorEditing.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"

#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

namespace plivar {
namespace {

using Tokens = std::vector<std::string>;
using Row = EffectsSectionModel::Row;

InspectorSectionContext sampleContext(std::string oid, Tokens raw)
{
    InspectorSectionContext context;
    context.oid = std::move(oid);
    context.classes.raw = std::move(raw);
    return context;
}

// "p-4 mt-2 ml-[13px] shadow-lg backdrop-blur rounded" as the engine parses it.
InspectorSectionContext cardContext()
{
    auto context = sampleContext("card", { "p-4", "mt-2", "ml-[13px]", "shadow-lg", "backdrop-blur", "rounded" });
    auto& spacing = context.classes.spacing;
    spacing.padding = SpacingSides { "4", "4", "4", "4" };
    spacing.margin.top = "2";
    spacing.margin.left = "[13px]";
    context.classes.effects.shadow = "lg";
    context.classes.effects.backdropBlur = "DEFAULT";
    return context;
}

class SpacingEffectsSectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!view_test::initDarkGtk())
            GTEST_SKIP() << testing_support::missingEnvironment("no display");
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(355, -1);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        column->set_margin_top(12);
        auto onEdit = [this](const Tokens& tokens) { edits.push_back(tokens); };
        spacing = Gtk::make_managed<SpacingSection>(InspectorSectionEnvironment { onEdit, editing });
        effects = Gtk::make_managed<EffectsSection>(InspectorSectionEnvironment { onEdit, editing });
        column->append(*spacing);
        column->append(*effects);
        window->set_child(*column);
        update(cardContext());
        ASSERT_TRUE(view_test::presentAndSettle(*window));
    }

    void update(const InspectorSectionContext& context)
    {
        spacing->update(context);
        effects->update(context);
    }

    InspectorOptionPicker& side(std::string_view prefix) { return *spacing->diagram().picker(prefix); }

    FakeInspectorEditing editing;
    std::vector<Tokens> edits;
    std::unique_ptr<Gtk::Window> window;
    SpacingSection* spacing = nullptr;
    EffectsSection* effects = nullptr;
};

TEST_F(SpacingEffectsSectionsTest, ShowsTheElementsValuesAndLooksRight)
{
    EXPECT_EQ(side("mt").shownValue(), "2");
    EXPECT_EQ(side("mb").shownValue(), "0");
    EXPECT_EQ(side("pt").shownValue(), "4");
    EXPECT_EQ(side("pr").shownValue(), "4");
    // An arbitrary value is off the scale: listed first, so it shows.
    EXPECT_EQ(side("ml").shownValue(), "[13px]");
    EXPECT_EQ(side("ml").choices().front().value, "[13px]");
    EXPECT_EQ(side("ml").choices().size(), 37u);
    EXPECT_EQ(effects->picker(Row::shadow).shownValue(), "lg");
    EXPECT_EQ(effects->picker(Row::blur).shownValue(), "");
    EXPECT_EQ(effects->picker(Row::backdropBlur).shownValue(), "DEFAULT");
    EXPECT_EQ(effects->picker(Row::shadow).get_name(), "plivar.inspector.effects.shadow");

    // Padding offers no "auto"; margin does.
    EXPECT_EQ(side("pl").choices().back().value, "96");
    EXPECT_EQ(side("ml").choices().back().value, "auto");

    const auto texts = view_test::shownLabelTexts(*window);
    for (const char* expected : { "Spacing", "Margin & Padding", "Effects", "Shadow", "Blur", "Backdrop Blur" })
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;

    // Every side menu lies inside the diagram.
    auto& diagram = spacing->diagram();
    for (const auto& slot : BoxModelDiagramModel::sideSlots) {
        const auto bounds = view_test::boundsIn(side(slot.prefix), diagram);
        EXPECT_GE(bounds.get_x(), 0) << slot.prefix;
        EXPECT_GE(bounds.get_y(), 0) << slot.prefix;
        EXPECT_LE(bounds.get_x() + bounds.get_width(), diagram.get_width()) << slot.prefix;
        EXPECT_LE(bounds.get_y() + bounds.get_height(), diagram.get_height()) << slot.prefix;
    }

    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-spacing-effects")));
    EXPECT_TRUE(edits.empty());
}

TEST_F(SpacingEffectsSectionsTest, PicksWriteOneUtility)
{
    side("pl").choose("8");
    side("pt").choose("0");
    side("mt").choose("0");
    side("ml").choose("8");
    effects->picker(Row::shadow).choose("DEFAULT");
    effects->picker(Row::backdropBlur).choose("");
    effects->picker(Row::blur).choose("none");
    const Tokens card { "p-4", "mt-2", "ml-[13px]", "shadow-lg", "backdrop-blur", "rounded" };
    const std::vector<Tokens> expected {
        { "p-4", "mt-2", "ml-[13px]", "shadow-lg", "backdrop-blur", "rounded", "pl-8" },
        // The top padding comes from p-4: the zero is written explicitly.
        { "p-4", "mt-2", "ml-[13px]", "shadow-lg", "backdrop-blur", "rounded", "pt-0" },
        { "p-4", "ml-[13px]", "shadow-lg", "backdrop-blur", "rounded" },
        { "p-4", "mt-2", "shadow-lg", "backdrop-blur", "rounded", "ml-8" },
        { "p-4", "mt-2", "ml-[13px]", "backdrop-blur", "rounded", "shadow" },
        { "p-4", "mt-2", "ml-[13px]", "shadow-lg", "rounded" },
        { "p-4", "mt-2", "ml-[13px]", "shadow-lg", "backdrop-blur", "rounded", "blur-none" },
    };
    EXPECT_EQ(edits, expected);
    // The sections never call the root object themselves.
    EXPECT_TRUE(editing.calls.empty());
}

TEST_F(SpacingEffectsSectionsTest, ReseedingFollowsTheElementAndNeverWrites)
{
    // Another element: every menu follows it, nothing is written.
    auto plain = sampleContext("plain", { "flex" });
    update(plain);
    ASSERT_TRUE(view_test::waitForFrames(*window));
    EXPECT_EQ(side("mt").shownValue(), "0");
    EXPECT_EQ(side("pt").shownValue(), "0");
    EXPECT_EQ(side("ml").shownValue(), "0");
    // The arbitrary entry went with the element that had it.
    EXPECT_EQ(side("ml").choices().size(), 36u);
    EXPECT_EQ(effects->picker(Row::shadow).shownValue(), "");
    EXPECT_TRUE(edits.empty());

    // A pick starts from the element shown now, not the earlier one.
    side("mb").choose("4");
    effects->picker(Row::shadow).choose("sm");
    EXPECT_EQ(edits, (std::vector<Tokens> { { "flex", "mb-4" }, { "flex", "shadow-sm" } }));

    // An arbitrary blur shows in its menu; picking replaces its utility.
    auto blurred = sampleContext("blurred", { "blur-[3px]" });
    blurred.classes.effects.blur = "[3px]";
    update(blurred);
    EXPECT_EQ(effects->picker(Row::blur).shownValue(), "[3px]");
    EXPECT_EQ(effects->picker(Row::blur).choices().at(1).label, "[3px]");
    effects->picker(Row::blur).choose("sm");
    EXPECT_EQ(edits.back(), (Tokens { "blur-sm" }));

    // Picking what changes nothing ("0" on an empty side, Not Set on nothing)
    // sends nothing.
    edits.clear();
    update(plain);
    side("mb").choose("0");
    effects->picker(Row::blur).choose("");
    side("mb").choose("4");
    side("mb").choose("0");
    EXPECT_EQ(edits, (std::vector<Tokens> { { "flex", "mb-4" } }));

    // A side whose value no utility of its own or shorthand sets: "0" has
    // nothing to write, and the menu goes back to the element's value.
    auto odd = sampleContext("odd", { "flex" });
    odd.classes.spacing.margin.bottom = "4";
    update(odd);
    edits.clear();
    side("mb").choose("0");
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(side("mb").shownValue(), "4");
}

} // namespace
} // namespace plivar
