/*
 * Exercises the inspector's small widgets against real GTK: which value they show, when they
 * report a pick, what size they take and how a confirmation is cancelled. The fixture makes a
 * fresh window with one vertical column for each test. Tests that measure or click append their
 * widgets to that column, present the window and wait for frames before they look at the result.
 * The picker test needs no layout, so it drives the widgets directly and never presents the
 * window.
 */
#include "Plivar/Views/Inspector/EditPromotionSection.hpp"
#include "Plivar/Views/Inspector/InspectorColorSwatch.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"
#include "Plivar/Views/Inspector/InspectorSegmentedPicker.hpp"
#include "Plivar/Views/Inspector/InspectorValueField.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"

#include <memory>
#include <string>
#include <vector>

namespace plivar {
namespace {

using namespace view_test;

class InspectorBuildingBlocksGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        window = std::make_unique<Gtk::Window>();
        // A height of -1 leaves the window as tall as its content asks for.
        window->set_default_size(355, -1);
        column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        column->set_margin_top(10);
        window->set_child(*column);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at the display check, and no window exists then.
        if (window)
            window->destroy();
    }

    std::unique_ptr<Gtk::Window> window;
    // Managed by the window that holds it, so it must not be used once TearDown has destroyed the
    // window.
    Gtk::Box* column = nullptr;
};

// Four choices: "Not Set", then the three scale steps. The picker test measures the menu against
// this size: 4 items for a listed value, 5 while a value off the list is shown.
std::vector<InspectorOptionChoice> shadowChoices()
{
    std::vector<InspectorOptionChoice> choices { notSetInspectorChoice() };
    for (auto& choice : inspectorChoices({ "sm", "DEFAULT", "md" }, InspectorOptionLabelStyle::sizeScale))
        choices.push_back(choice);
    return choices;
}

TEST_F(InspectorBuildingBlocksGuiTest, PickersSeedWithoutReportingAndReportUserPicksOnce)
{
    auto* picker = Gtk::make_managed<InspectorOptionPicker>(shadowChoices());
    std::vector<std::string> chosen;
    picker->signalValueChosen().connect([&](const std::string& value) { chosen.push_back(value); });
    // Reads the label from the menu's selected model item rather than from shownValue(), so it
    // checks the text on display. With nothing selected the item is null and the result is
    // "(none)".
    const auto shownLabel = [&] {
        auto* item = picker->get_selected_item().get();
        auto* string = GTK_IS_STRING_OBJECT(item ? item->gobj() : nullptr) ? GTK_STRING_OBJECT(item->gobj()) : nullptr;
        return string ? std::string(gtk_string_object_get_string(string)) : std::string("(none)");
    };
    picker->showValue(std::string("md"));
    EXPECT_EQ(shownLabel(), "MD");
    picker->showValue(std::nullopt);
    EXPECT_EQ(shownLabel(), "Not Set");
    // A value off the list (inline-flex in a display menu) is shown as it is
    // written rather than as an empty menu, and goes once another is shown.
    picker->showValue(std::string("inline-flex"));
    EXPECT_EQ(shownLabel(), "inline-flex");
    EXPECT_EQ(picker->shownValue(), "inline-flex");
    // A second value off the list right after the first must replace its extra item: the count is
    // 4 + 1 = 5, not 6.
    picker->showValue(std::string("[3px]"));
    EXPECT_EQ(shownLabel(), "[3px]");
    EXPECT_EQ(picker->get_model()->get_n_items(), shadowChoices().size() + 1);
    picker->showValue(std::string("md"));
    EXPECT_EQ(picker->get_model()->get_n_items(), shadowChoices().size());
    // Leaves the menu on a value other than "sm", so the first choose() below is a real change.
    // Nothing has been chosen up to here, and showing values must not have reported any.
    picker->showValue(std::string("unknown-value"));
    EXPECT_TRUE(chosen.empty());
    picker->choose("sm");
    // Repeats the choice already in force, so it adds no report; the empty value after it is a
    // change and does.
    picker->choose("sm");
    picker->choose("");
    EXPECT_EQ(chosen, (std::vector<std::string> { "sm", "" }));

    auto* segments = Gtk::make_managed<InspectorSegmentedPicker>(
        std::vector<InspectorOptionChoice> { { "left", "Left" }, { "center", "Center" } });
    std::vector<std::string> segmentPicks;
    segments->signalValueChosen().connect([&](const std::string& value) { segmentPicks.push_back(value); });
    segments->showValue("left");
    EXPECT_TRUE(segmentPicks.empty());
    // Toggles the segment as a click would. The picker reports "center" and then puts "left" back,
    // and that step back must not be reported as a pick: the list holds one entry.
    segments->segment("center")->set_active(true);
    EXPECT_EQ(segmentPicks, std::vector<std::string> { "center" });
    // Until the owner adopts the pick, the value in force stays shown.
    EXPECT_TRUE(segments->segment("left")->get_active());
    EXPECT_FALSE(segments->segment("center")->get_active());
}

