/*
 * Describes the four layout pickers as shared constants and applies them to the element last
 * shown. `show` must run before a pick means anything, because `pick` combines the row's fixed
 * picker with the stored parsed value and the stored tokens. Picking returns a new list and leaves
 * the stored state alone, so the model follows an edit only when `show` is called again.
 */
#include "Plivar/Services/Inspector/LayoutSectionModel.hpp"

namespace plivar {

namespace {

const InspectorUtilityPicker& displayPicker()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The empty prefix makes the value itself the class.
    static const InspectorUtilityPicker picker { "Display", "plivar.inspector.layout.display", "",
        inspectorChoices({ "flex", "grid", "block", "inline", "hidden" }, InspectorOptionLabelStyle::titleCased) };
    return picker;
}

const InspectorUtilityPicker& directionPicker()
{
    // Column first; the labels are not derived from the values.
    static const InspectorUtilityPicker picker { "Direction", "plivar.inspector.layout.direction", "flex",
        {
            { "col", "Column" },
            { "row", "Row" },
            { "col-reverse", "Reversed Column" },
            { "row-reverse", "Reversed Row" },
        } };
    return picker;
}

const InspectorUtilityPicker& justifyPicker()
{
    // Values leave out the prefix: "between" here stands for the class "justify-between".
    static const InspectorUtilityPicker picker { "Justify", "plivar.inspector.layout.justify", "justify",
        inspectorChoices({ "start", "center", "end", "between", "around", "evenly" },
            InspectorOptionLabelStyle::titleCased) };
    return picker;
}

const InspectorUtilityPicker& alignPicker()
{
    static const InspectorUtilityPicker picker { "Align", "plivar.inspector.layout.align", "items",
        inspectorChoices({ "start", "center", "end", "stretch", "baseline" }, InspectorOptionLabelStyle::titleCased) };
    return picker;
}

} // namespace

void LayoutSectionModel::show(const InspectorSectionContext& context)
{
    // Both copies come from the same context; a parsed value paired with another element's tokens
    // would make a pick look for the wrong utility.
    layout_ = context.classes.layout;
    raw_ = context.raw();
}

const InspectorUtilityPicker& LayoutSectionModel::picker(LayoutPickerRow row)
{
    switch (row) {
    case LayoutPickerRow::display:
        return displayPicker();
    case LayoutPickerRow::direction:
        return directionPicker();
    case LayoutPickerRow::justify:
        return justifyPicker();
    case LayoutPickerRow::align:
        break;
    }
    return alignPicker();
}

// The reference points into `layout_`, so the next `show` changes what it reads.
const std::optional<std::string>& LayoutSectionModel::current(LayoutPickerRow row) const
{
    switch (row) {
    case LayoutPickerRow::display:
        return layout_.display;
    case LayoutPickerRow::direction:
        return layout_.direction;
    case LayoutPickerRow::justify:
        return layout_.justify;
    case LayoutPickerRow::align:
        break;
    }
    return layout_.align;
}

std::optional<std::vector<std::string>> LayoutSectionModel::pick(LayoutPickerRow row, std::string_view value) const
{
    // With `items-start` parsed as "start", choosing "center" in the align row swaps it for
    // `items-center`.
    return picker(row).pick(raw_, current(row), value);
}

} // namespace plivar
