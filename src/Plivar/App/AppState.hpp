#pragma once
// The application's root object: created once by the entry point, it owns the
// engine process and client, the coordinators of configured launches, the
// dialogs and every store, and carries the top-level operations: opening and
// closing a project, the engine's events and the canvas's reports.
//
// Opening walks a folder through the startup phases (checked, dependencies
// installed when `node_modules` is missing, engine started and connected)
// and leaves the session loading its preview; the engine's "engine:ready"
// moves it into configuring, the first element tree of the page raises the
// progress, and the timed warm-up ends the phase so the editor appears.
//
// Opens and closes never overlap: each open runs as one task in
// `openTask_` with its own open generation; a newer open or a close cancels
// it, and an open that finds a newer generation after an await stops there,
// stopping the engine it started. Every per-project task captures the
// session generation and drops its result when a close or another open has
// moved it on; closing cancels them all.
//
// The root object publishes nothing itself: the views observe its stores.
// Main loop only.

#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Interfaces/MainWindowActions.hpp"
#include "Plivar/Models/EngineEvents.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "Plivar/Models/StartupPhase.hpp"
#include "Plivar/Services/FileSnippetLoader.hpp"
#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Async.hpp"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plivar {

class CanvasBridging;
class ChaosDiagnosticsLogger;
class CodePeekStore;
class DialogPresenting;
class EditingStore;
class EngineClient;
class EngineProcessManager;
class EngineServing;
class ExternalURLOpening;
class LaunchAutomationCoordinator;
class PreferencesStoring;
class ProjectSessionStore;
class SelectionStore;
class SoupHttpTransport;
class TreeState;
class UITestBridgeCoordinator;
class WindowUIStore;
struct PerfTraceEvent;
struct UITestLaunchConfiguration;

class AppState final : public MainWindowActions, public InspectorEditing {
public:
    // What a caller may put in place of the defaults; every absent member is
    // created as the application's own.
    struct Collaborators {
        std::shared_ptr<EngineProcessManager> engineProcess {};
        std::shared_ptr<EngineClient> engineClient {};
        // The engine as the operations see it; the engine client when absent.
        std::shared_ptr<EngineServing> engineService {};
        std::shared_ptr<CanvasBridging> canvasBridge {};
        std::shared_ptr<DialogPresenting> dialogPresenter {};
        std::shared_ptr<PreferencesStoring> preferencesStore {};
        std::shared_ptr<LaunchAutomationCoordinator> launchAutomationCoordinator {};
        std::shared_ptr<UITestBridgeCoordinator> uiTestBridgeCoordinator {};
        // Where Node.js and the installer are looked for; the process's own.
        std::optional<Environment> environment {};
    };

    static constexpr double configuringPreviewRenderedProgress = 0.18;
    static constexpr double configuringNavigatorLoadedProgress = 0.32;
    static constexpr double configuringWarmupDelayTargetProgress = 0.94;
    static constexpr double configuringWarmupRouteTargetProgress = 0.98;
    // Past this the editor is shown even when the warm-up never finished.
    static constexpr std::chrono::milliseconds configuringDeadline {30000};

    AppState(Collaborators collaborators, std::shared_ptr<ExternalURLOpening> urlOpener,
             FileSnippetLoader fileSnippetLoader, std::chrono::milliseconds initialPreviewWarmupDelay);
    ~AppState() override;

    // -- Collaborators and stores ------------------------------------------

    EngineProcessManager& engineProcess() { return *engineProcess_; }
    EngineClient& engineClient() { return *engineClient_; }
    EngineServing& engineService() { return *engineService_; }
    CanvasBridging& canvasBridge() { return *canvasBridge_; }
    DialogPresenting& dialogPresenter() { return *dialogPresenter_; }
    const std::shared_ptr<ExternalURLOpening>& urlOpener() const { return urlOpener_; }
    LaunchAutomationCoordinator& launchAutomationCoordinator() { return *launchAutomationCoordinator_; }
    UITestBridgeCoordinator& uiTestBridgeCoordinator() { return *uiTestBridgeCoordinator_; }
    TreeState& treeState() { return *treeState_; }
    ProjectSessionStore& projectSessionStore() { return *projectSessionStore_; }
    WindowUIStore& windowUIStore() { return *windowUIStore_; }
    SelectionStore& selectionStore() { return *selectionStore_; }
    CodePeekStore& codePeekStore() { return *codePeekStore_; }
    EditingStore& editingStore() { return *editingStore_; }

    bool hasResolvedInitialProjectNavigatorLoad() const { return hasResolvedInitialProjectNavigatorLoad_; }
    // True while an open of a project is under way.
    bool isOpeningProject() const { return openTask_.isRunning(); }

