#pragma once
// One token of the design-system tab without its widgets: what the row
// shows (preview, status line, highlight) and the working state of the
// editor its preview opens — the colour editor for colour tokens, the value
// editor for the others, with the Google Fonts picker for an editable
// font-family token.
//
// The row reads the navigation store (values being edited, save states, the
// highlighted token, the manifest) and writes to it only on Save:
// `setDesignTokenDraft` with the editor's text, then `onApply`, which asks
// the root object to validate and save the token. Everything else is the
// row's own state, which lives as long as the row: the tab builds a new row
// for every manifest, so a reload starts every editor afresh.
//
// Which texts may be saved is decided by the store's validator
// (`NavigationStore::designTokenValidationMessage(kind, text)`), the one the
// root object applies before saving, so Save is never offered for a value
// the save would refuse. A text differing from the opening text only by
// surrounding white space is no change.
//
// Colour tokens: the editor works in the token's own notation. An oklch()
// token is edited with OKLCH sliders seeded from the literal's own
// lightness, chroma, hue and alpha (not from its sRGB-clamped colour); an
// edit rewrites only the channels that moved, so the others keep the text
// they were written with, and "Original" restores the opening text. Any other notation is edited in the
// shared colour window, whose picks are written back in that notation. A
// token of bare colour channels ("222.2 47.4% 11.2%", used as
// `hsl(var(--x))`) is read-only here: rewriting it as a complete colour would
// break every use of it. A linked token is read-only too.
//
// Font tokens: the catalogue is loaded through `loadCatalog`, one load at a
// time, in the row's task handle; destroying the row cancels it, so a late
// answer writes nothing. A failure keeps the earlier catalogue and shows its
// message until the next load starts.
//
// `changed` is emitted when state changes that others draw besides the
// editor itself: a colour-window pick, a catalogue load starting or ending,
// the value editor's text (the row's previews follow it). Main loop only.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/GoogleFontCatalog.hpp"
#include "Plivar/Services/Inspector/ColorEditorBadge.hpp"
#include "Plivar/Services/Inspector/InspectorColorPanelController.hpp"
#include "Plivar/Services/Inspector/OKLCHEditorControlsModel.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class NavigationStore;

class DesignTokenRowModel {
public:
    using CatalogLoader = std::function<Task<GoogleFontCatalog>()>;

    static constexpr int kNarrowEditorWidth = 320;
    static constexpr int kOKLCHEditorWidth = 352;
    static constexpr int kValueEditorWidth = 320;
    static constexpr int kFontEditorHeight = 436;

    DesignTokenRowModel(NavigationStore& navigation, DesignToken token, DesignTokenColorPanelController& colorPanel,
        CatalogLoader loadCatalog, std::function<void()> onApply);
    DesignTokenRowModel(const DesignTokenRowModel&) = delete;
    DesignTokenRowModel& operator=(const DesignTokenRowModel&) = delete;

    const DesignToken& token() const { return token_; }
    DesignTokenColorPanelController& colorPanelController() { return colorPanel_; }

    // --- The row ---------------------------------------------------------------

    bool isSaving() const;
    bool isHighlighted() const;
    // The stored value being edited, else the token's value.
    const std::string& storedText() const;
    // A colour token's value being edited, else its value, read as a colour;
    // else the token resolved through the manifest (links, preview colour).
    std::optional<DesignTokenColorValue> resolvedDraftColorValue() const;
    // The small swatch: the resolved colour, else the six-digit preview hex.
    std::optional<RGBA> swatchColor() const;
    // What sizes the length previews: the value editor's text while it is
    // open, else the stored text.
    const std::string& activeLengthPreviewValue() const;
    std::optional<double> activeLengthPoints() const;
    // The preview button's tooltip ("Edit color token", "Inspect linked …").
    std::string previewHelp() const;

    enum class StatusTone { orange, red };
    struct StatusLine {
        std::string text;
        StatusTone tone = StatusTone::orange;
        bool operator==(const StatusLine&) const = default;
    };
    // A pending value's validation message, else a failed save's message.
    std::optional<StatusLine> statusLine() const;

    // --- Colour editor -----------------------------------------------------------

    struct ColorEditor {
        bool shown = false;
        RGBA color { 0, 0, 0, 0 };
        std::optional<DesignTokenColorValue> value;
        std::optional<DesignTokenOKLCHComponents> components;
        std::optional<DesignTokenOKLCHComponents> originalComponents;
        std::string baselineDraft;
        std::string draftValue;
        // What "Original" restores with the components.
        std::optional<DesignTokenColorValue> originalValue;
    };
    const ColorEditor& colorEditor() const { return color_; }

    // Pressing the swatch: prepares the editor and opens it.
    void openColorEditor();
    void prepareColorEditor();
    // The popover's content came on screen: prepares when nothing is.
    void colorEditorAppeared();
    // Dismissed: only the open flag changes.
    void colorEditorClosed();
    void cancelColorEditor();

