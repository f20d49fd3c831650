// The command router on the root object's fakes: which store or operation
// each command reaches, the titles and enabled states the menus show, where
// a failed folder check is reported, and the question before a container is
// deleted.
#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/App/AppCommandRouter.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Stores/AppUpdateStore.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"

#include <gmock/gmock.h>

#include <filesystem>

namespace plivar {
namespace {

using namespace app_state_test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Opens in these tests never start an engine: the project is a stand-in
// with its dependencies "installed", and Node.js is /bin/false, so every
// open that passes the folder check ends at once with "Failed to start
// engine". The process's end arrives through the real main loop, and the
// engine start's timers run on its clock too.
class AppCommandRouterTest : public AppStateEditingTest {
protected:
    // Declared before the scope that takes it, so it is built first and destroyed last; the scope
    // never refers to a clock that is gone.
    MainLoopClock realClock;
    ScopedClock useRealClock {realClock};

    AppCommandRouterTest()
    {
        std::filesystem::create_directories(project + "/node_modules");
        writeFileAtomically(project + "/next.config.ts", "export default {};\n");
        // A Node.js that passes the version check and then fails at once.
        const auto node = temp.filePath("node/bin/node");
        std::filesystem::create_directories(temp.filePath("node/bin"));
        // Called with --version the script prints v22.11.0 and exits 0. With another first
        // argument the bracket test fails, the rest of that line is skipped and the script ends
        // with 1.
        writeFileAtomically(node, "#!/bin/sh\n[ \"$1\" = --version ] && echo v22.11.0 && exit 0\nexit 1\n");
        // The script is started as a program, so it needs the execute bit; owner_all gives mode
        // 0700.
        std::filesystem::permissions(node, std::filesystem::perms::owner_all);
        environment = Environment {{"PLIVAR_NODE_PATH", node}, {"PATH", temp.filePath("node/bin")}};
        app();
    }

    // A fresh lookup each time, so the tests hold no reference to the router across calls.
    AppCommandRouter& router() { return app().commandRouter(); }

    // Waits until an open has ended; the stand-in engine fails at once.
    void settleOpen()
    {
        // Queued work runs first: an open that still waits for the folder dialog's answer may not
        // count as opening yet, and the wait below would then end at once. The turn after the wait
        // delivers what the end of the open has queued.
        runPendingEvents();
        // A failed ASSERT leaves only this helper; the test body goes on, with the failure
        // recorded.
        ASSERT_TRUE(iterateUntilOpenEnds());
        runPendingEvents();
    }

    // Returns a bool rather than asserting, because ASSERT needs a void function. It also holds
    // when no open is running, as after a cancelled dialog.
    bool iterateUntilOpenEnds()
    {
        // The engine process ends on its own; its exit arrives through GIO,
        // so this waits on the real main loop (a hang guard, not a timing).
        return app_e2e::iterateFor([&] { return !app().isOpeningProject(); }, std::chrono::seconds(60));
    }

    // Initialised before the constructor body runs, although it stands below it, since members
    // come first; temp belongs to a base class and exists by then.
    const std::string project = temp.filePath("site");

