/*
 * Drives ColorsSectionModel, which holds the state of the background, gradient and text colour
 * editors, without any widgets. An Element describes the selection, contextFor() turns it into the
 * context the model reads, and show() passes that to the model. The tests then open an editor,
 * change its draft through direct calls, sliders or the fake colour window, and compare the class
 * list or token edit that saving returns. Picks in the window reach a model through a subscription
 * that follows its editor state, so the order of presenting, saving and changing the selection
 * matters.
 */
#include "Plivar/Services/Inspector/ColorsSectionModel.hpp"

#include "Fakes/FakeColorPanel.hpp"
#include "Plivar/Theme/ColorClassFunctions.hpp"
#include "Plivar/Theme/TailwindColorMap.hpp"
#include "Plivar/Theme/TestColorClasses.hpp"
#include "Plivar/Theme/TestManifests.hpp"
#include "SectionContextBuilder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test::gradientBackground;
using test::gradientStop;
using test::solidBackground;
using section_test::tokens;
using test::makeManifest;
using Tokens = std::vector<std::string>;

// An unknown family or shade yields a default RGBA instead of an error, so callers must name
// entries the palette has.
RGBA palette(std::string_view family, int shade)
{
    return TailwindColorMap::color(family, shade).value_or(RGBA {});
}

// Checks the tone of the badges on the way, so that callers need to compare titles alone. The
// check does not stop the loop, and the full list is returned even if a tone is wrong.
std::vector<std::string> titles(const std::vector<ColorEditorBadgeItem>& badges)
{
    std::vector<std::string> result;
    for (const auto& badge : badges) {
        EXPECT_EQ(badge.tone, ColorEditorBadgeTone::accent);
        result.push_back(badge.title);
    }
    return result;
}

// Input for one selection, filled with designated initializers; these must follow the order of the
// fields, so moving a field breaks the callers. The default oid matters too: two show() calls that
// leave it out describe the same element, and the model may then keep an open editor's draft.
struct Element {
    std::string oid = "oid-1";
    std::string classes;
    // Given by hand and passed on as it is, so a test has to keep it in step with the class list
    // above.
    ParsedBackgroundClass background;
    // The utility without its "text-" prefix, for example "red-500".
    std::optional<std::string> text;
    std::optional<std::string> computedBackground;
    std::optional<std::string> computedText;
    std::optional<DesignSystemManifest> manifest;
    std::optional<EnginePromotionContext> promotionContext;
};

// Starts from the shared section context and sets the colour fields over it, so a test controls
// exactly what the model sees as the parsed result.
InspectorSectionContext contextFor(const Element& element)
{
    auto made = section_test::context(element.oid, element.classes);
    made.classes.colors.backgroundInfo = element.background;
    // The context holds the background value twice, alone and inside backgroundInfo; both are set
    // from one source so that they cannot disagree.
    made.classes.colors.background = element.background.value;
    made.classes.colors.text = element.text;
    SelectedElementInfo info;
    info.oid = element.oid;
    info.computedBackgroundColor = element.computedBackground;
    info.computedTextColor = element.computedText;
    made.element = info;
    made.designSystemManifest = element.manifest;
    made.promotionContext = element.promotionContext;
    return made;
}

class ColorsSectionModelTest : public testing::Test {
protected:
    ColorsSectionModel& show(const Element& element)
    {
        // The result of update() is dropped here; a test that needs it calls update() itself.
        model.update(contextFor(element));
        return model;
    }

    // The order of these members matters: each is built on the one before it. Destruction runs the
    // other way, so the model is gone before the controller and the window it refers to.
    FakeColorPanel panel;
    InspectorColorPanelController controller { panel };
    ColorsSectionModel model { controller };
};

// --- Background row ---------------------------------------------------------------

