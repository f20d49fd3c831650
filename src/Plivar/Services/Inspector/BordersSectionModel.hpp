#pragma once
// The "Borders" section without its widgets: menus for the border width, the
// corner radius and the ring width, the border and ring colour rows with
// their editors, and notices for the border and ring utilities it leaves
// alone (directional, styled and opacity borders; inset, offset, opacity and
// custom-width rings).
//
// Width, radius and colour come from the engine's parse (`BorderClasses`);
// ring classes are read from the token list (`RingEditingSupport`). Each
// pick returns the element's complete new token list: "1" and the bare
// "border" stand for each other, "0" removes the width class, radius "none"
// writes "rounded-none", and a ring width on an element without a ring colour
// also adds one (the border colour as a ring colour, else "ring-ring/50").
//
// The two colour editors are one design applied twice, to the border colour
// ("border-" utilities) and the ring colour (the same rules with "ring-"):
// open (prepare from the current class), pick from the palette or the colour
// window, move OKLCH sliders, Save or Apply Locally (a class edit), Edit
// Shared Token (a token edit), Cancel (prepare again and close). Only the
// leading "border-"/"ring-" of a class is rewritten or stripped, so a token
// name that contains one ("ring-border-subtle") survives untouched. A draft
// that is absent is never a pending change.
//
// Editor state lives as long as the model, except that another element (a
// new oid in `update`) starts both editors afresh, closing their popovers
// and silencing the colour window for them.

#include "Plivar/Services/Inspector/ColorEditorBadge.hpp"
#include "Plivar/Services/Inspector/ColorPromotion.hpp"
#include "Plivar/Services/Inspector/InspectorColorPanelController.hpp"
#include "Plivar/Services/Inspector/OKLCHEditorControlsModel.hpp"
#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"
#include "Plivar/Theme/RingEditingSupport.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class BordersSectionModel {
public:
    static constexpr std::string_view kTitle = "Borders";
    static constexpr int kNarrowEditorWidth = 320;
    static constexpr int kOKLCHEditorWidth = 352;
    // The colour a popover starts from when nothing resolves.
    static constexpr RGBA kSystemGray { 142 / 255.0, 142 / 255.0, 147 / 255.0, 1 };

    using AfterPick = std::function<void()>;

    enum class ColorEditor { border, ring };

    explicit BordersSectionModel(InspectorColorPanelController& colorPanel);

    // Takes the panel's inputs. True when the editors were started afresh.
    bool update(const InspectorSectionContext& context);
    const InspectorSectionContext& context() const { return context_; }
    const BorderClasses& borders() const { return context_.classes.borders; }
    RingInspectorState ringState() const;

    // --- Menus --------------------------------------------------------------

    // "Not Set" first (value ""), then the options.
    static const std::vector<InspectorOptionChoice>& widthChoices();
    static const std::vector<InspectorOptionChoice>& radiusChoices();
    static const std::vector<InspectorOptionChoice>& ringWidthChoices();
    // The entry each menu shows ("" for none).
    std::string shownWidth() const;
    std::string shownRadius() const;
    std::string shownRingWidth() const;

    std::vector<std::string> pickWidth(const std::string& value) const;
    std::vector<std::string> pickRadius(const std::string& value) const;
    std::vector<std::string> pickRingWidth(const std::string& value) const;

    // "ring-" and the border colour, or "ring-ring/50".
    std::string defaultRingColorClass() const;

    // --- Notices ------------------------------------------------------------

    std::optional<EditorCapabilityMessage> ringNotice() const;
    std::optional<EditorCapabilityMessage> borderUtilitiesNotice() const;
    // Under a colour row: why its colour cannot be edited.
    std::optional<EditorCapabilityMessage> colorNotice(ColorEditor editor) const;
    static bool isReadOnlyBorderUtility(std::string_view token);

    // --- Colour rows --------------------------------------------------------

    // The utility value after "border-"/"ring-" ("red-500/50"), or none.
    std::optional<std::string> currentColorValue(ColorEditor editor) const;
    // The class as it stands in the list, or none.
    std::optional<std::string> currentColorClass(ColorEditor editor) const;
    // Whether the swatch opens an editor (an absent colour can be given one).
    bool colorIsEditable(ColorEditor editor) const;
    std::optional<RGBA> swatchColor(ColorEditor editor) const;
    // The draft (its value), else the current value, else "No Color".
    std::string valueText(ColorEditor editor) const;
    // `raw` without the current colour class; none hides the button.
    std::optional<std::vector<std::string>> removingColor(ColorEditor editor) const;

    static std::string_view prefix(ColorEditor editor);
    static std::string_view propertyID(ColorEditor editor);
    static std::string_view popoverTitle(ColorEditor editor);
    static std::string_view swatchHelp(ColorEditor editor);

    // --- Colour editors -----------------------------------------------------

    struct EditorState {
        bool shown = false;
        RGBA color = kSystemGray;
        std::optional<DesignTokenColorValue> value;
        std::optional<DesignTokenOKLCHComponents> components;
        std::optional<DesignTokenOKLCHComponents> originalComponents;
        std::optional<std::string> draftClass;
        // What "Original" restores besides the components: the class and
        // value the components were taken from, exactly as written.
        std::optional<std::string> originalDraftClass;
        std::optional<DesignTokenColorValue> originalValue;
    };
    const EditorState& editorState(ColorEditor editor) const { return state(editor); }

    void openEditor(ColorEditor editor);
    void editorAppeared(ColorEditor editor);
    void editorClosed(ColorEditor editor);
    void prepareEditor(ColorEditor editor);
    void cancelEditor(ColorEditor editor);

    std::vector<ColorEditorBadgeItem> editorBadges(ColorEditor editor) const;
    int editorWidth(ColorEditor editor) const;
    OKLCHEditorControlsModel::PercentFlags oklchFlags(ColorEditor editor) const;

    void applyPaletteSelection(ColorEditor editor, const std::string& name);
    void openColorPanel(ColorEditor editor, AfterPick afterPick);
    void updateEditorSelection(ColorEditor editor, const RGBA& picked);
    void updateOKLCHComponents(ColorEditor editor, const DesignTokenOKLCHComponents& components);
    void resetOKLCHToOriginal(ColorEditor editor);

    bool hasPendingChange(ColorEditor editor) const;
    // The new token list, closing the popover; none without a change.
    std::optional<std::vector<std::string>> applyColorEdit(ColorEditor editor);

    std::optional<DesignToken> promotionToken(ColorEditor editor) const;
    std::optional<PromotedColorEdit> applyColorPromotion(ColorEditor editor);

private:
    EditorState& state(ColorEditor editor) { return editors_[static_cast<std::size_t>(editor)]; }
    const EditorState& state(ColorEditor editor) const { return editors_[static_cast<std::size_t>(editor)]; }
    ColorPanelSubscription& panelSubscription(ColorEditor editor)
    {
        return panelSubscriptions_[static_cast<std::size_t>(editor)];
    }
    const DesignSystemManifest* manifest() const;
    const EnginePromotionContext* promotionContext() const;
    // The rules' "border-" class in the editor's own prefix.
    static std::optional<std::string> inEditorPrefix(ColorEditor editor, const std::optional<std::string>& borderClass);
    // A class without the editor's leading prefix.
    static std::string withoutPrefix(ColorEditor editor, const std::string& colorClass);
    void resetEditors();

    InspectorColorPanelController& colorPanel_;
    InspectorSectionContext context_;
    bool hasContext_ = false;
    std::array<EditorState, 2> editors_ {};
    std::array<ColorPanelSubscription, 2> panelSubscriptions_ {};
};

} // namespace plivar
