#pragma once
// The inspector section "Colors" (rules and editor state:
// Services/Inspector/ColorsSectionModel):
//
//   Background  [swatch] bg-blue-600                      (x)
//               notice for gradients, images and complex backgrounds
//   Foreground  [swatch] gray-900                         (x)
//
// The background swatch opens, beside it, the solid colour editor (the
// colour window's "Choose…" row, or OKLCH sliders for an oklch() literal;
// "Edit Shared Token" when the colour names a shared token) or the gradient
// editor (one block per stop). The foreground row opens the text colour
// editor (the colour window and the palette); when the text colour names a
// shared token, the editor says that a colour chosen there is written for this
// element only and offers "Open Token", which shows the token in the
// design-system panel where it changes for every element.
//
// While an editor is open, the colour it would write shows on the element in
// the canvas at once (`editing.previewSelectedStyle`): every OKLCH slider
// step and colour-window pick of a solid background or of a gradient stop
// (the page's own gradient draws the stop, so direction and interpolation
// are the page's), and for the text the palette colour under the pointer or
// else the chosen one. Nothing is written
// until Save; the edit then takes over from the preview, and closing the
// editor any other way takes the preview away.
//
// Class edits leave through the environment's `onEdit`, promotions through
// `editing.applyPromotedColorEdit`. Popovers are refreshed in place while
// open (a drag on a slider keeps its grip), built afresh on each opening,
// and closed when the panel shows another element. Picks in the colour
// window reach the editor that presented it last until the section is
// destroyed or shows another element.

#include "Plivar/Services/Inspector/ColorsSectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <map>

namespace plivar {

class ColorEditorPopover;
class ColorEditorPreviewSwatch;
class ColorEditorSystemPickerControls;
class ColorPromotionFooter;
class ColorPromotionMessage;
class EditorCapabilityNotice;
class GradientSwatch;
class InspectorColorSwatch;
class OKLCHEditorControls;
class TailwindPalette;

class ColorsSection : public InspectorClassSection {
public:
    ColorsSection(InspectorSectionEnvironment environment, InspectorColorPanelController& colorPanel);
    explicit ColorsSection(InspectorSectionEnvironment environment);
    ~ColorsSection() override;

    void update(const InspectorSectionContext& context) override;

    const ColorsSectionModel& model() const { return model_; }

    // The widgets, for tests and automation.
    Gtk::Button& backgroundSwatchButton() { return backgroundButton_; }
    Gtk::Label& backgroundValueLabel() { return backgroundValue_; }
    Gtk::Button& backgroundClearButton() { return backgroundClear_; }
    EditorCapabilityNotice* backgroundNotice() { return backgroundNotice_; }
    Gtk::Button& textControlButton() { return textButton_; }
    Gtk::Label& textValueLabel() { return textValue_; }
    Gtk::Button& textClearButton() { return textClear_; }
    ColorEditorPopover& backgroundPopover() { return *backgroundPopover_; }
    ColorEditorPopover& textPopover() { return *textPopover_; }
    OKLCHEditorControls* backgroundOKLCHControls() { return solidOKLCH_; }
    ColorEditorSystemPickerControls* backgroundPickerControls() { return solidPicker_; }
    ColorPromotionFooter* backgroundFooter() { return solidFooter_; }
    TailwindPalette* textPalette() { return textPalette_; }
    Gtk::Button* textSaveButton() { return textSave_; }
    // "Open Token" in the text editor; null unless the colour is a shared token's.
    Gtk::Button* textOpenTokenButton() { return textOpenToken_; }
    // The gradient editor's "Choose…" of a stop; null when it has none.
    Gtk::Button* gradientChooseButton(GradientStopRole role);
    OKLCHEditorControls* gradientOKLCHControls(GradientStopRole role);
    Gtk::Button* gradientSaveButton() { return gradientSave_; }

private:
    struct GradientStopWidgets {
        ColorEditorPreviewSwatch* swatch = nullptr;
        Gtk::Label* classLabel = nullptr;
        Gtk::Button* choose = nullptr;
        OKLCHEditorControls* oklch = nullptr;
    };

    void refreshRows();
    void refreshBackgroundRow();
    void refreshTextRow();
    void closePopovers();

    void openBackgroundEditor();
    void buildSolidEditor();
    void buildGradientEditor();
    void refreshBackgroundPopover();
    void refreshSolidEditor();
    void refreshGradientEditor();

    void openTextEditor();
    void buildTextEditor();
    void refreshTextPopover();

    void edit(const std::optional<std::vector<std::string>>& tokens);

    // Shows `color` for `property` on the element, or takes that preview
    // away for none.
    void preview(const char* property, const std::optional<std::string>& color);
    void previewBackground();
    // Each gradient stop whose draft differs from its class, through the
    // custom property the page's gradient reads for that stop.
    void previewGradient();
    void previewText();
    // A popover closed: its preview goes, unless an edit is taking over.
    void endPreview();

    InspectorColorPanelController& colorPanel_;
    ColorsSectionModel model_;

    Gtk::Box backgroundGroup_;
    Gtk::Button backgroundButton_;
    InspectorColorSwatch* backgroundSwatch_ = nullptr;
    GradientSwatch* backgroundGradientSwatch_ = nullptr;
    Gtk::Label backgroundValue_;
    Gtk::Button backgroundClear_;
    Gtk::Box backgroundNoticeSlot_;
    EditorCapabilityNotice* backgroundNotice_ = nullptr;
    std::optional<EditorCapabilityMessage> backgroundNoticeMessage_;

    Gtk::Box textRow_;
    Gtk::Button textButton_;
    InspectorColorSwatch* textButtonSwatch_ = nullptr;
    Gtk::Label textValue_;
    Gtk::Button textClear_;

    std::unique_ptr<ColorEditorPopover> backgroundPopover_;
    std::unique_ptr<ColorEditorPopover> textPopover_;

    // The blocks of the open background popover (owned by it).
    OKLCHEditorControls* solidOKLCH_ = nullptr;
    ColorEditorSystemPickerControls* solidPicker_ = nullptr;
    ColorEditorPreviewSwatch* solidPreview_ = nullptr;
    ColorPromotionMessage* solidMessage_ = nullptr;
    ColorPromotionFooter* solidFooter_ = nullptr;
    GradientSwatch* gradientSwatch_ = nullptr;
    std::map<GradientStopRole, GradientStopWidgets> gradientStops_;
    Gtk::Button* gradientSave_ = nullptr;
    bool showingGradientEditor_ = false;

    // The blocks of the text popover (owned by it).
    ColorEditorPreviewSwatch* textPreview_ = nullptr;
    TailwindPalette* textPalette_ = nullptr;
    Gtk::Button* textSave_ = nullptr;
    Gtk::Button* textOpenToken_ = nullptr;
    // The palette colour under the pointer.
    std::string hoveredPaletteName_;

    bool previewing_ = false;
    // Set by a Save whose edit follows: the class change ends the preview.
    bool previewHandedToEdit_ = false;
};

} // namespace plivar
