#pragma once
// The application's reactions to the engine's "file:changed" events, which
// arrive here in order. Each one cancels an inline text edit of that file,
// hands syntax reports to the syntax recovery, reloads the project data the
// file feeds (route map, scenarios, design system), and for a change made
// outside the application to the selected element's file raises the
// external-change notice and checks that the element still exists. The
// notice goes by itself once the page has been refreshed with the change
// (it changed by itself within `externalChangeRefreshWait` of the report),
// or with a tree of another page (the canvas moved on). File
// paths are compared as standardised project-relative paths
// ("./app/page.tsx" is "app/page.tsx").
//
// Every task captures the session generation, does nothing once it moved on,
// and is cancelled by `cancelTasks()` when the project closes. Owned by the
// root object; main loop only.

#include "Plivar/Models/EngineEvents.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plivar {

class CanvasBridging;
class CanvasTextEditing;
class ChaosDiagnosticsLogger;
class CodePeekStore;
class EngineServing;
class ProjectSessionStore;
class SelectionStore;
class SyntaxRecovery;

class FileChangeReactions {
public:
    // A reload of project data the root object carries out.
    using Reload = std::function<Task<void>()>;

    struct Dependencies {
        ChaosDiagnosticsLogger& logger;
        EngineServing& engine;
        CanvasBridging& canvas;
        SelectionStore& selection;
        CodePeekStore& codePeek;
        ProjectSessionStore& session;
        CanvasTextEditing& textEditing;
        SyntaxRecovery& syntax;
        const std::uint64_t& sessionGeneration;
        Reload reloadProjectNavigator;
        Reload reloadScenarioCatalog;
        Reload reloadDesignSystemManifest;
    };

    // How long the page is watched for the refresh that shows an outside change.
    static constexpr std::chrono::milliseconds externalChangeRefreshWait {15000};

    explicit FileChangeReactions(Dependencies dependencies);
    FileChangeReactions(const FileChangeReactions&) = delete;
    FileChangeReactions& operator=(const FileChangeReactions&) = delete;

    void handle(const FileChangedEvent& event);
    // Whether a change to this standardised relative path can change the
    // project's route map: a script under app/, src/app/, pages/ or
    // src/pages/, or a next.config.* file.
    static bool fileAffectsProjectNavigator(const std::string& relativePath);

    // The page reported its element tree.
    void pageTreeArrived(const std::optional<std::string>& pageURL);

    // Ends the reloads and the selection check.
    void cancelTasks();

private:
    std::string projectRelativePath(const std::string& path) const;
    // A newer change of the same kind supersedes a reload still waiting for
    // the engine: the later answer is the one the store keeps anyway.
    void startReload(TaskHandle& handle, const Reload& reload);
    Task<void> runReload(Reload reload, std::uint64_t sessionGeneration);
    void resetSelection();
    bool isSelectionUnchanged(const std::string& oid, const std::string& domId) const;
    Task<void> recheckSelectionAfterExternalChange(std::string oid, std::string domId, std::uint64_t sessionGeneration);
    Task<void> dismissExternalChangeOnceShown(std::string file, std::uint64_t sessionGeneration);

    Dependencies deps_;
    // The page shown when the external-change notice was raised.
    std::optional<std::string> externalChangePageURL_;
    TaskHandle navigatorReloadTask_;
    TaskHandle scenarioReloadTask_;
    TaskHandle designSystemReloadTask_;
    TaskHandle selectionRecheckTask_;
    TaskHandle externalChangeShownTask_;
};

} // namespace plivar
