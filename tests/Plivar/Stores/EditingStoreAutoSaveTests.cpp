// The save pipeline: debounce, the save run in queue order, failures that
// keep edits queued, the mended cases around snapshots, discarding an edit
// the engine refuses, one serial queue, engine paths confined to the project.

#include "EditingStoreFixture.hpp"

#include "Plivar/Canvas/CanvasCommand.hpp"

namespace plivar::editing_test {
namespace {

using Tone = OperationFeedback::Tone;

// The edits arrive at 0, 50 and 100 ms, and each one restarts the 100 ms delay, so the save is due
// at 200 ms.
TEST_F(EditingStoreTest, ThreeEditsFiftyMillisecondsApartMakeOneSaveAfterTheLastInOrder)
{
    // The file has to exist and be readable, because a save reads the touched file before it asks
    // the engine to apply the edit.
    writeProjectFile("app/page.tsx", "<div className=\"a\" />\n");
    for (const char* oid : {"o1", "o2", "o3"})
        place(oid, "app/page.tsx");

    enqueue(classEdit("o1", "a", "b"));
    clock.advance(50ms);
    enqueue(classEdit("o2", "a", "c"));
    clock.advance(50ms);
    enqueue(classEdit("o3", "a", "d"));
    runPendingEvents();
    // This brings the clock to 199 ms. A timer that still ran from the first edit would have fired
    // at 100 ms, and one from the second at 150 ms.
    clock.advance(99ms);
    settle();
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 0u) << "the debounce fired before 0.1 s had passed";
    EXPECT_TRUE(store->isAutoSaveScheduled());

    clock.advance(1ms);
    settle();
    const auto calls = engine.fake.callsTo("applyEdit");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string> {"o1", "b"}));
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string> {"o2", "c"}));
    EXPECT_EQ(calls[2].arguments, (std::vector<std::string> {"o3", "d"}));
    // Each names the literal's old value: the strings (branch, variants) it was read from.
    EXPECT_EQ(engine.fake.applyEditRenderedClassNames,
        (std::vector<std::optional<std::string>> {"a", "a", "a"}));
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_FALSE(store->isAutoSaveScheduled());
    ASSERT_EQ(store->sessionHistory().entries().size(), 3u);
    for (const auto& entry : store->sessionHistory().entries()) {
        EXPECT_FALSE(entry.isPending());
        EXPECT_EQ(entry.touchedFiles, (std::vector<std::string> {"app/page.tsx"}));
    }
    // The canvas undo history is cleared once for the whole run, not once for each of the three
    // saved actions.
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 1u);
    EXPECT_EQ(store->editError(), std::nullopt);
}

TEST_F(EditingStoreTest, WithoutAProjectFolderTheSaveRunSendsNothing)
{
    place("o1", "app/page.tsx");
    // Only the folder is taken away after the element is placed. The save run is then started
    // directly, so what stops it is the missing folder and not a debounce that never fired.
    session.resetProjectState();
    ASSERT_EQ(session.projectDir(), std::nullopt);
    enqueue(classEdit("o1", "a", "b"));
    runUntilComplete(store->performAutoSave());
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 0u);
    // The edit is kept rather than dropped, and its history entry stays pending to match the
    // queue.
    EXPECT_EQ(store->actionQueue().pending().size(), 1u);
    EXPECT_TRUE(store->sessionHistory().entries().front().isPending());
}

