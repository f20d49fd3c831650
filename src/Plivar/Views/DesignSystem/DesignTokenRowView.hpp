#pragma once
// One token of the design-system tab (rules and editor state:
// Services/DesignSystem/DesignTokenRowModel): the preview button, the
// token's name, its scope as a badge and, under them, the status line (a
// pending value's validation message in orange, else a failed save's message
// in red). The highlighted token is drawn on the accent colour.
//
// The preview, and a click anywhere on the row's line (its name, its
// badge), opens the token's editor above the preview: the colour editor for a
// colour token, the value editor for the others. The editor is built on its
// first opening, so a long list builds none. It pops up over the preview
// once the preview is laid out and scrolled into the list's view (the least
// scroll that shows it whole): pressed from the keyboard, by an assistive
// tool or in the turn its row was built, the preview may lie outside the
// screen, where GTK finds no monitor to place the popover on and sizes it
// from nothing (its buttons thousands of pixels away). `refresh` redraws from the
// model and the navigation store; the tab calls it when token values, save
// states or the highlight change. The row is named
// "plivar.design-system.token.row.<id>", its preview
// "plivar.design-system.token.preview.<id>".

#include "Plivar/Services/DesignSystem/DesignTokenRowModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <memory>

namespace plivar {

class ColorEditorPopover;
class DesignTokenColorEditor;
class DesignTokenPreviewArea;
class DesignTokenValueEditor;

class DesignTokenRowView : public Gtk::Box {
public:
    explicit DesignTokenRowView(std::unique_ptr<DesignTokenRowModel> model);
    ~DesignTokenRowView() override;

    void refresh();
    // What pressing the preview does.
    void openEditor();

    DesignTokenRowModel& model() { return *model_; }
    // For tests; null until the editor was first opened.
    DesignTokenColorEditor* colorEditor() { return colorEditor_.get(); }
    DesignTokenValueEditor* valueEditor() { return valueEditor_.get(); }
    Gtk::Button& previewButton() { return previewButton_; }
    DesignTokenPreviewArea& preview() { return *preview_; }
    Gtk::Label& nameLabel() { return name_; }
    Gtk::Label& scopeBadge() { return scope_; }
    Gtk::Label& statusLabel() { return status_; }

private:
    ColorEditorPopover* editorPopover() const;
    void refreshEditor();
    void popupOverPreview(ColorEditorPopover& editor);

    std::unique_ptr<DesignTokenRowModel> model_;
    Gtk::Box line_;
    Gtk::Button previewButton_;
    DesignTokenPreviewArea* preview_ = nullptr;
    Gtk::Label name_;
    Gtk::Label scope_;
    Gtk::Label status_;
    std::unique_ptr<DesignTokenColorEditor> colorEditor_;
    std::unique_ptr<DesignTokenValueEditor> valueEditor_;
    sigc::connection modelConnection_; // disconnected in the destructor
    guint pendingPopup_ = 0; // the preview's tick callback, removed in the destructor
};

} // namespace plivar
