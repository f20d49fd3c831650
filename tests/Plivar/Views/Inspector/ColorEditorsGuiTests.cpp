// The colours and borders sections on screen with their colour editors:
// the OKLCH popover and the colour-window row, the gradient editor, the text
// editor with its palette, the borders' notices and a shared-token popover,
// the canvas previews while a colour is adjusted, and the real colour window
// answering its last presenter only. Pictures
// for a person to look at go to the tests' screenshot folder.
#include "Fakes/FakeColorPanel.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Views/ColorChooserPanel.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/BordersSection.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"
#include "Plivar/Views/Inspector/ColorPromotionFooter.hpp"
#include "Plivar/Views/Inspector/ColorsSection.hpp"
#include "Plivar/Views/Inspector/InspectorColumnGuiTest.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"
#include "Plivar/Views/Inspector/TailwindPalette.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"
#include "Plivar/Theme/TestColorClasses.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"

#include <gtkmm/scrolledwindow.h>

#include <sstream>

namespace plivar {
namespace {

using test::gradientBackground;
using test::gradientStop;
using test::solidBackground;
using Tokens = std::vector<std::string>;
using view_test::xdotool;
namespace M = OKLCHEditorControlsModel;

// Splits on whitespace by stream extraction, so runs of spaces yield no empty tokens and an empty
// string gives an empty list. Order and duplicates are kept, which matters because the tests
// compare whole class lists.
Tokens tokens(const std::string& classString)
{
    Tokens result;
    std::istringstream stream(classString);
    for (std::string token; stream >> token;)
        result.push_back(token);
    return result;
}

// Builds the context a section is updated with. Here the class string becomes just the raw token
// list; parsed values such as classes.colors.text are left to the fill callback, which has to keep
// them in step with the string. The callback runs last, when context.element is already set, so it
// may write through it, for example to set computedTextColor.
InspectorSectionContext element(const std::string& oid, const std::string& classes,
    const std::function<void(InspectorSectionContext&)>& fill)
{
    InspectorSectionContext context;
    context.oid = oid;
    context.classes.raw = tokens(classes);
    SelectedElementInfo info;
    info.oid = oid;
    context.element = info;
    fill(context);
    return context;
}

// The id and the name are separate arguments: classes refer to a token by its name, while the
// calls recorded for opening or promoting a token carry its id.
DesignToken token(std::string id, std::string name, std::string value)
{
    DesignToken made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.value = std::move(value);
    made.editable = true;
    return made;
}

// Puts all the given tokens into a single group of a manifest marked as supported, which is as
// much of a design system as these sections need to recognise a token's name.
DesignSystemManifest manifestWith(std::vector<DesignToken> tokens)
{
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    DesignTokenGroup group;
    group.id = "colors";
    group.title = "Colors";
    group.tokens = std::move(tokens);
    manifest.groups.push_back(std::move(group));
    return manifest;
}

// Waits until the popover is on screen and painted.
bool shown(Gtk::Popover& popover)
{
    // The frame wait runs just when the popover was mapped, so one that never opens fails on the
    // first condition.
    return view_test::iterateUntil([&] { return popover.get_mapped(); }) && view_test::waitForFrames(popover);
}

// Fixture that puts a section into the inspector column and gives it a fake colour window. Tests
// feed the section a context with update(), work its widgets, and then read the results from two
// logs: edits holds the complete class list of each write, and editing.calls holds previews and
// other requests by name.
class ColorEditorsGuiTest : public InspectorColumnGuiTest {
protected:
    // The window is 420 px wider than the inspector itself, which leaves room beside the column.
    void SetUp() override { openColumn(MainWindowPresentation::inspectorWidth + 420, 900, true); }

    template <class Section>
    Section& add()
    {
        // Sections get the fixture's controller, so a colour-window request made by a section
        // arrives at panel, where the test can answer it with pick() or hide().
        return addSection<Section>(controller);
    }

    // Declared before the controller, which is constructed from it: members are built in
    // declaration order and destroyed in reverse, so the panel outlives its user.
    FakeColorPanel panel;
    InspectorColorPanelController controller { panel };
};

// Takes one background popover through two kinds of literal. An OKLCH value is edited in place by
// slider and text field, then a hex value goes through the colour window. The section and its
// popover stay the same; a second update() switches the editor.
TEST_F(ColorEditorsGuiTest, SolidBackgroundWithOKLCHSlidersAndWithTheColourWindowRow)
{
    auto& colors = add<ColorsSection>();
    // Tailwind writes the spaces of an arbitrary value as underscores, so this is oklch(0.7 0.3
    // 150). The literal appears three times, as raw class, background info and plain value, and
    // all three must agree.
    colors.update(element("oid-oklch", "p-4 bg-[oklch(0.7_0.3_150)]", [](auto& context) {
        context.classes.colors.backgroundInfo = solidBackground(BackgroundKind::arbitrarySolid, "[oklch(0.7_0.3_150)]");
        context.classes.colors.background = "[oklch(0.7_0.3_150)]";
    }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    EXPECT_EQ(std::string(colors.backgroundValueLabel().get_text()), "bg-[oklch(0.7_0.3_150)]");
    EXPECT_TRUE(colors.backgroundClearButton().get_visible());
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("colors-section")));

    view_test::click(colors.backgroundSwatchButton());
    ColorEditorPopover& popover = colors.backgroundPopover();
    ASSERT_TRUE(shown(popover));
    EXPECT_EQ(std::string(popover.titleLabel().get_text()), "Background Color");
    EXPECT_EQ(popover.badgeTitles(), (std::vector<std::string> { "Literal", "OKLCH" }));
    // The OKLCH editor asks for 352 px; the hex literal further down gets 320 because it shows a
    // single row in place of the channel grid.
    EXPECT_EQ(popover.width(), 352);
    // The content width, inside the column's 12 px padding.
    EXPECT_GE(popover.column().get_width(), 352 - 24);
    OKLCHEditorControls* controls = colors.backgroundOKLCHControls();
    // The controls pointer can be null, as the gradient test shows for stops without OKLCH
    // sliders, so it is tested before being used.
    ASSERT_TRUE(controls && controls->get_mapped());
    EXPECT_FALSE(controls->isWide()) << "a 352 px popover has room only for the preview above the grid";
    EXPECT_EQ(std::string(controls->field(M::Channel::chroma).get_text()), "0.3");
    EXPECT_FALSE(colors.backgroundFooter()->localButton().get_sensitive()) << "opening changes nothing";
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("colors-background-oklch-popover")));

