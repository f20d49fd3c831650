#pragma once
// The inspector section "Typography": menus for Size, Weight and Leading and
// a segmented control for Align ("Not Set" and one symbol per alignment,
// each with its name as tooltip and accessible label), rules:
// Services/Inspector/TypographySectionModel.
//
// `update` shows the element's parsed values without writing. A pick hands
// the complete new token list to the environment's `onEdit`, unless it would
// leave the list as it was.

#include "Plivar/Services/Inspector/TypographySectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <array>

namespace plivar {

class InspectorOptionPicker;
class InspectorSegmentedPicker;

class TypographySection : public InspectorClassSection {
public:
    explicit TypographySection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    // Size, weight or leading.
    InspectorOptionPicker& picker(TypographyRow row);
    InspectorSegmentedPicker& alignment() { return *alignment_; }

private:
    void picked(TypographyRow row, const std::string& value);

    TypographySectionModel model_;
    std::array<InspectorOptionPicker*, 3> pickers_ {};
    InspectorSegmentedPicker* alignment_ = nullptr;
};

} // namespace plivar
