// Undo, redo and jumps: committed steps restore exact file contents through
// the engine (after asking when a file changed outside the application),
// pending steps revert in the page and the queue, everything waits its turn
// behind a running save.

#include "EditingStoreFixture.hpp"

#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/TemplateContext.hpp"

namespace plivar::editing_test {
namespace {

class EditingHistoryTest : public EditingStoreTest {
protected:
    // Saves a class edit of `oid` that rewrites app/page.tsx from `before`
    // to `after`.
    void saveEdit(const std::string& oid, const std::string& before, const std::string& after)
    {
        place(oid, "app/page.tsx");
        ASSERT_EQ(readProjectFile("app/page.tsx"), before);
        rewriteOn("applyEdit", "app/page.tsx", after);
        enqueue(classEdit(oid, "c-" + before, "c-" + after));
        fireDebounce();
        ASSERT_TRUE(store->actionQueue().isEmpty());
        engine.effects.erase("applyEdit");
    }
};

TEST_F(EditingHistoryTest, UndoOfACommittedEditSendsTheExactBeforeBytesAndRedoTheAfterBytes)
{
    const std::string before = "export default function Page() {\r\n  return <div className=\"a\" />;\n}\n\xe2\x9c\x93";
    const std::string after = "export default function Page() {\r\n  return <div className=\"b\" />;\n}\n\xe2\x9c\x93";
    writeProjectFile("app/page.tsx", before);
    selectElement("dom-1", "o1", "c-x");
    saveEdit("o1", before, after);
    handledActions.clear();

    store->undo();
    settle();
    ASSERT_EQ(engine.restores.size(), 1u);
    EXPECT_EQ(engine.restores[0], (std::vector<RestoreFile> {{"app/page.tsx", before}}));
    EXPECT_EQ(readProjectFile("app/page.tsx"), before);
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    ASSERT_TRUE(selection.selectedElement());
    EXPECT_EQ(selection.selectedElement()->className, "c-" + before) << "the selected element shows the old classes";
    EXPECT_EQ(handledActions.size(), 1u) << "the restore handler runs";
    EXPECT_FALSE(store->isHistoryOperationInProgress());

    store->redo();
    settle();
    ASSERT_EQ(engine.restores.size(), 2u);
    EXPECT_EQ(engine.restores[1], (std::vector<RestoreFile> {{"app/page.tsx", after}}));
    EXPECT_EQ(readProjectFile("app/page.tsx"), after);
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);
    EXPECT_EQ(selection.selectedElement()->className, "c-" + after);
}

// Undo and redo of a Definition edit while an instance of the component is
// selected. The edit changed the definition's literal, and the instance
// renders that literal merged with classes of its own (which come later in
// the merge), or not at all where the engine wrote the class into a variant
// the instance does not have. Only the page knows what the instance renders
// after the step: the selection keeps what the page shows until the page's
// update, then takes the page's classes, and never shows the literal itself.
TEST_F(EditingHistoryTest, UndoAndRedoOfADefinitionEditShowTheInstanceOnlyWhatThePageRenders)
{
    struct Case {
        const char* name;
        std::string before; // the definition's literal
        std::string after;
        std::string renderedBefore; // the instance on the page
        std::string renderedAfter;
    };
    const std::string definition = "inline-flex h-9 text-sm font-medium";
    const std::string instance = "inline-flex h-9 text-sm font-bold mr-3";
    const std::vector<Case> cases {
        {"a weight the instance sets itself", definition, "inline-flex h-9 text-sm font-semibold", instance, instance},
        {"a right margin the instance sets itself", definition, definition + " mr-4", instance, instance},
        {"a padding written into a size variant the instance lacks", definition, definition + " pr-2", instance,
         instance},
        {"a size the instance leaves to the definition", definition, "inline-flex h-9 text-base font-medium",
         instance, "inline-flex h-9 text-base font-bold mr-3"},
    };
    TemplateContext context;
    context.oid = "instance";
    context.templateSite = {"instance", "app/page.tsx", 12, 5, "Page"};
    context.scope.kind = "singular";
    context.definition = TemplateDefinition {
        .kind = "local", .symbolName = "Button", .file = "components/button.tsx", .line = 3, .col = 10,
        .rootOid = "definition-root"};
    engine.fake.resolveTemplateContextReplies.answerFor("instance", context);
    page->answerValue("return " + CanvasCommand::awaitPageUpdate(0, 3000).script() + ";", true);
    const std::string readClass = canvasScript(CanvasCommand::className("dom-4"));
    std::vector<std::string> shown;
    selection.changed.connect([&] {
        const auto& element = selection.selectedElement();
        if (element && element->className && (shown.empty() || shown.back() != *element->className))
            shown.push_back(*element->className);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeProjectFile("components/button.tsx", c.before + "\n");
        page->answerValue(readClass, c.renderedAfter);
        selectElement("dom-4", "instance", c.renderedAfter);
        selection.setEditScope(DurableEditScope::definition);
        runPendingEvents();
        ASSERT_EQ(selection.durableEditOid(), "definition-root");
        place("definition-root", "components/button.tsx");
        rewriteOn("applyEdit", "components/button.tsx", c.after + "\n");
        enqueue(classEdit("definition-root", c.before, c.after));
        fireDebounce();
        ASSERT_TRUE(store->actionQueue().isEmpty());
        engine.effects.erase("applyEdit");

        for (const bool undoing : {true, false}) {
            SCOPED_TRACE(undoing ? "undo" : "redo");
            const auto& from = undoing ? c.renderedAfter : c.renderedBefore;
            const auto& to = undoing ? c.renderedBefore : c.renderedAfter;
            shown = {from};
            page->answerValue(readClass, to);
            if (undoing)
                store->undo();
            else
                store->redo();
            settle();
            ASSERT_EQ(readProjectFile("components/button.tsx"), (undoing ? c.before : c.after) + "\n");
            const auto expected = from == to ? std::vector<std::string> {from} : std::vector<std::string> {from, to};
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(selection.selectedElement()->className, to);
        }
    }
}

// A restore writes files the development server turns into a page update;
// when none reaches the page the page is reloaded from the files.
TEST_F(EditingHistoryTest, AfterARestoreThePageIsReloadedUnlessItsUpdateArrives)
{
    writeProjectFile("app/page.tsx", "a\n");
    saveEdit("o1", "a\n", "b\n");
    int reloads = 0;
    store->canvasReloadRequested.connect([&] { ++reloads; });
    const std::string waiting = "return " + CanvasCommand::awaitPageUpdate(0, 3000).script() + ";";
    for (const bool updated : {true, false}) {
        SCOPED_TRACE(updated ? "the update arrives" : "no update");
        reloads = 0;
        page->answerValue(waiting, updated);
        page->clearEvaluations();
        if (updated)
            store->undo();
        else
            store->redo();
        settle();
        const auto asked = page->scripts(FakeCanvasScriptEvaluator::Kind::asyncFunction);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), waiting), 1);
        EXPECT_EQ(reloads, updated ? 0 : 1);
    }
}

