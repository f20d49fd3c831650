/*
 * Holds the state behind the border and ring controls of the inspector and turns each choice into
 * a new list of class tokens. An update stores the selected element's context; the getters then
 * derive widths, radius, colours and notices from it on every call. Each colour editor keeps a
 * draft beside that context: it is seeded from the current colour, changed by palette, colour
 * panel or OKLCH edits, and compared with the current class to see whether anything is pending.
 * Applying returns the edited tokens, or a promoted edit, to the caller and leaves the stored
 * context as it was.
 */
#include "Plivar/Services/Inspector/BordersSectionModel.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Theme/BorderColorEditingSupport.hpp"
#include "Plivar/Theme/ColorUtilityRules.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

#include <algorithm>

namespace plivar {

namespace {

constexpr std::string_view kBorderPrefix = "border-";

std::vector<InspectorOptionChoice> notSetThen(std::vector<InspectorOptionChoice> choices)
{
    choices.insert(choices.begin(), notSetInspectorChoice());
    return choices;
}

std::vector<InspectorOptionChoice> valuesLabelledAsWritten(std::initializer_list<const char*> values)
{
    std::vector<InspectorOptionChoice> choices;
    for (const char* value : values)
        choices.push_back({ value, value });
    return choices;
}

// The class to write for a picked width. "0" and the empty choice give none, so picking them
// removes the border class instead of writing "border-0"; "1" becomes the bare "border" and "4"
// becomes "border-4".
std::optional<std::string> widthClass(const std::optional<std::string>& value)
{
    if (!value || value->empty() || *value == "0")
        return std::nullopt;
    return *value == "1" ? std::string("border") : "border-" + *value;
}

// The class to look for when replacing a width. Unlike the class to write, "0" maps to "border-0"
// here, because a class already on the element has to be named exactly to be replaced.
std::optional<std::string> currentWidthClass(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    return *value == "1" ? std::string("border") : "border-" + *value;
}

// Serves both the old and the new side of a replacement. "DEFAULT" stands for the bare "rounded";
// "none" is a real choice that writes "rounded-none", and only an empty or missing value means no
// class.
std::optional<std::string> radiusClass(const std::optional<std::string>& value)
{
    if (!value || value->empty())
        return std::nullopt;
    return *value == "DEFAULT" ? std::string("rounded") : "rounded-" + *value;
}

std::optional<std::string> nonEmpty(const std::string& value)
{
    return value.empty() ? std::nullopt : std::optional(value);
}

// The text the editor's starting value was read from, so OKLCH sliders keep
// a literal's or a token's own channels.
std::optional<std::string> sourceText(const std::optional<std::string>& value, const DesignSystemManifest* manifest)
{
    if (!value)
        return std::nullopt;
    // The opacity suffix is split off first, so the test for '[' and the token lookup see only the
    // colour. A bracketed base is a literal written in the class itself; anything else is resolved
    // through the manifest.
    const auto split = ColorUtilityRules::splitTailwindOpacity(*value);
    if (split.base.starts_with('['))
        return ColorUtilityRules::normalizeArbitraryLiteral(split.base);
    return ProjectDesignTokenColorSupport::resolvedColorText(split.base, manifest);
}

} // namespace

BordersSectionModel::BordersSectionModel(InspectorColorPanelController& colorPanel)
    : colorPanel_(colorPanel)
{
}

bool BordersSectionModel::update(const InspectorSectionContext& context)
{
    // Must be worked out before the context is overwritten. The flag makes the first update count
    // as a new element even if its oid equals that of the default context. For the same element
    // the context is refreshed but open editors and their drafts survive.
    const bool newElement = !hasContext_ || context.oid != context_.oid;
    context_ = context;
    hasContext_ = true;
    if (newElement)
        resetEditors();
    return newElement;
}

void BordersSectionModel::resetEditors()
{
    // Drafts belong to the element they were made on. The panel subscriptions are revoked with
    // them, so that a later pick in the colour panel does not land in the next element's editor.
    editors_ = {};
    for (auto& subscription : panelSubscriptions_)
        subscription.revoke();
}

RingInspectorState BordersSectionModel::ringState() const
{
    // Parsed from the raw classes at every call, so the result cannot lag behind an update;
    // callers needing several fields keep one copy.
    return RingEditingSupport::parse(context_.raw());
}

const DesignSystemManifest* BordersSectionModel::manifest() const
{
    // The pointer refers into the stored context and must not be kept across an update, which
    // replaces that context.
    return context_.designSystemManifest ? &*context_.designSystemManifest : nullptr;
}

const EnginePromotionContext* BordersSectionModel::promotionContext() const
{
    return context_.promotionContext ? &*context_.promotionContext : nullptr;
}

// --- Menus ------------------------------------------------------------------------

const std::vector<InspectorOptionChoice>& BordersSectionModel::widthChoices()
{
    static const auto choices = notSetThen(valuesLabelledAsWritten({ "0", "1", "2", "4", "8" }));
    return choices;
}

const std::vector<InspectorOptionChoice>& BordersSectionModel::radiusChoices()
{
    static const auto choices = [] {
        auto options = inspectorChoices({ "DEFAULT", "none", "sm", "md", "lg", "xl", "2xl", "full" },
            InspectorOptionLabelStyle::sizeScale);
        return notSetThen(std::move(options));
    }();
    return choices;
}

const std::vector<InspectorOptionChoice>& BordersSectionModel::ringWidthChoices()
{
    static const auto choices = [] {
        auto options = valuesLabelledAsWritten({ "0", "1", "2", "4", "8" });
        options.insert(options.begin(), { "DEFAULT", "Default" });
        return notSetThen(std::move(options));
    }();
    return choices;
}

std::string BordersSectionModel::shownWidth() const
{
    // An unset width is shown as the empty string, the same value that the class helpers read as
    // no class.
    return borders().width.value_or("");
}

std::string BordersSectionModel::shownRadius() const
{
    return borders().radius.value_or("");
}

std::string BordersSectionModel::shownRingWidth() const
{
    return ringState().widthValue.value_or("");
}

std::vector<std::string> BordersSectionModel::pickWidth(const std::string& value) const
{
    // From "2", picking "4" replaces "border-2" with "border-4", while picking "0" replaces it
    // with nothing. The two sides use different helpers because an existing "border-0" must be
    // found but is not written.
    return replaceClass(context_.raw(), currentWidthClass(borders().width), widthClass(value));
}

std::vector<std::string> BordersSectionModel::pickRadius(const std::string& value) const
{
    return replaceClass(context_.raw(), radiusClass(borders().radius), radiusClass(value));
}

std::vector<std::string> BordersSectionModel::pickRingWidth(const std::string& value) const
{
    const RingInspectorState ring = ringState();
    const auto width = nonEmpty(value);
    auto tokens = replaceClass(context_.raw(), ring.widthClass, RingEditingSupport::widthClass(width));
    // A visible ring width on an element without a ring colour also gets a default colour class.
    // This second replacement starts from the result of the first, so both changes are kept. "0"
    // and the empty choice add no colour; "DEFAULT" does.
    if (width && *width != "0" && !ring.colorClass)
        tokens = replaceClass(tokens, std::nullopt, defaultRingColorClass());
    return tokens;
}

std::string BordersSectionModel::defaultRingColorClass() const
{
    // The ring follows the border colour when there is one: "red-500" gives "ring-red-500".
    // Otherwise the "ring" colour at 50 is used.
    const auto& color = borders().color;
    return color && !color->empty() ? "ring-" + *color : "ring-ring/50";
}

// --- Notices ----------------------------------------------------------------------

bool BordersSectionModel::isReadOnlyBorderUtility(std::string_view token)
{
    // The prefixes keep their trailing dash on purpose: "border-r-" matches "border-r-2" but not
    // "border-red-500", and "border-t-" does not match "border-transparent". The bare forms such
    // as "border-r" therefore need the exact list.
    static constexpr std::array<std::string_view, 8> prefixes { "border-opacity-", "border-spacing-", "border-x-",
        "border-y-", "border-t-", "border-r-", "border-b-", "border-l-" };
    static constexpr std::array<std::string_view, 14> exact { "border-collapse", "border-separate", "border-dashed",
        "border-dotted", "border-double", "border-hidden", "border-none", "border-solid", "border-x", "border-y",
        "border-t", "border-r", "border-b", "border-l" };
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return token.starts_with(p); })
        || std::find(exact.begin(), exact.end(), token) != exact.end();
}

