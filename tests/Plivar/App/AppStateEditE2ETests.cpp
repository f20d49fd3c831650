// The edit road with the real engine: on a copy of the fixture project shown
// in the real main window, a paragraph selected through the canvas gets a
// class from the inspector's entry point, the class lands in the source file,
// undo puts the file back byte for byte, and closing leaves no process
// working in the project.
#include "Plivar/App/AppState.hpp"

#include "../Views/ViewTestSupport.hpp"
#include "Fakes/FakeDialogPresenter.hpp"
#include "Fakes/FixtureWorkspace.hpp"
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
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace plivar {
namespace {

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

// The first paragraph of the page written in `file`, depth first.
const DomTreeNode* firstParagraphIn(const std::vector<DomTreeNode>& nodes, const std::string& file)
{
    for (const auto& node : nodes) {
        if (node.tag == "p" && node.file && node.file->ends_with(file))
            return &node;
        if (const auto* found = firstParagraphIn(node.children, file))
            return found;
    }
    return nullptr;
}

TEST(AppStateEditE2E, AnInspectorClassEditIsSavedToSourceAndUndoRestoresTheFile)
{
    if (!view_test::initDarkGtk())
        GTEST_SKIP() << "no display; run under scripts/with-xvfb";
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << "the fixture's dependencies are not installed (scripts/setup)";
    TempDirectory temp;
    const auto project = temp.filePath("workspace");
    std::filesystem::create_directories(project);
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project));
    const auto pageFile = project + "/src/app/page.tsx";
    const auto original = readTextFile(pageFile);

    auto urlOpener = std::make_shared<WorkspaceURLOpener>();
    auto appState = std::make_unique<AppState>(
        AppState::Collaborators {
            .dialogPresenter = std::make_shared<FakeDialogPresenter>(),
            .preferencesStore = std::make_shared<UserDefaultsPreferencesStore>(
                JsonPreferencesFile(temp.filePath("preferences.json"))),
            .launchAutomationCoordinator = std::make_shared<LaunchAutomationCoordinator>(
                std::nullopt, std::nullopt, LaunchAutomationCoordinator::OnceFlags::fresh()),
            .uiTestBridgeCoordinator = std::make_shared<UITestBridgeCoordinator>(std::nullopt),
        },
        urlOpener, FileSnippetLoader {std::make_shared<DiskFileLoader>()}, std::chrono::milliseconds(500));
    auto& session = appState->projectSessionStore();
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();

    auto* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 1200, 800);
    auto* mainWindow = Gtk::make_managed<MainWindow>(*appState, session, appState->windowUIStore(),
                                                     appState->engineProcess(), appState->engineClient(), urlOpener);
    gtk_window_set_child(window, GTK_WIDGET(mainWindow->gobj()));
    gtk_window_present(window);

    appState->openProject(project);
    ASSERT_TRUE(iterateFor(
        [&] {
            return session.startupError()
                || (!session.phase() && session.lastPreviewCompletion() && appState->treeState().domTree());
        },
        std::chrono::seconds(300)))
        << "the project never reached the editor";
    ASSERT_FALSE(session.startupError()) << session.startupError()->errorDescription();

    // Select through the page: the runtime answers with "elementSelected".
    const auto* paragraph = firstParagraphIn(*appState->treeState().domTree(), "src/app/page.tsx");
    ASSERT_TRUE(paragraph);
    const auto domId = paragraph->domId;
    editing.selectElementInCanvas(domId);
    ASSERT_TRUE(iterateFor(
        [&] {
            return selection.selectedDomId() == domId
                && selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
        },
        std::chrono::seconds(30)))
        << "the canvas selection never reached the inspector";
    ASSERT_TRUE(selection.inspectorStore().snapshot().classEditTargetState.resolvedValue()->editable);
    const auto oldClasses = selection.selectedElement()->className.value_or("");

    appState->applyInspectorEdit(oldClasses + " tracking-widest");
    EXPECT_FALSE(appState->windowUIStore().operationFeedback());
    ASSERT_TRUE(iterateFor(
        [&] {
            return editing.actionQueue().isEmpty() && appState->canUndo()
                && readTextFile(pageFile).find("tracking-widest") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << "the class never reached the source file; edit error: " << editing.editError().value_or("none");
    EXPECT_FALSE(editing.editError());

    appState->undo();
    ASSERT_TRUE(iterateFor([&] { return readTextFile(pageFile) == original && !editing.isHistoryOperationInProgress(); },
                           std::chrono::seconds(30)))
        << "undo did not restore the file";
    EXPECT_TRUE(appState->canRedo());

    auto close = appState->closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close)));
    appState->engineProcess().shutDown();
    gtk_window_destroy(window);
    EXPECT_TRUE(iterateFor([&] { return appState->canvasWebView() == nullptr; }, std::chrono::seconds(10)))
        << "the destroyed web view must not be kept";
    appState.reset();
    const auto leftovers = testing_support::processesWorkingIn(project);
    for (const auto& process : leftovers)
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
}

} // namespace
} // namespace plivar
