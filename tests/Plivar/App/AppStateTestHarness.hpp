#pragma once
// Shared set-ups for the root object's tests.
//
// `app_state_test`: the root object on fakes (scripted engine, real canvas
// bridge over no page, dialogs that answer as told, the manual clock), for
// headless tests of its operations.
//
// `app_e2e`: the real application on a copy of the fixture project, shown in
// the real main window on the test's X display, for end-to-end tests that
// need the engine, the development server and the canvas.

#include "Plivar/App/AppState.hpp"

#include "../Views/ViewTestSupport.hpp"
#include "Fakes/FakeDialogPresenter.hpp"
#include "Fakes/FakeEngineService.hpp"
#include "Fakes/FakeURLOpener.hpp"
#include "Fakes/FixtureWorkspace.hpp"
#include "Fakes/TestEnvironment.hpp"
#include "Plivar/Canvas/CanvasBridge.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Services/DiskFileLoader.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/MainWindow.hpp"
#include "PlivarAutomationSupport/LaunchAutomationCoordinator.hpp"
#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"
#include "Support/Async.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace plivar::app_state_test {

inline constexpr const char* devServer = "http://localhost:3000/";

class AppStateTest : public ::testing::Test {
protected:
    AppStateTest()
    {
        engine->connectReplies.answer({});
        engine->projectNavigatorReplies.answer({});
        engine->scenarioCatalogReplies.answer({});
        engine->designSystemManifestReplies.answer({});
        engine->syntaxIssuesReplies.answer({});
    }

    void TearDown() override
    {
        appState.reset();
        runPendingEvents();
    }

    AppState& app()
    {
        if (!appState) {
            auto preferences = std::make_shared<UserDefaultsPreferencesStore>(
                JsonPreferencesFile(temp.filePath("preferences.json")));
            appState = std::make_unique<AppState>(
                AppState::Collaborators {
                    .engineProcess = std::make_shared<EngineProcessManager>(),
                    .engineService = engine,
                    .canvasBridge = std::make_shared<CanvasBridge>(),
                    .dialogPresenter = dialogs,
                    .preferencesStore = preferences,
                    .launchAutomationCoordinator = std::make_shared<LaunchAutomationCoordinator>(
                        std::nullopt, std::nullopt, LaunchAutomationCoordinator::OnceFlags::fresh()),
                    .uiTestBridgeCoordinator = std::make_shared<UITestBridgeCoordinator>(std::nullopt),
                    .environment = environment,
                },
                std::make_shared<FakeURLOpener>(), FileSnippetLoader {std::make_shared<DiskFileLoader>()},
                std::chrono::milliseconds(2000));
        }
        return *appState;
    }

    ProjectSessionStore& session() { return app().projectSessionStore(); }

    // A session that has started its engine and waits for "engine:ready".
    void enterLoadingPreview()
    {
        session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
        session().setPhase(StartupPhase::loadingPreview);
    }

    void sendEngineReady(const std::string& url = devServer)
    {
        engine->engineReadySignal.emit(EngineReadyEvent {.devServerUrl = url, .enginePort = 24242});
        runPendingEvents();
    }

    // The first page commits and its element tree arrives.
    void renderFirstPage()
    {
        app().handleCanvasNavigationCommitted(std::string(devServer), CanvasViewCoordinator::NavigationCommitKind::fullLoad);
        BridgeMessage tree;
        tree.type = "domTree";
        tree.tree = std::vector<DomTreeNode> {};
        tree.pageURL = devServer;
        app().handleBridgeMessage(tree);
    }

    std::vector<std::string> engineOperations() const
    {
        std::vector<std::string> names;
        for (const auto& call : engine->calls())
            names.push_back(call.operation);
        return names;
    }