std::optional<EditorCapabilityMessage> BordersSectionModel::ringNotice() const
{
    if (ringState().readOnlyUtilities.empty())
        return std::nullopt;
    return EditorCapabilityMessage { "Ring utilities Is Read-Only",
        "Inset, offset, opacity, and custom-width ring utilities do not have a safe source-backed editor here yet.",
        EditorCapabilityTone::readOnly };
}

std::optional<EditorCapabilityMessage> BordersSectionModel::borderUtilitiesNotice() const
{
    const auto& raw = context_.raw();
    if (std::none_of(raw.begin(), raw.end(), [](const std::string& token) { return isReadOnlyBorderUtility(token); }))
        return std::nullopt;
    return EditorCapabilityMessage { "Border utilities Is Read-Only",
        "Directional, styled, and opacity-based border utilities do not have a safe source-backed editor here yet.",
        EditorCapabilityTone::readOnly };
}

std::optional<EditorCapabilityMessage> BordersSectionModel::colorNotice(ColorEditor editor) const
{
    // The notice depends on the classification giving a reason. The same classification also
    // decides whether the row is editable, so both must be asked with the same value and manifest.
    const auto classified = BorderColorEditingSupport::classification(currentColorValue(editor), manifest());
    if (!classified.reason)
        return std::nullopt;
    return EditorCapabilityMessage { editor == ColorEditor::border ? "Border color Is Not Editable"
                                                                   : "Ring color Is Not Editable",
        classified.reason, EditorCapabilityTone::unsupported };
}

