/*
 * Reads and writes the engine's template-context answer as JSON. The context's own pair of
 * functions handles the outer object and leaves the site, scope and definition to the overloads
 * for those types, so each level states its own required and optional keys. Every fromJson and its
 * toJson use the same key names and must be changed together, or a written value can't be read
 * back.
 */
#include "Plivar/Models/TemplateContext.hpp"

namespace plivar {

void fromJson(const Json& json, TemplateSourceSite& site)
{
    ObjectReader reader(json);
    site.oid = reader.required<std::string>("oid");
    site.file = reader.required<std::string>("file");
    // Line and column are required here, so the zeros the struct starts with don't stand in for a
    // missing position.
    site.line = reader.required<std::int64_t>("line");
    site.col = reader.required<std::int64_t>("col");
    site.component = reader.required<std::string>("component");
}

Json toJson(const TemplateSourceSite& site)
{
    return ObjectWriter()
        .set("oid", site.oid)
        .set("file", site.file)
        .set("line", site.line)
        .set("col", site.col)
        .set("component", site.component)
        .take();
}

void fromJson(const Json& json, TemplateScope& scope)
{
    ObjectReader reader(json);
    // Kind is taken as free text without a check against known values, so a new kind from the
    // engine still decodes.
    scope.kind = reader.required<std::string>("kind");
    scope.repeatedExpressionSummary = reader.optional<std::string>("repeatedExpressionSummary");
    scope.reason = reader.optional<std::string>("reason");
}

Json toJson(const TemplateScope& scope)
{
    return ObjectWriter()
        .set("kind", scope.kind)
        .set("repeatedExpressionSummary", scope.repeatedExpressionSummary)
        .set("reason", scope.reason)
        .take();
}

void fromJson(const Json& json, TemplateDefinition& definition)
{
    ObjectReader reader(json);
    definition.kind = reader.required<std::string>("kind");
    definition.resolution = reader.optional<std::string>("resolution");
    definition.symbolName = reader.required<std::string>("symbolName");
    // An external or unresolved definition may have no place in the project, so file, line and col
    // are optional one by one; a reader must test all three before using the position.
    definition.file = reader.optional<std::string>("file");
    definition.line = reader.optional<std::int64_t>("line");
    definition.col = reader.optional<std::int64_t>("col");
    definition.rootOid = reader.optional<std::string>("rootOid");
    definition.rootLine = reader.optional<std::int64_t>("rootLine");
    definition.rootCol = reader.optional<std::int64_t>("rootCol");
    definition.moduleSpecifier = reader.optional<std::string>("moduleSpecifier");
    definition.reason = reader.optional<std::string>("reason");
}

Json toJson(const TemplateDefinition& definition)
{
    return ObjectWriter()
        .set("kind", definition.kind)
        .set("resolution", definition.resolution)
        .set("symbolName", definition.symbolName)
        .set("file", definition.file)
        .set("line", definition.line)
        .set("col", definition.col)
        .set("rootOid", definition.rootOid)
        .set("rootLine", definition.rootLine)
        .set("rootCol", definition.rootCol)
        .set("moduleSpecifier", definition.moduleSpecifier)
        .set("reason", definition.reason)
        .take();
}

void fromJson(const Json& json, TemplateContext& context)
{
    ObjectReader reader(json);
    context.oid = reader.required<std::string>("oid");
    context.templateSite = reader.required<TemplateSourceSite>("template");
    context.scope = reader.required<TemplateScope>("scope");
    // The only part that may be absent; when it is present, its own required keys, kind and
    // symbolName, still apply.
    context.definition = reader.optional<TemplateDefinition>("definition");
}

Json toJson(const TemplateContext& context)
{
    return ObjectWriter()
        .set("oid", context.oid)
        .set("template", context.templateSite)
        .set("scope", context.scope)
        .set("definition", context.definition)
        .take();
}

} // namespace plivar
