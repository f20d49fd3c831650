// The design-system tab on screen with a sample manifest: its states, the
// filter, a revealed token centred, the colour editor on an hsl, an oklch
// and a bare-channel token, the type-scale editor on a clamp() value, and
// the font picker loading, loaded and failed. Pictures for a person to look
// at go to the tests' screenshot folder.
#include "Fakes/FakeColorPanel.hpp"
#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Views/DesignSystem/DesignSystemSidebarView.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenEditors.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenPreviewArea.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenRowView.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"
#include "Plivar/Views/XdotoolSupport.hpp"

namespace plivar {
namespace {

// Builds one editable token by default, in scope "Light". The name is the id with two dashes in
// front, so "card" becomes "--card", and lookups in the tests use the bare id. The id is copied
// rather than moved because the name still has to read it.
DesignToken token(std::string id, DesignTokenKind kind, std::string value, std::string scope = "Light",
    bool editable = true)
{
    DesignToken made;
    made.id = id;
    made.name = "--" + id;
    made.value = std::move(value);
    made.sourceFile = "src/app/globals.css";
    made.scopeTitle = std::move(scope);
    made.kind = kind;
    made.editable = editable;
    return made;
}

// The shared sample: 6 colours, 3 typography tokens, 1 radius, 24 spacings and an empty shadows
// group, 34 tokens in all. The tests below rely on these counts, the order and the exact ids, so
// adding or moving a token here changes their expected lists.
DesignSystemManifest sampleManifest()
{
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    // The one token that is not editable. It is built on its own because the link to --primary has
    // to be set after the helper returns.
    auto ring = token("ring", DesignTokenKind::color, "var(--primary)", "Light", false);
    ring.linkedVariableName = "--primary";
    manifest.groups.push_back({ "colors", "Colors",
        { token("background", DesignTokenKind::color, "oklch(98% 0.01 250)"),
            token("card", DesignTokenKind::color, "hsl(210 40% 98%)"),
            token("card-dark", DesignTokenKind::color, "hsl(222 47% 11%)", "Dark"),
            token("primary", DesignTokenKind::color, "#2563eb"),
            token("foreground", DesignTokenKind::color, "222.2 47.4% 11.2%"), ring } });
    manifest.groups.push_back({ "typography", "Typography",
        { token("font-sans", DesignTokenKind::fontFamily, "Inter", "Global"),
            token("text-hero", DesignTokenKind::fontSize, "clamp(1rem, 2vw, 3rem)", "Global"),
            token("text-sm", DesignTokenKind::fontSize, "0.875rem", "Global") } });
    manifest.groups.push_back({ "radius", "Radius", { token("radius", DesignTokenKind::radius, "0.625rem", "Global") } });
    std::vector<DesignToken> spacings;
    // Values run from 4px (step 1) to 96px (step 24). The rows make the list taller than the
    // window, and leave enough of them after space-12 for it to be scrolled to the centre.
    for (int step = 1; step <= 24; ++step)
        spacings.push_back(token("space-" + std::to_string(step), DesignTokenKind::spacing,
            std::to_string(step * 4) + "px", "Global"));
    manifest.groups.push_back({ "spacing", "Spacing", std::move(spacings) });
    // Kept without tokens on purpose: the filter test expects its header to appear while no filter
    // is set.
    manifest.groups.push_back({ "shadows", "Shadows", {} });
    return manifest;
}

// Forty colour tokens, more than a window's height of rows.
DesignSystemManifest manyColours()
{
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    std::vector<DesignToken> colors;
    // Lightness runs from 41% (tone-1) to 80% (tone-40), so each token has its own value; tone-20
    // opens at 60% and tone-28 at 68%.
    for (int step = 1; step <= 40; ++step)
        colors.push_back(token("tone-" + std::to_string(step), DesignTokenKind::color,
            "oklch(" + std::to_string(40 + step) + "% 0.1 250)"));
    manifest.groups.push_back({ "colors", "Colors", std::move(colors) });
    return manifest;
}

// A catalogue for the font-sans token. The current family, Inter, is also among the fonts, which
// lets the picker test check that it is left out of the list of other families.
GoogleFontCatalog fontCatalog()
{
    GoogleFontCatalog catalog;
    catalog.tokenId = "font-sans";
    catalog.currentFamily = "Inter";
    catalog.currentValue = "Inter";
    for (const char* family : { "Inter", "Geist", "IBM Plex Sans", "Lato", "Manrope", "Roboto", "Roboto Mono" })
        catalog.fonts.push_back({ family, family });
    return catalog;
}

// Waits for the popover to be mapped and only then for its frames, so that a picture or a size
// read afterwards comes from a drawn popover. Gives false if it never maps, without waiting for
// frames.
bool shown(Gtk::Popover& popover)
{
    return view_test::iterateUntil([&] { return popover.get_mapped(); }) && view_test::waitForFrames(popover);
}

// Hosts the real sidebar view in a window, with a fake engine and a fake colour panel behind it.
// Tests push manifests, highlights and drafts into the navigation store, then read back what the
// view shows; a save is seen twice, as a draft in the store and as an id in the list of updated
// tokens.
class DesignSystemSidebarGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here leaves the window unset, which is why TearDown tests the pointer
        // before using it.
        ASSERT_TRUE(view_test::initDarkGtk()) << "no display; run under scripts/with-xvfb";
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(340, 720);
        // A managed widget: the window owns it once it is set as the child, and the fixture keeps
        // only a plain pointer. The callbacks capture the fixture, so they must not run after it
        // is gone.
        view = Gtk::make_managed<DesignSystemSidebarView>(
            DesignSystemSidebarWiring {
                .navigationStore = navigation,
                .onLoadGoogleFontCatalog =
                    [this](const DesignToken& shownToken) { return engine.googleFontCatalog(shownToken.id); },
                .onUpdateToken = [this](const DesignToken& shownToken) { updated.push_back(shownToken.id); },
            },
            controller);
        window->set_child(*view);
    }
    void TearDown() override
    {
        // A GTK 4 toplevel is also held by the toolkit, so it is destroyed explicitly here, while
        // the store, engine and controller its view uses still exist.
        if (window)
            window->destroy();
    }

