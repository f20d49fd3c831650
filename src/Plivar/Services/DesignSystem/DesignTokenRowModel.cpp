/*
 * Holds the state of one token row and of the editors it opens. Each editor is prepared from the
 * stored text into a baseline and a draft, edits change the draft alone, and Save hands it to the
 * navigation store before calling `onApply_`. A pending change is a difference between draft and
 * baseline, so whatever reseeds an editor has to set both. The store is looked up by token id on
 * each read, while the token itself is the row's own copy. Catalogue loads run as a coroutine on
 * the row and are the one asynchronous part.
 */
#include "Plivar/Services/DesignSystem/DesignTokenRowModel.hpp"

#include "Plivar/Services/DesignSystem/DesignTokenPreviews.hpp"
#include "Plivar/Services/DesignSystem/FontFamilyPicker.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Theme/ColorText.hpp"
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

#include <exception>

namespace plivar {

namespace {

// The working colour when no seed can be read, fully transparent.
constexpr RGBA kClear { 0, 0, 0, 0 };

const EditorCapabilityMessage& linkedColorNotice()
{
    static const EditorCapabilityMessage notice { "Token Is Linked",
        "This token resolves from another variable, so Plivar keeps the picker locked here and sends you to the "
        "source token instead.",
        EditorCapabilityTone::linked };
    return notice;
}

const EditorCapabilityMessage& linkedValueNotice()
{
    static const EditorCapabilityMessage notice { "Token Is Linked",
        "This token resolves from another variable, so Plivar keeps editing read-only here and expects the source "
        "token to be changed instead.",
        EditorCapabilityTone::linked };
    return notice;
}

const EditorCapabilityMessage& bareChannelsNotice()
{
    static const EditorCapabilityMessage notice { "Token Format Is Read-Only",
        "This token stores bare color channels; edit it in its source file.", EditorCapabilityTone::readOnly };
    return notice;
}

// Compares without surrounding white space: " 12px " equals "12px", while "12 px" does not.
bool sameTrimmed(std::string_view a, std::string_view b)
{
    return color_text::trimmed(a) == color_text::trimmed(b);
}

// None for any notation but oklch(). That empty result is what takes the editor out of slider
// mode, see `colorEditorIsOKLCH`.
std::optional<DesignTokenOKLCHComponents> componentsOf(const DesignTokenColorValue& value)
{
    if (!value.format.as<DesignTokenColorFormat::Oklch>())
        return std::nullopt;
    return DesignTokenColorValue::rgbToOKLCH(value.color);
}

// `error` must hold an exception, since rethrowing a null pointer is undefined. Anything not
// derived from std::exception gets the general sentence.
std::string errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The Google Fonts catalogue could not be loaded.";
    }
}

} // namespace

// The store and the colour panel controller are held by reference and must outlive the row; the
// token and both callbacks are taken over.
DesignTokenRowModel::DesignTokenRowModel(NavigationStore& navigation, DesignToken token,
    DesignTokenColorPanelController& colorPanel, CatalogLoader loadCatalog, std::function<void()> onApply)
    : navigation_(navigation)
    , token_(std::move(token))
    , colorPanel_(colorPanel)
    , loadCatalog_(std::move(loadCatalog))
    , onApply_(std::move(onApply))
{
}

// Null while the store has no manifest. The pointer goes into the store's own object, so it is
// used at once and not kept.
const DesignSystemManifest* DesignTokenRowModel::manifest() const
{
    const auto& manifest = navigation_.designSystemManifest();
    return manifest ? &*manifest : nullptr;
}

std::optional<std::string> DesignTokenRowModel::storedDraft() const
{
    const auto& drafts = navigation_.designTokenDrafts();
    const auto found = drafts.find(token_.id);
    if (found == drafts.end())
        return std::nullopt;
    return found->second;
}

