#pragma once
// How the engine says a selected instance is produced, so the application can
// decide where a class edit lands: this instance, every output of a repeated
// expression, or the component definition.
// Holds TemplateContext (the template-context answer for one oid) and its
// parts TemplateSourceSite, TemplateScope and TemplateDefinition.
//
// The kind fields are free strings; any value decodes. The values the
// application tells apart:
//   TemplateScope::kind       "repeated"  one output of an expression that renders many times
//                             "ambiguous" no provable reusable boundary; `reason` explains
//                             otherwise   a single instance
//   TemplateDefinition::kind  "local"     written in the project; targetable only with file, line and col
//                             "external"  resolves outside the project; `reason` explains
//                             "unresolved" no precise local root; `reason` explains
//                             otherwise   not targetable

#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace plivar {

struct TemplateSourceSite {
    std::string oid;
    std::string file; // as the engine names it
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string component;

    bool operator==(const TemplateSourceSite&) const = default;
};

struct TemplateScope {
    std::string kind;
    std::optional<std::string> repeatedExpressionSummary;
    std::optional<std::string> reason;

    bool operator==(const TemplateScope&) const = default;
};

struct TemplateDefinition {
    std::string kind;
    std::optional<std::string> resolution; // the engine's own words
    std::string symbolName; // the component's name, used in texts about the shared definition
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> col;
    std::optional<std::string> rootOid;
    std::optional<std::int64_t> rootLine;
    std::optional<std::int64_t> rootCol;
    std::optional<std::string> moduleSpecifier;
    std::optional<std::string> reason;

    bool operator==(const TemplateDefinition&) const = default;
};

struct TemplateContext {
    std::string oid; // the element asked about
    TemplateSourceSite templateSite; // JSON key "template" (a keyword in C++)
    TemplateScope scope;
    std::optional<TemplateDefinition> definition;

    bool operator==(const TemplateContext&) const = default;
};

void fromJson(const Json& json, TemplateSourceSite& site);
Json toJson(const TemplateSourceSite& site);
void fromJson(const Json& json, TemplateScope& scope);
Json toJson(const TemplateScope& scope);
void fromJson(const Json& json, TemplateDefinition& definition);
Json toJson(const TemplateDefinition& definition);
void fromJson(const Json& json, TemplateContext& context);
Json toJson(const TemplateContext& context);

} // namespace plivar
