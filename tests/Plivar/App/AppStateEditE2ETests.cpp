// The edit road with the real engine: on a copy of the fixture project shown
// in the real main window, a paragraph selected through the canvas gets a
// class from the inspector's entry point, the class lands in the source file,
// undo puts the file back byte for byte, and closing leaves no process
// working in the project.
#include "AppStateTestHarness.hpp"

#include "Support/AtomicFile.hpp"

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

} // namespace
} // namespace plivar
