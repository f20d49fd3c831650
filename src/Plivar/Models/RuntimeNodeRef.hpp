#pragma once
// A live element of the previewed page, named by its runtime DOM id and its
// source id. Moves pass their source, target parent and insert-before element
// in this form, and the component tree's drag and drop names the dragged row
// with it. Both keys are required. An element of the page also names the
// file its oid was taken from and that file's version: oids name places in
// the source, and the page may not yet show the engine's latest writes.
// A drop's page names each such element with its part of the move (`role`):
// while the page updates, two parts can show under one DOM id and one oid,
// read from two versions.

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
    // "element", "targetParent" or "insertBefore", when the page said.
    std::optional<std::string> role;

    bool operator==(const RuntimeNodeRef&) const = default;
};

// The nodes of a move in this order: its element, its target parent and,
// when there is one, the element it goes before. Each is read by its place:
// the page can name two of them by one oid (taken from two versions).
std::vector<RuntimeNodeRef> moveNodes(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                      const std::optional<RuntimeNodeRef>& insertBefore);

void fromJson(const Json& json, RuntimeNodeRef& value);
Json toJson(const RuntimeNodeRef& value);

} // namespace plivar