    // A click at the trailing end of the lightness slider: lightness 1, the
    // other channels as the literal has them.
    OKLCHSlider& lightness = controls->slider(M::Channel::lightness);
    // Pressing at x equal to the slider's width is the top of its range. The draft goes from 0.7
    // to 1 while chroma 0.3 and hue 150 are carried over.
    lightness.pressAt(lightness.get_width());
    EXPECT_EQ(colors.model().solidEditor().draftClass, "bg-[oklch(1_0.3_150)]");
    EXPECT_EQ(std::string(controls->field(M::Channel::lightness).get_text()), "1");
    ASSERT_TRUE(colors.backgroundFooter()->localButton().get_sensitive());
    // Typing a hue, then Return.
    auto& hue = controls->field(M::Channel::hue);
    hue.set_text("200");
    // GTK entries emit activate when Return is pressed, so emitting it directly commits the typed
    // hue without a key event.
    g_signal_emit_by_name(hue.gobj(), "activate");
    // Lightness is still 1 from the slider press: fields and sliders work on one shared draft, and
    // committing a field must not fall back to the element's original literal.
    EXPECT_EQ(colors.model().solidEditor().draftClass, "bg-[oklch(1_0.3_200)]");
    view_test::click(colors.backgroundFooter()->localButton());
    ASSERT_EQ(edits.size(), 1u);
    // An edit is the element's full new class list, not a difference: p-4 is carried over and the
    // old background class is gone.
    EXPECT_EQ(edits.back(), (Tokens { "p-4", "bg-[oklch(1_0.3_200)]" }));
    // Saving closes the popover, but it may take some main loop passes before it reports itself
    // hidden.
    EXPECT_TRUE(view_test::iterateUntil([&] { return !popover.get_visible(); }));

    // A hex literal: the colour window's row.
    colors.update(element("oid-hex", "bg-[#1e293b]", [](auto& context) {
        context.classes.colors.backgroundInfo = solidBackground(BackgroundKind::arbitrarySolid, "[#1e293b]");
        context.classes.colors.background = "[#1e293b]";
    }));
    // The popover reference taken earlier is used again here, so the section has to keep the same
    // popover object across update().
    view_test::click(colors.backgroundSwatchButton());
    ASSERT_TRUE(shown(popover));
    EXPECT_EQ(popover.width(), 320);
    EXPECT_EQ(popover.badgeTitles(), (std::vector<std::string> { "Literal", "Hex" }));
    ASSERT_TRUE(colors.backgroundPickerControls() && colors.backgroundPickerControls()->get_mapped());
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("colors-background-choose-row")));
    view_test::click(colors.backgroundPickerControls()->button());
    // Guards the back() call on the next check, which is undefined for an empty list.
    ASSERT_FALSE(panel.shownColors.empty());
    // The window must start from the element's present colour. Each hex pair is divided by 255, so
    // 1e is 30 / 255, or about 0.118, and a literal without alpha digits starts fully opaque.
    EXPECT_EQ(panel.shownColors.back(), (RGBA { 0x1e / 255.0, 0x29 / 255.0, 0x3b / 255.0, 1 }));
    EXPECT_FALSE(popover.get_autohide()) << "working in the colour window must not dismiss the popover";
    EXPECT_TRUE(popover.get_visible());
    // Plays the user's choice of opaque blue. It reaches the draft through the controller, which
    // is what enables the save button checked next.
    panel.pick({ 0, 0, 1, 1 });
    EXPECT_TRUE(colors.backgroundFooter()->localButton().get_sensitive());
    // Hiding the window gives the popover its autohide back, but must not close it: the picked
    // colour is still an unsaved draft.
    panel.hide();
    EXPECT_TRUE(popover.get_autohide());
    EXPECT_TRUE(popover.get_visible());
    view_test::click(colors.backgroundFooter()->localButton());
    // The channels 0, 0, 1 become 00, 00, ff, and an alpha of 1 adds no further digits. The
    // element had no other class, so the list holds this one token.
    EXPECT_EQ(edits.back(), (Tokens { "bg-[#0000ff]" }));
}

