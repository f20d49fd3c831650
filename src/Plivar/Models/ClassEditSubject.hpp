#pragma once
// The element a class edit was made for, as the selection named it then. An
// edit that completes later (a typed value waiting for the project's class
// check) is written to this element whatever is selected by the time it
// completes.

#include <functional>
#include <optional>
#include <string>

namespace plivar {

struct ClassEditSubject {
    // The page's id of the element, and its oid.
    std::string domId;
    std::string oid;
    // Where the edit is written: the element's oid, or its definition's root
    // oid in definition scope.
    std::string durableOid;
    // The class string the page draws for the element.
    std::string renderedClassName;
    // The class string as written in source, when the engine said; the
    // rendered one stands in for it otherwise.
    std::optional<std::string> literal;

    bool operator==(const ClassEditSubject&) const = default;
};

// An edit bound to its subject, kept by a view until it can complete. Called
// without a reason it applies the edit to that element; called with one
// (the project does not know the class) it writes nothing and tells the user
// why the edit was not applied there.
using BoundClassEdit = std::function<void(const std::optional<std::string>& refusal)>;

} // namespace plivar
