#pragma once
// The user's commands between the menus, the keyboard shortcuts and the main
// window's buttons on one side and the root object on the other. It adds
// what a command needs around the root object's operations: the folder
// dialog, the folder check before an open and where its failure is shown,
// the handling of a recent project that has gone, the alert for a pending
// edit error and the question before a container is deleted.
//
// Where a failed folder check is shown: while a project or a preview is on
// screen, in an alert, and the shown project stays; with nothing shown the
// folder is opened anyway and the open itself puts the failure on the
// startup error screen. A recent project whose folder has gone is dropped
// from the recent projects and reported in the alert in either case.
//
// Opening (Open…, a recent project, Retry) does nothing while an open is
// under way; `commandStates` reports the same, so the menus disable them.
//
// While the canvas's inline text editor is open or opening, Edit Text, Copy,
// Paste, Delete, Undo and Redo do nothing, whichever control sent them: the
// keys meant for the editor must not act on the element it edits.
//
// One router per root object, created by it on first use; it keeps no state
// between commands beyond the tasks of the dialogs it is showing, which end
// with it. Main loop only.

#include "Support/Async.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class AppState;
class AppUpdateStore;
class DialogPresenting;

class AppCommandRouter {
public:
    // Every title and enabled state of the commands, read from the stores at
    // one moment. Commands not listed here are always enabled.
    struct CommandStates {
        // Open…, the recent projects and Retry.
        bool canOpenProject = true;
        // The "Open Recent" items, most recent first.
        std::vector<std::string> recentProjects;
        bool canCheckForUpdates = false;
        std::string undoTitle = "Undo";
        bool canUndo = false;
        std::string redoTitle = "Redo";
        bool canRedo = false;
        bool canEditText = false;
        bool canDeselect = false;
        std::string sidebarTitle = "Hide Sidebar";
        std::string inspectorTitle = "Hide Inspector";
        std::string modeTitle = "Enter Interactive Mode";
        bool isStatusBarVisible = false;
        bool isFullScreen = false;

        bool operator==(const CommandStates&) const = default;
    };

    static constexpr const char* chooseFolderMessage = "Select a supported local Next.js app folder";
    static constexpr const char* deleteContainerTitle = "Delete Container";
    static constexpr const char* deleteContainerMessage =
        "This will delete the container and all its contents. This action can be undone.";

    // Both must outlive the router (the root object owns it).
    AppCommandRouter(AppState& appState, DialogPresenting& dialogPresenter);
    ~AppCommandRouter();
    AppCommandRouter(const AppCommandRouter&) = delete;
    AppCommandRouter& operator=(const AppCommandRouter&) = delete;

    // The one place that decides titles and enabled states. `updates` is the
    // application's update store; none counts as unable to check.
    CommandStates commandStates(const AppUpdateStore* updates = nullptr) const;

    // A project or a preview is on screen.
    bool isSomethingShown() const;

    // -- File ------------------------------------------------------------------

    // Asks for a folder, checks it and opens it.
    void openProject();
    // Checks a recent folder (dropping it when it has gone) and opens it.
    void openRecentProject(const std::string& path);
    // Clears the startup error and opens the session's folder again, if any.
    void retryOpenProject();
    // Empties the recent projects and their stored list; an open project stays.
    void clearRecentProjects();
    // Saves the queued edits now.
    void save();
    // Closes the open project, else the application's window.
    void closeProjectOrWindow();
    // What closing the window means; the application sets it (nothing until then).
    void setCloseWindowHandler(std::function<void()> closeWindow);

    // -- Edit ------------------------------------------------------------------

    void undo();
    void redo();
    // Starts inline text editing of the selection when that is possible.
    void editText();
    void copy();
    void paste();
    // Clears the selection, if any.
    void deselect();
    // Deletes the selected element, after asking when it is a container.
    void deleteSelection();
    // True when the selection may be deleted: at once for no selection, an
    // element not in the tree or one without children; for a container only
    // when the user chose "Delete".
    Task<bool> confirmDeleteSelectionIfNeeded();
    // Shows a pending edit error once (logged as "edit.error") and clears it.
    void presentPendingEditErrorIfNeeded();

    // -- View ------------------------------------------------------------------

    void toggleSidebar();
    void toggleInspector();
    // Edit mode to interactive mode and back.
    void toggleMode();
    void setStatusBarVisible(bool visible);

private:
    Task<void> chooseAndOpenProject();
    Task<void> deleteSelectionAfterConfirming();
    void presentError(const std::string& message);

    AppState& appState_;
    DialogPresenting& dialogPresenter_;
    std::function<void()> closeWindow_;

    TaskHandle chooseTask_;
    TaskHandle alertTask_;
    TaskHandle editErrorTask_;
    TaskHandle deleteTask_;
};

} // namespace plivar