    // Goes through the loading state first, as a real load does. Called again on a loaded view it
    // counts as a reload: the rows are replaced, so row and editor references taken before it must
    // not be used afterwards.
    void loadManifest(DesignSystemManifest manifest)
    {
        navigation.beginDesignSystemLoad();
        navigation.setDesignSystemManifest(std::move(manifest));
    }

    bool present() { return view_test::presentAndSettle(*window); }

    // Waits for frames first so the picture holds the latest state. ASSERT_TRUE ends only this
    // helper when it fails, not the test that called it.
    void screenshot(const std::string& name)
    {
        ASSERT_TRUE(view_test::waitForFrames(*window));
        EXPECT_TRUE(view_test::savePng(*window, view_test::screenshotPath(name)));
    }

    // The row's editor popover, opened as a click on its preview does.
    template <class Editor>
    Editor& open(const std::string& tokenID)
    {
        // The id must belong to a row of the loaded manifest. The checks here are EXPECT and not
        // ASSERT because googletest's fatal assertions need a function that returns void.
        DesignTokenRowView* row = view->row(tokenID);
        EXPECT_TRUE(row);
        view_test::click(row->previewButton());
        // Looked up after the click, since a freshly built row has no editor until it is opened.
        // The template argument has to fit the token's kind: the colour editor for colours, the
        // value editor for the other kinds used here.
        Editor* editor = nullptr;
        if constexpr (std::is_same_v<Editor, DesignTokenColorEditor>)
            editor = row->colorEditor();
        else
            editor = row->valueEditor();
        EXPECT_TRUE(editor && shown(*editor));
        return *editor;
    }

    // Members are destroyed in reverse order, so the window and its view go before the store,
    // controller and engine they refer to. Keep the window declared below them.
    NavigationStore navigation { nullptr };
    FakeColorPanel panel;
    DesignTokenColorPanelController controller { panel };
    FakeEngineService engine;
    std::vector<std::string> updated;
    std::unique_ptr<Gtk::Window> window;
    DesignSystemSidebarView* view = nullptr;
};

TEST_F(DesignSystemSidebarGuiTest, EachLoadStateShowsItsPage)
{
    // Nothing has been loaded yet, so the first page is the idle one. The test then walks the
    // store through its states in order, on the same view.
    ASSERT_TRUE(present());
    EXPECT_EQ(view->shownState(), "idle");
    screenshot("design-system-idle");

    navigation.beginDesignSystemLoad();
    EXPECT_EQ(view->shownState(), "loading");
    screenshot("design-system-loading");

    navigation.failDesignSystemLoad("The engine could not read src/app/globals.css.");
    EXPECT_EQ(view->shownState(), "failed");
    EXPECT_TRUE(std::ranges::count(view_test::shownLabelTexts(*view), "The engine could not read src/app/globals.css."));
    screenshot("design-system-failed");

    // Both manifests have no groups. The first gives a reason, which becomes the page's text; the
    // second has none and a capital letter in its status, and is expected on the empty page with
    // the fixed text, not on the unsupported one.
    const struct {
        const char* status;
        std::optional<std::string> reason;
        const char* state;
        const char* title;
        const char* text;
    } empties[] = {
        { "unsupported", "This project has no Tailwind theme.", "unsupported", "Design System Unsupported",
            "This project has no Tailwind theme." },
        { "Unsupported", std::nullopt, "empty", "No Tokens Extracted Yet",
            "Could not extract a tokenized Tailwind design system from this project." },
    };
    for (const auto& c : empties) {
        SCOPED_TRACE(c.status);
        DesignSystemManifest manifest;
        manifest.supportStatus = c.status;
        manifest.reason = c.reason;
        loadManifest(manifest);
        EXPECT_EQ(view->shownState(), c.state);
        const auto labels = view_test::shownLabelTexts(*view);
        EXPECT_TRUE(std::ranges::count(labels, c.title));
        EXPECT_TRUE(std::ranges::count(labels, c.text));
        screenshot(std::string("design-system-") + c.state);
    }

    // Same status as the first case above but with groups, so the status alone does not decide the
    // page.
    DesignSystemManifest unsupportedWithGroups = sampleManifest();
    unsupportedWithGroups.supportStatus = "unsupported";
    loadManifest(unsupportedWithGroups);
    EXPECT_EQ(view->shownState(), "list") << "groups are listed whatever the status says";
    screenshot("design-system-list");

    // The text matches no token name and no group title in the sample, so every group drops out
    // and the no-matches page takes the list's place.
    view->setSearchText("no such token");
    EXPECT_EQ(view->shownState(), "no-matches");
    EXPECT_TRUE(view->clearButton().get_visible());
    screenshot("design-system-no-matches");
}