TEST_F(EditingHistoryTest, ARestoreErrorLeavesTheCursorAndShowsTheEnginesMessage)
{
    writeProjectFile("app/page.tsx", "a\n");
    saveEdit("o1", "a\n", "b\n");
    engine.fake.restoreFilesReplies.failNext(EngineError::apiError("Restore failed (HTTP 500)"));
    store->undo();
    settle();
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);
    EXPECT_EQ(store->editError(), "Restore failed (HTTP 500)");
    EXPECT_EQ(readProjectFile("app/page.tsx"), "b\n");
    EXPECT_FALSE(store->isHistoryOperationInProgress());
}

TEST_F(EditingHistoryTest, AFileChangedOutsideIsOverwrittenOnlyWithTheUsersConsent)
{
    writeProjectFile("app/page.tsx", "a\n");
    saveEdit("o1", "a\n", "b\n");
    writeProjectFile("app/page.tsx", "b\n// typed in another editor\n");

    // Declined: nothing is written, the cursor stays, no error.
    confirmAnswer = false;
    store->undo();
    settle();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].files, (std::vector<std::string> {"app/page.tsx"}));
    EXPECT_EQ(prompts[0].direction, RestoreDirection::undo);
    EXPECT_TRUE(engine.restores.empty());
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);
    EXPECT_EQ(store->editError(), std::nullopt);

    // Confirmed: restored.
    confirmAnswer = true;
    store->undo();
    settle();
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_EQ(readProjectFile("app/page.tsx"), "a\n");
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);

    // Unchanged files are not asked about.
    store->redo();
    settle();
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_EQ(readProjectFile("app/page.tsx"), "b\n");

    // Without anyone to ask, the step is refused.
    store->setExternalOverwriteConfirmation({});
    writeProjectFile("app/page.tsx", "changed again\n");
    store->undo();
    settle();
    EXPECT_EQ(engine.restores.size(), 2u);
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);
    ASSERT_TRUE(store->editError());
    EXPECT_NE(store->editError()->find("changed outside Plivar"), std::string::npos);
}

