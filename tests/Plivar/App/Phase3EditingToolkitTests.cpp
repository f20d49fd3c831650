/*
 * Tests the runner that drives scripted editing sessions, using an application whose engine
 * replies, bridge messages and clock come from the fixture. A test takes its runner from runner(),
 * prepares the engine's answers and the page tree, then runs a coroutine to its end with run, or
 * with failureOf to compare the text it throws, "(no failure)" meaning that it threw nothing.
 * Engine answers have to be in place before the selection or call that asks for them. Tables of
 * cases call TearDown and runner() again to start from a new application, but the engine object is
 * kept, so its recorded calls are cleared where they are counted.
 */
#include "EditingRunnerTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"

namespace plivar::app_state_test {
namespace {

// The limit counts history steps, and reaching it is fine as long as nothing is left to walk. With
// three entries, undo under a limit of 2 fails, while redo under a limit of 3 returns 3.
TEST_F(EditingRunnerTest, DrainingWalksToTheEndAndStopsPastItsLimit)
{
    auto& walker = runner();
    // With no history there is nothing to undo, so the walk returns 0 instead of failing.
    EXPECT_EQ(run(walker.drainHistory(Direction::undo, 5)), 0);
    commitEntries(3);
    EXPECT_EQ(run(walker.drainHistory(Direction::redo, 5)), 0) << "the cursor stands at the end";

    std::size_t moves = 0;
    ScopedConnection counting { app().editingStore().sessionHistory().changed.connect([&] { ++moves; }) };
    // failureOf takes a Task<void>, so the counting task is wrapped in a coroutine lambda. The
    // closure is a temporary that holds the captures, so the task has to finish within this
    // expression; kept for later, it would use dangling references.
    EXPECT_EQ(failureOf([&]() -> Task<void> { co_await walker.drainHistory(Direction::undo, 2); }()),
        "History traversal exceeded safety limit 2");
    // Two undos were awaited, taking the cursor from 3 to 1. The third was started but not awaited
    // when the limit was reported, so pending events must run before the count and the cursor can
    // be checked.
    runPendingEvents();
    EXPECT_EQ(moves, 3u) << "the call past the limit is made and not awaited";
    EXPECT_EQ(cursor(), 0u);

    EXPECT_EQ(run(walker.drainHistory(Direction::redo, 3)), 3);
    EXPECT_EQ(cursor(), 3u);
    // A limit of 0 fails as soon as there is an entry to undo, unlike the walk over an empty
    // history above, which returns 0.
    EXPECT_EQ(failureOf([&]() -> Task<void> { co_await walker.drainHistory(Direction::undo, 0); }()),
        "History traversal exceeded safety limit 0");
}

// The walk looks at the edit error after a step and throws its text unchanged, with no prefix. Of
// two entries one is undone, so the cursor ends at 1 although the limit would allow more steps.
TEST_F(EditingRunnerTest, AnEditErrorAfterAStepEndsTheWalkWithItsText)
{
    auto& walker = runner();
    commitEntries(2);
    auto& editing = app().editingStore();
    // Connected after the commits, so that only the walk's own steps raise the error.
    ScopedConnection failing { editing.sessionHistory().changed.connect(
        [&] { editing.setEditError(std::string("Undo failed: the engine is gone")); }) };
    EXPECT_EQ(failureOf([&]() -> Task<void> { co_await walker.drainHistory(Direction::undo, 5); }()),
        "Undo failed: the engine is gone");
    EXPECT_EQ(cursor(), 1u) << "one step, then the error";
}

// After the save, an error about a stale selection is cleared and the element selected again, one
// time at most. Any other error, or the stale one coming back, ends the edit with the text "class
// edit", the token and the error.
TEST_F(EditingRunnerTest, ACommittedClassEditRetriesAStaleSelectionExactlyOnce)
{
    const std::string stale = "Auto-save failed: selected element no longer matches its source";
    const struct {
        const char* name;
        std::string errorAfterSave;
        // Also true for "another error", to show that a failure of another kind does not lead to a
        // new selection: that row expects no retry, so the handler that injects the second error
        // never acts.
        bool errorAgainAfterReselecting;
        int expectedRetries;
        std::string expectedFailure;
    } cases[] = {
        { "clean save", "", false, 0, "" },
        { "stale, then clean", stale, false, 1, "" },
        { "stale twice", stale, true, 1, "class edit plivar-t: " + stale },
        { "another error", "Auto-save failed: disk full", true, 0, "class edit plivar-t: Auto-save failed: disk full" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Gives the case a new application, so history, selection and errors of the row before do
        // not leak in. The signal connections below belong to that application and are therefore
        // made again in each pass.
        TearDown();
        auto& editor = runner();
        auto& editing = app().editingStore();
        // Counts change notices that find no error once one was injected, which is how clearing
        // the error for a retry shows from outside. Expecting exactly 1 also means that no further
        // error-free change follows the retry.
        int retries = 0;
        bool injected = false;
        // The save's commit is where the engine's answer lands; a second
        // error appears when the selection is made again.
        ScopedConnection afterSave { editing.sessionHistory().changed.connect([&] {
            const auto& entries = editing.sessionHistory().entries();
            const bool committed
                = !entries.empty() && entries.back().phase == SessionHistory::EntryPhase::committed;
            // The history may announce an entry before it is committed, so the error waits for the
            // committed phase. The flag is raised before the error is set, which keeps a later
            // history notice from injecting it a second time.
            if (!injected && !testCase.errorAfterSave.empty() && committed) {
                injected = true;
                editing.setEditError(testCase.errorAfterSave);
            }
        }) };
        ScopedConnection cleared { editing.changed.connect([&] {
            if (injected && !editing.editError())
                ++retries;
        }) };
        // Plays the second failure. In "stale twice" the save sets the error, the retry clears it
        // and retries becomes 1, then the new selection brings the error back, and the edit must
        // give up instead of clearing it again.
        ScopedConnection reselected { app().selectionStore().changed.connect([&] {
            if (retries > 0 && testCase.errorAgainAfterReselecting && !editing.editError())
                editing.setEditError(testCase.errorAfterSave);
        }) };
        std::string detail;
        std::string failure;
        try {
            detail = run(editor.performCommittedClassEdit(paragraph(), "plivar-t"));
        } catch (const Phase3AutomationError& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, testCase.expectedFailure);
        EXPECT_EQ(retries, testCase.expectedRetries);
        if (testCase.expectedFailure.empty()) {
            EXPECT_EQ(detail, "edited p1 with token plivar-t");
        }
        // The retry repeats the selection and not the edit: even the rows with a stale error send
        // a single applyEdit. The calls are cleared afterwards because the engine outlives the
        // TearDown of the next pass.
        EXPECT_EQ(engine->callCount("applyEdit"), 1u) << "one edit, saved once";
        engine->clearCalls();
    }
}

// The paragraph already has the class text-sm. The step still reports success, and the class must
// stay "text-sm" without the token being doubled, whereas applyInspectorClassEdit treats an edit
// that changes nothing as a failure.
TEST_F(EditingRunnerTest, ATokenAlreadyPresentStillGoesThroughTheEditAndTheSave)
{
    auto& editor = runner();
    EXPECT_EQ(run(editor.performCommittedClassEdit(paragraph(), "text-sm")), "edited p1 with token text-sm");
    EXPECT_EQ(app().selectionStore().selectedElement()->className, "text-sm");
}

TEST_F(EditingRunnerTest, AnElementThatNeverBecomesEditableTimesOutByOid)
{
    // A standing answer, so looking again does not help and the wait runs to its limit. The
    // failure names the element by its oid, p1, and no edit reaches the engine.
    engine->classEditTargetReplies.answer(ClassEditTarget { .editable = false });
    auto& editor = runner();
    EXPECT_EQ(failureOf([&]() -> Task<void> { co_await editor.ensureEditableSelection(paragraph()); }()),
        "Timed out waiting for editable class target for p1");
    EXPECT_EQ(engine->callCount("applyEdit"), 0u);
}

// The form takes an edit only once the engine has said whether the class
// literal is editable; an edit applied before that answer is refused, and the
// step used to wait for a queued edit that could never come.
TEST_F(EditingRunnerTest, AClassEditWaitsForTheEnginesAnswerAndSaysWhyNothingWasQueued)
{
    using namespace std::chrono_literals;
    // Each row prepares the reply to the next class target lookup. The four rows cover an answer
    // after 3 seconds, a refusal whose reason is passed on, an edit equal to the present literal
    // "text-sm", and a lookup that gets no reply.
    const struct {
        const char* name;
        std::function<void(FakeEngineReplies<ClassEditTarget>&)> answer;
        std::string newClassName;
        std::string expectedFailure;
    } cases[] = {
        { "answered late", [](auto& replies) { replies.answerNext(ClassEditTarget { .editable = true }, 3s); },
            "text-lg", "" },
        { "not editable",
            [](auto& replies) {
                replies.answerNext(ClassEditTarget { .editable = false, .reason = "The class comes from a spread." });
            },
            "text-lg", "Class edit target for p1 is not editable: The class comes from a spread." },
        { "no change", [](auto& replies) { replies.answerNext(ClassEditTarget { .editable = true }); }, "text-sm",
            "Class edit of p1 was not queued (the edit changes nothing in the source literal)" },
        { "never answered", [](auto& replies) { replies.holdNext(); }, "text-lg",
            "Timed out waiting for class edit target for p1" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TearDown();
        auto& editor = runner();
        // The reply has to be prepared before selectParagraph, because selecting the element is
        // what starts the lookup.
        testCase.answer(engine->classEditTargetReplies);
        selectParagraph();
        const auto started = clock.now();
        // The limit of 60 leaves ample room for the answer after 3 seconds, so that row must
        // succeed, while the held lookup uses up the limit and fails.
        EXPECT_EQ(failureOf(editor.applyInspectorClassEdit(testCase.newClassName, 60)),
            testCase.expectedFailure.empty() ? "(no failure)" : testCase.expectedFailure);
        // A failure must leave the queue empty, so that a refused edit is not saved later by a
        // following step.
        EXPECT_EQ(queued(), testCase.expectedFailure.empty() ? 1u : 0u);
        if (testCase.expectedFailure.empty()) {
            EXPECT_GE(clock.now() - started, 3s) << "applied only after the answer";
        }
    }
}

// The debounced autosave may commit an edit before the wait first looks:
// then the newest history entry is the queued action. An entry that was
// there before the edit was requested is not, even when it carries the
// same class string (a refused edit leaves the target as the last one set it).
TEST_F(EditingRunnerTest, AClassEditCountsAsQueuedInTheQueueOrAsTheNewestHistoryEntry)
{
    // In the rows saved before the wait the queue is already empty, so only the history can show
    // that the edit was taken.
    const struct {
        const char* name;
        std::vector<std::string> edits;
        bool savedBeforeTheWait;
        std::string expectedFailure;
    } cases[] = {
        { "still in the queue", { "text-lg" }, false, "" },
        { "already saved", { "text-lg" }, true, "" },
        { "the same edit again, refused", { "text-lg", "text-lg" }, true, "Timed out waiting for class mutation" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TearDown();
        auto& chaos = runner();
        selectParagraph();
        std::optional<std::string> historyBefore;
        for (const auto& className : testCase.edits) {
            // Read again just before each edit, so it names the newest entry that cannot belong to
            // that edit. In the last row the first edit is saved as an entry, the id of that entry
            // is noted, and the refused second edit adds none; the newest entry still equals the
            // noted one and the wait times out.
            historyBefore = chaos.newestHistoryEntryId();
            app().applyInspectorEdit(className);
            if (testCase.savedBeforeTheWait)
                run(app().editingStore().performAutoSave());
        }
        // Makes sure the case is what its row says before the wait is judged: one edit queued if
        // it was not saved, none if it was.
        ASSERT_EQ(queued(), testCase.savedBeforeTheWait ? 0u : 1u);
        EXPECT_EQ(failureOf(chaos.waitForQueuedClassEdit("class mutation", historyBefore)),
            testCase.expectedFailure.empty() ? "(no failure)" : testCase.expectedFailure);
    }
}

// The two checks are opposites over the same set of preserved files: the first fails at a file
// that differs, the second fails when none does. A file that cannot be read is reported as such by
// the first check and must not be taken for a mismatch.
TEST_F(EditingRunnerTest, BaselineChecksReadEveryPreservedFile)
{
    auto& checker = runner();
    // The check is a plain function that throws; the co_return turns the lambda into a coroutine
    // that failureOf can run. A new task is made on every call, so the files are compared afresh
    // each time.
    const auto matches = [&] { return failureOf([&]() -> Task<void> { checker.assertPreservedFilesMatchBaseline(); co_return; }()); };
    const auto differs = [&] {
        return failureOf([&]() -> Task<void> { checker.assertAtLeastOnePreservedFileDiffersFromBaseline(); co_return; }());
    };
    const std::string noneDiffers = "Expected at least one preserved file to differ from baseline after redo";

    EXPECT_EQ(matches(), "(no failure)") << "an empty map matches";
    EXPECT_EQ(differs(), noneDiffers) << "and nothing in it differs";

    checker.preservedProjectFiles().preserve("src/a.tsx");
    checker.preservedProjectFiles().preserve("src/b.tsx");
    EXPECT_EQ(matches(), "(no failure)");
    EXPECT_EQ(differs(), noneDiffers);

    checker.writeProjectFile("src/b.tsx", "b changed");
    EXPECT_EQ(matches(), "Expected src/b.tsx to match preserved baseline after history traversal");
    EXPECT_EQ(differs(), "(no failure)");

    // Puts the preserved text back, so the missing src/a.tsx is the only thing wrong when the
    // checks run again.
    checker.writeProjectFile("src/b.tsx", "b");
    g_remove(project.filePath("src/a.tsx").c_str());
    EXPECT_NE(matches().find("src/a.tsx"), std::string::npos) << "the read error, not a mismatch";
    EXPECT_EQ(matches().find("Expected"), std::string::npos);
    EXPECT_EQ(differs().find("Expected"), std::string::npos);
}

TEST_F(EditingRunnerTest, WritingAProjectFileMakesItsFoldersAndStaysInside)
{
    auto& writer = runner();
    writer.writeProjectFile("src/new/deep/file.tsx", "x");
    EXPECT_EQ(readTextFile(project.filePath("src/new/deep/file.tsx")), "x");
    writer.writeProjectFile("src/new/deep/file.tsx", "y");
    EXPECT_EQ(writer.readProjectFile("src/new/deep/file.tsx"), "y");
    // The path leads to the folder beside the project. The throw alone would not be enough, since
    // a file could have been written before it, so the next line checks that none is there.
    EXPECT_THROW(writer.writeProjectFile("../escaped.tsx", "x"), Phase3AutomationError);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(project.path()).parent_path() / "escaped.tsx"));
}

// Lookup goes by DOM id first, then by oid if exactly one element has it, and otherwise returns
// the node it was given. The first check has a matching id with an outdated oid and gets the
// tree's p1; the second matches neither and comes back unchanged.
TEST_F(EditingRunnerTest, ARefreshedNodeIsTheTreesNodeWithTheSameDomIdElseTheOnlyOneOfItsOid)
{
    auto& finder = runner();
    DomTreeNode stale = paragraph();
    stale.oid = "old-oid";
    EXPECT_EQ(finder.refreshedRuntimeNode(stale).oid, "p1");
    const DomTreeNode gone { .domId = "dom-9", .oid = "gone", .tag = "p" };
    EXPECT_EQ(finder.refreshedRuntimeNode(gone), gone);

    // A hot update remounts the paragraph under a new id: a node picked
    // before it is the paragraph now on the page.
    const DomTreeNode picked = paragraph();
    // The paragraph changes from dom-2 to dom-7 and keeps its oid p1, so the node picked earlier
    // can be found only by its oid.
    auto remounted = pageTree();
    remounted.tree->front().children.front().domId = "dom-7";
    app().handleBridgeMessage(remounted);
    runPendingEvents();
    EXPECT_EQ(finder.refreshedRuntimeNode(picked).domId, "dom-7");
    // And selecting it, however long ago it was picked, selects that one.
    EXPECT_EQ(run(finder.selectNode(picked, false)).node.domId, "dom-7");

    // Two paragraphs of that oid: which one succeeds it is not the tree's to say.
    auto repeated = remounted;
    // push_back copies its argument correctly even when it is an element of the same vector. The
    // copy then gets its own id, so the tree holds p1 as dom-7 and as dom-8, and the old id dom-2
    // matches neither.
    repeated.tree->front().children.push_back(repeated.tree->front().children.front());
    repeated.tree->front().children.back().domId = "dom-8";
    app().handleBridgeMessage(repeated);
    runPendingEvents();
    EXPECT_EQ(finder.refreshedRuntimeNode(picked), picked);
}

// A save of the step before can remount the element just after the step
// selected it; the application follows the selection to the successor, and
// the wait for its class target used to hold out for the old id.
TEST_F(EditingRunnerTest, TheClassTargetWaitFollowsTheSelectionToTheElementAPageUpdateRemounted)
{
    auto& editor = runner();
    auto shown = pageTree();
    shown.pageURL = "http://localhost:3000/";
    app().handleBridgeMessage(shown);
    runPendingEvents();
    const DomTreeNode picked = run(editor.selectNode(paragraph(), true)).node;
    // A copy of the tree shown before, with the same page URL and oid, so the message stands for
    // an update of the same page in which only the DOM id is new.
    auto remounted = shown;
    remounted.tree->front().children.front().domId = "dom-7";
    app().handleBridgeMessage(remounted);
    runPendingEvents();
    // The application must have followed the remount already; otherwise the wait below would be
    // testing something else.
    ASSERT_EQ(app().selectionStore().selectedDomId(), "dom-7");
    // The page selects the successor and answers with it, as it does.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-7", "p1"));
    // The picked node still carries dom-2 while the selection is dom-7. The wait has to accept it
    // because the oid is p1 in both; comparing DOM ids would run into the limit of 10.
    run(editor.waitForClassEditTarget(picked, 10));

    // Another element selected meanwhile is not the one waited for.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();
    EXPECT_EQ(failureOf(editor.waitForClassEditTarget(picked, 1)), "Timed out waiting for class edit target for p1");
}

// The save of a step before can remount the element between its selection
// and the copy: the page then has no element of the copied id.
TEST_F(EditingRunnerTest, TheClipboardWaitCopiesAgainFromTheElementTheSelectionFollowedTo)
{
    auto& copier = runner();
    auto page = std::make_shared<FakeCanvasScriptEvaluator>();
    app().setCanvasWebView(nullptr, page);
    auto shown = pageTree();
    shown.pageURL = "http://localhost:3000/";
    app().handleBridgeMessage(shown);
    runPendingEvents();
    const DomTreeNode picked = run(copier.selectNode(paragraph(), true)).node;
    // Builds the exact script text, including the JSON.stringify around it, because the fake page
    // is given its answer under that text and the recorded scripts are compared with it.
    const auto copyOf = [](const char* domId) {
        return "JSON.stringify(" + CanvasCommand::copyElement(domId).script() + ")";
    };
    // The page also records scripts for other purposes, so only the copy requests are picked out,
    // in the order they were made.
    const auto copiesAsked = [&] {
        std::vector<std::string> copies;
        for (const auto& script : page->scripts())
            if (script.find("copyElement(") != std::string::npos)
                copies.push_back(script);
        return copies;
    };
    // Only the successor answers: the copy of dom-2 finds no element.
    page->answerValue(copyOf("dom-7"), std::string(R"({"tag":"p","className":"","textContent":"Hi"})"));
    auto remounted = shown;
    remounted.tree->front().children.front().domId = "dom-7";
    // Two seconds into a wait of at most 30, the page replaces the element and reports its
    // successor selected. By then the copy of dom-2 has been asked for and has found nothing.
    clock.schedule(std::chrono::seconds(2), [&] {
        app().handleBridgeMessage(remounted);
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-7", "p1"));
    });
    run(copier.copySelectionToClipboard(picked, 30));
    ASSERT_TRUE(app().editingStore().clipboard());
    EXPECT_EQ(app().editingStore().clipboard()->tag, "p");
    // Two requests in this order: one for the element first selected and one for its successor.
    // Waiting does not repeat the request for an element already asked for.
    EXPECT_EQ(copiesAsked(), (std::vector<std::string> { copyOf("dom-2"), copyOf("dom-7") }));

    // Another element selected is not copied in the source's place.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();
    page->clearEvaluations();
    DomTreeNode other = picked;
    other.oid = "p9";
    // The selection is s1 and the source is p9, so nothing may be copied. The clipboard was filled
    // by the copy above and the wait must still time out, so an earlier fill cannot pass for this
    // one.
    EXPECT_EQ(failureOf(copier.copySelectionToClipboard(other, 5)), "Timed out waiting for clipboard fill");
    EXPECT_TRUE(copiesAsked().empty());
}

// Opening the route already shown counts as success without a page load and still reports its
// duration. A route that is not in the manifest fails with a list of those that can be opened.
TEST_F(EditingRunnerTest, RoutesAreOpenedThroughTheNavigator)
{
    ProjectNavigatorItem home;
    home.id = "home";
    home.urlPath = "/";
    home.openable = true;
    ProjectNavigatorItem analytics = home;
    analytics.id = "analytics";
    analytics.urlPath = "/analytics";
    engine->projectNavigatorReplies.answer(ProjectNavigatorManifest { .items = { home, analytics } });
    auto& navigator = runner();
    run(navigator.waitForProjectNavigatorReady(1));

    const auto stayed = run(navigator.navigateProjectRoute({ "/", "/" }));
    // The text between the checked start and end is the measured time, which varies, so the detail
    // is not compared whole.
    EXPECT_EQ(stayed.detail.rfind("started /, stayed on / in ", 0), 0u) << stayed.detail;
    EXPECT_TRUE(stayed.detail.ends_with("ms; project navigator selection updated without a new preview load"));
    ASSERT_EQ(stayed.budgets.size(), 1u);
    EXPECT_EQ(stayed.budgets[0].name, "routeDuration");
    EXPECT_EQ(stayed.metrics.size(), 1u);
    EXPECT_TRUE(navigator.report().notes.empty());

    EXPECT_EQ(failureOf([&]() -> Task<void> { co_await navigator.navigateProjectRoute({ "/settings", "/settings" }); }()),
        "Project navigator route /settings was not found. Known openable routes: /, /analytics");
}

TEST_F(EditingRunnerTest, TheNavigatorWaitLooksBeforeItSleepsAndNamesItsManifest)
{
    auto& navigator = runner();
    EXPECT_EQ(failureOf(navigator.waitForProjectNavigatorReady(0)), "Timed out waiting for project navigator manifest");
    // One millisecond is enough because the wait looks at the manifest before it sleeps; a wait
    // that slept first could run past so short a limit without having looked.
    run(navigator.waitForProjectNavigatorReady(0.001));
}

TEST_F(EditingRunnerTest, TheIconEditSwapsTheFirstTrendingUpForBellFromTheLucideCatalogue)
{
    const std::string file = "src/components/metric-cards.tsx";
    engine->elementsReplies.answerFor(file,
        std::vector<ElementInfo> { { .oid = "icon-1", .file = file, .line = 9, .component = "TrendingUp" } });
    engine->iconEditTargetReplies.answer(IconEditTarget { .editable = true, .provider = IconProvider::lucideReact,
        .currentIconName = "TrendingUp", .localName = "TrendingUp" });
    engine->swapIconReplies.answer(EditResult { .ok = true });
    const struct {
        const char* name;
        std::vector<std::string> catalogue;
        std::string expectedFailure;
    } cases[] = {
        { "offered", { "Activity", "Bell" }, "" },
        { "offered only in another case", { "bell" }, "Icon catalog did not include Bell" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TearDown();
        // The engine keeps its record across the passes, so it is emptied here for the counts
        // below to be those of one case.
        engine->clearCalls();
        engine->iconCatalogReplies.answer(IconCatalog { .icons = testCase.catalogue });
        auto& editor = runner();
        // What the engine's write leaves in the file; the fake writes nothing.
        editor.writeProjectFile(file, "<Bell className=\"h-4 w-4 text-emerald-500\" />\n");
        BridgeMessage tree;
        tree.type = "domTree";
        tree.tree = std::vector<DomTreeNode> { { .domId = "dom-icon", .oid = "icon-1", .tag = "svg",
            .component = "TrendingUp", .file = file, .line = 9, .col = 11 } };
        app().handleBridgeMessage(tree);

        std::optional<Phase3StepOutcome> outcome;
        std::string failure;
        try {
            outcome = run(editor.canvasIconEdit(file, "TrendingUp", "TrendingUp", "Bell"));
        } catch (const Phase3AutomationError& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, testCase.expectedFailure);
        // Both rows ask for the catalogue once. The second does not get the first one's list,
        // since the cached catalogue belongs to a runner and this pass has a new one.
        ASSERT_EQ(engine->callsTo("iconCatalog").size(), 1u);
        EXPECT_EQ(engine->callsTo("iconCatalog")[0].arguments, std::vector<std::string> { "lucide-react" });
        if (!testCase.expectedFailure.empty()) {
            EXPECT_TRUE(engine->callsTo("swapIcon").empty()) << "nothing is swapped";
            continue;
        }
        ASSERT_EQ(engine->callsTo("swapIcon").size(), 1u);
        EXPECT_EQ(engine->callsTo("swapIcon")[0].arguments, (std::vector<std::string> { "icon-1", "Bell" }));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->detail.rfind("swapped TrendingUp to Bell in ", 0), 0u) << outcome->detail;
        // The metric is the size of the catalogue, here Activity and Bell, and not the number of
        // icons swapped.
        EXPECT_EQ(outcome->metrics.at("iconCatalogCount"), 2);
        ASSERT_EQ(outcome->budgets.size(), 1u);
        EXPECT_EQ(outcome->budgets[0].name, "canvasIconEditDuration");
    }
}

TEST_F(EditingRunnerTest, TheImageEditSwapsThePrimaryAssetForTheSecondary)
{
    const std::string file = "src/components/dashboard-preview-image.tsx";
    engine->elementsReplies.answerFor(file,
        std::vector<ElementInfo> { { .oid = "img-1", .file = file, .line = 6, .component = "img" } });
    // The first lookup reports the primary asset, and those after it get the standing answer with
    // the secondary one, as if the swap had taken effect in between.
    engine->imageEditTargetReplies.answerNext(
        ImageEditTarget { .editable = true, .currentAssetPath = "./assets/dashboard-preview-primary.svg" });
    engine->imageEditTargetReplies.answer(
        ImageEditTarget { .editable = true, .currentAssetPath = "./assets/dashboard-preview-secondary.svg" });
    engine->swapImageReplies.answer(EditResult { .ok = true });
    auto& editor = runner();
    // The fake engine writes nothing, so the file already holds what the swap would leave: the new
    // import without the old one.
    editor.writeProjectFile(file, "import preview from \"./assets/dashboard-preview-secondary.svg\";\n");
    BridgeMessage tree;
    tree.type = "domTree";
    tree.tree = std::vector<DomTreeNode> {
        { .domId = "dom-img", .oid = "img-1", .tag = "img", .file = file, .line = 6, .col = 5 } };
    app().handleBridgeMessage(tree);

    const auto outcome = run(editor.canvasImageEdit());
    ASSERT_EQ(engine->callsTo("swapImage").size(), 1u);
    // The engine is given a path from the project's root. The import "./assets/..." is relative to
    // src/components, the folder of the edited file, which gives
    // src/components/assets/dashboard-preview-secondary.svg.
    EXPECT_EQ(engine->callsTo("swapImage")[0].arguments,
        (std::vector<std::string> { "img-1", "src/components/assets/dashboard-preview-secondary.svg" }));
    EXPECT_EQ(outcome.detail.rfind("swapped imported dashboard image in ", 0), 0u) << outcome.detail;

    // The new import is present but the old one remains, so finding the new asset is not enough
    // for success: the step also requires the old import to be gone.
    editor.writeProjectFile(file,
        "import a from \"./assets/dashboard-preview-secondary.svg\";\nimport b from \"./assets/dashboard-preview-primary.svg\";\n");
    // The earlier one-time answer has been used up, so the primary asset is set up again as the
    // starting point of the second edit.
    engine->imageEditTargetReplies.answerNext(
        ImageEditTarget { .editable = true, .currentAssetPath = "./assets/dashboard-preview-primary.svg" });
    EXPECT_EQ(failureOf([&]() -> Task<void> { co_await editor.canvasImageEdit(); }()),
        "Canvas image edit left the old asset import in " + file);
}

// Targets outside the history are clamped, and the result is the distance moved: 7 becomes 3 and
// crosses nothing, -2 becomes 0 and crosses three entries, and 2 then crosses two.
TEST_F(EditingRunnerTest, AHistoryJumpIsClampedToTheHistoryAndCountsTheEntriesCrossed)
{
    auto& jumper = runner();
    commitEntries(3);
    EXPECT_EQ(run(jumper.jumpHistoryCursor(7, 30)), 0) << "clamped to 3, where the cursor stands";
    EXPECT_EQ(run(jumper.jumpHistoryCursor(-2, 30)), 3);
    EXPECT_EQ(cursor(), 0u);
    EXPECT_EQ(run(jumper.jumpHistoryCursor(2, 30)), 2);
    EXPECT_EQ(cursor(), 2u);

    // Three entries exist but the cursor stands at 2, and the answer is 2, so the entry not redone
    // is left out. Measured from 2 there is no growth, which is a failure naming the step.
    EXPECT_EQ(jumper.requireInspectorChaosCommittedHistoryDelta(0, "probe"), 2);
    EXPECT_EQ(failureOf([&]() -> Task<void> {
        jumper.requireInspectorChaosCommittedHistoryDelta(2, "inspector-chaos 1.1 gap");
        co_return;
    }()),
        "Inspector chaos did not commit a history entry for inspector-chaos 1.1 gap");
}

// An edit error that is already there ends the wait immediately, with the step's label in front.
// Neither the wait nor assertNoEditError clears it, so the same error can be reported by both.
TEST_F(EditingRunnerTest, TheChaosIdleWaitFailsAtOnceOnAnEditErrorAndLeavesIt)
{
    auto& waiter = runner();
    auto& editing = app().editingStore();
    editing.setEditError(std::string("Auto-save failed: disk full"));
    const auto before = clock.now();
    EXPECT_EQ(failureOf(waiter.waitForChaosInteractionIdle("gap mutation", 20, 500)),
        "gap mutation: Auto-save failed: disk full");
    EXPECT_LT(clock.now() - before, std::chrono::seconds(1)) << "no wait for the deadline";
    EXPECT_EQ(failureOf([&]() -> Task<void> {
        waiter.assertNoEditError("icon mutation");
        co_return;
    }()),
        "icon mutation failed: Auto-save failed: disk full");
    EXPECT_TRUE(editing.editError()) << "the error stays for the next check";

    // With the error cleared by the test itself, the same wait now succeeds.
    editing.setEditError(std::nullopt);
    run(waiter.waitForChaosInteractionIdle("gap mutation", 20, 500));
    EXPECT_EQ(failureOf(waiter.waitForSelectionRestored("p1", "src/other.tsx", "gap mutation")),
        "Timed out waiting for selection restored after gap mutation");
}

TEST_F(EditingRunnerTest, TheIconCatalogueIsAskedForOncePerRun)
{
    auto& cache = runner();
    engine->iconCatalogReplies.answer(IconCatalog { .icons = { "Bell" } });
    // Drops whatever was recorded while the runner was made, so that only the two requests below
    // are counted.
    engine->clearCalls();
    EXPECT_EQ(run(cache.cachedIconCatalog(IconProvider::lucideReact)).icons, std::vector<std::string> { "Bell" });
    EXPECT_EQ(run(cache.cachedIconCatalog(IconProvider::lucideReact)).icons, std::vector<std::string> { "Bell" });
    // The standing answer would serve both requests with the same icons, so equal lists prove
    // nothing about caching; the single engine call does.
    EXPECT_EQ(engine->callsTo("iconCatalog").size(), 1u);
}

} // namespace
} // namespace plivar::app_state_test