TEST_F(DesignSystemSidebarGuiTest, FilterHidesRowsAndKeepsThemThroughStoreChanges)
{
    loadManifest(sampleManifest());
    ASSERT_TRUE(present());
    EXPECT_EQ(view->shownGroupTitles(),
        (std::vector<std::string> { "Colors", "Typography", "Radius", "Spacing", "Shadows" }))
        << "an empty group shows its header without a filter";

    view->filterField().set_text("   ");
    EXPECT_TRUE(view->clearButton().get_visible()) << "spaces show the clear button";
    // 6 + 3 + 1 + 24 + 0 = 34, the whole sample: a search made only of spaces counts as no search,
    // although the field is not empty.
    EXPECT_EQ(view->shownTokenIDs().size(), 34u) << "but filter nothing";

    // Matching ignores case and looks inside names, so both card tokens stay. Groups left without
    // a match lose their header too, the empty Shadows group included.
    view->filterField().set_text("CARD");
    EXPECT_EQ(view->shownTokenIDs(), (std::vector<std::string> { "card", "card-dark" }));
    EXPECT_EQ(view->shownGroupTitles(), (std::vector<std::string> { "Colors" }));
    // None of the three token names contains "typo"; they stay because their group's title,
    // Typography, does.
    view->filterField().set_text("typo");
    EXPECT_EQ(view->shownTokenIDs(), (std::vector<std::string> { "font-sans", "text-hero", "text-sm" }))
        << "a group title keeps every token";

    // Values being edited redraw rows in place; the filter stays.
    const int builds = view->rebuildCount();
    // The radius row is hidden by the "typo" filter at this point but still exists. Hidden rows
    // can be looked up, and get_visible below reads the label's own flag, not whether its row is
    // on screen.
    DesignTokenRowView* radius = view->row("radius");
    // The space between number and unit makes the draft one the row has a message for. The same
    // pointer and the same rebuild count afterwards show that the row was updated and not
    // replaced.
    navigation.setDesignTokenDraft("12 px", *navigation.designToken("radius"));
    EXPECT_EQ(view->rebuildCount(), builds);
    EXPECT_EQ(view->row("radius"), radius);
    EXPECT_TRUE(radius->statusLabel().get_visible());

    view_test::click(view->clearButton());
    EXPECT_EQ(view->searchText(), "");
    EXPECT_FALSE(view->clearButton().get_visible());
}

TEST_F(DesignSystemSidebarGuiTest, ALongNameShortensAndTheScopeBadgeStaysWholeInTheNarrowestSidebar)
{
    window->set_default_size(MainWindowPresentation::sidebarMinimumWidth, 400);
    auto manifest = sampleManifest();
    auto& colors = manifest.groups.front().tokens;
    // Inserted at the front so the long name stands at the top of the list, in view for the
    // picture. This must happen before the manifest is moved into the store.
    colors.insert(colors.begin(),
        token("color-primary-foreground-on-accent-hover-emphasis", DesignTokenKind::color, "#2563eb", "Dark"));
    loadManifest(std::move(manifest));
    // A message under the name must not widen the row either.
    navigation.setDesignTokenDraft("12 px", *navigation.designToken("radius"));
    ASSERT_TRUE(present());
    ASSERT_TRUE(view_test::waitForFrames(*window));

    // The long name, a short name with a badge, and the row with a message under its name: the
    // three ways a row could be pushed wider than the sidebar.
    for (const std::string id : { "color-primary-foreground-on-accent-hover-emphasis", "card-dark", "radius" }) {
        SCOPED_TRACE(id);
        DesignTokenRowView* row = view->row(id);
        ASSERT_TRUE(row);
        // Bounds with the capsule's padding, as `measure` counts it.
        graphene_rect_t badge {}, line {};
        GtkWidget* list = GTK_WIDGET(view->list().gobj());
        // All bounds are taken relative to the list, so the edges of badge, row and list can be
        // compared directly.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->scopeBadge().gobj()), list, &badge));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->gobj()), list, &line));
        int minimum = 0, natural = 0, ignored = 0;
        // A size of -1 asks for the width with no limit on height. The natural width is what the
        // badge needs to show its whole text; the two baseline results are not used.
        row->scopeBadge().measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        EXPECT_GE(badge.size.width, natural) << "the badge is drawn whole";
        EXPECT_LE(badge.origin.x + badge.size.width, line.origin.x + line.size.width) << "the badge ends inside its row";
        EXPECT_LE(line.origin.x + line.size.width, view->list().get_width()) << "the row ends inside the list";
    }
    auto& longName = view->row("color-primary-foreground-on-accent-hover-emphasis")->nameLabel();
    int minimum = 0, natural = 0, ignored = 0;
    longName.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // Given less than its natural width, the label must cut its text. Together with the badge
    // check this fixes which of the two gives way when room is short: the name does.
    EXPECT_LT(longName.get_width(), natural) << "the long name is shortened";
    EXPECT_LE(view->list().get_width(), MainWindowPresentation::sidebarMinimumWidth) << "nothing scrolls sideways";
    screenshot("design-system-narrow");
}

