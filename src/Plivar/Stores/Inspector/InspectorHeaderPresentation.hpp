#pragma once
// The texts of the inspector's "Selection" header: what kind of element is
// selected, where durable class edits land, its tag, and the source position
// being edited. Derived from the displayed element, the panel's source
// target (the definition's position in definition scope, else the
// instance's), the edit scope and the template context. Pure.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Plivar/Models/TemplateContext.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct InspectorHeaderPresentation {
    static constexpr const char* kTitle = "Selection";
    static constexpr const char* kElementIdentifier = "plivar.inspector.selection.element";
    static constexpr const char* kScopeIdentifier = "plivar.inspector.selection.editing";
    static constexpr const char* kTagIdentifier = "plivar.inspector.selection.tag";
    static constexpr const char* kSourceIdentifier = "plivar.inspector.selection.source";

    std::string elementValue; // friendly name of the tag
    std::string scopeValue;
    std::string tagValue;
    std::string sourceValue; // "app/page.tsx:12" or "Locating…"
    // A position is shown: truncate the source in the middle (else at the tail).
    bool sourceTruncatesInMiddle = false;

    static InspectorHeaderPresentation make(const SelectedElementInfo& element,
        const std::optional<SourceLocationTarget>& currentSourceTarget, DurableEditScope activeEditScope,
        const TemplateContext* templateContext, const DomTreeNode* selectedNode = nullptr);

    // The last two parts of a path of three parts or more ("app/page.tsx");
    // a shorter path exactly as given.
    static std::string shortenedFile(std::string_view file);
    // "file:line" when the shortened file is non-empty and the line is above
    // 0, else "Locating…".
    static std::string sourceDisplayValue(std::string_view file, std::int64_t line);
    // What an edit will change: "Definition", "Shared on Route" (template
    // scope, and the site is repeated or the page renders it more than once;
    // see SelectionPromotionSupport::currentLayer) or "Local".
    static std::string scopeDisplayValue(DurableEditScope activeEditScope, const TemplateContext* templateContext,
        const DomTreeNode* selectedNode = nullptr);

    bool operator==(const InspectorHeaderPresentation&) const = default;
};

} // namespace plivar
