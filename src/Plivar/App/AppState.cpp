/*
 * Owns the stores, the engine and the canvas helpers of the application and carries a project
 * through opening, configuring, editing, loss of its engine and closing. Signals from the engine
 * are posted to the main loop and handled here; messages from the page enter through
 * `handleBridgeMessage`, which checks them against the known tree and selection before a store
 * changes. Long work runs as coroutines in task handles. Two counters guard them:
 * `openGeneration_` marks the current open and `sessionGeneration_` the current session, and a
 * coroutine compares its copy after a wait before it writes. `alive_` tells late callbacks that
 * this object is gone.
 */
#include "Plivar/App/AppState.hpp"

#include "Plivar/App/AppCommandRouter.hpp"

#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Canvas/CanvasBridge.hpp"
#include "Plivar/Canvas/CanvasViewCoordinator.hpp"
#include "Plivar/Engine/DependencyInstaller.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Interfaces/DialogPresenting.hpp"
#include "Plivar/Interfaces/ExternalURLOpening.hpp"
#include "Plivar/Platform/DialogCoordinator.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"
#include "Plivar/Services/EditorLauncher.hpp"
#include "Plivar/Services/ProjectFolderWatch.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/CodePeekStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/MoveLatencyStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Models/PerfTraceEvent.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Theme/ColorText.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Plivar/App/AppStateAutomation.hpp"
#include "PlivarAutomationSupport/LaunchAutomationCoordinator.hpp"
#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"
#include "Support/Paths.hpp"
#include "Support/Strings.hpp"
#include "Support/WorkerThread.hpp"

#include <glib-object.h>
#include <glib.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>

namespace plivar {

namespace {

// Bounds what `StartupOutputBuffer` keeps, and so the length of the output attached to a failed
// dependency installation.
constexpr std::size_t kRecentOutputLineLimit = 20;
// The notice of a change the engine settled after a crash interrupted it.
constexpr const char* kInterruptedChangeTitle = "Interrupted Change Settled";
// The key under which `handleEngineNotice` finds the notice already standing, so that a further
// one is joined to it instead of replacing it.
constexpr const char* kInterruptedChangeKey = "interrupted-change";

// "1 edit", "3 edits".
std::string describedEditCount(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " edit" : " edits");
}

// What the project's dev script runs beside `next dev`, which only `next dev`
// of is started: each named, with what to type in a terminal to start it (a
// package.json script through the project's own package manager).
OperationFeedback devCompanionsFeedback(const EngineNoticeEvent& event, const std::string& packageManager)
{
    // Both lists grow in step, one entry in each per script or command. With pnpm as the package
    // manager, a script `api` is named in quotes as “api” and started with `pnpm run api`; a bare
    // command is its own starting line.
    std::vector<std::string> names;
    std::vector<std::string> commands;
    for (const auto& script : event.scripts.value_or(std::vector<std::string> {})) {
        names.push_back("\u201c" + script + "\u201d");
        commands.push_back(packageManager + " run " + script);
    }
    for (const auto& command : event.commands.value_or(std::vector<std::string> {})) {
        names.push_back("\u201c" + command + "\u201d");
        commands.push_back(command);
    }
    // At least one name is required, since `front()` and `back()` on an empty vector are
    // undefined; `handleEngineNotice` returns before the call when both lists are empty. Three
    // names a, b and c read "a, b and c": all but the last are joined by commas and the last
    // follows "and".
    const bool one = names.size() == 1;
    const std::string list = one ? names.front()
                                 : joined(std::vector<std::string>(names.begin(), names.end() - 1), ", ") + " and " + names.back();
    return OperationFeedback {
        .title = one ? "Dev Command Not Started" : "Dev Commands Not Started",
        .message = "The project\u2019s dev script also runs " + list + ", which Plivar doesn\u2019t start, so pages that need "
            + (one ? "it" : "them") + " may fail. To start " + (one ? "it, run this in a terminal" : "them, run each of these in a terminal of its own")
            + " in the project folder:\n" + joined(commands, "\n"),
        .tone = OperationFeedback::Tone::warning,
        .action = std::nullopt,
    };
}
// The banner of a preview not yet shown when the configuring phase gave up
// waiting for it; it goes once the page shows.
constexpr const char* kPreviewStillLoadingTitle = "Preview Still Loading";

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

std::string lastPathComponent(const std::string& path)
{
    // "/home/me/shop" gives "shop". A path without a slash, and the root "/", come back whole, so
    // the startup line still has a name to show for them.
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/")
        return path;
    return path.substr(slash + 1);
}

// Stands in where a callback has to return a task but its work no longer applies, for example
// because the root object is gone. Awaiting it completes without doing anything.
Task<void> nothingToRun()
{
    co_return;
}

// The answer given for a confirmation that can no longer be asked: no, so nothing is overwritten
// on the user's behalf.
Task<bool> answerNo()
{
    co_return false;
}

// Settles a completion when it is destroyed, unless moved from: a task given
// one signals its end however it ends (finished, failed, cancelled, or
// dropped before it ever ran).
class SignalOnEnd {
public:
    explicit SignalOnEnd(Completion<void> done) : done_(std::move(done)) {}
    // The source has to be emptied by hand. A moved-from `std::optional` still holds a value, so
    // without the exchange the destructor of the emptied parameter would resolve the completion
    // while the task is still running.
    SignalOnEnd(SignalOnEnd&& other) noexcept : done_(std::exchange(other.done_, std::nullopt)) {}
    SignalOnEnd(const SignalOnEnd&) = delete;
    SignalOnEnd& operator=(const SignalOnEnd&) = delete;
    ~SignalOnEnd()
    {
        if (done_)
            done_->resolve();
    }

private:
    std::optional<Completion<void>> done_;
};

// `signal` is a parameter, so it lives in the coroutine's frame and is destroyed with it. That is
// what reports the end: after a normal finish, after an exception out of the awaited task, or when
// the frame is dropped unstarted. `runUITestLaunch` waits on it.
Task<void> runThenSignal(Task<void> task, SignalOnEnd signal)
{
    (void)signal;
    co_await std::move(task);
}

// Depth-first: whether the tree holds a node with this DOM id or oid.
bool treeContains(const std::vector<DomTreeNode>& nodes, const std::string& domId, const std::string& oid)
{
    // A node counts when its DOM id and its oid both match. DOM ids restart with a page load, so
    // the same id with another oid is another element, and the callers rely on that to tell
    // whether the selection is still there. An empty tree gives false.
    for (const auto& node : nodes) {
        if (node.domId == domId && node.oid == oid)
            return true;
        if (treeContains(node.children, domId, oid))
            return true;
    }
    return false;
}

bool isBlank(const std::string& text)
{
    // An empty string counts as blank too: no character is found that is not whitespace, and the
    // search returns `npos`.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The installer's last non-blank output lines, oldest first.
class StartupOutputBuffer {
public:
    void append(const std::string& chunk)
    {
        // Blank chunks are skipped so that they do not push useful lines out of the short buffer.
        // A chunk takes one place, however much text it holds.
        if (isBlank(chunk))
            return;
        lines_.push_back(chunk);
        // The oldest goes first: with the limit at 20, adding a 21st chunk drops the first one,
        // which keeps the end of the output, where an installer's error usually stands.
        while (lines_.size() > kRecentOutputLineLimit)
            lines_.pop_front();
    }
    std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }

private:
    std::deque<std::string> lines_;
};

} // namespace

// Takes each collaborator from the caller or builds the default one, then creates the stores and
// the helpers in order of need: a helper receives references to stores, so these have to exist
// before it. Signals are connected last. No project is opened here; that starts with `openProject`
// or `startConfiguredLaunchIfNeeded`.
AppState::AppState(Collaborators collaborators, std::shared_ptr<ExternalURLOpening> urlOpener,
                   FileSnippetLoader fileSnippetLoader, std::chrono::milliseconds initialPreviewWarmupDelay)
    : logger_(ChaosDiagnosticsLogger::shared())
    , environment_(collaborators.environment ? std::move(*collaborators.environment) : processEnvironment())
    , urlOpener_(std::move(urlOpener))
    , editorOpener_([folderOpener = urlOpener_](const std::string& file, std::int64_t line, std::int64_t column) {
        // The lambda keeps its own shared reference to the opener instead of reaching through
        // `this`, so it does not depend on the members around it.
        EditorLauncher::open(file, line, column, EditorLauncher::systemOperations(folderOpener));
    })
{
    engineProcess_ = collaborators.engineProcess ? std::move(collaborators.engineProcess)
                                                 : std::make_shared<EngineProcessManager>();
    // The HTTP transport is created only together with the default client; with a client handed
    // in, `httpTransport_` stays as it was declared.
    if (collaborators.engineClient) {
        engineClient_ = std::move(collaborators.engineClient);
    } else {
        httpTransport_ = std::make_shared<SoupHttpTransport>();
        auto factory = std::make_shared<SoupWebSocketTaskFactory>(*httpTransport_);
        engineClient_ = std::make_shared<EngineClient>(httpTransport_, factory);
    }
    // Without a separate service the client serves as one, and both pointers then name the same
    // object. With a separate service the client still exists beside it: requests and events go
    // through the service, while the take-over and connection-given-up signals come from the
    // client.
    engineService_ = collaborators.engineService ? std::move(collaborators.engineService)
                                                 : std::static_pointer_cast<EngineServing>(engineClient_);
    canvasBridge_ = collaborators.canvasBridge ? std::move(collaborators.canvasBridge)
                                               : std::make_shared<CanvasBridge>();
    dialogPresenter_ = collaborators.dialogPresenter ? std::move(collaborators.dialogPresenter)
                                                     : std::make_shared<DialogCoordinator>();
    preferencesStore_ = collaborators.preferencesStore ? std::move(collaborators.preferencesStore)
                                                       : std::make_shared<UserDefaultsPreferencesStore>();
    launchAutomationCoordinator_ = collaborators.launchAutomationCoordinator
                                       ? std::move(collaborators.launchAutomationCoordinator)
                                       : std::make_shared<LaunchAutomationCoordinator>();
    uiTestBridgeCoordinator_ = collaborators.uiTestBridgeCoordinator
                                   ? std::move(collaborators.uiTestBridgeCoordinator)
                                   : std::make_shared<UITestBridgeCoordinator>();

    treeState_ = std::make_unique<TreeState>();
    projectSessionStore_ = std::make_unique<ProjectSessionStore>(preferencesStore_);
    windowUIStore_ = std::make_unique<WindowUIStore>();
    navigationStore_ = std::make_unique<NavigationStore>(preferencesStore_);
    scenarioLabStore_ = std::make_unique<ScenarioLabStore>(preferencesStore_);
    selectionStore_ = std::make_unique<SelectionStore>(*engineService_);
    // The pattern for callbacks that capture `this`: they also hold a weak reference to `alive_`,
    // which the destructor drops first. A callback that fails to lock it returns a harmless task
    // and leaves the members alone.
    std::weak_ptr<char> aliveForStores = alive_;
    auto restoreHandler = [this, aliveForStores](EditAction action) -> Task<void> {
        // Among restored edits, one of a design token is what changes the manifest, so the other
        // kinds finish here without a request to the engine.
        if (!aliveForStores.lock() || !action.getIf<EditAction::DesignTokenUpdate>())
            return nothingToRun();
        return reloadDesignSystemManifest();
    };
    auto confirmOverwrite = [this, aliveForStores](EditingStore::ExternalChangePrompt prompt) -> Task<bool> {
        if (!aliveForStores.lock())
            return answerNo();
        return dialogPresenter_->confirm(prompt.title, prompt.message, "Overwrite");
    };
    editingStore_ = std::make_unique<EditingStore>(*engineService_, *canvasBridge_, *selectionStore_,
                                                   *projectSessionStore_, *windowUIStore_, *treeState_,
                                                   restoreHandler, confirmOverwrite);
    codePeekStore_ = std::make_unique<CodePeekStore>(std::move(fileSnippetLoader));
    // The coordinator sees this object only through the functions in `Host`. They read the members
    // when called, so it gets the present preview address, session and web view and not those of
    // construction time.
    previewNavigation_ = std::make_unique<PreviewNavigationCoordinator>(
        *projectSessionStore_, *navigationStore_, *windowUIStore_, *canvasBridge_, logger_, initialPreviewWarmupDelay,
        PreviewNavigationCoordinator::Host {
            .previewURL = [this] { return previewURL(); },
            .sessionGeneration = [this] { return sessionGeneration_; },
            .hasCanvasWebView = [this] { return canvasWebView_ != nullptr; },
            .hasResolvedInitialProjectNavigatorLoad = [this] { return hasResolvedInitialProjectNavigatorLoad_; },
            .previewCompleted =
                [this](const std::optional<std::string>& url) {
                    // The banner is recognized by its title: another notice that has replaced it
                    // since must stay. This removes "Preview Still Loading", which
                    // `runConfiguringDeadline` shows when the page is late.
                    const auto& shown = windowUIStore_->operationFeedback();
                    if (shown && shown->title == kPreviewStillLoadingTitle)
                        windowUIStore_->dismissOperationFeedback();
                    reconcileScenarioApplicationAfterPreviewCompletion(url);
                },
            .documentReplaced = [this] { forgetCanvasTextEditing(false); },
            .cancelConfiguringDeadline = [this] { configuringDeadlineTask_.cancel(); },
        });
    projectFolderWatch_ = std::make_unique<ProjectFolderWatch>();
    // A save, undo or redo refused for it says why again (the banner may have been dismissed).
    editingStore_->setProjectFolderCheck([this] {
        if (checkProjectFolder())
            return true;
        showProjectFolderGoneFeedback();
        return false;
    });

    canvasTextEditing_ = std::make_unique<CanvasTextEditing>(CanvasTextEditing::Dependencies {
        .logger = logger_,
        .engine = *engineService_,
        .canvas = *canvasBridge_,
        .selection = *selectionStore_,
        .window = *windowUIStore_,
        .navigation = *navigationStore_,
        .sessionGeneration = sessionGeneration_,
        .focusCanvas = [this] {
            // Checked at the time of the call: GLib sets `canvasWebView_` to null when the canvas
            // view drops its web view, and there may not have been one yet.
            if (canvasWebView_)
                gtk_widget_grab_focus(GTK_WIDGET(canvasWebView_));
        },
    });
    elementMoves_ = std::make_unique<ElementMoves>(ElementMoves::Dependencies {
        .logger = logger_,
        .engine = *engineService_,
        .canvas = *canvasBridge_,
        .dialogs = dialogPresenter_,
        .tree = *treeState_,
        .selection = *selectionStore_,
        .editing = *editingStore_,
        .session = *projectSessionStore_,
        .window = *windowUIStore_,
        .sessionGeneration = sessionGeneration_,
        .refuseEdit = [this] { return refuseEditWhileEngineLost() || refuseWhileEditingCanvasText("move"); },
    });
    designTokenEditing_ = std::make_unique<DesignTokenEditing>(DesignTokenEditing::Dependencies {
        .logger = logger_,
        .engine = *engineService_,
        .editing = *editingStore_,
        .navigation = *navigationStore_,
        .session = *projectSessionStore_,
        .window = *windowUIStore_,
        .sessionGeneration = sessionGeneration_,
        .reloadDesignSystemManifest = [this] { return reloadDesignSystemManifest(); },
    });
    syntaxRecovery_ = std::make_unique<SyntaxRecovery>(SyntaxRecovery::Dependencies {
        .logger = logger_,
        .canvas = *canvasBridge_,
        .tree = *treeState_,
        .selection = *selectionStore_,
        .editing = *editingStore_,
        .codePeek = *codePeekStore_,
        .session = *projectSessionStore_,
        .window = *windowUIStore_,
        .sessionGeneration = sessionGeneration_,
    });
    fileChangeReactions_ = std::make_unique<FileChangeReactions>(FileChangeReactions::Dependencies {
        .logger = logger_,
        .engine = *engineService_,
        .canvas = *canvasBridge_,
        .selection = *selectionStore_,
        .codePeek = *codePeekStore_,
        .session = *projectSessionStore_,
        .textEditing = *canvasTextEditing_,
        .syntax = *syntaxRecovery_,
        .sessionGeneration = sessionGeneration_,
        .reloadProjectNavigator = [this] { return reloadProjectNavigator(); },
        .reloadScenarioCatalog = [this] { return reloadScenarioCatalog(); },
        .reloadDesignSystemManifest = [this] { return reloadDesignSystemManifest(); },
    });
    scenarioApplier_ = std::make_unique<ScenarioApplier>(ScenarioApplier::Dependencies {
        .scenarioLab = *scenarioLabStore_,
        .session = *projectSessionStore_,
        .window = *windowUIStore_,
        .sessionGeneration = sessionGeneration_,
        .beginPreviewNavigation =
            [this](const std::optional<std::string>& url, const std::string& source, PreviewNavigationMode mode) {
                beginPreviewNavigation(url, source, mode);
            },
        .prefetchPreviewRoute = [this](const std::string& location,
                                       PreviewNavigationMode mode) { prefetchPreviewRouteIfNeeded(location, mode); },
        .evaluateJavaScript = [this](std::string script) { return evaluateCanvasJavaScript(std::move(script)); },
        .previewURL = [this] { return previewURL(); },
        .resolvedPreviewLocation = &AppState::resolvedPreviewLocation,
        .normalizedScenarioRoute = &AppState::normalizedScenarioRoute,
    });

    record("app-state.initialized", "App state initialized",
           {
               {"hasLaunchAutomationConfig",
                boolText(launchAutomationCoordinator_->launchAutomationConfig().has_value())},
               {"hasUITestLaunchConfig", boolText(launchAutomationCoordinator_->uiTestLaunchConfig().has_value())},
               {"hasUITestBridgeConfig", boolText(uiTestBridgeCoordinator_->configuration().has_value())},
           });

    // Last, because the handlers connected here use the stores and helpers built above.
    bindEngineEvents();
}

