// The layout, sizing, typography, visibility and raw classes sections on a
// sample element: what they show, what a pick, a submit, a drag or a remove
// hands to the panel, that showing never writes, and screenshots to look at.
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Views/Inspector/InspectorColumnGuiTest.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorSegmentedPicker.hpp"
#include "Plivar/Views/Inspector/InspectorValueField.hpp"
#include "Plivar/Views/Inspector/LayoutSection.hpp"
#include "Plivar/Views/Inspector/RawClassesSection.hpp"
#include "Plivar/Views/Inspector/SizingSection.hpp"
#include "Plivar/Views/Inspector/TypographySection.hpp"
#include "Plivar/Views/Inspector/VisibilitySection.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"

#include <gtkmm/scrolledwindow.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace plivar {
namespace {

using view_test::descendants;
using view_test::named;
using view_test::xdotool;
using Tokens = std::vector<std::string>;

// Splits at any run of whitespace, so doubled blanks give no empty token and an empty string gives
// an empty list. Order is kept, which matters because the tests compare class lists position by
// position.
Tokens tokens(const std::string& classString)
{
    Tokens result;
    std::istringstream stream(classString);
    for (std::string token; stream >> token;)
        result.push_back(token);
    return result;
}

// Sixteen distinct classes. Their order counts: a test below removes the pill at index 2 and
// expects "items-center" to go, and the expected lists are built from this order. Keeping the
// classes distinct lets a lookup by name find one match.
const char* const kSampleClasses = "flex flex-col items-center justify-between gap-4 w-full max-w-md p-6 text-lg "
                                   "font-semibold leading-tight text-center opacity-80 overflow-hidden rounded-xl "
                                   "shadow-md";

// Fills in by hand what parsing kSampleClasses would yield; no parser runs here. A change to the
// sample string therefore needs the matching change below, or the controls will show values that
// the raw list doesn't have. The oid tells the sections whether an update concerns the same
// element or another one.
InspectorSectionContext sampleContext(const std::string& oid = "oid-card")
{
    InspectorSectionContext context;
    context.oid = oid;
    auto& classes = context.classes;
    classes.raw = tokens(kSampleClasses);
    // Positional: display, direction, justify, align, gap. Justify comes before align here,
    // although the sample string names items-center first.
    classes.layout = { "flex", "col", "between", "center", "4" };
    // Positional, in the row order of the sizing fields: 0 is the width, 1 the height, 3 the
    // minimum height and 4 the maximum width. An empty pair of braces means that no class sets
    // that size.
    classes.sizing = { "full", {}, {}, {}, "md", {} };
    classes.spacing.padding = { "6", "6", "6", "6" };
    classes.typography = { "lg", "semibold", "tight", "center" };
    // Opacity first, then overflow.
    classes.visibility = { "80", "hidden" };
    classes.borders.radius = "xl";
    classes.effects.shadow = "md";
    return context;
}

// What Return in an entry does.
void pressReturn(Gtk::Entry& entry)
{
    // Emits the signal on the underlying GTK object, so the entry needs neither keyboard focus nor
    // a real key event, and the connected handlers have run by the time this returns.
    g_signal_emit_by_name(entry.gobj(), "activate");
}

// Puts real sections into the inspector column opened by the base fixture. A test feeds a section
// through update(), works its controls and reads `edits`, which gathers the class lists handed
// over for writing, and `editing`, whose calls and project classes stand in for the service behind
// the panel. Nothing feeds an edit back into a section, so its context stays as it was until the
// test calls update() again.
class PropertySectionsGuiTest : public InspectorColumnGuiTest {
protected:
    void SetUp() override
    {
        openColumn(MainWindowPresentation::inspectorWidth, 1000, false);
        // SetUp carries on whatever came of openColumn, so the window is checked before it is
        // used.
        if (window)
            window->set_title("property-sections");
    }

