#pragma once
// One element of the engine's batch scope answer: the scope kind of one oid
// (free text with the values of TemplateScope::kind; "repeated" is the one
// the component tree tells apart). The answer is a JSON array of these, one
// per oid the engine knows; one bad element fails the whole answer.

#include "Support/Json.hpp"

#include <string>

namespace plivar {

struct TemplateScopeSummary {
    std::string oid;
    std::string kind;

    bool operator==(const TemplateScopeSummary&) const = default;
};

void fromJson(const Json& json, TemplateScopeSummary& summary);
Json toJson(const TemplateScopeSummary& summary);

} // namespace plivar