    ManualClock clock;
    ScopedClock useManualClock {clock};
    TempDirectory temp;
    std::shared_ptr<FakeEngineService> engine = std::make_shared<FakeEngineService>();
    std::shared_ptr<FakeDialogPresenter> dialogs = std::make_shared<FakeDialogPresenter>();
    // What the root object is built with; set it before the first app().
    Environment environment;
    std::unique_ptr<AppState> appState;
};

// The page as the canvas reports it: a section holding a paragraph.
inline BridgeMessage pageTree()
{
    DomTreeNode paragraph {.domId = "dom-2", .oid = "p1", .tag = "p", .file = "src/app/page.tsx", .line = 7, .col = 9};
    DomTreeNode section {.domId = "dom-1", .oid = "s1", .tag = "section", .file = "src/app/page.tsx", .line = 6,
                         .col = 7, .children = {paragraph}};
    BridgeMessage message;
    message.type = "domTree";
    message.tree = std::vector<DomTreeNode> {section};
    return message;
}

inline BridgeMessage elementMessage(std::string type, std::optional<std::string> domId, std::optional<std::string> oid)
{
    BridgeMessage message;
    message.type = std::move(type);
    message.domId = std::move(domId);
    message.oid = std::move(oid);
    message.tagName = "p";
    message.className = "text-sm";
    return message;
}

class AppStateEditingTest : public AppStateTest {
protected:
    AppStateEditingTest()
    {
        engine->resolveReplies.answer(std::nullopt);
        engine->resolveTemplateContextReplies.answer(std::nullopt);
        engine->promotionContextReplies.answer(std::nullopt);
        engine->resolveTemplateScopesReplies.answer({});
        engine->parseClassesReplies.answer(ParsedTailwindClasses {});
        engine->textEditTargetReplies.answer(TextEditTarget {});
        engine->imageEditTargetReplies.answer(ImageEditTarget {});
        engine->iconEditTargetReplies.answer(IconEditTarget {});
    }

    void selectParagraph()
    {
        app().handleBridgeMessage(pageTree());
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-2", "p1"));
        runPendingEvents();
    }

    std::size_t queued() { return app().editingStore().actionQueue().pending().size(); }

    // While the engine holds a save: nothing is said before the notice's
    // delay, then "Waiting for the project engine…" offers Discard, taken here.
    void discardAtTheEngineWaitNotice()
    {
        runPendingEvents();
        EXPECT_FALSE(app().windowUIStore().operationFeedback()) << "nothing is said before 5 s";
        clock.advance(AppState::engineWaitNoticeDelay);
        runPendingEvents();
        const auto feedback = app().windowUIStore().operationFeedback();
        ASSERT_TRUE(feedback);
        EXPECT_EQ(feedback->title, "Waiting for the project engine…");
        ASSERT_TRUE(feedback->action);
        EXPECT_EQ(feedback->action->title, "Discard");
        app().performOperationFeedbackAction(*feedback->action);
    }
};

} // namespace plivar::app_state_test

namespace plivar::app_e2e {

using view_test::iterateFor;

// A project file's text as a user's editor reads it. While the engine
// commits an edit, the file it replaces is away for a moment (the check that
// no other program saved it since); a read that lands there waits for the
// file to be back, and only a file that stays away fails as readTextFile does.
inline std::string projectFileText(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto text = readTextFileIfPresent(path))
            return std::move(*text);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return readTextFile(path);
}

// The first element with `tag` written in `file`, depth first.
inline const DomTreeNode* firstElementIn(const std::vector<DomTreeNode>& nodes, const std::string& tag,
                                         const std::string& file)
{
    for (const auto& node : nodes) {
        if (node.tag == tag && node.file && node.file->ends_with(file))
            return &node;
        if (const auto* found = firstElementIn(node.children, tag, file))
            return found;
    }
    return nullptr;
}

