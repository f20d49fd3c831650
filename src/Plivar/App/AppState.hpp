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

#include "Plivar/App/CanvasTextEditing.hpp"
#include "Plivar/App/DesignTokenEditing.hpp"
#include "Plivar/App/ElementMoves.hpp"
#include "Plivar/App/FileChangeReactions.hpp"
#include "Plivar/App/ScenarioApplier.hpp"
#include "Plivar/App/SyntaxRecovery.hpp"
#include "Plivar/Automation/UITestCommandExecutor.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Interfaces/MainWindowActions.hpp"
#include "Plivar/Models/EngineEvents.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Plivar/Models/SyntaxIssue.hpp"
#include "Plivar/Models/PreviewCompletion.hpp"
#include "Plivar/App/PreviewNavigationCoordinator.hpp"
#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/MovePreflightResult.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Models/StartupPhase.hpp"
#include "Plivar/Services/FileSnippetLoader.hpp"
#include "PlivarAutomationSupport/Environment.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"
#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"
#include "Support/Async.hpp"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class AppCommandRouter;
class AutomatedApplication;
class CanvasBridging;
class CanvasWebViewDriving;
class ChaosDiagnosticsLogger;
class CodePeekStore;
class DialogPresenting;
class EditingStore;
class EngineClient;
class EngineProcessManager;
class ProjectFolderWatch;
class EngineServing;
class ExternalURLOpening;
class LaunchAutomationCoordinator;
class NavigationStore;
class PreferencesStoring;
class ProjectSessionStore;
class ScenarioLabStore;
class SelectionStore;
class SoupHttpTransport;
class TreeState;
class UITestBridgeCoordinator;
class PreviewSignIn;
class WindowUIStore;
struct PerfTraceEvent;
struct ProjectNavigatorItem;
struct ProjectNavigatorManifest;
struct SavedProjectView;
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

    static constexpr double configuringPreviewRenderedProgress =
        PreviewNavigationCoordinator::configuringPreviewRenderedProgress;
    static constexpr double configuringNavigatorLoadedProgress =
        PreviewNavigationCoordinator::configuringNavigatorLoadedProgress;
    static constexpr double configuringWarmupDelayTargetProgress =
        PreviewNavigationCoordinator::configuringWarmupDelayTargetProgress;
    static constexpr double configuringWarmupRouteTargetProgress =
        PreviewNavigationCoordinator::configuringWarmupRouteTargetProgress;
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
    // What "Open in Editor" calls with an absolute file and a 1-based line
    // and column: the editor launcher with the user's editor preference,
    // unless replaced (tests record instead).
    using EditorOpener = std::function<void(const std::string& file, std::int64_t line, std::int64_t column)>;
    void setEditorOpener(EditorOpener opener) { editorOpener_ = std::move(opener); }
    // Opens a file of the open project in the editor at a 1-based line and
    // column (each at least 1). A relative path is the project folder's; a
    // path that leaves the folder after ".." and symlinks, and any path while
    // no project is open, opens nothing. Answers whether the editor was asked.
    bool openProjectFile(const std::string& path, std::int64_t line, std::int64_t column);
    LaunchAutomationCoordinator& launchAutomationCoordinator() { return *launchAutomationCoordinator_; }
    UITestBridgeCoordinator& uiTestBridgeCoordinator() { return *uiTestBridgeCoordinator_; }
    TreeState& treeState() { return *treeState_; }
    ProjectSessionStore& projectSessionStore() { return *projectSessionStore_; }
    WindowUIStore& windowUIStore() { return *windowUIStore_; }
    NavigationStore& navigationStore() { return *navigationStore_; }
    ScenarioLabStore& scenarioLabStore() { return *scenarioLabStore_; }
    SelectionStore& selectionStore() { return *selectionStore_; }
    CodePeekStore& codePeekStore() { return *codePeekStore_; }
    EditingStore& editingStore() { return *editingStore_; }

    bool hasResolvedInitialProjectNavigatorLoad() const { return hasResolvedInitialProjectNavigatorLoad_; }
    // True while an open of a project is under way.
    bool isOpeningProject() const { return openTask_.isRunning(); }

    // -- Opening and closing -----------------------------------------------

    // Where a folder to open comes from: chosen in the application (Open…, a
    // recent project) or given on the command line, where nothing was
    // "selected" and the path may be mistyped, so its errors name it.
    enum class ProjectOrigin { chosen, commandLine };

    // The folder check run before an open; none when the folder may be opened.
    static std::optional<StartupError> preflightProjectOpenError(const std::string& path,
                                                                 ProjectOrigin origin = ProjectOrigin::chosen);
    // A folder path as the user chose it, made absolute and standardised.
    static std::string normalizedProjectPath(const std::string& path);

    // Starts opening `path`, cancelling an open still under way.
    void openProject(const std::string& path, ProjectOrigin origin = ProjectOrigin::chosen);
    // The open itself; returns once the session is loading its preview or
    // the open has failed (or was superseded). Never throws.
    Task<void> openProjectTask(std::string path, ProjectOrigin origin = ProjectOrigin::chosen);

    bool hasProjectSessionToClose() const;
    // Ends the session. Queued edits are saved first; while the engine takes
    // longer than `engineWaitNoticeDelay` a banner says so and offers to
    // discard them, and edits that could not be saved are discarded only
    // after the user agreed ("Discard N unsaved edits?"). False when the
    // user kept them.
    Task<bool> closeProject(bool cancelAutomationTask);
    static constexpr std::chrono::milliseconds engineWaitNoticeDelay {5000};
    // For SIGTERM: saves what the engine saves within `limit`, never asks.
    Task<void> saveBeforeTermination(std::chrono::milliseconds limit);

    // -- Lost engine -----------------------------------------------------------
    // When the engine ends in the editor or its connection gives up, the
    // session stays open with "Lost connection to the project engine." and
    // "Restart Engine"; selections and edits are refused until it is back.
    // A restart starts the engine for the same project, keeps the history,
    // and loads the preview again at the route it showed.
    void restartEngine();
    bool isRestartingEngine() const { return restartEngineTask_.isRunning(); }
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
    void retryOpenProjectInstallingWithNpm() override;
    void showOtherWindow() override;
    void takeOverProject() override;
    void performOperationFeedbackAction(const OperationFeedback::Action& action) override;
    void handleBridgeMessage(const BridgeMessage& message) override;
    void handleCanvasNavigationStateChange(bool isLoading) override;
    void handleCanvasNavigationDebugEvent(const std::string& name,
                                          const std::optional<std::string>& detail) override;
    void handleCanvasNavigationCommitted(const std::optional<std::string>& url,
                                         CanvasViewCoordinator::NavigationCommitKind kind) override;
    void noteSlowCanvasScript(const std::string& scriptHead) override;
    void setCanvasWebView(WebKitWebView* webView,
                          const std::shared_ptr<CanvasScriptEvaluating>& evaluator) override;

    // The canvas's web view while it exists; none once it was destroyed.
    WebKitWebView* canvasWebView() const { return canvasWebView_; }

    // -- Inspector edits -----------------------------------------------------
    // An edit reaches the editing store only when the engine said the part of
    // the selection it touches is editable; otherwise a warning banner says
    // why (with "Open in Editor" when the selection has a source position).

    void applyInspectorEdit(const std::string& newClassName) override;
    void applyInspectorEdit(const ClassEditSubject& subject, const std::string& newClassName) override;
    void reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason) override;
    void previewSelectedStyle(const std::string& property, const std::string& value) override;
    void endStylePreview() override;
    void swapSelectedImage(const std::string& relativePath) override;
    void swapSelectedIcon(const std::string& iconName) override;
    void revealDesignToken(const std::string& tokenID) override { designTokenEditing_->reveal(tokenID); }
    void applyPromotedColorEdit(const std::string& tokenID, const std::string& value) override
    {
        designTokenEditing_->applyPromotedColorEdit(tokenID, value);
    }
    Task<IconCatalog> loadIconCatalog(IconProvider provider) override;
    Task<std::optional<bool>> projectKnowsClass(std::string utilityClass) override;

    // -- Commands ------------------------------------------------------------

    // The user's commands (menus, shortcuts, the window's buttons); created
    // on first use and kept for the life of the root object.
    AppCommandRouter& commandRouter();

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    std::string undoTitle() const;
    std::string redoTitle() const;
    // Saves the queued edits now. While the engine takes longer than
    // `engineWaitNoticeDelay` a banner says so and offers to discard them.
    void saveNow();
    // Closes the open project; without one, nothing (the caller closes the window).
    void closeProjectFromCommand();

    // -- Preview navigation (PreviewNavigationCoordinator) ---------------------
    // Forwards to the preview navigation coordinator, which owns the
    // navigations' timers, the forced loads and the route warm-up; its header
    // says how a navigation runs.

    PreviewNavigationCoordinator& previewNavigation() { return *previewNavigation_; }
    static constexpr auto softNavigationDispatchFallbackDelay =
        PreviewNavigationCoordinator::softNavigationDispatchFallbackDelay;
    static constexpr auto softNavigationRenderFallbackDelay =
        PreviewNavigationCoordinator::softNavigationRenderFallbackDelay;
    static constexpr auto forcedFullLoadTimeout = PreviewNavigationCoordinator::forcedFullLoadTimeout;

    // `source` names the requester in the event log ("project-navigator:<id>",
    // "saved-view:<id>", …).
    void beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                PreviewNavigationMode mode);
    // `relativeLocation` (path with optional query and fragment) replaces the
    // item's own path, for parameterised routes; it is used even for an item
    // that is not openable.
    void openProjectNavigatorItem(const ProjectNavigatorItem& item,
                                  const std::optional<std::string>& relativeLocation = std::nullopt);
    void openSavedProjectView(const SavedProjectView& view);
    void saveCurrentPreviewAsView();
    void prefetchPreviewRouteIfNeeded(const std::string& relativeLocation, PreviewNavigationMode mode);
    void selectFromTree(const std::string& domId);
    Task<CanvasScriptValue> evaluateCanvasJavaScript(std::string script);
    Task<std::optional<std::string>> evaluateCanvasStringQuietly(std::string script);

    void handleNavigationLocationChangedMessage(const BridgeMessage& message);
    void handleNavigationRenderedMessage(const BridgeMessage& message);
    static bool domTreeContainsDomId(const std::string& domId, const std::optional<std::vector<DomTreeNode>>& tree);
    bool domTreeMatchesCommittedPreview(const BridgeMessage& message) const;
    PreviewCompletion::Path previewCompletionPathForFullLoadCommit() const;

    static std::string normalizedPreviewPath(const std::optional<std::string>& path);
    static bool previewURLsMatch(const std::optional<std::string>& a, const std::optional<std::string>& b);
    static std::optional<std::string> resolvedPreviewLocation(const std::optional<std::string>& url);
    static std::optional<std::string> normalizedScenarioRoute(const std::optional<std::string>& route);

    void schedulePreviewDispatchFallback(const std::optional<std::string>& url,
                                         const std::optional<std::string>& navigationID, const std::string& source);
    void schedulePreviewRenderFallback(const std::optional<std::string>& url,
                                       const std::optional<std::string>& navigationID);
    void forceCanvasFullLoad(const std::string& url, const std::string& reason);
    static bool shouldBrowserInitiateCanvasFullLoad(const std::optional<std::string>& currentURL,
                                                    const std::string& targetURL);
    void retryPendingForceFullLoadIfNeeded(const std::optional<std::string>& staleURL);
    int pendingForceFullLoadRetryCount() const;
    void schedulePreviewRoutePrefetch(std::chrono::milliseconds delay, std::size_t limit);
    Task<void> performPreviewRouteWarmup(std::vector<std::string> paths);
    Task<void> warmInitialPreviewRoutesBeforeReady(std::size_t limit);
    const std::set<std::string>& prefetchedPreviewRoutePaths() const;
    static bool shouldRecordCanvasNavigationFailureIssue(const std::string& name,
                                                         const std::optional<std::string>& detail);
    static std::optional<std::string> previewDebugEventFieldValue(const std::string& key,
                                                                  const std::optional<std::string>& detail);

    // -- Inline text editing, moves and design tokens ------------------------
    // Carried out by CanvasTextEditing, ElementMoves and DesignTokenEditing.

    using CanvasTextEditSession = plivar::CanvasTextEditSession;
    const std::optional<CanvasTextEditSession>& canvasTextEditSession() const { return canvasTextEditing_->session(); }
    void requestCanvasTextEditing(const std::optional<std::string>& preferredText)
    {
        canvasTextEditing_->request(preferredText);
    }
    void cancelCanvasTextEditing(const std::optional<OperationFeedback>& feedback)
    {
        canvasTextEditing_->cancel(feedback);
    }
    // While the canvas's inline editor is open (or opening) the element
    // commands (delete, copy, paste, edit text, moves, undo and redo) leave
    // the selection alone, whichever control has the keyboard: true, and
    // `command` logged, when the one asked for must not run.
    bool refuseWhileEditingCanvasText(std::string_view command);
    void handleMoveRequest(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
                           const std::optional<RuntimeNodeRef>& insertBefore, const std::optional<std::string>& traceId,
                           std::optional<double> clientTimestampMs, bool canvasAlreadyUpdated)
    {
        elementMoves_->handleMoveRequest(source, targetParent, insertBefore, traceId, clientTimestampMs,
                                         canvasAlreadyUpdated);
    }
    void updateDesignToken(const DesignToken& token) { designTokenEditing_->update(token); }

    // -- File changes, syntax issues and scenarios ----------------------------
    // Carried out by FileChangeReactions, SyntaxRecovery and ScenarioApplier.

    using SyntaxRecoveryContext = plivar::SyntaxRecoveryContext;
    using PreviewScenarioRunner = ScenarioApplier::Runner;

    const std::vector<SyntaxIssue>& syntaxIssues() const { return syntaxRecovery_->issues(); }
    const std::optional<SyntaxRecoveryContext>& syntaxRecoveryContext() const { return syntaxRecovery_->context(); }
    bool isSyntaxRecoveryRunning() const { return syntaxRecovery_->isRecoveryRunning(); }
    static bool fileAffectsProjectNavigator(const std::string& relativePath)
    {
        return FileChangeReactions::fileAffectsProjectNavigator(relativePath);
    }
    static std::string normalizedSyntaxIssueMessage(const SyntaxIssue& issue)
    {
        return SyntaxRecovery::normalizedSyntaxIssueMessage(issue);
    }
    static std::string syntaxIssueLocationDescription(const SyntaxIssue& issue)
    {
        return SyntaxRecovery::syntaxIssueLocationDescription(issue);
    }
    static std::string sourceLocationDescription(const SourceLocationTarget& target)
    {
        return SyntaxRecovery::sourceLocationDescription(target);
    }
    static std::string syntaxRecoveryPendingMessage(const SyntaxRecoveryContext& context)
    {
        return SyntaxRecovery::syntaxRecoveryPendingMessage(context);
    }
    static std::string syntaxRecoverySuccessMessage(const SyntaxRecoveryContext& context,
                                                    const std::optional<SourceLocationTarget>& restoredTarget)
    {
        return SyntaxRecovery::syntaxRecoverySuccessMessage(context, restoredTarget);
    }
    static std::string syntaxRecoveryFailureMessage(const SyntaxRecoveryContext& context)
    {
        return SyntaxRecovery::syntaxRecoveryFailureMessage(context);
    }

    void applyScenario(const ScenarioDefinition& scenario,
                       const std::optional<SavedScenarioPreset>& preset = std::nullopt)
    {
        scenarioApplier_->apply(scenario, preset);
    }
    void openSavedScenarioPreset(const SavedScenarioPreset& preset) { scenarioApplier_->openSavedPreset(preset); }
    void setPreviewScenarioRunner(PreviewScenarioRunner runner) { scenarioApplier_->setRunner(std::move(runner)); }
    bool isScenarioReplayRunning() const { return scenarioApplier_->isReplayRunning(); }

    // The page probe and the preview sign-in over this application's canvas
    // and stores; a value, held by whoever awaits it.
    PreviewSignIn previewSignIn();

    // -- UI-test bridge commands ---------------------------------------------
    // Carried out by the UI-test command executor (UITestCommandExecutor),
    // which reaches the application through `automatedApplication()`; these
    // are its operations as the root object names them.

    using UITestEditableTextColorSelection = UITestCommandExecutor::EditableTextColorSelection;
    using UITestClassCandidate = UITestCommandExecutor::ClassCandidate;

    // The application as the UI-test bridge and a profiling run drive it;
    // lives as long as the root object.
    AutomatedApplication& automatedApplication();
    UITestCommandExecutor& uiTestCommandExecutor();

    Task<UITestBridgeResponseEnvelope> executeUITestBridgeCommand(UITestBridgeCommandEnvelope command);
    UITestBridgeCommandExecutor uiTestBridgeCommandExecutor();
    // Starts the bridge when both of its files are configured.
    void startUITestBridgeIfConfigured();
    Task<std::optional<std::string>> uiTestSelectCanvasElement(std::vector<std::string> labels);
    Task<std::optional<std::string>> uiTestClickCanvasElement(std::vector<std::string> labels);
    Task<std::optional<std::string>> uiTestSetCanvasTextValue(std::vector<std::string> labels, std::string value);
    Task<std::optional<std::string>> uiTestChooseCanvasOption(std::vector<std::string> triggerLabels,
                                                              std::vector<std::string> optionLabels,
                                                              double timeoutSeconds);
    Task<bool> uiTestSelectCanvasElement(std::string oid, double timeoutSeconds);
    Task<bool> uiTestClearSelectedTextColorClass(double timeoutSeconds);
    Task<bool> uiTestApplySelectedTextColorUtility(std::string utility, double timeoutSeconds);
    Task<std::optional<UITestEditableTextColorSelection>> uiTestResolveEditableTextColorSelection(
        double timeoutSeconds);
    Task<std::optional<std::vector<UITestClassCandidate>>> uiTestTextColorClassCandidates(std::string oid);

    // The profiling run a configured launch starts, given the application;
    // none runs without one. The entry point installs the profiling runner,
    // which depends on the root object only through AutomatedApplication.
    using ProfilingRun = std::function<Task<void>(AutomatedApplication&, LaunchAutomationConfig)>;
    void setProfilingRun(ProfilingRun run) { profilingRun_ = std::move(run); }

