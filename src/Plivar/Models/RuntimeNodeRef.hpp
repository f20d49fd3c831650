#pragma once
// A live element of the previewed page, named by its runtime DOM id and its
// source id. Moves pass their source, target parent and insert-before element
// in this form, and the component tree's drag and drop names the dragged row
// with it. Both keys are required.

#include "Support/Json.hpp"

#include <string>

namespace plivar {

struct RuntimeNodeRef {
    std::string domId;
    std::string oid;

    bool operator==(const RuntimeNodeRef&) const = default;
};

void fromJson(const Json& json, RuntimeNodeRef& value);
Json toJson(const RuntimeNodeRef& value);

} // namespace plivar
