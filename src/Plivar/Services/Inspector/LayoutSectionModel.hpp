#pragma once
// What the inspector's "Layout" section offers and writes: the display
// utility ("flex", "grid", … the value is the class), the flex direction
// ("flex-", offered only while the display is exactly "flex"), the main-axis
// distribution ("justify-"), the cross-axis alignment ("items-") and a typed
// gap ("gap-").
//
// The model keeps the element's layout record and tokens as last shown.
// Every pick replaces the utility of the row's parsed value; a pick that
// leaves the list as it was gives none and is not sent. The gap is typed
// into an InspectorFieldDraft under `gapPrefix` (trimmed, unsafe text
// refused, re-seeded when the element's oid or its parsed gap changes).

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Services/Inspector/InspectorUtilityPicker.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

enum class LayoutPickerRow { display, direction, justify, align };

class LayoutSectionModel {
public:
    static constexpr std::string_view title = "Layout";
    static constexpr std::string_view gapLabel = "Gap";
    static constexpr std::string_view gapPrefix = "gap";
    static constexpr std::string_view gapPlaceholder = "0";
    static constexpr std::string_view gapIdentifier = "plivar.inspector.layout.gap";
    // Top to bottom; the gap row comes last.
    static constexpr std::array<LayoutPickerRow, 4> pickerRows {
        LayoutPickerRow::display, LayoutPickerRow::direction, LayoutPickerRow::justify, LayoutPickerRow::align
    };

    // Shows the element of `context`. Never writes.
    void show(const InspectorSectionContext& context);

    const LayoutClasses& layout() const { return layout_; }
    const std::vector<std::string>& raw() const { return raw_; }

    static const InspectorUtilityPicker& picker(LayoutPickerRow row);
    // The element's parsed value for `row`.
    const std::optional<std::string>& current(LayoutPickerRow row) const;
    // The Direction row exists only while the display is exactly "flex".
    bool showsDirection() const { return layout_.display == std::optional<std::string>("flex"); }

    // The token list after choosing `value` ("" for Not Set) in `row`; none
    // when nothing would change.
    std::optional<std::vector<std::string>> pick(LayoutPickerRow row, std::string_view value) const;

private:
    LayoutClasses layout_;
    std::vector<std::string> raw_;
};

} // namespace plivar
