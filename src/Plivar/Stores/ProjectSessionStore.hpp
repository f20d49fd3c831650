#pragma once
// Everything about the project being opened or open: its folder and name,
// the startup phase and error, recent startup activity, the progress of the
// final configuring phase, the development server's address, the preview
// navigation bookkeeping with its diagnostics, scenario applications, a
// rolling log of preview events, the notice of a file changed elsewhere, and
// the recent projects.
//
// The root object drives every transition; the store has no timers or I/O
// of its own beyond the preferences store it calls for the recent projects.
// Main thread only.
//
// `changed` is emitted at most once per operation or setter, after the
// operation has finished, and only when some property took a different value.
// Assigning `startupError` always notifies (an error is an event, not a
// value).
//
// URLs are absolute URL strings. Time stamps (the event log's and the
// diagnostics') come from the wall clock given at construction.
//
// Recent projects: the stored list (most recent first, at most 10) keeps a
// folder that is missing right now, so an unmounted drive that comes back
// reappears; `recentProjects` is that list without the folders that do not
// exist at the moment it was loaded.

#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Models/PreviewCompletion.hpp"
#include "Plivar/Models/PreviewNavigationDiagnostics.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Plivar/Models/ScenarioApplication.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "Plivar/Models/StartupPhase.hpp"

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// What the configuring phase is doing.
enum class ConfiguringStage {
    preparingWorkspace,
    warmingLikelyRoutes,
};

class ProjectSessionStore {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The session's records under the names its users know them by.
    using ConfiguringStage = plivar::ConfiguringStage;
    using PreviewNavigationMode = plivar::PreviewNavigationMode;
    using PreviewRenderStrategy = plivar::PreviewRenderStrategy;
    using PreviewCompletion = plivar::PreviewCompletion;
    using PreviewNavigationDiagnostics = plivar::PreviewNavigationDiagnostics;
    using ScenarioApplication = plivar::ScenarioApplication;

    static constexpr std::size_t maxStartupActivityLines = 24;
    static constexpr std::size_t maxPreviewEventLogLines = 120;
    static constexpr std::size_t maxRecentProjects = 10;

    // Loads the recent projects from `preferences`. `wallClock` defaults to
    // the system clock.
    explicit ProjectSessionStore(std::shared_ptr<PreferencesStoring> preferences, WallClock wallClock = {});
    ProjectSessionStore(const ProjectSessionStore&) = delete;
    ProjectSessionStore& operator=(const ProjectSessionStore&) = delete;

    // An absolute URL with nothing that is not allowed in one (no white
    // space, controls or non-ASCII), returned unchanged; none otherwise.
    static std::optional<std::string> parseURL(std::string_view text);

    // -- Properties ---------------------------------------------------------

    const std::shared_ptr<PreferencesStoring>& preferencesStore() const { return preferencesStore_; }
    const std::optional<std::string>& projectDir() const { return projectDir_; }
    const std::optional<std::string>& projectName() const { return projectName_; }
    const std::optional<StartupPhase>& phase() const { return phase_; }
    const std::optional<StartupError>& startupError() const { return startupError_; }
    const std::vector<std::string>& startupActivityLines() const { return startupActivityLines_; }
    double configuringProgressFraction() const { return configuringProgressFraction_; }
    const std::optional<ConfiguringStage>& configuringStage() const { return configuringStage_; }
    const std::optional<std::string>& devServerURL() const { return devServerURL_; }
    const std::optional<std::string>& requestedPreviewURL() const { return requestedPreviewURL_; }
    const std::optional<std::string>& currentPreviewURL() const { return currentPreviewURL_; }
    bool isPreviewLoading() const { return isPreviewLoading_; }
    bool isAwaitingPreviewRender() const { return isAwaitingPreviewRender_; }
    const std::optional<std::string>& previewNavigationID() const { return previewNavigationID_; }
    const std::optional<PreviewRenderStrategy>& previewRenderStrategy() const { return previewRenderStrategy_; }
    PreviewNavigationMode previewNavigationMode() const { return previewNavigationMode_; }
    const std::optional<std::string>& pendingPreviewFallbackReason() const { return pendingPreviewFallbackReason_; }
    const std::optional<PreviewCompletion>& lastPreviewCompletion() const { return lastPreviewCompletion_; }
    const std::optional<ScenarioApplication>& activeScenarioApplication() const { return activeScenarioApplication_; }
    const std::optional<ScenarioApplication>& lastScenarioApplication() const { return lastScenarioApplication_; }
    const std::optional<PreviewNavigationDiagnostics>& activePreviewNavigationDiagnostics() const
    {
        return activePreviewNavigationDiagnostics_;
    }
    const std::optional<PreviewNavigationDiagnostics>& lastPreviewNavigationDiagnostics() const
    {
        return lastPreviewNavigationDiagnostics_;
    }
    // Oldest first; each line "2026-03-01T09:15:00Z name" or "... name: detail".
    const std::vector<std::string>& previewEventLog() const { return previewEventLog_; }
    // The HTTP status of the last document the canvas received, and its address.
    struct DocumentResponse {
        std::string url;
        int status = 0;
        bool operator==(const DocumentResponse&) const = default;
    };
    const std::optional<DocumentResponse>& lastDocumentResponse() const { return lastDocumentResponse_; }
    const std::optional<std::string>& externalChangeFile() const { return externalChangeFile_; }
    // The project's engine can no longer be reached (its connection gave up
    // or it ended) while the project stays open; edits wait for a restart.
    bool isEngineConnectionLost() const { return isEngineConnectionLost_; }
    // The open project's folder was moved, renamed or deleted: nothing is
    // saved or undone any more; the project can only be closed.
    bool isProjectFolderGone() const { return isProjectFolderGone_; }
    // Most recent first; only folders that existed when the list was loaded.
    const std::vector<std::string>& recentProjects() const { return recentProjects_; }

