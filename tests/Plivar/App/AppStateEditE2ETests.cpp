// The edit road with the real engine: on a copy of the fixture project shown
// in the real main window, a paragraph selected through the canvas gets a
// class from the inspector's entry point, the class lands in the source file,
// undo puts the file back byte for byte, and closing leaves no process
// working in the project.
#include "AppStateTestHarness.hpp"

#include "Support/AtomicFile.hpp"

#include <csignal>
#include <thread>

namespace plivar {
namespace {

using app_e2e::iterateFor;

TEST(AppStateEditE2E, AnInspectorClassEditIsSavedToSourceAndUndoRestoresTheFile)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    auto& appState = editor.appState;
    auto& selection = appState->selectionStore();
    auto& editing = appState->editingStore();
    const auto pageFile = editor.project + "/src/app/page.tsx";
    const auto original = app_e2e::projectFileText(pageFile);

    // Select through the page: the runtime answers with "elementSelected".
    const auto* paragraph = app_e2e::firstElementIn(*appState->treeState().domTree(), "p", "src/app/page.tsx");
    ASSERT_TRUE(paragraph);
    ASSERT_TRUE(editor.selectInCanvas(paragraph->domId));
    ASSERT_TRUE(selection.inspectorStore().snapshot().classEditTargetState.resolvedValue()->editable);
    const auto oldClasses = selection.selectedElement()->className.value_or("");

    appState->applyInspectorEdit(oldClasses + " tracking-widest");
    EXPECT_EQ(editor.feedbackOtherThanSlowOpen(), std::nullopt);
    ASSERT_TRUE(iterateFor(
        [&] {
            return editing.actionQueue().isEmpty() && appState->canUndo()
                && app_e2e::projectFileText(pageFile).find("tracking-widest") != std::string::npos;
        },
        std::chrono::seconds(90)))
        << "the class never reached the source file; edit error: " << editing.editError().value_or("none");
    EXPECT_FALSE(editing.editError());

    appState->undo();
    ASSERT_TRUE(iterateFor([&] { return app_e2e::projectFileText(pageFile) == original && !editing.isHistoryOperationInProgress(); },
                           std::chrono::seconds(90)))
        << "undo did not restore the file";
    EXPECT_TRUE(appState->canRedo());

    editor.close();
}

// The engine dies while it saves an edit (held stopped with the request on
// its socket, then killed): the save is reported as failed, Restart Engine
// brings a new engine, and the next edit writes only itself; the failed one
// never reaches the file.
TEST(AppStateEditE2E, AnEditWhoseSaveTheEngineDiedInIsNeverWrittenAfterTheRestart)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    auto& appState = editor.appState;
    auto& session = appState->projectSessionStore();
    auto& editing = appState->editingStore();
    const auto pageFile = editor.project + "/src/app/page.tsx";
    const auto original = app_e2e::projectFileText(pageFile);
    const auto selectParagraph = [&] {
        const auto* paragraph = app_e2e::firstElementIn(*appState->treeState().domTree(), "p", "src/app/page.tsx");
        return paragraph && editor.selectInCanvas(paragraph->domId);
    };
    ASSERT_TRUE(selectParagraph());
    const auto classes = appState->selectionStore().selectedElement()->className.value_or("");

    const auto pid = appState->engineProcess().processIdentifier();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
    const auto runsBefore = editing.saveRunsBegun();
    appState->applyInspectorEdit(classes + " tracking-widest");
    ASSERT_TRUE(iterateFor([&] { return editing.saveRunsBegun() > runsBefore; }, std::chrono::seconds(30)));
    // Long enough for the request to reach the stopped engine's socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(iterateFor([&] { return session.isEngineConnectionLost() && !editing.isBusy(); },
                           std::chrono::seconds(60)))
        << "the engine's end was never noticed";
    EXPECT_EQ(app_e2e::projectFileText(pageFile), original);

    appState->restartEngine();
    ASSERT_TRUE(iterateFor(
        [&] {
            return !appState->isRestartingEngine() && !session.isEngineConnectionLost() && !session.phase()
                && session.lastPreviewCompletion() && !session.isPreviewLoading() && appState->treeState().domTree();
        },
        std::chrono::seconds(300)))
        << "the engine never came back";
    EXPECT_TRUE(editing.actionQueue().isEmpty()) << "the failed edit waits to be written with the next one";

    ASSERT_TRUE(selectParagraph());
    appState->applyInspectorEdit(appState->selectionStore().selectedElement()->className.value_or("") + " underline");
    ASSERT_TRUE(iterateFor(
        [&] {
            return editing.actionQueue().isEmpty()
                && app_e2e::projectFileText(pageFile).find("underline") != std::string::npos;
        },
        std::chrono::seconds(90)))
        << "the next edit never reached the file; edit error: " << editing.editError().value_or("none");
    EXPECT_EQ(app_e2e::projectFileText(pageFile).find("tracking-widest"), std::string::npos)
        << "the edit reported as failed was written after all";

    editor.close();
}

} // namespace
} // namespace plivar