// The reference points into the store's drafts or into `token_`. Copy the text before anything
// changes the drafts, as `prepareColorEditor` does.
const std::string& DesignTokenRowModel::storedText() const
{
    const auto& drafts = navigation_.designTokenDrafts();
    const auto found = drafts.find(token_.id);
    return found == drafts.end() ? token_.value : found->second;
}

// Judged by the token's own value, not by a draft, so the read-only rule cannot change while the
// row lives.
bool DesignTokenRowModel::tokenIsBareChannels() const
{
    return token_.kind == DesignTokenKind::color && DesignTokenColorValue::isBareColorChannels(token_.value);
}

// --- The row -------------------------------------------------------------------

bool DesignTokenRowModel::isSaving() const
{
    // A token without an entry has no save under way.
    const auto& states = navigation_.designTokenSaveStates();
    const auto found = states.find(token_.id);
    return found != states.end() && found->second.phase == NavigationStore::DesignTokenSaveState::Phase::saving;
}

bool DesignTokenRowModel::isHighlighted() const
{
    const auto& highlighted = navigation_.highlightedDesignTokenID();
    return highlighted && *highlighted == token_.id;
}

std::optional<DesignTokenColorValue> DesignTokenRowModel::resolvedDraftColorValue() const
{
    if (token_.kind != DesignTokenKind::color)
        return std::nullopt;
    // The draft comes first so that the swatch follows an edit before it is saved. A draft that
    // cannot be read as a colour falls back to what the token resolves to.
    if (auto parsed = DesignTokenColorValue::parse(storedText()))
        return parsed;
    return ProjectDesignTokenColorSupport::resolvedColorValue(token_, manifest());
}

std::optional<RGBA> DesignTokenRowModel::swatchColor() const
{
    if (const auto resolved = resolvedDraftColorValue())
        return resolved->color;
    if (token_.previewHex)
        return DesignTokenPreviews::sixDigitHexColor(*token_.previewHex);
    return std::nullopt;
}

const std::string& DesignTokenRowModel::activeLengthPreviewValue() const
{
    return value_.shown ? value_.draftValue : storedText();
}

// With "2rem" in the open editor this gives 32, whatever the stored text says.
std::optional<double> DesignTokenRowModel::activeLengthPoints() const
{
    return DesignTokenPreviews::previewLengthPoints(activeLengthPreviewValue());
}

std::string DesignTokenRowModel::previewHelp() const
{
    std::string_view noun;
    switch (token_.kind) {
    case DesignTokenKind::color:
        noun = "color";
        break;
    case DesignTokenKind::fontFamily:
        noun = "font";
        break;
    case DesignTokenKind::fontSize:
        noun = "type scale";
        break;
    case DesignTokenKind::radius:
        noun = "radius";
        break;
    case DesignTokenKind::spacing:
        noun = "spacing";
        break;
    }
    // A linked font-size token gives "Inspect linked type scale token".
    return (token_.editable ? "Edit " : "Inspect linked ") + std::string(noun) + " token";
}

// Validation comes first because it concerns the text waiting now. A pending value that passes
// still lets the message of a failed save through.
std::optional<DesignTokenRowModel::StatusLine> DesignTokenRowModel::statusLine() const
{
    if (navigation_.designTokenHasPendingChange(token_)) {
        if (auto message = navigation_.designTokenValidationMessage(token_))
            return StatusLine { std::move(*message), StatusTone::orange };
    }
    const auto& states = navigation_.designTokenSaveStates();
    const auto found = states.find(token_.id);
    if (found != states.end() && found->second.phase == NavigationStore::DesignTokenSaveState::Phase::failed)
        return StatusLine { found->second.message, StatusTone::red };
    return std::nullopt;
}

// --- Colour editor ---------------------------------------------------------------

void DesignTokenRowModel::openColorEditor()
{
    prepareColorEditor();
    color_.shown = true;
}

