#pragma once
// The element a class edit was made for, as the selection named it then. An
// edit that completes later (a typed value waiting for the project's class
// check) is written to this element whatever is selected by the time it
// completes.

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

} // namespace plivar
