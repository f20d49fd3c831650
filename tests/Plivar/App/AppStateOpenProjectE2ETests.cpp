// The main road with the real engine: a copy of the fixture project is opened
// through the root object, shown in the real main window on a private X
// display, reaches the editor with the page's element tree, and closing
// leaves no engine or development server behind.
#include "AppStateTestHarness.hpp"
#include "Fakes/TestEnvironment.hpp"

#include <webkit/webkit.h>

namespace plivar {
namespace {

using app_e2e::iterateFor;

// The name picks the directory under temp, so one test can hold two projects side by side. A
// failed copy is recorded by EXPECT_TRUE but does not stop the test, which goes on with the
// returned path.
std::string copyFixture(const TempDirectory& temp, const std::string& name = "workspace")
{
    const auto target = temp.filePath(name);
    std::filesystem::create_directories(target);
    EXPECT_TRUE(testing_support::copyFixtureWorkspace(target));
    return target;
}

// Without an engineService an empty pointer is handed on, as the test of the real engine does. The
// other tests pass a FakeEngineService whose connect reply they have scripted beforehand.
std::unique_ptr<AppState> makeAppState(const TempDirectory& temp, std::shared_ptr<EngineServing> engineService = {})
{
    return app_e2e::makeLiveAppState(temp, std::move(engineService), std::chrono::milliseconds(2000));
}

TEST(AppStateOpenProjectE2E, OpensTheFixtureShowsItsPageAndClosesWithoutLeftovers)
{
    // Widgets need an initialised display, so the check comes before any window, project copy or
    // app state is made.
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << testing_support::missingEnvironment("no display; run under scripts/with-xvfb");
    TempDirectory temp;
    const auto project = copyFixture(temp);

    auto urlOpener = std::make_shared<WorkspaceURLOpener>();
    auto appState = makeAppState(temp);
    auto& session = appState->projectSessionStore();

    auto* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 1200, 800);
    // A managed widget belongs to the parent it is put into, here the plain GtkWindow, and goes
    // away with it. It is built on references into appState, so the window has to be destroyed
    // before appState is reset.
    auto* mainWindow = Gtk::make_managed<MainWindow>(*appState, session, appState->windowUIStore(),
                                                     appState->engineProcess(), appState->engineClient(), urlOpener);
    gtk_window_set_child(window, GTK_WIDGET(mainWindow->gobj()));
    gtk_window_present(window);

    std::vector<StartupPhase> phases;
    // Connected before openProject so that the first phase is not missed. The signal can fire
    // several times within one phase, so a phase is added only when it differs from the last one
    // noted; moments without a phase are skipped.
    session.changed.connect([&] {
        if (session.phase() && (phases.empty() || phases.back() != *session.phase()))
            phases.push_back(*session.phase());
    });

    appState->openProject(project);
    // A startup error ends the wait too, so a failed start is reported at once instead of after
    // five minutes. Success needs all three: no phase left, a completed preview and an element
    // tree.
    const bool ready = iterateFor(
        [&] {
            return session.startupError()
                || (!session.phase() && session.lastPreviewCompletion() && appState->treeState().domTree());
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(ready) << "the project never reached the editor";
    // The streamed text is evaluated only when the assertion fails, so the error is dereferenced
    // only when there is one.
    ASSERT_FALSE(session.startupError()) << session.startupError()->errorDescription();

    // Comparing the whole list checks the order as well: a phase left out, swapped or entered a
    // second time fails the test.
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

    // closeProject returns work that still has to be driven to its end, and the checks below hold
    // only after that. The engine process is shut down next, so the two process lists are read
    // when nothing of this project should be left.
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
    // The reply has to be scripted before openProject, since the opening itself calls connect.
    engine->connectReplies.fail(std::runtime_error("connection refused"));
    auto appState = makeAppState(temp, engine);
    auto& session = appState->projectSessionStore();

    appState->openProject(project);
    // isOpeningProject turns false on failure as well as on success, so the error is checked
    // separately.
    ASSERT_TRUE(iterateFor([&] { return !appState->isOpeningProject(); }, std::chrono::seconds(120)));

    ASSERT_TRUE(session.startupError());
    // The description is a fixed prefix followed by the exception's own text, "connection
    // refused".
    EXPECT_EQ(session.startupError()->errorDescription(), "Failed to start engine: connection refused");
    // A failed start keeps the phase it failed in.
    EXPECT_EQ(session.phase(), StartupPhase::startingDevServer);
    // Checked before the explicit shutDown, which would otherwise hide an engine that the failed
    // opening had left running.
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
    // The second open has to come while the first is still under way, so the test waits for a
    // phase in the middle of the startup.
    ASSERT_TRUE(iterateFor([&] { return session.phase() == StartupPhase::startingDevServer; },
                           std::chrono::seconds(120)));
    appState->openProject(second);
    ASSERT_TRUE(iterateFor([&] { return !appState->isOpeningProject(); }, std::chrono::seconds(120)));

    EXPECT_FALSE(session.startupError()) << session.startupError()->errorDescription();
    EXPECT_EQ(session.projectDir(), std::optional<std::string>(second));
    // No main window is built in this test, so no page is shown and the phase stays at
    // loadingPreview although the opening has ended.
    EXPECT_EQ(session.phase(), StartupPhase::loadingPreview);
    // Two opens but one connect: the superseded opening must not connect as well.
    EXPECT_EQ(engine->callsTo("connect").size(), 1u);

    auto close = appState->closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close)));
    appState->engineProcess().shutDown();
    // Engines are looked up by project path, so each copy is asked for its own leftovers.
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(first).empty());
    EXPECT_TRUE(EngineProcessManager::staleEngineProcesses(second).empty());
}

} // namespace
} // namespace plivar
