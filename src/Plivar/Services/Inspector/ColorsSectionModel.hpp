#pragma once
// The "Colors" section without its widgets: the Background row (a solid
// colour edited in a popover with the colour window or OKLCH sliders, or a
// gradient whose stops are recoloured one by one) and the Foreground row
// (the text colour, picked from the palette or the colour window, or locked
// while it names a shared design token).
//
// The model keeps each editor's working state: whether its popover is open,
// the working colour (sRGB), the value with the notation it is written in,
// OKLCH components while that notation is oklch(), the draft the Save button
// would write, and the colour-window subscription of the last "Choose…".
// Operations return the element's complete new token list for the panel's
// `onEdit`, or a `PromotedColorEdit` for the shared token; the model itself
// writes nothing.
//
// Lifecycle: `update` feeds the panel's inputs. Another element (a new oid)
// starts every editor afresh and closes its popover; a changed text value
// clears the text draft while the text popover is closed. Dismissing a
// popover only clears its open flag: the draft stays (the row shows it)
// until the next opening prepares afresh. A colour-window pick reaches the
// editor that presented the window last, even after its popover closed,
// until its state is reset or the model is destroyed.
//
// A draft that is absent is never a pending change, so Save never removes
// the class the user meant to recolour. Opening an editor on a colour it can
// read leaves Save disabled, and so does a pick within 0.005 per channel of
// the current colour.

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Services/Inspector/ColorEditorBadge.hpp"
#include "Plivar/Services/Inspector/ColorPromotion.hpp"
#include "Plivar/Services/Inspector/InspectorColorPanelController.hpp"
#include "Plivar/Services/Inspector/OKLCHEditorControlsModel.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class ColorsSectionModel {
public:
    static constexpr std::string_view kTitle = "Colors";
    static constexpr int kNarrowEditorWidth = 320;
    static constexpr int kOKLCHEditorWidth = 352;

    // What a pick in the colour window also does: the view redraws.
    using AfterPick = std::function<void()>;

    explicit ColorsSectionModel(InspectorColorPanelController& colorPanel);

    // Takes the panel's inputs; see the lifecycle above. True when the
    // editors were started afresh (the view closes its popovers).
    bool update(const InspectorSectionContext& context);
    const InspectorSectionContext& context() const { return context_; }

    // --- Background row ----------------------------------------------------

    const ParsedBackgroundClass& background() const { return context_.classes.colors.backgroundInfo; }
    // Editable solid or gradient backgrounds open an editor.
    bool backgroundIsEditable() const;
    // A gradient with details opens the gradient editor instead.
    bool isGradient() const;
    std::string backgroundDisplayValue() const;
    std::optional<RGBA> backgroundSwatchColor() const;
    std::string_view backgroundSwatchHelp() const;
    std::optional<EditorCapabilityMessage> backgroundNotice() const;
    // The class the clear button removes; none hides the button.
    std::optional<std::string> backgroundClassToRemove() const;
    // `raw` without every copy of that class.
    std::vector<std::string> clearingBackground() const;

    // --- Solid background editor ---------------------------------------------

    struct SolidEditor {
        bool shown = false;
        RGBA color { 0, 0, 0, 0 };
        std::optional<DesignTokenColorValue> value;
        std::optional<DesignTokenOKLCHComponents> components;
        std::optional<DesignTokenOKLCHComponents> originalComponents;
        std::optional<std::string> draftClass;
        // What "Original" restores besides the components: the class and
        // value as they were, not the components written again (which
        // could round a literal's own digits).
        std::optional<std::string> originalDraftClass;
        std::optional<DesignTokenColorValue> originalValue;
    };
    const SolidEditor& solidEditor() const { return solid_; }

    // Pressing the swatch: prepares the editor (solid or gradient) and opens it.
    void openBackgroundEditor();
    // The popover's content came on screen: prepares when there is no draft.
    void backgroundEditorAppeared();
    // The popover was dismissed (the draft stays).
    void backgroundEditorClosed();
    void prepareBackgroundEditor();
    void cancelBackgroundEditor();

    std::vector<ColorEditorBadgeItem> backgroundEditorBadges() const;
    int backgroundEditorWidth() const;
    OKLCHEditorControlsModel::PercentFlags backgroundOKLCHFlags() const;

    void openBackgroundColorPanel(AfterPick afterPick);
    void updateBackgroundEditorSelection(const RGBA& picked);
    void updateBackgroundOKLCHComponents(const DesignTokenOKLCHComponents& components);
    void resetBackgroundOKLCHToOriginal();

    bool backgroundHasPendingChange() const;
    // The new token list, closing the popover; none without a draft.
    std::optional<std::vector<std::string>> applyBackgroundEdit();

    std::optional<DesignToken> backgroundPromotionToken() const;
    // The token edit, closing the popover; none without a token or a change.
    std::optional<PromotedColorEdit> applyBackgroundPromotion();

    // --- Gradient editor -------------------------------------------------------

    const std::vector<ParsedGradientStop>& gradientStops() const;
    std::string_view gradientDirectionClass() const;
    std::string_view gradientDirection() const;
    static std::string_view roleLabel(GradientStopRole role);

    void prepareGradientEditor();
    // The stop's colour as drawn; none means the control background colour.
    std::optional<RGBA> gradientStopColor(const ParsedGradientStop& stop) const;
    // The stop's draft class, or the class as written.
    std::string gradientStopClassText(const ParsedGradientStop& stop) const;
    std::optional<DesignTokenOKLCHComponents> gradientStopComponents(GradientStopRole role) const;
    std::optional<DesignTokenOKLCHComponents> gradientStopOriginalComponents(GradientStopRole role) const;
    OKLCHEditorControlsModel::PercentFlags gradientStopOKLCHFlags(GradientStopRole role) const;
    std::optional<EditorCapabilityMessage> gradientStopNotice(const ParsedGradientStop& stop) const;

    void openGradientStopColorPanel(GradientStopRole role, AfterPick afterPick);
    void updateGradientStopSelection(GradientStopRole role, const RGBA& picked);
    void updateGradientStopOKLCHComponents(GradientStopRole role, const DesignTokenOKLCHComponents& components);
    void resetGradientStopToOriginal(GradientStopRole role);
    // Every editable stop removed and appended again with its draft, in
    // stop order; closes the popover.
    std::vector<std::string> applyGradientEdit();

    // --- Foreground row and text editor ----------------------------------------

    const std::optional<std::string>& textValue() const { return context_.classes.colors.text; }
    // The shared token the text class names, if any. Its editor still opens:
    // a colour chosen there is a local class, and the token itself changes
    // in the design-system panel, which the editor offers to open.
    std::optional<DesignToken> textSharedToken() const;
    std::optional<RGBA> textSwatchColor() const;
    std::string textDisplayValue() const;
    bool showsTextClearButton() const;
    std::vector<std::string> clearingText() const;

    struct TextEditor {
        bool shown = false;
        RGBA color { 0, 0, 0, 0 };
        std::optional<DesignTokenColorValue> value;
        std::optional<std::string> draftUtility; // without "text-"
    };
    const TextEditor& textEditor() const { return text_; }

    void openTextEditor();
    void textEditorAppeared();
    void textEditorClosed();
    void prepareTextEditor();
    void cancelTextEditor();
    std::vector<ColorEditorBadgeItem> textEditorBadges() const;

    void applyTextPaletteSelection(const std::string& name);
    void openTextColorPanel(AfterPick afterPick);
    void updateTextEditorSelection(const RGBA& picked);
    bool textHasPendingChange() const;
    std::optional<std::vector<std::string>> applyTextEdit();

    // A project token's colour for a utility value ("primary/50"), or a
    // Tailwind CSS 3 theme colour's, or none.
    std::optional<RGBA> parseProjectTokenColor(const std::optional<std::string>& value) const;