// Save ends the edit the colour window was serving: the window closes with
// the popover instead of staying open for picks that would do nothing.
TEST_F(ColorEditorsGuiTest, SavingAColourChosenInTheColourWindowClosesTheWindow)
{
    auto& colors = add<ColorsSection>();
    colors.update(element("oid-hex", "p-4 bg-[#1e293b]", [](auto& context) {
        context.classes.colors.backgroundInfo = solidBackground(BackgroundKind::arbitrarySolid, "[#1e293b]");
        context.classes.colors.background = "[#1e293b]";
    }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    // The main loop has to run before a click's effects can be seen, so the steps here wait for
    // the state they need before going on to the next.
    view_test::clickOn(colors.backgroundSwatchButton());
    ColorEditorPopover& popover = colors.backgroundPopover();
    ASSERT_TRUE(view_test::iterateUntil([&] { return shown(popover); }));
    ASSERT_TRUE(view_test::waitForFrames(popover));
    view_test::clickOn(colors.backgroundPickerControls()->button());
    // The pick below needs a presenter, so the test waits until the panel has really been asked to
    // show.
    ASSERT_TRUE(view_test::iterateUntil([&] { return panel.shown; }));
    panel.pick({ 0, 0, 1, 1 });
    ASSERT_TRUE(view_test::waitForFrames(popover));

    view_test::clickOn(colors.backgroundFooter()->localButton());
    // Waits for the write and for the popover to hide, because the check on the panel concerns the
    // state after both.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty() && !popover.get_visible(); }));
    // Comparing the whole log, not just its last entry, also proves that the pick itself wrote
    // nothing and that Save wrote once.
    EXPECT_EQ(edits, (std::vector<Tokens> { { "p-4", "bg-[#0000ff]" } }));
    EXPECT_FALSE(panel.shown) << "the colour window stayed open after Save";

    // Closing the popover without Save leaves the window to the user.
    view_test::clickOn(colors.backgroundSwatchButton());
    ASSERT_TRUE(view_test::iterateUntil([&] { return shown(popover); }));
    ASSERT_TRUE(view_test::waitForFrames(popover));
    view_test::clickOn(colors.backgroundPickerControls()->button());
    ASSERT_TRUE(view_test::iterateUntil([&] { return panel.shown; }));
    // Closes the popover with neither Save nor a pick. Of the ways an edit can end, this one must
    // not take the colour window down.
    popover.popdown();
    ASSERT_TRUE(view_test::iterateUntil([&] { return !popover.get_visible(); }));
    EXPECT_TRUE(panel.shown);
}

// Gives the three stops a different kind each, so that one popover shows the three forms a stop's
// row can take: a choose button, OKLCH sliders, and a disabled choose button with a read-only
// notice.
TEST_F(ColorEditorsGuiTest, GradientEditorWithNamedOKLCHAndReadOnlyStops)
{
    auto& colors = add<ColorsSection>();
    // Built outside the fill callback, which captures it by reference. That is fine because
    // element() runs the callback before it returns.
    const auto background = gradientBackground(
        { gradientStop(GradientStopRole::from, GradientStopKind::namedSolid, "red-500"),
            gradientStop(GradientStopRole::via, GradientStopKind::arbitrarySolid, "[oklch(0.7_0.2_250)]"),
            gradientStop(GradientStopRole::to, GradientStopKind::unsupported, "[url(x)]", false,
                "Only solid colour stops can be edited.") },
        "to-br");
    colors.update(element("oid-gradient",
        "bg-gradient-to-br from-red-500 via-[oklch(0.7_0.2_250)] to-[url(x)] p-4",
        [&](auto& context) { context.classes.colors.backgroundInfo = background; }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    // A gradient gets no clear button, unlike the solid background in the first test.
    EXPECT_FALSE(colors.backgroundClearButton().get_visible());

    view_test::click(colors.backgroundSwatchButton());
    ColorEditorPopover& popover = colors.backgroundPopover();
    ASSERT_TRUE(shown(popover));
    EXPECT_EQ(std::string(popover.titleLabel().get_text()), "Gradient Editor");
    // A named colour is edited through the colour window, so it has a button and no sliders; the
    // OKLCH literal of the middle stop is the exact opposite. The unsupported stop keeps the
    // button, but it can't be pressed.
    ASSERT_TRUE(colors.gradientChooseButton(GradientStopRole::from));
    EXPECT_FALSE(colors.gradientOKLCHControls(GradientStopRole::from));
    EXPECT_FALSE(colors.gradientChooseButton(GradientStopRole::via));
    ASSERT_TRUE(colors.gradientOKLCHControls(GradientStopRole::via));
    ASSERT_TRUE(colors.gradientChooseButton(GradientStopRole::to));
    EXPECT_FALSE(colors.gradientChooseButton(GradientStopRole::to)->get_sensitive());
    // The notice is looked for by its title among the labels on show, which checks what a user can
    // read, not an internal flag.
    const auto labels = view_test::shownLabelTexts(popover);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Gradient stop Is Read-Only"), labels.end());
    // Save stays off until a stop really changes; merely showing an unsupported stop is no change.
    EXPECT_FALSE(colors.gradientSaveButton()->get_sensitive());
    // The stop's OKLCH grid is wider than 320 px: the popover grows to fit it.
    EXPECT_GE(colors.gradientOKLCHControls(GradientStopRole::via)->get_width(), 2 * 132 + 10);
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("colors-gradient-editor")));

    // The leading end of the hue slider is 0, so 250 becomes 0 while 0.7 and 0.2 stay as they
    // were.
    colors.gradientOKLCHControls(GradientStopRole::via)->slider(M::Channel::hue).pressAt(0);
    ASSERT_TRUE(colors.gradientSaveButton()->get_sensitive());
    view_test::click(*colors.gradientSaveButton());
    ASSERT_EQ(edits.size(), 1u);
    // Saving takes out the editable stops and appends them again in from, via order, which is why
    // the unchanged from-red-500 also moves behind p-4. The stop that can't be edited keeps its
    // exact text and its place among the remaining classes.
    EXPECT_EQ(edits.back(), (Tokens { "bg-gradient-to-br", "to-[url(x)]", "p-4", "from-red-500",
                                "via-[oklch(0.7_0.2_0)]" }));
}

// Follows the text colour through opening, choosing and saving a palette colour, then removes a
// colour with the clear button. Saving must tell a colour class from other classes with the same
// text- prefix.
TEST_F(ColorEditorsGuiTest, TextEditorWithThePalette)
{
    auto& colors = add<ColorsSection>();
    colors.update(element("oid-text", "text-gray-900 text-sm", [](auto& context) {
        context.classes.colors.text = "gray-900";
        // The computed colour is what the page reports for the element; 17, 24, 39 is #111827 in
        // hex.
        context.element->computedTextColor = "rgb(17, 24, 39)";
    }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    EXPECT_EQ(std::string(colors.textValueLabel().get_text()), "gray-900");
    // Widget names are looked up by tests and tools, so renaming one breaks them even if the
    // screen looks the same.
    EXPECT_EQ(std::string(colors.textControlButton().get_name()), "plivar.inspector.text-color.swatch");

    view_test::click(colors.textControlButton());
    ColorEditorPopover& popover = colors.textPopover();
    ASSERT_TRUE(shown(popover));
    EXPECT_EQ(std::string(popover.get_name()), "plivar.inspector.text-color.editor");
    EXPECT_EQ(popover.badgeTitles(), (std::vector<std::string> { "Utility", "Hex" }));
    ASSERT_TRUE(colors.textPalette());
    EXPECT_FALSE(colors.textSaveButton()->get_sensitive());
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("colors-text-popover")));

    // The swatch lookup returns a pointer, checked once here before swatches are dereferenced.
    ASSERT_TRUE(colors.textPalette()->swatch("gray-900"));
    // Clicking the swatch of the current class gives a draft equal to what the element already
    // has, so Save must stay off.
    view_test::click(*colors.textPalette()->swatch("gray-900"));
    EXPECT_FALSE(colors.textSaveButton()->get_sensitive()) << "the element's own colour is no change";
    view_test::click(*colors.textPalette()->swatch("pink-900"));
    ASSERT_TRUE(colors.textSaveButton()->get_sensitive());
    view_test::click(*colors.textSaveButton());
    ASSERT_EQ(edits.size(), 1u);
    // Removes text-gray-900 and appends the new class. text-sm survives because it sets a size,
    // although it starts with text- too.
    EXPECT_EQ(edits.back(), (Tokens { "text-sm", "text-pink-900" }));

    // The clear button removes the class.
    colors.update(element("oid-token", "text-foreground", [](auto& context) {
        context.classes.colors.text = "foreground";
        context.designSystemManifest = manifestWith({ token("fg", "foreground", "#111111") });
    }));
    ASSERT_TRUE(view_test::waitForFrames(*window));
    EXPECT_TRUE(colors.textClearButton().get_visible());
    view_test::click(colors.textClearButton());
    // The colour was the element's single class, so clearing it writes an empty list. That is
    // still an edit, and must not be dropped as if there were nothing to write.
    EXPECT_EQ(edits.back(), (Tokens {}));
}

// A colour that comes from a shared token offers two ways out: a local class for this element
// alone, or the token's own editor. The test takes both in turn, then checks that a plain palette
// colour offers just the first.
TEST_F(ColorEditorsGuiTest, ASharedTokenTextColourOpensItsEditorAndNamesWhereTheTokenChanges)
{
    auto& colors = add<ColorsSection>();
    colors.update(element("oid-token", "font-bold text-primary-500", [](auto& context) {
        context.classes.colors.text = "primary-500";
        // The class text-primary-500 belongs to a token because the manifest has one named
        // primary-500; the last step uses a context without a manifest.
        context.designSystemManifest = manifestWith({ token("primary-500", "primary-500", "#1d4ed8") });
    }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    EXPECT_TRUE(colors.textControlButton().get_visible());
    EXPECT_EQ(std::string(colors.textValueLabel().get_text()), "primary-500");

    // What a user does: a click on the row.
    view_test::clickOn(colors.textControlButton());
    ColorEditorPopover& popover = colors.textPopover();
    ASSERT_TRUE(shown(popover)) << "a shared token's colour must open its editor";
    // The labels are searched for two phrases within a single text, so the sentence around them
    // may be reworded, but the token's name and the button's name must stay together in it.
    const auto labels = view_test::shownLabelTexts(popover);
    const bool namesTheWay = std::any_of(labels.begin(), labels.end(), [](const std::string& text) {
        return text.find("primary-500 is a shared token") != std::string::npos && text.find("Open Token") != std::string::npos;
    });
    EXPECT_TRUE(namesTheWay) << "the editor names the button that changes the token itself";
    ASSERT_TRUE(colors.textOpenTokenButton() && colors.textOpenTokenButton()->get_mapped());
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("colors-text-shared-token-popover")));

    // Another colour for this element: a local class in place of the token's.
    view_test::clickOn(*colors.textPalette()->swatch("pink-900"));
    ASSERT_TRUE(view_test::iterateUntil([&] { return colors.textSaveButton()->get_sensitive(); }));
    view_test::clickOn(*colors.textSaveButton());
    // The log was empty until now, so its first entry marks the finished save.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty(); }));
    // The token's class is replaced, not joined, since two text colour classes on one element
    // would compete.
    EXPECT_EQ(edits.back(), (Tokens { "font-bold", "text-pink-900" }));

    // Or the token itself, in the design-system panel.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !popover.get_visible(); }));
    // The context has not been updated since the save, so the section still describes the token's
    // colour and the button is offered again.
    view_test::clickOn(colors.textControlButton());
    ASSERT_TRUE(shown(popover));
    view_test::clickOn(*colors.textOpenTokenButton());
    ASSERT_TRUE(view_test::iterateUntil([&] { return !popover.get_visible(); }));
    // Opening the token sends its id to the design-system panel and closes the popover. The edit
    // count stays at one, so this path leaves the element's classes alone.
    EXPECT_EQ(editing.calls.back(), "revealDesignToken primary-500");
    EXPECT_EQ(edits.size(), 1u);

    // A colour that names no token says nothing of the kind.
    colors.update(element("oid-plain", "text-red-500", [](auto& context) { context.classes.colors.text = "red-500"; }));
    view_test::clickOn(colors.textControlButton());
    ASSERT_TRUE(shown(popover));
    // The accessor returns null when no token is involved, so callers have to check it before use.
    EXPECT_EQ(colors.textOpenTokenButton(), nullptr);
}

// Follows the preview calls through hovering, choosing, saving, cancelling and dragging. Two
// endings have to be told apart: an empty value takes one property's preview back while the editor
// stays open, and endStylePreview ends the preview when the editor closes unsaved. A save sends
// neither as its last call.
TEST_F(ColorEditorsGuiTest, AdjustingAColourShowsItOnTheCanvasAtOnceAndWritesOnlyOnSave)
{
    auto& colors = add<ColorsSection>();
    colors.update(element("oid-text", "text-gray-900 text-sm", [](auto& context) {
        context.classes.colors.text = "gray-900";
        context.element->computedTextColor = "rgb(17, 24, 39)";
    }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    // Gives the text a preview carries for a palette name, made with the same formatter and
    // palette, so the expectations hold no colour numbers of their own.
    const auto hex = [](const std::string& name) {
        return DesignTokenColorValue {}.formattedString(TailwindPalette::swatchColor(name));
    };
    // Returns a copy of the log on each use. Callers that want the last entry must know the log
    // isn't empty, which is why the first wait after a clear() tests for that.
    const auto calls = [&] { return editing.calls; };

    // The palette colour under the pointer shows on the element; leaving the
    // palette takes it away again, as nothing is chosen yet.
    view_test::clickOn(colors.textControlButton());
    ColorEditorPopover& popover = colors.textPopover();
    ASSERT_TRUE(shown(popover));
    // Drops whatever opening the popover recorded, so the next wait can be met just by a call the
    // hover causes.
    editing.calls.clear();
    view_test::pointerTo(*colors.textPalette()->swatch("pink-500"), 0.5, 4);
    ASSERT_TRUE(view_test::iterateUntil([&] { return !editing.calls.empty(); }));
    EXPECT_EQ(editing.calls.back(), "previewSelectedStyle color " + hex("pink-500"));
    view_test::pointerTo(*colors.textPalette()->swatch("blue-700"), 0.5, 4);
    ASSERT_TRUE(view_test::iterateUntil([&] { return editing.calls.back() == "previewSelectedStyle color " + hex("blue-700"); }));
    view_test::pointerTo(popover.titleLabel(), 0.5, 4);
    // Nothing follows the space after the property name: the empty value removes the hover colour,
    // and the popover stays open.
    ASSERT_TRUE(view_test::iterateUntil([&] { return editing.calls.back() == "previewSelectedStyle color "; }));
    EXPECT_TRUE(edits.empty()) << "hovering writes nothing";

    // A chosen colour stays on show when the pointer moves on, until Save,
    // whose edit takes over from the preview.
    view_test::clickOn(*colors.textPalette()->swatch("pink-900"));
    view_test::pointerTo(popover.titleLabel(), 0.5, 4);
    ASSERT_TRUE(view_test::iterateUntil([&] { return editing.calls.back() == "previewSelectedStyle color " + hex("pink-900"); }));
    // Save has to hand over directly. Ending the preview here would bring the old colour back on
    // the canvas until the edit arrives.
    view_test::clickOn(*colors.textSaveButton());
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty(); }));
    ASSERT_TRUE(view_test::iterateUntil([&] { return !popover.get_visible(); }));
    EXPECT_EQ(edits.back(), (Tokens { "text-sm", "text-pink-900" }));
    EXPECT_NE(calls().back(), "endStylePreview");

    // Cancel takes the preview away and writes nothing.
    view_test::clickOn(colors.textControlButton());
    ASSERT_TRUE(shown(popover));
    // A choice, not just a hover, so that Cancel has a real draft to throw away.
    view_test::clickOn(*colors.textPalette()->swatch("green-500"));
    ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == "previewSelectedStyle color " + hex("green-500"); }));
    view_test::clickOn(*dynamic_cast<Gtk::Button*>(view_test::named(popover, "plivar.inspector.text-color.cancel")));
    ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == "endStylePreview"; }));
    // Still the one edit from the save above.
    EXPECT_EQ(edits.size(), 1u);

    // Each OKLCH slider step of a background shows as it is made, in the
    // slider's own numbers; closing without saving takes it away.
    colors.update(element("oid-oklch", "bg-[oklch(0.7_0.3_150)]", [](auto& context) {
        context.classes.colors.backgroundInfo = solidBackground(BackgroundKind::arbitrarySolid, "[oklch(0.7_0.3_150)]");
        context.classes.colors.background = "[oklch(0.7_0.3_150)]";
    }));
    view_test::clickOn(colors.backgroundSwatchButton());
    ColorEditorPopover& background = colors.backgroundPopover();
    ASSERT_TRUE(shown(background));
    OKLCHSlider& lightness = colors.backgroundOKLCHControls()->slider(M::Channel::lightness);
    // Accepts any lightness, since the exact number depends on the pixel that was hit, but insists
    // on chroma 0.3 and hue 150. For example, oklch(0.9 0.3 150) matches. The length test demands
    // at least one character between the two parts, and it runs before the subtraction, which
    // would wrap around for a short string.
    const auto lightnessPreview = [&](const std::string& call) {
        const std::string prefix = "previewSelectedStyle background-color oklch(";
        const std::string suffix = " 0.3 150)";
        return call.rfind(prefix, 0) == 0 && call.size() > prefix.size() + suffix.size()
            && call.compare(call.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    editing.calls.clear();
    view_test::pointerTo(lightness, 0.9, OKLCHSlider::kHeight / 2.0);
    // The button stays down until the mouseup further on, so the next pointer move is a drag and
    // not a hover.
    xdotool(*window, { "mousedown", "1" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return !calls().empty() && lightnessPreview(calls().back()); }));
    // Kept so the drag can be told from the press: the wait below ends once the last call differs
    // from it.
    const std::string pressed = calls().back();
    view_test::pointerTo(lightness, 0.2, OKLCHSlider::kHeight / 2.0);
    ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() != pressed; }));
    EXPECT_TRUE(lightnessPreview(calls().back())) << calls().back();
    // The draft is in step with the preview but in class form, with the bg-[ prefix. A missing
    // draft turns into an empty string, where find() gives npos and the check fails.
    EXPECT_EQ(colors.model().solidEditor().draftClass.value_or("").find("bg-[oklch("), 0u);
    xdotool(*window, { "mouseup", "1" });
    EXPECT_EQ(edits.size(), 1u) << "a slider writes only on Save";
    // Closing in this way discards the dragged colour. The preview must be ended here too, or the
    // canvas would go on showing a colour that was never written.
    background.popdown();
    ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == "endStylePreview"; }));
    EXPECT_EQ(edits.size(), 1u);
}