TEST_F(EditingHistoryTest, UndoOfTheOnlyPendingEditCancelsTheSaveAndRedoRequeuesIt)
{
    writeProjectFile("app/page.tsx", "a\n");
    place("o1", "app/page.tsx");
    answerPageHistory(CanvasCommand::undo(), true, "classEdit");
    answerPageHistory(CanvasCommand::redo(), true, "classEdit");
    enqueue(classEdit("o1", "a", "b"));
    ASSERT_TRUE(store->isAutoSaveScheduled());

    store->undo();
    settle();
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_FALSE(store->isAutoSaveScheduled());
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    clock.advance(1s);
    settle();
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 0u) << "the engine never sees an undone edit";

    store->redo();
    settle();
    EXPECT_EQ(store->actionQueue().pending(), (std::vector<EditAction> {classEdit("o1", "a", "b")}));
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);
    EXPECT_TRUE(store->isAutoSaveScheduled());
    fireDebounce();
    EXPECT_EQ(engine.fake.callCount("applyEdit"), 1u);
    EXPECT_TRUE(store->actionQueue().isEmpty());
}

TEST_F(EditingHistoryTest, PendingUndoDispatchesByKind)
{
    writeProjectFile("app/page.tsx", "a\n");

    // An icon swap exists only in the queue: no page undo is asked for.
    enqueue(EditAction::IconSwap {"i1", IconProvider::lucideReact, "star", "heart"});
    store->undo();
    settle();
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_EQ(countScript(awaitedJson(CanvasCommand::undo())), 0u);

    // A page record of another kind is put back and reported.
    store->redo();
    settle();
    answerPageHistory(CanvasCommand::undo(), true, "delete");
    answerPageHistory(CanvasCommand::redo(), true, "delete");
    enqueue(classEdit("o1", "a", "b"));
    store->undo();
    settle();
    EXPECT_EQ(countScript(awaitedJson(CanvasCommand::redo())), 1u) << "the other edit is redone";
    EXPECT_EQ(store->editError(), "Undo failed: pending edit is no longer available.");
    EXPECT_EQ(store->actionQueue().pending().size(), 2u);
    EXPECT_EQ(store->sessionHistory().cursor(), 2u);

    // No page record at all.
    store->setEditError(std::nullopt);
    page->answerValue(awaitedJson(CanvasCommand::undo()), nlohmann::json("null"));
    store->undo();
    settle();
    EXPECT_EQ(store->editError(), "Undo failed: pending edit is no longer available.");
    EXPECT_EQ(store->sessionHistory().cursor(), 2u);
}