TEST_F(EditingStoreTest, AFailingSecondActionLeavesItAndTheThirdQueuedWithTheErrorShown)
{
    writeProjectFile("app/page.tsx", "one\n");
    for (const char* oid : {"o1", "o2", "o3"})
        place(oid, "app/page.tsx");
    // The failure is tied to o2, so o1 is applied normally and the run breaks in the middle of the
    // queue.
    engine.fake.applyEditReplies.failNextFor("o2", EngineError::apiError("Element o2 is not editable"));
    enqueue(classEdit("o1", "a", "b"));
    enqueue(classEdit("o2", "a", "c"));
    enqueue(classEdit("o3", "a", "d"));
    fireDebounce();

    EXPECT_EQ(engine.fake.callCount("applyEdit"), 2u) << "the run stops at the failing action";
    // The applied o1 has left the queue, while o2 and o3 keep their order. A later edit must not
    // overtake a failed one, since it may build on it.
    ASSERT_EQ(store->actionQueue().pending().size(), 2u);
    EXPECT_EQ(store->actionQueue().pending()[0], classEdit("o2", "a", "c"));
    EXPECT_EQ(store->actionQueue().pending()[1], classEdit("o3", "a", "d"));
    const auto& entries = store->sessionHistory().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].isPending());
    EXPECT_TRUE(entries[1].isPending());
    EXPECT_TRUE(entries[2].isPending());
    EXPECT_EQ(store->editError(), "Auto-save failed: Element o2 is not editable");
    ASSERT_TRUE(store->failedEdit());
    // An EngineError counts as a refusal by the engine. A plain transport error leaves this flag
    // false, as the connection failure test shows.
    EXPECT_TRUE(store->failedEdit()->rejectedByEngine);
    // A run that stops early leaves the canvas undo history alone; it is cleared only when the run
    // gets through the queue.
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 0u);

    // Refused for good: the user drops it, and the edits behind it save.
    int reloads = 0;
    store->canvasReloadRequested.connect([&] { ++reloads; });
    // Discarding removes the failed action from the queue and its entry from the history together,
    // and clears the error. The canvas is asked to reload and to send its DOM tree, because the
    // page was still showing the dropped edit.
    runUntilComplete(store->discardFailedEdit());
    EXPECT_EQ(store->actionQueue().pending(), (std::vector<EditAction> {classEdit("o3", "a", "d")}));
    ASSERT_EQ(store->sessionHistory().entries().size(), 2u);
    EXPECT_EQ(store->sessionHistory().entries()[1].action, classEdit("o3", "a", "d"));
    EXPECT_EQ(store->failedEdit(), std::nullopt);
    EXPECT_EQ(store->editError(), std::nullopt);
    EXPECT_EQ(reloads, 1);
    EXPECT_GE(countScript(canvasScript(CanvasCommand::getDomTree())), 1u);
    // No new edit is queued before this, so o3 is saved from where the discard left it.
    fireDebounce();
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_FALSE(store->sessionHistory().hasPendingEntries());
}

TEST_F(EditingStoreTest, UnsavedEditsCanBeDroppedWhileTheEngineHoldsTheirSave)
{
    writeProjectFile("app/page.tsx", "one\n");
    for (const char* oid : {"o1", "o2"})
        place(oid, "app/page.tsx");
    // The hold is set up before the edits are queued, so the first save call is the one that gets
    // no answer.
    auto held = engine.fake.applyEditReplies.holdNext();
    enqueue(classEdit("o1", "a", "b"));
    enqueue(classEdit("o2", "a", "c"));
    // Settling is left out because the run cannot finish while its reply is held.
    fireDebounceWithoutSettling();
    // Waits until the call has reached the engine, so the discard below meets a run that is under
    // way and not one about to start.
    runUntil([&] { return engine.fake.callCount("applyEdit") == 1; });
    ASSERT_TRUE(store->isBusy()) << "the save waits on the engine";

    int reloads = 0;
    store->canvasReloadRequested.connect([&] { ++reloads; });
    // The queue, the history and the reload request are checked right after this call, before any
    // events run, so the discard does not wait for the engine. Only the busy state needs the loop
    // to turn before it ends.
    store->discardUnsavedEdits();
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_TRUE(store->sessionHistory().entries().empty());
    EXPECT_EQ(reloads, 1);
    settle();
    EXPECT_FALSE(store->isBusy()) << "the waiting save ended with the discard";

    // A late answer changes nothing, and the next edit saves as usual.
    held.resolve(okResult());
    runPendingEvents();
    EXPECT_TRUE(store->sessionHistory().entries().empty());
    enqueue(classEdit("o1", "a", "d"));
    fireDebounce();
    // The two calls are the held o1 and the new o1. The dropped o2 was never sent.
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 2u);
    EXPECT_TRUE(store->actionQueue().isEmpty());
    ASSERT_EQ(store->sessionHistory().entries().size(), 1u);
    EXPECT_FALSE(store->sessionHistory().entries()[0].isPending());
    EXPECT_EQ(readProjectFile("app/page.tsx"), "one\n") << "nothing restored or written by the discard";
}