private:
    // -- Private parts of the sections above, in the same order -------------

    // The folder whose next open installs with npm, ignoring its lock file:
    // the user's answer to "Install with npm", taken by that open alone.
    std::optional<std::string> npmInstallConsentFolder_;

    // Inline text editing, moves and design tokens; file changes, syntax
    // issues and scenarios
    // Forgets the session and any begin under way; `pageRemains` false when
    // the page itself is gone (a full load), so nothing is sent to it.
    void forgetCanvasTextEditing(bool pageRemains) { canvasTextEditing_->forget(pageRemains); }
    void handleCanvasTextEditMessage(const BridgeMessage& message);
    void warmTemplateScopes(const std::optional<std::vector<DomTreeNode>>& tree)
    {
        elementMoves_->warmTemplateScopes(tree);
    }
    void handleFileChangedEvent(const FileChangedEvent& event) { fileChangeReactions_->handle(event); }
    void applySyntaxIssues(std::vector<SyntaxIssue> issues) { syntaxRecovery_->apply(std::move(issues)); }
    // Called when a preview navigation completes, with the page's URL.
    void reconcileScenarioApplicationAfterPreviewCompletion(const std::optional<std::string>& url)
    {
        scenarioApplier_->reconcileAfterPreviewCompletion(url);
    }
    // Ends every task of these collaborators and forgets the syntax state.
    void clearFileChangeStateForClosedProject();

    std::unique_ptr<CanvasTextEditing> canvasTextEditing_;
    std::unique_ptr<ElementMoves> elementMoves_;
    std::unique_ptr<DesignTokenEditing> designTokenEditing_;
    std::unique_ptr<SyntaxRecovery> syntaxRecovery_;
    std::unique_ptr<FileChangeReactions> fileChangeReactions_;
    std::unique_ptr<ScenarioApplier> scenarioApplier_;

    // Raised by every catalogue request: an answer that finds a newer one
    // under way is dropped.
    std::uint64_t scenarioCatalogLoadGeneration_ = 0;
    // The same for the design-system manifest and the route map.
    std::uint64_t designSystemLoadGeneration_ = 0;
    std::uint64_t projectNavigatorLoadGeneration_ = 0;

    // UI-test bridge commands
    class Automation;
    std::unique_ptr<Automation> automation_;
    std::unique_ptr<UITestCommandExecutor> uiTestCommandExecutor_;
    ProfilingRun profilingRun_;

    // -- Opening, closing and the engine's events ----------------------------

    Task<bool> closeProjectSession(bool cancelAutomationTask, bool cancelOpen);
    void bindEngineEvents();
    void handleEngineReady(const EngineReadyEvent& event);
    void handleEngineError(const EngineErrorEvent& event);
    void handleEngineNotice(const EngineNoticeEvent& event);
    // A page the development server could not render at first (a module it
    // imports was still being generated) renders now: a canvas showing that
    // page, or loading it, loads it again.
    void handleRouteRecovered(const RouteRecoveredEvent& event);
    Task<void> restartDevServer(std::uint64_t sessionGeneration);
    void handleUnexpectedExit(const std::string& notice);
    void handleProjectTakenOver();
    Task<void> showOtherWindowTask(std::string folder, std::uint64_t generation);
    // Ends the project's session at once: the engine, the page, the
    // selection, the history; no question asked. Pending edits must have
    // been dealt with.
    void resetProjectSession(bool cancelAutomationTask, bool cancelOpen);
    void handleEngineConnectionLost(const std::string& reason);
    void showEngineConnectionLostFeedback();
    // True (and the lost-engine or folder-gone banner shown again) while edits are refused.
    bool refuseEditWhileEngineLost();
    // The open project's folder was moved or deleted: the engine stops (its
    // dev server would write to the old path), nothing more is saved or
    // undone, and the banner offers Close and Open Another….
    void handleProjectFolderGone();
    void showProjectFolderGoneFeedback();
    // True while the open project's folder is where it was; when it is not,
    // handles that first.
    bool checkProjectFolder();
    Task<void> runEngineRestart(std::uint64_t sessionGeneration);
    // The Node.js to run the project with, checked against its Next.js's range.
    Task<NodeDetector::NodeSelection> selectNodeFor(std::string projectDir);
    // Saves the queued edits. After `noticeAfter` a banner says the engine
    // is slow (with "Discard" when `offerDiscard`); after `giveUpAfter` the
    // wait ends. True when the wait ended by Discard or by giving up.
    Task<bool> savePendingEditsWaiting(std::optional<std::chrono::milliseconds> noticeAfter, bool offerDiscard,
                                       std::optional<std::chrono::milliseconds> giveUpAfter);
    void handleIndexUpdated(const IndexUpdatedEvent& event);
    void handlePerfTrace(const PerfTraceEvent& event);
    void handleElementSelected(const BridgeMessage& message);
    void handleCanvasConditionsChanged(const BridgeMessage& message);
    // The message names the selected element by both of its ids.
    bool namesTheSelection(const BridgeMessage& message) const;
    // The selected element's successor in a new tree of the same page: the
    // element of the selected oid at the selected element's place among that
    // oid's elements of the tree it replaces. None when the tree still holds
    // the selected element, comes from another page, or has no such element.
    std::optional<std::string> selectionSuccessorIn(const BridgeMessage& message) const;
    // Whether `successor`, rendered where the selected icon was, is that icon
    // after a swap of ours.
    bool isIconSwappedInto(const DomTreeNode& successor) const;
    // Whether `after` renders the element `before` rendered: the same tag and
    // component, or the selected icon after a swap of ours.
    bool rendersTheSameElement(const DomTreeNode& before, const DomTreeNode& after) const;
    // Whether a new tree keeps the selected element under both its ids while
    // it renders another element there than the tree it replaces.
    bool selectionRewrittenAsAnotherIn(const BridgeMessage& message) const;
    // A new element tree without the selected element (same id and oid)
    // moves the selection to its successor, or else clears the selection,
    // the inspector and code peek; so does one that keeps the ids but
    // renders another element under them (`rewrittenAsAnother`), and the
    // page's selection box goes with it.
    void clearSelectionMissingFromTree(const BridgeMessage& message, const std::optional<std::string>& successor,
                                       bool rewrittenAsAnother);
    void handleAppliedActionMessage(const BridgeMessage& message);
    void showBlockedEditFeedback(const std::string& title, const std::string& message);
    void forgetCanvasWebView();
    Task<void> saveTask();
    Task<void> closeFromCommandTask();

    Task<void> reloadProjectDataAfterEngineReady(std::uint64_t sessionGeneration);
    Task<void> runConfiguringDeadline(std::uint64_t sessionGeneration);
    Task<void> runUITestLaunch(UITestLaunchConfiguration configuration);

    bool isCurrentOpen(std::uint64_t openGeneration) const { return openGeneration == openGeneration_; }
    void failPreflight(const std::string& path, const StartupError& error);
    void failOpen(const std::string& path, const StartupError& error, const std::string& message,
                  std::map<std::string, std::optional<std::string>> metadata);
    void setPhase(StartupPhase phase);
    void appendStartupActivity(const std::string& text);
    void armConfiguringDeadline();
    bool shouldIgnoreFullLoadCommit(const std::optional<std::string>& url) const;
    bool shouldIgnoreNavigationStateChange(bool isLoading) const;
    void recordPreviewEvent(const std::string& name, const std::optional<std::string>& detail = std::nullopt);
    void record(const std::string& category, const std::string& message,
                std::map<std::string, std::optional<std::string>> metadata = {});

    // Seams for the stores that are not part of the application yet: each
    // does what the application can do without them.
    bool hasPendingEdits() const;
    Task<void> flushPendingEdits();
    void setNavigationProjectContext(const std::optional<std::string>& projectDir);
    void setScenarioProjectContext(const std::optional<std::string>& projectDir);
    void handleDomTreeInEditingStore(const BridgeMessage& message);
    void clearEditingStoreForClosedProject();

    ChaosDiagnosticsLogger& logger_;
    Environment environment_;

    std::shared_ptr<SoupHttpTransport> httpTransport_;
    std::shared_ptr<EngineProcessManager> engineProcess_;
    std::unique_ptr<ProjectFolderWatch> projectFolderWatch_;
    std::shared_ptr<EngineClient> engineClient_;
    std::shared_ptr<EngineServing> engineService_;
    std::shared_ptr<CanvasBridging> canvasBridge_;
    std::shared_ptr<DialogPresenting> dialogPresenter_;
    std::shared_ptr<ExternalURLOpening> urlOpener_;
    EditorOpener editorOpener_;
    std::shared_ptr<PreferencesStoring> preferencesStore_;
    std::shared_ptr<LaunchAutomationCoordinator> launchAutomationCoordinator_;
    std::shared_ptr<UITestBridgeCoordinator> uiTestBridgeCoordinator_;

    std::unique_ptr<TreeState> treeState_;
    std::unique_ptr<ProjectSessionStore> projectSessionStore_;
    std::unique_ptr<WindowUIStore> windowUIStore_;
    std::unique_ptr<NavigationStore> navigationStore_;
    std::unique_ptr<ScenarioLabStore> scenarioLabStore_;
    std::unique_ptr<SelectionStore> selectionStore_;
    std::unique_ptr<EditingStore> editingStore_;
    std::unique_ptr<CodePeekStore> codePeekStore_;

    std::unique_ptr<PreviewNavigationCoordinator> previewNavigation_;

    // Cleared by GObject when the web view is finalized.
    WebKitWebView* canvasWebView_ = nullptr;

    // Bumped by every open and every close.
    std::uint64_t openGeneration_ = 0;
    std::uint64_t sessionGeneration_ = 0;
    TaskHandle openTask_;
    TaskHandle engineReadyReloadTask_;
    TaskHandle devServerRestartTask_;
    TaskHandle configuringDeadlineTask_;
    TaskHandle saveTask_;
    TaskHandle closeCommandTask_;
    TaskHandle discardFailedEditTask_;
    TaskHandle restartEngineTask_;
    TaskHandle pendingEditsFlushTask_;
    TaskHandle pendingEditsNoticeTask_;
    // Settled by the end of a save waited on, or by the user's "Discard".
    std::optional<Completion<bool>> pendingEditsWait_;
    std::uint64_t pendingEditsWaitGeneration_ = 0;
    std::string engineConnectionLostReason_;
    // The route to load once a restarted engine is ready.
    std::optional<std::string> restoredPreviewLocation_;
    std::unique_ptr<AppCommandRouter> commandRouter_;

    bool hasResolvedInitialProjectNavigatorLoad_ = false;

    sigc::signal<void()> editErrorChanged_;
    std::vector<sigc::connection> cancellables_;
    // Expires with the root object; events posted to the main loop check it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
