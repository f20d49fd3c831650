#pragma once
// The promotion card's picture of the selected instance: which layer the next
// class edit lands in, its summary and detail, the offer to route edits
// through the local component definition ("Shared Definition"), and the notes
// on why that is not available.
//
// `buildPromotionContext` joins the displayed snapshot's template context
// (only when resolved) and the engine's promotion answer with the active edit
// scope. It returns none for the common case, a plain instance edit with
// nothing to offer; the panel then shows no card. Design-token offers are
// not built here (the colour sections use the engine's token opportunities).
// Pure.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/EditPromotionContext.hpp"
#include "Plivar/Stores/InspectorStore.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

// `selectedNode` may be null; its `instanceCount` feeds the blast radius.
std::optional<EditPromotionContext> buildPromotionContext(const InspectorSnapshot& snapshot,
    DurableEditScope activeEditScope, bool canEditDefinition, const DomTreeNode* selectedNode);

// The last two non-empty "/"-separated parts of `path` joined by "/" (all of
// them when fewer): "src/components/ui/Button.tsx" → "ui/Button.tsx",
// "/abs/path/to/Card.tsx" → "to/Card.tsx".
std::string lastTwoPathComponents(std::string_view path);

} // namespace plivar
