/*
 * Fills one aggregate with the stores and callbacks that the sidebar's tabs work on, all taken
 * from a single AppState. An action is a lambda that calls an operation of AppState, or of a store
 * or service it asks AppState for at that moment. No action runs here; the work happens when the
 * sidebar invokes a callback. The lambdas hold a plain pointer, so none may be called once the
 * AppState is gone.
 */
#include "Plivar/App/SidebarWiringBuilder.hpp"

#include "Plivar/App/AppState.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"

namespace plivar {

SidebarWiring buildSidebarWiring(AppState& appState)
{
    // Each lambda copies this pointer, so they all act on the same AppState and none of them
    // extends its life.
    AppState* app = &appState;
    return SidebarWiring {
        .windowUIStore = app->windowUIStore(),
        .project = ProjectSidebarWiring {
            .navigationStore = app->navigationStore(),
            .scenarioLabStore = app->scenarioLabStore(),
            .onOpenItem = [app](const ProjectNavigatorItem& item) { app->openProjectNavigatorItem(item); },
            .onOpenResolvedItem = [app](const ProjectNavigatorItem& item, const std::string& relativeLocation) {
                // Same operation as onOpenItem, with the location picked by the caller passed
                // along.
                app->openProjectNavigatorItem(item, relativeLocation);
            },
            .onOpenSavedView = [app](const SavedProjectView& view) { app->openSavedProjectView(view); },
            .onSaveCurrentView = [app] { app->saveCurrentPreviewAsView(); },
            .onApplyScenario = [app](const ScenarioDefinition& scenario) { app->applyScenario(scenario); },
            .onOpenSavedScenarioPreset = [app](const SavedScenarioPreset& preset) {
                app->openSavedScenarioPreset(preset);
            },
        },
        .components = ComponentsSidebarWiring {
            .treeState = app->treeState(),
            .selectionStore = app->selectionStore(),
            .onSelectNode = [app](const std::string& domId) { app->selectFromTree(domId); },
            .onMoveNode = [app](const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                                const std::optional<RuntimeNodeRef>& insertBefore) {
                // The tree supplies only the node, its new parent and an optional sibling; the
                // request's other two optional arguments stay empty and its flag stays false.
                app->handleMoveRequest(source, targetParent, insertBefore, std::nullopt, std::nullopt, false);
            },
            .onInsert = [app](const std::string& tag, const RuntimeNodeRef& parent) {
                app->editingStore().insertElement(tag, parent);
            },
        },
        .designSystem = DesignSystemSidebarWiring {
            .navigationStore = app->navigationStore(),
            // Not a coroutine: the task owns its argument and outlives nothing
            // of the caller's.
            .onLoadGoogleFontCatalog = [app](const DesignToken& token) {
                // Only the token's id is passed on, and the task is returned unawaited, so waiting
                // for the result is up to the caller.
                return app->engineService().googleFontCatalog(token.id);
            },
            .onUpdateToken = [app](const DesignToken& token) { app->updateDesignToken(token); },
        },
        .history = HistorySidebarWiring {
            .editingStore = app->editingStore(),
            .projectSessionStore = app->projectSessionStore(),
            .onUndo = [app] { app->undo(); },
            .onRedo = [app] { app->redo(); },
            .onJumpToCursor = [app](std::int64_t cursor) { app->editingStore().jumpToHistoryCursor(cursor); },
            .onOpenFile = [app](const std::string& path, std::int64_t line, std::int64_t column) {
                app->openProjectFile(path, line, column);
            },
        },
    };
}

} // namespace plivar