// Two tree moves unsaved: undo takes back the last one's clone alone; the
// first still shows, pending, to be written.
TEST_F(EditingHistoryTest, UndoOfAPendingTreeMoveAbortsItsCloneAloneAndRefreshesTheTree)
{
    DomTreeNode parent {.domId = "dom-1", .oid = "p", .tag = "div"};
    parent.children = {DomTreeNode {.domId = "dom-2", .oid = "a", .tag = "p"},
        DomTreeNode {.domId = "dom-3", .oid = "b", .tag = "p"}};
    tree.updateDomTree(std::vector<DomTreeNode> {parent});
    store->beginOptimisticMove({"dom-2", "a"}, {"dom-1", "p"}, std::nullopt, "t1", false);
    store->beginOptimisticMove({"dom-3", "b"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-2", "a"}, "t2", false);
    store->undo();
    settle();
    EXPECT_EQ(store->actionQueue().pending().size(), 1u);
    ASSERT_EQ(tree.pendingMoveCount(), 1u);
    EXPECT_EQ(tree.pendingMoves().front().traceId, "t1");
    EXPECT_TRUE(store->moveLatencyStore().hasTrace("t1"));
    EXPECT_EQ(countScript(awaitedJson(CanvasCommand::undo())), 0u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove("t2"))), 1u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove("t1"))), 0u);
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove())), 0u) << "every clone was taken back";
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::getDomTree())), 1u);
    EXPECT_EQ(store->editError(), std::nullopt);
}

// A traced tree settles every optimistic move, also one whose save has not
// even started; that move is still unsaved, and the page has no record of it.
TEST_F(EditingHistoryTest, AnUnsavedTreeMoveSettledByAnotherMovesTreeIsStillUndoneByAbortingIt)
{
    DomTreeNode parent {.domId = "dom-1", .oid = "p", .tag = "div"};
    parent.children = {DomTreeNode {.domId = "dom-2", .oid = "a", .tag = "p"},
        DomTreeNode {.domId = "dom-3", .oid = "b", .tag = "p"}};
    tree.updateDomTree(std::vector<DomTreeNode> {parent});
    store->beginOptimisticMove({"dom-3", "b"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-2", "a"}, "t2", false);
    store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::vector<DomTreeNode> {parent},
        .traceId = std::string("t1")});
    ASSERT_EQ(tree.pendingMoveCount(), 0u);
    ASSERT_EQ(store->actionQueue().pending().size(), 1u);

    store->undo();
    settle();
    EXPECT_EQ(store->editError(), std::nullopt);
    EXPECT_TRUE(store->actionQueue().isEmpty());
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    EXPECT_EQ(countScript(awaitedJson(CanvasCommand::undo())), 0u) << "the page has no record of a tree move";
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove("t2"))), 1u);

    // Redone, it goes back to the queue for the save to move it in the source.
    store->redo();
    settle();
    EXPECT_EQ(store->editError(), std::nullopt);
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);
    EXPECT_EQ(countScript(awaitedJson(CanvasCommand::redo())), 0u);
}

