#pragma once
// The inspector section "Sizing": six typed values, Width, Height, Min Width,
// Min Height, Max Width and Max Height (rules:
// Services/Inspector/SizingSectionModel), each a value field in the
// monospaced caption font with the placeholder "auto".
//
// `update` seeds each field from its parsed value (only when the element's
// oid or that value changed, so typing survives redraws); it never writes.
// Return in a field hands the complete new token list to the environment's
// `onEdit`; refused text writes nothing and marks the field.

#include "Plivar/Services/Inspector/SizingSectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <array>

namespace plivar {

class InspectorValueField;

class SizingSection : public InspectorClassSection {
public:
    explicit SizingSection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    // The field of row `index` (0 Width … 5 Max Height).
    InspectorValueField& field(std::size_t index) { return *fields_.at(index); }

private:
    std::array<InspectorValueField*, SizingSectionModel::rows.size()> fields_ {};
};

} // namespace plivar