TEST_F(EditingStoreTest, ATransportFailureStaysQueuedAndTheNextRunRetriesIt)
{
    writeProjectFile("app/page.tsx", "one\n");
    place("o1", "app/page.tsx");
    // A plain runtime_error stands for a connection that failed before the engine could judge the
    // edit, so the failure is recorded without the refusal flag.
    engine.fake.applyEditReplies.failNext(std::runtime_error("Could not connect: Connection refused"));
    enqueue(classEdit("o1", "a", "b"));
    fireDebounce();
    EXPECT_EQ(store->actionQueue().pending().size(), 1u);
    ASSERT_TRUE(store->failedEdit());
    EXPECT_FALSE(store->failedEdit()->rejectedByEngine);
    EXPECT_EQ(store->editError(), "Auto-save failed: Could not connect: Connection refused");

    // The same action is sent again with no discard or new edit in between. Its success also
    // clears the recorded failure.
    runUntilComplete(store->performAutoSave());
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 2u);
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_EQ(store->failedEdit(), std::nullopt);
}

TEST_F(EditingStoreTest, AnUnreadableTouchedFileFailsTheSaveBeforeTheEngineIsAsked)
{
    // The byte 0xFF never occurs in valid UTF-8, so the file cannot be read as text for the
    // history's copy of its old content.
    writeProjectFile("app/page.tsx", std::string("bad \xff bytes\n"));
    place("o1", "app/page.tsx");
    enqueue(classEdit("o1", "a", "b"));
    fireDebounce();
    // No call at all means the old content is captured before the edit is applied. Otherwise the
    // engine could change a file for which no undo state exists.
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 0u);
    EXPECT_EQ(store->actionQueue().pending().size(), 1u);
    EXPECT_TRUE(store->sessionHistory().entries().front().isPending());
    ASSERT_TRUE(store->editError());
    EXPECT_TRUE(store->editError()->starts_with("Auto-save failed: Could not read app/page.tsx"))
        << *store->editError();
}

TEST_F(EditingStoreTest, ASnapshotFailureAfterTheEngineWroteStillDequeuesAndIsNotRestorable)
{
    writeProjectFile("app/page.tsx", "before\n");
    place("o1", "app/page.tsx");
    // The engine leaves the file in a state the history cannot read.
    rewriteOn("applyEdit", "app/page.tsx", std::string("after \xfe\n"));
    // The old content reads without trouble here. Only the copy taken after the engine's write
    // fails, which is too late to treat the edit as unsaved.
    enqueue(classEdit("o1", "a", "b"));
    fireDebounce();

    EXPECT_TRUE(store->actionQueue().isEmpty()) << "an applied edit must never be sent again";
    ASSERT_EQ(store->sessionHistory().entries().size(), 1u);
    const auto entry = store->sessionHistory().entries().front();
    EXPECT_FALSE(entry.isPending());
    EXPECT_FALSE(entry.isRestorable());
    // The outcome is a warning and not an edit error: the change is in the file, and only the
    // ability to undo it is lost.
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->tone, Tone::warning);
    EXPECT_NE(window.operationFeedback()->message.find("saved, but history snapshot failed"), std::string::npos);
    EXPECT_EQ(store->editError(), std::nullopt);

    // An extra run finds the queue empty, so the call count stays at one.
    runUntilComplete(store->performAutoSave());
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 1u);

    // Its undo warns and sends no empty restore.
    window.dismissOperationFeedback();
    store->undo();
    settle();
    EXPECT_EQ(engine.fake.callCount("restoreFiles"), 0u);
    // The cursor moves from 1 to 0 although nothing was restored, so a step that cannot be
    // restored does not block the way to earlier ones.
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Step Not Restorable");
    EXPECT_EQ(store->editError(), std::nullopt);
}

