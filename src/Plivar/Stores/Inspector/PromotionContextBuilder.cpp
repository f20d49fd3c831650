/*
 * Builds the card that tells which layer an edit lands on and whether it can be moved to the
 * shared definition. It combines the snapshot's resolved template context, the engine's promotion
 * context and the selected tree node, and each of these may be absent. The opportunity and notes
 * are collected first, because the decision to show a card at all depends on whether an
 * opportunity was found. The inspector model calls it for answered and for predicted contexts
 * alike.
 */
#include "Plivar/Stores/Inspector/PromotionContextBuilder.hpp"

#include "Plivar/Stores/Inspector/InspectorPanelModel.hpp"
#include "Plivar/Theme/SelectionPromotionSupport.hpp"

#include <vector>

namespace plivar {

namespace {

// The parts are views into `path`, so its characters must outlive the result.
std::vector<std::string_view> pathParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        // Leading, doubled and trailing slashes give empty parts, which are dropped:
        // `/src//Card.tsx` yields `src` and `Card.tsx`.
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

std::string lastTwoPathComponents(std::string_view path)
{
    const std::vector<std::string_view> parts = pathParts(path);
    // The size check prevents the unsigned subtraction from wrapping on a one-part path.
    // `src/ui/Card.tsx` has three parts, so it starts at 1 and gives `ui/Card.tsx`; `Card.tsx`
    // stays whole.
    const std::size_t first = parts.size() > 2 ? parts.size() - 2 : 0;
    std::string result;
    for (std::size_t index = first; index < parts.size(); ++index) {
        if (index > first)
            result += '/';
        result += parts[index];
    }
    return result;
}

std::optional<EditPromotionContext> buildPromotionContext(const InspectorSnapshot& snapshot,
    DurableEditScope activeEditScope, bool canEditDefinition, const DomTreeNode* selectedNode)
{
    const TemplateContext* templateContext = InspectorPanelModel::resolvedTemplateContext(snapshot);
    const EnginePromotionContext* engineContext = snapshot.promotionContext ? &*snapshot.promotionContext : nullptr;
    const EngineDefinitionPromotionOpportunity* engineDefinition
        = engineContext && engineContext->definitionOpportunity ? &*engineContext->definitionOpportunity : nullptr;

    std::vector<EditPromotionOpportunity> opportunities;
    std::vector<EditPromotionNote> notes;
    if (templateContext) {
        const std::optional<TemplateDefinition>& definition = templateContext->definition;
        // Offered only in template scope, since in definition scope the edit already goes there.
        // The caller's flag decides editability because a predicted definition has no file to
        // judge by.
        if (activeEditScope == DurableEditScope::template_ && canEditDefinition && definition
            && definition->kind == "local") {
            EditPromotionOpportunity opportunity;
            opportunity.id = "definition";
            opportunity.targetLayer = EditSystemLayer::definition;
            opportunity.title = "Shared Definition";
            opportunity.summary
                = "Route this edit through " + definition->symbolName + " so every use stays in sync.";
            opportunity.status = EditPromotionOpportunityStatus::ready;
            opportunity.blastRadius = SelectionPromotionSupport::definitionBlastRadius(definition->symbolName,
                selectedNode ? selectedNode->instanceCount : std::nullopt,
                engineDefinition ? engineDefinition->projectUsageCount : std::nullopt);
            // The engine's file takes precedence over the template context's. When neither is
            // known, as for a predicted definition, the detail is left unset.
            std::optional<std::string> sourcePath;
            if (engineDefinition && engineDefinition->file)
                sourcePath = engineDefinition->file;
            else
                sourcePath = definition->file;
            if (sourcePath)
                opportunity.detail = "Definition source: " + lastTwoPathComponents(*sourcePath);
            opportunity.action = EditPromotionAction::switchToDefinition();
            opportunities.push_back(std::move(opportunity));
        }
        // Runs even when no opportunity was added, so the notes do not depend on the scope or on
        // the definition being editable.
        SelectionPromotionSupport::appendDefinitionNotes(*templateContext, engineContext, canEditDefinition, notes);
    }

    const EditSystemLayer layer = SelectionPromotionSupport::currentLayer(templateContext, activeEditScope, selectedNode);
    // An instance-layer element with nothing to offer gets no card, and any notes gathered above
    // are dropped with it. Other layers get one even without an opportunity.
    if (layer == EditSystemLayer::instance && opportunities.empty())
        return std::nullopt;

    EditPromotionContext context;
    context.currentLayer = layer;
    context.currentLayerSummary = SelectionPromotionSupport::currentLayerSummary(layer, templateContext, selectedNode);
    context.currentLayerDetail = SelectionPromotionSupport::currentLayerDetail(layer, templateContext, selectedNode);
    context.opportunities = std::move(opportunities);
    context.notes = SelectionPromotionSupport::dedupeNotes(notes);
    return context;
}

} // namespace plivar