// Starts the editor afresh from the stored text. Baseline and draft become equal, so nothing is
// pending, and the original value and components are kept for `resetOKLCHToOriginal`. The baseline
// is the text as stored even where the seed colour was resolved from elsewhere.
void DesignTokenRowModel::prepareColorEditor()
{
    const auto seed = colorEditorSeedValue();
    color_.baselineDraft = storedText();
    color_.draftValue = color_.baselineDraft;
    color_.value = seed;
    color_.originalValue = seed;
    color_.components.reset();
    if (seed) {
        // The literal's own channels when the text itself is the colour, so
        // a colour beyond sRGB keeps them.
        std::optional<std::string> sourceText;
        if (DesignTokenColorValue::parse(color_.baselineDraft))
            sourceText = color_.baselineDraft;
        color_.components = OKLCHEditorControlsModel::seededComponents(*seed, sourceText);
    }
    color_.originalComponents = color_.components;
    color_.color = colorEditorSeedColor().value_or(kClear);
}

void DesignTokenRowModel::colorEditorAppeared()
{
    // A value already there means the editor was prepared, and preparing again would drop the
    // edits. Without a readable colour there is nothing to lose.
    if (!color_.value)
        prepareColorEditor();
}

void DesignTokenRowModel::colorEditorClosed()
{
    color_.shown = false;
}

void DesignTokenRowModel::cancelColorEditor()
{
    // Preparing again discards the draft; the store never saw it, so nothing has to be undone
    // there.
    prepareColorEditor();
    color_.shown = false;
}

bool DesignTokenRowModel::colorEditorAcceptsChanges() const
{
    return token_.editable && !tokenIsBareChannels();
}

std::optional<EditorCapabilityMessage> DesignTokenRowModel::colorEditorNotice() const
{
    // A linked token that also holds bare channels gets the linked notice, as this test comes
    // first.
    if (!token_.editable)
        return linkedColorNotice();
    if (tokenIsBareChannels())
        return bareChannelsNotice();
    return std::nullopt;
}

std::optional<DesignTokenColorValue> DesignTokenRowModel::colorEditorSeedValue() const
{
    if (auto resolved = resolvedDraftColorValue())
        return resolved;
    if (token_.previewHex) {
        // A bare preview colour carries no notation of its own, so it is taken as hex and edits
        // are written back as hex.
        if (const auto color = DesignTokenPreviews::sixDigitHexColor(*token_.previewHex))
            return DesignTokenColorValue { *color, DesignTokenColorFormat::Hex {} };
    }
    return std::nullopt;
}

std::optional<RGBA> DesignTokenRowModel::colorEditorSeedColor() const
{
    if (const auto seed = colorEditorSeedValue())
        return seed->color;
    if (token_.previewHex)
        return DesignTokenPreviews::sixDigitHexColor(*token_.previewHex);
    return std::nullopt;
}

// Decides between sliders and colour window, and through `colorEditorIsOKLCH` the editor's width.
// The working components win because they may hold a colour beyond sRGB; deriving them from the
// value starts from its sRGB colour.
std::optional<DesignTokenOKLCHComponents> DesignTokenRowModel::effectiveOKLCHComponents() const
{
    if (color_.components)
        return color_.components;
    const auto value = color_.value ? color_.value : colorEditorSeedValue();
    if (value)
        return componentsOf(*value);
    return std::nullopt;
}

// Default components stand in when the token has none, so the caller needs no empty case.
DesignTokenOKLCHComponents DesignTokenRowModel::colorEditorOriginalComponents() const
{
    if (color_.originalComponents)
        return *color_.originalComponents;
    return effectiveOKLCHComponents().value_or(DesignTokenOKLCHComponents {});
}

// Keeps the sliders in the literal's own units: a lightness written as a percentage is flagged as
// one. Other notations get the default flags.
OKLCHEditorControlsModel::PercentFlags DesignTokenRowModel::colorEditorPercentFlags() const
{
    const auto value = color_.value ? color_.value : colorEditorSeedValue();
    if (value) {
        if (const auto* oklch = value->format.as<DesignTokenColorFormat::Oklch>())
            return { oklch->lightnessUsesPercent, oklch->chromaUsesPercent, oklch->opacityUsesPercent };
    }
    return {};
}