TEST_F(EditingStoreTest, AnEditQueuedDuringASaveIsSavedByALaterRunAndNothingIsSentTwice)
{
    writeProjectFile("app/page.tsx", "one\n");
    place("o1", "app/page.tsx");
    place("o2", "app/page.tsx");
    // Only the reply for o1 is held; the save of o2 will be answered at once when its turn comes.
    auto held = engine.fake.applyEditReplies.holdNextFor("o1");
    enqueue(classEdit("o1", "a", "b"));
    fireDebounceWithoutSettling();
    runUntil([&] { return engine.fake.callCount("applyEdit") == 1; });
    EXPECT_TRUE(store->isBusy());

    // Queued meanwhile; its debounce fires while the run still waits.
    enqueue(classEdit("o2", "a", "c"));
    runPendingEvents();
    // The whole delay passes, so the debounce of o2 fires during the save of o1 and has to be
    // remembered or picked up afterwards.
    clock.advance(EditingStore::autoSaveDelay);
    runPendingEvents();
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 1u) << "a second run began while the first was running";

    held.resolve(okResult());
    settle();
    const auto calls = engine.fake.callsTo("applyEdit");
    // Exactly two calls in this order show both halves of the rule: o1 was not sent again, and o2
    // was not lost although its timer had already fired.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0], "o1");
    EXPECT_EQ(calls[1].arguments[0], "o2");
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_FALSE(store->sessionHistory().hasPendingEntries());
}

TEST_F(EditingStoreTest, ClosingAProjectCancelsTheArmedSaveAndEmptiesEverything)
{
    place("o1", "app/page.tsx");
    enqueue(classEdit("o1", "a", "b"));
    // An error left over from the project being closed must not show up in the next one.
    store->setEditError("old");
    store->clearForClosedProject();
    EXPECT_FALSE(store->isAutoSaveScheduled());
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_TRUE(store->sessionHistory().entries().empty());
    EXPECT_EQ(store->editError(), std::nullopt);
    // One second is ten times the debounce, so a timer that survived the close would have fired by
    // now.
    clock.advance(1s);
    settle();
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 0u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::clearUndoHistory())), 1u);
}

TEST_F(EditingStoreTest, DesignTokenFilesOutsideTheProjectAreNotRecorded)
{
    // Each row gives the path the engine reports as changed and whether the history may keep that
    // file for undo.
    struct Case {
        const char* name;
        std::string changedFile;
        bool restorable;
    };
    for (const auto& testCase : {Case {"inside", "app/globals.css", true}, Case {"outside", "../../etc/passwd", false},
             Case {"absolute", "/etc/passwd", false}}) {
        SCOPED_TRACE(testCase.name);
        // The store is shared by all three rows. Closing the project empties its queue and
        // history, so each row ends with exactly one entry.
        store->clearForClosedProject();
        window.dismissOperationFeedback();
        handledActions.clear();
        DesignTokenUpdateResult result;
        result.tokenId = "color-primary";
        // For tokens the engine's reply itself carries the changed path with the old and new text,
        // so the path has to be checked before the history records it. Joined to the project
        // folder, ../../etc/passwd would lead out of it.
        result.changedFiles = {{testCase.changedFile, "--p: red;", "--p: blue;"}};
        engine.fake.updateDesignTokenReplies.answerNext(result);
        const EditAction action =
            EditAction::DesignTokenUpdate {"color-primary", "primary", "app/globals.css", 3, "red", "blue"};
        enqueue(action);
        fireDebounce();
        EXPECT_TRUE(store->actionQueue().isEmpty());
        ASSERT_EQ(store->sessionHistory().entries().size(), 1u);
        const auto& entry = store->sessionHistory().entries().front();
        EXPECT_FALSE(entry.isPending());
        // The edit counts as saved in every row. A path outside the project costs only the undo,
        // and the user is told through operation feedback.
        EXPECT_EQ(entry.isRestorable(), testCase.restorable);
        EXPECT_EQ(window.operationFeedback().has_value(), !testCase.restorable);
        EXPECT_EQ(handledActions, (std::vector<EditAction> {action})) << "the token checkpoint's handler runs";
    }
}

