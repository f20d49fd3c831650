// A design token's row and its editors without widgets: the colour editor
// in the token's own notation, the value editor on the store's validator,
// and the Google Fonts catalogue load, with the store they save into.
#include "Plivar/Services/DesignSystem/DesignTokenRowModel.hpp"

#include "FontCatalogSample.hpp"

#include "Fakes/FakeColorPanel.hpp"
#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace plivar {
namespace {

using design_system_test::catalog;

using SaveState = NavigationStore::DesignTokenSaveState;

// The name is the id with two dashes in front, so a token with id "primary" can be linked to as
// "--primary". Preview and link stay unset; tests that need them fill them in afterwards.
DesignToken token(std::string id, DesignTokenKind kind, std::string value, bool editable = true)
{
    DesignToken made;
    made.id = id;
    made.name = "--" + id;
    made.value = std::move(value);
    made.sourceFile = "src/app/globals.css";
    made.kind = kind;
    made.editable = editable;
    return made;
}

// Shares one store, one fake colour panel with its controller, and one fake engine between all
// rows of a test. Rows are locals of the test body, so they are destroyed before these members,
// which they are built on.
class DesignTokenRowModelTest : public testing::Test {
protected:
    NavigationStore navigation { nullptr };
    FakeColorPanel panel;
    DesignTokenColorPanelController controller { panel };
    FakeEngineService engine;
    // Token ids in the order in which rows asked for their saved value to be applied; a refused
    // save must leave no entry here.
    std::vector<std::string> applied;

    // Puts the tokens into the store as the single group of a supported manifest, so that drafts
    // and links can be looked up there. Calling it again hands over a whole new manifest, which
    // the table test below does for each case.
    void load(std::vector<DesignToken> tokens)
    {
        DesignSystemManifest manifest;
        manifest.supportStatus = "supported";
        manifest.groups.push_back({ "tokens", "Tokens", std::move(tokens) });
        navigation.beginDesignSystemLoad();
        navigation.setDesignSystemManifest(std::move(manifest));
    }

