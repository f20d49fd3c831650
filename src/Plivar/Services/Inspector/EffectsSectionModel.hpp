#pragma once
// The effects section without its widgets: three rows (Shadow, Blur,
// Backdrop Blur), each a menu of "Not Set" and a fixed list of sizes, and
// what a pick writes.
//
// A row's current value is the parsed one ("lg", "DEFAULT", or an arbitrary
// "[3px]" that is not in the list); the class it stands for is the prefix,
// "-" and the value, or the bare prefix for "DEFAULT". A pick removes that
// class and appends the picked one; "Not Set" only removes, and "none" writes
// the explicit utility ("shadow-none"). A pick that leaves the class list as
// it was writes nothing.

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::EffectsSectionModel {

inline constexpr std::string_view sectionTitle = "Effects";

enum class Row { shadow, blur, backdropBlur };

struct RowSpec {
    Row row;
    std::string_view label;
    std::string_view prefix;
    std::string_view identifier; // accessibility identifier of the menu
};

inline constexpr std::array<RowSpec, 3> rows { {
    { Row::shadow, "Shadow", "shadow", "plivar.inspector.effects.shadow" },
    { Row::blur, "Blur", "blur", "plivar.inspector.effects.blur" },
    { Row::backdropBlur, "Backdrop Blur", "backdrop-blur", "plivar.inspector.effects.backdrop-blur" },
} };

// The row's sizes, labelled in the size-scale style; "Not Set" not included.
const std::vector<InspectorOptionChoice>& options(Row row);

// The row's parsed value.
std::optional<std::string> currentValue(const EffectsClasses& effects, Row row);

// The class of `value` under `prefix`: none without a value, the bare prefix
// for "DEFAULT", else prefix + "-" + value.
std::optional<std::string> fullClass(const std::optional<std::string>& value, std::string_view prefix);

// The class list after picking `picked` ("" for Not Set) in `row` whose parsed
// value is `current`, or none when it would come out unchanged.
std::optional<std::vector<std::string>> pick(const std::vector<std::string>& raw, Row row,
                                             const std::optional<std::string>& current, std::string_view picked);

} // namespace plivar::EffectsSectionModel
