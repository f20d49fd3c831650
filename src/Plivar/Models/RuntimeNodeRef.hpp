#pragma once
// A live element of the previewed page, named by its runtime DOM id and its
// source id. Moves pass their source, target parent and insert-before element
// in this form, and the component tree's drag and drop names the dragged row
// with it. Both keys are required. An element of the page also names the
// file its oid was taken from and that file's version: oids name places in
// the source, and the page may not yet show the engine's latest writes.

#include "Support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct RuntimeNodeRef {
    std::string domId;
    std::string oid;
    std::optional<std::string> file;
    std::optional<std::string> version;

    bool operator==(const RuntimeNodeRef&) const = default;
};

// The nodes of a move (its element, target parent and the element it goes
// before) that name their file and its version, in that order.
std::vector<RuntimeNodeRef> versionedMoveNodes(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                               const std::optional<RuntimeNodeRef>& insertBefore);

void fromJson(const Json& json, RuntimeNodeRef& value);
Json toJson(const RuntimeNodeRef& value);

} // namespace plivar
