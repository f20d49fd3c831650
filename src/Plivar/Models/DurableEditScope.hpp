#pragma once
// Where durable class edits land: on the selected instance, where it is
// written, or on the component definition behind it (and so on every
// instance). Every new selection starts at the instance; the selection store
// moves to the definition only when the selection has a definition target
// with an oid. Built from its raw value by exact match ("Instance" or
// "Template" is no scope); compares and hashes by value.

#include "Support/Json.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace plivar {

enum class DurableEditScope {
    template_, // "template" is a C++ keyword
    definition,
};

template <>
struct EnumStrings<DurableEditScope> {
    static constexpr std::array entries {
        std::pair { DurableEditScope::template_, std::string_view("template") },
        std::pair { DurableEditScope::definition, std::string_view("definition") },
    };
};

// Every scope, in the order the editing-scope picker lists them.
inline constexpr std::array kAllDurableEditScopes { DurableEditScope::template_, DurableEditScope::definition };

// The label the editing-scope picker shows.
constexpr std::string_view pickerLabel(DurableEditScope scope)
{
    switch (scope) {
    case DurableEditScope::template_:
        return "Instance";
    case DurableEditScope::definition:
        return "Definition";
    }
    return {};
}

} // namespace plivar