int DesignTokenRowModel::colorEditorWidth() const
{
    return colorEditorIsOKLCH() ? kOKLCHEditorWidth : kNarrowEditorWidth;
}

std::vector<ColorEditorBadgeItem> DesignTokenRowModel::colorEditorBadges() const
{
    if (!color_.value)
        return {};
    return { ColorEditorBadgeItem::make(std::string(notationBadgeTitle(color_.value->format)),
        ColorEditorBadgeTone::accent) };
}

std::optional<RGBA> DesignTokenRowModel::colorEditorPreviewColor() const
{
    // In slider mode the chip follows the components, brought into sRGB for drawing; otherwise it
    // shows the working value, then the seed.
    if (const auto components = effectiveOKLCHComponents())
        return DesignTokenColorValue::srgbColor(*components);
    if (color_.value)
        return color_.value->color;
    if (const auto seed = colorEditorSeedValue())
        return seed->color;
    if (token_.previewHex)
        return DesignTokenPreviews::sixDigitHexColor(*token_.previewHex);
    return std::nullopt;
}

bool DesignTokenRowModel::colorPanelButtonEnabled() const
{
    // A preview hex is enough even when it cannot be read, because the window can open on the
    // clear working colour.
    return colorEditorAcceptsChanges() && !isSaving()
        && (color_.value || colorEditorSeedValue() || token_.previewHex.has_value());
}

// Applies a slider edit to the components, the working colour, the draft text and the parsed
// value, which must stay in step. Needs a prepared editor with components. It emits nothing, so
// the caller redraws the editor.
void DesignTokenRowModel::updateOKLCHComponents(const DesignTokenOKLCHComponents& components)
{
    if (!colorEditorAcceptsChanges() || !color_.value || !color_.components)
        return;
    const auto clamped = components.clamped();
    color_.components = clamped;
    color_.color = DesignTokenColorValue::srgbColor(clamped);
    if (const auto* oklch = color_.value->format.as<DesignTokenColorFormat::Oklch>()) {
        // Against the opening text, so a channel the user never moved keeps
        // the digits it was written with, however many edits came before.
        if (auto rewritten = DesignTokenColorValue::rewritingOKLCH(color_.baselineDraft, clamped)) {
            color_.draftValue = std::move(*rewritten);
        } else {
            // When the opening text cannot be rewritten, for instance because it is not itself an
            // oklch() literal, all channels are written anew in the units and hue style of the
            // working value.
            color_.draftValue = DesignTokenColorValue::formatOKLCH(clamped, oklch->lightnessUsesPercent,
                oklch->chromaUsesPercent, oklch->hueStyle, oklch->opacityUsesPercent);
        }
        // Replaced last because `oklch` points into the old value and is read just above. Text
        // that does not parse leaves the earlier value in place.
        if (auto parsed = DesignTokenColorValue::parse(color_.draftValue))
            color_.value = std::move(parsed);
    }
}

void DesignTokenRowModel::resetOKLCHToOriginal()
{
    if (!colorEditorAcceptsChanges() || !color_.originalComponents || !color_.components)
        return;
    // The opening text itself, not the components written again, which
    // could round the literal's own digits and leave Save on.
    color_.components = color_.originalComponents;
    // All four working fields go back together. With the draft equal to the baseline again, Save
    // turns off.
    color_.color = DesignTokenColorValue::srgbColor(*color_.originalComponents);
    color_.draftValue = color_.baselineDraft;
    color_.value = color_.originalValue;
}

