/*
 * Answers, from records passed in by the caller, which layer an edit lands in, how to word that,
 * and which design token could take the edit. `currentLayer` picks the layer, and the summary and
 * detail functions then describe the layer they are given without checking it again.
 * `appendDefinitionNotes` adds to the caller's list, which `dedupeNotes` can reduce to one note
 * per id. Nothing is stored between calls, so consistent wording depends on passing the same
 * context and node throughout.
 */
#include "Plivar/Theme/SelectionPromotionSupport.hpp"

#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

#include <algorithm>
#include <set>

namespace plivar {

namespace {

bool hasRepeatedInstances(const DomTreeNode* node)
{
    // A missing node or a missing count means not repeated, as does a count of 1.
    return node != nullptr && node->instanceCount && *node->instanceCount >= 2;
}

// The last two pieces of a path ("ui/Button.tsx"), or the whole path when it
// has fewer.
std::string shortSourcePath(std::string_view path)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty pieces from doubled, leading or trailing slashes are dropped, so
        // "src//ui/Button.tsx" still gives "ui/Button.tsx".
        if (end > start)
            pieces.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (pieces.size() < 2)
        return std::string(path);
    return std::string(pieces[pieces.size() - 2]) + "/" + std::string(pieces.back());
}

} // namespace

std::optional<std::string> SelectionPromotionSupport::tailwindBaseTokenName(std::string_view raw)
{
    // A bracket anywhere in the value marks a literal, so it is rejected before the slash is
    // looked for.
    if (raw.find('[') != std::string_view::npos || raw == "transparent" || raw == "white" || raw == "black")
        return std::nullopt;
    // The last slash starts the opacity part; a value without one is returned unchanged.
    const std::size_t slash = raw.rfind('/');
    return std::string(slash == std::string_view::npos ? raw : raw.substr(0, slash));
}

std::optional<DesignToken> SelectionPromotionSupport::promotionToken(std::string_view propertyID,
    const std::optional<std::string>& rawTokenValue, const EnginePromotionContext* enginePromotionContext,
    const DesignSystemManifest* designSystemManifest)
{
    if (!rawTokenValue || rawTokenValue->empty())
        return std::nullopt;
    const auto baseName = tailwindBaseTokenName(*rawTokenValue);
    if (!baseName)
        return std::nullopt;
    if (enginePromotionContext != nullptr) {
        const auto& opportunities = enginePromotionContext->tokenOpportunities;
        // The first opportunity that matches both the property and the base name is taken, so one
        // found for "text" never answers for "border".
        const auto opportunity = std::find_if(opportunities.begin(), opportunities.end(), [&](const auto& candidate) {
            return candidate.property == propertyID && candidate.matchedTokenName == *baseName;
        });
        if (opportunity != opportunities.end()) {
            // The engine has indexed the sources: its answer stands, even
            // when the manifest no longer holds that token.
            if (designSystemManifest == nullptr)
                return std::nullopt;
            for (const DesignTokenGroup& group : designSystemManifest->groups) {
                for (const DesignToken& token : group.tokens) {
                    if (token.id == opportunity->tokenId)
                        return token;
                }
            }
            // An engine match whose token id is not in the manifest ends the search; going on to
            // the lookup by name could offer a different token.
            return std::nullopt;
        }
    }
    // Reached only without an engine context or without a matching opportunity in it.
    return ProjectDesignTokenColorSupport::promotionToken(*baseName, designSystemManifest);
}

EditSystemLayer SelectionPromotionSupport::currentLayer(const TemplateContext* templateContext,
    DurableEditScope activeEditScope, const DomTreeNode* selectedNode)
{
    // The definition scope is tested first, so it wins even when the element is also repeated.
    if (activeEditScope == DurableEditScope::definition)
        return EditSystemLayer::definition;
    // Either sign of repetition is enough: the engine's scope kind, or a rendered count of at
    // least 2 on the node. The node can therefore decide when there is no template context.
    if ((templateContext != nullptr && templateContext->scope.kind == "repeated") || hasRepeatedInstances(selectedNode))
        return EditSystemLayer::sharedTemplate;
    return EditSystemLayer::instance;
}

std::string SelectionPromotionSupport::currentLayerSummary(EditSystemLayer layer,
    const TemplateContext* templateContext, const DomTreeNode* selectedNode)
{
    switch (layer) {
    case EditSystemLayer::instance:
        return "Changes currently apply only to this selection.";
    case EditSystemLayer::sharedTemplate:
        // The route is mentioned only when the node's own count proves the repetition; the
        // engine's scope alone gets the general sentence.
        if (hasRepeatedInstances(selectedNode))
            return "This selection already comes from shared repeated output on the current route.";
        return "This selection already comes from shared repeated output.";
    case EditSystemLayer::definition:
        if (templateContext != nullptr && templateContext->definition)
            return "Edits are currently scoped to the shared " + templateContext->definition->symbolName + " definition.";
        return "Edits are currently scoped to the component definition.";
    case EditSystemLayer::designToken:
        return "This edit is already bound to a shared design token.";
    }
    // Every named layer returns inside the switch; this covers a value outside the enumerators.
    return {};
}

