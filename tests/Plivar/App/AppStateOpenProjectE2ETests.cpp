// The main road with the real engine: a copy of the fixture project is opened
// through the root object, shown in the real main window on a private X
// display, reaches the editor with the page's element tree, and closing
// leaves no engine or development server behind.
#include "Plivar/App/AppState.hpp"

#include "../Views/ViewTestSupport.hpp"
#include "Fakes/FakeDialogPresenter.hpp"
#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Services/DiskFileLoader.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Views/MainWindow.hpp"
#include "PlivarAutomationSupport/LaunchAutomationCoordinator.hpp"
#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <webkit/webkit.h>

namespace plivar {
namespace {

// Copies the fixture without its build output; node_modules is hard-linked,
// which is quick and keeps the real folder layout Next.js expects.
std::string copyFixture(const TempDirectory& temp, const std::string& name = "workspace")
{
    namespace fs = std::filesystem;
    const fs::path source = PLIVAR_FIXTURE_WORKSPACE;
    const fs::path target = temp.filePath(name);
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(source)) {
        const auto name = entry.path().filename().string();
        if (name == "node_modules" || name == ".next" || name == ".plivar")
            continue;
        fs::copy(entry.path(), target / name, fs::copy_options::recursive);
    }
    const std::string nodeModules = (source / "node_modules").string();
    const std::string targetText = target.string() + "/";
    const gchar* argv[] = {"cp", "-al", nodeModules.c_str(), targetText.c_str(), nullptr};
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    return target.string();
}

bool iterateFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

std::unique_ptr<AppState> makeAppState(const TempDirectory& temp, std::shared_ptr<EngineServing> engineService = {})
{
    return std::make_unique<AppState>(
        AppState::Collaborators {
            .engineService = std::move(engineService),
            .dialogPresenter = std::make_shared<FakeDialogPresenter>(),
            .preferencesStore = std::make_shared<UserDefaultsPreferencesStore>(
                JsonPreferencesFile(temp.filePath("preferences.json"))),
            .launchAutomationCoordinator = std::make_shared<LaunchAutomationCoordinator>(
                std::nullopt, std::nullopt, LaunchAutomationCoordinator::OnceFlags::fresh()),
            .uiTestBridgeCoordinator = std::make_shared<UITestBridgeCoordinator>(std::nullopt),
        },
        std::make_shared<WorkspaceURLOpener>(), FileSnippetLoader {std::make_shared<DiskFileLoader>()},
        std::chrono::milliseconds(2000));
}

TEST(AppStateOpenProjectE2E, OpensTheFixtureShowsItsPageAndClosesWithoutLeftovers)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << "no display; run under scripts/with-xvfb";
    TempDirectory temp;
    const auto project = copyFixture(temp);

    auto urlOpener = std::make_shared<WorkspaceURLOpener>();
    auto appState = makeAppState(temp);
    auto& session = appState->projectSessionStore();

    auto* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 1200, 800);
    auto* mainWindow = Gtk::make_managed<MainWindow>(*appState, session, appState->windowUIStore(),
                                                     appState->engineProcess(), appState->engineClient(), urlOpener);
    gtk_window_set_child(window, GTK_WIDGET(mainWindow->gobj()));
    gtk_window_present(window);

    std::vector<StartupPhase> phases;
    session.changed.connect([&] {
        if (session.phase() && (phases.empty() || phases.back() != *session.phase()))
            phases.push_back(*session.phase());
    });

    appState->openProject(project);
    const bool ready = iterateFor(
        [&] {
            return session.startupError()
                || (!session.phase() && session.lastPreviewCompletion() && appState->treeState().domTree());
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(ready) << "the project never reached the editor";
    ASSERT_FALSE(session.startupError()) << session.startupError()->errorDescription();

    EXPECT_EQ(phases, (std::vector<StartupPhase> {StartupPhase::detectingProject, StartupPhase::instrumenting,
                                                  StartupPhase::startingDevServer, StartupPhase::loadingPreview,
                                                  StartupPhase::configuringProject}));
    EXPECT_FALSE(appState->treeState().domTree()->empty());
    EXPECT_DOUBLE_EQ(session.configuringProgressFraction(), 1.0);
    EXPECT_TRUE(appState->engineClient().isConnected());
    ASSERT_TRUE(appState->canvasWebView());
    const char* shown = webkit_web_view_get_uri(appState->canvasWebView());
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::string(shown).rfind("http://localhost:", 0), 0u) << shown;

    auto close = appState->closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close)));
    appState->engineProcess().shutDown();
    EXPECT_FALSE(appState->engineProcess().isRunning());
    EXPECT_FALSE(session.projectDir());
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(project).empty());
    EXPECT_TRUE(EngineProcessManager::plivarEngineProcessIDs(project).empty());

    gtk_window_destroy(window);
    view_test::iterateUntil([] { return true; });
    appState.reset();
}

TEST(AppStateOpenProjectE2E, AConnectFailureStopsTheEngineItStarted)
{
    TempDirectory temp;
    const auto project = copyFixture(temp);
    auto engine = std::make_shared<FakeEngineService>();
    engine->connectReplies.fail(std::runtime_error("connection refused"));
    auto appState = makeAppState(temp, engine);
    auto& session = appState->projectSessionStore();

    appState->openProject(project);
    ASSERT_TRUE(iterateFor([&] { return !appState->isOpeningProject(); }, std::chrono::seconds(120)));

    ASSERT_TRUE(session.startupError());
    EXPECT_EQ(session.startupError()->errorDescription(), "Failed to start engine: connection refused");
    EXPECT_EQ(session.phase(), StartupPhase::startingDevServer);
    EXPECT_FALSE(appState->engineProcess().isRunning());
    appState->engineProcess().shutDown();
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(project).empty());
}

TEST(AppStateOpenProjectE2E, ASecondOpenSupersedesTheFirstAndStopsItsEngine)
{
    TempDirectory temp;
    const auto first = copyFixture(temp, "first");
    const auto second = copyFixture(temp, "second");
    auto engine = std::make_shared<FakeEngineService>();
    engine->connectReplies.answer({});
    auto appState = makeAppState(temp, engine);
    auto& session = appState->projectSessionStore();

    appState->openProject(first);
    ASSERT_TRUE(iterateFor([&] { return session.phase() == StartupPhase::startingDevServer; },
                           std::chrono::seconds(60)));
    appState->openProject(second);
    ASSERT_TRUE(iterateFor([&] { return !appState->isOpeningProject(); }, std::chrono::seconds(120)));

    EXPECT_FALSE(session.startupError()) << session.startupError()->errorDescription();
    EXPECT_EQ(session.projectDir(), std::optional<std::string>(second));
    EXPECT_EQ(session.phase(), StartupPhase::loadingPreview);
    EXPECT_EQ(engine->callsTo("connect").size(), 1u);

    auto close = appState->closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close)));
    appState->engineProcess().shutDown();
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(first).empty());
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(second).empty());
}

} // namespace
} // namespace plivar