    // The returned reference is good just as long as the column holds the section; removing the
    // section from the column destroys it.
    template <class Section>
    Section& add()
    {
        return addSection<Section>();
    }
};

// Shows the full sample first, then an element with nothing set, and checks after both that no
// edit was handed over. A seeding path that mistakes its own change of a control for the user's
// would fail here.
TEST_F(PropertySectionsGuiTest, ShowsTheSampleElementWithoutWriting)
{
    auto& layout = add<LayoutSection>();
    auto& sizing = add<SizingSection>();
    auto& typography = add<TypographySection>();
    auto& visibility = add<VisibilitySection>();
    auto& raw = add<RawClassesSection>();
    const auto context = sampleContext();
    layout.update(context);
    sizing.update(context);
    typography.update(context);
    visibility.update(context);
    raw.update(context);
    // The checks below ask whether controls are mapped, which holds only once the window is on
    // screen and laid out.
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    // Every control a UI test addresses carries its identifier.
    for (const char* identifier : { "plivar.inspector.layout.display", "plivar.inspector.layout.direction",
             "plivar.inspector.layout.justify", "plivar.inspector.layout.align", "plivar.inspector.layout.gap",
             "plivar.inspector.typography.size", "plivar.inspector.typography.weight",
             "plivar.inspector.typography.leading", "plivar.inspector.typography.align",
             "plivar.inspector.visibility.opacity", "plivar.inspector.visibility.overflow",
             "plivar.inspector.raw-classes.add" }) {
        auto* widget = named(*window, identifier);
        ASSERT_NE(widget, nullptr) << identifier;
        EXPECT_TRUE(widget->get_mapped()) << identifier;
    }

    EXPECT_EQ(layout.picker(LayoutPickerRow::display).shownValue(), "flex");
    EXPECT_EQ(layout.picker(LayoutPickerRow::direction).shownValue(), "col");
    EXPECT_EQ(layout.picker(LayoutPickerRow::justify).shownValue(), "between");
    EXPECT_EQ(layout.picker(LayoutPickerRow::align).shownValue(), "center");
    EXPECT_EQ(std::string(layout.gapField().get_text()), "4");
    // The Direction row belongs to a flex display; the plain element further down has no display
    // and must hide the row.
    EXPECT_TRUE(layout.row(LayoutPickerRow::direction).get_mapped());

    // Same row order as the sizing values in sampleContext. An unset size shows as empty text, and
    // the placeholder checked below is what the user sees in its place.
    const char* sizes[] = { "full", "", "", "", "md", "" };
    for (std::size_t row = 0; row < 6; ++row)
        EXPECT_EQ(std::string(sizing.field(row).get_text()), sizes[row]) << row;
    EXPECT_EQ(std::string(sizing.field(1).get_placeholder_text()), "auto");

    EXPECT_EQ(typography.picker(TypographyRow::size).shownValue(), "lg");
    EXPECT_EQ(typography.picker(TypographyRow::weight).shownValue(), "semibold");
    EXPECT_EQ(typography.picker(TypographyRow::leading).shownValue(), "tight");
    EXPECT_EQ(typography.alignment().shownValue(), "center");
    EXPECT_TRUE(typography.alignment().segment("center")->get_active());
    EXPECT_EQ(std::string(typography.alignment().segment("left")->get_tooltip_text()), "Left");

    EXPECT_EQ(visibility.opacitySlider().get_value(), 80);
    EXPECT_EQ(std::string(visibility.opacityNumber().get_text()), "80");
    EXPECT_EQ(visibility.overflowPicker().shownValue(), "hidden");

    // One remove button per raw class, sixteen for the sample, including classes that another
    // section already shows.
    EXPECT_EQ(raw.removeButtons().size(), tokens(kSampleClasses).size());
    std::vector<std::string> titles;
    for (const auto& group : raw.suggestionGroups())
        titles.push_back(group.title);
    // Compared as an ordered list, so an added, missing or moved group fails as well.
    EXPECT_EQ(titles, (std::vector<std::string> { "Blur", "Backdrop Blur", "Border Width", "Ring Width" }));

    EXPECT_TRUE(edits.empty()) << "showing an element must not write";

    // Every section fits the inspector column; nothing widens it.
    for (InspectorClassSection* section : std::initializer_list<InspectorClassSection*> {
             &layout, &sizing, &typography, &visibility, &raw }) {
        // A height of -1 asks for the width without a height constraint. Only the minimum is held
        // against the column: a larger natural width is harmless because GTK can shrink a widget
        // to its minimum, while a larger minimum would push the column wider.
        int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
        section->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, naturalBaseline);
        EXPECT_LE(minimum, MainWindowPresentation::inspectorWidth) << section->title();
    }
    // The alignment symbols and the pills' remove mark come from the icon theme.
    auto theme = Gtk::IconTheme::get_for_display(window->get_display());
    for (const char* value : { "left", "center", "right", "justify" }) {
        auto* segment = typography.alignment().segment(value);
        // Two separate checks: the button uses the name the model gives, and the theme can resolve
        // that name. Without the second, a name the theme lacks would show up merely as GTK's
        // missing-image picture.
        const std::string icon = segment->get_icon_name();
        EXPECT_EQ(icon, TypographySectionModel::alignmentIconName(value));
        EXPECT_TRUE(theme->has_icon(icon)) << icon;
    }
    EXPECT_EQ(std::string(typography.alignment().segment("")->get_label()), "Not Set");
    EXPECT_TRUE(theme->has_icon(std::string(RawClassesSectionModel::removeIconName)));
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-inspector-property-sections")));