std::optional<std::string> SelectionPromotionSupport::currentLayerDetail(EditSystemLayer layer,
    const TemplateContext* templateContext, const DomTreeNode* selectedNode)
{
    switch (layer) {
    case EditSystemLayer::instance:
    case EditSystemLayer::designToken:
        return std::nullopt;
    case EditSystemLayer::sharedTemplate:
        if (hasRepeatedInstances(selectedNode)) {
            // `hasRepeatedInstances` has already established that the node and its count exist,
            // which both dereferences rely on.
            return "Current route: " + std::to_string(*selectedNode->instanceCount)
                + " rendered instances already share this template.";
        }
        if (templateContext == nullptr)
            return std::nullopt;
        // Without a rendered count, the detail is whatever expression summary the template scope
        // carries.
        return templateContext->scope.repeatedExpressionSummary;
    case EditSystemLayer::definition:
        // Each link is tested in turn because the context, its definition and the definition's
        // file can be absent independently.
        if (templateContext != nullptr && templateContext->definition && templateContext->definition->file)
            return "Definition source: " + shortSourcePath(*templateContext->definition->file);
        return std::nullopt;
    }
    return std::nullopt;
}

void SelectionPromotionSupport::appendDefinitionNotes(const TemplateContext& templateContext,
    const EnginePromotionContext* enginePromotionContext, bool canEditDefinition,
    std::vector<EditPromotionNote>& notes)
{
    if (enginePromotionContext != nullptr) {
        for (const EnginePromotionUnsupportedReason& reason : enginePromotionContext->unsupportedReasons) {
            // Engine reasons about other layers have different id prefixes and are left out of
            // these notes.
            if (!reason.id.starts_with("definition."))
                continue;
            // Any tone other than "readOnly" becomes `unsupported`, including one this code does
            // not know.
            notes.push_back({ reason.id, reason.title, reason.detail,
                reason.tone == "readOnly" ? EditPromotionNote::Tone::readOnly : EditPromotionNote::Tone::unsupported });
        }
    }
    const auto& definition = templateContext.definition;
    // This note is added even if the engine already gave one with the same id. Since the engine's
    // notes come first, `dedupeNotes` would keep the engine's wording.
    if (definition && definition->kind == "external") {
        notes.push_back({ "definition.external", "Definition promotion unavailable",
            definition->reason.value_or("This component definition resolves outside the local project."),
            EditPromotionNote::Tone::readOnly });
        // Returning here keeps the ambiguity note below from being added to a more specific
        // answer.
        return;
    }
    if (definition && definition->kind == "unresolved") {
        notes.push_back({ "definition.unresolved", "Definition promotion unavailable",
            definition->reason.value_or("Plivar could not resolve a precise local definition root for this selection."),
            EditPromotionNote::Tone::unsupported });
        return;
    }
    // `canEditDefinition` matters only in this case: an editable definition silences the ambiguity
    // note, but not the external or unresolved ones.
    if (templateContext.scope.kind == "ambiguous" && !canEditDefinition) {
        notes.push_back({ "definition.ambiguous", "System boundary is ambiguous",
            templateContext.scope.reason.value_or(
                "Plivar could not prove a reusable definition boundary for this selection yet."),
            EditPromotionNote::Tone::unsupported });
    }
}

EditBlastRadius SelectionPromotionSupport::definitionBlastRadius(std::string_view symbolName,
    std::optional<std::int64_t> currentRouteInstanceCount, std::optional<std::int64_t> projectUsageCount)
{
    const std::string symbol(symbolName);
    // A count of 0 or 1 is treated like a missing one: it is neither worded nor returned in the
    // result. With 3 instances and 12 uses of Button, the text names both numbers and the result
    // carries 3.
    if (currentRouteInstanceCount && *currentRouteInstanceCount > 1) {
        const std::string count = std::to_string(*currentRouteInstanceCount);
        if (projectUsageCount) {
            return { currentRouteInstanceCount,
                "Current route: " + count + " rendered instances already share this pattern. Project: "
                    + std::to_string(*projectUsageCount) + " indexed uses resolve to " + symbol + "." };
        }
        return { currentRouteInstanceCount,
            "Current route: " + count + " rendered instances are already sharing this pattern." };
    }
    // The project count appears only in the text; the count field stays empty because it stands
    // for instances on the current route.
    if (projectUsageCount)
        return { std::nullopt, "Project: " + std::to_string(*projectUsageCount) + " indexed uses resolve to " + symbol + "." };
    return { std::nullopt, "Future edits can go through the local " + symbol + " definition." };
}

std::vector<EditPromotionNote> SelectionPromotionSupport::dedupeNotes(const std::vector<EditPromotionNote>& notes)
{
    std::vector<EditPromotionNote> result;
    std::set<std::string> seen;
    for (const EditPromotionNote& note : notes) {
        // `insert` reports true only for an id not seen before, so order is kept and a later note
        // with the same id is dropped even if its text differs.
        if (seen.insert(note.id).second)
            result.push_back(note);
    }
    return result;
}

} // namespace plivar