TEST_F(DesignSystemSidebarGuiTest, RevealedTokenIsCentredAndANewManifestRebuildsWithTheFilterKept)
{
    // Highlighted before the tab shows: in view once it does. (A token with
    // half a page of rows after it, so it can be centred.)
    loadManifest(sampleManifest());
    navigation.highlightDesignToken("space-12");
    ASSERT_TRUE(present());
    // Compares the middle of the row with the middle of the scrolled area and allows 8 pixels.
    // With an area 600 high, a row from 284 to 312 has its middle at 298, 2 away from 300, and
    // passes.
    const auto centred = [&](const std::string& id) {
        auto* row = view->row(id);
        const auto bounds = view_test::boundsIn(*row, view->scroller());
        const double centre = bounds.get_y() + bounds.get_height() / 2.0;
        return std::abs(centre - view->scroller().get_height() / 2.0) < 8;
    };
    // Polled because the row has no position to scroll to until the list has been laid out.
    EXPECT_TRUE(view_test::iterateUntil([&] { return centred("space-12"); }));
    EXPECT_TRUE(view->row("space-12")->has_css_class("highlighted"));

    // A reveal moves there, animated.
    navigation.highlightDesignToken("space-6");
    EXPECT_TRUE(view_test::iterateUntil([&] { return centred("space-6"); }));
    // The highlight moves: revealing another token takes the class off the earlier row.
    EXPECT_FALSE(view->row("space-12")->has_css_class("highlighted"));
    screenshot("design-system-revealed-token");

    // A filtered-out token is not scrolled to.
    view->setSearchText("colors");
    navigation.highlightDesignToken("space-20");
    ASSERT_TRUE(view_test::waitForFrames(*window, 6));
    // Still six rows after six frames: revealing a hidden token neither clears nor widens the
    // filter.
    EXPECT_EQ(view->shownTokenIDs().size(), 6u);

    // A reload rebuilds the rows (fresh editors, popovers closed) and keeps the filter.
    auto& editor = open<DesignTokenColorEditor>("card");
    (void)editor;
    // Counted with the editor open, so the reload has an open popover to deal with. The editor
    // belongs to the old row and must not be touched after the next line.
    const int builds = view->rebuildCount();
    loadManifest(sampleManifest());
    // Exactly one rebuild, although the reload passes through two store changes, loading and
    // loaded.
    EXPECT_EQ(view->rebuildCount(), builds + 1);
    EXPECT_EQ(view->searchText(), "colors");
    EXPECT_EQ(view->shownTokenIDs().size(), 6u);
    EXPECT_EQ(view->row("card")->colorEditor(), nullptr);
}