    // A block element: no Direction row, no classes.
    InspectorSectionContext plain;
    // A new oid with every value unset. Only layout, raw classes and visibility are updated, so
    // sizing and typography still show the sample's values in the second screenshot.
    plain.oid = "oid-empty";
    layout.update(plain);
    raw.update(plain);
    visibility.update(plain);
    ASSERT_TRUE(view_test::waitForFrames(*window));
    EXPECT_FALSE(layout.row(LayoutPickerRow::direction).get_mapped());
    EXPECT_EQ(layout.picker(LayoutPickerRow::display).shownValue(), "");
    EXPECT_EQ(std::string(layout.gapField().get_text()), "");
    // With no opacity class the slider rests at 100, fully opaque, and seeding that default must
    // not write an opacity class.
    EXPECT_EQ(visibility.opacitySlider().get_value(), 100);
    EXPECT_TRUE(raw.removeButtons().empty());
    const auto shownTexts = view_test::shownLabelTexts(raw);
    EXPECT_NE(std::find(shownTexts.begin(), shownTexts.end(), "No classes applied"), shownTexts.end());
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-inspector-property-sections-empty")));
}

// Works the controls one after another and compares the whole list handed over, so a lost, doubled
// or reordered neighbouring class fails along with a wrong new one. Counting the edits shows that
// one action gives one write.
TEST_F(PropertySectionsGuiTest, EachPickOrSubmitHandsTheNewListOnce)
{
    auto& layout = add<LayoutSection>();
    auto& sizing = add<SizingSection>();
    auto& typography = add<TypographySection>();
    auto& visibility = add<VisibilitySection>();
    auto& raw = add<RawClassesSection>();
    const auto context = sampleContext();
    for (InspectorClassSection* section : std::initializer_list<InspectorClassSection*> {
             &layout, &sizing, &typography, &visibility, &raw })
        section->update(context);
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    const Tokens sample = tokens(kSampleClasses);
    // The token must be in the sample: erasing at end() is undefined behaviour.
    auto without = [&](const std::string& token) {
        Tokens list = sample;
        list.erase(std::find(list.begin(), list.end(), token));
        return list;
    };
    // Removes the old class and puts the new one at the end, not in the old one's place. For
    // "gap-4" and "gap-8" the expected list finishes "... rounded-xl shadow-md gap-8".
    auto replaced = [&](const std::string& oldToken, const std::string& newToken) {
        Tokens list = without(oldToken);
        list.push_back(newToken);
        return list;
    };

    // The sections aren't updated between these four picks, so every expected list starts from the
    // untouched sample: the second edit still holds "flex", not "grid". The edits are counted
    // without running the main loop, so a pick has to hand its list over directly.
    layout.picker(LayoutPickerRow::display).choose("grid");
    typography.picker(TypographyRow::size).choose("sm");
    typography.alignment().segment("right")->set_active(true);
    // The empty value is the Not Set choice: it takes the class away and puts none in its place.
    visibility.overflowPicker().choose("");
    ASSERT_EQ(edits.size(), 4u);
    EXPECT_EQ(edits[0], replaced("flex", "grid"));
    EXPECT_EQ(edits[1], replaced("text-lg", "text-sm"));
    EXPECT_EQ(edits[2], replaced("text-center", "text-right"));
    EXPECT_EQ(edits[3], without("overflow-hidden"));
    edits.clear();

    // Typing alone writes nothing; Return does.
    layout.gapField().set_text("8");
    // The blanks around the word must be trimmed before the class is built, giving "min-h-screen".
    sizing.field(3).set_text(" screen ");
    EXPECT_TRUE(edits.empty());
    pressReturn(layout.gapField());
    pressReturn(sizing.field(3));
    // Steps and keywords go once the project's Tailwind CSS is asked.
    ASSERT_TRUE(view_test::iterateUntil([&] { return edits.size() == 2; }));
    EXPECT_EQ(edits[0], replaced("gap-4", "gap-8"));
    // The sample has no minimum height, so there is no old class to take out and the new one is
    // simply appended.
    Tokens withMinHeight = sample;
    withMinHeight.push_back("min-h-screen");
    EXPECT_EQ(edits[1], withMinHeight);
    edits.clear();

    // A value that would add a class or break the source is refused.
    sizing.field(0).set_text("full p-9");
    pressReturn(sizing.field(0));
    // The quote would end the class attribute in the source, just as the blank in "full p-9" would
    // turn one value into two classes.
    layout.gapField().set_text("4\"");
    pressReturn(layout.gapField());
    // Checked without running the main loop, so both values must be turned down at once, before
    // the project is asked anything.
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(sizing.field(0).has_css_class("refused"));
    EXPECT_TRUE(layout.gapField().has_css_class("refused"));
    ASSERT_TRUE(view_test::waitForFrames(*window));
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-inspector-property-sections-refused")));

    // Raw classes: remove the pill at its position, add from the menu.
    view_test::click(*raw.removeButtons().at(2));
    ASSERT_EQ(edits.size(), 1u);
    // Positions count from zero: flex, flex-col, items-center.
    EXPECT_EQ(edits[0], without("items-center"));
    raw.actionGroup()->activate_action("add", Glib::Variant<Glib::ustring>::create("ring-2"));
    raw.actionGroup()->activate_action("add", Glib::Variant<Glib::ustring>::create("shadow-md"));
    // The count of two is the pill removal above plus "ring-2"; "shadow-md" is already in the
    // sample and adds no third edit.
    ASSERT_EQ(edits.size(), 2u) << "adding a class already present sends nothing";
    Tokens withRing = sample;
    withRing.push_back("ring-2");
    EXPECT_EQ(edits[1], withRing);
}