// --- Colour rows ------------------------------------------------------------------

std::string_view BordersSectionModel::prefix(ColorEditor editor)
{
    return editor == ColorEditor::border ? "border-" : "ring-";
}

std::string_view BordersSectionModel::propertyID(ColorEditor editor)
{
    return editor == ColorEditor::border ? "border" : "ring";
}

std::string_view BordersSectionModel::popoverTitle(ColorEditor editor)
{
    return editor == ColorEditor::border ? "Border Color" : "Ring Color";
}

std::string_view BordersSectionModel::swatchHelp(ColorEditor editor)
{
    return editor == ColorEditor::border ? "Edit border color" : "Edit ring color";
}

std::optional<std::string> BordersSectionModel::currentColorValue(ColorEditor editor) const
{
    return editor == ColorEditor::border ? borders().color : ringState().colorValue;
}

std::optional<std::string> BordersSectionModel::currentColorClass(ColorEditor editor) const
{
    // The ring's class is taken as it was parsed, whereas the border's is rebuilt from its value,
    // so "red-500" becomes "border-red-500".
    if (editor == ColorEditor::ring)
        return ringState().colorClass;
    const auto& color = borders().color;
    if (!color || color->empty())
        return std::nullopt;
    return "border-" + *color;
}

bool BordersSectionModel::colorIsEditable(ColorEditor editor) const
{
    return BorderColorEditingSupport::classification(currentColorValue(editor), manifest()).editable;
}

std::string BordersSectionModel::withoutPrefix(ColorEditor editor, const std::string& colorClass)
{
    const std::string_view own = prefix(editor);
    // For the ring editor "ring-red-500" gives "red-500"; a class with another prefix is returned
    // whole.
    return colorClass.starts_with(own) ? colorClass.substr(own.size()) : colorClass;
}

std::optional<std::string> BordersSectionModel::inEditorPrefix(ColorEditor editor,
    const std::optional<std::string>& borderClass)
{
    // Replacement classes are computed with the border prefix for both editors. The ring editor
    // swaps it, turning "border-red-500" into "ring-red-500"; no class, or one with another
    // prefix, passes through unchanged.
    if (!borderClass || editor == ColorEditor::border || !borderClass->starts_with(kBorderPrefix))
        return borderClass;
    return "ring-" + borderClass->substr(kBorderPrefix.size());
}

std::optional<RGBA> BordersSectionModel::swatchColor(ColorEditor editor) const
{
    // The draft wins over the element's class, so the swatch follows an edit before it is applied.
    const auto source = state(editor).draftClass ? state(editor).draftClass : currentColorClass(editor);
    if (!source)
        return std::nullopt;
    // Resolved with the manifest, as the editor resolves it: a colour only
    // the project's tokens define still shows.
    const auto value = BorderColorEditingSupport::initialColorValue(withoutPrefix(editor, *source), manifest());
    if (!value)
        return std::nullopt;
    return value->color;
}

std::string BordersSectionModel::valueText(ColorEditor editor) const
{
    // Same precedence as the swatch: draft, then the element's value. The fallback text appears
    // only when there is neither.
    if (const auto& draft = state(editor).draftClass)
        return withoutPrefix(editor, *draft);
    if (const auto value = currentColorValue(editor))
        return *value;
    return "No Color";
}

std::optional<std::vector<std::string>> BordersSectionModel::removingColor(ColorEditor editor) const
{
    const auto colorClass = currentColorClass(editor);
    if (!colorClass)
        return std::nullopt;
    auto tokens = context_.raw();
    // Works on a copy and erases every token equal to the class, so a duplicate goes too. None is
    // returned earlier when there is no colour class to remove.
    std::erase(tokens, *colorClass);
    return tokens;
}

// --- Colour editors -----------------------------------------------------------------