AppState::~AppState()
{
    // First of all, so that callbacks already posted to the main loop, and those that fire during
    // the teardown below, find their weak reference expired and return.
    alive_.reset();
    // A bridge command still waiting checks the executor's liveness.
    uiTestCommandExecutor_.reset();
    // A bridge command or a UI-test launch still waiting must not resume
    // into a destroyed root object; the launch goes before the open it
    // waits for, so it stops at its await instead of going on.
    uiTestBridgeCoordinator_->cancel();
    launchAutomationCoordinator_->cancel();
    // Takes this object's field off the web view's list of weak pointers. The canvas view owns the
    // web view and may keep it longer; GLib would then write null into a field that has been
    // freed.
    forgetCanvasWebView();
    for (auto& connection : cancellables_)
        connection.disconnect();
    // These coroutines work on members of this object, so they are ended while those members still
    // exist.
    openTask_.cancel();
    engineReadyReloadTask_.cancel();
    configuringDeadlineTask_.cancel();
    saveTask_.cancel();
    closeCommandTask_.cancel();
    // The router holds references to this object and to the dialog presenter, and its dialog tasks
    // end with it, so it goes while both are still there.
    commandRouter_.reset();
    canvasTextEditing_->forget(false);
    elementMoves_->cancelTasks();
    designTokenEditing_->cancelTasks();
}

// -- Wiring --------------------------------------------------------------------

void AppState::bindEngineEvents()
{
    // Each event is handled on a later loop turn, like every other arrival,
    // and never after the root object is gone.
    std::weak_ptr<char> alive = alive_;
    cancellables_.emplace_back(engineService_->engineReady().connect([this, alive](const EngineReadyEvent& event) {
        // The event is copied into the posted function: the reference the signal passed is not
        // valid by the time the loop turns.
        postToMainContext([this, alive, event] {
            if (alive.lock())
                handleEngineReady(event);
        });
    }));
    cancellables_.emplace_back(engineService_->engineError().connect([this, alive](const EngineErrorEvent& event) {
        // An error that arrives once this object is gone still reaches the log, through the shared
        // logger instead of a member.
        postToMainContext([this, alive, event] {
            if (alive.lock())
                handleEngineError(event);
            else
                ChaosDiagnosticsLogger::shared().record("engine.error", event.message);
        });
    }));
    cancellables_.emplace_back(engineService_->engineNotice().connect([this, alive](const EngineNoticeEvent& event) {
        // The generation is read when the signal arrives and compared when the function runs. A
        // notice that came in at generation 4 is dropped if a close has moved the counter to 5 in
        // between.
        postToMainContext([this, alive, event, generation = sessionGeneration_] {
            if (alive.lock() && generation == sessionGeneration_)
                handleEngineNotice(event);
        });
    }));
    cancellables_.emplace_back(engineService_->routeRecovered().connect([this, alive](const RouteRecoveredEvent& event) {
        postToMainContext([this, alive, event, generation = sessionGeneration_] {
            if (alive.lock() && generation == sessionGeneration_)
                handleRouteRecovered(event);
        });
    }));
    cancellables_.emplace_back(
        engineService_->indexUpdated().connect([this, alive](const IndexUpdatedEvent& event) {
            // No generation is kept here; the handler only records latency and asks the page for
            // its tree.
            postToMainContext([this, alive, event] {
                if (alive.lock())
                    handleIndexUpdated(event);
            });
        }));
    cancellables_.emplace_back(engineService_->perfTrace().connect([this, alive](const PerfTraceEvent& event) {
        postToMainContext([this, alive, event] {
            if (alive.lock())
                handlePerfTrace(event);
        });
    }));
    // A change reported by the engine of a session that has since closed
    // must not reach the next one.
    cancellables_.emplace_back(engineService_->fileChanged().connect([this, alive](const FileChangedEvent& event) {
        postToMainContext([this, alive, event, generation = sessionGeneration_] {
            if (alive.lock() && generation == sessionGeneration_)
                handleFileChangedEvent(event);
        });
    }));
    cancellables_.emplace_back(engineProcess_->unexpectedExitReported.connect([this, alive](const std::string& notice) {
        postToMainContext([this, alive, notice] {
            if (alive.lock())
                handleUnexpectedExit(notice);
        });
    }));
    cancellables_.emplace_back(projectFolderWatch_->folderVanished.connect([this] { handleProjectFolderGone(); }));
    // The folder of whichever project is open is watched, from the moment it is chosen until it is closed.
    cancellables_.emplace_back(projectSessionStore_->changed.connect([this] {
        const auto& folder = projectSessionStore_->projectDir();
        // The store's signal fires for changes of other fields too, so an unchanged folder returns
        // here instead of starting the watch again. After the folder has gone the watch was
        // stopped on purpose, and the next change of the store must not start it on the missing
        // path.
        if (folder == projectFolderWatch_->folder() || projectSessionStore_->isProjectFolderGone())
            return;
        if (folder)
            projectFolderWatch_->start(*folder);
        else
            projectFolderWatch_->stop();
    }));
    // The engine says so before it stops; an engine whose word was lost says so by its exit.
    const auto takenOver = [this, alive] {
        // The generation also settles a take-over that is reported twice, by the engine's word and
        // by its exit: handling the first resets the session and moves the counter on, so the
        // second no longer matches.
        postToMainContext([this, alive, generation = sessionGeneration_] {
            if (alive.lock() && generation == sessionGeneration_)
                handleProjectTakenOver();
        });
    };
    cancellables_.emplace_back(engineClient_->projectTakenOver.connect(takenOver));
    cancellables_.emplace_back(engineProcess_->takenOver.connect(takenOver));
    cancellables_.emplace_back(engineClient_->connectionGaveUp.connect([this, alive](int) {
        postToMainContext([this, alive, generation = sessionGeneration_] {
            if (alive.lock() && generation == sessionGeneration_)
                handleEngineConnectionLost("The engine stopped answering.");
        });
    }));

    // The editing store's edit error is shown once per change; a save that
    // asks for the page to be reloaded reloads the canvas.
    auto lastEditError = std::make_shared<std::optional<std::string>>();
    // The store signals for other changes as well; the last error seen is kept in shared storage
    // so that it survives between calls of the lambda. Three changes with the same error emit
    // once. Clearing an error counts as a change, so the same text can be reported again
    // afterwards.
    cancellables_.emplace_back(editingStore_->changed.connect([this, lastEditError] {
        if (editingStore_->editError() == *lastEditError)
            return;
        *lastEditError = editingStore_->editError();
        editErrorChanged_.emit();
    }));
    cancellables_.emplace_back(editingStore_->canvasReloadRequested.connect([this] {
        // The weak pointer is null while the canvas has no web view; the request is then dropped.
        if (canvasWebView_)
            webkit_web_view_reload(canvasWebView_);
    }));
}

void AppState::handleIndexUpdated(const IndexUpdatedEvent& event)
{
    // An update with a trace id belongs to a move that is being timed. Its arrival is recorded
    // first, then the tree is asked for under the same id so that the page's answer can be matched
    // to the move, with a fallback scheduled in case that answer does not come.
    if (event.traceId) {
        auto& latency = editingStore_->moveLatencyStore();
        latency.recordStage(*event.traceId, "native.engine.indexUpdated.received");
        editingStore_->requestDomTree(event.traceId);
        editingStore_->scheduleTracedDomTreeFallback(*event.traceId);
        return;
    }
    // The tree comes back later as a "domTree" message, which `handleBridgeMessage` takes from
    // there.
    canvasBridge_->getDomTree(std::nullopt);
}

void AppState::handlePerfTrace(const PerfTraceEvent& event)
{
    editingStore_->moveLatencyStore().recordEngineTrace(event);
}

void AppState::record(const std::string& category, const std::string& message,
                      std::map<std::string, std::optional<std::string>> metadata)
{
    logger_.record(category, message, metadata);
}

void AppState::recordPreviewEvent(const std::string& name, const std::optional<std::string>& detail)
{
    projectSessionStore_->recordPreviewEvent(name, detail);
}

// -- Seams -------------------------------------------------------------------------

bool AppState::hasPendingEdits() const
{
    return !editingStore_->actionQueue().isEmpty();
}

Task<void> AppState::flushPendingEdits()
{
    auto save = editingStore_->performAutoSave();
    co_await std::move(save);
}

void AppState::setScenarioProjectContext(const std::optional<std::string>& projectDir)
{
    scenarioLabStore_->setProjectContext(projectDir);
    if (!projectDir)
        scenarioLabStore_->clear();
}

void AppState::setNavigationProjectContext(const std::optional<std::string>& projectDir)
{
    navigationStore_->setProjectContext(projectDir);
    if (!projectDir)
        navigationStore_->clear();
}

void AppState::handleDomTreeInEditingStore(const BridgeMessage& message)
{
    editingStore_->handleDomTreeMessage(message);
}

void AppState::clearEditingStoreForClosedProject()
{
    // The tree goes together with the edits. `handleElementSelected` and
    // `handleAppliedActionMessage` accept elements that the tree names, so one left over would
    // vouch for elements of a page that has closed.
    editingStore_->clearForClosedProject();
    treeState_->updateDomTree(std::nullopt);
}

// -- Opening ----------------------------------------------------------------------

std::string AppState::normalizedProjectPath(const std::string& path)
{
    // An absolute path is only standardized, and an empty one becomes "/". A relative one is
    // resolved against the working directory: "shop" started from "/home/me" becomes
    // "/home/me/shop". If the working directory cannot be read, the root takes its place and the
    // result is "/shop".
    if (path.empty() || path.front() == '/')
        return standardizePath(path.empty() ? std::string("/") : path);
    std::error_code error;
    const auto cwd = std::filesystem::current_path(error);
    return standardizePath((error ? std::string("/") : cwd.string()) + "/" + path);
}

std::optional<StartupError> AppState::preflightProjectOpenError(const std::string& path, ProjectOrigin origin)
{
    // The checks run from the general to the particular, and the first that fails decides the
    // message: the path exists, it is a folder, the folder can be listed, and it holds a supported
    // project. No error means that an open may go on. The origin changes only the wording, since a
    // path typed in a terminal was not picked in a dialog.
    const auto normalized = normalizedProjectPath(path);
    const bool commandLine = origin == ProjectOrigin::commandLine;
    std::error_code error;
    // The overload with an error code does not throw. A symbolic link is followed, so a link to a
    // project folder is accepted like the folder.
    const auto status = std::filesystem::status(normalized, error);
    if (error || !std::filesystem::exists(status))
        return StartupError::projectFolderUnavailable(
            commandLine ? "There is no folder at " + normalized + ". Check the path given to plivar, or select another "
                          "folder."
                        : "The selected folder no longer exists. If it was moved or deleted, choose it again from Open…");
    if (!std::filesystem::is_directory(status))
        return StartupError::projectFolderUnavailable(
            commandLine ? normalized + " isn’t a folder. Give plivar the folder of a local Next.js app instead."
                        : "The selected item isn’t a folder. Choose the local Next.js app folder instead.");
    // A folder that cannot be listed would otherwise read as one without package.json.
    std::filesystem::directory_iterator listing(normalized, error);
    if (error)
        return StartupError::projectFolderUnavailable(NodeDetector::unreadablePathMessage(normalized, error));
    auto validation = NodeDetector::supportValidation(normalized);
    if (!validation.supported)
        return StartupError::notNextJsProject(validation.message);
    return std::nullopt;
}

void AppState::openProject(const std::string& path, ProjectOrigin origin)
{
    // One handle holds the open, so a newer one takes the place of one still running. The counters
    // inside `openProjectTask` cover what such an open might otherwise still write.
    openTask_.start(openProjectTask(path, origin));
}

void AppState::setPhase(StartupPhase phase)
{
    if (projectSessionStore_->phase() != phase)
        projectSessionStore_->setPhase(phase);
}

void AppState::appendStartupActivity(const std::string& text)
{
    projectSessionStore_->appendStartupActivity(text);
}

void AppState::failPreflight(const std::string& path, const StartupError& error)
{
    // A folder that cannot be used is dropped from the recent projects; a folder that is merely
    // the wrong kind of project stays listed.
    if (error.kind() == StartupError::Kind::projectFolderUnavailable)
        projectSessionStore_->removeRecentProject(normalizedProjectPath(path));
    // The preflight fails before the old session has been touched, so with a session present the
    // failure is a banner over it. Without one there is nothing to keep: the phase is cleared, so
    // the application no longer counts as opening, and the startup error takes the screen.
    if (hasProjectSessionToClose()) {
        windowUIStore_->showOperationFeedback(OperationFeedback {
            .title = "Couldn’t Open Project",
            .message = error.errorDescription(),
            .tone = OperationFeedback::Tone::warning,
            .action = std::nullopt,
        });
    } else {
        if (projectSessionStore_->phase())
            projectSessionStore_->setPhase(std::nullopt);
        projectSessionStore_->setStartupError(error);
    }
    record("project.open.failed", "Project open preflight failed",
           {{"projectPath", path}, {"error", error.errorDescription()}});
}

void AppState::failOpen(const std::string&, const StartupError& error, const std::string& message,
                        std::map<std::string, std::optional<std::string>> metadata)
{
    // The session's folder is left in place, which is what gives Retry and the install with npm a
    // folder to open again.
    projectSessionStore_->setStartupError(error);
    record("project.open.failed", message, std::move(metadata));
}