TEST_F(ColorsSectionModelTest, BackgroundRowByKind)
{
    ParsedBackgroundClass none;
    // The computed red must not leak into the row: without a background class it shows neither a
    // colour nor a swatch.
    show({ .classes = "p-4", .background = none, .computedBackground = "rgb(255, 0, 0)" });
    EXPECT_EQ(model.backgroundDisplayValue(), "No Color");
    EXPECT_FALSE(model.backgroundSwatchColor());
    EXPECT_FALSE(model.backgroundIsEditable());
    EXPECT_FALSE(model.backgroundClassToRemove());
    EXPECT_FALSE(model.backgroundNotice());

    ParsedBackgroundClass image;
    image.kind = BackgroundKind::image;
    image.fullClass = "bg-[url(/a.png)]";
    image.value = "[url(/a.png)]";
    // Set to true on purpose: the kind alone must be enough to make an image background
    // uneditable.
    image.editable = true;
    show({ .classes = "bg-[url(/a.png)]", .background = image });
    EXPECT_FALSE(model.backgroundIsEditable());
    EXPECT_FALSE(model.backgroundClassToRemove());
    EXPECT_EQ(model.backgroundNotice(),
        (EditorCapabilityMessage { "Background Is Not Editable",
            "Background images and complex backgrounds aren\u2019t editable yet.",
            EditorCapabilityTone::unsupported }));

    ParsedBackgroundClass gradient;
    gradient.kind = BackgroundKind::gradient;
    gradient.fullClass = "bg-gradient-to-r";
    gradient.editable = false;
    // The parser's reason becomes the body of the notice, in place of a general text.
    gradient.reason = "Conic gradients are not editable.";
    show({ .classes = "bg-gradient-to-r", .background = gradient });
    EXPECT_EQ(model.backgroundNotice(),
        (EditorCapabilityMessage { "Gradient Is Read-Only", "Conic gradients are not editable.",
            EditorCapabilityTone::readOnly }));
    // A gradient consists of several classes, and no single one is offered for removal.
    EXPECT_FALSE(model.backgroundClassToRemove());
    EXPECT_EQ(model.backgroundSwatchHelp(), "Edit supported Tailwind gradient stops");

    // The class appears twice, to check that clearing does not stop at the first copy.
    show({ .classes = "bg-red-500 p-2 bg-red-500", .background = solidBackground(BackgroundKind::namedSolid, "red-500") });
    EXPECT_EQ(model.backgroundDisplayValue(), "bg-red-500");
    EXPECT_EQ(model.backgroundSwatchColor(), palette("red", 500));
    EXPECT_EQ(model.backgroundSwatchHelp(), "Edit solid background color");
    // The clear button removes every copy; the caller hands the list on once.
    EXPECT_EQ(model.clearingBackground(), (Tokens { "p-2" }));
}

TEST_F(ColorsSectionModelTest, SwatchPrefersTheComputedColourThenTheTokenThenThePalette)
{
    const auto manifest = makeManifest({ { { .id = "p", .name = "primary", .value = "#112233" } } });
    show({ .classes = "bg-primary/50", .background = solidBackground(BackgroundKind::namedSolid, "primary/50"),
        .manifest = manifest });
    // No computed colour is given, so the channels come from the token's #112233 and the alpha of
    // 0.5 from the "/50" suffix.
    EXPECT_EQ(model.backgroundSwatchColor(), (RGBA { 0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 0.5 }));
    show({ .classes = "bg-primary", .background = solidBackground(BackgroundKind::namedSolid, "primary"),
        .computedBackground = "rgb(0, 0, 255)", .manifest = manifest });
    // The token would give #112233; blue shows that the computed colour wins.
    EXPECT_EQ(model.backgroundSwatchColor(), (RGBA { 0, 0, 1, 1 }));
}

TEST_F(ColorsSectionModelTest, OpeningReadsTheColourAndChangesNothing)
{
    const auto manifest = makeManifest({ { { .id = "p", .name = "primary", .value = "#112233" } } });
    const struct {
        const char* name;
        Element element;
        // The first badge tells a utility from a literal, the second names the notation of the
        // colour. The second is missing where no notation is known, as for a palette name without
        // a computed colour or a literal that cannot be read.
        Tokens badges;
        // The editor is wider for the OKLCH literal: 352 against 320 in the other cases.
        int width;
    } cases[] = {
        { "token in hex", { .classes = "bg-primary", .background = solidBackground(BackgroundKind::namedSolid, "primary"),
                              .manifest = manifest },
            { "Utility", "Hex" }, 320 },
        { "palette with a computed colour",
            { .classes = "bg-red-500", .background = solidBackground(BackgroundKind::namedSolid, "red-500"),
                .computedBackground = "rgb(239, 68, 68)" },
            { "Utility", "RGB" }, 320 },
        { "palette without a computed colour",
            { .classes = "bg-red-500", .background = solidBackground(BackgroundKind::namedSolid, "red-500") }, { "Utility" },
            320 },
        { "hex literal", { .classes = "bg-[#1e293b]", .background = solidBackground(BackgroundKind::arbitrarySolid, "[#1e293b]") },
            { "Literal", "Hex" }, 320 },
        { "oklch literal",
            { .classes = "bg-[oklch(0.7_0.3_150)]",
                .background = solidBackground(BackgroundKind::arbitrarySolid, "[oklch(0.7_0.3_150)]") },
            { "Literal", "OKLCH" }, 352 },
        { "unreadable literal",
            { .classes = "bg-[var(--x)]", .background = solidBackground(BackgroundKind::arbitrarySolid, "[var(--x)]") },
            { "Literal" }, 320 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.element);
        // The cases share one model and one oid, so the checks below also show that nothing is
        // left over from the case before.
        model.openBackgroundEditor();
        EXPECT_TRUE(model.solidEditor().shown);
        EXPECT_EQ(titles(model.backgroundEditorBadges()), c.badges);
        EXPECT_EQ(model.backgroundEditorWidth(), c.width);
        // Opening must yield a draft equal to the present class. If reading and writing a colour
        // did not round-trip, Save would be enabled before the user had done anything.
        EXPECT_FALSE(model.backgroundHasPendingChange()) << model.solidEditor().draftClass.value_or("(none)");
        // Apply may return a list or nothing here; if it does return one, no change may be left
        // pending afterwards.
        EXPECT_FALSE(model.applyBackgroundEdit() && model.backgroundHasPendingChange());
    }
}