void BordersSectionModel::openEditor(ColorEditor editor)
{
    // Opening always reseeds from the element, which discards any draft left from an earlier
    // session.
    prepareEditor(editor);
    state(editor).shown = true;
}

void BordersSectionModel::editorAppeared(ColorEditor editor)
{
    // An existing draft is left alone here, so the editor's appearance does not overwrite what was
    // already prepared or edited.
    if (!state(editor).draftClass)
        prepareEditor(editor);
}

void BordersSectionModel::editorClosed(ColorEditor editor)
{
    // Only visibility changes; the draft stays and keeps showing in the row until it is reseeded
    // or reset.
    state(editor).shown = false;
}

void BordersSectionModel::prepareEditor(ColorEditor editor)
{
    // Seeds the live fields and then copies them into the originals that an OKLCH reset restores.
    // The draft starts equal to the element's class, so nothing is pending yet. A colour that
    // cannot be resolved leaves no value and no components, and the editor starts from gray.
    EditorState& editing = state(editor);
    const auto current = currentColorValue(editor);
    const auto value = BorderColorEditingSupport::initialColorValue(current, manifest());
    editing.value = value;
    editing.components = value ? OKLCHEditorControlsModel::seededComponents(*value, sourceText(current, manifest()))
                               : std::nullopt;
    editing.originalComponents = editing.components;
    editing.color = value ? value->color : kSystemGray;
    editing.draftClass = currentColorClass(editor);
    editing.originalDraftClass = editing.draftClass;
    editing.originalValue = editing.value;
}

void BordersSectionModel::cancelEditor(ColorEditor editor)
{
    // Reseeding puts the draft back to the element's class, so swatch, text and pending state all
    // return to what is stored.
    prepareEditor(editor);
    state(editor).shown = false;
}

std::vector<ColorEditorBadgeItem> BordersSectionModel::editorBadges(ColorEditor editor) const
{
    const EditorState& editing = state(editor);
    // A resolved value is labelled with its notation, and no colour at all with "Utility". A
    // colour that is present but could not be resolved gets no badge.
    if (editing.value)
        return { ColorEditorBadgeItem::make(std::string(notationBadgeTitle(editing.value->format)),
            ColorEditorBadgeTone::accent) };
    if (!currentColorValue(editor))
        return { ColorEditorBadgeItem::make("Utility", ColorEditorBadgeTone::accent) };
    return {};
}

int BordersSectionModel::editorWidth(ColorEditor editor) const
{
    // The presence of components selects the wider OKLCH layout, so an edit that clears them also
    // narrows the editor.
    return state(editor).components ? kOKLCHEditorWidth : kNarrowEditorWidth;
}

OKLCHEditorControlsModel::PercentFlags BordersSectionModel::oklchFlags(ColorEditor editor) const
{
    // Percent signs follow the way the OKLCH value was written; other notations and a missing
    // value use the default flags.
    const auto& value = state(editor).value;
    if (!value)
        return {};
    if (const auto* oklch = value->format.as<DesignTokenColorFormat::Oklch>())
        return { oklch->lightnessUsesPercent, oklch->chromaUsesPercent, oklch->opacityUsesPercent };
    return {};
}

void BordersSectionModel::applyPaletteSelection(ColorEditor editor, const std::string& name)
{
    EditorState& editing = state(editor);
    editing.draftClass = std::string(prefix(editor)) + name;
    const auto value = BorderColorEditingSupport::initialColorValue(name, manifest());
    editing.value = value;
    editing.components = value ? OKLCHEditorControlsModel::seededComponents(*value, sourceText(name, manifest()))
                               : std::nullopt;
    // The originals move to the palette choice, so a later OKLCH reset returns to that choice
    // rather than to the element's own colour. The choice still counts as pending, because that
    // test compares with the element's class.
    editing.originalComponents = editing.components;
    editing.originalDraftClass = editing.draftClass;
    editing.originalValue = editing.value;
    // A name that does not resolve keeps the previous colour, so the colour panel still has
    // something to start from.
    if (value)
        editing.color = value->color;
}

void BordersSectionModel::openColorPanel(ColorEditor editor, AfterPick afterPick)
{
    // The subscription is stored per editor, so presenting the panel again replaces the earlier
    // one and a reset can revoke it. The draft is updated before the caller's callback runs, so
    // the callback sees the new pick.
    panelSubscription(editor) = colorPanel_.present(state(editor).color,
        [this, editor, afterPick = std::move(afterPick)](const RGBA& picked) {
            updateEditorSelection(editor, picked);
            if (afterPick)
                afterPick();
        });
}