// Takes the path by value, since the coroutine runs on after the caller's string may be gone. The
// steps are: check the folder, close the old session, set up the new one, choose Node.js, install
// dependencies if there are none, start the engine and connect to it. After a wait it compares its
// generation and stops if a newer open or a close has overtaken it.
Task<void> AppState::openProjectTask(std::string rawPath, ProjectOrigin origin)
{
    const auto path = normalizedProjectPath(rawPath);
    // Raising the counter makes an earlier open stale. If A took 5 and B takes 6, A finds on its
    // next resumption that 5 is no longer current and ends without writing to B's session.
    const auto generation = ++openGeneration_;
    record("project.open.requested", "Opening project", {{"projectPath", path}});

    // Runs before the old project is closed, so a wrong path costs the user nothing that is open.
    if (auto error = preflightProjectOpenError(path, origin)) {
        // Whoever typed the path is looking at the terminal as well as the window.
        if (origin == ProjectOrigin::commandLine)
            std::cerr << "plivar: " << error->errorDescription() << "\n";
        // `failPreflight` decides between a banner and the error screen, depending on whether a
        // session is still there.
        failPreflight(path, *error);
        co_return;
    }

    if (hasProjectSessionToClose()) {
        // The second false keeps the close from cancelling the open task, because this coroutine
        // is that task and would end itself.
        auto close = closeProjectSession(false, false);
        const bool closed = co_await std::move(close);
        // Not closed means the user chose to keep unsaved edits; the old project then stays and
        // this open is given up.
        if (!closed || !isCurrentOpen(generation))
            co_return;
    }

    // The same resets happen in `resetProjectSession`, but that ran only if there was a session to
    // close. After a close the session counter moves a second time, which does no harm because it
    // is compared for equality and not counted.
    previewNavigation_->resetForSession();
    configuringDeadlineTask_.cancel();
    hasResolvedInitialProjectNavigatorLoad_ = false;
    clearFileChangeStateForClosedProject();
    // From here on, answers still on their way to the previous session no longer match.
    ++sessionGeneration_;

    // The stores learn the project before the engine does, and `prepareForProjectOpen` sets the
    // session's folder, which also starts the folder watch through the store's signal.
    setNavigationProjectContext(path);
    setScenarioProjectContext(path);
    projectSessionStore_->prepareForProjectOpen(path);
    appendStartupActivity("Preparing " + lastPathComponent(path));

    setPhase(StartupPhase::detectingProject);
    appendStartupActivity("Checking project structure…");

    auto selecting = selectNodeFor(path);
    const auto node = co_await std::move(selecting);
    if (!isCurrentOpen(generation))
        co_return;
    // No usable Node.js ends the open before anything is installed. The message comes from the
    // selection, which knows what it found and turned down; the log gets the required range beside
    // it.
    if (!node.path) {
        failOpen(path, StartupError::nodeNotFound(node.problem()), "No usable Node.js was detected",
                 {{"projectPath", path}, {"requiredRange", node.requiredRange}});
        co_return;
    }
    // The reference stays valid over the waits below, because `node` is a local kept in the
    // coroutine's frame.
    const auto& nodePath = node.path;
    appendStartupActivity("Using Node.js " + node.version.value_or("") + " at " + *nodePath);

    // Consent is for this folder's next open only.
    const bool npmConsented = std::exchange(npmInstallConsentFolder_, std::nullopt) == path;
    // Only a project without `node_modules` is installed. The folder's presence is what is tested,
    // so an existing one is used as it is.
    if (!NodeDetector::hasNodeModules(path)) {
        setPhase(StartupPhase::installingDependencies);
        const auto packageManager = NodeDetector::detectPackageManager(path);
        const auto source = NodeDetector::packageManagerSource(path);
        // The consent matters only where the project asks for another manager. A project that uses
        // npm anyway takes the ordinary path through `install`, with its usual messages.
        const bool withNpm = npmConsented && packageManager != "npm";
        // Both are shared with the output callback, which may outlive this coroutine if the open
        // is cancelled while the installer is still writing.
        auto buffer = std::make_shared<StartupOutputBuffer>();
        auto corepack = std::make_shared<DependencyInstaller::CorepackFailureWatch>();
        appendStartupActivity(withNpm ? "Installing dependencies with npm, ignoring " + (source.empty() ? packageManager : source) + "…"
                                      : "Installing dependencies with " + packageManager + "…");
        std::weak_ptr<char> alive = alive_;
        auto onOutput = [this, alive, buffer, corepack, generation](const std::string& line) {
            // The line goes to the buffer and the watch without a condition, as the callback owns
            // a share of them. Only the startup screen needs this object to exist and the open to
            // be current.
            buffer->append(line);
            corepack->observe(line);
            if (alive.lock() && isCurrentOpen(generation))
                appendStartupActivity(line);
        };
        // Exactly one of two results is set after the wait: an exit code if the installer ran to
        // its end, or the text of the exception. `managerMissing` marks the exceptions of the
        // installer's own type, which are read as the manager not being there.
        std::optional<int> exitCode;
        std::optional<std::string> thrown;
        bool managerMissing = false;
        try {
            auto install = withNpm
                ? DependencyInstaller::installWithNpmIgnoringLockFile(path, *nodePath, onOutput, environment_)
                : DependencyInstaller::install(path, packageManager, *nodePath, onOutput, environment_);
            exitCode = co_await std::move(install);
        } catch (const TaskCancelled&) {
            // Caught ahead of the general handler and thrown on, so that cancelling an open is not
            // reported to the user as a failed installation.
            throw;
        } catch (const DependencyInstallerError& error) {
            thrown = error.what();
            managerMissing = true;
        } catch (const std::exception& error) {
            thrown = error.what();
        }
        // A newer open has taken over the screen, so neither success nor failure of this
        // installation is shown.
        if (!isCurrentOpen(generation))
            co_return;
        const auto recentLines = buffer->lines();
        // No output gives no value instead of an empty string, so the error carries output only
        // where there is some.
        const auto output = recentLines.empty() ? std::nullopt : std::optional<std::string>(joined(recentLines, "\n"));
        // Where the project's manager cannot be had, npm may stand in, on the user's word.
        const bool npmCanStandIn = packageManager != "npm" && !withNpm;
        if (thrown) {
            const std::string reason = "it is not installed on this computer";
            // Three outcomes. A missing manager that npm can replace gives the error that offers
            // npm. If npm itself is the project's manager and is missing, the message says that
            // the manager is unavailable. Anything else, including a failure with npm standing in,
            // shows the exception's own text.
            const auto error = managerMissing && npmCanStandIn
                ? StartupError::packageManagerUnavailable(
                      DependencyInstaller::npmFallbackMessage(packageManager, source, reason), output)
                : StartupError::dependencyInstallFailed(
                      managerMissing && !withNpm ? DependencyInstaller::unavailableManagerMessage(packageManager, source, reason)
                                                 : *thrown,
                      output);
            failOpen(path, error,
                     "Dependency installation threw an error",
                     {{"projectPath", path}, {"error", *thrown}, {"recentOutput", joined(recentLines, "\n")}});
            co_return;
        }
        // The exit code has a value here: the wait either set it or threw, and the thrown case has
        // returned above.
        if (*exitCode != 0) {
            // The raw output (a stack trace, often) goes behind the disclosure.
            // Corepack failing to get the manager, however it failed (the
            // network, a proxy, a certificate, a signature), has npm's way out.
            const bool corepackFailed = npmCanStandIn && corepack->managerUnobtainable();
            const auto command = withNpm ? std::string("npm install") : packageManager + " install";
            const auto reason = "Corepack could not download it"
                + (corepack->cause() ? " (" + *corepack->cause() + ")" : std::string());
            const auto error = corepackFailed
                ? StartupError::packageManagerUnavailable(
                      DependencyInstaller::npmFallbackMessage(packageManager, source, reason), output)
                : StartupError::dependencyInstallFailed(
                      "\u201c" + command + "\u201d exited with code " + std::to_string(*exitCode) + ".", output);
            failOpen(path, error,
                     "Dependency installation failed",
                     {{"projectPath", path},
                      {"exitCode", std::to_string(*exitCode)},
                      {"recentOutput", joined(recentLines, "\n")}});
            co_return;
        }
    }

    // Next.js installed just now may need more than was assumed without it.
    if (const auto range = NodeDetector::requiredNodeRange(path); !NodeDetector::versionSatisfies(*node.version, range)) {
        // Built by hand with the chosen Node.js as the one rejected version, so that `problem()`
        // words this case like a selection that found nothing fitting. The range is read from the
        // project again because the one known before the installation could not take the installed
        // Next.js into account.
        NodeDetector::NodeSelection installed {.rejected = {{*nodePath, *node.version}}, .requiredRange = range};
        failOpen(path, StartupError::nodeNotFound(installed.problem()), "No usable Node.js was detected",
                 {{"projectPath", path}, {"requiredRange", range}});
        co_return;
    }

    setPhase(StartupPhase::instrumenting);
    appendStartupActivity("Instrumenting project for Plivar…");
    // There is no wait between these two phases, so both leave a line in the activity list while
    // the second is the one that remains during the start.
    setPhase(StartupPhase::startingDevServer);
    appendStartupActivity("Starting development server…");

    std::optional<StartupError> startupError;
    bool started = false;
    try {
        std::weak_ptr<char> alive = alive_;
        // Engine output goes to the terminal whatever happens to this open, marked with "[engine]
        // " (nine characters, the count given to `fwrite`). The flush makes a line appear at once
        // even when the output is a pipe. The startup screen gets it only while this open is
        // current.
        auto onOutput = [this, alive, generation](const std::string& line) {
            std::fwrite("[engine] ", 1, 9, stdout);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            if (alive.lock() && isCurrentOpen(generation))
                appendStartupActivity(line);
        };
        auto start = engineProcess_->start(path, *nodePath, onOutput);
        const int port = co_await std::move(start);
        // Set as soon as there is a process, so that the failure paths below know whether there is
        // an engine to stop.
        started = true;
        // Overtaken during the start: the process that has just come up belongs to no session and
        // is stopped before the client is connected to it.
        if (!isCurrentOpen(generation)) {
            engineProcess_->stop();
            co_return;
        }
        // The secret is read after the start has finished, together with the port that the start
        // returned.
        auto connect = engineService_->connect(port, engineProcess_->secret());
        co_await std::move(connect);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const StartupError& error) {
        // A startup error keeps its own kind and wording, which the error screen builds on. Other
        // exceptions are wrapped as a failed engine start.
        startupError = error;
    } catch (const std::exception& error) {
        startupError = StartupError::engineStartFailed(error.what());
    }
    // Comes before the error is looked at: a connection that failed because the open was overtaken
    // is not worth a message.
    if (!isCurrentOpen(generation)) {
        if (started)
            engineProcess_->stop();
        co_return;
    }
    if (startupError) {
        // An engine that cannot be reached is of no use and must not outlive
        // the failed open.
        if (started)
            engineProcess_->stop();
        failOpen(path, *startupError, "Engine startup failed",
                 {{"projectPath", path}, {"error", startupError->errorDescription()}});
        co_return;
    }

    // The coroutine ends here with the preview still to come. The engine's ready event takes over:
    // `handleEngineReady` hands the session its addresses and arms the configuring deadline.
    setPhase(StartupPhase::loadingPreview);
    appendStartupActivity("Loading preview…");
    record("project.open.started-preview", "Project opened and preview loading started", {{"projectPath", path}});
}

// The window's open, recent and retry buttons are commands like the menus'.
void AppState::openProject()
{
    commandRouter().openProject();
}

void AppState::openRecentProject(const std::string& path)
{
    commandRouter().openRecentProject(path);
}

void AppState::retryOpenProject()
{
    commandRouter().retryOpenProject();
}

void AppState::retryOpenProjectInstallingWithNpm()
{
    const auto& folder = projectSessionStore_->projectDir();
    // Consent needs a folder to apply to, and while an open is running the retry would do nothing,
    // leaving the consent behind for a later one.
    if (isOpeningProject() || !folder)
        return;
    // Stored before the retry, because `openProjectTask` takes it out again, compares it with its
    // own path and forgets it either way. The next open needs a new consent.
    npmInstallConsentFolder_ = *folder;
    commandRouter().retryOpenProject();
}

void AppState::showOtherWindow()
{
    if (isOpeningProject() || !projectSessionStore_->projectDir())
        return;
    // Runs under the open task's handle with the present open generation, so starting or closing a
    // project ends it. The counter is not raised, since this is no open of its own.
    openTask_.start(showOtherWindowTask(*projectSessionStore_->projectDir(), openGeneration_));
}

