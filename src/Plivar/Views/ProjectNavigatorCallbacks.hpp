#pragma once
// What the project navigator hands to its host. The main window connects
// them to the root object:
//   onOpenItem                 AppState::openProjectNavigatorItem(item, none)
//   onOpenResolvedItem         AppState::openProjectNavigatorItem(item, location)
//   onOpenSavedView            AppState::openSavedProjectView(view)
//   onSaveCurrentView          records "navigation.saved-view.create" ("Saved current
//                              preview as a bookmarked view"), then
//                              NavigationStore::saveCurrentPreviewAsView() without a title
//   onApplyScenario            AppState::applyScenario(scenario, none)
//   onOpenSavedScenarioPreset  AppState::openSavedScenarioPreset(preset)
// The navigator itself changes the navigation store only for the filter,
// pins, bookmarks' rename, order, copies and deletion, and route values.

#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"

#include <functional>
#include <string>

namespace plivar {

struct ProjectNavigatorCallbacks {
    std::function<void(const ProjectNavigatorItem&)> onOpenItem;
    std::function<void(const ProjectNavigatorItem&, const std::string& relativeLocation)> onOpenResolvedItem;
    std::function<void(const SavedProjectView&)> onOpenSavedView;
    std::function<void()> onSaveCurrentView;
    std::function<void(const ScenarioDefinition&)> onApplyScenario;
    std::function<void(const SavedScenarioPreset&)> onOpenSavedScenarioPreset;
};

} // namespace plivar
