#pragma once
// The inspector section "Borders" (rules and editor state:
// Services/Inspector/BordersSectionModel):
//
//   Width        [Not Set ▾]
//   Radius       [LG ▾]
//   Color        [swatch] red-500                 (x)
//   Ring Width   [2 ▾]
//   Ring Color   [swatch] ring/50                 (x)
//   notices for colours and utilities it leaves alone
//
// Menus show the element's values without writing (seeding never writes)
// and write one class edit per pick. Each colour swatch opens, beside it,
// its colour editor: the colour window's "Choose…" row (or OKLCH sliders
// for an oklch() literal), the palette under "Tailwind Utilities", and Save
// or, when the colour names a shared token, "Edit Shared Token" and "Apply
// Locally". A dismissed editor keeps its draft, which the row shows, until
// it is opened again. Popovers close when the panel shows another element.
//
// While a colour editor is open, the colour it would write shows on the
// element in the canvas at once (`editing.previewSelectedStyle`, the border
// colour or the ring's colour property): the palette colour under the
// pointer, else the draft. Nothing is written until Save, whose edit takes
// over from the preview; closing the editor any other way takes it away.

#include "Plivar/Services/Inspector/BordersSectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <array>
#include <memory>

namespace plivar {

class ColorEditorPopover;
class ColorEditorSystemPickerControls;
class ColorPromotionFooter;
class ColorPromotionMessage;
class EditorCapabilityNotice;
class InspectorColorSwatch;
class InspectorOptionPicker;
class OKLCHEditorControls;
class TailwindPalette;

class BordersSection : public InspectorClassSection {
public:
    using ColorEditor = BordersSectionModel::ColorEditor;

    BordersSection(InspectorSectionEnvironment environment, InspectorColorPanelController& colorPanel);
    explicit BordersSection(InspectorSectionEnvironment environment);
    ~BordersSection() override;

    void update(const InspectorSectionContext& context) override;

    const BordersSectionModel& model() const { return model_; }

    // The widgets, for tests and automation.
    InspectorOptionPicker& widthPicker() { return *widthPicker_; }
    InspectorOptionPicker& radiusPicker() { return *radiusPicker_; }
    InspectorOptionPicker& ringWidthPicker() { return *ringWidthPicker_; }
    Gtk::Button& swatchButton(ColorEditor editor) { return widgets(editor).swatchButton; }
    Gtk::Label& valueLabel(ColorEditor editor) { return widgets(editor).value; }
    Gtk::Button& removeButton(ColorEditor editor) { return widgets(editor).remove; }
    ColorEditorPopover& popover(ColorEditor editor) { return *widgets(editor).popover; }
    TailwindPalette* palette(ColorEditor editor) { return widgets(editor).palette; }
    ColorPromotionFooter* footer(ColorEditor editor) { return widgets(editor).footer; }
    ColorEditorSystemPickerControls* pickerControls(ColorEditor editor) { return widgets(editor).picker; }
    OKLCHEditorControls* oklchControls(ColorEditor editor) { return widgets(editor).oklch; }
    // The notices shown now, top to bottom.
    std::vector<EditorCapabilityMessage> shownNotices() const;

private:
    struct ColorRow {
        Gtk::Box block { Gtk::Orientation::VERTICAL, 6 };
        Gtk::Button swatchButton;
        InspectorColorSwatch* swatch = nullptr;
        Gtk::Label value;
        Gtk::Button remove;
        Gtk::Box noticeSlot { Gtk::Orientation::VERTICAL, 0 };
        std::optional<EditorCapabilityMessage> notice;
        std::unique_ptr<ColorEditorPopover> popover;
        // The blocks of the open popover (owned by it).
        OKLCHEditorControls* oklch = nullptr;
        ColorEditorSystemPickerControls* picker = nullptr;
        InspectorColorSwatch* preview = nullptr;
        TailwindPalette* palette = nullptr;
        ColorPromotionMessage* message = nullptr;
        ColorPromotionFooter* footer = nullptr;
        // The palette colour under the pointer.
        std::string hoveredPaletteName;
        bool previewing = false;
        // Set by a Save whose edit follows: the class change ends the preview.
        bool previewHandedToEdit = false;
    };

    ColorRow& widgets(ColorEditor editor) { return rows_[static_cast<std::size_t>(editor)]; }
    void buildColorRow(ColorEditor editor, const std::string& label);
    void refresh();
    void refreshColorRow(ColorEditor editor);
    void refreshNotices();
    void openEditor(ColorEditor editor);
    void buildEditor(ColorEditor editor);
    void refreshEditor(ColorEditor editor);
    void preview(ColorEditor editor);
    // A popover closed: its preview goes, unless an edit is taking over.
    void endPreview(ColorEditor editor);
    static void showNotice(Gtk::Box& slot, std::optional<EditorCapabilityMessage>& shown,
        const std::optional<EditorCapabilityMessage>& wanted, int indent);
    void edit(const std::optional<std::vector<std::string>>& tokens);

    InspectorColorPanelController& colorPanel_;
    BordersSectionModel model_;
    InspectorOptionPicker* widthPicker_ = nullptr;
    InspectorOptionPicker* radiusPicker_ = nullptr;
    InspectorOptionPicker* ringWidthPicker_ = nullptr;
    std::array<ColorRow, 2> rows_;
    Gtk::Box ringNoticeSlot_ { Gtk::Orientation::VERTICAL, 0 };
    Gtk::Box borderNoticeSlot_ { Gtk::Orientation::VERTICAL, 0 };
    std::optional<EditorCapabilityMessage> ringNotice_;
    std::optional<EditorCapabilityMessage> borderNotice_;
};

} // namespace plivar