Task<void> AppState::showOtherWindowTask(std::string folder, std::uint64_t generation)
{
    std::optional<std::string> failure;
    try {
        auto raising = engineProcess_->raiseOtherWindow();
        co_await std::move(raising);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const StartupError& error) {
        // The other window's own words: nothing failed to start here.
        failure = error.message();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The user may have opened something else while the other window was being raised. Both the
    // generation and the folder have to be unchanged before this session is reset or given an
    // error.
    if (!isCurrentOpen(generation) || projectSessionStore_->projectDir() != folder)
        co_return;
    if (failure) {
        // The offers stay: the other window may be ready a moment later.
        projectSessionStore_->setStartupError(StartupError::projectOpenElsewhere(
            "This project is open in another Plivar window, which could not be brought forward: " + *failure));
        co_return;
    }
    // The project is that window's: this one goes back to its welcome screen.
    record("project.open.shown-elsewhere", "The window that has the project was brought forward",
           {{"projectPath", folder}});
    // The second false again spares the open task, under which this coroutine runs.
    resetProjectSession(false, false);
}

void AppState::takeOverProject()
{
    const auto& folder = projectSessionStore_->projectDir();
    if (isOpeningProject() || !folder)
        return;
    // The wish is left with the process manager first, because the retry reaches `start` for the
    // same folder and has to find it there.
    engineProcess_->takeOverOnNextStart(*folder);
    commandRouter().retryOpenProject();
}

void AppState::handleProjectTakenOver()
{
    // A copy, as the reset below empties the session before the folder is put back. A startup
    // error already on screen means that the session has ended in another way and is left alone.
    const auto folder = projectSessionStore_->projectDir();
    if (!folder || projectSessionStore_->startupError())
        return;
    record("project.taken-over", "Another window took the project over", {{"projectPath", folder}});
    // Each edit sent was written before the engine let go; what is left here
    // (history, selection, the page) belongs to a session that has ended.
    resetProjectSession(false, true);
    // The reset removed the folder; it is set again so that the error screen still has a project
    // to retry or take back.
    projectSessionStore_->prepareForProjectOpen(*folder);
    projectSessionStore_->setStartupError(StartupError::takenOver());
}

// -- Closing ------------------------------------------------------------------------

bool AppState::hasProjectSessionToClose() const
{
    const auto& session = *projectSessionStore_;
    // Wider than an open project: a phase, an error screen, a leftover address or a running engine
    // counts too. An open that failed halfway thus gets the same full reset before the next one
    // begins.
    return session.projectDir() || session.phase() || session.startupError() || session.devServerURL()
        || session.requestedPreviewURL() || session.currentPreviewURL() || engineProcess_->isRunning();
}

void AppState::dismissExternalChange()
{
    if (projectSessionStore_->externalChangeFile())
        projectSessionStore_->setExternalChangeFile(std::nullopt);
}

Task<bool> AppState::closeProject(bool cancelAutomationTask)
{
    return closeProjectSession(cancelAutomationTask, true);
}

// Saves what is queued, asks if something could not be saved, then resets the session. The result
// is true once the session is closed and false if the user chose to keep the edits, in which case
// it is left as it was. `cancelOpen` has to be false when the caller is the open task itself.
Task<bool> AppState::closeProjectSession(bool cancelAutomationTask, bool cancelOpen)
{
    // By value, since the reset empties the session and the last log entry still names the folder.
    const auto projectDir = projectSessionStore_->projectDir();
    record("project.close.requested", "Closing project session",
           {{"projectPath", projectDir},
            {"cancelAutomationTask", boolText(cancelAutomationTask)},
            {"hasPendingActions", boolText(hasPendingEdits())}});

    if (projectDir && hasPendingEdits()) {
        // Waits for the save to end. If the engine takes long, a banner offers to discard, and
        // choosing that ends the wait with true, so the user is not asked a second time below.
        auto flush = savePendingEditsWaiting(engineWaitNoticeDelay, true, std::nullopt);
        const bool discardChosen = co_await std::move(flush);
        // Edits that could not be saved (the engine refused one, or is gone)
        // never keep the project open: the user decides.
        if (!discardChosen && hasPendingEdits()) {
            // The count goes into the question and the log, and is taken before the edits are
            // dropped.
            const auto count = editingStore_->actionQueue().pending().size();
            const auto& failed = editingStore_->failedEdit();
            // The most particular reason wins: the engine's own refusal, then a missing folder,
            // then an engine that is gone, and only then the general sentence. A refusal without a
            // full stop gets one, because " Closing discards them." follows it.
            const std::string why = failed && failed->rejectedByEngine
                ? (failed->message.ends_with('.') ? failed->message : failed->message + ".")
                : projectSessionStore_->isProjectFolderGone()
                ? "The project folder was moved or deleted, so these edits can’t be saved."
                : !engineProcess_->isRunning() || projectSessionStore_->isEngineConnectionLost()
                ? "The engine has stopped, so these edits can’t be saved."
                : "The engine did not save these edits.";
            // One edit asks "Discard 1 unsaved edit?", three ask "Discard 3 unsaved edits?".
            auto ask = dialogPresenter_->confirm(
                "Discard " + std::to_string(count) + " unsaved edit" + (count == 1 ? "" : "s") + "?",
                why + " Closing discards them.", "Discard");
            const bool discard = co_await std::move(ask);
            if (!discard) {
                record("project.close.blocked",
                       "Project close aborted because autosave did not flush pending edits",
                       {{"projectPath", projectDir}, {"error", editingStore_->editError()}});
                // Nothing has been reset yet, so the project goes on. `openProjectTask` reads the
                // false and gives up the new project.
                co_return false;
            }
            record("project.close.discarded-edits", "Unsaved edits discarded on close",
                   {{"projectPath", projectDir}, {"count", std::to_string(count)}});
        }
    }

    // Reached with an empty queue or with the user's word that the rest may go.
    resetProjectSession(cancelAutomationTask, cancelOpen);
    record("project.close.completed", "Project session closed", {{"projectPath", projectDir}});
    co_return true;
}

void AppState::resetProjectSession(bool cancelAutomationTask, bool cancelOpen)
{
    // The open that closes the previous session keeps running; a close from
    // anywhere else ends an open still under way.
    if (cancelOpen) {
        openTask_.cancel();
        // Cancelling ends the coroutine, and raising the counter covers whatever of that open
        // still compares its generation, such as the output callbacks of the installer and the
        // engine.
        ++openGeneration_;
    }
    // Raised before anything is emptied, so that answers arriving from now on are already stale
    // and cannot fill the stores again.
    ++sessionGeneration_;

    previewNavigation_->resetForSession();
    configuringDeadlineTask_.cancel();
    engineReadyReloadTask_.cancel();
    clearFileChangeStateForClosedProject();
    // Ends an open text editor while the canvas and the selection it works with are still in
    // place.
    forgetCanvasTextEditing(true);
    elementMoves_->cancelTasks();
    designTokenEditing_->cancelTasks();
    hasResolvedInitialProjectNavigatorLoad_ = false;
    // Left alone when one project replaces another or a window hands its project over: a
    // configured launch that started the open would otherwise be cancelled by it.
    if (cancelAutomationTask) {
        launchAutomationCoordinator_->cancel();
        uiTestBridgeCoordinator_->cancel();
    }
    // The client lets go before the process is stopped, so it does not see its server disappear
    // under a live connection.
    engineService_->disconnect();
    engineProcess_->stop();
    selectionStore_->clearSelection();
    codePeekStore_->clear();
    projectSessionStore_->resetProjectState();
    // Having no project makes both helpers clear their stores as well, which takes the routes, the
    // design system and the scenarios of the old project off the screen.
    setNavigationProjectContext(std::nullopt);
    setScenarioProjectContext(std::nullopt);
    clearEditingStoreForClosedProject();
    // They were about the project that closed.
    windowUIStore_->dismissStandingNotices();
}

void AppState::clearFileChangeStateForClosedProject()
{
    // Called on a close and again at the start of an open, because an open without a previous
    // session does not pass through the reset.
    syntaxRecovery_->clear();
    scenarioApplier_->cancelReplay();
    fileChangeReactions_->cancelTasks();
}

// -- Engine events ---------------------------------------------------------------------

std::optional<std::string> AppState::previewURL() const
{
    // The page asked for comes before the page shown, so during a navigation from the start page
    // to "/cart" the answer is "/cart". With neither known, a launch configuration may name the
    // first page, and the development server's own address is the last resort. No value means that
    // no server is known yet.
    const auto& session = *projectSessionStore_;
    if (session.requestedPreviewURL())
        return session.requestedPreviewURL();
    if (session.currentPreviewURL())
        return session.currentPreviewURL();
    if (const auto& config = launchAutomationCoordinator_->launchAutomationConfig())
        if (auto url = config->previewURL(session.devServerURL()))
            return url;
    return session.devServerURL();
}

void AppState::handleEngineReady(const EngineReadyEvent& event)
{
    const auto devServerURL = ProjectSessionStore::parseURL(event.devServerUrl);
    // A reconnect reports the same server again: the session has already
    // been configured (or is being), so the preview is left where it is.
    const bool isReconnect = projectSessionStore_->devServerURL()
        && projectSessionStore_->devServerURL() == devServerURL
        && projectSessionStore_->phase() != StartupPhase::loadingPreview;
    // Later steps override earlier ones: the server's address, then the page named by a launch
    // configuration, then the place remembered by an engine restart.
    std::optional<std::string> initialPreviewURL = devServerURL;
    if (const auto& config = launchAutomationCoordinator_->launchAutomationConfig())
        if (auto url = config->previewURL(devServerURL))
            initialPreviewURL = url;
    // A restart remembers only the location within the site, for example "/cart", since the new
    // server may listen on another port. It is joined to the new origin here and forgotten, so
    // that it applies to one ready event.
    if (restoredPreviewLocation_) {
        const auto server = devServerURL ? URLComponents::parse(*devServerURL) : std::nullopt;
        if (const auto origin = server ? server->origin() : std::nullopt)
            initialPreviewURL = *origin + *restoredPreviewLocation_;
        restoredPreviewLocation_.reset();
    }

    if (!isReconnect) {
        // A first connection hands the session its server and first page, which starts the
        // configuring phase. A reconnect skips all of this block, and with it a second deadline
        // and a reload of the page in use.
        projectSessionStore_->handleEngineReady(event.devServerUrl, initialPreviewURL);
        navigationStore_->setCurrentPreviewURL(initialPreviewURL);
        // The routes prefetched while the editor waits are compiles of the
        // development server ahead of the one route warmed before it shows:
        // they go out once it shows.
        previewNavigation_->holdRoutePrefetches();
        armConfiguringDeadline();
    }
    record("engine.ready", "Engine connected",
           {{"devServerURL", event.devServerUrl}, {"initialPreviewURL", initialPreviewURL}});

    // Done for a reconnect too: the routes, scenarios, tokens and syntax issues may have changed
    // while nobody was listening. Starting it again replaces a reload still running.
    engineReadyReloadTask_.start(reloadProjectDataAfterEngineReady(sessionGeneration_));
}

Task<void> AppState::reloadProjectDataAfterEngineReady(std::uint64_t sessionGeneration)
{
    // The loads run one after another, the routes first because their arrival moves the
    // configuring phase on. A failed load is handled inside its own method and does not stop the
    // next. After each the session is compared, so a close ends the chain.
    auto navigator = reloadProjectNavigator();
    co_await std::move(navigator);
    if (sessionGeneration != sessionGeneration_)
        co_return;
    auto scenarios = reloadScenarioCatalog();
    co_await std::move(scenarios);
    if (sessionGeneration != sessionGeneration_)
        co_return;
    auto designSystem = reloadDesignSystemManifest();
    co_await std::move(designSystem);
    if (sessionGeneration != sessionGeneration_)
        co_return;
    auto syntaxIssues = reloadSyntaxIssues();
    co_await std::move(syntaxIssues);
    if (sessionGeneration != sessionGeneration_)
        co_return;
    // No delay and at most eight routes, the same as after the routes have loaded.
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(0), 8);
}

Task<void> AppState::reloadProjectNavigator()
{
    // Two marks decide whether an answer still counts. The session generation drops one that
    // belongs to a closed project, and the load number one that a newer request of the same
    // session has overtaken: of loads 3 and 4, a late answer to 3 is ignored.
    const auto generation = sessionGeneration_;
    const auto load = ++projectNavigatorLoadGeneration_;
    const auto isCurrent = [this, generation, load] {
        return generation == sessionGeneration_ && load == projectNavigatorLoadGeneration_;
    };
    navigationStore_->beginProjectNavigatorLoad();
    bool loaded = false;
    try {
        auto request = engineService_->projectNavigator();
        auto manifest = co_await std::move(request);
        if (isCurrent())
            navigationStore_->setProjectNavigator(std::move(manifest));
        // Means that this request succeeded, even if it was overtaken meanwhile; what must not
        // come from an old answer asks `isCurrent` again.
        loaded = true;
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        if (isCurrent())
            navigationStore_->failProjectNavigatorLoad(error.what());
    }
    // Only the session is compared here, not the load number: an overtaken or failed load still
    // shows that the first attempt has been settled, which the preview's warm-up waits for.
    if (generation != sessionGeneration_)
        co_return;
    hasResolvedInitialProjectNavigatorLoad_ = true;
    // The new routes arrive without a notion of which one is shown, so the address is set again
    // for the navigator to mark it.
    if (loaded && isCurrent())
        navigationStore_->setCurrentPreviewURL(projectSessionStore_->currentPreviewURL()
                                                   ? projectSessionStore_->currentPreviewURL()
                                                   : previewURL());
    // Counts for a failed load as well; otherwise a project whose routes cannot be read would sit
    // in the configuring phase until its deadline.
    projectSessionStore_->advanceConfiguringProgress(configuringNavigatorLoadedProgress);
    // The page and the routes may arrive in either order. If the page has already been rendered,
    // the routes were the last thing missing and the next stage begins.
    if (projectSessionStore_->configuringProgressFraction() >= configuringPreviewRenderedProgress)
        projectSessionStore_->setConfiguringStage(ConfiguringStage::preparingWorkspace);
    if (loaded)
        schedulePreviewRoutePrefetch(std::chrono::milliseconds(0), 8);
    scheduleInitialPreviewWarmupIfNeeded();
}

Task<void> AppState::reloadScenarioCatalog()
{
    const auto generation = sessionGeneration_;
    // The same pair of marks as in `reloadProjectNavigator`, with a counter of its own: a reload
    // of the routes must not make a catalog answer stale.
    const auto load = ++scenarioCatalogLoadGeneration_;
    const auto isCurrent = [this, generation, load] {
        return generation == sessionGeneration_ && load == scenarioCatalogLoadGeneration_;
    };
    scenarioLabStore_->beginLoad();
    try {
        auto request = engineService_->scenarioCatalog();
        auto catalog = co_await std::move(request);
        if (isCurrent())
            scenarioLabStore_->setCatalog(std::move(catalog));
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        if (isCurrent())
            scenarioLabStore_->failLoad(error.what());
    }
}

Task<void> AppState::reloadDesignSystemManifest()
{
    const auto generation = sessionGeneration_;
    // A token edit, a restored token edit and a file change can each ask for this, so requests may
    // overlap; the counter lets only the newest fill the store or report its failure.
    const auto load = ++designSystemLoadGeneration_;
    const auto isCurrent = [this, generation, load] {
        return generation == sessionGeneration_ && load == designSystemLoadGeneration_;
    };
    navigationStore_->beginDesignSystemLoad();
    try {
        auto request = engineService_->designSystemManifest();
        auto manifest = co_await std::move(request);
        if (isCurrent())
            navigationStore_->setDesignSystemManifest(std::move(manifest));
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        if (isCurrent())
            navigationStore_->failDesignSystemLoad(error.what());
    }
}

