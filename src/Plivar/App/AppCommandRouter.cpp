/*
 * Turns a menu, shortcut or button command into calls on the root object and its stores, adding
 * the dialogs and checks around them. Plain commands pass straight through. Those that wait for an
 * answer run as coroutines held by a `TaskHandle` member, so the command itself returns at once
 * and the rest runs when the dialog closes. An open first asks whether another is under way, then
 * normalizes the path and checks the folder before it hands the path to `AppState::openProject`.
 * Titles and enabled states are read afresh from the stores by `commandStates`, so there is no
 * copy to keep in step.
 */
#include "Plivar/App/AppCommandRouter.hpp"

#include "Plivar/App/AppState.hpp"
#include "Plivar/Interfaces/DialogPresenting.hpp"
#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Stores/AppUpdateStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

namespace plivar {

AppCommandRouter::AppCommandRouter(AppState& appState, DialogPresenting& dialogPresenter)
    : appState_(appState), dialogPresenter_(dialogPresenter)
{
}

AppCommandRouter::~AppCommandRouter() = default;

AppCommandRouter::CommandStates AppCommandRouter::commandStates(const AppUpdateStore* updates) const
{
    const auto& windowUI = appState_.windowUIStore();
    const auto& selection = appState_.selectionStore();
    CommandStates states;
    states.canOpenProject = !appState_.isOpeningProject();
    states.recentProjects = appState_.projectSessionStore().recentProjects();
    states.canCheckForUpdates = updates && updates->canCheckForUpdates();
    states.undoTitle = appState_.undoTitle();
    states.canUndo = appState_.canUndo();
    states.redoTitle = appState_.redoTitle();
    states.canRedo = appState_.canRedo();
    states.canEditText = windowUI.isEditMode() && selection.selectedDomId().has_value();
    states.canDeselect = selection.selectedDomId().has_value();
    // Each title names what the command would do next, so the present state picks the opposite
    // word: a visible sidebar gives "Hide Sidebar", edit mode gives "Enter Interactive Mode".
    states.sidebarTitle = windowUI.isSidebarVisible() ? "Hide Sidebar" : "Show Sidebar";
    states.inspectorTitle = windowUI.showInspector() ? "Hide Inspector" : "Show Inspector";
    states.modeTitle = windowUI.isEditMode() ? "Enter Interactive Mode" : "Enter Edit Mode";
    states.isStatusBarVisible = windowUI.isStatusBarVisible();
    states.isFullScreen = windowUI.isFullScreenWindow();
    return states;
}

bool AppCommandRouter::isSomethingShown() const
{
    return appState_.projectSessionStore().projectDir().has_value() || appState_.previewURL().has_value();
}

void AppCommandRouter::presentError(const std::string& message)
{
    // The alert has its own handle: `chooseAndOpenProject` calls this while it runs under
    // `chooseTask_` and then ends, and the alert has to stay up after it.
    alertTask_.start(dialogPresenter_.presentError(message));
}

// -- File ----------------------------------------------------------------------------

void AppCommandRouter::openProject()
{
    if (appState_.isOpeningProject())
        return;
    chooseTask_.start(chooseAndOpenProject());
}

Task<void> AppCommandRouter::chooseAndOpenProject()
{
    auto choose = dialogPresenter_.chooseProjectDirectory(chooseFolderMessage);
    const auto folder = co_await std::move(choose);
    // No folder means the dialog was dismissed; the command ends without a message.
    if (!folder)
        co_return;
    const auto path = AppState::normalizedProjectPath(*folder);
    // With nothing on screen a bad folder goes on to `openProject`, whose task runs the same check
    // again and reports it there.
    if (auto error = AppState::preflightProjectOpenError(path); error && isSomethingShown()) {
        presentError(error->errorDescription());
        co_return;
    }
    appState_.openProject(path);
}

void AppCommandRouter::openRecentProject(const std::string& rawPath)
{
    if (appState_.isOpeningProject())
        return;
    const auto path = AppState::normalizedProjectPath(rawPath);
    const auto error = AppState::preflightProjectOpenError(path);
    // This kind covers a path that is missing, is not a folder or cannot be listed. A folder that
    // is merely no Next.js app has another kind and keeps its place among the recent projects.
    if (error && error->kind() == StartupError::Kind::projectFolderUnavailable) {
        appState_.projectSessionStore().removeRecentProject(path);
        presentError(error->errorDescription());
        return;
    }
    if (error && isSomethingShown()) {
        presentError(error->errorDescription());
        return;
    }
    appState_.openProject(path);
}

void AppCommandRouter::retryOpenProject()
{
    if (appState_.isOpeningProject())
        return;
    auto& session = appState_.projectSessionStore();
    session.setStartupError(std::nullopt);
    if (const auto folder = session.projectDir())
        appState_.openProject(*folder);
}

void AppCommandRouter::clearRecentProjects()
{
    auto& session = appState_.projectSessionStore();
    session.setRecentProjects({});
    session.preferencesStore()->saveRecentProjects({});
}

void AppCommandRouter::save()
{
    appState_.saveNow();
}

void AppCommandRouter::closeProjectOrWindow()
{
    // An open that failed after its folder was set leaves that folder in the session, so the first
    // Close leaves the error screen and a second one closes the window.
    if (appState_.projectSessionStore().projectDir()) {
        appState_.closeProjectFromCommand();
        return;
    }
    // An unset handler is empty, and calling an empty `std::function` throws.
    if (closeWindow_)
        closeWindow_();
}

void AppCommandRouter::setCloseWindowHandler(std::function<void()> closeWindow)
{
    closeWindow_ = std::move(closeWindow);
}

// -- Edit ----------------------------------------------------------------------------

void AppCommandRouter::undo()
{
    appState_.undo();
}

void AppCommandRouter::redo()
{
    appState_.redo();
}

void AppCommandRouter::editText()
{
    // A second request would close the open editor and throw its typing away.
    if (!commandStates().canEditText || appState_.refuseWhileEditingCanvasText("edit-text"))
        return;
    // No old text is given here; a request from the page passes on the text it reported.
    appState_.requestCanvasTextEditing(std::nullopt);
}

void AppCommandRouter::copy()
{
    if (!appState_.refuseWhileEditingCanvasText("copy"))
        appState_.editingStore().copySelectedElement();
}

void AppCommandRouter::paste()
{
    if (!appState_.refuseWhileEditingCanvasText("paste"))
        appState_.editingStore().pasteElement();
}

void AppCommandRouter::deselect()
{
    if (commandStates().canDeselect)
        appState_.editingStore().deselect();
}

void AppCommandRouter::deleteSelection()
{
    if (!appState_.refuseWhileEditingCanvasText("delete"))
        deleteTask_.start(deleteSelectionAfterConfirming());
}

Task<void> AppCommandRouter::deleteSelectionAfterConfirming()
{
    // Taken by value, because the store's own id can change during the question and the comparison
    // after it needs the old one. Asked about element A with B selected at the answer, nothing is
    // deleted.
    const auto domId = appState_.selectionStore().selectedDomId();
    auto confirm = confirmDeleteSelectionIfNeeded();
    const bool proceed = co_await std::move(confirm);
    // The question is modal, but the page may change the selection while it
    // is open; only the element the user was asked about is deleted.
    if (!proceed || appState_.selectionStore().selectedDomId() != domId)
        co_return;
    appState_.editingStore().deleteSelectedElement();
}

Task<bool> AppCommandRouter::confirmDeleteSelectionIfNeeded()
{
    const auto domId = appState_.selectionStore().selectedDomId();
    if (!domId)
        co_return true;
    const auto* node = appState_.treeState().nodeForDomId(*domId);
    if (!node || node->children.empty())
        co_return true;
    auto ask = dialogPresenter_.confirm(deleteContainerTitle, deleteContainerMessage, "Delete");
    co_return co_await std::move(ask);
}

void AppCommandRouter::presentPendingEditErrorIfNeeded()
{
    auto& editing = appState_.editingStore();
    // A copy, because the store's error is cleared below before this text goes to the alert.
    const auto error = editing.editError();
    if (!error)
        return;
    ChaosDiagnosticsLogger::shared().record("edit.error", *error);
    // Cleared before the alert is up: the alert waits for the user, and the
    // error must be shown once however often the window asks meanwhile.
    editing.setEditError(std::nullopt);
    editErrorTask_.start(dialogPresenter_.presentError(*error));
}

// -- View ----------------------------------------------------------------------------

void AppCommandRouter::toggleSidebar()
{
    appState_.windowUIStore().toggleSidebar();
}

void AppCommandRouter::toggleInspector()
{
    auto& windowUI = appState_.windowUIStore();
    windowUI.setShowInspector(!windowUI.showInspector());
}

void AppCommandRouter::toggleMode()
{
    // `setMode` takes whether to go interactive, so handing it the present edit-mode flag flips
    // the mode: in edit mode it receives true and enters interactive mode.
    appState_.setMode(appState_.windowUIStore().isEditMode());
}

void AppCommandRouter::setStatusBarVisible(bool visible)
{
    appState_.windowUIStore().setStatusBarVisible(visible);
}

} // namespace plivar