// Two moves queued, the first refused: the page takes back that move alone.
// The second still shows and is written once the refused one is discarded.
TEST_F(EditingStoreTest, AFailedMoveTakesBackItsOwnPreviewAndDropsItsTraceAlone)
{
    // The parent p holds a and then b; both moves below stay inside p and refer to each other's
    // node.
    DomTreeNode parent {.domId = "dom-1", .oid = "p", .tag = "div"};
    parent.children = {DomTreeNode {.domId = "dom-2", .oid = "a", .tag = "p"},
        DomTreeNode {.domId = "dom-3", .oid = "b", .tag = "span"}};
    tree.updateDomTree(std::vector<DomTreeNode> {parent});
    for (const char* oid : {"a", "b", "p"})
        place(oid, "app/page.tsx");
    writeProjectFile("app/page.tsx", "x\n");
    // Only the next move is refused, so the move of a fails and the move of b is accepted when it
    // is sent later.
    engine.fake.moveElementReplies.failNext(EngineError::apiError("Move refused"));

    // Each call shows the move at once as a pending preview and also queues the action that writes
    // it. The traces t1 and t2 tie the two together.
    EXPECT_TRUE(store->beginOptimisticMove({"dom-2", "a"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-3", "b"}, "t1", true));
    EXPECT_TRUE(store->beginOptimisticMove({"dom-3", "b"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-2", "a"}, "t2", true));
    EXPECT_EQ(tree.pendingMoveCount(), 2u);
    // Fallbacks are registered for both traces, so the checks below can tell the removal of one
    // from the removal of all.
    store->scheduleTracedDomTreeFallback("t1");
    store->scheduleTracedDomTreeFallback("t2");
    fireDebounce();

    ASSERT_EQ(tree.pendingMoveCount(), 1u);
    EXPECT_EQ(tree.pendingMoves().front().traceId, "t2");
    EXPECT_FALSE(store->moveLatencyStore().hasTrace("t1"));
    EXPECT_TRUE(store->moveLatencyStore().hasTrace("t2"));
    EXPECT_FALSE(store->hasTracedDomTreeFallback("t1"));
    EXPECT_TRUE(store->hasTracedDomTreeFallback("t2"));
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove("t1"))), 1u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove("t2"))), 0u);
    // An abort without a trace would take back every preview, including the one for t2 that is
    // still waiting to be saved.
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove())), 0u) << "every preview was taken back";
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::getDomTree())), 1u);
    EXPECT_EQ(store->editError(), "Auto-save failed: Move refused");
    // The refused move has lost its preview but stays queued until the user discards it, and it
    // holds back the move behind it.
    EXPECT_EQ(store->actionQueue().pending().size(), 2u);

    runUntilComplete(store->discardFailedEdit());
    // The discard must not touch t2 either; its preview remains until its own save.
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove("t2"))), 0u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove())), 0u);
    EXPECT_EQ(tree.pendingMoveCount(), 1u);
    fireDebounce();
    // The two calls are the refused move and the one behind it. The refused move is not sent a
    // second time.
    EXPECT_EQ(engine.fake.callCount("moveElement"), 2u);
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_EQ(store->editError(), std::nullopt);
}

TEST_F(EditingStoreTest, RepliesUpdateTheSelectionOnlyForTheSavedElement)
{
    writeProjectFile("app/page.tsx", "x\n");
    place("icon-1", "app/page.tsx");
    place("icon-2", "app/page.tsx");
    // The selected element is icon-1, and the icon target set below belongs to it. Both saves go
    // through the same store, so only the oid tells them apart.
    selectElement("dom-9", "icon-1", "h-4");
    selection.inspectorStore().setIconEditTarget(IconEditTarget {IconEditTargetKind::supportedImport, true,
        IconProvider::lucideReact, "arrow-right", "ArrowRight", std::nullopt});

    // Saved for another element: the selection's icon stays.
    enqueue(EditAction::IconSwap {"icon-2", IconProvider::lucideReact, "star", "heart"});
    fireDebounce();
    // The save of icon-2 succeeded with the name heart, which would appear here if the reply were
    // applied without comparing oids.
    EXPECT_EQ(selection.inspectorStore().snapshot().iconEditTarget->currentIconName, "arrow-right");

    // Saved for the selected element: it follows, keeping the alias.
    enqueue(EditAction::IconSwap {"icon-1", IconProvider::lucideReact, "arrow-right", "arrow-left"});
    fireDebounce();
    ASSERT_TRUE(selection.inspectorStore().snapshot().iconEditTarget);
    EXPECT_EQ(selection.inspectorStore().snapshot().iconEditTarget->currentIconName, "arrow-left");
    // Only the icon name follows the swap. The local name ArrowRight stays, so it no longer
    // matches the icon it stands for, which is expected.
    EXPECT_EQ(selection.inspectorStore().snapshot().iconEditTarget->localName, "ArrowRight");
}

} // namespace
} // namespace plivar::editing_test