TEST_F(InspectorBuildingBlocksGuiTest, RowsKeepTheirLabelColumnAndShowTheBlocks)
{
    auto* section = Gtk::make_managed<InspectorSection>("Building Blocks");
    auto* picker = Gtk::make_managed<InspectorOptionPicker>(shadowChoices());
    picker->showValue(std::string("DEFAULT"));
    section->appendRow(*inspectorRow("Shadow", *picker));
    // A title wider than the label column; its label must still get the fixed width checked below.
    auto* longRow = inspectorRow("A very long property title that never fits", *Gtk::make_managed<Gtk::Label>("x"));
    section->appendRow(*longRow);
    auto* empty = Gtk::make_managed<InspectorValueField>("w", "auto");
    section->appendRow(*inspectorRow("Width", *empty));
    // Set after inspectorRow() has taken the field, so this alignment has the last word.
    empty->set_halign(Gtk::Align::FILL);
    auto* filled = Gtk::make_managed<InspectorValueField>("h", "auto");
    // One field holds a value and the other only its placeholder; the two must come out equally
    // high.
    filled->seed("oid", std::string("[13px]"), { "h-[13px]" });
    section->appendRow(*inspectorRow("Height", *filled));
    filled->set_halign(Gtk::Align::FILL);
    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* red = Gtk::make_managed<InspectorColorSwatch>(RGBA { 0.86, 0.15, 0.15, 1 });
    auto* none = Gtk::make_managed<InspectorColorSwatch>();
    swatches->append(*red);
    swatches->append(*none);
    section->appendRow(*inspectorRow("Swatches", *swatches));
    column->append(*section);

    EditPromotionContext context;
    context.currentLayer = EditSystemLayer::designToken;
    context.currentLayerSummary = "This edit is already bound to a shared design token.";
    EditPromotionOpportunity unsupported;
    unsupported.id = "definition";
    unsupported.targetLayer = EditSystemLayer::definition;
    unsupported.title = "Shared Definition";
    unsupported.summary = "Not available for this selection.";
    unsupported.status = EditPromotionOpportunityStatus::unsupported;
    // The offer carries an action even though it is unsupported, so the status alone has to keep
    // its buttons away.
    unsupported.action = EditPromotionAction::switchToDefinition();
    context.opportunities = { unsupported };
    context.notes = { { "definition.external", "Definition promotion unavailable", "Resolves outside the project.",
        EditPromotionNote::Tone::readOnly } };
    auto* promotion = Gtk::make_managed<EditPromotionSection>(context, [](const EditPromotionAction&) {});
    // Opened before the check for buttons, since a closed section would show none in any case.
    promotion->disclosure().set_expanded(true);
    column->append(*promotion);

    // Widgets have no width or height until they are laid out, so the measurements must come after
    // this.
    ASSERT_TRUE(presentAndSettle(*window));
    auto* label = longRow->get_first_child();
    EXPECT_EQ(label->get_width(), 112);
    EXPECT_EQ(red->get_width(), InspectorColorSwatch::kWidth);
    EXPECT_EQ(red->get_height(), InspectorColorSwatch::kHeight);
    EXPECT_EQ(empty->get_height(), filled->get_height());
    EXPECT_GE(empty->get_height(), 28);
    // Unsupported offers show no buttons.
    EXPECT_TRUE(shownButtonLabels(*promotion).empty());
    EXPECT_TRUE(savePng(*window, view_test::screenshotPath("inspector-building-blocks")));
}