// Oids follow source positions: a card moved before its neighbour takes the
// neighbour's oid, and the neighbour its. Undo and redo keep the selection on
// the moved card, in a page that rewrites its cards in place (same ids) as
// in one that renders them anew (new ids), in one reloaded to show the
// restore (an empty tree while it loads, the selection dropped with it, then
// new ids), and leave alone a selection the user changed meanwhile.
// A saved move whose preview still shows (the page has not rendered the
// write yet, or rendered an order the preview waits to see): undone, the
// file goes back, and every preview goes with it, or the page would show
// for a while an order the file no longer holds, for the hand to drop on.
TEST_F(EditingHistoryTest, UndoOfASavedMoveTakesBackEveryMovePreviewStillShowing)
{
    writeProjectFile("app/page.tsx", "a b\n");
    for (const char* oid : {"a", "b", "p"})
        place(oid, "app/page.tsx");
    rewriteOn("moveElement", "app/page.tsx", "b a\n");
    DomTreeNode parent {.domId = "dom-1", .oid = "p", .tag = "section"};
    parent.children = {DomTreeNode {.domId = "dom-2", .oid = "a", .tag = "article"},
        DomTreeNode {.domId = "dom-3", .oid = "b", .tag = "article"}};
    tree.updateDomTree(std::vector<DomTreeNode> {parent});
    ASSERT_TRUE(store->beginOptimisticMove({"dom-3", "b"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-2", "a"}, "t1", false));
    fireDebounce();
    ASSERT_EQ(readProjectFile("app/page.tsx"), "b a\n");
    ASSERT_EQ(tree.pendingMoveCount(), 1u) << "the page has not rendered the move yet";
    engine.effects.erase("moveElement");

    page->clearEvaluations();
    store->undo();
    settle();
    EXPECT_EQ(store->editError(), std::nullopt);
    EXPECT_EQ(readProjectFile("app/page.tsx"), "a b\n");
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::abortOptimisticMove())), 1u);
    EXPECT_EQ(tree.pendingMoveCount(), 0u);
    EXPECT_FALSE(store->moveLatencyStore().hasTrace("t1"));
    EXPECT_EQ(countScript(canvasScript(CanvasCommand::getDomTree())), 1u);
}

TEST_F(EditingHistoryTest, UndoAndRedoOfAMoveKeepTheSelectionOnTheMovedElement)
{
    struct Case {
        const char* name;
        // The page's elements after each restore: the first card, the second.
        std::vector<std::pair<std::string, std::string>> firstRender;
        std::vector<std::pair<std::string, std::string>> secondRender;
        bool userSelectsMeanwhile;
        // The page's update came after the move settled, in a second tree
        // under the move's trace id.
        bool updateAfterSettle;
        // The elements the page is asked to select after undo and after redo.
        std::optional<std::string> afterUndo;
        std::optional<std::string> afterRedo;
        // The page reloads after each restore.
        bool reloads = false;
    };
    const Case cases[] = {
        {"rewritten in place", {{"dom-3", "a"}, {"dom-2", "b"}}, {{"dom-3", "a"}, {"dom-2", "b"}}, false, false,
         "dom-2", "dom-3"},
        {"updated after the settle", {{"dom-3", "a"}, {"dom-2", "b"}}, {{"dom-3", "a"}, {"dom-2", "b"}}, false, true,
         "dom-2", "dom-3"},
        {"rendered anew", {{"dom-5", "a"}, {"dom-6", "b"}}, {{"dom-7", "a"}, {"dom-8", "b"}}, false, false, "dom-6",
         "dom-7"},
        {"another element selected", {{"dom-3", "a"}, {"dom-2", "b"}}, {{"dom-3", "a"}, {"dom-2", "b"}}, true, false,
         std::nullopt, std::nullopt},
        {"reloaded", {{"dom-5", "a"}, {"dom-6", "b"}}, {{"dom-7", "a"}, {"dom-8", "b"}}, false, false, "dom-6",
         "dom-7", true},
    };
    const auto grid = [](const std::vector<std::pair<std::string, std::string>>& cards) {
        DomTreeNode parent {.domId = "dom-1", .oid = "p", .tag = "section"};
        for (const auto& [domId, oid] : cards)
            parent.children.push_back(DomTreeNode {.domId = domId, .oid = oid, .tag = "article"});
        return std::vector<DomTreeNode> {parent};
    };
    const auto render = [&](const std::vector<std::pair<std::string, std::string>>& cards, bool reload) {
        if (reload) {
            store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = std::vector<DomTreeNode> {}});
            selection.clearSelection();
            runPendingEvents();
        }
        store->handleDomTreeMessage(BridgeMessage {.type = "domTree", .tree = grid(cards)});
        runPendingEvents();
    };
    const auto selected = [&](const std::optional<std::string>& domId) {
        const auto scripts = fireAndForgetScripts();
        const auto asked = std::count_if(scripts.begin(), scripts.end(),
            [](const std::string& script) { return script.find("selectElement(") != std::string::npos; });
        if (!domId)
            return asked == 0;
        return asked == 1 && countScript(canvasScript(CanvasCommand::selectElement(*domId))) == 1;
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TearDown();
        makeStore();
        page->clearEvaluations();
        writeProjectFile("app/page.tsx", "a b\n");
        for (const char* oid : {"a", "b", "p"})
            place(oid, "app/page.tsx");
        rewriteOn("moveElement", "app/page.tsx", "b a\n");
        tree.updateDomTree(grid({{"dom-2", "a"}, {"dom-3", "b"}}));

        // The second card goes before the first; the traced tree settles it
        // and the page's answer selects it under the oid of its new place.
        selectElement("dom-3", "b", "card");
        ASSERT_TRUE(store->beginOptimisticMove({"dom-3", "b"}, {"dom-1", "p"}, RuntimeNodeRef {"dom-2", "a"}, "t1",
            false));
        if (each.updateAfterSettle)
            store->handleDomTreeMessage(BridgeMessage {.type = "domTree",
                .tree = grid({{"dom-2", "a"}, {"dom-3", "b"}}), .traceId = std::string("t1")});
        store->handleDomTreeMessage(BridgeMessage {.type = "domTree",
            .tree = grid({{"dom-3", "a"}, {"dom-2", "b"}}), .traceId = std::string("t1")});
        selectElement("dom-3", "a", "card");
        fireDebounce();
        ASSERT_EQ(store->sessionHistory().cursor(), 1u);
        engine.effects.erase("moveElement");

        page->clearEvaluations();
        store->undo();
        settle();
        ASSERT_EQ(readProjectFile("app/page.tsx"), "a b\n");
        if (each.userSelectsMeanwhile)
            selectElement("dom-1", "p", "grid");
        render(each.firstRender, each.reloads);
        EXPECT_TRUE(selected(each.afterUndo)) << "after undo";
        if (each.afterUndo)
            selectElement(*each.afterUndo, "b", "card");

        page->clearEvaluations();
        store->redo();
        settle();
        ASSERT_EQ(readProjectFile("app/page.tsx"), "b a\n");
        render(each.secondRender, each.reloads);
        EXPECT_TRUE(selected(each.afterRedo)) << "after redo";
    }
}