private:
    struct GradientEditor {
        std::map<GradientStopRole, std::string> draftStopClasses;
        std::map<GradientStopRole, RGBA> colors;
        std::map<GradientStopRole, DesignTokenColorValue> values;
        std::map<GradientStopRole, DesignTokenOKLCHComponents> components;
        std::map<GradientStopRole, DesignTokenOKLCHComponents> originalComponents;
        std::map<GradientStopRole, DesignTokenColorValue> originalValues;
    };

    const DesignSystemManifest* manifest() const;
    const EnginePromotionContext* promotionContext() const;
    const std::optional<std::string>& computedBackgroundColor() const;
    const std::optional<std::string>& computedTextColor() const;
    const ParsedGradientStop* gradientStop(GradientStopRole role) const;
    std::optional<RGBA> gradientStopSourceColor(const ParsedGradientStop& stop) const;
    void resetEditors();

    InspectorColorPanelController& colorPanel_;
    InspectorSectionContext context_;
    bool hasContext_ = false;

    SolidEditor solid_;
    GradientEditor gradient_;
    TextEditor text_;
    // One colour-window subscription per editor; dropped with its state.
    ColorPanelSubscription backgroundPanel_;
    ColorPanelSubscription gradientPanel_;
    ColorPanelSubscription textPanel_;
};

} // namespace plivar