TEST_F(InspectorBuildingBlocksGuiTest, ATooltipIsSetOnlyWhenItsTextChanges)
{
    // Every set makes GTK ask the display server where the pointer is; the
    // sections set their tooltips on every selection.
    auto* button = Gtk::make_managed<Gtk::Button>("x");
    column->append(*button);
    ASSERT_TRUE(presentAndSettle(*window));
    // Counts change notifications of the tooltip text: two equal sets make 1, and clearing it
    // twice brings the count to 2.
    int sets = 0;
    button->property_tooltip_text().signal_changed().connect([&] { ++sets; });

    setInspectorTooltip(*button, "Edit background color");
    setInspectorTooltip(*button, "Edit background color");
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(button->get_tooltip_text().raw(), "Edit background color");
    EXPECT_TRUE(button->get_has_tooltip());
    // Empty text must switch the tooltip off, not leave an empty one behind.
    setInspectorTooltip(*button, "");
    setInspectorTooltip(*button, "");
    EXPECT_EQ(sets, 2);
    EXPECT_FALSE(button->get_has_tooltip());
}

TEST_F(InspectorBuildingBlocksGuiTest, ANewPromotionContextCancelsTheConfirmation)
{
    EditPromotionContext context;
    context.currentLayer = EditSystemLayer::instance;
    EditPromotionOpportunity offer;
    offer.id = "definition";
    offer.targetLayer = EditSystemLayer::definition;
    offer.title = "Shared Definition";
    offer.summary = "Route this edit through Card so every use stays in sync.";
    offer.action = EditPromotionAction::switchToDefinition();
    context.opportunities = { offer };
    int performed = 0;
    auto* promotion = Gtk::make_managed<EditPromotionSection>(context, [&](const EditPromotionAction&) { ++performed; });
    column->append(*promotion);
    ASSERT_TRUE(presentAndSettle(*window));
    promotion->disclosure().set_expanded(true);
    waitForFrames(*window);
    // The first click only asks for confirmation; the callback runs on "Edit Definition".
    click(*shownButton(*promotion, "Review"));
    waitForFrames(*window);
    ASSERT_NE(shownButton(*promotion, "Edit Definition"), nullptr);

    // Only the summary differs and the offer is the same, yet the pending confirmation must go and
    // the section must close, with nothing performed.
    context.currentLayerSummary = "changed";
    promotion->setContext(context);
    waitForFrames(*window);
    EXPECT_FALSE(promotion->disclosure().get_expanded());
    EXPECT_EQ(promotion->state().pendingOpportunityID(), std::nullopt);
    EXPECT_EQ(performed, 0);

    // The cancelled confirmation must not linger: the user starts again from "Review". One
    // confirmed pass performs the action once and brings "Review" back.
    promotion->disclosure().set_expanded(true);
    waitForFrames(*window);
    click(*shownButton(*promotion, "Review"));
    waitForFrames(*window);
    click(*shownButton(*promotion, "Edit Definition"));
    waitForFrames(*window);
    EXPECT_EQ(performed, 1);
    EXPECT_NE(shownButton(*promotion, "Review"), nullptr);
}

} // namespace
} // namespace plivar