// Waits until the file at `path` reads `expected`, with nothing left to save
// and no undo or redo running.
inline ::testing::AssertionResult fileSavedAs(AppState& appState, const std::string& path,
                                              const std::string& expected,
                                              std::chrono::seconds limit = std::chrono::seconds(90))
{
    auto& editing = appState.editingStore();
    const auto read = [&] { return readTextFileIfPresent(path).value_or(""); };
    if (iterateFor(
            [&] { return read() == expected && editing.actionQueue().isEmpty() && !editing.isHistoryOperationInProgress(); },
            limit))
        return ::testing::AssertionSuccess();
    const auto& banner = appState.windowUIStore().operationFeedback();
    return ::testing::AssertionFailure() << "edit error: " << editing.editError().value_or("none")
                                         << "\nbanner: " << (banner ? banner->title + ": " + banner->message : "none")
                                         << "\nthe file is now:\n"
                                         << read();
}

// `text` with its one `from` replaced by `to`.
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from << " is written more than once";
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The real application's root object; `engineService` replaces the engine
// client for the operations when given, `engineClient` the client itself.
inline std::unique_ptr<AppState> makeLiveAppState(const TempDirectory& temp,
                                                  std::shared_ptr<EngineServing> engineService = {},
                                                  std::chrono::milliseconds warmupDelay = std::chrono::milliseconds(500),
                                                  std::shared_ptr<EngineClient> engineClient = {})
{
    return std::make_unique<AppState>(
        AppState::Collaborators {
            .engineClient = std::move(engineClient),
            .engineService = std::move(engineService),
            .dialogPresenter = std::make_shared<FakeDialogPresenter>(),
            .preferencesStore = std::make_shared<UserDefaultsPreferencesStore>(
                JsonPreferencesFile(temp.filePath("preferences.json"))),
            .launchAutomationCoordinator = std::make_shared<LaunchAutomationCoordinator>(
                std::nullopt, std::nullopt, LaunchAutomationCoordinator::OnceFlags::fresh()),
            .uiTestBridgeCoordinator = std::make_shared<UITestBridgeCoordinator>(std::nullopt),
        },
        std::make_shared<WorkspaceURLOpener>(), FileSnippetLoader {std::make_shared<DiskFileLoader>()}, warmupDelay);
}

// The text of the canvas page's body; empty while no page answers.
inline std::string pageText(AppState& app)
{
    try {
        auto value = runUntilComplete(app.evaluateCanvasJavaScript("document.body ? document.body.textContent : ''"));
        if (value && value->is_string())
            return value->get<std::string>();
    } catch (const std::exception&) {
    }
    return {};
}

// Holds the project's development server still while alive (every process
// working in the project but the engine's own), as a machine too busy to
// build does: a change written meanwhile reaches the page only after.
class PausedDevServer {
public:
    explicit PausedDevServer(const std::string& project)
    {
        for (const auto& process : testing_support::processesWorkingIn(project)) {
            // The engine runs from the source tree or from the build's
            // installed layout (share/plivar/engine), as the app finds it.
            if (process.commandLine.find("/engine/dist/cli/index.js") != std::string::npos)
                continue;
            if (::kill(process.pid, SIGSTOP) == 0)
                stopped_.push_back(process.pid);
        }
    }
    PausedDevServer(const PausedDevServer&) = delete;
    PausedDevServer& operator=(const PausedDevServer&) = delete;
    ~PausedDevServer() { resume(); }

    bool paused() const { return !stopped_.empty(); }
    void resume()
    {
        for (const auto pid : stopped_)
            ::kill(pid, SIGCONT);
        stopped_.clear();
    }

private:
    std::vector<pid_t> stopped_;
};

// A copy of the fixture project opened in the real main window. Construct it,
// check `ready()` (skip when false), then `openProject()`; `close()` ends the
// session and reports every process still working in the copy.
class LiveEditor {
public:
    LiveEditor() = default;
    LiveEditor(const LiveEditor&) = delete;
    LiveEditor& operator=(const LiveEditor&) = delete;
    ~LiveEditor()
    {
        if (appState)
            close();
    }

