#pragma once
// The edit-scope bar at the very top of the inspector: a "Scope" section with
// the segmented picker "Editing Scope" ("Instance" | "Definition",
// identifier "plivar.inspector.scope.picker"). It draws nothing and takes no
// space unless the definition can be edited. It keeps no scope: a pick calls
// `onEditScopeChanged` once and the bar goes on showing the scope it was
// last given, until the owner calls `update` with the scope the selection
// store adopted.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/TemplateContext.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"
#include "Plivar/Views/Inspector/InspectorSegmentedPicker.hpp"

#include <functional>
#include <optional>
#include <string>

namespace plivar {

class SelectionScopeBar : public InspectorSection {
public:
    // `context` and `selectedNode` are carried for the owner; nothing shown
    // depends on them.
    SelectionScopeBar(TemplateContext context, std::optional<DomTreeNode> selectedNode,
        DurableEditScope activeEditScope, bool canEditDefinition, const std::string& definitionNote,
        std::function<void(DurableEditScope)> onEditScopeChanged);

    // `definitionNote` (what cannot be edited in Definition scope, see
    // `SelectionScopeBarPresentation::definitionNote`) shows under the picker
    // and as the Definition segment's tooltip; empty hides both.
    void update(DurableEditScope activeEditScope, bool canEditDefinition, const std::string& definitionNote);

    InspectorSegmentedPicker& picker() { return *picker_; }

private:
    TemplateContext context_;
    std::optional<DomTreeNode> selectedNode_;
    std::function<void(DurableEditScope)> onEditScopeChanged_;
    InspectorSegmentedPicker* picker_ = nullptr;
};

} // namespace plivar
