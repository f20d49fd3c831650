#pragma once
// The inspector section "Icon": the icon's name in its library ("Current")
// and the name the source uses ("Local Name") and, when the icon can be
// swapped, "Change Icon…", which opens the icon picker in a popover beside
// the button. Choosing an icon first closes the popover, then hands the name
// to the root object. When the icon cannot be swapped and the engine said
// why, the reason is shown instead of the button.
//
// Each opening builds a fresh picker (empty search, loading); closing the
// popover cancels its catalogue load, and the section takes the popover with
// it when it goes, so no answer reaches a destroyed view.

#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"

#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <string>

namespace plivar {

class InspectorEditing;
class IconPickerPopover;

class IconEditingSection : public InspectorSection {
public:
    IconEditingSection(IconEditTarget iconTarget, InspectorEditing& editing);
    ~IconEditingSection() override;

    bool isShowingIconPicker() const { return popover_.get_visible(); }
    // The open picker, or null.
    IconPickerPopover* picker() { return isShowingIconPicker() ? picker_ : nullptr; }
    // The "Change Icon…" button, or null when the section has none.
    Gtk::Button* changeButton() { return changeButton_; }

private:
    void openPicker();
    void iconChosen(const std::string& name);

    IconEditTarget iconTarget_;
    InspectorEditing& editing_;
    Gtk::Button* changeButton_ = nullptr;
    Gtk::Popover popover_;
    IconPickerPopover* picker_ = nullptr;
};

} // namespace plivar