// Types with real key presses and follows each value to one of three ends: a scale step with its
// pixel hint, a bracketed arbitrary value, or a refusal with its reason. The running count of
// edits shows which entries wrote.
TEST_F(PropertySectionsGuiTest, TypedSizesWriteTheirUtilityShowAStepsPixelsOrSayWhyNot)
{
    auto& sizing = add<SizingSection>();
    auto context = sampleContext();
    // The section keeps this context throughout, as no edit is fed back. Every expected list
    // therefore starts from "flex w-64": the height written first is absent from the width edit
    // that follows it.
    context.classes.raw = tokens("flex w-64");
    context.classes.sizing = { "64", {}, {}, {}, {}, {} };
    sizing.update(context);
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    InspectorValueField& width = sizing.field(0);
    InspectorValueField& height = sizing.field(1);
    // Focus inside an entry sits on its inner text widget, so comparing the focused widget with
    // the field itself would miss it. Walking up the parents finds the field, and with no focus at
    // all the answer is false.
    auto focusIsIn = [&](Gtk::Widget& widget) {
        for (auto* focus = window->get_focus(); focus; focus = focus->get_parent())
            if (focus == &widget)
                return true;
        return false;
    };
    // What a user does: click into the field, select what is there, type, Return.
    auto typeInto = [&](InspectorValueField& field, const std::string& text) {
        // A failed ASSERT in here returns from the lambda, not from the test, so the checks after
        // the call still run and may fail as a consequence.
        view_test::clickOn(field);
        ASSERT_TRUE(view_test::iterateUntil([&] { return focusIsIn(field); }));
        // Selecting everything first makes the typed text replace the old value instead of being
        // added to it.
        xdotool(*window, { "key", "ctrl+a", "type", "--delay", "20", text });
        // Waits for the exact text, leading blank included, so that Return isn't sent while
        // characters are still arriving. The field may therefore trim only on submit, not while
        // typing.
        ASSERT_TRUE(view_test::iterateUntil([&] { return std::string(field.get_text()) == text; }));
        xdotool(*window, { "key", "Return" });
        // The question to the project is answered asynchronously; looking at the edits or the
        // refusal before it is settled would see the state from before Return.
        ASSERT_TRUE(view_test::iterateUntil([&] { return !field.isChecking(); }));
        ASSERT_TRUE(view_test::waitForFrames(*window));
    };

    // A scale step says what it measures, seeded or typed.
    EXPECT_TRUE(width.hintLabel().get_visible());
    // A spacing step is 4 px: 64 × 4 = 256.
    EXPECT_EQ(std::string(width.hintLabel().get_text()), "256 px");
    EXPECT_FALSE(height.hintLabel().get_visible());

    typeInto(height, "200px");
    ASSERT_EQ(edits.size(), 1u);
    // A length with a unit is no scale step, so it goes into brackets as an arbitrary value and
    // gets no pixel hint.
    EXPECT_EQ(edits[0], tokens("flex w-64 h-[200px]"));
    EXPECT_FALSE(height.hintLabel().get_visible());

    typeInto(width, "calc(100% - 2rem)");
    ASSERT_EQ(edits.size(), 2u);
    // A class can't contain blanks, so those inside the expression are written as underscores:
    // "100% - 2rem" becomes "100%_-_2rem".
    EXPECT_EQ(edits[1], tokens("flex w-[calc(100%_-_2rem)]"));

    typeInto(height, "72");
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[2], tokens("flex w-64 h-72"));
    // 72 × 4 = 288. The hint follows the typed value, since the context still has no height.
    EXPECT_EQ(std::string(height.hintLabel().get_text()), "288 px");

    // No class means these: nothing is written and the field says why.
    typeInto(height, "200pxx");
    EXPECT_EQ(edits.size(), 3u);
    EXPECT_TRUE(height.has_css_class("refused"));
    EXPECT_TRUE(height.reasonLabel().get_visible());
    // The number 200 is read off and the rest, "pxx", is what the message names.
    EXPECT_NE(std::string(height.reasonLabel().get_text()).find("“pxx” is no CSS unit"), std::string::npos);
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-inspector-sizing-refused-unit")));
    // A leading blank (the field trims it) keeps xdotool from reading "-8" as an option.
    typeInto(height, " -8");
    EXPECT_EQ(edits.size(), 3u);
    EXPECT_EQ(std::string(height.reasonLabel().get_text()), "A size can't be negative.");

    // A word is a class only when the project's Tailwind CSS makes one of it:
    // its own theme names count, others are refused in the field.
    editing.projectClasses = Tokens { "w-gutter", "h-72" };
    // The fake project now knows just "w-gutter" and "h-72". "wide" would make "w-wide", which is
    // in neither, so the field refuses it with the reason for that class name.
    typeInto(width, "wide");
    EXPECT_EQ(edits.size(), 3u);
    EXPECT_TRUE(width.has_css_class("refused"));
    EXPECT_EQ(std::string(width.reasonLabel().get_text()),
        InspectorFreeTextValue::unknownClassReason("w-wide"));
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("plivar-inspector-sizing-refused-word")));
    typeInto(width, "gutter");
    ASSERT_EQ(edits.size(), 4u);
    EXPECT_EQ(edits[3], tokens("flex w-gutter"));
    EXPECT_FALSE(width.has_css_class("refused"));
    // A step the project's scale lacks (a Tailwind CSS 3 theme) is refused too.
    typeInto(height, "13");
    EXPECT_EQ(edits.size(), 4u);
    EXPECT_EQ(std::string(height.reasonLabel().get_text()), InspectorFreeTextValue::unknownClassReason("h-13"));
    // Shows that the refusal came from asking the project: "13" is a plain number and would pass
    // if its form alone were looked at.
    EXPECT_NE(std::find(editing.calls.begin(), editing.calls.end(), "projectKnowsClass h-13"), editing.calls.end());
    // When the project cannot say, the values every Tailwind CSS has still go.
    editing.projectClasses.reset();
    // With no project answer the outcome rests on the value itself: "wide" still writes nothing,
    // while "full" goes through and makes the fifth edit.
    typeInto(width, "wide");
    EXPECT_EQ(edits.size(), 4u);
    typeInto(width, "full");
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_EQ(edits[4], tokens("flex w-full"));
}