    // Why the test cannot run here (a failure where the run must have
    // everything, see TestEnvironment.hpp); empty when it can.
    std::string unavailableReason()
    {
        if (!view_test::initDarkGtk())
            return testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
        if (!testing_support::fixtureWorkspaceInstalled())
            return testing_support::missingEnvironment("the fixture's dependencies are not installed (scripts/setup)");
        return {};
    }

    // Copies the fixture, builds the application and its window, opens the
    // copy and waits for the editor with the page's element tree. Failures
    // are reported through gtest; returns whether the editor was reached.
    bool openProject(std::chrono::seconds limit = std::chrono::seconds(300))
    {
        project = temp.filePath("workspace");
        std::filesystem::create_directories(project);
        if (!testing_support::copyFixtureWorkspace(project)) {
            ADD_FAILURE() << "could not copy the fixture";
            return false;
        }
        if (prepareProject)
            prepareProject(project);
        appState = appStateFactory ? appStateFactory(temp) : makeLiveAppState(temp);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, windowWidth, windowHeight);
        mainWindow = Gtk::make_managed<MainWindow>(*appState, appState->projectSessionStore(),
                                                   appState->windowUIStore(), appState->engineProcess(),
                                                   appState->engineClient(), appState->urlOpener());
        gtk_window_set_child(window, GTK_WIDGET(mainWindow->gobj()));
        gtk_window_present(window);