    // -- Opening and closing -----------------------------------------------

    // The folder check run before an open; none when the folder may be opened.
    static std::optional<StartupError> preflightProjectOpenError(const std::string& path);
    static std::string startupCommandFailureDetail(const std::string& summary,
                                                   const std::vector<std::string>& recentOutputLines);
    // A folder path as the user chose it, made absolute and standardised.
    static std::string normalizedProjectPath(const std::string& path);

    // Starts opening `path`, cancelling an open still under way.
    void openProject(const std::string& path);
    // The open itself; returns once the session is loading its preview or
    // the open has failed (or was superseded). Never throws.
    Task<void> openProjectTask(std::string path);

    bool hasProjectSessionToClose() const;
    // Ends the session; false only when edits could not be saved first.
    Task<bool> closeProject(bool cancelAutomationTask);
    void cancelPreviewNavigationFallbacks();
    void dismissExternalChange();

    // The UI-test launch or profiling run named by the environment, once.
    void startConfiguredLaunchIfNeeded();

    // -- Engine ready --------------------------------------------------------

    Task<void> reloadProjectNavigator();
    Task<void> reloadScenarioCatalog();
    Task<void> reloadDesignSystemManifest();
    Task<void> reloadSyntaxIssues();

    void scheduleInitialPreviewWarmupIfNeeded();

    // -- MainWindowActions --------------------------------------------------

    std::optional<std::string> previewURL() const override;
    sigc::signal<void()>& editErrorChanged() override { return editErrorChanged_; }
    void setMode(bool interactive) override;
    void presentPendingEditErrorIfNeeded() override;
    void openProject() override;
    void openRecentProject(const std::string& path) override;
    void retryOpenProject() override;
    void performOperationFeedbackAction(const OperationFeedback::Action& action) override;
    void handleBridgeMessage(const BridgeMessage& message) override;
    void handleCanvasNavigationStateChange(bool isLoading) override;
    void handleCanvasNavigationDebugEvent(const std::string& name,
                                          const std::optional<std::string>& detail) override;
    void handleCanvasNavigationCommitted(const std::optional<std::string>& url,
                                         CanvasViewCoordinator::NavigationCommitKind kind) override;
    void setCanvasWebView(WebKitWebView* webView,
                          const std::shared_ptr<CanvasScriptEvaluating>& evaluator) override;

    // The canvas's web view while it exists; none once it was destroyed.
    WebKitWebView* canvasWebView() const { return canvasWebView_; }

    // -- Inspector edits -----------------------------------------------------
    // An edit reaches the editing store only when the engine said the part of
    // the selection it touches is editable; otherwise a warning banner says
    // why (with "Open in Editor" when the selection has a source position).

    void applyInspectorEdit(const std::string& newClassName) override;
    void swapSelectedImage(const std::string& relativePath) override;
    void swapSelectedIcon(const std::string& iconName) override;
    void revealDesignToken(const std::string& tokenID) override;
    void applyPromotedColorEdit(const std::string& tokenID, const std::string& value) override;
    Task<IconCatalog> loadIconCatalog(IconProvider provider) override;

    // -- Commands ------------------------------------------------------------

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    std::string undoTitle() const;
    std::string redoTitle() const;
    // Saves the queued edits now.
    void saveNow();
    // Closes the open project; without one, nothing (the caller closes the window).
    void closeProjectFromCommand();

    // -- Preview navigation (AppStatePreviewNavigation.cpp) -------------------

    // -- Inline text editing, moves and design tokens (AppStateTextEditing.cpp,
    //    AppStateMoves.cpp, AppStateDesignTokens.cpp) ------------------------

    // -- File changes, syntax issues, scenarios and the page snapshot
    //    (AppStateFileChanges.cpp, AppStateSyntaxIssues.cpp,
    //    AppStateScenarioApplication.cpp, AppStatePageSnapshot.cpp) ---------

    // -- UI-test bridge commands (AppStateUITestBridge.cpp) -------------------

private:
    // -- Private parts of the sections above, in the same order -------------

    // Preview navigation

    // Inline text editing, moves and design tokens

    // File changes, syntax issues, scenarios and the page snapshot

    // UI-test bridge commands

    // -- Opening, closing and the engine's events ----------------------------