    // -- Plain assignments (the root object; the automation code sets the
    //    current preview URL; the "clear recent projects" command assigns an
    //    empty list and saves it through the preferences store itself) ------

    void setPhase(std::optional<StartupPhase> phase);
    void setStartupError(std::optional<StartupError> error);
    void setConfiguringStage(std::optional<ConfiguringStage> stage);
    void setExternalChangeFile(std::optional<std::string> file);
    void setEngineConnectionLost(bool lost);
    void setProjectFolderGone(bool gone);
    void setCurrentPreviewURL(std::optional<std::string> url);
    // Forgets the development server once it is gone (its engine ended).
    void setDevServerURL(std::optional<std::string> url);
    void setRecentProjects(std::vector<std::string> paths);
    // The root object's own navigation-policy counting replaces the record
    // in progress; ignored when no navigation is in progress.
    void setActivePreviewNavigationDiagnostics(PreviewNavigationDiagnostics diagnostics);

    // -- Project lifecycle --------------------------------------------------

    // Called first when a project is opened: sets the folder and name, clears
    // everything else of the previous session (the phase is left alone), adds
    // the folder to the recent projects and starts a new event log with
    // "prepareForProjectOpen".
    void prepareForProjectOpen(const std::string& path);
    // Adds the non-blank lines of a piece of startup output; keeps the last 24.
    void appendStartupActivity(std::string_view text);
    // Back to the initial state except the recent projects; records nothing.
    void resetProjectState();
    // Raises the configuring progress to `fraction` clamped to 0…1; never
    // lowers it. A value that is not finite changes nothing.
    void advanceConfiguringProgress(double fraction);
    // Enters the configuring phase at 0.05 and points the preview at
    // `initialPreviewURL`, else at the development server.
    void handleEngineReady(std::string_view devServerURL, const std::optional<std::string>& initialPreviewURL);
    // Ends the configuring phase; ignored in any other phase.
    void markPreviewConfigured();

    // Move `path` to the front (exact text), keep 10, save, reload.
    void addToRecentProjects(const std::string& path);
    // Drops `path` (exact text) from the stored list, saves, reloads.
    void removeRecentProject(const std::string& path);

    // Appends "<UTC time> <name>[: <detail>]" to the event log (an empty
    // detail counts as none); keeps the last 120 lines.
    void recordPreviewEvent(std::string_view name, const std::optional<std::string>& detail = std::nullopt);

    // -- Preview navigation ---------------------------------------------------

    // The development server's URL with the path, query and fragment of
    // `location` (a project-relative location such as "dashboard?tab=2#top";
    // scheme, host and port always stay the server's). None without a
    // development server.
    std::optional<std::string> previewURL(std::string_view location) const;