void DesignTokenRowModel::openSystemColorPanel()
{
    if (!colorEditorAcceptsChanges() || isSaving())
        return;
    // The working colour is always sRGB; an unreadable preview colour leaves
    // it clear, and the window opens on that.
    colorPanelSubscription_ = colorPanel_.present(color_.color, [this](const RGBA& picked) {
        // The callback holds a bare `this`, so the subscription has to remain a member that goes
        // with the row. State is written before the signal so that listeners read the new colour.
        updateColorEditorSelection(picked);
        changed.emit();
    });
}

void DesignTokenRowModel::updateColorEditorSelection(const RGBA& picked)
{
    color_.color = picked;
    if (!colorEditorAcceptsChanges())
        return;
    // The base supplies only the notation for the pick. With no readable colour at all, the pick
    // itself becomes the base, in hex.
    auto base = color_.value ? color_.value : colorEditorSeedValue();
    if (!base)
        base = DesignTokenColorValue { picked, DesignTokenColorFormat::Hex {} };
    color_.draftValue = base->formattedString(picked);
    // If the formatted text cannot be read back, the base stays as the value, so `value` is set in
    // either case and the next line may dereference it.
    color_.value = DesignTokenColorValue::parse(color_.draftValue).value_or(*base);
    // A pick arrives as sRGB, so components are derived from the resulting value, not from the
    // opening literal. They are empty for other notations.
    color_.components = componentsOf(*color_.value);
}

bool DesignTokenRowModel::receivesColorPanelPicks() const
{
    return colorPanel_.panel().isCurrent(colorPanelSubscription_);
}

bool DesignTokenRowModel::colorEditorHasPendingChange() const
{
    return !sameTrimmed(color_.draftValue, color_.baselineDraft);
}

std::optional<std::string> DesignTokenRowModel::colorEditorValidationMessage() const
{
    return NavigationStore::designTokenValidationMessage(DesignTokenKind::color, color_.draftValue);
}

bool DesignTokenRowModel::canSaveColorEditor() const
{
    // The same conditions guard `saveColorEditing`, so a press that arrives after a save has begun
    // does nothing.
    return colorEditorAcceptsChanges() && colorEditorHasPendingChange() && !colorEditorValidationMessage()
        && !isSaving();
}

void DesignTokenRowModel::saveColorEditing()
{
    if (!canSaveColorEditor())
        return;
    // The draft has to be in the store before `onApply_` runs, since that call asks for the stored
    // text to be validated and saved.
    navigation_.setDesignTokenDraft(color_.draftValue, token_);
    if (onApply_)
        onApply_();
    color_.shown = false;
}

// --- Value editor -------------------------------------------------------------------

void DesignTokenRowModel::openValueEditor()
{
    // Prepared while the editor still counts as closed, so the seed is the stored text. With
    // `shown` set first, the draft of the last session would be the seed.
    prepareValueEditor();
    if (hostsFontPicker())
        loadGoogleFontCatalog(true);
    value_.shown = true;
}

void DesignTokenRowModel::prepareValueEditor()
{
    // A new session starts with an empty search and without the message of an earlier failed load.
    // The catalogue itself is kept.
    fontSearchText_.clear();
    catalogError_.reset();
    // Only a font family is read as one; a length keeps its whole text
    // ("clamp(1rem, 2vw, 3rem)" is not cut at its first comma).
    std::string seed = value_.shown ? value_.draftValue : storedText();
    if (token_.kind == DesignTokenKind::fontFamily) {
        if (auto family = currentFontFamilySelection())
            seed = std::move(*family);
    }
    // For a font token the baseline is the family read from the text, not the whole stored text,
    // so opening the editor alone is no pending change.
    value_.baselineDraft = seed;
    value_.draftValue = std::move(seed);
}

void DesignTokenRowModel::valueEditorAppeared()
{
    // An empty draft asks for a fresh selection even when the catalogue is loaded. After
    // `openValueEditor` this call returns at once if that load is still running.
    if (hostsFontPicker())
        loadGoogleFontCatalog(value_.draftValue.empty());
    else if (value_.draftValue.empty())
        prepareValueEditor();
}

