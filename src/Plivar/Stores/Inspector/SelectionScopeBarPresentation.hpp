#pragma once
// The edit-scope bar at the top of the inspector: a "Scope" section with one
// segmented picker, "Editing Scope", between "Instance" (`template`) and
// "Definition" (`definition`). It shows anything only when the selection's
// definition can be edited; its look depends on nothing else but the scope in
// force. It keeps no scope of its own: a pick is reported, and the bar shows
// whatever scope it is given next (the selection store may refuse).

#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/EnginePromotionContext.hpp"
#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct SelectionScopeBarPresentation {
    static constexpr const char* kSectionTitle = "Scope";
    static constexpr const char* kPickerTitle = "Editing Scope";
    static constexpr const char* kPickerIdentifier = "plivar.inspector.scope.picker";

    // Empty (no space taken) unless the definition can be edited.
    static bool isShown(bool canEditDefinition) { return canEditDefinition; }

    // The segments, left to right: value is the scope's raw value.
    static std::vector<InspectorOptionChoice> segments();

    // Said under the picker, before Definition is picked, when the engine
    // found the definition's class list computed ("definition.root-class"):
    // "Definition styling is read-only: " and the engine's reason. Empty
    // otherwise, and without a context.
    static std::string definitionNote(const EnginePromotionContext* context);

    // The scope of a segment value; none for any other text.
    static std::optional<DurableEditScope> scope(const std::string& segmentValue);
    static std::string segmentValue(DurableEditScope scope);
};

} // namespace plivar
