#pragma once
// The inspector section "Layout": menus for Display, Direction (only while
// the display is exactly "flex"), Justify and Align, and the typed Gap
// (rules: Services/Inspector/LayoutSectionModel).
//
// `update` shows the element's parsed values and seeds the gap field; it
// never writes. A pick or a Return in the gap field hands the complete new
// token list to the environment's `onEdit`, unless it would leave the list
// as it was; refused gap text writes nothing and marks the field.

#include "Plivar/Services/Inspector/LayoutSectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <array>

namespace plivar {

class InspectorOptionPicker;
class InspectorValueField;

class LayoutSection : public InspectorClassSection {
public:
    explicit LayoutSection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    InspectorOptionPicker& picker(LayoutPickerRow row);
    // The row holding a picker (hidden, for Direction, unless the display is flex).
    Gtk::Widget& row(LayoutPickerRow row);
    InspectorValueField& gapField() { return *gapField_; }

private:
    void picked(LayoutPickerRow row, const std::string& value);

    LayoutSectionModel model_;
    std::array<InspectorOptionPicker*, LayoutSectionModel::pickerRows.size()> pickers_ {};
    std::array<Gtk::Widget*, LayoutSectionModel::pickerRows.size()> rows_ {};
    InspectorValueField* gapField_ = nullptr;
};

} // namespace plivar