TEST_F(EditingHistoryTest, AnUndoDuringASaveWaitsForItAndASecondUndoIsDropped)
{
    writeProjectFile("app/page.tsx", "a\n");
    place("o1", "app/page.tsx");
    rewriteOn("applyEdit", "app/page.tsx", "b\n");
    auto held = engine.fake.applyEditReplies.holdNext();
    enqueue(classEdit("o1", "a", "b"));
    fireDebounceWithoutSettling();
    runUntil([&] { return engine.fake.callCount("applyEdit") == 1; });

    store->undo();
    store->undo();
    runPendingEvents();
    EXPECT_TRUE(store->isHistoryOperationInProgress());
    EXPECT_EQ(countScript(awaitedJson(CanvasCommand::undo())), 0u) << "the undo ran inside the save";
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);

    held.resolve(okResult());
    settle();
    // The save committed the edit, so the undo restored it through the engine.
    ASSERT_EQ(engine.restores.size(), 1u);
    EXPECT_EQ(engine.restores[0], (std::vector<RestoreFile> {{"app/page.tsx", "a\n"}}));
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    EXPECT_FALSE(store->isHistoryOperationInProgress());
}

// The user edits again about 60 ms after Ctrl+Z (or Ctrl+Shift+Z), while
// the step's restore is still being written. The edit comes after the step:
// it is recorded behind it, saved on top of the restored file, and the next
// undo takes that edit back without calling either write another program's.
TEST_F(EditingHistoryTest, AnEditMadeWhileAStepIsBeingWrittenComesAfterItAndUndoesWithoutAQuestion)
{
    struct Case {
        RestoreDirection direction;
        std::string restored;                    // the file once the step is written
        std::vector<std::string> historyAfter;   // the entries' class strings, oldest first
    };
    for (const auto& each : {
             Case {RestoreDirection::undo, "a\n", {"a c"}},
             Case {RestoreDirection::redo, "b\n", {"c-b\n", "b c"}},
         }) {
        const bool undoing = each.direction == RestoreDirection::undo;
        SCOPED_TRACE(undoing ? "after an undo" : "after a redo");
        writeProjectFile("app/page.tsx", "a\n");
        saveEdit("o1", "a\n", "b\n");
        if (!undoing) {
            store->undo();
            settle();
            ASSERT_EQ(readProjectFile("app/page.tsx"), "a\n");
        }
        const auto restoresBefore = engine.restores.size();
        auto restoring = engine.fake.restoreFilesReplies.holdNext();
        if (undoing)
            store->undo();
        else
            store->redo();
        runUntil([&] { return engine.restores.size() == restoresBefore + 1; });

        clock.advance(60ms);
        const std::string edited = each.restored.substr(0, 1) + " c\n";
        rewriteOn("applyEdit", "app/page.tsx", edited);
        enqueue(classEdit("o1", each.restored.substr(0, 1), each.restored.substr(0, 1) + " c"));
        runPendingEvents();
        restoring.resolve(okResult());
        settle();
        fireDebounce();

        EXPECT_EQ(readProjectFile("app/page.tsx"), edited) << "the edit is written on top of the step";
        const auto& history = store->sessionHistory();
        std::vector<std::string> classes;
        for (const auto& entry : history.entries()) {
            const auto* edit = entry.action.getIf<EditAction::ClassEdit>();
            classes.push_back(edit ? edit->newClassName : "?");
            EXPECT_FALSE(entry.isPending()) << "every step is saved";
        }
        EXPECT_EQ(classes, each.historyAfter);
        EXPECT_EQ(history.cursor(), each.historyAfter.size()) << "the edit is applied, not waiting to be redone";

        store->undo();
        settle();
        EXPECT_TRUE(prompts.empty()) << "the application's own writes were taken for another program's";
        EXPECT_EQ(readProjectFile("app/page.tsx"), each.restored) << "the undo takes back the edit";
        EXPECT_EQ(history.cursor(), each.historyAfter.size() - 1);

        store->clearForClosedProject();
        session.prepareForProjectOpen(projectDir);
        engine.effects.clear();
        prompts.clear();
    }
}

