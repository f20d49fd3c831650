#pragma once
// The two popovers a design token's preview opens, both in the colour
// editors' frame (ColorEditorPopover) so every token editor looks alike.
// Their rules and state live in the row's DesignTokenRowModel; these only
// show it and forward the user's input, then `refresh` again.
//
// DesignTokenColorEditor ("Color Editor"): OKLCH sliders for an oklch()
// token, otherwise the "Selected Color" row whose "Choose…" presents the
// shared colour window; the linked or read-only notice; Cancel and Save for
// a token that may change. 352 px wide with sliders, 320 otherwise.
//
// DesignTokenValueEditor (font, type scale, radius, spacing): the large
// preview beside the value field (or, for a font, the selected family), the
// kind's help text, the Google Fonts picker for an editable font token
// (436 px high), the validation message in orange or the linked notice, and
// Cancel and Save. The picker's list is a ListView over a custom-filtered model,
// so only the rows on screen are built.
//
// Both open above the preview, are named
// "plivar.design-system.token.editor.<id>", and report `signalSaved` after a
// Save that stored a value, `signalDismissed` when they close.

#include "Plivar/Services/DesignSystem/DesignTokenRowModel.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"

#include <gtkmm/filter.h>
#include <gtkmm/entry.h>
#include <gtkmm/filterlistmodel.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/sorter.h>
#include <gtkmm/sortlistmodel.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringlist.h>

#include <optional>
#include <set>

namespace plivar {

class DesignTokenPreviewArea;
class EditorCapabilityNotice;
class OKLCHEditorControls;

class DesignTokenColorEditor : public ColorEditorPopover {
public:
    explicit DesignTokenColorEditor(DesignTokenRowModel& model);

    void refresh();

    // For tests.
    OKLCHEditorControls* oklchControls() { return oklch_; }
    ColorEditorSystemPickerControls* systemPicker() { return picker_; }
    Gtk::Button* saveButton() { return save_; }
    Gtk::Button* cancelButton() { return cancel_; }
    EditorCapabilityNotice* notice() { return notice_; }

private:
    DesignTokenRowModel& model_;
    OKLCHEditorControls* oklch_ = nullptr;
    ColorEditorPreviewSwatch* preview_ = nullptr;
    ColorEditorSystemPickerControls* picker_ = nullptr;
    EditorCapabilityNotice* notice_ = nullptr;
    std::optional<EditorCapabilityMessage> shownNotice_;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* save_ = nullptr;
};

class DesignTokenValueEditor : public ColorEditorPopover {
public:
    explicit DesignTokenValueEditor(DesignTokenRowModel& model);
    ~DesignTokenValueEditor() override;

    void refresh();

    // For tests.
    Gtk::Entry* valueField() { return field_; }
    Gtk::Label* familyLabel() { return family_; }
    Gtk::Label* validationLabel() { return validation_; }
    Gtk::Entry* fontSearchField() { return fontSearch_; }
    Gtk::Stack* fontListArea() { return fontArea_; }
    Gtk::Label* fontErrorLabel() { return fontError_; }
    Gtk::Widget* currentFontSection() { return currentSection_; }
    Gtk::Button* saveButton() { return save_; }
    Gtk::Button* cancelButton() { return cancel_; }
    DesignTokenPreviewArea* largePreview() { return preview_; }
    // The families the font list shows now, in order.
    std::vector<std::string> listedFamilies() const;
    // What clicking a family's row does.
    void chooseFamily(const std::string& family);

private:
    void buildFontPicker(Gtk::Box& column);
    void reloadFontList();
    void refreshFontPicker();
    void refreshFontRow(Gtk::Widget& row) const;

    DesignTokenRowModel& model_;
    DesignTokenPreviewArea* preview_ = nullptr;
    Gtk::Entry* field_ = nullptr;
    Gtk::Label* family_ = nullptr;
    Gtk::Label* validation_ = nullptr;
    EditorCapabilityNotice* notice_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* save_ = nullptr;
    bool updatingField_ = false;

    // Font picker.
    Gtk::Entry* fontSearch_ = nullptr;
    Gtk::Stack* fontArea_ = nullptr;
    Gtk::Label* fontError_ = nullptr;
    Gtk::Box* currentSection_ = nullptr;
    Gtk::Button* currentRow_ = nullptr;
    Glib::RefPtr<Gtk::StringList> fonts_;
    Glib::RefPtr<Gtk::Filter> fontFilter_;
    Glib::RefPtr<Gtk::FilterListModel> filteredFonts_;
    Glib::RefPtr<Gtk::Sorter> fontSorter_;
    Glib::RefPtr<Gtk::SortListModel> sortedFonts_;
    Gtk::ListView* fontList_ = nullptr;
    // The catalogue the list holds and the query it is filtered by.
    std::optional<GoogleFontCatalog> listedCatalog_;
    std::string fontQuery_;
    std::set<Gtk::Widget*> boundRows_;
};

} // namespace plivar