    // Neither linked nor bare channels, so the editor may change it.
    bool colorEditorAcceptsChanges() const;
    // "Token Is Linked" or "Token Format Is Read-Only"; none when editable.
    std::optional<EditorCapabilityMessage> colorEditorNotice() const;
    std::optional<DesignTokenColorValue> colorEditorSeedValue() const;
    std::optional<RGBA> colorEditorSeedColor() const;
    // The sliders' components; none outside OKLCH mode.
    std::optional<DesignTokenOKLCHComponents> effectiveOKLCHComponents() const;
    bool colorEditorIsOKLCH() const { return effectiveOKLCHComponents().has_value(); }
    DesignTokenOKLCHComponents colorEditorOriginalComponents() const;
    OKLCHEditorControlsModel::PercentFlags colorEditorPercentFlags() const;
    int colorEditorWidth() const;
    std::vector<ColorEditorBadgeItem> colorEditorBadges() const;
    // The "Selected Color" chip; none shows the placeholder.
    std::optional<RGBA> colorEditorPreviewColor() const;
    bool colorPanelButtonEnabled() const;

    void updateOKLCHComponents(const DesignTokenOKLCHComponents& components);
    void resetOKLCHToOriginal();
    // Presents the colour window; its picks reach `updateColorEditorSelection`
    // and then `changed`.
    void openSystemColorPanel();
    void updateColorEditorSelection(const RGBA& picked);
    // Whether the colour window's picks reach this row now.
    bool receivesColorPanelPicks() const;

    bool colorEditorHasPendingChange() const;
    std::optional<std::string> colorEditorValidationMessage() const;
    bool canSaveColorEditor() const;
    // Stores the text, calls `onApply` and closes; does nothing unless
    // `canSaveColorEditor`.
    void saveColorEditing();

    // --- Value editor ------------------------------------------------------------

    struct ValueEditor {
        bool shown = false;
        std::string baselineDraft;
        std::string draftValue;
    };
    const ValueEditor& valueEditor() const { return value_; }

    // Pressing the preview: prepares the editor (and starts a catalogue
    // load for an editable font token) and opens it.
    void openValueEditor();
    void prepareValueEditor();
    void valueEditorAppeared();
    void valueEditorClosed();
    void cancelValueEditor();
    void setValueEditorDraft(std::string text);

    bool valueEditorAcceptsChanges() const;
    bool hostsFontPicker() const;
    // "Token Is Linked"; none for an editable token.
    std::optional<EditorCapabilityMessage> valueEditorNotice() const;
    std::optional<int> valueEditorHeight() const;

    bool valueEditorHasPendingChange() const;
    std::optional<std::string> valueEditorValidationMessage() const;
    bool canSaveValueEditor() const;
    void saveValueEditing();

    // The value editor's texts for the token's kind.
    struct ValueEditorTexts {
        std::string_view title;
        std::string_view badge;
        std::string_view valueLabel;
        std::string_view help;
    };
    static ValueEditorTexts valueEditorTexts(DesignTokenKind kind);

    // --- Font picker ---------------------------------------------------------------

    enum class CatalogState { notLoaded, loading, failed, loaded };
    CatalogState catalogState() const;
    const std::optional<GoogleFontCatalog>& googleFontCatalog() const { return catalog_; }
    const std::optional<std::string>& googleFontCatalogError() const { return catalogError_; }
    const std::string& googleFontSearchText() const { return fontSearchText_; }
    void setGoogleFontSearchText(std::string text);
    bool fontSearchEnabled() const;

    // The family the token names now (see FontFamilyPicker).
    std::optional<std::string> currentFontFamilySelection() const;
    // Starts a load unless one runs, or unless one succeeded and
    // `forceResetSelection` is false. On success the editor's text is reset
    // to the catalogue's current family (else the token's name), unless the
    // load was not forced and the user already changed it.
    void loadGoogleFontCatalog(bool forceResetSelection);
    std::vector<GoogleFontOption> filteredGoogleFonts() const;
    // The family the token uses now, marked "Installed": the catalogue's
    // current family, else the reading of the token's stored text. A family
    // chosen in the open editor does not move it.
    std::optional<std::string> currentFontFamily() const;
    // The Current section's family, when it passes the search.
    std::optional<std::string> currentFontSectionFamily() const;
    // Puts the family into the editor's text; ignored for a linked token or
    // while saving.
    void chooseFontFamily(const std::string& family);

    sigc::signal<void()> changed;

private:
    const DesignSystemManifest* manifest() const;
    std::optional<std::string> storedDraft() const;
    bool tokenIsBareChannels() const;
    Task<void> runCatalogLoad(bool forceResetSelection);

    NavigationStore& navigation_;
    DesignToken token_;
    DesignTokenColorPanelController& colorPanel_;
    CatalogLoader loadCatalog_;
    std::function<void()> onApply_;

    ColorEditor color_;
    ColorPanelSubscription colorPanelSubscription_;
    ValueEditor value_;

    std::optional<GoogleFontCatalog> catalog_;
    std::string fontSearchText_;
    bool loadingCatalog_ = false;
    std::optional<std::string> catalogError_;
    TaskHandle catalogLoad_;
};

} // namespace plivar