        return reopenProject(limit);
    }

    // Opens the copy again in the same application (after a close) and waits
    // for the editor as openProject() does.
    bool reopenProject(std::chrono::seconds limit = std::chrono::seconds(300))
    {
        appState->openProject(project);
        auto& session = appState->projectSessionStore();
        if (!iterateFor(
                [&] {
                    return session.startupError()
                        || (!session.phase() && session.lastPreviewCompletion() && appState->treeState().domTree());
                },
                limit)) {
            ADD_FAILURE() << "the project never reached the editor";
            return false;
        }
        if (session.startupError()) {
            ADD_FAILURE() << session.startupError()->errorDescription();
            return false;
        }
        return true;
    }

    // The title of the feedback shown, unless it is the notice a slow open
    // raises by itself: when the preview is not ready within the configuring
    // deadline (a loaded machine reaches it), "Preview Still Loading" stays
    // up a few seconds after the editor is reached. Edits must raise none.
    std::optional<std::string> feedbackOtherThanSlowOpen() const
    {
        const auto& feedback = appState->windowUIStore().operationFeedback();
        if (!feedback || feedback->title == "Preview Still Loading")
            return std::nullopt;
        return feedback->title;
    }

    // Navigates the canvas to `path` (for example "/analytics") with a full
    // load and waits for the element tree of that page.
    bool navigate(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        auto& session = appState->projectSessionStore();
        const auto base = session.devServerURL();
        if (!base) {
            ADD_FAILURE() << "no development server";
            return false;
        }
        std::string target = *base;
        while (!target.empty() && target.back() == '/')
            target.pop_back();
        target += path;
        session.beginPreviewNavigation(target, PreviewNavigationMode::forceFullLoad);
        if (!waitForPreviewToSettle(path, limit)) {
            ADD_FAILURE() << "the canvas never showed " << path << "; " << previewEvents();
            return false;
        }
        return true;
    }

    // Waits until a preview navigation to `path` has completed (by the page's
    // router or by a page load), no other one is under way and nothing is
    // loading or awaiting a render, with an element tree. A route's pathname
    // shows before its page renders: on a loaded machine the render fallback
    // may still reload the page after that, taking the page's selection and
    // editor with it.
    bool waitForPreviewToSettle(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        auto& session = appState->projectSessionStore();
        const auto target = session.previewURL(path);
        return iterateFor(
            [&] {
                const auto& done = session.lastPreviewCompletion();
                return !session.previewNavigationID() && !session.isPreviewLoading()
                    && !session.isAwaitingPreviewRender() && done && AppState::previewURLsMatch(done->url, target)
                    && appState->treeState().domTree();
            },
            limit);
    }

    // The newest lines of the preview's event log, for failure messages.
    std::string previewEvents(std::size_t count = 12) const
    {
        const auto& log = appState->projectSessionStore().previewEventLog();
        std::string text = "preview events:";
        for (auto line = log.size() > count ? log.end() - static_cast<std::ptrdiff_t>(count) : log.begin();
             line != log.end(); ++line)
            text += "\n  " + *line;
        return text;
    }

    // For a failed test: the preview's events, the application's last
    // diagnostic events (when its log is on) and the end of the development
    // server's log. A wait that gave out rarely says which step never came.
    std::string whatHappenedLast() const
    {
        std::string text = "What the editor did last, " + previewEvents(20);
        if (const char* log = g_getenv("PLIVAR_UI_TEST_APP_LOG"); log && *log)
            text += "\nIts last diagnostic events:\n"
                + testing_support::lastLines(readTextFileIfPresent(log).value_or(""), 60);
        text += "\nThe end of its development server's log:\n"
            + testing_support::lastLines(
                readTextFileIfPresent(project + "/.plivar/engine/dev-server.log").value_or(""), 40);
        return text;
    }

    // Selects the element through the canvas and waits until the inspector
    // knows whether its classes are editable.
    bool selectInCanvas(const std::string& domId, std::chrono::seconds limit = std::chrono::seconds(90))
    {
        auto& selection = appState->selectionStore();
        appState->editingStore().selectElementInCanvas(domId);
        if (!iterateFor(
                [&] {
                    return selection.selectedDomId() == domId
                        && selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
                },
                limit)) {
            ADD_FAILURE() << "the canvas selection of " << domId << " never reached the inspector";
            return false;
        }
        return true;
    }

    // For waits on a selected element across its saves: a save's update may
    // remount the page, every element then comes back under a new id, and
    // the application lets the selection of the old one go. This selects the
    // element of `oid` again when nothing is selected, as a person would
    // click it again; it does not wait.
    void keepSelected(const std::string& oid)
    {
        if (appState->selectionStore().selectedOid())
            return;
        if (const auto* node = appState->treeState().nodeForOid(oid))
            appState->editingStore().selectElementInCanvas(node->domId);
    }

    // The id under which the page shows the element of `oid` now, "(none)"
    // when it shows none.
    std::string domIdNow(const std::string& oid) const
    {
        const auto* node = appState->treeState().nodeForOid(oid);
        return node ? node->domId : std::string("(none)");
    }

    // Ends the session, stops the engine, destroys the window and reports
    // every process still working in the project.
    void close()
    {
        if (!appState)
            return;
        if (::testing::Test::HasFailure())
            std::cout << whatHappenedLast() << std::endl;
        auto closing = appState->closeProject(true);
        EXPECT_TRUE(runUntilComplete(std::move(closing)));
        appState->engineProcess().shutDown();
        if (window)
            gtk_window_destroy(window);
        window = nullptr;
        mainWindow = nullptr;
        iterateFor([&] { return appState->canvasWebView() == nullptr; }, std::chrono::seconds(60));
        appState.reset();
        for (const auto& process : testing_support::processesWorkingIn(project))
            ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
    }

    // What openProject() builds the application with; `makeLiveAppState`
    // when empty (a test that wraps the engine puts its own here).
    std::function<std::unique_ptr<AppState>(const TempDirectory&)> appStateFactory;
    // Changes the copy before it is first opened (a test's own routes).
    std::function<void(const std::string& project)> prepareProject;

    TempDirectory temp;
    std::string project;
    std::unique_ptr<AppState> appState;
    GtkWindow* window = nullptr;
    // The window's size, set before openProject().
    int windowWidth = 1200;
    int windowHeight = 800;
    MainWindow* mainWindow = nullptr;
};

} // namespace plivar::app_e2e
