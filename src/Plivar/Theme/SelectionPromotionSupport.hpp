#pragma once
// Rules and wording with which the inspector explains where the current edit
// of the selected element lands (`EditSystemLayer`: this instance, a shared
// repeated template, the component definition, a design token), why a wider
// layer is not available, how far a definition edit would reach, and which
// design token a colour edit could be promoted to.
//
// The inspector panel assembles its EditPromotionContext from these answers;
// the colour, border and ring editors call `promotionToken`. Optional records
// are passed as pointers, null when absent. All operations are pure.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/EditPromotionContext.hpp"
#include "Plivar/Models/EnginePromotionContext.hpp"
#include "Plivar/Models/TemplateContext.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct SelectionPromotionSupport {
    // The design token an edit of a colour utility could be written to.
    // `propertyID` is "background", "text", "border" or "ring"; `rawTokenValue`
    // is the utility's value without its prefix ("blue-500/40"). A matching
    // engine opportunity decides alone; otherwise the token is found by name.
    static std::optional<DesignToken> promotionToken(std::string_view propertyID,
        const std::optional<std::string>& rawTokenValue, const EnginePromotionContext* enginePromotionContext,
        const DesignSystemManifest* designSystemManifest);

    // Never `designToken`: that layer is only reached through a token edit.
    // The shared template when the engine says the source site is repeated
    // or the page renders it more than once (`selectedNode`'s instances):
    // an edit of the site changes every one of them.
    static EditSystemLayer currentLayer(const TemplateContext* templateContext, DurableEditScope activeEditScope,
        const DomTreeNode* selectedNode = nullptr);

    static std::string currentLayerSummary(EditSystemLayer layer, const TemplateContext* templateContext,
        const DomTreeNode* selectedNode);

    static std::optional<std::string> currentLayerDetail(EditSystemLayer layer,
        const TemplateContext* templateContext, const DomTreeNode* selectedNode);

    // Appends the notes on why the definition layer is unavailable: the
    // engine's "definition." reasons first, then at most one of our own.
    static void appendDefinitionNotes(const TemplateContext& templateContext,
        const EnginePromotionContext* enginePromotionContext, bool canEditDefinition,
        std::vector<EditPromotionNote>& notes);

    static EditBlastRadius definitionBlastRadius(std::string_view symbolName,
        std::optional<std::int64_t> currentRouteInstanceCount, std::optional<std::int64_t> projectUsageCount);

    // The notes in order, each id kept at its first occurrence only.
    static std::vector<EditPromotionNote> dedupeNotes(const std::vector<EditPromotionNote>& notes);

    // "blue-500/40" → "blue-500"; none for a bracketed literal or for
    // transparent, white and black, which no token can stand for.
    static std::optional<std::string> tailwindBaseTokenName(std::string_view raw);
};

} // namespace plivar
