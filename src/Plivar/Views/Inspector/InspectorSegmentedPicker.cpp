/*
 * Shows a list of choices as joined toggle buttons and turns a press into one reported value.
 * buttons_ and choices_ run in parallel, so one index serves both. While seeding_ is set, toggles
 * caused by the code itself are ignored.
 */
#include "Plivar/Views/Inspector/InspectorSegmentedPicker.hpp"

namespace plivar {

InspectorSegmentedPicker::InspectorSegmentedPicker(std::vector<InspectorOptionChoice> choices)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), choices_(std::move(choices))
{
    add_css_class("linked");
    set_homogeneous(true);
    seeding_ = true;
    for (std::size_t index = 0; index < choices_.size(); ++index) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(choices_[index].label);
        button->set_hexpand(true);
        // The first button has nothing to join; later ones join its group, so pressing one
        // releases the other.
        if (!buttons_.empty())
            button->set_group(*buttons_.front());
        button->signal_toggled().connect([this, index] { segmentToggled(index); });
        append(*button);
        buttons_.push_back(button);
    }
    seeding_ = false;
}

void InspectorSegmentedPicker::showValue(const std::string& value)
{
    seeding_ = true;
    shownValue_ = value;
    // A value that matches no choice leaves every segment released.
    for (std::size_t index = 0; index < choices_.size(); ++index)
        buttons_[index]->set_active(choices_[index].value == value);
    seeding_ = false;
}

Gtk::ToggleButton* InspectorSegmentedPicker::segment(const std::string& value)
{
    for (std::size_t index = 0; index < choices_.size(); ++index) {
        if (choices_[index].value == value)
            return buttons_[index];
    }
    return nullptr;
}

void InspectorSegmentedPicker::segmentToggled(std::size_t index)
{
    // Moving from one segment to another toggles both; the one being released is inactive by now
    // and is dropped here.
    if (seeding_ || !buttons_[index]->get_active())
        return;
    const std::string value = choices_[index].value;
    if (value == shownValue_)
        return;
    // Show the value in force again; the owner re-seeds with the value it
    // adopted, so a refused choice does not stay pressed.
    showValue(shownValue_);
    valueChosen_.emit(value);
}

} // namespace plivar