TEST_F(ColorsSectionModelTest, PickingAColourWritesTheLiteralInItsOwnNotation)
{
    // The notation of the old class decides how a pick is written. For "[#ff0000]/50" the alpha of
    // 0.5 stays in the suffix, giving "bg-[#0000ff]/50". For a palette name the model looks for a
    // matching palette entry, so blue-600 at alpha 0.4 gives "bg-blue-600/40", and a colour
    // without a match becomes a hex literal. A pick 0.004 away from the old channel is below the
    // tolerance and leaves the class alone.
    const struct {
        const char* name;
        ParsedBackgroundClass background;
        std::optional<std::string> computed;
        RGBA picked;
        // The whole class with its "bg-" prefix, unlike the text editor's draft, which has none.
        std::optional<std::string> draft;
        bool pending;
    } cases[] = {
        { "within 0.005 is no change", solidBackground(BackgroundKind::arbitrarySolid, "[#1e293b]"), std::nullopt,
            { 0x1e / 255.0 + 0.004, 0x29 / 255.0, 0x3b / 255.0, 1 }, "bg-[#1e293b]", false },
        { "hex literal", solidBackground(BackgroundKind::arbitrarySolid, "[#1e293b]"), std::nullopt, { 0, 0, 1, 1 },
            "bg-[#0000ff]", true },
        { "slash opacity kept", solidBackground(BackgroundKind::arbitrarySolid, "[#ff0000]/50"), std::nullopt,
            { 0, 0, 1, 0.5 }, "bg-[#0000ff]/50", true },
        { "rgb literal", solidBackground(BackgroundKind::arbitrarySolid, "[rgb(255_0_0)]"), std::nullopt, { 0, 0, 1, 1 },
            "bg-[rgb(0_0_255)]", true },
        { "palette name", solidBackground(BackgroundKind::namedSolid, "red-500"), "rgb(239, 68, 68)", palette("blue", 600),
            "bg-blue-600", true },
        { "palette name with alpha", solidBackground(BackgroundKind::namedSolid, "red-500"), "rgb(239, 68, 68)",
            palette("blue", 600).withAlpha(0.4), "bg-blue-600/40", true },
        { "no palette match", solidBackground(BackgroundKind::namedSolid, "red-500"), "rgb(239, 68, 68)",
            { 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1 }, "bg-[#123456]", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The background class sits between two others, so the result shows that it leaves its
        // place and the new class goes to the end.
        show({ .classes = "p-4 " + *c.background.fullClass + " m-2", .background = c.background,
            .computedBackground = c.computed });
        model.openBackgroundEditor();
        // The window must be opened before the pick, or nobody would receive it. The redraw
        // callback is left empty, which the model has to accept.
        model.openBackgroundColorPanel({});
        panel.pick(c.picked);
        EXPECT_EQ(model.solidEditor().draftClass, c.draft);
        EXPECT_EQ(model.backgroundHasPendingChange(), c.pending);
        if (c.pending) {
            EXPECT_EQ(model.applyBackgroundEdit(), (Tokens { "p-4", "m-2", *c.draft }));
            // Saving closes the editor.
            EXPECT_FALSE(model.solidEditor().shown);
        }
    }
}

TEST_F(ColorsSectionModelTest, OKLCHSlidersKeepTheLiteralsOwnChannels)
{
    show({ .classes = "bg-[oklch(0.7_0.3_150)]",
        .background = solidBackground(BackgroundKind::arbitrarySolid, "[oklch(0.7_0.3_150)]") });
    model.openBackgroundEditor();
    ASSERT_TRUE(model.solidEditor().components);
    // A chroma of 0.3 at this lightness and hue lies outside sRGB. The components therefore have
    // to be read from the literal itself; going through the RGB colour would lose some of the
    // chroma.
    EXPECT_EQ(*model.solidEditor().components, (DesignTokenOKLCHComponents { 0.7, 0.3, 150, 1 }));

    // The sliders hand over the full set of components, so the test changes a copy and sends it
    // back.
    auto moved = *model.solidEditor().components;
    moved.lightness = 0.8;
    model.updateBackgroundOKLCHComponents(moved);
    // The underscores stand for spaces, which a class name cannot contain; the new literal has to
    // keep them.
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[oklch(0.8_0.3_150)]");
    EXPECT_TRUE(model.backgroundHasPendingChange());
    // The format has to stay OKLCH after the change, or the next edit would be written in another
    // notation.
    EXPECT_TRUE(model.solidEditor().value->format.as<DesignTokenColorFormat::Oklch>());

    // "Original" restores the class as it was.
    model.resetBackgroundOKLCHToOriginal();
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[oklch(0.7_0.3_150)]");
    EXPECT_FALSE(model.backgroundHasPendingChange());

    // Percent notation and slash opacity are the literal's own.
    show({ .oid = "oid-2", .classes = "bg-[oklch(70%_0.1_20deg)]/50",
        .background = solidBackground(BackgroundKind::arbitrarySolid, "[oklch(70%_0.1_20deg)]/50") });
    model.openBackgroundEditor();
    // The alpha comes from the "/50" behind the brackets, since the literal itself has none.
    EXPECT_EQ(model.solidEditor().components->alpha, 0.5);
    EXPECT_TRUE(model.backgroundOKLCHFlags().lightness);
    auto hue = *model.solidEditor().components;
    hue.hueDegrees = 40;
    model.updateBackgroundOKLCHComponents(hue);
    // The hue goes from 20 to 40 and keeps its "deg", the lightness keeps its percent sign, and
    // the opacity stays outside the brackets.
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[oklch(70%_0.1_40deg)]/50");

    // Digits the sliders would round: "Original" gives the class back as
    // written, so there is nothing to save.
    show({ .oid = "oid-3", .classes = "bg-[oklch(62.3%_0.188_259.8)]",
        .background = solidBackground(BackgroundKind::arbitrarySolid, "[oklch(62.3%_0.188_259.8)]") });
    model.openBackgroundEditor();
    auto lighter = *model.solidEditor().components;
    lighter.lightness = 0.7;
    model.updateBackgroundOKLCHComponents(lighter);
    // Moving one slider writes the whole literal anew: the hue was not touched, yet 259.8 becomes
    // 260. This is why a reset must bring back the stored text instead of formatting the old
    // components.
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[oklch(70%_0.188_260)]");
    model.resetBackgroundOKLCHToOriginal();
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[oklch(62.3%_0.188_259.8)]");
    EXPECT_FALSE(model.backgroundHasPendingChange());
}

TEST_F(ColorsSectionModelTest, PromotionWritesTheTokenAndClosesWithoutAClassEdit)
{
    const auto manifest = makeManifest({ {
        { .id = "card-light", .name = "card", .value = "hsl(0 0% 100%)", .scopeTitle = "Light", .editable = true },
        { .id = "muted", .name = "muted", .value = "210 40% 96.1%", .editable = true },
    } });
    show({ .classes = "bg-card border", .background = solidBackground(BackgroundKind::namedSolid, "card"),
        .manifest = manifest });
    model.openBackgroundEditor();
    // Stops the test if no token is offered, because the next line dereferences it.
    ASSERT_TRUE(model.backgroundPromotionToken());
    EXPECT_EQ(model.backgroundPromotionToken()->id, "card-light");
    // Without a change there is nothing to write to the token, so the call returns nothing and the
    // editor stays open.
    EXPECT_FALSE(model.applyBackgroundPromotion()) << "no change yet";
    EXPECT_TRUE(model.solidEditor().shown);

    model.updateBackgroundEditorSelection({ 1, 0, 0, 1 });
    const auto edit = model.applyBackgroundPromotion();
    ASSERT_TRUE(edit);
    // The token's own text has no "deg" on its hue, so the new value has none either. The id is
    // that of the manifest entry, "card-light", and not the name used in the class.
    EXPECT_EQ(*edit, (PromotedColorEdit { "card-light", "hsl(0 100% 50%)" }));
    EXPECT_FALSE(model.solidEditor().shown);

    // A token of bare channels is not offered: the editor saves locally.
    show({ .oid = "oid-2", .classes = "bg-muted", .background = solidBackground(BackgroundKind::namedSolid, "muted"),
        .manifest = manifest });
    // The editor has not been opened for this element, so the offer depends on the selection
    // alone.
    EXPECT_FALSE(model.backgroundPromotionToken());
    // Literals are never promoted.
    show({ .oid = "oid-3", .classes = "bg-[#fff]", .background = solidBackground(BackgroundKind::arbitrarySolid, "[#fff]"),
        .manifest = manifest });
    EXPECT_FALSE(model.backgroundPromotionToken());
}

TEST_F(ColorsSectionModelTest, PromotionFromAnOpacityUtilityKeepsTheTokensAlpha)
{
    const auto manifest = makeManifest({ { { .id = "primary", .name = "primary", .value = "#2563eb",
        .editable = true } } });
    show({ .classes = "bg-primary/50", .background = solidBackground(BackgroundKind::namedSolid, "primary/50"),
        .manifest = manifest });
    model.openBackgroundEditor();
    // The token is opaque; the 0.5 comes from the "/50" in the class.
    EXPECT_EQ(model.solidEditor().color.alpha, 0.5);
    model.updateBackgroundEditorSelection({ 1, 0, 0, 0.5 });
    // The class goes on applying its "/50" to the token. Writing the 0.5 into the token as well
    // would apply it twice here and make other uses of the token translucent, so the value is
    // plain "#ff0000".
    EXPECT_EQ(model.applyBackgroundPromotion()->value, "#ff0000");
}

TEST_F(ColorsSectionModelTest, PicksFollowTheLastPresenterAndDieWithTheEditorState)
{
    show({ .classes = "bg-[#000000]", .background = solidBackground(BackgroundKind::arbitrarySolid, "[#000000]") });
    model.openBackgroundEditor();
    int redraws = 0;
    // The callback tells the view to redraw; counting its calls shows whether a pick reached the
    // model.
    model.openBackgroundColorPanel([&] { ++redraws; });
    // The window starts with the colour of the draft, opaque black.
    EXPECT_EQ(panel.shownColors.back(), (RGBA { 0, 0, 0, 1 }));
    // Dismissing the popover keeps the window feeding the editor.
    model.backgroundEditorClosed();
    panel.pick({ 1, 1, 1, 1 });
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[#ffffff]");

    // The same element re-parsed keeps the editor; another element resets it.
    show({ .classes = "bg-[#000000]", .background = solidBackground(BackgroundKind::arbitrarySolid, "[#000000]") });
    // The class list still says black, so the white draft can have survived only because the oid
    // is unchanged.
    EXPECT_EQ(model.solidEditor().draftClass, "bg-[#ffffff]");
    // Calls update() directly, since its result is checked: it is true for this change of element.
    EXPECT_TRUE(model.update(contextFor({ .oid = "oid-2", .classes = "bg-[#000000]",
        .background = solidBackground(BackgroundKind::arbitrarySolid, "[#000000]") })));
    EXPECT_FALSE(model.solidEditor().draftClass);
    // The window is still open, but the subscription went with the old element. Otherwise this red
    // would become a draft for an element the user never edited.
    panel.pick({ 1, 0, 0, 1 });
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(model.solidEditor().draftClass);

    // A destroyed model is silenced as well.
    {
        // Uses the same controller and window as the fixture's model, so this one becomes the last
        // presenter.
        ColorsSectionModel other(controller);
        other.update(contextFor({ .classes = "bg-[#000000]",
            .background = solidBackground(BackgroundKind::arbitrarySolid, "[#000000]") }));
        other.openBackgroundColorPanel([&] { ++redraws; });
    }
    // The model and its subscription ended with the block above; a receiver still attached here
    // would call into a destroyed object.
    panel.pick({ 0, 1, 0, 1 });
    EXPECT_EQ(redraws, 1);
}

TEST_F(ColorsSectionModelTest, AfterSaveTheColourWindowNoLongerFeedsTheEditor)
{
    // The colour window stays open after the editor's Save; a pick in it then
    // must not become a draft that a later Save would write.
    const auto gradient = gradientBackground({ gradientStop(GradientStopRole::from, GradientStopKind::namedSolid, "red-500"),
        gradientStop(GradientStopRole::to, GradientStopKind::namedSolid, "blue-600") });
    // One row for each editor: present opens the editor and then the window, and save reports
    // whether an edit came back. The callbacks take the model as an argument because a new one is
    // made for every case.
    struct Case {
        const char* name;
        Element input;
        std::function<void(ColorsSectionModel&, std::function<void()>)> present;
        std::function<bool(ColorsSectionModel&)> save;
    };
    const Case cases[] = {
        { "gradient stop", { .classes = "bg-gradient-to-r from-red-500 to-blue-600", .background = gradient },
            [](auto& m, auto redraw) { m.openBackgroundEditor(); m.openGradientStopColorPanel(GradientStopRole::from, redraw); },
            [](auto& m) { return m.applyBackgroundEdit().has_value(); } },
        { "solid background", { .classes = "bg-[#000000]", .background = solidBackground(BackgroundKind::arbitrarySolid, "[#000000]") },
            [](auto& m, auto redraw) { m.openBackgroundEditor(); m.openBackgroundColorPanel(redraw); },
            [](auto& m) { return m.applyBackgroundEdit().has_value(); } },
        { "text", { .classes = "text-red-500", .text = "red-500" },
            [](auto& m, auto redraw) { m.openTextEditor(); m.openTextColorPanel(redraw); },
            [](auto& m) { return m.applyTextEdit().has_value(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model keeps subscriptions and drafts of earlier cases out of this one. It
        // replaces the previous case's model, which is destroyed at the end of its loop pass.
        ColorsSectionModel fresh(controller);
        fresh.update(contextFor(c.input));
        int redraws = 0;
        c.present(fresh, [&] { ++redraws; });
        panel.pick({ 0, 0, 1, 1 });
        // Proves that the window was connected before the save; without this, the count at the end
        // would prove nothing.
        EXPECT_EQ(redraws, 1);
        // The save has to return an edit, since the test is about what happens after a successful
        // one.
        ASSERT_TRUE(c.save(fresh));
        // Showing the same element again must not reconnect the window.
        fresh.update(contextFor(c.input));
        panel.pick({ 0, 1, 0, 1 });
        // Still 1: the green pick did not reach the model.
        EXPECT_EQ(redraws, 1);
    }
}

// --- Gradient ---------------------------------------------------------------------

TEST_F(ColorsSectionModelTest, GradientOfNamedStopsOpensWithoutAChange)
{
    const auto background = gradientBackground({ gradientStop(GradientStopRole::from, GradientStopKind::namedSolid, "red-500"),
        gradientStop(GradientStopRole::via, GradientStopKind::namedSolid, "white"),
        gradientStop(GradientStopRole::to, GradientStopKind::namedSolid, "blue-600") });
    show({ .classes = "bg-gradient-to-r from-red-500 via-white to-blue-600", .background = background });
    EXPECT_TRUE(model.isGradient());
    // The clear button has no class to remove here, although the stops can be edited.
    EXPECT_FALSE(model.backgroundClassToRemove());
    model.openBackgroundEditor();
    for (const auto& each : model.gradientStops()) {
        // Named stops have no OKLCH components, so there is nothing for sliders to show.
        EXPECT_FALSE(model.gradientStopComponents(each.role));
        // An untouched stop returns its class exactly as parsed, which is what keeps the editor
        // free of pending changes.
        EXPECT_EQ(model.gradientStopClassText(each), each.fullClass);
    }
    // Named stops resolve through the palette.
    EXPECT_EQ(model.gradientStopColor(model.gradientStops()[0]), palette("red", 500));
    // "white" is a name without a shade and has to resolve as well.
    EXPECT_EQ(model.gradientStopColor(model.gradientStops()[1]), (RGBA { 1, 1, 1, 1 }));
    EXPECT_FALSE(model.backgroundHasPendingChange());
}

TEST_F(ColorsSectionModelTest, GradientStopsOfATailwind3ConfigsColours)
{
    const auto background = gradientBackground({ gradientStop(GradientStopRole::from, GradientStopKind::namedSolid, "brand-500"),
        gradientStop(GradientStopRole::via, GradientStopKind::namedSolid, "accent"),
        gradientStop(GradientStopRole::to, GradientStopKind::namedSolid, "blue-600") });
    show({ .classes = "bg-gradient-to-r from-brand-500 via-accent to-blue-600", .background = background,
        .manifest = test::tailwind3Manifest() });
    // These two repeat the values that the shared test manifest gives the names, one in hex and
    // one in OKLCH, and have to change along with it. The two stops can be resolved through the
    // manifest alone, as the built-in palette has neither name.
    const auto brand500 = ColorClassFunctions::parseCSSColor("#3b82f6");
    const auto accent = DesignTokenColorValue::parse("oklch(0.75 0.15 70)").value().color;
    const auto& stops = model.gradientStops();
    // The row, then the editor, show the config's colours.
    EXPECT_EQ(model.gradientStopColor(stops[0]), brand500);
    EXPECT_EQ(model.gradientStopColor(stops[1]), accent);
    model.openBackgroundEditor();
    EXPECT_EQ(model.gradientStopColor(stops[0]), brand500);
    EXPECT_EQ(model.gradientStopColor(stops[1]), accent);
    // A palette name still resolves to its palette colour when a manifest is present.
    EXPECT_EQ(model.gradientStopColor(stops[2]), palette("blue", 600));
    EXPECT_FALSE(model.backgroundHasPendingChange());
}

TEST_F(ColorsSectionModelTest, GradientStopPickedInTheColourWindow)
{
    const auto background = gradientBackground({ gradientStop(GradientStopRole::from, GradientStopKind::arbitrarySolid, "[#ff0000]"),
        gradientStop(GradientStopRole::to, GradientStopKind::namedSolid, "blue-600") });
    show({ .classes = "bg-gradient-to-r from-[#ff0000] to-blue-600", .background = background });
    model.openBackgroundEditor();
    EXPECT_EQ(model.gradientStopColor(model.gradientStops()[0]), (RGBA { 1, 0, 0, 1 }));
    model.openGradientStopColorPanel(GradientStopRole::from, {});
    // The window has to start with the colour of the stop it was opened for.
    EXPECT_EQ(panel.shownColors.back(), (RGBA { 1, 0, 0, 1 }));
    panel.pick({ 0, 0, 1, 1 });
    // The stop was a hex literal and stays one, under its own "from-" prefix.
    EXPECT_EQ(model.gradientStopClassText(model.gradientStops()[0]), "from-[#0000ff]");
    EXPECT_TRUE(model.backgroundHasPendingChange());
    // The direction class and the stop that was not picked keep their text.
    EXPECT_EQ(model.applyBackgroundEdit(), (Tokens { "bg-gradient-to-r", "from-[#0000ff]", "to-blue-600" }));
}

TEST_F(ColorsSectionModelTest, GradientOKLCHStopAndReadOnlyStop)
{
    const auto background = gradientBackground(
        { gradientStop(GradientStopRole::from, GradientStopKind::arbitrarySolid, "[oklch(0.7_0.3_150)]"),
            gradientStop(GradientStopRole::to, GradientStopKind::unsupported, "[url(x)]", false, "Only colours.") });
    show({ .classes = "bg-gradient-to-r from-[oklch(0.7_0.3_150)] to-[url(x)]", .background = background });
    model.openBackgroundEditor();
    const auto components = model.gradientStopComponents(GradientStopRole::from);
    ASSERT_TRUE(components);
    // As for a solid background, the components come from the literal's text and not from a
    // converted colour.
    EXPECT_EQ(*components, (DesignTokenOKLCHComponents { 0.7, 0.3, 150, 1 }));
    auto moved = *components;
    moved.hueDegrees = 200;
    // The role selects the stop, so a slider change reaches "from" and leaves "to" alone.
    model.updateGradientStopOKLCHComponents(GradientStopRole::from, moved);
    EXPECT_EQ(model.gradientStopClassText(model.gradientStops()[0]), "from-[oklch(0.7_0.3_200)]");
    EXPECT_TRUE(model.backgroundHasPendingChange());
    // Restores the text of this stop, after which nothing is left to save.
    model.resetGradientStopToOriginal(GradientStopRole::from);
    EXPECT_EQ(model.gradientStopClassText(model.gradientStops()[0]), "from-[oklch(0.7_0.3_150)]");
    EXPECT_FALSE(model.backgroundHasPendingChange());

    const auto& readOnly = model.gradientStops()[1];
    EXPECT_EQ(model.gradientStopNotice(readOnly),
        (EditorCapabilityMessage { "Gradient stop Is Read-Only", "Only colours.", EditorCapabilityTone::readOnly }));
    // A stop that cannot be read as a colour gives none, so the view has no swatch colour for it.
    EXPECT_FALSE(model.gradientStopColor(readOnly));
    // Applying works even without a pending change and shows how the list is rebuilt: editable
    // stops are taken out and appended at the end, while the read-only one stays where it was.
    // That is why "to" comes before "from" in this result.
    EXPECT_EQ(model.applyGradientEdit(),
        (Tokens { "bg-gradient-to-r", "to-[url(x)]", "from-[oklch(0.7_0.3_150)]" }));
}

TEST_F(ColorsSectionModelTest, GradientSaveKeepsStopOrderAtTheEnd)
{
    const auto background = gradientBackground({ gradientStop(GradientStopRole::from, GradientStopKind::namedSolid, "red-500"),
        gradientStop(GradientStopRole::to, GradientStopKind::namedSolid, "blue-600") });
    show({ .classes = "bg-gradient-to-r from-red-500 p-4 to-blue-600", .background = background });
    model.openBackgroundEditor();
    // Changes the second stop only, to see what happens to the first.
    model.updateGradientStopSelection(GradientStopRole::to, palette("blue", 700));
    // Both stops move behind p-4, though "from" has not changed. Appending just the changed stop
    // would give the same order here, but changing "from" alone would then put it after "to".
    EXPECT_EQ(model.applyGradientEdit(), (Tokens { "bg-gradient-to-r", "p-4", "from-red-500", "to-blue-700" }));
    EXPECT_FALSE(model.solidEditor().shown);
}

TEST_F(ColorsSectionModelTest, AStopTheRulesCannotWriteKeepsItsDraft)
{
    // The kind is unsupported, so there is no rule for writing a new colour into this stop.
    const auto background = gradientBackground({ gradientStop(GradientStopRole::from, GradientStopKind::unsupported, "[odd]") });
    show({ .classes = "bg-gradient-to-r from-[odd]", .background = background });
    model.openBackgroundEditor();
    // The blue cannot be turned into a class for this stop, so the old text has to stay instead of
    // being emptied or replaced by a guess.
    model.updateGradientStopSelection(GradientStopRole::from, { 0, 0, 1, 1 });
    EXPECT_EQ(model.gradientStopClassText(model.gradientStops()[0]), "from-[odd]");
    EXPECT_FALSE(model.backgroundHasPendingChange());
}

// --- Text -------------------------------------------------------------------------

TEST_F(ColorsSectionModelTest, TextRowWithoutAClass)
{
    // A computed colour of the palette becomes the draft: Save is enabled at once.
    show({ .classes = "p-4", .computedText = "rgb(37, 99, 235)" });
    // No text class is set but the computed colour can be read, so the row calls it inherited.
    // Further down, an unreadable one gives "No Color".
    EXPECT_EQ(model.textDisplayValue(), "Inherited");
    // There is no class that a clear button could remove.
    EXPECT_FALSE(model.showsTextClearButton());
    model.openTextEditor();
    // rgb(37, 99, 235) is exactly the palette's blue-600, so the draft gets the name instead of a
    // literal.
    EXPECT_EQ(model.textEditor().draftUtility, "blue-600");
    EXPECT_EQ(titles(model.textEditorBadges()), (Tokens { "Utility", "Hex" }));
    EXPECT_TRUE(model.textHasPendingChange());
    EXPECT_EQ(model.applyTextEdit(), (Tokens { "p-4", "text-blue-600" }));

    // An unreadable computed colour: nothing to save until a colour is chosen.
    show({ .oid = "oid-2", .classes = "p-4", .computedText = "nonsense" });
    EXPECT_EQ(model.textDisplayValue(), "No Color");
    model.openTextEditor();
    EXPECT_EQ(titles(model.textEditorBadges()), (Tokens { "Utility" }));
    EXPECT_FALSE(model.textHasPendingChange());
    // With no draft, saving returns nothing, so the class list is not touched.
    EXPECT_FALSE(model.applyTextEdit());
    model.applyTextPaletteSelection("white");
    // The palette choice alone is enough to make the edit valid, even though the starting colour
    // was unreadable.
    EXPECT_EQ(model.applyTextEdit(), (Tokens { "p-4", "text-white" }));
}

TEST_F(ColorsSectionModelTest, TextPalettePicksAndColourWindowPicks)
{
    // The colour class appears twice around text-sm, which shares its prefix but sets the font
    // size and must survive both clearing and saving.
    show({ .classes = "text-gray-900 text-sm text-gray-900", .text = "gray-900" });
    model.openTextEditor();
    // Choosing the value that is already set must not count as a change.
    model.applyTextPaletteSelection("gray-900");
    EXPECT_FALSE(model.textHasPendingChange());
    EXPECT_EQ(model.clearingText(), (Tokens { "text-sm" }));

    model.openTextColorPanel({});
    panel.pick(palette("red", 500));
    // The picked colour matches a palette entry, so its name is used; the next pick has no match
    // and becomes a hex literal.
    EXPECT_EQ(model.textEditor().draftUtility, "red-500");
    panel.pick({ 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1 });
    EXPECT_EQ(model.textEditor().draftUtility, "[#123456]");
    // Both copies of the old class are replaced by a single new one at the end.
    EXPECT_EQ(model.applyTextEdit(), (Tokens { "text-sm", "text-[#123456]" }));
}

TEST_F(ColorsSectionModelTest, AColourForAnUnreadableTextUtilityIsWrittenAsALiteral)
{
    show({ .classes = "text-brand-500", .text = "brand-500" });
    model.openTextEditor();
    // Neither the palette nor a manifest knows this name, so there is no colour value and no
    // notation to carry over.
    EXPECT_FALSE(model.textEditor().value);
    model.openTextColorPanel({});
    panel.pick({ 1, 0, 0, 0.5 });
    // The alpha of 0.5 is written as 50% inside the literal, with underscores for the spaces, and
    // not as a suffix behind the brackets.
    EXPECT_EQ(model.textEditor().draftUtility, "[rgb(255_0_0_/_50%)]");
    EXPECT_EQ(model.applyTextEdit(), (Tokens { "text-[rgb(255_0_0_/_50%)]" }));
}

TEST_F(ColorsSectionModelTest, TextLockedByASharedTokenAndDraftClearedWhileClosed)
{
    const auto manifest = makeManifest({ { { .id = "fg", .name = "foreground", .value = "#111111",
        .editable = true } } });
    show({ .classes = "text-foreground", .text = "foreground", .manifest = manifest });
    // The text names a token in the manifest, here with the id "fg"; the check must come first
    // because the next line dereferences the result.
    ASSERT_TRUE(model.textSharedToken());
    EXPECT_EQ(model.textSharedToken()->id, "fg");
    // The class can still be cleared while its colour belongs to a shared token.
    EXPECT_TRUE(model.showsTextClearButton());
    EXPECT_EQ(model.textSwatchColor(), (RGBA { 0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0, 1 }));

    // The oid is the same as before, so what follows are class changes on one element and not a
    // new selection.
    show({ .classes = "text-red-500", .text = "red-500" });
    EXPECT_FALSE(model.textSharedToken());
    model.openTextEditor();
    model.applyTextPaletteSelection("blue-500");
    // The class changes while the popover is open: the draft stays.
    show({ .classes = "text-red-600", .text = "red-600" });
    EXPECT_EQ(model.textEditor().draftUtility, "blue-500");
    // Closed, it goes.
    model.textEditorClosed();
    show({ .classes = "text-red-700", .text = "red-700" });
    // While closed, the draft is emptied and not refilled from the new class; that waits until the
    // editor appears again.
    EXPECT_FALSE(model.textEditor().draftUtility);
    model.textEditorAppeared();
    // The draft is loaded from the class as it is now, red-700, and neither from the abandoned
    // blue-500 nor from the class the editor was first opened with.
    EXPECT_EQ(model.textEditor().draftUtility, "red-700");
}

} // namespace
} // namespace plivar