TEST_F(DesignSystemSidebarGuiTest, ColourEditorOnHslOklchAndBareChannelTokens)
{
    loadManifest(sampleManifest());
    ASSERT_TRUE(present());

    auto& hsl = open<DesignTokenColorEditor>("card");
    EXPECT_EQ(hsl.width(), 320);
    EXPECT_EQ(hsl.badgeTitles(), (std::vector<std::string> { "HSL" }));
    ASSERT_TRUE(hsl.systemPicker() && hsl.systemPicker()->get_mapped());
    view_test::click(hsl.systemPicker()->button());
    // Stands in for the user choosing a red in the system colour panel; the choice travels through
    // the controller to the open editor and makes its text differ from the opening one.
    panel.pick({ 0.9, 0.2, 0.2, 1 });
    ASSERT_TRUE(view_test::waitForFrames(hsl));
    EXPECT_TRUE(hsl.saveButton()->get_sensitive());
    EXPECT_TRUE(view_test::savePng(hsl, view_test::screenshotPath("design-system-color-editor-hsl")));
    view_test::click(*hsl.saveButton());
    EXPECT_EQ(updated, (std::vector<std::string> { "card" }));
    // The save keeps the token's own notation: an hsl() token picked as red is still written as
    // hsl(). Only the start is compared, so the test does not depend on how the numbers are
    // rounded.
    EXPECT_EQ(navigation.designTokenDrafts().at("card").rfind("hsl(", 0), 0u);
    EXPECT_TRUE(view_test::iterateUntil([&] { return !hsl.get_mapped(); }));

    auto& background = view->row("background")->previewButton();
    EXPECT_TRUE(background.get_has_tooltip());
    // An oklch token gets a wider editor, 352 instead of 320, with its own channel controls.
    auto& oklch = open<DesignTokenColorEditor>("background");
    EXPECT_FALSE(background.get_has_tooltip()) << "no tooltip over the open editor";
    EXPECT_EQ(oklch.width(), 352);
    ASSERT_TRUE(oklch.oklchControls() && oklch.oklchControls()->get_mapped());
    // Nothing has been changed yet, so there is nothing to save.
    EXPECT_FALSE(oklch.saveButton()->get_sensitive());
    auto& lightness = oklch.oklchControls()->slider(OKLCHEditorControlsModel::Channel::lightness);
    // The token opens at 98% lightness, so a press in the middle of the slider is a real change
    // and turns Save on.
    lightness.pressAt(lightness.get_width() * 0.5);
    EXPECT_TRUE(oklch.saveButton()->get_sensitive());
    ASSERT_TRUE(view_test::waitForFrames(oklch));
    EXPECT_TRUE(view_test::savePng(oklch, view_test::screenshotPath("design-system-color-editor-oklch")));
    view_test::click(oklch.oklchControls()->originalButton());
    EXPECT_FALSE(oklch.saveButton()->get_sensitive()) << "Original gives back the opening text";
    oklch.popdown();
    EXPECT_TRUE(view_test::iterateUntil([&] { return background.get_has_tooltip(); })) << "back once it closes";

    // The value is three bare channels, "222.2 47.4% 11.2%", with no colour function around them.
    // The token itself is marked editable; it is the format that makes the editor read-only, with
    // a notice in place of the buttons and the picker disabled.
    auto& channels = open<DesignTokenColorEditor>("foreground");
    ASSERT_TRUE(channels.notice());
    EXPECT_EQ(channels.notice()->message().title, "Token Format Is Read-Only");
    EXPECT_EQ(channels.saveButton(), nullptr) << "no Cancel or Save";
    EXPECT_FALSE(channels.systemPicker()->button().get_sensitive());
    ASSERT_TRUE(view_test::waitForFrames(channels));
    EXPECT_TRUE(view_test::savePng(channels, view_test::screenshotPath("design-system-color-editor-bare-channels")));
}

// The lightness typed into its field with the keyboard, then Save: the
// token is written with the new lightness and the chroma and hue exactly as
// they stood, the hue's decimal included.
TEST_F(DesignSystemSidebarGuiTest, TypingALightnessSavesOnlyTheLightness)
{
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    manifest.groups.push_back(
        { "colors", "Colors", { token("primary", DesignTokenKind::color, "oklch(0.488 0.217 264.4)") } });
    loadManifest(std::move(manifest));
    window->set_default_size(1000, 720);
    ASSERT_TRUE(present());

    auto& editor = open<DesignTokenColorEditor>("primary");
    ASSERT_TRUE(editor.oklchControls() && editor.saveButton());
    Gtk::Entry& lightness = editor.oklchControls()->field(OKLCHEditorControlsModel::Channel::lightness);
    // The field shows the number as it is written in the token, which gives the typing below a
    // known start.
    ASSERT_EQ(std::string(lightness.get_text()), "0.488");
    view_test::clickOn(lightness);
    // The entry's text part takes the focus.
    ASSERT_TRUE(view_test::iterateUntil([&] {
        for (auto* focus = window->get_focus(); focus; focus = focus->get_parent()) {
            if (focus == &lightness)
                return true;
        }
        return false;
    }));
    // Ctrl+A selects the old number so that the typed one replaces it and is not added to it. The
    // text is awaited before Return is sent, so Return acts on the complete "0.6".
    view_test::xdotool(*window, { "key", "ctrl+a", "type", "--delay", "20", "0.6" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return std::string(lightness.get_text()) == "0.6"; }));
    view_test::xdotool(*window, { "key", "Return" });
    ASSERT_TRUE(view_test::iterateUntil([&] { return editor.saveButton()->get_sensitive(); }));
    view_test::clickOn(*editor.saveButton());
    ASSERT_TRUE(view_test::iterateUntil([&] { return updated == std::vector<std::string> { "primary" }; }));
    // Only the first number differs from "oklch(0.488 0.217 264.4)". A save that converted the
    // colour to another space and back could shift 0.217 or 264.4, and this exact comparison would
    // catch it.
    EXPECT_EQ(navigation.designTokenDrafts().at("primary"), "oklch(0.6 0.217 264.4)");
}