    void beginPreviewNavigation(const std::optional<std::string>& url, PreviewNavigationMode mode);
    void setPreviewLoading(bool isLoading);
    void markPreviewNavigationCommitted(const std::optional<std::string>& url, PreviewRenderStrategy strategy);
    void markPreviewNavigationFallback(const std::string& reason);
    void finishPreviewNavigation(const std::optional<std::string>& url,
                                 std::optional<PreviewCompletion::Path> completionPath = std::nullopt);

    // Diagnostics of the navigation in progress; each does nothing without one.
    void recordStaleCurrentCommit(const std::optional<std::string>& url);
    void recordNativePreviewLoadRequested();
    void recordBrowserInitiatedPreviewLoadRequested();
    void recordCancelledSamePageReloadAction(const std::optional<std::string>& requestURL);
    void recordBrowserNavigationAction(const std::optional<std::string>& requestURL, bool isMainFrame,
                                       const std::optional<std::string>& typeLabel, bool matchesCurrent,
                                       bool matchesTarget);
    void recordBrowserNavigationStarted(const std::optional<std::string>& url);
    void recordBrowserNavigationRedirect(const std::optional<std::string>& url);
    void recordBrowserNavigationCommitted(const std::optional<std::string>& url);
    void recordDocumentResponse(const std::string& url, int status);
    void recordBrowserNavigationFinished(const std::optional<std::string>& url);
    // `cancelled`: the load was stopped (a newer load replaced it) rather
    // than failing on its own, as the web view's error said.
    void recordBrowserNavigationFailure(const std::string& failure, const std::optional<std::string>& url,
                                        bool cancelled);
    void recordPreviewNavigationLocationObserved(const std::optional<std::string>& url);
    void recordPreviewNavigationRendered(const std::optional<std::string>& url);

    // -- Scenario applications ------------------------------------------------

    // An application still running is superseded: it becomes the last one, failed.
    void beginScenarioApplication(const std::string& scenarioID, const std::optional<std::string>& presetID,
                                  ScenarioApplyMode applyMode, const std::optional<std::string>& requestedPath);
    void completeScenarioApplication(const std::optional<std::string>& resolvedPath);
    void failScenarioApplication(const std::string& message, const std::optional<std::string>& resolvedPath);

    sigc::signal<void()> changed;

private:
    // Collects whether an operation changed anything and notifies once.
    class Batch;

    double nowMs() const;
    void reloadRecentProjects(Batch& batch);
    void editRecentProjects(Batch& batch, const std::function<void(std::vector<std::string>&)>& edit);
    void addToRecentProjects(Batch& batch, const std::string& path);
    void appendEvent(Batch& batch, std::string_view name, const std::optional<std::string>& detail);
    void clearPendingNavigation(Batch& batch);
    void updateDiagnostics(const std::function<void(PreviewNavigationDiagnostics&)>& change);

    std::shared_ptr<PreferencesStoring> preferencesStore_;
    WallClock wallClock_;

    std::optional<std::string> projectDir_;
    std::optional<std::string> projectName_;
    std::optional<StartupPhase> phase_;
    std::optional<StartupError> startupError_;
    std::vector<std::string> startupActivityLines_;
    double configuringProgressFraction_ = 0;
    std::optional<ConfiguringStage> configuringStage_;
    std::optional<std::string> devServerURL_;
    std::optional<std::string> requestedPreviewURL_;
    std::optional<std::string> currentPreviewURL_;
    bool isPreviewLoading_ = false;
    bool isAwaitingPreviewRender_ = false;
    std::optional<std::string> previewNavigationID_;
    std::optional<PreviewRenderStrategy> previewRenderStrategy_;
    PreviewNavigationMode previewNavigationMode_ = PreviewNavigationMode::automatic;
    std::optional<std::string> pendingPreviewFallbackReason_;
    std::optional<PreviewCompletion> lastPreviewCompletion_;
    std::optional<ScenarioApplication> activeScenarioApplication_;
    std::optional<ScenarioApplication> lastScenarioApplication_;
    std::optional<PreviewNavigationDiagnostics> activePreviewNavigationDiagnostics_;
    std::optional<PreviewNavigationDiagnostics> lastPreviewNavigationDiagnostics_;
    std::vector<std::string> previewEventLog_;
    std::optional<DocumentResponse> lastDocumentResponse_;
    std::optional<std::string> externalChangeFile_;
    bool isEngineConnectionLost_ = false;
    bool isProjectFolderGone_ = false;
    std::vector<std::string> recentProjects_;
};

} // namespace plivar