Task<void> AppState::reloadSyntaxIssues()
{
    // The result is kept in locals and applied after the `try`, so an exception from applying the
    // issues would not be taken for a failed load. A failure is only noted among the preview
    // events, because the editor works without this list.
    const auto generation = sessionGeneration_;
    std::optional<std::string> failure;
    std::vector<SyntaxIssue> issues;
    try {
        auto request = engineService_->syntaxIssues();
        issues = co_await std::move(request);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (generation != sessionGeneration_)
        co_return;
    if (failure)
        recordPreviewEvent("syntaxIssuesLoadFailed", failure);
    else
        applySyntaxIssues(std::move(issues));
}

void AppState::handleEngineError(const EngineErrorEvent& event)
{
    record("engine.error", event.message);
    // During startup the error screen says what went wrong; once the editor
    // is shown the page is still there, so a banner keeps it.
    // A dev server's reason is in its log's last lines: shown folded, with the log a click away.
    const auto tail = event.logTail.value_or(std::vector<std::string> {});
    if (projectSessionStore_->phase() && projectSessionStore_->phase() != StartupPhase::configuringProject) {
        // A log path or some last lines point to the development server as the source, and the
        // error screen then gets both. Without them there is only the message, shown as an engine
        // that failed to start.
        projectSessionStore_->setStartupError(event.logPath || !tail.empty()
                                                  ? StartupError::devServerExited(event.message, tail, event.logPath)
                                                  : StartupError::engineStartFailed(event.message));
        return;
    }
    // Restarting the server is offered only for its own exit. Another engine error gets a banner
    // without that button, since a new server would not cure it.
    std::optional<OperationFeedback::Action> action;
    if (event.kind == "dev-server-exited")
        action = OperationFeedback::Action {.title = "Restart Dev Server", .kind = OperationFeedback::Action::RestartDevServer {}};
    std::optional<OperationFeedback::Action> openLog;
    if (event.logPath)
        openLog = OperationFeedback::Action {.title = "Open Log", .kind = OperationFeedback::Action::OpenFile {.file = *event.logPath}};
    // The two buttons and the folded details are independent of each other: a missing log leaves
    // out "Open Log", and an empty tail leaves out the details.
    windowUIStore_->showOperationFeedback(OperationFeedback {
        .title = "Engine Error",
        .message = event.message,
        .tone = OperationFeedback::Tone::warning,
        .action = std::move(action),
        .details = tail.empty() ? std::nullopt : std::optional<std::string>(joined(tail, "\n")),
        .secondaryAction = std::move(openLog),
    });
}

void AppState::handleEngineNotice(const EngineNoticeEvent& event)
{
    record("engine.notice", event.message);
    if (event.kind == "dev-companions") {
        const auto& projectDir = projectSessionStore_->projectDir();
        // Returns before the text is built when no script or command is named;
        // `devCompanionsFeedback` requires at least one.
        if (!projectDir || (event.scripts.value_or(std::vector<std::string> {}).empty() && event.commands.value_or(std::vector<std::string> {}).empty()))
            return;
        // The notice's kind is its key, so a later report of the same kind takes the place of the
        // first instead of standing beside it.
        windowUIStore_->showStandingNotice(*event.kind, devCompanionsFeedback(event, NodeDetector::detectPackageManager(*projectDir)));
        return;
    }
    if (event.kind == "font-fallback") {
        // Each names every font replaced so far: the newest says it all.
        const bool several = event.fonts && event.fonts->size() > 1;
        windowUIStore_->showStandingNotice(*event.kind, OperationFeedback {
            .title = several ? "Google Fonts Not Downloaded" : "Google Font Not Downloaded",
            .message = event.message,
            .tone = OperationFeedback::Tone::warning,
            .action = std::nullopt,
        });
        return;
    }
    // The engine sends each notice once, to the first connection after it
    // started: several (one per interrupted change) make one notice.
    const auto* standing = windowUIStore_->standingNotice(kInterruptedChangeKey);
    std::string message = event.message;
    // The old text is put in front: a notice "A." followed by "B." leaves a single one reading "A.
    // B.". The pointer belongs to the store, and its text is copied here before the notice is
    // replaced.
    if (standing)
        message = standing->message + " " + message;
    windowUIStore_->showStandingNotice(kInterruptedChangeKey, OperationFeedback {
        .title = kInterruptedChangeTitle,
        .message = std::move(message),
        .tone = OperationFeedback::Tone::warning,
        .action = std::nullopt,
    });
}

void AppState::handleRouteRecovered(const RouteRecoveredEvent& event)
{
    const auto& session = *projectSessionStore_;
    // While a page is loading, the one asked for is what the user is waiting to see; otherwise it
    // is the one on screen.
    const auto shown = session.isPreviewLoading() && session.requestedPreviewURL() ? session.requestedPreviewURL()
                                                                                     : session.currentPreviewURL();
    const auto parts = shown ? URLComponents::parse(*shown) : std::nullopt;
    // Compared by normalized path, without the query, so the same page under other parameters
    // still counts. A recovered route that is not being shown needs no reload; it works the next
    // time it is visited.
    if (!parts
        || PreviewNavigationCoordinator::normalizedPreviewPath(parts->path)
            != PreviewNavigationCoordinator::normalizedPreviewPath(event.path))
        return;
    record("navigation.preview.route-recovered", "The development server now renders the page the canvas shows",
           {{"path", event.path}});
    // A full load is forced because the address is the one already shown, and going there in the
    // ordinary way could leave the failed page standing.
    beginPreviewNavigation(shown, "route-recovered", PreviewNavigationMode::forceFullLoad);
}

Task<void> AppState::restartDevServer(std::uint64_t sessionGeneration)
{
    record("engine.dev-server.restart", "Restarting the development server");
    std::optional<std::string> failure;
    try {
        auto restart = engineService_->restartDevServer();
        co_await std::move(restart);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Success needs no message here, as the new server announces itself with a ready event. A
    // failure that arrives after the project has closed is dropped.
    if (!failure || sessionGeneration != sessionGeneration_)
        co_return;
    windowUIStore_->showOperationFeedback(OperationFeedback {
        .title = "Couldn’t Restart Dev Server",
        .message = *failure,
        .tone = OperationFeedback::Tone::warning,
        .action = std::nullopt,
    });
}

void AppState::handleUnexpectedExit(const std::string& notice)
{
    record("engine.unexpected-exit", notice);
    // In the editor the session stays (history, route) and the banner offers
    // a restart; while opening, the startup error screen says what happened.
    const bool inEditor = projectSessionStore_->projectDir() && !projectSessionStore_->phase()
        && !projectSessionStore_->startupError();
    if (inEditor) {
        // How it ended, without the log lines that follow in the notice.
        auto ending = notice.substr(0, std::min(notice.find(". Recent logs"), notice.find('\n')));
        // The cut was made at ". Recent logs" or at the first line break, whichever comes first,
        // so "Exited with code 1. Recent logs…" leaves "Exited with code 1" and the full stop is
        // put back. With neither found, the whole notice is used.
        if (!ending.empty() && ending.back() != '.')
            ending += '.';
        // Shares the state and the banner with a connection that was given up, so both are
        // recovered from by the same restart.
        handleEngineConnectionLost("The project engine stopped unexpectedly. " + ending);
    } else {
        projectSessionStore_->setStartupError(StartupError::engineStopped(notice));
    }
    // The server went down with its engine; an address kept here would send
    // the canvas and the bridge to a dead port.
    projectSessionStore_->setDevServerURL(std::nullopt);
    engineService_->disconnect();
}

void AppState::handleEngineConnectionLost(const std::string& reason)
{
    // A restart stops the old engine itself, and the loss it causes is no news. Without a project
    // there is no session to pause.
    if (!projectSessionStore_->projectDir() || restartEngineTask_.isRunning())
        return;
    record("engine.connection.lost", reason, {{"projectPath", projectSessionStore_->projectDir()}});
    // Kept in a member because the banner can be dismissed and is shown again, with the same
    // reason, when a later edit is refused.
    engineConnectionLostReason_ = reason;
    // The flag is what `refuseEditWhileEngineLost` reads; it stays set until a restart has
    // succeeded.
    projectSessionStore_->setEngineConnectionLost(true);
    // Nothing may be edited against an engine that is not there; a selection
    // would only show why its lookups failed.
    forgetCanvasTextEditing(true);
    selectionStore_->clearSelection();
    codePeekStore_->clear();
    engineService_->disconnect();
    showEngineConnectionLostFeedback();
}

void AppState::showEngineConnectionLostFeedback()
{
    // Edits still queued are not sent to the restarted engine (see
    // runEngineRestart): said here, before the user chooses to restart.
    const std::size_t unsaved = editingStore_->actionQueue().pending().size();
    // With nothing queued the note is empty. One edit gives " 1 edit not saved yet is dropped when
    // it restarts.", three give " 3 edits not saved yet are dropped when it restarts."; the
    // leading space joins it to the sentence before.
    const std::string unsavedNote = unsaved == 0 ? ""
        : " " + describedEditCount(unsaved) + " not saved yet " + (unsaved == 1 ? "is" : "are")
            + " dropped when it restarts.";
    windowUIStore_->showOperationFeedback(OperationFeedback {
        .title = "Lost connection to the project engine.",
        .message = engineConnectionLostReason_ + " Edits are paused until it runs again." + unsavedNote,
        .tone = OperationFeedback::Tone::warning,
        .action = OperationFeedback::Action {"Restart Engine", OperationFeedback::Action::RestartEngine {}},
    });
}

bool AppState::refuseEditWhileEngineLost()
{
    // Returns true if the edit must not go on, after showing why. The folder is looked at first:
    // when it is missing the engine has been stopped too, and the banner offering a restart would
    // send the user to something that cannot help.
    if (!checkProjectFolder()) {
        showProjectFolderGoneFeedback();
        return true;
    }
    if (!projectSessionStore_->isEngineConnectionLost())
        return false;
    showEngineConnectionLostFeedback();
    return true;
}

bool AppState::checkProjectFolder()
{
    // A folder once found missing stays so for this session, even if something appears at its path
    // again; opening the project anew is the way back.
    if (projectSessionStore_->isProjectFolderGone())
        return false;
    if (projectFolderWatch_->isFolderPresent())
        return true;
    // The check can find out before the watch reports it. It runs the same handling, which also
    // shows the banner.
    handleProjectFolderGone();
    return false;
}

void AppState::handleProjectFolderGone()
{
    const auto projectDir = projectSessionStore_->projectDir();
    // Both the watch and `checkProjectFolder` lead here. The flag lets the first one through and
    // turns the second away.
    if (!projectDir || projectSessionStore_->isProjectFolderGone())
        return;
    record("project.folder.gone", "The project folder was moved or deleted", {{"projectPath", projectDir}});
    projectFolderWatch_->stop();
    // Set after the watch has been stopped. The store's signal runs the handler that follows the
    // folder, and the flag is what makes it return instead of watching the old path again.
    projectSessionStore_->setProjectFolderGone(true);
    forgetCanvasTextEditing(true);
    selectionStore_->clearSelection();
    codePeekStore_->clear();
    // Its development server works in the old path and would write there
    // (a deleted folder would come back as a stray one).
    engineService_->disconnect();
    engineProcess_->stop();
    // Its server goes with it. The page's own client soon reloads it from
    // there and is refused; kept, the address would make that refusal a
    // "Preview Failed to Load" in place of the missing folder, which is the
    // news and what the user can act on.
    projectSessionStore_->setDevServerURL(std::nullopt);
    showProjectFolderGoneFeedback();
}

void AppState::showProjectFolderGoneFeedback()
{
    windowUIStore_->showOperationFeedback(OperationFeedback {
        .title = "Project Folder Missing",
        .message = "The project folder was moved or deleted, so nothing more is saved or undone. Close the project, "
                   "or open it again where it is now.",
        .tone = OperationFeedback::Tone::warning,
        .action = OperationFeedback::Action {"Close", OperationFeedback::Action::CloseProject {}},
        .details = std::nullopt,
        .secondaryAction = OperationFeedback::Action {"Open Another…", OperationFeedback::Action::OpenAnotherProject {}},
    });
}

Task<NodeDetector::NodeSelection> AppState::selectNodeFor(std::string projectDir)
{
    // Each candidate's version is asked for (`node --version`), off the main loop.
    std::function<NodeDetector::NodeSelection()> select = [environment = environment_,
                                                           resources = resourcesDirectory(), projectDir] {
        // Runs on a worker thread, so it works on copies of the environment, the resource folder
        // and the project path and touches no member. Asking a candidate for its version starts a
        // process and waits for it, which would freeze the window on the main loop.
        return NodeDetector::selectNode(environment, resources, NodeDetector::requiredNodeRange(projectDir));
    };
    auto selecting = runOnWorkerThread(std::move(select));
    co_return co_await std::move(selecting);
}

void AppState::restartEngine()
{
    // One restart at a time: a second one would stop the engine that the first is just bringing
    // up.
    if (projectSessionStore_->projectDir() && !restartEngineTask_.isRunning())
        restartEngineTask_.start(runEngineRestart(sessionGeneration_));
}

Task<void> AppState::runEngineRestart(std::uint64_t sessionGeneration)
{
    // `restartEngine` has made sure that there is a folder. It is copied because the session may
    // change during the waits.
    const std::string projectDir = *projectSessionStore_->projectDir();
    // Read before the session loses its addresses, so that the user comes back to the page they
    // were on.
    const auto location = resolvedPreviewLocation(projectSessionStore_->currentPreviewURL());
    record("engine.restart.requested", "Restarting the project engine",
           {{"projectPath", projectDir}, {"location", location}});
    windowUIStore_->showOperationFeedback(OperationFeedback {
        .title = "Restarting the Project Engine…",
        .message = "The preview comes back once the engine and the development server are ready.",
        .tone = OperationFeedback::Tone::info,
        .action = std::nullopt,
    });
    engineService_->disconnect();
    // The old process is stopped before a new one is chosen and started, since both would work in
    // the same project folder.
    engineProcess_->stop();

    std::optional<std::string> failure;
    bool started = false;
    try {
        auto selecting = selectNodeFor(projectDir);
        const auto node = co_await std::move(selecting);
        // Thrown into the handler below, so that a missing Node.js ends like any other failed
        // restart, with the lost-engine banner and its button.
        if (!node.path)
            throw StartupError::nodeNotFound(node.problem());
        auto start = engineProcess_->start(projectDir, *node.path, [](const std::string& line) {
            std::fwrite("[engine] ", 1, 9, stdout);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        });
        const int port = co_await std::move(start);
        started = true;
        // The project was closed or replaced during the start; the new engine has no session to
        // serve.
        if (sessionGeneration != sessionGeneration_) {
            engineProcess_->stop();
            co_return;
        }
        // A new engine starts a new development server: the preview loads
        // afresh from its ready event, at the route it showed.
        restoredPreviewLocation_ = location;
        // Has to come before the connection is made. If the new server came up at the old address
        // and that were still stored, `handleEngineReady` would take the event for a reconnect and
        // leave the dead server's page in the canvas.
        projectSessionStore_->setDevServerURL(std::nullopt);
        auto connect = engineService_->connect(port, engineProcess_->secret());
        co_await std::move(connect);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (sessionGeneration != sessionGeneration_)
        co_return;
    if (failure) {
        // The remembered place is dropped along with the failed attempt, so a later ready event
        // does not jump to it.
        restoredPreviewLocation_.reset();
        if (started)
            engineProcess_->stop();
        record("engine.restart.failed", *failure, {{"projectPath", projectDir}});
        // The new reason replaces the first one, and the same banner returns. The session still
        // counts as lost, so edits stay refused and the restart can be tried again.
        engineConnectionLostReason_ = "The engine could not be restarted: " + *failure;
        showEngineConnectionLostFeedback();
        co_return;
    }
    // Edits the old engine never saved lived only in the page its server
    // rendered: the new server's page shows the files without them, and the
    // page's undo list went with the old page. Sending them with the next
    // edit would write, unseen, a change the user was told had failed; they
    // are dropped, as the lost-engine banner said they would be.
    const std::size_t unsaved = editingStore_->actionQueue().pending().size();
    if (unsaved > 0) {
        record("engine.restart.dropped-edits", "Edits the stopped engine did not save were dropped",
               {{"count", std::to_string(unsaved)}});
        // Dropped while the session still counts as lost, so the old queue is empty by the time
        // edits are let through again.
        editingStore_->discardUnsavedEdits();
    }
    projectSessionStore_->setEngineConnectionLost(false);
    engineConnectionLostReason_.clear();
    // Either branch removes the "Restarting…" banner: the notice about dropped edits takes its
    // place, or it is simply dismissed.
    if (unsaved > 0)
        windowUIStore_->showOperationFeedback(OperationFeedback {
            .title = unsaved == 1 ? "Unsaved Edit Dropped" : "Unsaved Edits Dropped",
            .message = describedEditCount(unsaved) + " that the stopped engine did not save "
                + (unsaved == 1 ? "was" : "were") + " dropped. The preview shows the files as they are.",
            .tone = OperationFeedback::Tone::info,
            .action = std::nullopt,
        });
    else
        windowUIStore_->dismissOperationFeedback();
    record("engine.restart.completed", "Project engine restarted", {{"projectPath", projectDir}});
}

// -- Configuring and warm-up -----------------------------------------------------------------

void AppState::armConfiguringDeadline()
{
    // Started again for each new connection; the coroutine compares its session when it wakes.
    configuringDeadlineTask_.start(runConfiguringDeadline(sessionGeneration_));
}

Task<void> AppState::runConfiguringDeadline(std::uint64_t sessionGeneration)
{
    co_await sleepFor(configuringDeadline);
    // Nothing to do if the project has changed or the configuring phase has ended by itself. The
    // deadline is also cancelled in that case, so this covers a wake-up that was already due.
    if (sessionGeneration != sessionGeneration_ || projectSessionStore_->phase() != StartupPhase::configuringProject)
        co_return;
    // The warm-up is ended first, because finishing the phase is what it was holding up.
    previewNavigation_->cancelInitialPreviewWarmup();
    recordPreviewEvent("configuringDeadlineReached");
    projectSessionStore_->markPreviewConfigured();
    record("navigation.preview.configured", "Preview configured after the configuring deadline",
           {{"projectPath", projectSessionStore_->projectDir()}, {"reachedBy", "deadline"}});
    // `handleEngineReady` held the prefetches back until the editor shows. On this path the page
    // has not released them, so it is done here.
    previewNavigation_->releaseRoutePrefetches();
    // What was late may be the route map or the warm-up, not the page: a
    // page already shown is no longer loading.
    if (projectSessionStore_->lastPreviewCompletion() && !projectSessionStore_->isPreviewLoading())
        co_return;
    // The title doubles as the banner's mark: the `previewCompleted` function in the constructor
    // looks for it and removes the banner as soon as the page arrives.
    windowUIStore_->showOperationFeedback(OperationFeedback {
                                              .title = kPreviewStillLoadingTitle,
                                              .message = "The preview took too long to get ready. It may "
                                                         "still be loading; edits work once it appears.",
                                              .tone = OperationFeedback::Tone::info,
                                              .action = std::nullopt,
                                          },
                                          5.0);
}

// -- Canvas --------------------------------------------------------------------------------------

void AppState::forgetCanvasWebView()
{
    // Null means that GLib has already cleared the field because the web view was destroyed, and
    // then there is no registration left to remove.
    if (canvasWebView_)
        g_object_remove_weak_pointer(G_OBJECT(canvasWebView_), reinterpret_cast<gpointer*>(&canvasWebView_));
    canvasWebView_ = nullptr;
}

void AppState::setCanvasWebView(WebKitWebView* webView, const std::shared_ptr<CanvasScriptEvaluating>& evaluator)
{
    // Held weakly: the canvas view owns its web view and may drop it first.
    if (webView != canvasWebView_) {
        // The old registration has to go before the field is overwritten, because removing it
        // needs the old object together with this field's address.
        forgetCanvasWebView();
        canvasWebView_ = webView;
        // A null web view is allowed and means that the canvas has none at present.
        if (canvasWebView_)
            g_object_add_weak_pointer(G_OBJECT(canvasWebView_), reinterpret_cast<gpointer*>(&canvasWebView_));
    }
    // Done even for the same web view, since the evaluator handed in may be a new one. The bridge
    // and the navigation coordinator get the same one, so both talk to the same page.
    canvasBridge_->attach(evaluator);
    previewNavigation_->adoptCanvasWebView(canvasWebView_, evaluator);
}

void AppState::noteSlowCanvasScript(const std::string& scriptHead)
{
    logger_.record("canvas.evaluation.slow", "A page script has not answered for 20 s", {{"script", scriptHead}});
}

void AppState::selectFromTree(const std::string& domId)
{
    record("selection.tree", "Selected element from components sidebar", {{"domId", domId}});
    editingStore_->selectElementInCanvas(domId);
    editingStore_->scrollCanvasToElement(domId);
}

// -- Preview navigation ----------------------------------------------------------------------------

void AppState::beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                      PreviewNavigationMode mode)
{
    // The state of navigation, loading and prefetching lives in the coordinator. This method and
    // its neighbours down to the prefetched paths pass calls on to it, so callers need to know
    // only the root object; a change in behaviour belongs in the coordinator.
    previewNavigation_->beginPreviewNavigation(url, source, mode);
}

void AppState::openProjectNavigatorItem(const ProjectNavigatorItem& item,
                                        const std::optional<std::string>& relativeLocation)
{
    previewNavigation_->openProjectNavigatorItem(item, relativeLocation);
}

void AppState::openSavedProjectView(const SavedProjectView& view)
{
    previewNavigation_->openSavedProjectView(view);
}

void AppState::saveCurrentPreviewAsView()
{
    previewNavigation_->saveCurrentPreviewAsView();
}

void AppState::prefetchPreviewRouteIfNeeded(const std::string& relativeLocation, PreviewNavigationMode mode)
{
    previewNavigation_->prefetchPreviewRouteIfNeeded(relativeLocation, mode);
}

Task<CanvasScriptValue> AppState::evaluateCanvasJavaScript(std::string script)
{
    // Returns the coordinator's task as it is instead of awaiting it. This method is therefore no
    // coroutine and has no frame of its own that would have to outlive the evaluation; the script
    // moves into the coordinator's task.
    return previewNavigation_->evaluateCanvasJavaScript(std::move(script));
}

Task<std::optional<std::string>> AppState::evaluateCanvasStringQuietly(std::string script)
{
    return previewNavigation_->evaluateCanvasStringQuietly(std::move(script));
}

PreviewSignIn AppState::previewSignIn()
{
    return previewNavigation_->previewSignIn();
}

void AppState::handleNavigationLocationChangedMessage(const BridgeMessage& message)
{
    previewNavigation_->handleNavigationLocationChangedMessage(message);
}

void AppState::handleNavigationRenderedMessage(const BridgeMessage& message)
{
    previewNavigation_->handleNavigationRenderedMessage(message);
}

bool AppState::domTreeContainsDomId(const std::string& domId, const std::optional<std::vector<DomTreeNode>>& tree)
{
    return PreviewNavigationCoordinator::domTreeContainsDomId(domId, tree);
}

bool AppState::domTreeMatchesCommittedPreview(const BridgeMessage& message) const
{
    return previewNavigation_->domTreeMatchesCommittedPreview(message);
}

PreviewCompletion::Path AppState::previewCompletionPathForFullLoadCommit() const
{
    return previewNavigation_->previewCompletionPathForFullLoadCommit();
}

std::string AppState::normalizedPreviewPath(const std::optional<std::string>& path)
{
    return PreviewNavigationCoordinator::normalizedPreviewPath(path);
}

bool AppState::previewURLsMatch(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return PreviewNavigationCoordinator::previewURLsMatch(a, b);
}

std::optional<std::string> AppState::resolvedPreviewLocation(const std::optional<std::string>& url)
{
    return PreviewNavigationCoordinator::resolvedPreviewLocation(url);
}

std::optional<std::string> AppState::normalizedScenarioRoute(const std::optional<std::string>& route)
{
    return PreviewNavigationCoordinator::normalizedScenarioRoute(route);
}

void AppState::cancelPreviewNavigationFallbacks()
{
    previewNavigation_->cancelPreviewNavigationFallbacks();
}

void AppState::schedulePreviewDispatchFallback(const std::optional<std::string>& url,
                                               const std::optional<std::string>& navigationID,
                                               const std::string& source)
{
    previewNavigation_->schedulePreviewDispatchFallback(url, navigationID, source);
}

void AppState::schedulePreviewRenderFallback(const std::optional<std::string>& url,
                                             const std::optional<std::string>& navigationID)
{
    previewNavigation_->schedulePreviewRenderFallback(url, navigationID);
}

void AppState::forceCanvasFullLoad(const std::string& url, const std::string& reason)
{
    previewNavigation_->forceCanvasFullLoad(url, reason);
}

bool AppState::shouldBrowserInitiateCanvasFullLoad(const std::optional<std::string>& currentURL,
                                                   const std::string& targetURL)
{
    return PreviewNavigationCoordinator::shouldBrowserInitiateCanvasFullLoad(currentURL, targetURL);
}

void AppState::retryPendingForceFullLoadIfNeeded(const std::optional<std::string>& staleURL)
{
    previewNavigation_->retryPendingForceFullLoadIfNeeded(staleURL);
}

int AppState::pendingForceFullLoadRetryCount() const
{
    return previewNavigation_->pendingForceFullLoadRetryCount();
}

void AppState::handleCanvasNavigationStateChange(bool isLoading)
{
    previewNavigation_->handleCanvasNavigationStateChange(isLoading);
}

bool AppState::shouldIgnoreNavigationStateChange(bool isLoading) const
{
    return previewNavigation_->shouldIgnoreNavigationStateChange(isLoading);
}

void AppState::handleCanvasNavigationCommitted(const std::optional<std::string>& url,
                                               CanvasViewCoordinator::NavigationCommitKind kind)
{
    previewNavigation_->handleCanvasNavigationCommitted(url, kind);
}

bool AppState::shouldIgnoreFullLoadCommit(const std::optional<std::string>& url) const
{
    return previewNavigation_->shouldIgnoreFullLoadCommit(url);
}

void AppState::handleCanvasNavigationDebugEvent(const std::string& name, const std::optional<std::string>& detail)
{
    previewNavigation_->handleCanvasNavigationDebugEvent(name, detail);
}

bool AppState::shouldRecordCanvasNavigationFailureIssue(const std::string& name,
                                                        const std::optional<std::string>& detail)
{
    return PreviewNavigationCoordinator::shouldRecordCanvasNavigationFailureIssue(name, detail);
}

std::optional<std::string> AppState::previewDebugEventFieldValue(const std::string& key,
                                                                 const std::optional<std::string>& detail)
{
    return PreviewNavigationCoordinator::previewDebugEventFieldValue(key, detail);
}

void AppState::schedulePreviewRoutePrefetch(std::chrono::milliseconds delay, std::size_t limit)
{
    previewNavigation_->schedulePreviewRoutePrefetch(delay, limit);
}

Task<void> AppState::performPreviewRouteWarmup(std::vector<std::string> paths)
{
    return previewNavigation_->performPreviewRouteWarmup(std::move(paths));
}

Task<void> AppState::warmInitialPreviewRoutesBeforeReady(std::size_t limit)
{
    return previewNavigation_->warmInitialPreviewRoutesBeforeReady(limit);
}

void AppState::scheduleInitialPreviewWarmupIfNeeded()
{
    previewNavigation_->scheduleInitialPreviewWarmupIfNeeded();
}

const std::set<std::string>& AppState::prefetchedPreviewRoutePaths() const
{
    return previewNavigation_->prefetchedPreviewRoutePaths();
}

void AppState::handleBridgeMessage(const BridgeMessage& message)
{
    // The single entry for what the page reports. The type picks one branch, which returns;
    // several branches then compare ids with the selection or the tree, because a message can
    // arrive after the page, the tree or the selection it speaks of has been replaced.
    if (message.type == "elementSelected") {
        handleElementSelected(message);
        return;
    }
    if (message.type == "canvasConditionsChanged") {
        handleCanvasConditionsChanged(message);
        return;
    }
    // Applied only if the message names the selected element by both ids. A report that was sent
    // for the previous selection must not colour the new one.
    if (message.type == "computedColorsChanged") {
        // An inherited colour follows the element's ancestors: the page says
        // which colours the selection now shows.
        if (namesTheSelection(message))
            selectionStore_->updateComputedColors(message.computedBackgroundColor, message.computedTextColor);
        return;
    }
    if (message.type == "elementDeselected") {
        // An editor open on the element is cancelled first, without a message, since the user left
        // the element themselves. Then the selection and the code shown for it go.
        handleCanvasTextEditMessage(message);
        selectionStore_->clearSelection();
        codePeekStore_->clear();
        return;
    }
    if (message.type == "actionApplied") {
        handleAppliedActionMessage(message);
        return;
    }
    if (message.type == "textEditRequested") {
        handleCanvasTextEditMessage(message);
        return;
    }
    if (message.type == "domTree") {
        // Taken before the tree it replaces is gone.
        const auto successor = selectionSuccessorIn(message);
        const bool rewritten = selectionRewrittenAsAnotherIn(message);
        // From here on `treeState_` holds the new tree. The steps that follow depend on it: an
        // editor whose element has vanished is cancelled, the selection is followed or cleared
        // with the two answers taken above, and then the page's load is completed and the waiting
        // file changes are told.
        handleDomTreeInEditingStore(message);
        handleCanvasTextEditMessage(message);
        clearSelectionMissingFromTree(message, successor, rewritten);
        previewNavigation_->completeFullLoadRender(message);
        previewNavigation_->presentPageErrorIfShown(message);
        fileChangeReactions_->pageTreeArrived(message.pageURL);
        warmTemplateScopes(message.tree);
        return;
    }
    if (message.type == "navigationLocationChanged") {
        handleNavigationLocationChangedMessage(message);
        return;
    }
    if (message.type == "navigationRendered") {
        handleNavigationRenderedMessage(message);
        return;
    }
    if (message.type == "pageLocationChanged") {
        previewNavigation_->handlePageLocationChangedMessage(message);
        return;
    }
    if (message.type == "textFocusEntered" || message.type == "textFocusLeft") {
        // Both types share one call, with true for entering a text field and false for leaving it.
        canvasTextEditing_->pageTextFocusChanged(message.type == "textFocusEntered");
        return;
    }
    // "elementMoved" is never posted by our runtime; a page that sends it
    // gets no move. "elementHovered" and unknown types are ignored.
}

namespace {

// What the canvas said it renders the selection under; the message has a width.
CanvasConditions canvasConditionsOf(const BridgeMessage& message)
{
    // The caller has checked that there is a width. Anything but "dark", a missing scheme
    // included, counts as not dark. The variants arrive as one string and are split at whitespace,
    // so "md hover" gives two entries and a missing string none.
    return CanvasConditions {*message.viewportWidth, message.colorScheme == "dark",
        color_text::splitOnWhitespace(message.holdingVariants.value_or(std::string()))};
}

} // namespace

void AppState::handleCanvasConditionsChanged(const BridgeMessage& message)
{
    // Another width or colour scheme can put another of the selection's
    // classes in effect: its report is read again under the new conditions.
    if (!namesTheSelection(message) || !message.viewportWidth || *message.viewportWidth < 0)
        return;
    auto& inspector = selectionStore_->inspectorStore();
    const CanvasConditions conditions = canvasConditionsOf(message);
    // The page may report the same conditions repeatedly. Only a real change is worth another
    // request for the parsed classes.
    if (inspector.canvasConditions() == conditions)
        return;
    // Stored before the request, so that its answer is read under the new conditions.
    inspector.setCanvasConditions(conditions);
    const auto& element = selectionStore_->selectedElement();
    // Both ids can be read here because `namesTheSelection` has found them set. Without an element
    // record the request goes out with no class name.
    inspector.requestParsedClasses(*selectionStore_->selectedDomId(), *selectionStore_->selectedOid(),
                                   element ? element->className : std::nullopt);
}

bool AppState::namesTheSelection(const BridgeMessage& message) const
{
    const auto& domId = selectionStore_->selectedDomId();
    const auto& oid = selectionStore_->selectedOid();
    // Both ids have to be set and equal. With nothing selected the answer is false, even for a
    // message that carries no ids either.
    return domId && oid && message.domId == domId && message.oid == oid;
}

std::optional<std::string> AppState::selectionSuccessorIn(const BridgeMessage& message) const
{
    // Finds where the selected element stands in a new tree that no longer holds it under its two
    // ids. The answer is its old DOM id if it was moved, a new one if it was rendered again, or
    // none if it is gone, still in place, or the trees belong to different pages.
    // `clearSelectionMissingFromTree` tells these apart by comparing the id.
    const auto& domId = selectionStore_->selectedDomId();
    const auto& oid = selectionStore_->selectedOid();
    const auto& previous = treeState_->domTree();
    if (!domId || !oid || !message.tree || !previous || !message.pageURL
        || message.pageURL != treeState_->pageURL() || treeContains(*message.tree, *domId, *oid))
        return std::nullopt;
    // An undo or redo of its move took the selected element elsewhere, and
    // a page reloaded to show it gives every element a new id.
    if (auto restored = editingStore_->restoredSelectionIn(*message.tree))
        return restored;
    // A tree under a move's trace id: the page's ids follow moved elements,
    // so the selected element kept its id and stands at its new place, whose
    // source position gives it another oid. The element of its old oid is
    // now a neighbour.
    if (message.traceId && DomTreeNode::withDomId(*message.tree, *domId))
        return *domId;
    // One source position can be rendered many times, as the rows of a list are. The selected one
    // is identified by its place among the nodes of its oid: the third of five rows is looked for
    // as the third row of the new tree. With fewer rows there is no successor, and the selection
    // is let go.
    const auto place = DomTreeNode::occurrenceOf(*previous, *domId, *oid);
    const DomTreeNode* successor = place ? DomTreeNode::atOccurrence(*message.tree, *oid, *place) : nullptr;
    const DomTreeNode* selected = DomTreeNode::withDomId(*previous, *domId);
    if (!successor || !selected || !rendersTheSameElement(*selected, *successor))
        return std::nullopt;
    return successor->domId;
}

bool AppState::rendersTheSameElement(const DomTreeNode& before, const DomTreeNode& after) const
{
    // An oid names a source position, and an undo, a redo or an outside edit
    // can give that position to another element (a moved icon's place to the
    // card after it, a card's icon to the icon of the card moved back there).
    // Only an element rendered as the same kind is the selected one rendered
    // again; taking another for it would keep the selection's name in the
    // inspector while the canvas and the sections loaded for the oid show a
    // different element.
    if (after.tag != before.tag)
        return false;
    // Plain elements have no component on either side, which also compares as equal. The one
    // accepted difference is an icon that the user has just swapped in.
    return after.component == before.component || isIconSwappedInto(after);
}

bool AppState::selectionRewrittenAsAnotherIn(const BridgeMessage& message) const
{
    // The page may keep the selected host element and render another source
    // element into it: icons of one library all render one `svg`, so when an
    // undo gives the selected icon's position to another icon, the same
    // element, under the same ids, now shows that other icon.
    const auto& domId = selectionStore_->selectedDomId();
    const auto& oid = selectionStore_->selectedOid();
    const auto& previous = treeState_->domTree();
    if (!domId || !oid || !message.tree || !previous)
        return false;
    // Looks at the case the search for a successor leaves out: the same DOM id and the same oid in
    // both trees. If either tree lacks the pair, the answer is no and the ordinary handling of a
    // missing element applies.
    const DomTreeNode* before = DomTreeNode::withDomId(*previous, *domId);
    const DomTreeNode* after = DomTreeNode::withDomId(*message.tree, *domId);
    if (!before || !after || before->oid != *oid || after->oid != *oid)
        return false;
    return !rendersTheSameElement(*before, *after);
}

bool AppState::isIconSwappedInto(const DomTreeNode& successor) const
{
    // An icon swap of the selected icon renders the new icon's component at
    // its place: that is the selected icon, swapped. The page may show it
    // before the engine's answer (the swap still queued or being saved) or
    // after it (the selection already names the new icon).
    if (!successor.component)
        return false;
    // After the engine's answer the selection names the new icon already, so a match with its
    // local name is enough.
    const auto& target = selectionStore_->inspectorStore().snapshot().iconEditTarget;
    if (target && target->localName == successor.component)
        return true;
    // Before that answer the swap is still in the queue. It may carry the oid shown in the tree or
    // the one edits are saved under, which can differ, so either is accepted.
    const auto durableOid = selectionStore_->durableEditOid();
    for (const auto& action : editingStore_->actionQueue().pending()) {
        const auto* swap = action.getIf<EditAction::IconSwap>();
        if (swap && (swap->elementOid == successor.oid || swap->elementOid == durableOid))
            return true;
    }
    return false;
}

void AppState::clearSelectionMissingFromTree(const BridgeMessage& message, const std::optional<std::string>& successor,
                                             bool rewrittenAsAnother)
{
    // After a navigation or a reload the selected element may be gone; an
    // edit must never land on an element no longer on screen. The same id
    // with another oid is another element (ids restart with each page load).
    const auto& domId = selectionStore_->selectedDomId();
    const auto& oid = selectionStore_->selectedOid();
    // A message without a tree says nothing about what is on the page, so it is no reason to drop
    // the selection.
    if (!domId || !message.tree)
        return;
    if (oid && treeContains(*message.tree, *domId, *oid)) {
        // The usual case: the element is still there and still the same, and nothing changes.
        if (!rewrittenAsAnother)
            return;
        // The selected element now shows another source element: its record,
        // the inspector's answers and the page's label would name two
        // different elements, and an edit would land on the one the user
        // never chose. The page drops its selection box too, since the
        // element it surrounds is still on screen.
        record("selection.cleared.element-rewritten", "The selected element now shows another element",
               {{"domId", *domId}, {"oid", oid}});
        editingStore_->deselect();
        codePeekStore_->clear();
        return;
    }
    // An unchanged id means that the element was moved. The store already names it, so selecting
    // it in the canvas is enough, in contrast to the case below.
    if (successor && *successor == *domId) {
        // A settled move: the page's answer to selecting the element again
        // brings its new oid and inspects it afresh.
        record("selection.followed-move", "The selected element was moved and keeps its selection",
               {{"domId", *domId}, {"oid", oid}});
        editingStore_->selectElementInCanvas(*domId);
        return;
    }
    if (successor) {
        // A hot update (a save of ours among them) can remount the page's
        // elements under new ids: the same element is still on screen, so
        // the selection follows it. Selecting it in the page draws its
        // overlay again, and the page's answer inspects it afresh.
        record("selection.followed-remount", "The selected element was rendered again under a new id",
               {{"domId", *domId}, {"successor", *successor}, {"oid", oid}});
        // The store follows first, so that it names the new id by the time the page answers the
        // selection on the next line.
        selectionStore_->followElement(*successor);
        editingStore_->selectElementInCanvas(*successor);
        return;
    }
    record("selection.cleared.element-gone", "The selected element is no longer on the page",
           {{"domId", *domId}, {"oid", oid}});
    // Neither the element nor a successor is on the page, so there is no box left to remove there
    // and clearing the host's side is enough.
    selectionStore_->clearSelection();
    codePeekStore_->clear();
}

void AppState::handleElementSelected(const BridgeMessage& message)
{
    // A selection leads to edits, so it is refused while the engine or the folder is missing; the
    // refusal shows its banner again.
    if (!message.domId || !message.oid || refuseEditWhileEngineLost())
        return;
    // The page may only select what it showed us.
    const auto* node = treeState_->nodeForDomId(*message.domId);
    // The id has to belong to the oid that the tree gives it. A click sent from a page that has
    // since been reloaded may carry an id that now stands for another element.
    if (!node || node->oid != *message.oid)
        return;
    const auto tagName = message.tagName.value_or("unknown");
    std::optional<IndexEntry> prefetched;
    // A location is built only from all three parts, since a file without a line could not be
    // opened at the right place. An element without a component is given its tag name.
    if (node->file && node->line && node->col)
        prefetched = IndexEntry {
            .file = *node->file,
            .line = *node->line,
            .col = *node->col,
            .component = node->component.value_or(tagName),
        };
    std::optional<CanvasConditions> conditions;
    // A missing or negative width leaves the conditions without a value. That is stored too, so
    // the conditions of the previous selection do not carry over to this one.
    if (message.viewportWidth && *message.viewportWidth >= 0)
        conditions = canvasConditionsOf(message);
    // Set ahead of `select`, so the class report for the new element is read under the conditions
    // the page sent with it.
    selectionStore_->inspectorStore().setCanvasConditions(conditions);
    selectionStore_->select(*message.domId, *message.oid, tagName, message.className,
                            message.computedBackgroundColor, message.computedTextColor, prefetched);
    // The click landed on content inside the element, so the user is told why this element was
    // chosen.
    if (message.throughContent.value_or(false))
        canvasTextEditing_->explainContentSelection(*message.domId, *message.oid);
}

void AppState::handleAppliedActionMessage(const BridgeMessage& message)
{
    // The page has already applied the change by itself; this method queues the matching edit of
    // the source. Two kinds are taken, "textEdit" and "move", and another kind is only logged.
    if (!message.actionType || !message.oid || refuseEditWhileEngineLost())
        return;
    // Only what the runtime itself applies is taken from the page, and only
    // for elements of the tree it reported.
    const auto* tree = treeState_->domTree() ? &*treeState_->domTree() : nullptr;
    // With a DOM id, both ids have to match one node. Without one, a node with this oid is enough.
    // As long as no tree has been reported, nothing is known and every such edit is turned away.
    const auto known = [&](const std::optional<std::string>& domId, const std::string& oid) {
        if (!tree)
            return false;
        if (domId)
            return treeContains(*tree, *domId, oid);
        return treeState_->nodeForOid(oid) != nullptr;
    };
    if (*message.actionType == "textEdit") {
        if (!message.newText || !known(message.domId, *message.oid))
            return;
        // Starts as the page's oid and is replaced where a better one is at hand: the oid the text
        // editor began with, or else the one under which edits of the current selection are saved.
        // For an element that is neither, the page's own is used.
        std::string oid = *message.oid;
        // The editor's commit is saved where editing began, whatever was
        // selected since.
        if (const auto& session = canvasTextEditing_->session(); session && message.domId == session->domId)
            oid = session->oid;
        else if (message.domId == selectionStore_->selectedDomId())
            if (auto durable = selectionStore_->durableEditOid())
                oid = *durable;
        // Ended only after its oid has been read above, as that goes away with the session.
        canvasTextEditing_->endSession();
        EditAction action = EditAction::TextEdit {
            .elementOid = oid,
            .oldText = message.oldText.value_or(""),
            .newText = *message.newText,
        };
        // Worked out while `action` still has its content; the next line moves it into the queue.
        const auto presentation = editingStore_->historyPresentation(action);
        editingStore_->enqueueAction(std::move(action), presentation);
        return;
    }
    if (*message.actionType == "move") {
        // Without a target parent there is no place to move to.
        if (!message.targetParentOid)
            return;
        // An oid that comes with the version of its file it was read from is
        // the engine's to follow to the file as it is now, whatever tree the
        // host has; any other must name an element of the tree the page
        // reported.
        //
        // The page may name two of the elements by one oid, even by one DOM
        // id (the dragged card's stand-in and the element the page's update
        // gave its DOM id to), taken from two versions: an origin is the
        // part's the page says it is, or else the element's with its DOM id.
        const auto& origins = message.origins.value_or(std::vector<RuntimeNodeRef> {});
        const auto originFor = [&](const char* role, const std::optional<std::string>& domId,
                                   const std::string& oid) -> const RuntimeNodeRef* {
            // An origin helps only if it names the same oid and carries both the file and its
            // version, since the engine needs these to find the position again in the file as it
            // is now.
            const auto usable = [&](const RuntimeNodeRef& origin) {
                return origin.oid == oid && origin.file && origin.version;
            };
            // The role decides first: with two origins of the same oid, the one marked
            // "targetParent" is taken for the parent even if the other comes earlier in the list.
            auto found = std::find_if(origins.begin(), origins.end(),
                                      [&](const RuntimeNodeRef& origin) { return usable(origin) && origin.role == role; });
            // The second search takes only origins without a role, so one that was marked for
            // another part is not borrowed. A given DOM id has to match; without one the oid alone
            // decides.
            if (found == origins.end())
                found = std::find_if(origins.begin(), origins.end(), [&](const RuntimeNodeRef& origin) {
                    return usable(origin) && !origin.role && (!domId || origin.domId == *domId);
                });
            return found == origins.end() ? nullptr : &*found;
        };
        // Each part may be vouched for in either way, by an origin or by the tree, independently
        // of the others.
        const auto named = [&](const char* role, const std::optional<std::string>& domId, const std::string& oid) {
            return originFor(role, domId, oid) != nullptr || known(domId, oid);
        };
        // The element and its new parent are required. A missing `insertBefore` is allowed and
        // stays empty; one that is given has to be known like the others.
        if (!named("element", message.domId, *message.oid)
            || !named("targetParent", message.targetParentDomId, *message.targetParentOid)
            || (message.insertBeforeOid && !named("insertBefore", message.insertBeforeDomId, *message.insertBeforeOid))) {
            // The page has moved the element already, so the refusal goes to `elementMoves_` with
            // the trace id instead of ending silently here.
            elementMoves_->refuseCanvasMoveOfUnknownElements(message.traceId);
            return;
        }
        // Each element with the version of its file the page took its oid from.
        const auto nodeOf = [&](const char* role, const std::optional<std::string>& domId, const std::string& oid) {
            // The DOM id falls back to the oid, so the reference has something in both fields. The
            // file and version are filled in only from an origin.
            RuntimeNodeRef node {.domId = domId.value_or(oid), .oid = oid};
            if (const auto* origin = originFor(role, domId, oid)) {
                node.file = origin->file;
                node.version = origin->version;
            }
            return node;
        };
        const RuntimeNodeRef source = nodeOf("element", message.domId, *message.oid);
        const RuntimeNodeRef parent = nodeOf("targetParent", message.targetParentDomId, *message.targetParentOid);
        std::optional<RuntimeNodeRef> before;
        if (message.insertBeforeOid)
            before = nodeOf("insertBefore", message.insertBeforeDomId, *message.insertBeforeOid);
        handleMoveRequest(source, parent, before, message.traceId, message.clientTimestampMs, true);
        return;
    }
    record("canvas.action-applied.ignored", "Ignored an applied canvas action the runtime does not send",
           {{"actionType", *message.actionType}});
}

void AppState::handleCanvasTextEditMessage(const BridgeMessage& message)
{
    if (message.type == "textEditRequested") {
        requestCanvasTextEditing(message.oldText);
        return;
    }
    if (message.type == "elementDeselected") {
        cancelCanvasTextEditing(std::nullopt);
        return;
    }
    const auto& session = canvasTextEditing_->session();
    // Checks the edited element and not the selection, which may be another by now. Unlike a
    // deselection, the user did not ask for this, so the cancellation comes with an explanation. A
    // tree that still holds the element leaves the editor open.
    if (message.type == "domTree" && session && !domTreeContainsDomId(session->domId, message.tree)) {
        cancelCanvasTextEditing(OperationFeedback {
            .title = "Text Edit Canceled",
            .message = "The canvas refreshed while you were editing text.",
            .tone = OperationFeedback::Tone::info,
            .action = std::nullopt,
        });
    }
}

// -- Inspector edits -------------------------------------------------------------------

void AppState::showBlockedEditFeedback(const std::string& title, const std::string& message)
{
    std::optional<OperationFeedback::Action> action;
    // The button appears only when the source of the selection is known, so that the user can make
    // by hand the change refused here.
    if (auto target = selectionStore_->currentSourceTarget())
        action = OperationFeedback::Action {
            .title = "Open in Editor",
            .kind = OperationFeedback::Action::OpenFile {.file = target->file, .line = target->line, .column = target->col},
        };
    windowUIStore_->showOperationFeedback(
        OperationFeedback {
            .title = title,
            .message = message,
            .tone = OperationFeedback::Tone::warning,
            .action = action,
        },
        4.0);
}

void AppState::applyInspectorEdit(const std::string& newClassName)
{
    if (refuseEditWhileEngineLost())
        return;
    const auto& state = selectionStore_->inspectorStore().snapshot().classEditTargetState;
    // Null until the engine has answered for this selection, or if that failed. Such an edit is
    // refused below with the general sentence, as there is no reason to quote.
    const ClassEditTarget* target = state.resolvedValue();
    if (target && target->editable) {
        record("inspector.class-edit.requested", "Applying inspector class edit", {{"className", newClassName}});
        // Returns a copy of the class name and not a reference, so the value from before the edit
        // is still there to compare with afterwards.
        const auto shownClassName = [this] {
            const auto& element = selectionStore_->selectedElement();
            return element ? element->className : std::nullopt;
        };
        const auto before = shownClassName();
        editingStore_->applyInspectorEdit(newClassName);
        // An edit that changed the element's classes ends any preview in the
        // page itself; one that changed nothing must not leave it standing.
        if (shownClassName() == before)
            canvasBridge_->clearStylePreviews();
        return;
    }
    // The page may be showing a preview of the value that was refused. It is taken back, or the
    // canvas would show a change that was not made.
    canvasBridge_->clearStylePreviews();
    record("inspector.class-edit.blocked", "Attempted class edit on a non-editable selection",
           {{"className", newClassName}});
    showBlockedEditFeedback("Class Editing Isn't Available Here",
                            target && target->reason
                                ? *target->reason
                                : "This selection does not support source-backed class editing here yet.");
}

// For an edit whose element was fixed earlier. The subject carries its own oid, so the edit
// reaches that element even if the selection has moved on, and the target of the present selection
// is not consulted.
void AppState::applyInspectorEdit(const ClassEditSubject& subject, const std::string& newClassName)
{
    if (refuseEditWhileEngineLost())
        return;
    record("inspector.class-edit.requested", "Applying inspector class edit",
           {{"className", newClassName}, {"oid", subject.durableOid}});
    editingStore_->applyInspectorEdit(subject, newClassName);
}

void AppState::reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason)
{
    record("inspector.class-edit.not-applied", "Inspector class edit not applied",
           {{"oid", subject.durableOid}, {"reason", reason}});
    // Goes to the editing store and not to a banner built here, so it is reported along the same
    // way as other edits that failed.
    editingStore_->reportInspectorEditNotApplied(subject, reason);
}

void AppState::previewSelectedStyle(const std::string& property, const std::string& value)
{
    const auto& domId = selectionStore_->selectedDomId();
    if (domId)
        canvasBridge_->previewStyle(*domId, property, value);
}

void AppState::endStylePreview()
{
    canvasBridge_->clearStylePreviews();
}

void AppState::swapSelectedIcon(const std::string& iconName)
{
    if (refuseEditWhileEngineLost())
        return;
    const auto& target = selectionStore_->inspectorStore().snapshot().iconEditTarget;
    // The target says whether the engine can change this icon in the source. Without a target, or
    // with one that is not editable, the swap is logged as blocked and explained with the engine's
    // reason if it gave one.
    if (target && target->editable) {
        record("inspector.icon-edit.requested", "Swapping selected icon", {{"iconName", iconName}});
        editingStore_->swapSelectedIcon(iconName);
        return;
    }
    record("inspector.icon-edit.blocked", "Attempted icon swap on a non-editable selection", {{"iconName", iconName}});
    showBlockedEditFeedback("Icon Isn't Editable Here",
                            target && target->reason
                                ? *target->reason
                                : "This selection does not support source-backed icon swapping here yet.");
}

void AppState::swapSelectedImage(const std::string& relativePath)
{
    if (refuseEditWhileEngineLost())
        return;
    const auto& target = selectionStore_->inspectorStore().snapshot().imageEditTarget;
    // The same order as for icons: refuse while the engine is lost, swap if the target is
    // editable, and otherwise explain and offer the source file.
    if (target && target->editable) {
        record("inspector.image-edit.requested", "Swapping selected image", {{"assetPath", relativePath}});
        editingStore_->swapSelectedImage(relativePath);
        return;
    }
    record("inspector.image-edit.blocked", "Attempted image swap on a non-editable selection",
           {{"assetPath", relativePath}});
    showBlockedEditFeedback("Image Isn't Editable Here",
                            target && target->reason
                                ? *target->reason
                                : "This selection does not support source-backed image swapping here yet.");
}

Task<IconCatalog> AppState::loadIconCatalog(IconProvider provider)
{
    auto request = engineService_->iconCatalog(provider);
    co_return co_await std::move(request);
}

Task<std::optional<bool>> AppState::projectKnowsClass(std::string utilityClass)
{
    // Three answers: true or false if the engine knows the project's classes, and no value if it
    // cannot tell. A caller must not read the last as an unknown class. The name is looked for in
    // the answer, because the engine returns those classes it recognized.
    auto request = engineService_->knownClasses({utilityClass});
    const auto known = co_await std::move(request);
    if (!known)
        co_return std::nullopt;
    co_return std::find(known->begin(), known->end(), utilityClass) != known->end();
}

// -- Commands --------------------------------------------------------------------------

void AppState::undo()
{
    // Logged before the check, so the log shows the request even when an open text editor holds it
    // back.
    record("history.undo.requested", "Undo requested");
    if (!refuseWhileEditingCanvasText("undo"))
        editingStore_->undo();
}

void AppState::redo()
{
    record("history.redo.requested", "Redo requested");
    if (!refuseWhileEditingCanvasText("redo"))
        editingStore_->redo();
}

bool AppState::refuseWhileEditingCanvasText(std::string_view command)
{
    // True means that the caller has to stop. It leaves a log entry but shows no banner, because
    // the key press was meant for the text being typed. `isEditorOpen` is asked on each call, so
    // commands work again as soon as the editor closes.
    if (!canvasTextEditing_->isEditorOpen())
        return false;
    record("canvas.text-edit.command-refused", "An element command waited for the open text editor",
           {{"command", std::string(command)}});
    return true;
}

bool AppState::canUndo() const
{
    // The cursor counts the entries in effect. With three entries and the cursor at 2, both undo
    // and redo are possible; at 0 there is nothing to undo, and at 3 nothing to redo.
    return editingStore_->sessionHistory().cursor() >= 1;
}

bool AppState::canRedo() const
{
    const auto& history = editingStore_->sessionHistory();
    // Entries from the cursor onwards are those that were undone; as long as there are some, redo
    // has something to bring back.
    return history.cursor() < history.entries().size();
}

std::string AppState::undoTitle() const
{
    return editingStore_->sessionHistory().undoMenuTitle();
}

std::string AppState::redoTitle() const
{
    return editingStore_->sessionHistory().redoMenuTitle();
}

Task<void> AppState::saveTask()
{
    record("autosave.requested", "Manual autosave requested");
    // True comes back only if the user chose to discard, since no time limit is given here. If the
    // save has ended, whether it worked or not, there is nothing more to do: a failure is reported
    // by the editing store.
    auto save = savePendingEditsWaiting(engineWaitNoticeDelay, true, std::nullopt);
    if (!co_await std::move(save))
        co_return;
    // The count is logged while the edits are still in the queue.
    record("autosave.discarded-edits", "Unsaved edits discarded while waiting for the engine",
           {{"count", std::to_string(editingStore_->actionQueue().pending().size())}});
    editingStore_->discardUnsavedEdits();
}

// Starts the save and waits until one of three things ends the wait: the save finishes, the user
// chooses Discard, or the time limit passes. False means that the save has ended, not that it
// succeeded, so callers look at `hasPendingEdits` afterwards. True means that the wait was given
// up. Nothing is discarded here; that is the caller's part.
Task<bool> AppState::savePendingEditsWaiting(std::optional<std::chrono::milliseconds> noticeAfter, bool offerDiscard,
                                            std::optional<std::chrono::milliseconds> giveUpAfter)
{
    // One wait at a time: an earlier one (a save, then a close) ends now.
    if (pendingEditsWait_)
        pendingEditsWait_->resolve(false);
    const auto generation = ++pendingEditsWaitGeneration_;
    Completion<bool> outcome;
    // The copy in the member and those given to the helpers stand for the same result, so the
    // Discard button can end the wait from outside.
    pendingEditsWait_ = outcome;
    // The lambda captures nothing and takes what it needs as parameters. Captures belong to the
    // closure, which is gone at the end of this statement, while parameters are kept in the
    // coroutine's frame.
    pendingEditsFlushTask_.start([](AppState* self, Completion<bool> outcome) -> Task<void> {
        try {
            auto flush = self->flushPendingEdits();
            co_await std::move(flush);
        } catch (const TaskCancelled&) {
            // A cancelled save does not resolve the result: whoever cancelled it has ended the
            // wait already or is about to.
            throw;
        } catch (const std::exception& error) {
            self->record("autosave.failed", error.what());
        }
        // Also reached after a failure that was logged above, so an error cannot leave the caller
        // waiting.
        outcome.resolve(false);
    }(this, outcome));
    // The delay keeps the banner from flashing up during a save that is quickly done. The notice
    // and the limit below share one task handle; the callers in this file ask for one or the
    // other, not both.
    if (noticeAfter)
        pendingEditsNoticeTask_.start([](AppState* self, std::chrono::milliseconds delay, bool offerDiscard) -> Task<void> {
            co_await sleepFor(delay);
            auto action = offerDiscard ? std::optional<OperationFeedback::Action>(OperationFeedback::Action {
                                             "Discard", OperationFeedback::Action::DiscardUnsavedEdits {}})
                                       : std::nullopt;
            self->windowUIStore_->showOperationFeedback(OperationFeedback {
                .title = "Waiting for the project engine…",
                .message = offerDiscard ? "Your edits are not saved yet. Discard them to go on without waiting."
                                        : "Your edits are not saved yet; they are saved once the engine answers.",
                .tone = OperationFeedback::Tone::warning,
                .action = std::move(action),
            });
        }(this, *noticeAfter, offerDiscard));
    if (giveUpAfter)
        pendingEditsNoticeTask_.start([](std::chrono::milliseconds limit, Completion<bool> outcome) -> Task<void> {
            co_await sleepFor(limit);
            // True as for Discard, though nobody chose it: the save is no longer waited for.
            outcome.resolve(true);
        }(*giveUpAfter, outcome));

    // Whatever ends the wait (also a cancellation) ends its helpers and banner.
    struct EndWait {
        AppState* self;
        std::uint64_t generation;
        ~EndWait()
        {
            // The wait has been overtaken. If a save had number 1 and a close took 2, the save
            // ends while the close is still waiting, and clearing here would take away the close's
            // result, tasks and banner.
            if (generation != self->pendingEditsWaitGeneration_)
                return;
            self->pendingEditsWait_.reset();
            self->pendingEditsNoticeTask_.cancel();
            self->pendingEditsFlushTask_.cancel();
            const auto& shown = self->windowUIStore_->operationFeedback();
            // Removed by its title, so a banner about something else, such as a refused edit,
            // stays up.
            if (shown && shown->title == "Waiting for the project engine…")
                self->windowUIStore_->dismissOperationFeedback();
        }
    } endWait {this, generation};
    const bool discarded = co_await outcome;
    co_return discarded;
}

Task<void> AppState::saveBeforeTermination(std::chrono::milliseconds limit)
{
    if (!hasPendingEdits())
        co_return;
    record("app.terminate.saving", "Saving queued edits before exiting",
           {{"count", std::to_string(editingStore_->actionQueue().pending().size())}});
    // No notice and no Discard button, as the application is on its way out; the limit alone keeps
    // an engine that does not answer from holding up the exit.
    auto save = savePendingEditsWaiting(std::nullopt, false, limit);
    co_await std::move(save);
    // Looked at again because the result does not tell whether the edits were saved. What is left
    // is logged with its count.
    if (hasPendingEdits())
        record("app.terminate.unsaved", "Exiting with edits the engine did not save",
               {{"count", std::to_string(editingStore_->actionQueue().pending().size())}});
}

void AppState::saveNow()
{
    saveTask_.start(saveTask());
}

AppCommandRouter& AppState::commandRouter()
{
    // Built on first use and kept, so the dialogs that a command has opened stay with the same
    // router for the next one.
    if (!commandRouter_)
        commandRouter_ = std::make_unique<AppCommandRouter>(*this, *dialogPresenter_);
    return *commandRouter_;
}

Task<void> AppState::closeFromCommandTask()
{
    // Closes with both flags set, so a configured launch and an open still under way end too. It
    // runs under a handle of its own, which the reset does not cancel.
    auto close = closeProject(true);
    co_await std::move(close);
}

void AppState::closeProjectFromCommand()
{
    // Without a project folder there is nothing to close; a close still running is replaced by the
    // new one.
    if (projectSessionStore_->projectDir())
        closeCommandTask_.start(closeFromCommandTask());
}

// -- Window actions ----------------------------------------------------------------------------

void AppState::setMode(bool interactive)
{
    // A begin still asking the engine or the page ends too, so no editor
    // opens in interactive mode.
    if (interactive)
        forgetCanvasTextEditing(true);
    record("mode.changed", interactive ? "Entered interactive mode" : "Entered edit mode");
    // Sets the window's mode, tells the canvas, and leaving edit mode drops
    // the selection and the inspector.
    editingStore_->setMode(interactive);
}

void AppState::presentPendingEditErrorIfNeeded()
{
    commandRouter().presentPendingEditErrorIfNeeded();
}

void AppState::performOperationFeedbackAction(const OperationFeedback::Action& action)
{
    using Action = OperationFeedback::Action;
    // The type held by the action picks one branch. Most take the banner down themselves; opening
    // an address or a file leaves it standing, so the user can come back to it.
    if (std::holds_alternative<Action::DiscardFailedEdit>(action.kind)) {
        discardFailedEditTask_.start(editingStore_->discardFailedEdit());
        return;
    }
    if (std::holds_alternative<Action::DiscardUnsavedEdits>(action.kind)) {
        // Ends the wait in `savePendingEditsWaiting` with true, and the caller waiting there drops
        // the edits. If the wait has ended in the meantime, a late click does nothing.
        if (pendingEditsWait_)
            pendingEditsWait_->resolve(true);
        return;
    }
    if (std::holds_alternative<Action::RestartEngine>(action.kind)) {
        restartEngine();
        return;
    }
    if (std::holds_alternative<Action::CloseProject>(action.kind)) {
        windowUIStore_->dismissOperationFeedback();
        closeProjectFromCommand();
        return;
    }
    if (std::holds_alternative<Action::OpenAnotherProject>(action.kind)) {
        commandRouter().openProject();
        return;
    }
    if (std::holds_alternative<Action::SwitchToInstanceScope>(action.kind)) {
        windowUIStore_->dismissOperationFeedback();
        selectionStore_->setEditScope(DurableEditScope::template_);
        return;
    }
    if (std::holds_alternative<Action::RestartDevServer>(action.kind)) {
        // The banner goes; "engine:ready" brings the new server's page, or an error a new banner.
        windowUIStore_->dismissOperationFeedback();
        devServerRestartTask_.start(restartDevServer(sessionGeneration_));
        return;
    }
    if (const auto* reload = std::get_if<Action::ReloadPreview>(&action.kind)) {
        windowUIStore_->dismissOperationFeedback();
        beginPreviewNavigation(reload->url, "preview-failure-reload", PreviewNavigationMode::forceFullLoad);
        return;
    }
    if (const auto* open = std::get_if<OperationFeedback::Action::OpenURL>(&action.kind)) {
        urlOpener_->openURL(open->url);
        return;
    }
    if (const auto* open = std::get_if<OperationFeedback::Action::OpenFile>(&action.kind))
        openProjectFile(open->file, open->line, open->column);
}

bool AppState::openProjectFile(const std::string& path, std::int64_t line, std::int64_t column)
{
    const auto& projectDir = projectSessionStore_->projectDir();
    // False tells the caller that nothing was opened.
    if (!projectDir || path.empty())
        return false;
    // The editor is a child process: it gets only a file inside the project.
    const auto file = resolvedWithinRoot(*projectDir, path);
    // No value comes back for a path that does not resolve to a place inside the project, for
    // example one that climbs out of it with "..".
    if (!file)
        return false;
    // Lines and columns count from 1 here, so a position of 0 or below, as for a file without a
    // known place, opens at the start.
    editorOpener_(*file, std::max<std::int64_t>(1, line), std::max<std::int64_t>(1, column));
    return true;
}

// -- Configured launch -----------------------------------------------------------------------------

void AppState::startConfiguredLaunchIfNeeded()
{
    std::weak_ptr<char> alive = alive_;
    // The coordinator decides which of the three launches applies; the callbacks only carry it
    // out. Each checks that this object still exists, because the coordinator is shared and may
    // call later.
    launchAutomationCoordinator_->startConfiguredLaunchIfNeeded(
        uiTestBridgeCoordinator_->configuration().has_value(),
        [this, alive] {
            if (alive.lock())
                startUITestBridgeIfConfigured();
        },
        [this, alive](UITestLaunchConfiguration configuration) -> Task<void> {
            if (!alive.lock())
                return nothingToRun();
            return runUITestLaunch(std::move(configuration));
        },
        [this, alive](LaunchAutomationConfig config) -> Task<void> {
            if (!alive.lock())
                return nothingToRun();
            // Profiling needs a function supplied from elsewhere. Without one the configuration is
            // accepted and nothing is run.
            if (!profilingRun_)
                return nothingToRun();
            return profilingRun_(automatedApplication(), std::move(config));
        });
}

Task<void> AppState::runUITestLaunch(UITestLaunchConfiguration configuration)
{
    // The open runs as the open task like any other, so a close or a newer
    // open still cancels it; the launch goes on once it has ended, however
    // it ended (a failed open is on the startup error screen).
    // The launch task may outlive the root object; nothing of it is touched
    // once that is gone.
    std::weak_ptr<char> alive = alive_;
    // The completion is the only link between the two tasks. The open belongs to `openTask_` and
    // may be cancelled there, and the launch still learns that it has ended.
    Completion<void> opened;
    openTask_.start(runThenSignal(openProjectTask(configuration.projectPath), SignalOnEnd(opened)));
    co_await opened;
    // The object is checked first, since the wait may have ended because it was destroyed. Without
    // password details in the configuration the launch is complete once the project has been
    // opened.
    if (!alive.lock() || !configuration.hasPasswordAuthentication())
        co_return;
    try {
        auto service = previewSignIn();
        auto signIn = service.authenticateUITestSession(configuration);
        co_await std::move(signIn);
    } catch (const TaskCancelled& cancelled) {
        // A cancellation is logged like a failure but thrown on, so the launch task ends as
        // cancelled. Another exception ends here: the project stays open without the sign-in.
        if (alive.lock())
            record("ui-test.launch.auth-failed", cancelled.what());
        throw;
    } catch (const std::exception& error) {
        if (alive.lock())
            record("ui-test.launch.auth-failed", error.what());
    }
}

} // namespace plivar
