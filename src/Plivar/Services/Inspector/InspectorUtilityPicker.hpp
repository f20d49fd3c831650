#pragma once
// One inspector row that picks a utility's value from a fixed list: the
// layout, typography and visibility sections are made of these.
//
// The row offers "Not Set" (the empty value, which removes the utility) and
// then its choices, and shows the element's parsed value; a value that is
// not among the choices selects no entry, but picking still replaces the
// utility made of the prefix and that value. The row keeps no copy of the
// element's classes: the owning section hands it the parsed value and the
// tokens it was last given.

#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct InspectorUtilityPicker {
    std::string label; // the row's label, "Display"
    std::string identifier; // accessibility identifier of the control
    std::string prefix; // the utility's prefix without its hyphen ("items"); "" for display
    std::vector<InspectorOptionChoice> choices; // in order, "Not Set" not included

    // "Not Set" followed by the choices: what the control lists.
    std::vector<InspectorOptionChoice> entries() const;

    // The token list after picking `value` ("" for Not Set) when the parsed
    // value is `current`: the utility of `current` removed, the picked one
    // appended. None when the list comes out unchanged, so nothing is sent.
    std::optional<std::vector<std::string>> pick(const std::vector<std::string>& raw,
        const std::optional<std::string>& current, std::string_view value) const;
};

} // namespace plivar
