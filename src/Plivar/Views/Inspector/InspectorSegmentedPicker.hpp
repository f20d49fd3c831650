#pragma once
// A segmented control for an inspector row or section: linked toggle buttons,
// exactly one shown as chosen. `showValue` sets the chosen segment without
// reporting it; pressing another segment reports its value once through
// `signalValueChosen` and then shows the value it was last given again (the
// receiver decides, and the owner calls `showValue` with what it adopted).
// Segments are never disabled.

#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace plivar {

class InspectorSegmentedPicker : public Gtk::Box {
public:
    explicit InspectorSegmentedPicker(std::vector<InspectorOptionChoice> choices);

    void showValue(const std::string& value);
    const std::string& shownValue() const { return shownValue_; }

    const std::vector<InspectorOptionChoice>& choices() const { return choices_; }
    // The segment of `value`, or null.
    Gtk::ToggleButton* segment(const std::string& value);

    sigc::signal<void(const std::string&)>& signalValueChosen() { return valueChosen_; }

private:
    void segmentToggled(std::size_t index);

    std::vector<InspectorOptionChoice> choices_;
    std::vector<Gtk::ToggleButton*> buttons_;
    std::string shownValue_;
    bool seeding_ = false;
    sigc::signal<void(const std::string&)> valueChosen_;
};

} // namespace plivar