// Stops are previewed through a CSS property each, not by rewriting the whole background. The test
// changes two of three stops, one by slider and one through the colour window, and checks that
// they don't disturb each other and that the third gets no colour.
TEST_F(ColorEditorsGuiTest, AGradientStopShowsOnTheCanvasThroughItsOwnPropertyWhileAdjusted)
{
    auto& colors = add<ColorsSection>();
    const auto background = gradientBackground(
        { gradientStop(GradientStopRole::from, GradientStopKind::namedSolid, "red-500"),
            gradientStop(GradientStopRole::via, GradientStopKind::arbitrarySolid, "[oklch(0.7_0.2_250)]"),
            gradientStop(GradientStopRole::to, GradientStopKind::namedSolid, "blue-500") });
    colors.update(element("oid-gradient", "bg-gradient-to-r from-red-500 via-[oklch(0.7_0.2_250)] to-blue-500",
        [&](auto& context) { context.classes.colors.backgroundInfo = background; }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    const auto calls = [&] { return editing.calls; };
    // The call must be longer than the prefix, so a preview with an empty value does not count as
    // showing a colour.
    const auto startsWith = [](const std::string& call, const std::string& prefix) {
        return call.rfind(prefix, 0) == 0 && call.size() > prefix.size();
    };
    // Ends just before the hue, the one number the slider changes, so any hue matches while
    // lightness and chroma are fixed.
    const std::string via = "previewSelectedStyle --tw-gradient-via oklch(0.7 0.2 ";
    // Every refresh speaks for each stop; the stop of interest's last word.
    const auto lastFor = [&](const std::string& property) {
        // The copy is held in a local because both ends of the search must come from the same
        // vector; two separate calls() would give iterators into different copies. Searching from
        // the back finds the newest entry, and no match gives an empty string.
        const auto all = calls();
        const auto found = std::find_if(all.rbegin(), all.rend(),
            [&](const std::string& call) { return call.rfind("previewSelectedStyle " + property + " ", 0) == 0; });
        return found == all.rend() ? std::string() : *found;
    };

    view_test::clickOn(colors.backgroundSwatchButton());
    ColorEditorPopover& popover = colors.backgroundPopover();
    ASSERT_TRUE(shown(popover));
    editing.calls.clear();

    // Each step on the middle stop's hue shows, in the slider's numbers.
    OKLCHSlider& hue = colors.gradientOKLCHControls(GradientStopRole::via)->slider(M::Channel::hue);
    // The preview is read straight after the press with no waiting, so the slider must report its
    // step synchronously.
    hue.pressAt(hue.get_width() * 0.8);
    const std::string pressed = lastFor("--tw-gradient-via");
    EXPECT_TRUE(startsWith(pressed, via)) << pressed;
    hue.pressAt(hue.get_width() * 0.1);
    // A press at a tenth of the width gives a hue far from the one at eight tenths, so an
    // unchanged call would mean the second step was lost.
    EXPECT_NE(lastFor("--tw-gradient-via"), pressed);
    EXPECT_TRUE(startsWith(lastFor("--tw-gradient-via"), via)) << lastFor("--tw-gradient-via");

    // A colour-window pick for the start stop shows too; the end stop, left
    // as it is, is never given a colour of its own.
    const RGBA picked { 0, 0.5, 1, 1 };
    view_test::clickOn(*colors.gradientChooseButton(GradientStopRole::from));
    ASSERT_TRUE(view_test::iterateUntil([&] { return panel.shown; }));
    panel.pick(picked);
    // The expected text goes through the same formatter as the preview, so the check concerns the
    // property and the colour, not number formatting.
    const std::string from = "previewSelectedStyle --tw-gradient-from " + DesignTokenColorValue {}.formattedString(picked);
    ASSERT_TRUE(view_test::iterateUntil([&] { return lastFor("--tw-gradient-from") == from; }));
    EXPECT_TRUE(startsWith(lastFor("--tw-gradient-via"), via)) << "the middle stop keeps its preview";
    // Goes through all calls since the popover opened, not just the last. An empty value for the
    // end stop would pass, because startsWith asks for something after the prefix.
    for (const auto& call : calls())
        EXPECT_FALSE(startsWith(call, "previewSelectedStyle --tw-gradient-to ")) << call;
    EXPECT_TRUE(edits.empty()) << "adjusting writes nothing";

    // Save writes both stops at once, and its edit takes over from the preview.
    view_test::clickOn(*colors.gradientSaveButton());
    // Both changed stops must arrive in a single edit; one write per stop would show up in the
    // count below.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty() && !popover.get_visible(); }));
    EXPECT_EQ(edits.size(), 1u);
    EXPECT_NE(calls().back(), "endStylePreview");

    // Closed without Save, the preview goes.
    view_test::clickOn(colors.backgroundSwatchButton());
    ASSERT_TRUE(shown(popover));
    // Cleared once more, so the preview checked below has to come from this opening and not from
    // the saved one.
    editing.calls.clear();
    colors.gradientOKLCHControls(GradientStopRole::via)->slider(M::Channel::hue).pressAt(0);
    EXPECT_TRUE(startsWith(lastFor("--tw-gradient-via"), via));
    popover.popdown();
    ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == "endStylePreview"; }));
    EXPECT_EQ(edits.size(), 1u);
}