// In a 1400 × 900 window the colour editor of a token in the middle of a
// long list, with too little room above it or below it for the whole
// editor, keeps its header and its Cancel and Save inside the window.
// A user clicks a token's name, not only its small swatch: the name and the
// badge open the editor too, the colour editor for a colour and the value
// editor for a font.
TEST_F(DesignSystemSidebarGuiTest, AClickOnATokensNameOpensItsEditor)
{
    loadManifest(sampleManifest());
    ASSERT_TRUE(present());
    auto* colour = view->row("card");
    ASSERT_TRUE(colour);
    view_test::clickOn(colour->nameLabel());
    // The result is ignored here because the assertion that follows reports a missing editor with
    // a clearer message, and tests the pointer before using it.
    view_test::iterateUntil([&] { return colour->colorEditor() != nullptr; });
    ASSERT_TRUE(colour->colorEditor() && shown(*colour->colorEditor()))
        << "a click on the colour token's name opened nothing";
    colour->colorEditor()->popdown();
    // The colour editor must be gone before the next click, or its popover could take that click
    // instead of the font row.
    ASSERT_TRUE(view_test::iterateUntil([&] { return !colour->colorEditor()->get_mapped(); }));

    auto* font = view->row("font-sans");
    ASSERT_TRUE(font);
    view_test::clickOn(font->scopeBadge());
    view_test::iterateUntil([&] { return font->valueEditor() != nullptr; });
    EXPECT_TRUE(font->valueEditor() && shown(*font->valueEditor()))
        << "a click on the font token's badge opened nothing";
}

TEST_F(DesignSystemSidebarGuiTest, TheColourEditorOfAMiddleTokenKeepsItsButtonsInsideTheWindow)
{
    loadManifest(manyColours());
    window->set_default_size(1400, 900);
    // Token 20 of 40, highlighted before the window appears so that the list opens with it
    // centred.
    navigation.highlightDesignToken("tone-20");
    ASSERT_TRUE(present());
    ASSERT_EQ(window->get_height(), 900);
    auto* row = view->row("tone-20");
    ASSERT_TRUE(row);
    // The window is 900 high, so its middle is at 450; the swatch may be up to 60 away, because
    // the list does not fill the window's full height.
    ASSERT_TRUE(view_test::iterateUntil([&] {
        const auto bounds = view_test::boundsIn(row->previewButton(), *window);
        return std::abs(bounds.get_y() + bounds.get_height() / 2 - 450) < 60;
    })) << "the token stands in the middle of the window";

    const auto scroll = view->scroller().get_vadjustment();
    const double scrolled = scroll->get_value();
    // A value above zero proves the list really had to scroll, so the token is in the middle
    // through scrolling and not by chance.
    ASSERT_GT(scrolled, 0);
    auto& editor = open<DesignTokenColorEditor>("tone-20");
    ASSERT_TRUE(editor.saveButton() && editor.cancelButton());
    ASSERT_TRUE(view_test::waitForFrames(editor, 6));
    // Title at the top, buttons at the bottom: with both ends inside the window the editor has not
    // run off either edge.
    EXPECT_TRUE(view_test::showsWithin(editor.titleLabel(), *window));
    EXPECT_TRUE(view_test::showsWithin(*editor.cancelButton(), *window));
    EXPECT_TRUE(view_test::showsWithin(*editor.saveButton(), *window));
    screenshot("design-system-color-editor-middle-token");
    EXPECT_TRUE(view_test::savePng(editor, view_test::screenshotPath("design-system-color-editor-middle-token-popover")));

    // Its controls still work where they show: a change enables Save, which saves.
    auto& lightness = editor.oklchControls()->slider(OKLCHEditorControlsModel::Channel::lightness);
    // The token opens at 60% lightness; a press at three tenths of the slider moves it away from
    // that.
    lightness.pressAt(lightness.get_width() * 0.3);
    ASSERT_TRUE(editor.saveButton()->get_sensitive());
    view_test::clickOn(*editor.saveButton());
    EXPECT_TRUE(view_test::iterateUntil([&] { return updated == std::vector<std::string> { "tone-20" }; }));
}