void DesignTokenRowModel::valueEditorClosed()
{
    value_.shown = false;
}

void DesignTokenRowModel::cancelValueEditor()
{
    prepareValueEditor();
    value_.shown = false;
}

void DesignTokenRowModel::setValueEditorDraft(std::string text)
{
    // Equal text stops here, so a text field that echoes the model's own value sets off no further
    // signal.
    if (!valueEditorAcceptsChanges() || text == value_.draftValue)
        return;
    value_.draftValue = std::move(text);
    changed.emit();
}

bool DesignTokenRowModel::valueEditorAcceptsChanges() const
{
    return token_.editable && !isSaving();
}

// A linked font token gets the plain read-only editor and never loads the catalogue through it.
bool DesignTokenRowModel::hostsFontPicker() const
{
    return token_.kind == DesignTokenKind::fontFamily && token_.editable;
}

std::optional<EditorCapabilityMessage> DesignTokenRowModel::valueEditorNotice() const
{
    if (!token_.editable)
        return linkedValueNotice();
    return std::nullopt;
}

std::optional<int> DesignTokenRowModel::valueEditorHeight() const
{
    // No value means no fixed height.
    if (hostsFontPicker())
        return kFontEditorHeight;
    return std::nullopt;
}

bool DesignTokenRowModel::valueEditorHasPendingChange() const
{
    return !sameTrimmed(value_.draftValue, value_.baselineDraft);
}

std::optional<std::string> DesignTokenRowModel::valueEditorValidationMessage() const
{
    return NavigationStore::designTokenValidationMessage(token_.kind, value_.draftValue);
}

bool DesignTokenRowModel::canSaveValueEditor() const
{
    return token_.editable && valueEditorHasPendingChange() && !valueEditorValidationMessage() && !isSaving();
}

void DesignTokenRowModel::saveValueEditing()
{
    if (!canSaveValueEditor())
        return;
    // Stored first for the same reason as in `saveColorEditing`.
    navigation_.setDesignTokenDraft(value_.draftValue, token_);
    if (onApply_)
        onApply_();
    value_.shown = false;
}

// The views point to string literals and stay valid for the whole program. Colour shares the
// closing return, which also answers for a value outside the enumeration.
DesignTokenRowModel::ValueEditorTexts DesignTokenRowModel::valueEditorTexts(DesignTokenKind kind)
{
    switch (kind) {
    case DesignTokenKind::fontFamily:
        return { "Font Editor", "Type", "Selected Font", "Choose a Google Font to install and apply to this token." };
    case DesignTokenKind::fontSize:
        return { "Type Scale Editor", "Type Scale", "Current Value",
            "Use a CSS length like 14px, 0.875rem, or clamp(...)." };
    case DesignTokenKind::radius:
        return { "Radius Editor", "Radius", "Current Value", "Use a CSS length like 12px or 0.75rem." };
    case DesignTokenKind::spacing:
        return { "Spacing Editor", "Spacing", "Current Value",
            "Use a CSS length like 8px, 0.5rem, or clamp(...)." };
    case DesignTokenKind::color:
        break;
    }
    return { "Color Editor", "Color", "Current Value", "Use a supported color value." };
}

// --- Font picker ----------------------------------------------------------------------

DesignTokenRowModel::CatalogState DesignTokenRowModel::catalogState() const
{
    if (loadingCatalog_)
        return CatalogState::loading;
    if (catalogError_)
        return CatalogState::failed;
    if (catalog_)
        return CatalogState::loaded;
    return CatalogState::notLoaded;
}

void DesignTokenRowModel::setGoogleFontSearchText(std::string text)
{
    // Emits nothing; the caller asks for the filtered list again.
    fontSearchText_ = std::move(text);
}

bool DesignTokenRowModel::fontSearchEnabled() const
{
    return token_.editable && !isSaving() && catalogState() == CatalogState::loaded;
}