// Runs the same steps for the border and the ring colour, which share a section and an element.
// Each case must preview through its own property and replace its own class, leaving the other
// colour and both widths alone.
TEST_F(ColorEditorsGuiTest, ABorderOrRingColourShowsOnTheCanvasWhileChosenAndWritesOnlyOnSave)
{
    using E = BordersSection::ColorEditor;
    const auto hex = [](const std::string& name) {
        return DesignTokenColorValue {}.formattedString(TailwindPalette::swatchColor(name));
    };
    const auto calls = [&] { return editing.calls; };
    // The border colour is a property of its own; the ring is drawn by its
    // width utility from the colour property a ring colour class sets.
    const struct {
        // The saved list shows the replacement rule: the old class of that kind drops out and the
        // new one goes to the end. For the border, border-gray-300 leaves while border, ring-2 and
        // ring-blue-500 keep their order.
        E editor;
        std::string property;
        Tokens saved;
    } cases[] = {
        { E::border, "border-color", { "border", "ring-2", "ring-blue-500", "border-pink-900" } },
        { E::ring, "--tw-ring-color", { "border", "border-gray-300", "ring-2", "ring-pink-900" } },
    };
    auto& borders = add<BordersSection>();
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    for (const auto& with : cases) {
        SCOPED_TRACE(with.property);
        // The log is emptied for each case, so the count of one at the end of the loop body holds
        // for both.
        edits.clear();
        // Puts the original classes back after the previous case. The fill gives just the border
        // colour, so the ring's blue reaches the section through the raw class list alone.
        borders.update(element("oid-" + with.property, "border border-gray-300 ring-2 ring-blue-500",
            [](auto& context) { context.classes.borders.color = "gray-300"; }));
        ASSERT_TRUE(view_test::waitForFrames(*window));
        // Ends in a space on purpose: by itself it is the call that takes the preview back, and
        // with a colour added it is the call that shows one.
        const std::string shows = "previewSelectedStyle " + with.property + " ";
        ColorEditorPopover& popover = borders.popover(with.editor);
        view_test::clickOn(borders.swatchButton(with.editor));
        ASSERT_TRUE(shown(popover));
        TailwindPalette& palette = *borders.palette(with.editor);
        editing.calls.clear();

        // The palette colour under the pointer shows; leaving the palette
        // with nothing chosen takes it away.
        view_test::pointerTo(*palette.swatch("pink-500"), 0.5, 4);
        ASSERT_TRUE(view_test::iterateUntil([&] { return !calls().empty() && calls().back() == shows + hex("pink-500"); }));
        view_test::pointerTo(popover.titleLabel(), 0.5, 4);
        // Leaving the palette sends the bare property again, so the element returns to its own
        // colour while the editor stays open.
        ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == shows; }));

        // A chosen colour stays on show until Save, whose edit takes over.
        view_test::clickOn(*palette.swatch("pink-900"));
        view_test::pointerTo(popover.titleLabel(), 0.5, 4);
        ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == shows + hex("pink-900"); }));
        EXPECT_TRUE(edits.empty()) << "choosing writes nothing";
        view_test::clickOn(borders.footer(with.editor)->localButton());
        ASSERT_TRUE(view_test::iterateUntil([&] { return !edits.empty() && !popover.get_visible(); }));
        EXPECT_EQ(edits.back(), with.saved);
        // Saving lets the edit replace the preview, so no ending call may come last.
        EXPECT_NE(calls().back(), "endStylePreview");

        // Cancel takes the preview away and writes nothing.
        view_test::clickOn(borders.swatchButton(with.editor));
        ASSERT_TRUE(shown(popover));
        // The palette is asked for again after reopening, so the test doesn't rely on the
        // reference from the first opening.
        view_test::clickOn(*borders.palette(with.editor)->swatch("green-500"));
        ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == shows + hex("green-500"); }));
        view_test::clickOn(borders.footer(with.editor)->cancelButton());
        ASSERT_TRUE(view_test::iterateUntil([&] { return calls().back() == "endStylePreview"; }));
        // The single edit is the one saved earlier in this case; the cancelled green added none.
        EXPECT_EQ(edits.size(), 1u);
    }
}