// A token the user scrolled down to, at the bottom of the list's view: its
// colour editor reaches further down than the list shows, and a click on its
// Save leaves the list scrolled where it was.
TEST_F(DesignSystemSidebarGuiTest, SavingAColourLeavesTheListScrolledWhereItWas)
{
    loadManifest(manyColours());
    window->set_default_size(1400, 900);
    ASSERT_TRUE(present());
    auto* row = view->row("tone-28");
    ASSERT_TRUE(row);
    const auto scroll = view->scroller().get_vadjustment();
    const auto place = view_test::boundsIn(row->previewButton(), view->list());
    // Puts the swatch's lower edge 8 pixels above the bottom of the view. For a swatch at 1000, 24
    // high, in a page of 800, the value is 1000 + 24 + 8 - 800 = 232, so the view ends at 1032 and
    // the swatch at 1024.
    scroll->set_value(place.get_y() + place.get_height() + 8 - scroll->get_page_size());
    ASSERT_TRUE(view_test::waitForFrames(*view, 3));
    // Read back and not taken from the sum above, because the adjustment limits a value to its own
    // range.
    const double scrolled = scroll->get_value();
    ASSERT_GT(scrolled, 0) << "the list has nothing to scroll";

    auto& editor = open<DesignTokenColorEditor>("tone-28");
    ASSERT_TRUE(editor.saveButton());
    ASSERT_TRUE(view_test::waitForFrames(editor, 6));
    // Checked before the save too, so a failure tells whether opening or saving moved the list.
    EXPECT_EQ(scroll->get_value(), scrolled) << "opening the editor scrolled the token list";
    auto& lightness = editor.oklchControls()->slider(OKLCHEditorControlsModel::Channel::lightness);
    lightness.pressAt(lightness.get_width() * 0.3);
    ASSERT_TRUE(editor.saveButton()->get_sensitive());
    view_test::clickOn(*editor.saveButton());
    ASSERT_TRUE(view_test::iterateUntil([&] { return updated == std::vector<std::string> { "tone-28" }; }));
    ASSERT_TRUE(view_test::waitForFrames(*view, 3));
    EXPECT_EQ(scroll->get_value(), scrolled) << "the save scrolled the token list";
}

// A preview pressed where the list does not show it (from the keyboard, by
// an assistive tool, or in the turn its row was built) opens its editor over
// the row scrolled into view, never over a spot outside the screen. The
// guard linked into this test fails it on the toolkit criticals such a
// popover set off.
TEST_F(DesignSystemSidebarGuiTest, AnEditorOpenedOutOfViewOpensOverItsRowScrolledIntoView)
{
    loadManifest(sampleManifest());
    // As wide as the editors, as a sidebar widened by the user: they fit across.
    window->set_default_size(480, 720);
    ASSERT_TRUE(present());
    // A height above zero means the row has been laid out; without that test, a row that has no
    // place yet would also count as out of view.
    const auto laidOutOutOfView = [&](const std::string& id) {
        auto& preview = view->row(id)->previewButton();
        return preview.get_height() > 0 && !view_test::showsWithin(preview, *window);
    };

    // Below the part of the list the window shows.
    ASSERT_TRUE(view_test::iterateUntil([&] { return laidOutOutOfView("space-24"); }));
    // The last spacing row, at the far end of the list, while the list still stands at its top.
    auto& spacing = open<DesignTokenValueEditor>("space-24");
    EXPECT_TRUE(view_test::showsWithin(view->row("space-24")->previewButton(), *window));
    EXPECT_TRUE(view_test::showsWithin(*spacing.saveButton(), *window));
    spacing.popdown();
    ASSERT_TRUE(view_test::iterateUntil([&] { return !spacing.get_mapped(); }));

    // Above it, on a row built afresh in this very turn and not laid out yet.
    ASSERT_TRUE(view_test::iterateUntil([&] { return laidOutOutOfView("background"); }));
    loadManifest(sampleManifest());
    // Confirms the new row has no size yet. Nothing between the reload and the click may run the
    // main loop, or the row would be laid out and the case no longer tested.
    ASSERT_EQ(view->row("background")->previewButton().get_height(), 0);
    auto& background = open<DesignTokenColorEditor>("background");
    EXPECT_TRUE(view_test::showsWithin(view->row("background")->previewButton(), *window));
    EXPECT_TRUE(view_test::showsWithin(*background.saveButton(), *window));
}

TEST_F(DesignSystemSidebarGuiTest, TypeScaleEditorOnAClampValue)
{
    loadManifest(sampleManifest());
    ASSERT_TRUE(present());
    auto& editor = open<DesignTokenValueEditor>("text-hero");
    ASSERT_TRUE(editor.valueField());
    EXPECT_EQ(std::string(editor.valueField()->get_text()), "clamp(1rem, 2vw, 3rem)");
    EXPECT_FALSE(editor.saveButton()->get_sensitive());

    // A unit in capitals is expected to be refused: the message shows and Save stays off although
    // the text has changed.
    editor.valueField()->set_text("12PX");
    EXPECT_TRUE(editor.validationLabel()->get_visible());
    EXPECT_FALSE(editor.saveButton()->get_sensitive());
    ASSERT_TRUE(view_test::waitForFrames(editor));
    EXPECT_TRUE(view_test::savePng(editor, view_test::screenshotPath("design-system-type-scale-invalid")));

    editor.valueField()->set_text("2rem");
    // 2rem at 16 points to the rem gives 32. Both previews follow the typed text before anything
    // is saved.
    EXPECT_EQ(view->row("text-hero")->preview().content().lengthPoints, 32) << "the row's preview follows the text";
    EXPECT_EQ(editor.largePreview()->content().lengthPoints, 32);
    EXPECT_FALSE(editor.validationLabel()->get_visible());
    ASSERT_TRUE(view_test::waitForFrames(editor));
    EXPECT_TRUE(view_test::savePng(editor, view_test::screenshotPath("design-system-type-scale-editor")));
    view_test::click(*editor.saveButton());
    EXPECT_EQ(navigation.designTokenDrafts().at("text-hero"), "2rem");
    EXPECT_EQ(updated, (std::vector<std::string> { "text-hero" }));
}