// Separates three kinds of update: the same element redrawn, another element with equal values,
// and changed values on one element. The first keeps what is typed, the other two show the new
// values, and none of them writes.
TEST_F(PropertySectionsGuiTest, FieldsFollowTheElementAndSeedingNeverWrites)
{
    auto& layout = add<LayoutSection>();
    auto& sizing = add<SizingSection>();
    auto& visibility = add<VisibilitySection>();
    layout.update(sampleContext("a"));
    sizing.update(sampleContext("a"));
    visibility.update(sampleContext("a"));
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    layout.gapField().set_text("10");
    sizing.field(0).set_text("1/2");

    // A redraw of the same element keeps what is typed.
    auto redraw = sampleContext("a");
    // The class list changes but the oid and the two shown values don't, so a section that resets
    // its fields on any difference in the context would lose the drafts here.
    redraw.classes.raw.push_back("italic");
    layout.update(redraw);
    sizing.update(redraw);
    EXPECT_EQ(std::string(layout.gapField().get_text()), "10");
    EXPECT_EQ(std::string(sizing.field(0).get_text()), "1/2");

    // Another element with the same values: the drafts typed for "a" go.
    layout.update(sampleContext("b"));
    sizing.update(sampleContext("b"));
    // Both elements carry the same gap and width, so comparing values alone would leave "10" and
    // "1/2" standing; the changed oid has to bring back "4" and "full".
    EXPECT_EQ(std::string(layout.gapField().get_text()), "4");
    EXPECT_EQ(std::string(sizing.field(0).get_text()), "full");

    // Odd opacities seed the slider without writing.
    const std::pair<const char*, double> opacities[] = { { "12.5", 12.5 }, { "[.5]", 100 }, { "nan", 100 },
        { "inf", 100 }, { "250", 100 } };
    // The oid stays "b" from one round to the next, so the slider must follow the opacity value by
    // itself. A fraction is kept, 250 is held to the top of the range, and text that gives no
    // finite number falls back to 100.
    for (const auto& [opacity, value] : opacities) {
        auto odd = sampleContext("b");
        odd.classes.visibility.opacity = opacity;
        visibility.update(odd);
        EXPECT_EQ(visibility.opacitySlider().get_value(), value) << opacity;
        // The cast drops the fraction: the slider stands at 12.5 while the number beside it reads
        // "12".
        EXPECT_EQ(std::string(visibility.opacityNumber().get_text()), std::to_string(static_cast<int>(value)))
            << opacity;
    }
    EXPECT_TRUE(edits.empty());
}

