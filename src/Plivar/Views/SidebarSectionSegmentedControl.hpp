#pragma once
// The sidebar's section switch: four linked toggle buttons of equal width,
// one symbol each (Project, Components, Design System, History; the text is
// the button's tooltip and accessible name), stretched to the width it is
// given. Both the switch and its row of buttons are named
// "plivar.sidebar.sections" and labelled "Sidebar Sections".
//
// Bound both ways to a section: a press writes the pressed segment's section
// into the binding (also when it is already the bound one); `update` selects
// the segment of the bound section without writing anything back.

#include "Plivar/Models/SidebarSection.hpp"

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <functional>

namespace plivar {

class SidebarSectionSegmentedControl : public Gtk::Box {
public:
    struct Binding {
        std::function<SidebarSection()> get;
        std::function<void(SidebarSection)> set;
    };

    explicit SidebarSectionSegmentedControl(Binding binding);

    // Selects the segment of the bound section (segment 0 for one the
    // switch does not know).
    void update();

    // A press on segment `index`; indexes outside 0…3 are ignored.
    void selectionChanged(int index);

    int selectedSegment() const;
    Gtk::ToggleButton& segment(int index) { return *segments_.at(static_cast<std::size_t>(index)); }

private:
    Binding selection_;
    Gtk::Box* control_ = nullptr;
    std::array<Gtk::ToggleButton*, 4> segments_ {};
};

} // namespace plivar
