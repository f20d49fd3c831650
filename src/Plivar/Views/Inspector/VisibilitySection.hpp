#pragma once
// The inspector section "Visibility": the opacity on a slider from 0 to 100
// in steps of 5 with its whole-number value beside it, and the overflow menu
// (rules: Services/Inspector/VisibilitySectionModel).
//
// `update` seeds the slider (only when the element's oid or its parsed
// opacity changed) and the menu without writing. Dragging the slider shows
// each step on the element in the canvas at once (`editing.
// previewSelectedStyle`, nothing written); letting go writes once, one
// history step for the gesture, and that edit takes over from the preview
// (letting go where it started only takes the preview away). A change made without the pointer
// (arrow keys, the scroll wheel) is written at once, one step per change. A
// drag cut short by the form being disabled writes nothing.
// Every write hands the complete new token list to the environment's
// `onEdit`, unless it would leave the list as it was.

#include "Plivar/Services/Inspector/VisibilitySectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

namespace plivar {

class InspectorOptionPicker;

class VisibilitySection : public InspectorClassSection {
public:
    explicit VisibilitySection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    Gtk::Scale& opacitySlider() { return *slider_; }
    Gtk::Label& opacityNumber() { return *number_; }
    InspectorOptionPicker& overflowPicker() { return *overflow_; }

private:
    bool changeValue(Gtk::ScrollType scroll, double value);
    void valueChanged();
    bool pointerEvent(const Glib::RefPtr<const Gdk::Event>& event);
    void release();
    void showNumber();
    void endPreview();
    void overflowPicked(const std::string& value);

    VisibilitySectionModel model_;
    Gtk::Scale* slider_ = nullptr;
    Gtk::Label* number_ = nullptr;
    InspectorOptionPicker* overflow_ = nullptr;
    bool seeding_ = false;
    bool pointerDown_ = false;
    bool previewing_ = false;
};

} // namespace plivar