// Drags with real pointer events, because press, motion and release play different parts: motion
// previews on the canvas, release writes. It then covers keys, which write with no release to wait
// for, and a drag cut off by the form being disabled.
TEST_F(PropertySectionsGuiTest, DraggingTheOpacitySliderWritesOnceWhenLetGo)
{
    auto& visibility = add<VisibilitySection>();
    auto context = sampleContext();
    context.classes.raw = tokens("p-2 opacity-80");
    context.classes.visibility = { "80", std::nullopt };
    visibility.update(context);
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    Gtk::Scale& slider = visibility.opacitySlider();
    std::vector<double> values;
    // Connected after the seeding, so the list starts with the first change the drag makes. It
    // serves both as the signal to wait for and as the source of the expected previews.
    slider.signal_value_changed().connect([&] { values.push_back(slider.get_value()); });

    // Points along the slider in window coordinates, by fraction of its width.
    double surfaceX = 0, surfaceY = 0;
    // Bounds are measured from the window widget, but pointer positions count from the surface,
    // which also takes in the margin for the window's shadow. The transform gives the offset
    // between them.
    gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &surfaceX, &surfaceY);
    auto at = [&](double fraction) {
        const auto bounds = view_test::boundsIn(slider, *window);
        // Leaves 10 px free at both ends for the knob. On a slider 220 px wide, fraction 0.8 lands
        // 10 + 0.8 × 200 = 170 px from its left edge.
        const double x = bounds.get_x() + surfaceX + 10 + fraction * (bounds.get_width() - 20);
        const double y = bounds.get_y() + surfaceY + bounds.get_height() / 2.0;
        return std::pair { std::to_string(std::lround(x)), std::to_string(std::lround(y)) };
    };
    auto move = [&](double fraction) {
        const auto [x, y] = at(fraction);
        xdotool(*window, { "mousemove", "--window", "XID", x, y });
    };

    // Press on the knob (at 80) and drag it leftwards.
    move(0.8);
    xdotool(*window, { "mousedown", "1" });
    for (double fraction : { 0.6, 0.45, 0.3 }) {
        // Waiting for a new value after every motion keeps the moves from merging into one jump,
        // which is what guarantees at least three values.
        const std::size_t seen = values.size();
        move(fraction);
        ASSERT_TRUE(view_test::iterateUntil([&] { return values.size() > seen; })) << fraction;
    }
    EXPECT_GE(values.size(), 3u);
    EXPECT_TRUE(edits.empty()) << "moving the slider must not write";
    // Every value is on a step of 5, and each shows on the canvas at once.
    std::vector<std::string> previews;
    for (double value : values) {
        EXPECT_EQ(std::fmod(value, 5.0), 0.0) << value;
        char opacity[G_ASCII_DTOSTR_BUF_SIZE];
        // Formats with a decimal point whatever the locale, and "%g" drops trailing zeros: 65
        // gives "0.65" and 60 gives "0.6". The printf family would put a comma in some locales.
        g_ascii_formatd(opacity, sizeof opacity, "%g", value / 100);
        previews.push_back("previewSelectedStyle opacity " + std::string(opacity));
    }
    // Compares the whole list of calls, so an extra call fails just as a missing or misordered
    // preview does.
    EXPECT_EQ(editing.calls, previews);

    xdotool(*window, { "mouseup", "1" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty(); }));
    // The wait above ends at the first edit; further frames give a second one time to turn up
    // before the count is checked.
    view_test::waitForFrames(*window);
    ASSERT_EQ(edits.size(), 1u);
    const int last = static_cast<int>(values.back());
    EXPECT_EQ(edits[0], tokens("p-2 opacity-" + std::to_string(last)));
    EXPECT_EQ(std::string(visibility.opacityNumber().get_text()), std::to_string(last));
    EXPECT_EQ(editing.calls, previews) << "the edit takes over from the preview: nothing ends it first";

    // Keys change one step and write at once.
    edits.clear();
    slider.grab_focus();
    // One key press moves the slider by one step of 5, hence last + 5 below.
    xdotool(*window, { "key", "Right" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty(); }));
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], tokens("p-2 opacity-" + std::to_string(last + 5)));

    // The panel disables the form mid-drag (another selection is loading):
    // letting go then writes nothing.
    edits.clear();
    // The knob now stands one step past the drag's end, and its value over 100 is its fraction of
    // the width: with a last value of 30 it is pressed at 0.35 and dragged to 0.05.
    const double knob = (last + 5) / 100.0;
    move(knob);
    xdotool(*window, { "mousedown", "1" });
    // Taken after the press, so a change of value caused by the press itself doesn't pass for the
    // drag.
    const std::size_t seen = values.size();
    move(knob - 0.3);
    ASSERT_TRUE(view_test::iterateUntil([&] { return values.size() > seen; }));
    column->set_sensitive(false);
    xdotool(*window, { "mouseup", "1" });
    // There is no event to wait for when nothing should happen, so a few frames go by to let an
    // unwanted write show itself.
    ASSERT_TRUE(view_test::waitForFrames(*window, 5));
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(editing.calls.back(), "endStylePreview") << "a gesture that writes nothing leaves no preview";

    // Enabled again, the slider is not stuck waiting for that release: a key
    // writes at once.
    column->set_sensitive(true);
    // Focus is asked for again because a disabled widget doesn't keep it.
    slider.grab_focus();
    xdotool(*window, { "key", "Right" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty(); }));
    EXPECT_EQ(edits.size(), 1u);
    // The expected value is read from the slider, as where the broken-off drag left it isn't fixed
    // here.
    EXPECT_EQ(edits[0], tokens("p-2 opacity-" + std::to_string(static_cast<int>(slider.get_value()))));
}

