#pragma once
// The inspector section "Spacing": the caption "Margin & Padding" over the
// box-model diagram, which shows the element's margin and padding sides and
// writes one side per pick. The section adds nothing to what the diagram
// reports: each list goes to the panel's edit callback unchanged.

#include "Plivar/Views/Inspector/BoxModelDiagram.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <gtkmm/label.h>

namespace plivar {

class SpacingSection : public InspectorClassSection {
public:
    explicit SpacingSection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    BoxModelDiagram& diagram() { return diagram_; }

private:
    Gtk::Label caption_;
    BoxModelDiagram diagram_;
};

} // namespace plivar
