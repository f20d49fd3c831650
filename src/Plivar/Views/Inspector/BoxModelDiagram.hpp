#pragma once
// The box-model diagram of the spacing section: three nested dashed boxes
// (margin, padding, content) drawn with Cairo at a fixed 308 × 196, with one
// small menu of spacing values on each side of the margin band and of the
// padding band (geometry and pick rules: Services/Inspector/BoxModelDiagramModel).
//
// `update` shows an element's margin and padding sides and remembers the
// class tokens a pick starts from; it never writes. A value off the scale
// (an arbitrary "[13px]") is listed first in its menu so the menu shows it. A pick that changes the
// class list is handed to `onEdit` as the complete new list; one that would
// leave it as it was is dropped.

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Services/Inspector/BoxModelDiagramModel.hpp"

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/fixed.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace plivar {

class InspectorOptionPicker;

class BoxModelDiagram : public Gtk::Fixed {
public:
    using EditCallback = std::function<void(const std::vector<std::string>&)>;

    explicit BoxModelDiagram(EditCallback onEdit);

    void update(const SpacingClasses& spacing, const std::vector<std::string>& raw);

    // The menu of the side with this prefix ("mt", "pl"), for tests.
    InspectorOptionPicker* picker(std::string_view prefix);

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    void showSide(std::size_t index, const std::optional<std::string>& value);
    void sidePicked(std::size_t index, const std::string& value);

    EditCallback onEdit_;
    Gtk::DrawingArea drawing_;
    std::array<Gtk::Box*, BoxModelDiagramModel::sideSlots.size()> cells_ {};
    std::array<InspectorOptionPicker*, BoxModelDiagramModel::sideSlots.size()> pickers_ {};
    SpacingClasses spacing_;
    std::vector<std::string> raw_;
};

} // namespace plivar