TEST_F(EditingHistoryTest, JumpsClampTheirTargetAndRestoreNewestFirst)
{
    writeProjectFile("app/page.tsx", "0\n");
    saveEdit("o1", "0\n", "1\n");
    saveEdit("o2", "1\n", "2\n");
    saveEdit("o3", "2\n", "3\n");

    struct Case {
        std::int64_t position;
        std::size_t cursor;
        std::vector<std::string> restored; // contents written, in order
    };
    for (const auto& testCase : {Case {3, 3, {}}, Case {-5, 0, {"2\n", "1\n", "0\n"}}, Case {0, 0, {}},
             Case {99, 3, {"1\n", "2\n", "3\n"}}, Case {1, 1, {"2\n", "1\n"}}}) {
        SCOPED_TRACE(testCase.position);
        engine.restores.clear();
        store->jumpToHistoryCursor(testCase.position);
        settle();
        EXPECT_EQ(store->sessionHistory().cursor(), testCase.cursor);
        std::vector<std::string> restored;
        for (const auto& files : engine.restores)
            restored.push_back(files.at(0).content);
        EXPECT_EQ(restored, testCase.restored);
        EXPECT_EQ(store->editError(), std::nullopt);
    }
}

TEST_F(EditingHistoryTest, AJumpStoppedByAPendingStepReportsThatStepsError)
{
    writeProjectFile("app/page.tsx", "0\n");
    saveEdit("o1", "0\n", "1\n");
    place("o2", "app/page.tsx");
    enqueue(classEdit("o2", "a", "b")); // pending, and the page cannot undo it
    store->jumpToHistoryCursor(0);
    settle();
    EXPECT_EQ(store->editError(), "Undo failed: pending edit is no longer available.");
    EXPECT_EQ(store->sessionHistory().cursor(), 2u);
    EXPECT_TRUE(engine.restores.empty());
}