// Shows a border that mixes editable values with utilities the section can't edit, then opens the
// colour editor of a token-based border. There the choice is between changing the token for all
// its uses and applying a class here. Promotion has to go to the token and leave the element's
// classes untouched.
TEST_F(ColorEditorsGuiTest, BordersWithNoticesAndASharedTokenPopover)
{
    auto& borders = add<BordersSection>();
    borders.update(element("oid-borders", "border border-t-2 border-brand ring-2 ring-offset-2 rounded-lg",
        [](auto& context) {
            // Width, radius and colour, in that order, as the pickers below confirm. The ring
            // width isn't among them, so the 2 its picker shows has to come from the raw classes.
            context.classes.borders = { "1", "lg", "brand" };
            // Id and name differ on purpose: the class border-brand matches the name, while the
            // promotion must be addressed to brand-token.
            context.designSystemManifest = manifestWith({ token("brand-token", "brand", "hsl(220 80% 50%)") });
        }));
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    EXPECT_EQ(borders.widthPicker().shownValue(), "1");
    EXPECT_EQ(borders.radiusPicker().shownValue(), "lg");
    EXPECT_EQ(borders.ringWidthPicker().shownValue(), "2");
    std::vector<std::string> titles;
    for (const auto& notice : borders.shownNotices())
        titles.push_back(notice.title);
    // The order counts as well, since the comparison is between whole lists: the ring notice comes
    // before the border notice.
    EXPECT_EQ(titles, (std::vector<std::string> { "Ring utilities Is Read-Only", "Border utilities Is Read-Only" }));
    EXPECT_TRUE(edits.empty()) << "showing must not write";
    EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath("borders-section")));

    view_test::click(borders.swatchButton(BordersSection::ColorEditor::border));
    ColorEditorPopover& popover = borders.popover(BordersSection::ColorEditor::border);
    ASSERT_TRUE(shown(popover));
    auto* footer = borders.footer(BordersSection::ColorEditor::border);
    ASSERT_TRUE(footer);
    // The promote button belongs to token colours. Its presence gives the local button the longer
    // label, which sets the two apart.
    EXPECT_TRUE(footer->promoteButton().get_visible());
    EXPECT_EQ(std::string(footer->localButton().get_label()), "Apply Locally");
    EXPECT_EQ(std::string(footer->promoteButton().get_name()), "plivar.inspector.promote.system.border");
    EXPECT_EQ(std::string(footer->localButton().get_name()), "plivar.inspector.promote.local.border");
    // Nothing to promote yet, because the draft still equals the token's colour; picking a swatch
    // enables the button.
    EXPECT_FALSE(footer->promoteButton().get_sensitive());
    view_test::click(*borders.palette(BordersSection::ColorEditor::border)->swatch("blue-600"));
    EXPECT_EQ(std::string(borders.valueLabel(BordersSection::ColorEditor::border).get_text()), "blue-600");
    ASSERT_TRUE(footer->promoteButton().get_sensitive());
    ASSERT_TRUE(view_test::waitForFrames(popover));
    EXPECT_TRUE(view_test::savePng(popover, view_test::screenshotPath("borders-shared-token-popover")));

    view_test::click(footer->promoteButton());
    std::vector<std::string> written;
    // The log also records the preview caused by the pick, so just the promotion calls are copied
    // out for comparison.
    std::copy_if(editing.calls.begin(), editing.calls.end(), std::back_inserter(written),
        [](const std::string& call) { return call.rfind("applyPromotedColorEdit", 0) == 0; });
    // The token's own value is written in hsl, and the promoted blue-600 keeps that notation in
    // place of a hex or a class name.
    EXPECT_EQ(written, (std::vector<std::string> { "applyPromotedColorEdit brand-token hsl(221 83% 53%)" }));
    EXPECT_TRUE(edits.empty()) << "a promotion writes no class";

    // The width menu writes one edit.
    borders.widthPicker().choose("2");
    ASSERT_EQ(edits.size(), 1u);
    // border is the width class for 1, so border-2 replaces it at the end of the list. border-t-2
    // sets one side and stays, like the other classes the menu doesn't own.
    EXPECT_EQ(edits.back(), (Tokens { "border-t-2", "border-brand", "ring-2", "ring-offset-2", "rounded-lg", "border-2" }));
}