// Looks for a few group titles and class names among the texts the open menu really shows, which
// the model's list of groups alone couldn't prove.
TEST_F(PropertySectionsGuiTest, AddClassMenuListsTheOfferedGroups)
{
    auto& raw = add<RawClassesSection>();
    raw.update(sampleContext());
    window->set_default_size(MainWindowPresentation::inspectorWidth, 600);
    ASSERT_TRUE(view_test::presentAndSettle(*window));

    // The "Add Class…" menu: one titled part per group, the class names as items.
    raw.addMenuButton().popup();
    auto* popover = raw.addMenuButton().get_popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(view_test::iterateUntil([&] { return popover->get_mapped(); }));
    ASSERT_TRUE(view_test::waitForFrames(*popover));
    const auto menuTexts = view_test::shownLabelTexts(*popover);
    for (const char* text : { "Blur", "Backdrop Blur", "Ring Width", "blur-sm", "ring-8" })
        EXPECT_NE(std::find(menuTexts.begin(), menuTexts.end(), text), menuTexts.end()) << text;
    EXPECT_TRUE(view_test::savePng(*popover, view_test::screenshotPath("plivar-inspector-add-class-menu")));
    raw.addMenuButton().popdown();
}

// "Add Class…" at the bottom of the inspector in a 1400 × 900 window: the
// long menu opens where it fits, inside the window, and scrolls there.
TEST_F(PropertySectionsGuiTest, AddClassMenuAtTheBottomOpensInsideTheWindow)
{
    // A filler that pushes the button below y 780 in a window 900 high. Less than 120 px is left
    // beneath it, too little for the long menu to open downwards at full height.
    auto* above = Gtk::make_managed<Gtk::Box>();
    above->set_size_request(-1, 780);
    column->append(*above);
    auto& raw = add<RawClassesSection>();
    raw.update(sampleContext());
    window->set_default_size(1400, 900);
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    auto& button = raw.addMenuButton();
    // Guards the setup: if the button sat higher, the menu would fit without any effort and the
    // test would prove nothing.
    ASSERT_GT(view_test::boundsIn(button, *window).get_y(), 780);

    button.popup();
    auto* popover = button.get_popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(view_test::iterateUntil([&] { return popover->get_mapped(); }));
    ASSERT_TRUE(view_test::waitForFrames(*popover, 6));
    ASSERT_NE(popover->get_child(), nullptr);
    EXPECT_TRUE(view_test::showsWithin(*popover->get_child(), *window))
        << "opened " << (popover->get_position() == Gtk::PositionType::TOP ? "above" : "below");
    EXPECT_TRUE(view_test::savePng(*popover, view_test::screenshotPath("plivar-inspector-add-class-menu-fitted")));
    raw.addMenuButton().popdown();
}

// Activates the menu's action after its section has been destroyed. A handler still connected
// would reach into freed memory or hand over an edit.
TEST_F(PropertySectionsGuiTest, CallbacksStopWhenTheSectionGoes)
{
    auto& raw = add<RawClassesSection>();
    raw.update(sampleContext());
    // Holds its own reference to the group, so the group outlives the section and can still be
    // activated. After the removal `raw` refers to a destroyed object and must not be used.
    auto group = raw.actionGroup();
    column->remove(raw); // destroys the managed section
    group->activate_action("add", Glib::Variant<Glib::ustring>::create("ring-2"));
    EXPECT_TRUE(edits.empty());
}

} // namespace
} // namespace plivar