    // A folder the check refuses as not a Next.js project.
    std::string unsupportedFolder()
    {
        // The folder exists but is empty, so the refusal is about what it holds and not about a
        // missing path.
        const auto folder = temp.filePath("plain-folder");
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Gives the bridge a recording evaluator and hands it back, so a test can read the scripts
    // sent and prepare answers. Scripts sent before this call are not in its list.
    std::shared_ptr<FakeCanvasScriptEvaluator> attachCanvas()
    {
        auto evaluator = std::make_shared<FakeCanvasScriptEvaluator>();
        // A cast to a reference throws std::bad_cast when the object is of another type, so a
        // mismatch ends the test here instead of leaving a null pointer.
        dynamic_cast<CanvasBridge&>(app().canvasBridge()).attach(evaluator);
        return evaluator;
    }

    // The page tree goes in before the selection that names one of its elements. dom-1 with s1 is
    // the container the delete test is asked about, where selectParagraph gives the leaf dom-2
    // with p1.
    void selectSection()
    {
        app().handleBridgeMessage(pageTree());
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
        runPendingEvents();
    }
};

TEST_F(AppCommandRouterTest, StatesFollowTheStores)
{
    auto states = router().commandStates();
    // The whole struct is compared with its own defaults, so those defaults must describe a window
    // with no project, selection or history.
    EXPECT_EQ(states, AppCommandRouter::CommandStates {}) << "a fresh window";

    auto& windowUI = app().windowUIStore();
    auto& history = app().editingStore().sessionHistory();
    // The entry goes straight into the history without a queue or an engine write. Its label
    // follows the word Undo in the menu title.
    history.appendCommitted(EditAction::Delete {"p1"}, "Delete Paragraph", std::nullopt, {}, {});
    states = router().commandStates();
    EXPECT_EQ(states.undoTitle, "Undo Delete Paragraph");
    EXPECT_TRUE(states.canUndo);
    EXPECT_EQ(states.redoTitle, "Redo");
    EXPECT_FALSE(states.canRedo);

    // Only the cursor moves and the entry stays, so the label passes from the undo title to the
    // redo title and no file is restored.
    history.moveUndoCursor();
    states = router().commandStates();
    EXPECT_EQ(states.undoTitle, "Undo");
    EXPECT_FALSE(states.canUndo);
    EXPECT_EQ(states.redoTitle, "Redo Delete Paragraph");
    EXPECT_TRUE(states.canRedo);

    // The titles name what the command would do next, so a hidden sidebar reads Show Sidebar. The
    // status bar has a checked state instead of a changing title.
    windowUI.toggleSidebar();
    windowUI.setShowInspector(false);
    windowUI.setStatusBarVisible(true);
    states = router().commandStates();
    EXPECT_EQ(states.sidebarTitle, "Show Sidebar");
    EXPECT_EQ(states.inspectorTitle, "Show Inspector");
    EXPECT_TRUE(states.isStatusBarVisible);

    // Unconfigured builds cannot check for updates.
    AppUpdateStore updates(AppUpdateStore::BundleInfo::main(), true);
    EXPECT_FALSE(router().commandStates(&updates).canCheckForUpdates);
}

TEST_F(AppCommandRouterTest, EditTextNeedsEditModeAndASelection)
{
    // The rows cover the four combinations: editing text needs both flags, while the mode title
    // depends on editMode alone.
    struct Case {
        bool editMode;
        bool selected;
        bool enabled;
        const char* modeTitle;
    };
    for (const auto& c : std::vector<Case> {{true, false, false, "Enter Interactive Mode"},
                                            {true, true, true, "Enter Interactive Mode"},
                                            {false, true, false, "Enter Edit Mode"},
                                            {false, false, false, "Enter Edit Mode"}}) {
        SCOPED_TRACE(testing::Message() << "edit mode " << c.editMode << ", selected " << c.selected);
        app().selectionStore().clearSelection();
        if (c.selected)
            selectParagraph();
        // Set after the selection, and the rows are ordered so that a selection is made while edit
        // mode is still on: the third row selects under the mode the second row left.
        app().windowUIStore().setEditMode(c.editMode);
        const auto states = router().commandStates();
        EXPECT_EQ(states.canEditText, c.enabled);
        EXPECT_EQ(states.modeTitle, std::string(c.modeTitle));

        // The engine's count grows over the rows, so each row compares with the count just before
        // its own command. The second row adds one and the third must add none.
        const auto asked = engine->callCount("textEditTarget");
        router().editText();
        runPendingEvents();
        EXPECT_EQ(engine->callCount("textEditTarget"), asked + (c.enabled ? 1u : 0u));
    }
}

TEST_F(AppCommandRouterTest, ClipboardCommandsGoToTheEditingStore)
{
    auto canvas = attachCanvas();
    selectParagraph();
    const nlohmann::json payload {{"tag", "p"}, {"className", "text-sm"}, {"textContent", "Hello"}};
    // The answer is tied to the exact script text, the copy script of dom-2 wrapped in
    // JSON.stringify, and is itself JSON text.
    canvas->answerValue("JSON.stringify(" + CanvasCommand::copyElement("dom-2").script() + ")", payload.dump());

    // Nothing copied yet: paste does nothing.
    router().paste();
    runPendingEvents();
    EXPECT_EQ(queued(), 0u);

    router().copy();
    // Copying waits for the canvas to answer, so the clipboard fills only after the loop has
    // turned. The ASSERT guards the dereferences below.
    ASSERT_TRUE(app_e2e::iterateFor([&] { return app().editingStore().clipboard().has_value(); },
                                    std::chrono::seconds(10)));
    // The payload carries no oid; p1 comes from the selected paragraph.
    EXPECT_EQ(app().editingStore().clipboard()->sourceOid, "p1");
    EXPECT_EQ(app().editingStore().clipboard()->textContent, "Hello");

    router().paste();
    runPendingEvents();
    // ASSERT, because front() on an empty queue is undefined.
    ASSERT_EQ(queued(), 1u);
    EXPECT_TRUE(app().editingStore().actionQueue().pending().front().getIf<EditAction::CopyPaste>());
}

TEST_F(AppCommandRouterTest, DeselectClearsTheSelectionHereAndInTheCanvas)
{
    auto canvas = attachCanvas();
    // Without a selection the command must not reach the canvas at all, so the script list is
    // checked while it is still empty.
    EXPECT_FALSE(router().commandStates().canDeselect);
    router().deselect();
    runPendingEvents();
    EXPECT_THAT(canvas->scripts(), IsEmpty());

    selectParagraph();
    EXPECT_TRUE(router().commandStates().canDeselect);
    router().deselect();
    runPendingEvents();
    EXPECT_FALSE(app().selectionStore().selectedDomId());
    EXPECT_THAT(canvas->scripts(), Contains(CanvasCommand::deselect().script()));
    EXPECT_FALSE(router().commandStates().canDeselect);
}

TEST_F(AppCommandRouterTest, DeleteAsksOnlyForContainers)
{
    auto canvas = attachCanvas();

    // No selection: nothing to ask, nothing to delete.
    router().deleteSelection();
    runPendingEvents();
    EXPECT_THAT(dialogs->confirmations, IsEmpty());
    EXPECT_EQ(queued(), 0u);

    // A leaf goes at once.
    selectParagraph();
    // Deletions stay in the queue for the whole test, so the counts add up: 1 after this leaf,
    // still 1 after the cancelled container, 2 after the confirmed one.
    router().deleteSelection();
    runPendingEvents();
    EXPECT_THAT(dialogs->confirmations, IsEmpty());
    ASSERT_EQ(queued(), 1u);
    EXPECT_THAT(canvas->scripts(), Contains(CanvasCommand::deleteElement("dom-2").script()));

    // A container only after "Delete"; "Cancel" leaves it.
    selectSection();
    // No answer is waiting in confirmAnswers, which the fake dialog treats as Cancel: the question
    // is recorded and nothing else changes.
    router().deleteSelection();
    runPendingEvents();
    ASSERT_EQ(dialogs->confirmations.size(), 1u);
    EXPECT_EQ(dialogs->confirmations[0].title, "Delete Container");
    EXPECT_EQ(dialogs->confirmations[0].message,
              "This will delete the container and all its contents. This action can be undone.");
    EXPECT_EQ(dialogs->confirmations[0].confirmLabel, "Delete");
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(app().selectionStore().selectedDomId(), std::optional<std::string>("dom-1"));

    // The answer is queued before the command, since the dialog takes it while the events run.
    dialogs->confirmAnswers.push_back(true);
    router().deleteSelection();
    runPendingEvents();
    EXPECT_EQ(dialogs->confirmations.size(), 2u);
    EXPECT_EQ(queued(), 2u);
    EXPECT_THAT(canvas->scripts(), Contains(CanvasCommand::deleteElement("dom-1").script()));
}

TEST_F(AppCommandRouterTest, ViewCommandsChangeTheWindowAndTheMode)
{
    auto canvas = attachCanvas();
    selectParagraph();
    auto& windowUI = app().windowUIStore();

    router().toggleSidebar();
    router().toggleInspector();
    router().setStatusBarVisible(true);
    EXPECT_FALSE(windowUI.isSidebarVisible());
    EXPECT_FALSE(windowUI.showInspector());
    EXPECT_TRUE(windowUI.isStatusBarVisible());

    // Interactive mode tells the canvas and drops the selection.
    router().toggleMode();
    EXPECT_FALSE(windowUI.isEditMode());
    EXPECT_FALSE(app().selectionStore().selectedDomId());
    // The flag sent to the canvas is the opposite of isEditMode(): leaving edit mode sends true,
    // coming back sends false.
    EXPECT_THAT(canvas->scripts(), Contains(CanvasCommand::setMode(true).script()));
    router().toggleMode();
    EXPECT_TRUE(windowUI.isEditMode());
    EXPECT_THAT(canvas->scripts(), Contains(CanvasCommand::setMode(false).script()));
}

TEST_F(AppCommandRouterTest, OpenUsesTheStandardisedFolderAndTheDialogsMessage)
{
    // The dot is dropped, the two dots cancel node_modules and the trailing slash goes, which
    // leaves the plain project path in the session and in the recent list.
    dialogs->folderAnswers.push_back(project + "/node_modules/./../");
    router().openProject();
    settleOpen();

    EXPECT_THAT(dialogs->folderMessages, ElementsAre("Select a supported local Next.js app folder"));
    EXPECT_EQ(session().projectDir(), std::optional<std::string>(project));
    // The folder is remembered although its engine fails to start.
    ASSERT_FALSE(session().recentProjects().empty());
    EXPECT_EQ(session().recentProjects().front(), project);
    ASSERT_TRUE(session().startupError()) << "the stand-in Node.js cannot start an engine";
    EXPECT_EQ(session().startupError()->kind(), StartupError::Kind::engineStartFailed);

    // Cancelling the dialog opens nothing.
    session().resetProjectState();
    // No folder answer is left, which the fake dialog treats as Cancel. The reset before it makes
    // the empty projectDir below mean that nothing was opened.
    router().openProject();
    settleOpen();
    EXPECT_FALSE(session().projectDir());
}

TEST_F(AppCommandRouterTest, AnUnsupportedFolderIsAnAlertWhileAProjectIsShownElseTheErrorScreen)
{
    const auto folder = unsupportedFolder();

    // With no project shown the refusal becomes the session's startup error and no alert is
    // presented.
    dialogs->folderAnswers.push_back(folder);
    router().openProject();
    settleOpen();
    ASSERT_TRUE(session().startupError());
    EXPECT_EQ(session().startupError()->kind(), StartupError::Kind::notNextJsProject);
    EXPECT_THAT(dialogs->presentedErrors, IsEmpty());

    session().resetProjectState();
    enterLoadingPreview();
    sendEngineReady();
    // Kept for comparison: a refused folder must leave the shown project as it was.
    const auto shown = session().projectDir();
    dialogs->folderAnswers.push_back(folder);
    router().openProject();
    settleOpen();
    EXPECT_EQ(session().projectDir(), shown);
    EXPECT_FALSE(session().startupError());
    ASSERT_EQ(dialogs->presentedErrors.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(dialogs->presentedErrors[0].rfind("The selected folder doesn’t look like a supported Next.js project.", 0),
              0u);
}

TEST_F(AppCommandRouterTest, ARecentProjectThatHasGoneIsDroppedAndReported)
{
    const auto gone = temp.filePath("gone");
    // The folder exists while it enters the list and is removed afterwards, like a project deleted
    // since it was last open.
    std::filesystem::create_directories(gone);
    session().addToRecentProjects(gone);
    std::filesystem::remove(gone);

    // Nothing is open, yet the alert says it and no open starts.
    router().openRecentProject(gone + "/");
    settleOpen();
    // The list holds the path without a slash and the command got it with one, so the entry goes
    // only if both are brought to the same form. The stored list must lose it too, or it would
    // return on the next load.
    EXPECT_THAT(session().recentProjects(), Not(Contains(gone)));
    EXPECT_THAT(session().preferencesStore()->loadRecentProjects(), Not(Contains(gone)));
    EXPECT_THAT(dialogs->presentedErrors,
                ElementsAre("The selected folder no longer exists. If it was moved or deleted, choose it again from Open…"));
    EXPECT_FALSE(session().startupError());
    EXPECT_FALSE(session().projectDir());
}

TEST_F(AppCommandRouterTest, OpeningCommandsWaitForTheRunningOpen)
{
    router().openRecentProject(project);
    // True before any event has run: the open is marked as running inside the call itself, so a
    // second command cannot slip in between.
    ASSERT_TRUE(app().isOpeningProject());
    EXPECT_FALSE(router().commandStates().canOpenProject);

    // An answer is ready, so a dialog shown by mistake would be seen in folderMessages.
    dialogs->folderAnswers.push_back(unsupportedFolder());
    router().openProject();
    router().retryOpenProject();
    runPendingEvents();
    EXPECT_THAT(dialogs->folderMessages, IsEmpty());

    settleOpen();
    EXPECT_EQ(session().projectDir(), std::optional<std::string>(project));
    EXPECT_TRUE(router().commandStates().canOpenProject);
}

TEST_F(AppCommandRouterTest, RetryClearsTheErrorAndReopensTheSessionsFolder)
{
    session().setStartupError(StartupError::nodeNotFound());
    router().retryOpenProject();
    EXPECT_FALSE(session().startupError());
    EXPECT_FALSE(app().isOpeningProject()) << "no folder: only the error goes";

    session().prepareForProjectOpen(project);
    session().setStartupError(StartupError::nodeNotFound());
    router().retryOpenProject();
    EXPECT_FALSE(session().startupError());
    EXPECT_TRUE(app().isOpeningProject());
    settleOpen();
    ASSERT_TRUE(session().startupError());
    EXPECT_EQ(session().startupError()->kind(), StartupError::Kind::engineStartFailed);
}

TEST_F(AppCommandRouterTest, CloseEndsTheProjectElseTheWindow)
{
    int windowCloses = 0;
    // Counts instead of closing, so the test can tell which of the two the command chose.
    router().setCloseWindowHandler([&] { ++windowCloses; });

    router().closeProjectOrWindow();
    EXPECT_EQ(windowCloses, 1);

    enterLoadingPreview();
    router().closeProjectOrWindow();
    runPendingEvents();
    EXPECT_FALSE(session().projectDir());
    EXPECT_EQ(windowCloses, 1) << "the window stays when a project was closed";
}

TEST_F(AppCommandRouterTest, ClearRecentEmptiesTheListAndKeepsTheProjectOpen)
{
    session().addToRecentProjects(PLIVAR_FIXTURE_WORKSPACE);
    enterLoadingPreview();
    ASSERT_FALSE(router().commandStates().recentProjects.empty());

    router().clearRecentProjects();
    // Both the session's list and the stored one are checked, since clearing just one would let
    // the entries come back.
    EXPECT_THAT(router().commandStates().recentProjects, IsEmpty());
    EXPECT_THAT(session().preferencesStore()->loadRecentProjects(), IsEmpty());
    EXPECT_TRUE(session().projectDir());
}

TEST_F(AppCommandRouterTest, AnEditErrorIsShownOnce)
{
    // Both calls come before the loop turns, so the first must already have claimed the error for
    // the second to find nothing.
    app().editingStore().setEditError("Auto-save failed: disk full");
    router().presentPendingEditErrorIfNeeded();
    router().presentPendingEditErrorIfNeeded();
    runPendingEvents();
    EXPECT_THAT(dialogs->presentedErrors, ElementsAre("Auto-save failed: disk full"));
    EXPECT_FALSE(app().editingStore().editError());
}

} // namespace
} // namespace plivar