    Task<bool> closeProjectSession(bool cancelAutomationTask, bool cancelOpen);
    void bindEngineEvents();
    void handleEngineReady(const EngineReadyEvent& event);
    void handleEngineError(const EngineErrorEvent& event);
    void handleUnexpectedExit(const std::string& notice);
    void handleIndexUpdated(const IndexUpdatedEvent& event);
    void handlePerfTrace(const PerfTraceEvent& event);
    void handleElementSelected(const BridgeMessage& message);
    void handleAppliedActionMessage(const BridgeMessage& message);
    void showBlockedEditFeedback(const std::string& title, const std::string& message);
    void forgetCanvasWebView();
    Task<void> saveTask();
    Task<void> closeFromCommandTask();

    Task<void> reloadProjectDataAfterEngineReady(std::uint64_t sessionGeneration);
    Task<void> runInitialPreviewWarmup(std::uint64_t sessionGeneration);
    Task<void> runConfiguringDeadline(std::uint64_t sessionGeneration);
    Task<void> chooseAndOpenProject();
    Task<void> runUITestLaunch(UITestLaunchConfiguration configuration);

    bool isCurrentOpen(std::uint64_t openGeneration) const { return openGeneration == openGeneration_; }
    void failPreflight(const std::string& path, const StartupError& error);
    void failOpen(const std::string& path, const StartupError& error, const std::string& message,
                  std::map<std::string, std::optional<std::string>> metadata);
    void setPhase(StartupPhase phase);
    void appendStartupActivity(const std::string& text);
    void armConfiguringDeadline();
    void completeFullLoadRender(const BridgeMessage& message);
    bool shouldIgnoreFullLoadCommit(const std::optional<std::string>& url) const;
    bool shouldIgnoreNavigationStateChange(bool isLoading) const;
    void recordPreviewEvent(const std::string& name, const std::optional<std::string>& detail = std::nullopt);
    void record(const std::string& category, const std::string& message,
                std::map<std::string, std::optional<std::string>> metadata = {});

    // Seams for the stores that are not part of the application yet: each
    // does what the application can do without them.
    bool hasPendingEdits() const;
    Task<void> flushPendingEdits();
    std::vector<std::string> likelyPreviewRoutes(std::size_t limit) const;
    void setNavigationProjectContext(const std::optional<std::string>& projectDir);
    void setScenarioProjectContext(const std::optional<std::string>& projectDir);
    void setNavigationCurrentPreviewURL(const std::optional<std::string>& url);
    void handleDomTreeInEditingStore(const BridgeMessage& message);
    void clearEditingStoreForClosedProject();

    ChaosDiagnosticsLogger& logger_;
    Environment environment_;

    std::shared_ptr<SoupHttpTransport> httpTransport_;
    std::shared_ptr<EngineProcessManager> engineProcess_;
    std::shared_ptr<EngineClient> engineClient_;
    std::shared_ptr<EngineServing> engineService_;
    std::shared_ptr<CanvasBridging> canvasBridge_;
    std::shared_ptr<DialogPresenting> dialogPresenter_;
    std::shared_ptr<ExternalURLOpening> urlOpener_;
    std::shared_ptr<PreferencesStoring> preferencesStore_;
    std::shared_ptr<LaunchAutomationCoordinator> launchAutomationCoordinator_;
    std::shared_ptr<UITestBridgeCoordinator> uiTestBridgeCoordinator_;

    std::unique_ptr<TreeState> treeState_;
    std::unique_ptr<ProjectSessionStore> projectSessionStore_;
    std::unique_ptr<WindowUIStore> windowUIStore_;
    std::unique_ptr<SelectionStore> selectionStore_;
    std::unique_ptr<EditingStore> editingStore_;
    std::unique_ptr<CodePeekStore> codePeekStore_;

    std::chrono::milliseconds initialPreviewWarmupDelay_;

    // Cleared by GObject when the web view is finalized.
    WebKitWebView* canvasWebView_ = nullptr;

    // Bumped by every open and every close.
    std::uint64_t openGeneration_ = 0;
    std::uint64_t sessionGeneration_ = 0;
    TaskHandle openTask_;
    TaskHandle chooseProjectTask_;
    TaskHandle engineReadyReloadTask_;
    TaskHandle initialPreviewWarmupTask_;
    TaskHandle configuringDeadlineTask_;
    TaskHandle previewDispatchFallbackTask_;
    TaskHandle previewRenderFallbackTask_;
    TaskHandle previewRoutePrefetchTask_;
    TaskHandle saveTask_;
    TaskHandle closeCommandTask_;
    TaskHandle presentEditErrorTask_;

    bool hasResolvedInitialProjectNavigatorLoad_ = false;
    std::set<std::string> prefetchedPreviewRoutePaths_;

    sigc::signal<void()> editErrorChanged_;
    std::vector<sigc::connection> cancellables_;
    // Expires with the root object; events posted to the main loop check it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
