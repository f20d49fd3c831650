/*
 * Holds the drafts behind the background, gradient and text colour rows and turns them into new
 * class lists or token edits. update stores the context that the rest reads; an editor is then
 * prepared from it, changed through picks or sliders, and finished by an apply call, which returns
 * its result and leaves the stored context alone. The solid and gradient editors share one
 * popover, whose flag is solid_.shown, and preparing one drops the other's draft. A draft's class,
 * colour, value and components describe the same colour and have to change together.
 */
#include "Plivar/Services/Inspector/ColorsSectionModel.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Theme/BackgroundColorEditingSupport.hpp"
#include "Plivar/Theme/BorderColorEditingSupport.hpp"
#include "Plivar/Theme/ColorClassFunctions.hpp"
#include "Plivar/Theme/ColorText.hpp"
#include "Plivar/Theme/ColorUtilityRules.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

#include <algorithm>

namespace plivar {

namespace {

// Starting colour for an editor when no source names one.
constexpr RGBA kClear { 0, 0, 0, 0 };
constexpr std::string_view kBorderPrefix = "border-";

OKLCHEditorControlsModel::PercentFlags oklchFlags(const std::optional<DesignTokenColorValue>& value)
{
    if (!value)
        return {};
    if (const auto* oklch = value->format.as<DesignTokenColorFormat::Oklch>())
        return { oklch->lightnessUsesPercent, oklch->chromaUsesPercent, oklch->opacityUsesPercent };
    return {};
}

// The value of `text` written in `value`'s notation and read back; the old
// value when the text does not read.
DesignTokenColorValue rewritten(const DesignTokenColorValue& value, const RGBA& color)
{
    return DesignTokenColorValue::parse(value.formattedString(color)).value_or(value);
}

DesignTokenColorValue rewritten(const DesignTokenColorValue& value, const DesignTokenOKLCHComponents& components)
{
    const auto* oklch = value.format.as<DesignTokenColorFormat::Oklch>();
    // Components can be written in OKLCH notation only, so a value in another notation comes back
    // unchanged.
    if (!oklch)
        return value;
    return DesignTokenColorValue::parse(DesignTokenColorValue::formatOKLCH(components, oklch->lightnessUsesPercent,
                                            oklch->chromaUsesPercent, oklch->hueStyle, oklch->opacityUsesPercent))
        .value_or(value);
}

// Worked out from the stored sRGB colour and not from the text, which suits a colour that was just
// picked. An empty result for the other notations is what hides the sliders.
std::optional<DesignTokenOKLCHComponents> componentsOf(const DesignTokenColorValue& value)
{
    if (!value.format.as<DesignTokenColorFormat::Oklch>())
        return std::nullopt;
    return DesignTokenColorValue::rgbToOKLCH(value.color);
}

// The literal inside a bracketed utility value ("[oklch(0.7_0.3_150)]/50" →
// "oklch(0.7 0.3 150)").
std::string literalText(const std::string& value)
{
    return ColorUtilityRules::normalizeArbitraryLiteral(ColorUtilityRules::splitTailwindOpacity(value).base);
}

std::vector<std::string> withoutToken(std::vector<std::string> tokens, const std::string& token)
{
    // Removes each token equal to the given one, so a class listed twice goes completely.
    std::erase(tokens, token);
    return tokens;
}

std::vector<ColorEditorBadgeItem> badgesWithNotation(std::string_view first,
    const std::optional<DesignTokenColorValue>& value)
{
    std::vector<ColorEditorBadgeItem> badges {
        ColorEditorBadgeItem::make(std::string(first), ColorEditorBadgeTone::accent),
    };
    // Without a value there is no notation to name, and the first badge stands alone.
    if (value)
        badges.push_back(
            ColorEditorBadgeItem::make(std::string(notationBadgeTitle(value->format)), ColorEditorBadgeTone::accent));
    return badges;
}

} // namespace

ColorsSectionModel::ColorsSectionModel(InspectorColorPanelController& colorPanel)
    : colorPanel_(colorPanel)
{
}

bool ColorsSectionModel::update(const InspectorSectionContext& context)
{
    // Both comparisons need the previous context and must run before it is overwritten. The first
    // call counts as a new element whatever its oid, because the empty context held until then
    // describes none.
    const bool newElement = !hasContext_ || context.oid != context_.oid;
    const bool textChanged = hasContext_ && context.classes.colors.text != context_.classes.colors.text;
    context_ = context;
    hasContext_ = true;
    if (newElement) {
        resetEditors();
        return true;
    }
    // The text class changed while the popover was closed, so the old draft no longer belongs to
    // it. Dropping the draft makes textEditorAppeared prepare again and keeps textHasPendingChange
    // false. With the popover open, the user's draft stays.
    if (textChanged && !text_.shown) {
        text_.draftUtility.reset();
        text_.value.reset();
    }
    return false;
}

void ColorsSectionModel::resetEditors()
{
    solid_ = {};
    gradient_ = {};
    text_ = {};
    // Clearing the drafts is not enough: the colour window's callbacks write into them, and a
    // later pick meant for the old element would otherwise become a draft of the new one.
    backgroundPanel_.revoke();
    gradientPanel_.revoke();
    textPanel_.revoke();
}

const DesignSystemManifest* ColorsSectionModel::manifest() const
{
    // Points into context_, so the pointer is good only until the next update and should be
    // fetched anew for each use.
    return context_.designSystemManifest ? &*context_.designSystemManifest : nullptr;
}

const EnginePromotionContext* ColorsSectionModel::promotionContext() const
{
    return context_.promotionContext ? &*context_.promotionContext : nullptr;
}

const std::optional<std::string>& ColorsSectionModel::computedBackgroundColor() const
{
    // A static empty value lets the function return a reference even when there is no element.
    static const std::optional<std::string> none;
    return context_.element ? context_.element->computedBackgroundColor : none;
}

const std::optional<std::string>& ColorsSectionModel::computedTextColor() const
{
    static const std::optional<std::string> none;
    return context_.element ? context_.element->computedTextColor : none;
}

std::optional<RGBA> ColorsSectionModel::parseProjectTokenColor(const std::optional<std::string>& value) const
{
    if (!value)
        return std::nullopt;
    const std::string_view text = color_text::trimmed(*value);
    if (text.empty())
        return std::nullopt;
    // The name is looked up without its opacity suffix, which is put on the resolved colour
    // afterwards. The suffix replaces the colour's own alpha and is not multiplied with it: a
    // token with alpha 0.8 under an opacity of 0.5 comes out at 0.5, not 0.4.
    const auto split = ColorUtilityRules::splitTailwindOpacity(text);
    auto resolved = ProjectDesignTokenColorSupport::resolvedColorValue(split.base, manifest());
    // A Tailwind CSS 3 project names its own colours in its config, not in
    // tokens; without them a gradient stop such as from-brand-500 has none.
    if (!resolved)
        resolved = ProjectDesignTokenColorSupport::themeColorValue(split.base, manifest());
    if (!resolved)
        return std::nullopt;
    RGBA color = resolved->color;
    if (split.opacity)
        color = color.withAlpha(*split.opacity);
    // A fully transparent result counts as no colour, so callers go on to their next source.
    // Written as a negated comparison, the test also turns away an alpha that is not a number.
    if (!(color.alpha > 0))
        return std::nullopt;
    return color;
}

// --- Background row -------------------------------------------------------------

bool ColorsSectionModel::backgroundIsEditable() const
{
    const auto& parsed = background();
    // The editable flag alone does not open the editor; the kind must also be one that the solid
    // or the gradient editor can prepare.
    return parsed.editable
        && (parsed.kind == BackgroundKind::namedSolid || parsed.kind == BackgroundKind::arbitrarySolid
            || parsed.kind == BackgroundKind::gradient);
}

bool ColorsSectionModel::isGradient() const
{
    // Asks for the parsed gradient besides the kind, because the stops to edit come from there.
    return background().kind == BackgroundKind::gradient && background().gradient.has_value();
}

std::string ColorsSectionModel::backgroundDisplayValue() const
{
    if (background().kind == BackgroundKind::none)
        return "No Color";
    return BackgroundColorEditingSupport::displayValue(background());
}

std::optional<RGBA> ColorsSectionModel::backgroundSwatchColor() const
{
    // Comes before the computed colour on purpose: an element without a background class shows an
    // empty swatch even when the page reports a colour for it.
    if (background().kind == BackgroundKind::none)
        return std::nullopt;
    const auto& value = context_.classes.colors.background;
    // The sources run from the page's own computed colour to the project's token or theme colour
    // and last to the Tailwind palette, so a project colour wins over a palette colour of the same
    // name.
    if (auto color = ColorClassFunctions::parseCSSColor(computedBackgroundColor()))
        return color;
    if (auto color = parseProjectTokenColor(value))
        return color;
    return ColorClassFunctions::parseTailwindColor(value);
}

std::string_view ColorsSectionModel::backgroundSwatchHelp() const
{
    return background().kind == BackgroundKind::gradient ? "Edit supported Tailwind gradient stops"
                                                         : "Edit solid background color";
}

std::optional<EditorCapabilityMessage> ColorsSectionModel::backgroundNotice() const
{
    const auto& parsed = background();
    if (parsed.kind == BackgroundKind::gradient && parsed.reason)
        return EditorCapabilityMessage { "Gradient Is Read-Only", parsed.reason, EditorCapabilityTone::readOnly };
    if (parsed.kind == BackgroundKind::image || parsed.kind == BackgroundKind::unsupported) {
        return EditorCapabilityMessage { "Background Is Not Editable",
            parsed.reason.value_or("Background images and complex backgrounds aren\u2019t editable yet."),
            EditorCapabilityTone::unsupported };
    }
    return std::nullopt;
}

std::optional<std::string> ColorsSectionModel::backgroundClassToRemove() const
{
    // A gradient is spread over a direction class and its stop classes, so there is no single
    // class to hand out for removal, and clearingBackground then returns the list as it is.
    if (!backgroundIsEditable() || background().kind == BackgroundKind::gradient)
        return std::nullopt;
    return background().fullClass;
}

std::vector<std::string> ColorsSectionModel::clearingBackground() const
{
    const auto removed = backgroundClassToRemove();
    return removed ? withoutToken(context_.raw(), *removed) : context_.raw();
}

// --- Solid background editor -------------------------------------------------------

void ColorsSectionModel::openBackgroundEditor()
{
    // Preparing on each opening discards what an earlier session left behind. It also gives the
    // solid or gradient state its draft before the popover appears, so backgroundEditorAppeared
    // normally finds nothing left to do.
    prepareBackgroundEditor();
    solid_.shown = true;
}

void ColorsSectionModel::backgroundEditorAppeared()
{
    // Fills in a missing draft only, so a popover that appears again with edits in it keeps them.
    // For a gradient the sign is an empty stop map, since solid_.draftClass is cleared there.
    if (isGradient()) {
        if (gradient_.draftStopClasses.empty())
            prepareGradientEditor();
        return;
    }
    if (!solid_.draftClass)
        prepareBackgroundEditor();
}

void ColorsSectionModel::backgroundEditorClosed()
{
    solid_.shown = false;
}

// Seeds the solid draft from a resolved value, else from a palette colour, else by keeping the
// class as it stands. The first two go through replacementClass, so the draft is what the rules
// write for the starting colour. The popover's shown flag is left alone, which lets both opening
// and cancelling use this.
void ColorsSectionModel::prepareBackgroundEditor()
{
    const auto& parsed = background();
    if (parsed.kind == BackgroundKind::gradient) {
        prepareGradientEditor();
        return;
    }
    gradient_ = {};
    const auto source = BackgroundColorEditingSupport::initialColorValue(parsed, computedBackgroundColor(), manifest());
    solid_.value = source;
    solid_.components.reset();
    solid_.originalComponents.reset();
    if (source) {
        // The text the source was read from, so sliders keep its channels.
        std::optional<std::string> sourceText;
        // Picks the text that matches the source: the literal inside the brackets, the resolved
        // text of a token the manifest knows, or else the computed colour. The opacity suffix is
        // cut off before the token lookup, so "primary/50" is looked up as "primary".
        if (parsed.kind == BackgroundKind::arbitrarySolid && parsed.value)
            sourceText = literalText(*parsed.value);
        else if (parsed.kind == BackgroundKind::namedSolid && parsed.value
                 && ProjectDesignTokenColorSupport::resolvedColorValue(
                     ColorUtilityRules::splitTailwindOpacity(*parsed.value).base, manifest()))
            sourceText = ProjectDesignTokenColorSupport::resolvedColorText(
                ColorUtilityRules::splitTailwindOpacity(*parsed.value).base, manifest());
        else
            sourceText = computedBackgroundColor();
        solid_.components = OKLCHEditorControlsModel::seededComponents(*source, sourceText);
        solid_.originalComponents = solid_.components;
        solid_.color = source->color;
    } else if (auto paletteColor = ColorClassFunctions::parseTailwindColor(parsed.value)) {
        // No computed colour was reported: a palette utility still starts
        // from its own colour, so opening is no change.
        solid_.color = *paletteColor;
    } else {
        // Nothing says which colour the class shows: opening must not turn it
        // into a transparent one.
        solid_.color = kClear;
        // The draft equals the parsed class, so there is no pending change until a colour is
        // picked. The early return matters: replacementClass below would write the transparent
        // starting colour into the class.
        solid_.draftClass = parsed.fullClass;
        solid_.originalDraftClass = solid_.draftClass;
        solid_.originalValue.reset();
        return;
    }
    solid_.draftClass = BackgroundColorEditingSupport::replacementClass(parsed, computedBackgroundColor(), manifest(),
        solid_.color);
    // These copies are taken last, once class and value are settled, because the slider reset
    // restores exactly this state.
    solid_.originalDraftClass = solid_.draftClass;
    solid_.originalValue = solid_.value;
}

void ColorsSectionModel::cancelBackgroundEditor()
{
    // Preparing from the untouched class is the undo. It covers gradients too, as the same call
    // passes on to the gradient editor.
    prepareBackgroundEditor();
    solid_.shown = false;
}

std::vector<ColorEditorBadgeItem> ColorsSectionModel::backgroundEditorBadges() const
{
    // Everything except a named colour is labelled "Literal", an element without a background
    // class included.
    return badgesWithNotation(background().kind == BackgroundKind::namedSolid ? "Utility" : "Literal", solid_.value);
}

int ColorsSectionModel::backgroundEditorWidth() const
{
    return solid_.components ? kOKLCHEditorWidth : kNarrowEditorWidth;
}

OKLCHEditorControlsModel::PercentFlags ColorsSectionModel::backgroundOKLCHFlags() const
{
    return oklchFlags(solid_.value);
}

void ColorsSectionModel::openBackgroundColorPanel(AfterPick afterPick)
{
    // The callback can run many times while the window is open, and backgroundPanel_ is the handle
    // that ends it. afterPick runs last, so it sees the draft already updated.
    backgroundPanel_ = colorPanel_.present(solid_.color, [this, afterPick = std::move(afterPick)](const RGBA& picked) {
        updateBackgroundEditorSelection(picked);
        if (afterPick)
            afterPick();
    });
}

void ColorsSectionModel::updateBackgroundEditorSelection(const RGBA& picked)
{
    solid_.color = picked;
    // Built from the element's class and not from the previous draft, so a row of picks does not
    // pile up: each result depends on the last colour alone.
    solid_.draftClass = BackgroundColorEditingSupport::replacementClass(background(), computedBackgroundColor(),
        manifest(), picked);
    // A known value keeps its notation through the pick, and components are present again only if
    // that notation is OKLCH. Without a value the sliders go away.
    if (solid_.value) {
        solid_.value = rewritten(*solid_.value, picked);
        solid_.components = componentsOf(*solid_.value);
    } else {
        solid_.components.reset();
    }
}

void ColorsSectionModel::updateBackgroundOKLCHComponents(const DesignTokenOKLCHComponents& components)
{
    if (!solid_.value || !solid_.components)
        return;
    // Clamped once at the start, so components, colour, class and value below all describe the
    // same position within range.
    const auto clamped = components.clamped();
    solid_.components = clamped;
    solid_.color = DesignTokenColorValue::srgbColor(clamped);
    // The class is written from the components and not from solid_.color, which is their sRGB form
    // for the swatch and the colour window. The slider's numbers thus reach the class without a
    // conversion to sRGB and back.
    solid_.draftClass = BackgroundColorEditingSupport::replacementClass(background(), clamped,
        computedBackgroundColor(), manifest());
    solid_.value = rewritten(*solid_.value, clamped);
}

void ColorsSectionModel::resetBackgroundOKLCHToOriginal()
{
    if (!solid_.originalComponents || !solid_.components)
        return;
    solid_.components = solid_.originalComponents;
    solid_.color = DesignTokenColorValue::srgbColor(*solid_.originalComponents);
    // Puts back the stored class text instead of writing it again from the components, which could
    // come out with different digits.
    solid_.draftClass = solid_.originalDraftClass;
    if (solid_.originalValue)
        solid_.value = solid_.originalValue;
}

bool ColorsSectionModel::backgroundHasPendingChange() const
{
    // Gradient edits live in the stop drafts, so these are compared stop by stop. Read-only stops
    // are passed over, and a stop without a draft counts as unchanged.
    if (background().kind == BackgroundKind::gradient) {
        for (const auto& stop : gradientStops()) {
            if (!stop.editable)
                continue;
            const auto draft = gradient_.draftStopClasses.find(stop.role);
            if (draft != gradient_.draftStopClasses.end() && draft->second != stop.fullClass)
                return true;
        }
        return false;
    }
    // With no background class on the element the right side is empty, so any draft at all counts
    // as a change.
    return solid_.draftClass && solid_.draftClass != background().fullClass;
}

std::optional<std::vector<std::string>> ColorsSectionModel::applyBackgroundEdit()
{
    if (background().kind == BackgroundKind::gradient)
        return applyGradientEdit();
    // Asks for a draft only, not for a difference: an unchanged draft also yields a list and
    // closes the popover. backgroundHasPendingChange is the call that tells the two apart.
    if (!solid_.draftClass)
        return std::nullopt;
    solid_.shown = false;
    // Saved: a later pick in the still open colour window is not a new draft
    // of an editor the user has finished with.
    backgroundPanel_.revoke();
    return replaceClass(context_.raw(), background().fullClass, solid_.draftClass);
}

std::optional<DesignToken> ColorsSectionModel::backgroundPromotionToken() const
{
    // The value is checked here for applyBackgroundPromotion as well, which dereferences it once a
    // token has been found.
    if (background().kind != BackgroundKind::namedSolid || !background().value)
        return std::nullopt;
    return ColorPromotion::token("background", background().value, promotionContext(), manifest());
}

std::optional<PromotedColorEdit> ColorsSectionModel::applyBackgroundPromotion()
{
    const auto token = backgroundPromotionToken();
    if (!token || !backgroundHasPendingChange())
        return std::nullopt;
    // Read from the class's value and not from the draft: with "primary/50" the editor's colour
    // carries the suffix's alpha, and this flag tells promotedEdit to keep the token's own.
    const bool slashOpacity = ColorUtilityRules::splitTailwindOpacity(*background().value).usesSlashOpacity;
    auto edit = ColorPromotion::promotedEdit(*token, manifest(), solid_.color, solid_.components, slashOpacity);
    solid_.shown = false;
    return edit;
}

// --- Gradient editor ------------------------------------------------------------------

const std::vector<ParsedGradientStop>& ColorsSectionModel::gradientStops() const
{
    static const std::vector<ParsedGradientStop> none;
    const auto& gradient = background().gradient;
    return gradient ? gradient->stops : none;
}

std::string_view ColorsSectionModel::gradientDirectionClass() const
{
    const auto& gradient = background().gradient;
    // The view borrows the parsed text, so copy it if it has to outlive the current parse.
    return gradient ? std::string_view(gradient->directionClass) : std::string_view();
}

std::string_view ColorsSectionModel::gradientDirection() const
{
    const auto& gradient = background().gradient;
    return gradient ? std::string_view(gradient->direction) : std::string_view();
}

std::string_view ColorsSectionModel::roleLabel(GradientStopRole role)
{
    switch (role) {
    case GradientStopRole::from:
        return "Start";
    case GradientStopRole::via:
        return "Middle";
    case GradientStopRole::to:
        return "End";
    }
    return "";
}

const ParsedGradientStop* ColorsSectionModel::gradientStop(GradientStopRole role) const
{
    const auto& stops = gradientStops();
    // Returns a borrowed pointer to the first stop with the role, or null when the gradient has
    // none, as with "via" in a gradient of two colours.
    const auto found = std::find_if(stops.begin(), stops.end(), [role](const auto& stop) { return stop.role == role; });
    return found == stops.end() ? nullptr : &*found;
}

std::optional<RGBA> ColorsSectionModel::gradientStopSourceColor(const ParsedGradientStop& stop) const
{
    if (auto color = BackgroundColorEditingSupport::initialColor(stop))
        return color;
    // A palette or token name resolves as the background row's swatch does.
    if (stop.kind != GradientStopKind::namedSolid)
        return std::nullopt;
    // Project colours are tried before the palette, so a project's own definition of a name
    // decides the colour.
    if (auto color = parseProjectTokenColor(stop.value))
        return color;
    return ColorClassFunctions::parseTailwindColor(stop.value);
}

void ColorsSectionModel::prepareGradientEditor()
{
    gradient_ = {};
    // Cleared field by field, because assigning an empty state would also reset solid_.shown and
    // close the popover that the gradient editor is using.
    solid_.value.reset();
    solid_.components.reset();
    solid_.originalComponents.reset();
    solid_.draftClass.reset();
    for (const auto& stop : gradientStops()) {
        // A read-only stop gets no draft entry. Readers of the maps then fall back to the stop's
        // own class and colour, and applying skips it.
        if (!stop.editable)
            continue;
        // The draft starts as the class itself, so opening the editor is no change.
        gradient_.draftStopClasses[stop.role] = stop.fullClass;
        const auto source = BackgroundColorEditingSupport::initialColorValue(stop);
        if (source) {
            gradient_.values[stop.role] = *source;
            gradient_.originalValues[stop.role] = *source;
            // Sliders depend on an entry in this map: a stop whose value gives no components has
            // none. The second copy is what the reset returns to.
            if (auto components = OKLCHEditorControlsModel::seededComponents(*source, literalText(stop.value))) {
                gradient_.components[stop.role] = *components;
                gradient_.originalComponents[stop.role] = *components;
            }
        }
        // Without a source value, as a palette or token name may leave it, the stop still gets a
        // colour for its swatch but no notation and no sliders.
        if (auto color = source ? std::optional<RGBA>(source->color) : gradientStopSourceColor(stop))
            gradient_.colors[stop.role] = *color;
    }
}

std::optional<RGBA> ColorsSectionModel::gradientStopColor(const ParsedGradientStop& stop) const
{
    // The edited colour comes first so that the swatch follows the draft; before preparing, or
    // when no colour was found then, the stop's own source is asked again.
    if (const auto color = gradient_.colors.find(stop.role); color != gradient_.colors.end())
        return color->second;
    return gradientStopSourceColor(stop);
}

std::string ColorsSectionModel::gradientStopClassText(const ParsedGradientStop& stop) const
{
    const auto draft = gradient_.draftStopClasses.find(stop.role);
    return draft != gradient_.draftStopClasses.end() ? draft->second : stop.fullClass;
}

std::optional<DesignTokenOKLCHComponents> ColorsSectionModel::gradientStopComponents(GradientStopRole role) const
{
    const auto found = gradient_.components.find(role);
    if (found == gradient_.components.end())
        return std::nullopt;
    return found->second;
}

std::optional<DesignTokenOKLCHComponents> ColorsSectionModel::gradientStopOriginalComponents(GradientStopRole role) const
{
    const auto found = gradient_.originalComponents.find(role);
    if (found == gradient_.originalComponents.end())
        return std::nullopt;
    return found->second;
}

OKLCHEditorControlsModel::PercentFlags ColorsSectionModel::gradientStopOKLCHFlags(GradientStopRole role) const
{
    const auto found = gradient_.values.find(role);
    return found == gradient_.values.end() ? OKLCHEditorControlsModel::PercentFlags {} : oklchFlags(found->second);
}

std::optional<EditorCapabilityMessage> ColorsSectionModel::gradientStopNotice(const ParsedGradientStop& stop) const
{
    if (stop.editable || !stop.reason)
        return std::nullopt;
    return EditorCapabilityMessage { "Gradient stop Is Read-Only", stop.reason, EditorCapabilityTone::readOnly };
}

void ColorsSectionModel::openGradientStopColorPanel(GradientStopRole role, AfterPick afterPick)
{
    const ParsedGradientStop* stop = gradientStop(role);
    if (!stop)
        return;
    const RGBA start = gradientStopColor(*stop).value_or(kClear);
    // Captures the role and not the stop pointer, because an update may replace the stops while
    // the window stays open; each pick looks the stop up again. One subscription serves all roles,
    // so opening the window for another stop replaces the handle held here.
    gradientPanel_ = colorPanel_.present(start, [this, role, afterPick = std::move(afterPick)](const RGBA& picked) {
        updateGradientStopSelection(role, picked);
        if (afterPick)
            afterPick();
    });
}

void ColorsSectionModel::updateGradientStopSelection(GradientStopRole role, const RGBA& picked)
{
    const ParsedGradientStop* stop = gradientStop(role);
    if (!stop)
        return;
    gradient_.colors[role] = picked;
    // A colour the rules cannot write leaves the stop's draft as it was.
    if (auto draft = BackgroundColorEditingSupport::replacementGradientStopClass(*stop, picked))
        gradient_.draftStopClasses[role] = *draft;
    const auto value = gradient_.values.find(role);
    // No value was read for this stop, so there is no notation to carry on. Colour and class are
    // already updated, and dropping the components keeps the sliders hidden.
    if (value == gradient_.values.end()) {
        gradient_.components.erase(role);
        return;
    }
    value->second = rewritten(value->second, picked);
    if (auto components = componentsOf(value->second))
        gradient_.components[role] = *components;
    else
        gradient_.components.erase(role);
}

void ColorsSectionModel::updateGradientStopOKLCHComponents(GradientStopRole role,
    const DesignTokenOKLCHComponents& components)
{
    const ParsedGradientStop* stop = gradientStop(role);
    const auto value = gradient_.values.find(role);
    // Sliders need the stop, its value and its components together. The iterator stays good to the
    // end, as the writes in between go to the other maps.
    if (!stop || value == gradient_.values.end() || !gradient_.components.contains(role))
        return;
    const auto clamped = components.clamped();
    gradient_.components[role] = clamped;
    gradient_.colors[role] = DesignTokenColorValue::srgbColor(clamped);
    if (auto draft = BackgroundColorEditingSupport::replacementGradientStopClass(*stop, clamped))
        gradient_.draftStopClasses[role] = *draft;
    value->second = rewritten(value->second, clamped);
}

void ColorsSectionModel::resetGradientStopToOriginal(GradientStopRole role)
{
    const ParsedGradientStop* stop = gradientStop(role);
    const auto original = gradientStopOriginalComponents(role);
    if (!stop || !original || !gradient_.components.contains(role))
        return;
    // The stop as it was, its literal's own digits included.
    gradient_.components[role] = *original;
    gradient_.colors[role] = DesignTokenColorValue::srgbColor(*original);
    // The same text that preparing put in, so this stop no longer counts as a pending change.
    gradient_.draftStopClasses[role] = stop->fullClass;
    if (const auto value = gradient_.originalValues.find(role); value != gradient_.originalValues.end())
        gradient_.values[role] = value->second;
}

std::vector<std::string> ColorsSectionModel::applyGradientEdit()
{
    std::vector<std::string> tokens = context_.raw();
    for (const auto& stop : gradientStops()) {
        if (!stop.editable)
            continue;
        // Each replacement works on the list left by the one before, so the edits of several stops
        // end up in one result. A stop that was not edited is replaced by its own class.
        tokens = replaceClass(tokens, stop.fullClass, gradientStopClassText(stop));
    }
    // The popover is shared with the solid editor, so this is the flag that closes the gradient
    // editor too.
    solid_.shown = false;
    gradientPanel_.revoke();
    return tokens;
}

// --- Foreground row and text editor ------------------------------------------------------

std::optional<DesignToken> ColorsSectionModel::textSharedToken() const
{
    const auto& value = textValue();
    if (!value || value->empty())
        return std::nullopt;
    return ColorPromotion::token("text", value, promotionContext(), manifest());
}

std::optional<RGBA> ColorsSectionModel::textSwatchColor() const
{
    // The computed colour comes first, so an element without a text class of its own still shows
    // the colour it inherits.
    if (auto color = ColorClassFunctions::parseCSSColor(computedTextColor()))
        return color;
    if (auto color = parseProjectTokenColor(textValue()))
        return color;
    return ColorClassFunctions::parseTailwindColor(textValue());
}

std::string ColorsSectionModel::textDisplayValue() const
{
    if (textValue() && !textValue()->empty())
        return *textValue();
    // No text class here, so a colour that was found is shown as inherited; "No Color" remains for
    // when nothing could be read.
    return textSwatchColor() ? "Inherited" : "No Color";
}

bool ColorsSectionModel::showsTextClearButton() const
{
    return textValue() && !textValue()->empty();
}

std::vector<std::string> ColorsSectionModel::clearingText() const
{
    if (!showsTextClearButton())
        return context_.raw();
    // The parsed value has no prefix, so the class is put together again: "red-500" removes
    // "text-red-500". The check above guarantees that there is a value to dereference.
    return withoutToken(context_.raw(), "text-" + *textValue());
}

void ColorsSectionModel::openTextEditor()
{
    prepareTextEditor();
    text_.shown = true;
}

void ColorsSectionModel::textEditorAppeared()
{
    // A draft that is present is kept. It is missing after a new element or after update dropped
    // it because the class changed.
    if (!text_.draftUtility)
        prepareTextEditor();
}

void ColorsSectionModel::textEditorClosed()
{
    text_.shown = false;
}

void ColorsSectionModel::prepareTextEditor()
{
    // Without a text class the draft is a utility name inferred from the computed colour. It then
    // differs from the empty class value, so saving at once writes the inherited colour as the
    // element's own class.
    text_.draftUtility = textValue() ? textValue() : ColorClassFunctions::inferredTailwindUtilityName(computedTextColor());
    text_.value = BorderColorEditingSupport::initialColorValue(text_.draftUtility, manifest());
    text_.color = text_.value ? text_.value->color : kClear;
}

void ColorsSectionModel::cancelTextEditor()
{
    prepareTextEditor();
    text_.shown = false;
}

std::vector<ColorEditorBadgeItem> ColorsSectionModel::textEditorBadges() const
{
    return badgesWithNotation("Utility", text_.value);
}

void ColorsSectionModel::applyTextPaletteSelection(const std::string& name)
{
    // The chosen name replaces the whole draft, an opacity suffix included. If the name resolves
    // to no value, the colour shown before stays.
    text_.draftUtility = name;
    text_.value = BorderColorEditingSupport::initialColorValue(name, manifest());
    if (text_.value)
        text_.color = text_.value->color;
}

void ColorsSectionModel::openTextColorPanel(AfterPick afterPick)
{
    // The window starts from the draft's colour, and the draft is updated before afterPick runs,
    // so the caller can read the new state from there.
    textPanel_ = colorPanel_.present(text_.color, [this, afterPick = std::move(afterPick)](const RGBA& picked) {
        updateTextEditorSelection(picked);
        if (afterPick)
            afterPick();
    });
}

void ColorsSectionModel::updateTextEditorSelection(const RGBA& picked)
{
    text_.color = picked;
    // Unlike the background editor, this one builds on the draft, so a palette choice made earlier
    // is what the pick rewrites. The element's class and then the inferred name step in only when
    // there is no draft.
    std::optional<std::string> base = text_.draftUtility;
    if (!base)
        base = textValue();
    if (!base)
        base = ColorClassFunctions::inferredTailwindUtilityName(computedTextColor());
    // The border rules do the work for text as well. They take a bare utility value and answer
    // with a "border-" class; the prefix is cut off below and applyTextEdit puts "text-" in its
    // place, so "border-red-500" becomes "red-500" and then "text-red-500".
    auto written = BorderColorEditingSupport::replacementClass(base, picked, manifest());
    // A utility the rules cannot read ("brand-500" without such a token)
    // still gets the picked colour, as the rules' literal fallback.
    if (!written)
        written = ColorUtilityRules::arbitraryFallbackClass(kBorderPrefix, picked, false);
    // Only the leading prefix is cut. A class without it leaves no draft, and so no pending
    // change.
    text_.draftUtility = written->starts_with(kBorderPrefix) ? std::optional(written->substr(kBorderPrefix.size()))
                                                             : std::nullopt;
    text_.value = BorderColorEditingSupport::initialColorValue(text_.draftUtility, manifest());
    // When the new utility does not resolve, the picked colour itself becomes the value in hex
    // notation, so the editor still has a notation to show.
    if (!text_.value)
        text_.value = DesignTokenColorValue { picked, DesignTokenColorFormat::Hex {} };
}

bool ColorsSectionModel::textHasPendingChange() const
{
    // Compares values without a prefix. On an element without a text class, any draft is a change.
    return text_.draftUtility && text_.draftUtility != textValue();
}

std::optional<std::vector<std::string>> ColorsSectionModel::applyTextEdit()
{
    // This check also guarantees the draft that is dereferenced below.
    if (!textHasPendingChange())
        return std::nullopt;
    std::optional<std::string> oldClass;
    // Without a current text class the old class stays empty, so replaceClass has nothing to take
    // out and receives only the new one.
    if (textValue())
        oldClass = "text-" + *textValue();
    text_.shown = false;
    textPanel_.revoke();
    return replaceClass(context_.raw(), oldClass, "text-" + *text_.draftUtility);
}

} // namespace plivar