// The real colour window: set its colour as a user does, and only the last
// presenter hears of it.
TEST_F(ColorEditorsGuiTest, TheRealColourWindowReportsToTheLastPresenterOnly)
{
    ASSERT_TRUE(view_test::presentAndSettle(*window));
    // Two controllers share this one window, as two panels of the application would, so whoever
    // presents last takes over its reports.
    ColorChooserPanel chooser;
    InspectorColorPanelController inspector(chooser);
    // This local hides the tokens() helper for the rest of the test.
    InspectorColorPanelController tokens(chooser);
    std::vector<std::string> received;
    // The returned subscription stands for this presenter's interest in the window. It is kept
    // because the end of the test revokes it after others have taken over.
    auto first = inspector.present({ 1, 0, 0, 1 }, [&](const RGBA&) { received.push_back("inspector"); });
    EXPECT_TRUE(received.empty()) << "the start colour reports nothing";
    ASSERT_TRUE(view_test::iterateUntil([&] { return chooser.window().get_mapped(); }));
    EXPECT_TRUE(chooser.isShown());
    GdkRGBA start;
    gtk_color_chooser_get_rgba(chooser.chooser(), &start);
    EXPECT_FLOAT_EQ(start.red, 1);
    // The chooser is made without a parent, so it must have found the window it belongs to when it
    // was presented.
    EXPECT_EQ(chooser.window().get_transient_for(), window.get());

    RGBA last;
    // Takes over while the window is still open. Setting black at half opacity as the new start
    // colour must not be reported to either presenter.
    auto second = tokens.present({ 0, 0, 0, 0.5 }, [&](const RGBA& color) {
        received.push_back("tokens");
        last = color;
    });
    EXPECT_TRUE(received.empty());
    const GdkRGBA picked { 0.25f, 0.5f, 0.75f, 0.5f };
    gtk_color_chooser_set_rgba(chooser.chooser(), &picked);
    // One entry proves two things: the earlier presenter hears nothing any more, and a single
    // change is reported once.
    EXPECT_EQ(received, (std::vector<std::string> { "tokens" }));
    // GdkRGBA stores floats, so the comparison is made in float too.
    EXPECT_FLOAT_EQ(static_cast<float>(last.green), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(last.alpha), 0.5f);
    ASSERT_TRUE(view_test::waitForFrames(chooser.window()));
    EXPECT_TRUE(view_test::savePng(chooser.window(), view_test::screenshotPath("color-window")));

    // Closing hides the window; it stays for the next presenter.
    chooser.window().close();
    ASSERT_TRUE(view_test::iterateUntil([&] { return !chooser.window().get_visible(); }));
    EXPECT_FALSE(chooser.isShown());
    // After the revoke, a change in the hidden but still existing chooser has no listener, so the
    // count below stays at one.
    second.revoke();
    gtk_color_chooser_set_rgba(chooser.chooser(), &picked);
    EXPECT_EQ(received.size(), 1u);

    // Revoked while its picks still reach it (its editor saved), the
    // subscription takes the window down with it; an older one does not.
    auto third = inspector.present({ 0, 1, 0, 1 }, [&](const RGBA&) { received.push_back("third"); });
    ASSERT_TRUE(view_test::iterateUntil([&] { return chooser.window().get_mapped(); }));
    // This subscription was superseded long ago, even though it came from the same controller as
    // the current one. Revoking it must not close a window that now serves someone else.
    first.revoke();
    EXPECT_TRUE(chooser.window().get_visible());
    // The current presenter's revoke hides the window at once; the checks that follow don't run
    // the main loop first.
    third.revoke();
    EXPECT_FALSE(chooser.window().get_visible());
    EXPECT_FALSE(chooser.isShown());
}

} // namespace
} // namespace plivar