TEST_F(DesignSystemSidebarGuiTest, FontPickerLoadingLoadedAndFailed)
{
    loadManifest(sampleManifest());
    ASSERT_TRUE(present());
    // Must come before the editor opens, because opening sends the catalogue request. Holding the
    // reply keeps the picker in its loading state long enough to check it.
    auto held = engine.googleFontCatalogReplies.holdNext();
    auto& editor = open<DesignTokenValueEditor>("font-sans");
    EXPECT_EQ(std::string(editor.fontListArea()->get_visible_child_name()), "loading");
    EXPECT_FALSE(editor.fontSearchField()->get_sensitive());
    EXPECT_TRUE(view_test::savePng(editor, view_test::screenshotPath("design-system-font-loading")));

    held.resolve(fontCatalog());
    ASSERT_TRUE(view_test::iterateUntil(
        [&] { return std::string(editor.fontListArea()->get_visible_child_name()) == "list"; }));
    EXPECT_TRUE(editor.currentFontSection()->get_visible());
    // Inter is missing from the list because it is the current font and has a section of its own
    // above.
    EXPECT_EQ(editor.listedFamilies(),
        (std::vector<std::string> { "Geist", "IBM Plex Sans", "Lato", "Manrope", "Roboto", "Roboto Mono" }));
    // The spaces around the search are dropped and case is ignored.
    editor.fontSearchField()->set_text(" ROBOTO ");
    EXPECT_EQ(editor.listedFamilies(), (std::vector<std::string> { "Roboto", "Roboto Mono" }));
    EXPECT_FALSE(editor.currentFontSection()->get_visible());
    editor.fontSearchField()->set_text("m");
    // Manrope starts with "m"; IBM Plex Sans and Roboto Mono only contain it and follow in
    // catalogue order.
    EXPECT_EQ(editor.listedFamilies(), (std::vector<std::string> { "Manrope", "IBM Plex Sans", "Roboto Mono" }))
        << "families that start with the search come first";
    editor.fontSearchField()->set_text("");
    editor.chooseFamily("Manrope");
    EXPECT_EQ(std::string(editor.familyLabel()->get_text()), "Manrope");
    EXPECT_TRUE(editor.saveButton()->get_sensitive());
    ASSERT_TRUE(view_test::waitForFrames(editor));
    EXPECT_TRUE(view_test::savePng(editor, view_test::screenshotPath("design-system-font-loaded")));

    // Reopened: a new load, which fails; the message replaces the list.
    editor.popdown();
    ASSERT_TRUE(view_test::iterateUntil([&] { return !editor.get_mapped(); }));
    // Queued before reopening, for the same reason as the held reply above. The row was not
    // rebuilt, so the earlier editor reference is the one that opens again.
    engine.googleFontCatalogReplies.failNext(EngineError::apiError("Google Fonts could not be reached."));
    open<DesignTokenValueEditor>("font-sans");
    ASSERT_TRUE(view_test::iterateUntil(
        [&] { return std::string(editor.fontListArea()->get_visible_child_name()) == "failed"; }));
    EXPECT_EQ(std::string(editor.fontErrorLabel()->get_text()), "Google Fonts could not be reached.");
    ASSERT_TRUE(view_test::waitForFrames(editor));
    EXPECT_TRUE(view_test::savePng(editor, view_test::screenshotPath("design-system-font-failed")));
}

// The row that asked for the catalogue is replaced while the request is still open. The late
// answer must not reach the new row, whose picker was never opened.
TEST_F(DesignSystemSidebarGuiTest, CatalogueAnsweringAfterARebuildWritesNothing)
{
    loadManifest(sampleManifest());
    ASSERT_TRUE(present());
    auto held = engine.googleFontCatalogReplies.holdNext();
    open<DesignTokenValueEditor>("font-sans");
    loadManifest(sampleManifest());
    held.resolve(fontCatalog());
    // Lets the late answer run through to whatever still listens before the state is read; without
    // it the check could pass simply because nothing had been delivered.
    runPendingEvents();
    ASSERT_TRUE(view_test::waitForFrames(*window));
    EXPECT_EQ(view->row("font-sans")->model().catalogState(), DesignTokenRowModel::CatalogState::notLoaded);
}

} // namespace
} // namespace plivar