// Follows the open editor's draft, unlike `currentFontFamily`, which stays with what the token
// uses.
std::optional<std::string> DesignTokenRowModel::currentFontFamilySelection() const
{
    return FontFamilyPicker::currentFontFamilySelection(value_.shown ? value_.draftValue : storedText(),
        catalog_ ? &*catalog_ : nullptr);
}

void DesignTokenRowModel::loadGoogleFontCatalog(bool forceResetSelection)
{
    if (token_.kind != DesignTokenKind::fontFamily || loadingCatalog_ || !loadCatalog_)
        return;
    if (catalog_ && !forceResetSelection)
        return;
    // Set before the task starts: it turns away a second call, and a load that finished inside
    // `start` would otherwise leave it set for good.
    loadingCatalog_ = true;
    catalogError_.reset();
    catalogLoad_.start(runCatalogLoad(forceResetSelection));
    changed.emit();
}

// Waits for the catalogue, then writes the outcome into the row. The flag is a by-value parameter
// and so lives in the coroutine's frame across the wait.
Task<void> DesignTokenRowModel::runCatalogLoad(bool forceResetSelection)
{
    std::optional<GoogleFontCatalog> loaded;
    std::exception_ptr failure;
    // The failure is carried out of the handler because C++ allows no co_await inside a catch
    // block, and the cancellation check below has to come before any write.
    try {
        loaded = co_await loadCatalog_();
    } catch (const TaskCancelled&) {
        // Cancellation is passed on, not reported as a failed load.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The row may have gone while the answer was on its way: destroying it
    // cancelled this task, and nothing below may touch it then.
    co_await checkCancellation();
    loadingCatalog_ = false;
    // No result means the general handler ran, so `failure` is set as `errorDescription` requires.
    // An earlier catalogue stays in place.
    if (!loaded) {
        catalogError_ = errorDescription(failure);
        changed.emit();
        co_return;
    }
    catalog_ = std::move(*loaded);
    // An empty draft counts as untouched. With "Inter" stored and "Roboto" in the draft, an
    // unforced load keeps "Roboto" and a forced one replaces it.
    const bool userChangedDraft = !value_.draftValue.empty() && value_.draftValue != storedText();
    if (forceResetSelection || !userChangedDraft) {
        std::string seed = catalog_->currentFamily.value_or(token_.name);
        // Both texts get the seed, so the reset itself is not a change that Save would offer.
        value_.baselineDraft = seed;
        value_.draftValue = std::move(seed);
    }
    changed.emit();
}

std::vector<GoogleFontOption> DesignTokenRowModel::filteredGoogleFonts() const
{
    if (!catalog_)
        return {};
    return FontFamilyPicker::filteredGoogleFonts(*catalog_, fontSearchText_);
}

std::optional<std::string> DesignTokenRowModel::currentFontFamily() const
{
    // An empty family in the catalogue counts as none, and the stored text is read instead.
    if (catalog_ && catalog_->currentFamily && !catalog_->currentFamily->empty())
        return catalog_->currentFamily;
    return FontFamilyPicker::currentFontFamilySelection(storedText(), catalog_ ? &*catalog_ : nullptr);
}

std::optional<std::string> DesignTokenRowModel::currentFontSectionFamily() const
{
    auto family = currentFontFamily();
    // The section disappears when the search does not match its family, just as when there is no
    // family.
    if (family && FontFamilyPicker::currentFontMatchesSearch(*family, fontSearchText_))
        return family;
    return std::nullopt;
}

void DesignTokenRowModel::chooseFontFamily(const std::string& family)
{
    // Choosing the family already in the draft changes nothing and emits nothing.
    if (!token_.editable || isSaving() || family == value_.draftValue)
        return;
    value_.draftValue = family;
    // The row's previews draw the draft while the editor is open, so they have to hear of the
    // choice; the store gets it only on Save.
    changed.emit();
}

} // namespace plivar