    // Both callbacks copy the id instead of referring to the token, because some tests pass a
    // temporary that is gone once this returns. The row comes back in a unique_ptr so that a test
    // can destroy it at a chosen moment and see what still arrives.
    std::unique_ptr<DesignTokenRowModel> row(const DesignToken& shown)
    {
        return std::make_unique<DesignTokenRowModel>(
            navigation, shown, controller,
            [this, id = shown.id]() { return engine.googleFontCatalog(id); },
            [this, id = shown.id] { applied.push_back(id); });
    }
};

// --- The row ---------------------------------------------------------------------

TEST_F(DesignTokenRowModelTest, StatusLinePrefersAPendingValuesProblemOverAFailedSave)
{
    const auto radius = token("radius", DesignTokenKind::radius, "0.625rem");
    load({ radius });
    auto model = row(radius);
    EXPECT_EQ(model->statusLine(), std::nullopt);

    navigation.setDesignTokenSaveState(radius.id, SaveState::failed("The engine refused the value."));
    EXPECT_EQ(model->statusLine(),
        (DesignTokenRowModel::StatusLine { "The engine refused the value.", DesignTokenRowModel::StatusTone::red }));

    // The space makes "12 px" an invalid length, so there are now two problems and the orange one
    // must win. The failure is set again after each draft change so that it is surely present,
    // whatever changing the draft does to the save state.
    navigation.setDesignTokenDraft("12 px", radius);
    navigation.setDesignTokenSaveState(radius.id, SaveState::failed("The engine refused the value."));
    ASSERT_TRUE(model->statusLine());
    EXPECT_EQ(model->statusLine()->tone, DesignTokenRowModel::StatusTone::orange);
    EXPECT_EQ(model->statusLine()->text, *NavigationStore::designTokenValidationMessage(DesignTokenKind::radius, "12 px"));

    navigation.setDesignTokenDraft("12px", radius);
    navigation.setDesignTokenSaveState(radius.id, SaveState::failed("The engine refused the value."));
    EXPECT_EQ(model->statusLine()->tone, DesignTokenRowModel::StatusTone::red) << "valid again: the failure shows";
}

TEST_F(DesignTokenRowModelTest, SwatchFallsBackToLinksThenTheSixDigitPreview)
{
    auto base = token("primary", DesignTokenKind::color, "#336699");
    auto linked = token("ring", DesignTokenKind::color, "var(--primary)", false);
    // The link is by variable name: the row has to find the token named "--primary" in the store
    // and take its colour, since var(--primary) holds no colour of its own.
    linked.linkedVariableName = "--primary";
    auto previewOnly = token("odd", DesignTokenKind::color, "color-mix(in srgb, red, blue)");
    previewOnly.previewHex = "#00ff00";
    auto nothing = token("none", DesignTokenKind::color, "color-mix(in srgb, red, blue)");
    // The final g is not a hex digit, so the last fallback fails too and no colour is left.
    nothing.previewHex = "#00ff0g";
    load({ base, linked, previewOnly, nothing });

    EXPECT_EQ(row(linked)->swatchColor(), DesignTokenColorValue::parse("#336699")->color);
    EXPECT_EQ(row(previewOnly)->swatchColor(), (RGBA { 0, 1, 0, 1 }));
    EXPECT_EQ(row(nothing)->swatchColor(), std::nullopt) << "nothing readable: the placeholder";

    // The order for a token under edit is draft first, then the saved value, so a half-typed
    // colour doesn't blank the swatch.
    navigation.setDesignTokenDraft("not a colour", base);
    EXPECT_EQ(row(base)->swatchColor(), DesignTokenColorValue::parse("#336699")->color)
        << "an unreadable value being edited shows the saved colour";
}

TEST_F(DesignTokenRowModelTest, LengthPreviewFollowsTheOpenEditorsText)
{
    // Three sources are layered here: the token's value (1rem, 16 points), the stored draft (2rem,
    // 32) and the text in an open editor (3px, 3). The innermost one present wins.
    const auto spacing = token("space", DesignTokenKind::spacing, "1rem");
    load({ spacing });
    auto model = row(spacing);
    EXPECT_EQ(model->activeLengthPoints(), 16);
    navigation.setDesignTokenDraft("2rem", spacing);
    EXPECT_EQ(model->activeLengthPoints(), 32) << "the stored value being edited";
    model->openValueEditor();
    model->setValueEditorDraft("3px");
    EXPECT_EQ(model->activeLengthPoints(), 3) << "the text being typed";
    // The typed 3px was never saved, so closing the editor uncovers the draft again rather than
    // the token's original value.
    model->valueEditorClosed();
    EXPECT_EQ(model->activeLengthPoints(), 32);
}

TEST_F(DesignTokenRowModelTest, PreviewHelpByKindAndEditability)
{
    // These tokens are never loaded into the store: the help text depends on the kind and on
    // whether the token is editable, which the row has from the token it was given.
    EXPECT_EQ(row(token("a", DesignTokenKind::color, "#fff"))->previewHelp(), "Edit color token");
    EXPECT_EQ(row(token("b", DesignTokenKind::fontFamily, "Inter", false))->previewHelp(), "Inspect linked font token");
    EXPECT_EQ(row(token("c", DesignTokenKind::fontSize, "1rem"))->previewHelp(), "Edit type scale token");
    EXPECT_EQ(row(token("d", DesignTokenKind::spacing, "1rem", false))->previewHelp(),
        "Inspect linked spacing token");
}

// --- Colour editor -------------------------------------------------------------------

TEST_F(DesignTokenRowModelTest, HslTokenStaysHslThroughTheColourWindow)
{
    // The notation of the token decides how a picked colour is written back. The window hands over
    // plain RGBA, and pure red has to return as hsl(0 100% 50%), not as hex.
    const auto card = token("card", DesignTokenKind::color, "hsl(210 40% 98%)");
    load({ card });
    auto model = row(card);
    model->openColorEditor();
    EXPECT_FALSE(model->colorEditorIsOKLCH());
    EXPECT_EQ(model->colorEditorWidth(), 320);
    ASSERT_EQ(model->colorEditorBadges().size(), 1u);
    EXPECT_EQ(model->colorEditorBadges()[0].title, "HSL");
    EXPECT_FALSE(model->canSaveColorEditor()) << "opening is no change";
    EXPECT_TRUE(model->colorPanelButtonEnabled());

    // The window must open on the token's present colour, otherwise the first small change there
    // would start from an unrelated one.
    model->openSystemColorPanel();
    ASSERT_EQ(panel.shownColors.size(), 1u);
    EXPECT_EQ(panel.shownColors[0], DesignTokenColorValue::parse("hsl(210 40% 98%)")->color);
    // Stands for the user choosing a colour in the window; the controller passes it to the row
    // that opened it.
    panel.pick({ 1, 0, 0, 1 });
    EXPECT_EQ(model->colorEditor().draftValue, "hsl(0 100% 50%)");
    EXPECT_TRUE(model->canSaveColorEditor());

    // Saving does three things that belong together: it stores the draft under the token's id,
    // asks once for it to be applied, and closes the editor.
    model->saveColorEditing();
    EXPECT_EQ(navigation.designTokenDrafts().at("card"), "hsl(0 100% 50%)");
    EXPECT_EQ(applied, (std::vector<std::string> { "card" }));
    EXPECT_FALSE(model->colorEditor().shown);
}

TEST_F(DesignTokenRowModelTest, PercentOklchTokenKeepsItsNotationAndTheLiteralsOwnChannels)
{
    // Beyond sRGB: its sRGB colour would have lost the chroma.
    const auto brand = token("brand", DesignTokenKind::color, "oklch(70% 0.3 150)");
    load({ brand });
    auto model = row(brand);
    model->openColorEditor();
    ASSERT_TRUE(model->colorEditorIsOKLCH());
    EXPECT_EQ(model->colorEditorWidth(), 352);
    EXPECT_EQ(model->colorEditorBadges()[0].title, "OKLCH");
    // The components must come from the literal text. 70% is read as 0.7, and the percent flag
    // remembers the notation so that the lightness can be written as a percentage again.
    const auto seeded = *model->effectiveOKLCHComponents();
    EXPECT_DOUBLE_EQ(seeded.lightness, 0.7);
    EXPECT_DOUBLE_EQ(seeded.chroma, 0.3);
    EXPECT_DOUBLE_EQ(seeded.hueDegrees, 150);
    EXPECT_TRUE(model->colorEditorPercentFlags().lightness);

    // Two channels move at once and one of them is out of range: hue 150 becomes 200 and is taken
    // as it is, while chroma 0.9 is cut to 0.4. Lightness is untouched and must still read 70% in
    // the text.
    auto moved = seeded;
    moved.hueDegrees = 200;
    moved.chroma = 0.9;
    model->updateOKLCHComponents(moved);
    EXPECT_DOUBLE_EQ(model->effectiveOKLCHComponents()->chroma, 0.4) << "chroma above 0.4 is stored as 0.4";
    EXPECT_DOUBLE_EQ(model->effectiveOKLCHComponents()->lightness, 0.7) << "the other channels are kept";
    EXPECT_EQ(model->colorEditor().draftValue, "oklch(70% 0.4 200)");
    EXPECT_TRUE(model->canSaveColorEditor());

    // Text and components go back together, so the editor sees no pending change and Save is off
    // again.
    model->resetOKLCHToOriginal();
    EXPECT_EQ(model->colorEditor().draftValue, "oklch(70% 0.3 150)") << "Original gives back the opening text";
    EXPECT_EQ(*model->effectiveOKLCHComponents(), seeded);
    EXPECT_FALSE(model->canSaveColorEditor());
}

// Each edit is written against the opening text: the hue the user never
// touched keeps its decimal however often the lightness moves.
TEST_F(DesignTokenRowModelTest, OklchEditsRewriteOnlyTheChannelThatMoved)
{
    const auto primary = token("primary", DesignTokenKind::color, "oklch(0.488 0.217 264.4)");
    load({ primary });
    auto model = row(primary);
    model->openColorEditor();
    // A hue of 264.4 is the value to watch: if the text were rebuilt from a converted colour or
    // rounded, the decimal would be lost or drift.
    auto components = *model->effectiveOKLCHComponents();

    components.lightness = 0.7;
    model->updateOKLCHComponents(components);
    EXPECT_EQ(model->colorEditor().draftValue, "oklch(0.7 0.217 264.4)");
    // This second move starts from components already changed once, yet only the lightness may
    // differ from the opening text.
    components.lightness = 0.6;
    model->updateOKLCHComponents(components);
    EXPECT_EQ(model->colorEditor().draftValue, "oklch(0.6 0.217 264.4)");

    model->saveColorEditing();
    EXPECT_EQ(navigation.designTokenDrafts().at("primary"), "oklch(0.6 0.217 264.4)");

    // Moving it back to where it was is no change at all.
    model->openColorEditor();
    components = *model->effectiveOKLCHComponents();
    components.lightness = 0.6;
    model->updateOKLCHComponents(components);
    EXPECT_FALSE(model->colorEditorHasPendingChange());
}

TEST_F(DesignTokenRowModelTest, LinkedAndBareChannelTokensAreReadOnly)
{
    // Two different reasons for being read-only: this token is marked as not editable, while the
    // next one is editable but holds bare channels without a colour function around them. Each has
    // its own notice.
    auto linked = token("ring", DesignTokenKind::color, "oklch(0.5 0.1 20)", false);
    const auto channels = token("foreground", DesignTokenKind::color, "222.2 47.4% 11.2%");
    load({ linked, channels });

    auto linkedRow = row(linked);
    linkedRow->openColorEditor();
    ASSERT_TRUE(linkedRow->colorEditorNotice());
    EXPECT_EQ(linkedRow->colorEditorNotice()->title, "Token Is Linked");
    EXPECT_EQ(linkedRow->colorEditorNotice()->tone, EditorCapabilityTone::linked);
    // A copy, not a reference, because the state is compared after the attempted edit.
    const auto before = linkedRow->colorEditor();
    auto moved = *linkedRow->effectiveOKLCHComponents();
    moved.lightness = 0.9;
    // Editing a linked token must be refused in the model itself, not just by hiding buttons: text
    // and components both keep their opening values.
    linkedRow->updateOKLCHComponents(moved);
    EXPECT_EQ(linkedRow->colorEditor().draftValue, before.draftValue);
    EXPECT_EQ(linkedRow->effectiveOKLCHComponents(), before.components) << "the sliders go back";
    EXPECT_FALSE(linkedRow->colorEditorAcceptsChanges()) << "no Cancel or Save";

    auto channelsRow = row(channels);
    channelsRow->openColorEditor();
    ASSERT_TRUE(channelsRow->colorEditorNotice());
    EXPECT_EQ(*channelsRow->colorEditorNotice(),
        (EditorCapabilityMessage { "Token Format Is Read-Only",
            "This token stores bare color channels; edit it in its source file.", EditorCapabilityTone::readOnly }));
    EXPECT_FALSE(channelsRow->colorPanelButtonEnabled());
    // The call is made although the button is disabled, to show that the model refuses it as well
    // and the window never opens.
    channelsRow->openSystemColorPanel();
    EXPECT_TRUE(panel.shownColors.empty());
    channelsRow->updateColorEditorSelection({ 1, 0, 0, 1 });
    EXPECT_EQ(channelsRow->colorEditor().draftValue, "222.2 47.4% 11.2%") << "never rewritten as hex";
    // Nothing was accepted, so a save must leave no draft behind.
    channelsRow->saveColorEditing();
    EXPECT_TRUE(navigation.designTokenDrafts().empty());
}

TEST_F(DesignTokenRowModelTest, UnreadableValueSeedsFromItsSixDigitPreview)
{
    // The color-mix text can't be read as a colour, so the editor starts from the preview and
    // works in hex. The first pick then replaces the whole color-mix text with #ffffff.
    auto odd = token("odd", DesignTokenKind::color, "color-mix(in srgb, red, blue)");
    odd.previewHex = "#112233";
    load({ odd });
    auto model = row(odd);
    model->openColorEditor();
    EXPECT_EQ(model->colorEditorBadges()[0].title, "Hex");
    model->updateColorEditorSelection({ 1, 1, 1, 1 });
    EXPECT_EQ(model->colorEditor().draftValue, "#ffffff");
}

TEST_F(DesignTokenRowModelTest, NoSaveWhileSavingAndCancelKeepsTheStoredValue)
{
    const auto card = token("card", DesignTokenKind::color, "#ffffff");
    load({ card });
    // With a draft in the store there are three values to keep apart: the token's #ffffff, the
    // stored #eeeeee and whatever the editor holds.
    navigation.setDesignTokenDraft("#eeeeee", card);
    auto model = row(card);
    model->openColorEditor();
    EXPECT_EQ(model->colorEditor().draftValue, "#eeeeee") << "opens on the stored value";
    model->updateColorEditorSelection({ 0, 0, 0, 1 });

    // The editor holds a changed colour, so only the running save stands in the way. Saving now
    // must neither apply anything nor replace the stored draft, and the colour window can't be
    // opened either.
    navigation.setDesignTokenSaveState(card.id, SaveState::saving());
    EXPECT_FALSE(model->canSaveColorEditor());
    model->saveColorEditing();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(navigation.designTokenDrafts().at("card"), "#eeeeee");
    EXPECT_FALSE(model->colorPanelButtonEnabled());

    // A default state ends the saving state, so that the cancel below is tested on its own.
    navigation.setDesignTokenSaveState(card.id, {});
    // Cancelling throws away the black chosen in the editor only. The draft that was stored before
    // the editor opened stays and is what the next opening shows.
    model->cancelColorEditor();
    EXPECT_FALSE(model->colorEditor().shown);
    EXPECT_EQ(navigation.designTokenDrafts().at("card"), "#eeeeee");
    model->openColorEditor();
    EXPECT_EQ(model->colorEditor().draftValue, "#eeeeee");
}

TEST_F(DesignTokenRowModelTest, OnlyTheLaterPresenterGetsPicksAndAGoneRowGetsNone)
{
    // Both rows share the one panel and both have their editors open, so a pick could reach
    // either. Opening the panel from the second row takes it over from the first.
    const auto a = token("a", DesignTokenKind::color, "#000000");
    const auto b = token("b", DesignTokenKind::color, "#000000");
    load({ a, b });
    auto rowA = row(a);
    auto rowB = row(b);
    rowA->openColorEditor();
    rowB->openColorEditor();
    rowA->openSystemColorPanel();
    rowB->openSystemColorPanel();
    EXPECT_FALSE(rowA->receivesColorPanelPicks());
    // White goes to the second row alone; the first keeps its black.
    panel.pick({ 1, 1, 1, 1 });
    EXPECT_EQ(rowA->colorEditor().draftValue, "#000000");
    EXPECT_EQ(rowB->colorEditor().draftValue, "#ffffff");

    // The counter lives in the test, so it can still be read after the row and its signal are
    // gone.
    int changes = 0;
    sigc::connection counted = rowB->changed.connect([&] { ++changes; });
    // The row is destroyed while it is the panel's current presenter. It has to be detached by
    // then, or the pick below would call into a destroyed object.
    rowB.reset();
    panel.pick({ 1, 0, 0, 1 }); // must reach nothing
    EXPECT_EQ(changes, 0);
}

// --- Value editor ------------------------------------------------------------------------

TEST_F(DesignTokenRowModelTest, ValueEditorAndStoreAcceptTheSameTexts)
{
    // The editor and the store each answer whether a text is valid, and both must agree, or the
    // editor would offer a save that the store refuses. Units and function names count in lower
    // case only: 12px passes and 12PX doesn't. calc and var are refused, and so is a font family
    // with a semicolon.
    const struct {
        DesignTokenKind kind;
        const char* text;
        bool accepted;
    } cases[] = {
        { DesignTokenKind::spacing, "0", true },
        { DesignTokenKind::spacing, "-0.5rem", true },
        { DesignTokenKind::fontSize, ".5em", true },
        { DesignTokenKind::radius, "12px", true },
        { DesignTokenKind::spacing, "50%", true },
        { DesignTokenKind::fontSize, "10vh", true },
        { DesignTokenKind::radius, "min(1rem, 4vw)", true },
        { DesignTokenKind::spacing, "clamp(1rem, 2vw, 3rem)", true },
        { DesignTokenKind::fontSize, "CLAMP(1rem, 2vw, 3rem)", false },
        { DesignTokenKind::radius, "clamp(", false },
        { DesignTokenKind::radius, "12PX", false },
        { DesignTokenKind::spacing, "12 px", false },
        { DesignTokenKind::spacing, "calc(100% - 8px)", false },
        { DesignTokenKind::spacing, "var(--space-4)", false },
        { DesignTokenKind::radius, "   ", false },
        { DesignTokenKind::fontFamily, "Inter; color: red", false },
        { DesignTokenKind::fontFamily, "\"Geist\", sans-serif", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The starting value differs from every text in the table, so there is always a pending
        // change and canSaveValueEditor depends on validity alone.
        const auto tokenShown = token("t", c.kind, c.kind == DesignTokenKind::fontFamily ? "Inter" : "1px");
        load({ tokenShown });
        auto model = row(tokenShown);
        model->openValueEditor();
        model->setValueEditorDraft(c.text);
        EXPECT_EQ(!model->valueEditorValidationMessage(), c.accepted);
        EXPECT_EQ(model->canSaveValueEditor(), c.accepted);
        EXPECT_EQ(!NavigationStore::designTokenValidationMessage(c.kind, c.text), c.accepted);
    }
}

TEST_F(DesignTokenRowModelTest, ValueEditorPendingAndSaving)
{
    const auto radius = token("radius", DesignTokenKind::radius, "clamp(1rem, 2vw, 3rem)");
    load({ radius });
    auto model = row(radius);
    model->openValueEditor();
    // A font stack is cut down to one family when its editor opens; a length with commas must not
    // be.
    EXPECT_EQ(model->valueEditor().draftValue, "clamp(1rem, 2vw, 3rem)") << "a length keeps its whole text";
    // Only an editable font token gets a fixed height, which leaves room for the list of fonts.
    EXPECT_EQ(model->valueEditorHeight(), std::nullopt);

    // Compared after trimming, so the text differs from the stored one but counts as equal.
    model->setValueEditorDraft("  clamp(1rem, 2vw, 3rem) \n");
    EXPECT_FALSE(model->valueEditorHasPendingChange()) << "surrounding spaces are no change";

    model->setValueEditorDraft("12px");
    model->saveValueEditing();
    EXPECT_EQ(navigation.designTokenDrafts().at("radius"), "12px");
    EXPECT_EQ(applied.size(), 1u);

    model->openValueEditor();
    EXPECT_EQ(model->valueEditor().draftValue, "12px");
    // Going back to the token's own value is saved by removing the draft, not by storing a copy,
    // so the store no longer lists the token as changed.
    model->setValueEditorDraft("clamp(1rem, 2vw, 3rem)");
    model->saveValueEditing();
    EXPECT_TRUE(navigation.designTokenDrafts().empty()) << "the token's own value removes the stored one";
}

TEST_F(DesignTokenRowModelTest, LinkedValueTokenShowsItsNoticeAndTakesNoText)
{
    // For a font the editor would normally start a catalogue load on opening. Since this one is
    // linked, it must make no request and must use the plain layout without the font list.
    const auto font = token("font-mono", DesignTokenKind::fontFamily, "var(--font-geist-mono)", false);
    load({ font });
    auto model = row(font);
    model->openValueEditor();
    EXPECT_EQ(engine.callCount("googleFontCatalog"), 0u) << "a linked font loads no catalogue";
    EXPECT_EQ(model->valueEditorHeight(), std::nullopt);
    ASSERT_TRUE(model->valueEditorNotice());
    EXPECT_EQ(model->valueEditorNotice()->title, "Token Is Linked");
    // Typing and choosing from the list are separate ways to change the text, so both are tried
    // and both must be ignored.
    model->setValueEditorDraft("Inter");
    model->chooseFontFamily("Inter");
    EXPECT_FALSE(model->canSaveValueEditor());
    EXPECT_EQ(model->valueEditor().draftValue, "var(--font-geist-mono)");
}

// --- Font picker -------------------------------------------------------------------------

TEST_F(DesignTokenRowModelTest, CatalogueLoadResetsTheSelectionToTheCurrentFamily)
{
    const auto font = token("font-sans", DesignTokenKind::fontFamily, "Inter");
    load({ font });
    // This reply serves both loads of the test, the one on opening and the one on reopening
    // further down.
    engine.googleFontCatalogReplies.answer(catalog("Inter", { "Inter", "Lato", "Roboto" }));
    auto model = row(font);
    model->openValueEditor();
    EXPECT_EQ(model->valueEditorHeight(), 436);
    // The answer arrives only when pending events run, so the loading state can be seen here and
    // the search field is still disabled.
    EXPECT_EQ(model->catalogState(), DesignTokenRowModel::CatalogState::loading);
    EXPECT_FALSE(model->fontSearchEnabled());
    // Even a forced load is dropped while another one is running; the call count checked after the
    // events is still one.
    model->loadGoogleFontCatalog(true);
    runPendingEvents();
    EXPECT_EQ(engine.callCount("googleFontCatalog"), 1u) << "one load at a time";
    EXPECT_EQ(model->catalogState(), DesignTokenRowModel::CatalogState::loaded);
    EXPECT_TRUE(model->fontSearchEnabled());
    EXPECT_EQ(model->valueEditor().draftValue, "Inter");
    // The current family has its own section and is left out of the list below it, so of three
    // families two are listed.
    EXPECT_EQ(model->currentFontSectionFamily(), "Inter");
    std::vector<std::string> listed;
    for (const auto& option : model->filteredGoogleFonts())
        listed.push_back(option.family);
    EXPECT_EQ(listed, (std::vector<std::string> { "Lato", "Roboto" }));

    // Choosing changes the draft only. The current family keeps coming from the catalogue until a
    // save leads to a new one.
    model->chooseFontFamily("Lato");
    EXPECT_TRUE(model->canSaveValueEditor());
    EXPECT_EQ(model->currentFontFamily(), "Inter") << "Installed stays with the catalogue's family";
    // The search is trimmed and ignores case. It matches Roboto but not Inter, so the section for
    // the current family disappears and one option is left.
    model->setGoogleFontSearchText("  ROB ");
    EXPECT_EQ(model->currentFontSectionFamily(), std::nullopt);
    EXPECT_EQ(model->filteredGoogleFonts().size(), 1u);

    // Not forced and already loaded: nothing.
    model->loadGoogleFontCatalog(false);
    EXPECT_EQ(engine.callCount("googleFontCatalog"), 1u);
    // Reopening reloads and resets the choice.
    model->valueEditorClosed();
    model->openValueEditor();
    runPendingEvents();
    EXPECT_EQ(engine.callCount("googleFontCatalog"), 2u);
    EXPECT_EQ(model->valueEditor().draftValue, "Inter");
    EXPECT_EQ(model->googleFontSearchText(), "");
}

TEST_F(DesignTokenRowModelTest, UnforcedLoadKeepsAChangedChoiceAndAStackResetsToTheName)
{
    const auto font = token("font-sans", DesignTokenKind::fontFamily, "\"Geist Sans\", ui-sans-serif, sans-serif");
    load({ font });
    auto model = row(font);
    // Preparing fills the editor without starting a load, which lets the test start each load
    // itself. The stack is reduced to its first family, without the quotes.
    model->prepareValueEditor();
    EXPECT_EQ(model->valueEditor().draftValue, "Geist Sans");

    // Holding the reply opens a gap between request and answer, and the user's choice is made
    // inside that gap.
    auto held = engine.googleFontCatalogReplies.holdNext();
    model->loadGoogleFontCatalog(false);
    model->chooseFontFamily("Lato");
    held.resolve(catalog(std::nullopt, { "Lato", "Inter" }));
    runPendingEvents();
    EXPECT_EQ(model->valueEditor().draftValue, "Lato") << "the user's choice is kept";

    // The same answer again, but to a forced load, which does reset the choice. Neither the
    // request nor the catalogue differs otherwise.
    held = engine.googleFontCatalogReplies.holdNext();
    model->loadGoogleFontCatalog(true);
    held.resolve(catalog(std::nullopt, { "Lato", "Inter" }));
    runPendingEvents();
    EXPECT_EQ(model->valueEditor().draftValue, "--font-sans") << "no current family: the token's name";
    EXPECT_EQ(model->filteredGoogleFonts().size(), 2u) << "every option is listed";
}

TEST_F(DesignTokenRowModelTest, FailedLoadKeepsTheCatalogueAndShowsItsMessage)
{
    const auto font = token("font-sans", DesignTokenKind::fontFamily, "Inter");
    load({ font });
    auto model = row(font);
    // The replies are queued one at a time, a catalogue first and then an error, so that the
    // second load fails with a good catalogue already in place.
    engine.googleFontCatalogReplies.answerNext(catalog("Inter", { "Inter", "Lato" }));
    model->loadGoogleFontCatalog(true);
    runPendingEvents();
    engine.googleFontCatalogReplies.failNext(EngineError::apiError("Google Fonts are unreachable."));
    model->loadGoogleFontCatalog(true);
    runPendingEvents();
    // The failure is a state of its own: the catalogue is still held, but searching is off while
    // the error is shown.
    EXPECT_EQ(model->catalogState(), DesignTokenRowModel::CatalogState::failed);
    EXPECT_EQ(model->googleFontCatalogError(), "Google Fonts are unreachable.");
    EXPECT_TRUE(model->googleFontCatalog()) << "the earlier catalogue stays";
    EXPECT_FALSE(model->fontSearchEnabled());

    // With the error cleared the state is worked out again from the catalogue that was kept, so it
    // returns to loaded and not to an empty start.
    model->prepareValueEditor();
    EXPECT_EQ(model->catalogState(), DesignTokenRowModel::CatalogState::loaded) << "preparing clears the error";
}

TEST_F(DesignTokenRowModelTest, AnswerAfterTheRowWentWritesNothing)
{
    const auto font = token("font-sans", DesignTokenKind::fontFamily, "Inter");
    load({ font });
    // The reply has to be held before the editor opens, because opening is what sends the request.
    auto held = engine.googleFontCatalogReplies.holdNext();
    auto model = row(font);
    int changes = 0;
    sigc::connection counted = model->changed.connect([&] { ++changes; });
    model->openValueEditor();
    // Any notice caused by opening is delivered now, so the count taken next covers everything the
    // living row had to report.
    runPendingEvents();
    const int beforeDestruction = changes;
    // The request is still unanswered at this point. Its continuation must notice that the row is
    // gone and must not write to it or emit a change.
    model.reset();
    held.resolve(catalog("Inter", { "Inter" }));
    runPendingEvents();
    EXPECT_EQ(changes, beforeDestruction);
}

} // namespace
} // namespace plivar