void BordersSectionModel::updateEditorSelection(ColorEditor editor, const RGBA& picked)
{
    EditorState& editing = state(editor);
    editing.color = picked;
    // The replacement is computed from the element's value, not from the last draft, so a series
    // of picks does not build on itself.
    editing.draftClass = inEditorPrefix(editor,
        BorderColorEditingSupport::replacementClass(currentColorValue(editor), picked, manifest()));
    if (editing.value) {
        // The pick is written in the value's existing notation and parsed back, so a value keeps
        // its format while its colour changes. If the text does not parse, the previous value
        // stays. Components are derived again only for OKLCH.
        editing.value = DesignTokenColorValue::parse(editing.value->formattedString(picked)).value_or(*editing.value);
        editing.components = editing.value->format.as<DesignTokenColorFormat::Oklch>()
            ? std::optional(DesignTokenColorValue::rgbToOKLCH(editing.value->color))
            : std::nullopt;
    } else {
        // With no earlier value there is no notation to keep, so the pick is held as hex and the
        // OKLCH controls are dropped.
        editing.value = DesignTokenColorValue { picked, DesignTokenColorFormat::Hex {} };
        editing.components.reset();
    }
}

void BordersSectionModel::updateOKLCHComponents(ColorEditor editor, const DesignTokenOKLCHComponents& components)
{
    EditorState& editing = state(editor);
    // Clamping comes first so that components, colour, class and value are all made from the same
    // channels. The components are stored directly instead of being derived back from the sRGB
    // colour.
    const auto clamped = components.clamped();
    editing.components = clamped;
    editing.color = DesignTokenColorValue::srgbColor(clamped);
    editing.draftClass = inEditorPrefix(editor,
        BorderColorEditingSupport::replacementClass(currentColorValue(editor), clamped, manifest()));
    if (editing.value) {
        if (const auto* oklch = editing.value->format.as<DesignTokenColorFormat::Oklch>()) {
            // Rewrites the value with its own percent and hue style, so moving a slider does not
            // change how the colour is written. The old value stays if the text does not parse.
            editing.value = DesignTokenColorValue::parse(DesignTokenColorValue::formatOKLCH(clamped,
                                                             oklch->lightnessUsesPercent, oklch->chromaUsesPercent,
                                                             oklch->hueStyle, oklch->opacityUsesPercent))
                                .value_or(*editing.value);
        }
    }
}

void BordersSectionModel::resetOKLCHToOriginal(ColorEditor editor)
{
    EditorState& editing = state(editor);
    // Without seeded components there is nothing to go back to, and the edit is left as it is.
    if (!editing.originalComponents)
        return;
    editing.components = editing.originalComponents;
    // The colour has no saved original, so it is computed again from the saved components.
    editing.color = DesignTokenColorValue::srgbColor(*editing.originalComponents);
    editing.draftClass = editing.originalDraftClass;
    editing.value = editing.originalValue;
}

bool BordersSectionModel::hasPendingChange(ColorEditor editor) const
{
    const auto& draft = state(editor).draftClass;
    // A missing draft is not a pending change, so removing a colour goes through its own method
    // rather than an empty draft.
    return draft && draft != currentColorClass(editor);
}

std::optional<std::vector<std::string>> BordersSectionModel::applyColorEdit(ColorEditor editor)
{
    // With nothing pending, none is returned and the editor stays shown. Otherwise the editor is
    // hidden and the caller receives the new token list; the element's class here changes only
    // with the next update.
    if (!hasPendingChange(editor))
        return std::nullopt;
    state(editor).shown = false;
    return replaceClass(context_.raw(), currentColorClass(editor), state(editor).draftClass);
}

std::optional<DesignToken> BordersSectionModel::promotionToken(ColorEditor editor) const
{
    return ColorPromotion::token(propertyID(editor), currentColorValue(editor), promotionContext(), manifest());
}

std::optional<PromotedColorEdit> BordersSectionModel::applyColorPromotion(ColorEditor editor)
{
    const auto token = promotionToken(editor);
    // Promotion needs a matching token as well as a pending change; failing either, the editor
    // stays open.
    if (!token || !hasPendingChange(editor))
        return std::nullopt;
    // Read from the element's current value, not the draft, because it describes how the class
    // being promoted is written, as in "primary/50".
    const bool slashOpacity
        = ColorUtilityRules::splitTailwindOpacity(currentColorValue(editor).value_or("")).usesSlashOpacity;
    auto edit = ColorPromotion::promotedEdit(*token, manifest(), state(editor).color, state(editor).components,
        slashOpacity);
    state(editor).shown = false;
    return edit;
}

} // namespace plivar
