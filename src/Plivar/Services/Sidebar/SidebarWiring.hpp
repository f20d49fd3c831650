#pragma once
// Everything the main window hands to the views of its sidebar tabs: the
// stores each tab reads and the actions that connect it to the root object.
// One struct per tab; the application builds them once from its root object
// (`buildSidebarWiring`, beside the root object) and every tab view is
// created from its part. Each action goes straight to the operation that
// carries it out and records what that operation records; a view never
// reaches the root object any other way.
//
// The stores must outlive every view made from the wiring. Every action is
// called on the main loop and returns at once, except the Google Fonts
// catalogue, which the caller awaits.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/GoogleFontCatalog.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "Support/Async.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plivar {

class EditingStore;
class NavigationStore;
class ProjectSessionStore;
class ScenarioLabStore;
class SelectionStore;
class TreeState;
class WindowUIStore;

struct ProjectSidebarWiring {
    // Read and changed by the navigator itself only for the filter, pins,
    // bookmarks' rename, order, copies and deletion, and route values; read
    // and observed for everything else.
    NavigationStore& navigationStore;
    ScenarioLabStore& scenarioLabStore;
    std::function<void(const ProjectNavigatorItem&)> onOpenItem;
    // The item opened at a relative location (a parameterised route filled in).
    std::function<void(const ProjectNavigatorItem&, const std::string& relativeLocation)> onOpenResolvedItem;
    std::function<void(const SavedProjectView&)> onOpenSavedView;
    // Bookmarks the location the preview shows.
    std::function<void()> onSaveCurrentView;
    std::function<void(const ScenarioDefinition&)> onApplyScenario;
    std::function<void(const SavedScenarioPreset&)> onOpenSavedScenarioPreset;
};

struct ComponentsSidebarWiring {
    TreeState& treeState;
    // Read for the selected DOM id; observed for its changes.
    SelectionStore& selectionStore;
    std::function<void(const std::string& domId)> onSelectNode;
    // The moved element, its new parent and the element to insert it before
    // (none: append as the last child).
    std::function<void(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                       const std::optional<RuntimeNodeRef>& insertBefore)> onMoveNode;
    // A new, empty element of `tag` as the parent's last child.
    std::function<void(const std::string& tag, const RuntimeNodeRef& parent)> onInsert;
};

struct DesignSystemSidebarWiring {
    // Read for the manifest, its load state, the save states and the
    // highlighted token, and observed for their changes; a row stores the
    // value being edited here before it calls `onUpdateToken`.
    NavigationStore& navigationStore;
    // The engine's catalogue for the token; its errors reach the caller
    // unchanged.
    std::function<Task<GoogleFontCatalog>(const DesignToken&)> onLoadGoogleFontCatalog;
    std::function<void(const DesignToken&)> onUpdateToken;
};

struct HistorySidebarWiring {
    // Read for the session history, whether an undo, redo or jump is under
    // way, and the project folder; observed for their changes.
    EditingStore& editingStore;
    ProjectSessionStore& projectSessionStore;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
    // 0 is the start of the session, n the state after the n-th checkpoint.
    std::function<void(std::int64_t cursor)> onJumpToCursor;
    // Opens a changed file in the user's editor at a 1-based line and
    // column; a relative path is the project's. Paths that leave the project
    // folder open nothing.
    std::function<void(const std::string& path, std::int64_t line, std::int64_t column)> onOpenFile;
};

struct SidebarWiring {
    // Its `sidebarSection` picks the tab shown.
    WindowUIStore& windowUIStore;
    ProjectSidebarWiring project;
    ComponentsSidebarWiring components;
    DesignSystemSidebarWiring designSystem;
    HistorySidebarWiring history;
};

} // namespace plivar
