#pragma once
// The entries of an inspector picker: the Tailwind value written after the
// utility's prefix ("lg", "DEFAULT", "row-reverse") and the label shown for
// it. `inspectorChoices` labels a list of values in one of three styles so
// every section words its menus alike:
//
//   titleCased      "row-reverse" → "Row Reverse", "between" → "Between"
//   uppercasedToken "xs" → "XS", "base" → "BASE", "2xl" → "2XL"
//   sizeScale       "sm" → "SM", "3xl" → "3XL", "none" → "None"
//
// whatever the style, the value "DEFAULT" (exactly) reads "Default". Lists
// whose labels are not derived from the value are written out as choices by
// the section itself. A list's values are expected to be distinct: a picker
// identifies its entries by value.
//
// The "Not Set" entry a section lists first has the empty value; choosing it
// removes the utility.

#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct InspectorOptionChoice {
    std::string value;
    std::string label;

    bool operator==(const InspectorOptionChoice&) const = default;
};

enum class InspectorOptionLabelStyle {
    titleCased,
    uppercasedToken,
    sizeScale,
};

// One choice per value, in the given order, values unchanged.
std::vector<InspectorOptionChoice> inspectorChoices(const std::vector<std::string>& values,
    InspectorOptionLabelStyle style);

// The label rules one value at a time.
std::string inspectorChoiceLabel(std::string_view value, InspectorOptionLabelStyle style);

// "row-reverse" → "Row Reverse": split at hyphens (empty parts dropped), each
// part lower-cased with its first letter upper-cased, joined by one blank.
std::string titleCasedInspectorWords(std::string_view value);

// "2xl" → "2XL": leading digits kept, the rest upper-cased.
std::string uppercasedInspectorToken(std::string_view value);

// The "Not Set" entry: empty value, removes the utility when chosen.
InspectorOptionChoice notSetInspectorChoice();

} // namespace plivar