TEST_F(EditingHistoryTest, UndoRemovesAFileTheEditCreatedUnlessItChangedSince)
{
    const std::string created = "export const New = () => <div />;\n";
    place("o1", "app/new.tsx");
    rewriteOn("insertElement", "app/new.tsx", created);
    enqueue(EditAction::Insert {"div", "o1", std::nullopt, std::nullopt});
    fireDebounce();
    ASSERT_TRUE(store->sessionHistory().entries().at(0).isRestorable());

    store->undo();
    settle();
    EXPECT_TRUE(engine.restores.empty()) << "an absent side is never written as an empty file";
    EXPECT_EQ(readProjectFile("app/new.tsx"), "<missing>");
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    EXPECT_FALSE(window.operationFeedback());

    // Redo creates it again, as the engine wrote it.
    store->redo();
    settle();
    EXPECT_EQ(readProjectFile("app/new.tsx"), created);
    EXPECT_EQ(store->sessionHistory().cursor(), 1u);

    // Changed since: undo keeps it and says so.
    writeProjectFile("app/new.tsx", created + "// mine\n");
    store->undo();
    settle();
    EXPECT_EQ(readProjectFile("app/new.tsx"), created + "// mine\n");
    EXPECT_EQ(store->sessionHistory().cursor(), 0u);
    ASSERT_TRUE(window.operationFeedback());
    EXPECT_EQ(window.operationFeedback()->title, "Files Left in Place");
    EXPECT_EQ(window.operationFeedback()->message,
        "app/new.tsx changed since \"Insert <div>\" and did not exist before it, so it was kept as it is.");
}

TEST_F(EditingHistoryTest, AJumpTheUserStopsAtAChangedFileEndsWithoutAnError)
{
    writeProjectFile("app/page.tsx", "0\n");
    saveEdit("o1", "0\n", "1\n");
    saveEdit("o2", "1\n", "2\n");
    writeProjectFile("app/page.tsx", "2\n// mine\n");
    confirmAnswer = false;
    store->jumpToHistoryCursor(0);
    settle();
    EXPECT_EQ(store->sessionHistory().cursor(), 2u);
    EXPECT_EQ(store->editError(), std::nullopt);
    EXPECT_EQ(readProjectFile("app/page.tsx"), "2\n// mine\n");
}

TEST_F(EditingHistoryTest, DestroyingTheStoreDuringASaveEndsItQuietly)
{
    writeProjectFile("app/page.tsx", "a\n");
    place("o1", "app/page.tsx");
    auto held = engine.fake.applyEditReplies.holdNext();
    enqueue(classEdit("o1", "a", "b"));
    fireDebounceWithoutSettling();
    runUntil([&] { return engine.fake.callCount("applyEdit") == 1; });
    const auto callsBefore = engine.fake.operations();
    const auto feedbackBefore = window.operationFeedback();
    store.reset();
    held.resolve(okResult());
    runPendingEvents();
    clock.advance(1s);
    runPendingEvents();
    // The late answer neither retried, refreshed nor reported anything.
    EXPECT_EQ(engine.fake.operations(), callsBefore);
    EXPECT_EQ(window.operationFeedback(), feedbackBefore);
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "a timer of the destroyed store is still armed";
}

} // namespace
} // namespace plivar::editing_test
