// The editing store against the real engine on a private copy of the
// fixture project, with a fake canvas: a class edit, a text edit, a delete
// and a paste are saved into the page's source; undo walks back through
// every state byte for byte, redo reapplies them; no process is left.

#include "Plivar/Canvas/CanvasBridge.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Engine/NodeDetector.hpp"
#include "Plivar/Engine/ProcessTable.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"
#include "Support/TempDirectory.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Fakes/FixtureWorkspace.hpp"
#include "Fakes/TestEnvironment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;

namespace plivar {
namespace {

namespace fs = std::filesystem;

const std::string engineScript = std::string(PLIVAR_SOURCE_DIR) + "/packages/engine/dist/cli/index.js";
const std::string pageFile = "src/app/page.tsx";

// Takes the task by value and drives the main loop until it completes, so the test can call
// asynchronous engine methods in sequence.
template <class T>
T await(Task<T> task)
{
    return runUntilComplete(std::move(task));
}

// Runs the main loop (in real time, bounded) until `condition` holds.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // A steady clock keeps the limit unaffected by changes to the system time. The condition is
    // tested before the deadline, so one that already holds succeeds even with a limit of zero.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The iteration does not block, so the deadline is checked even when no event arrives. The
        // short sleep happens only when there was nothing to dispatch, which keeps the wait from
        // spinning.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(5ms);
    }
    return true;
}

// 1-based number of the first line containing `marker`; 0 when none.
std::int64_t lineOf(const std::string& text, const std::string& marker)
{
    const auto at = text.find(marker);
    if (at == std::string::npos)
        return 0;
    // Counts the line breaks before the marker: a marker on the third line has two before it,
    // which gives 3.
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// Members are destroyed in reverse order of declaration. The store therefore goes before the
// selection, session, bridge and client it is built from, and the project copy is removed last.
class EditingStoreE2ETest : public testing::Test {
protected:
    // A missing file gives a marker text instead of an exception, so the comparison that follows
    // fails with a readable message.
    std::string read() const { return readTextFileIfPresent(project + "/" + pageFile).value_or("<missing>"); }

    // The oid of the first element that starts on the line of `marker`.
    std::string oidAt(const std::string& marker)
    {
        // The source is read afresh on each call, since earlier edits may have moved the line. The
        // result is 0 when the marker is absent, and no element can match that.
        const std::int64_t line = lineOf(read(), marker);
        EXPECT_GT(line, 0) << "marker not found: " << marker;
        const auto elements = await(client->elements(pageFile));
        const ElementInfo* found = nullptr;
        for (const auto& element : elements) {
            // Several elements can start on one line. The smallest column picks the leftmost,
            // which is the outer one when they are nested.
            if (element.line == line && (!found || element.col < found->col))
                found = &element;
        }
        // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
        // The return below copes with a null result.
        EXPECT_TRUE(found) << "no element on line " << line << " (" << marker << ")";
        return found ? found->oid : std::string();
    }

    // The source entry comes from the engine, so the selection points at the element's real place
    // in the file. The DOM id is made up by the test, as no real page is loaded. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void select(const std::string& domId, const std::string& oid, const std::string& tag,
        std::optional<std::string> className)
    {
        const auto entry = await(client->resolve(oid));
        ASSERT_TRUE(entry) << oid;
        selection->select(domId, oid, tag, std::move(className), std::nullopt, std::nullopt, *entry);
    }

    // Waits until the queue is empty and nothing holds the serial queue.
    void waitForSave()
    {
        // An empty queue is not enough. A debounce may still be armed or a run may still hold the
        // serial queue, and reading the file or starting the next step then could catch unfinished
        // work.
        ASSERT_TRUE(pumpUntil([&] { return store->actionQueue().isEmpty() && !store->isBusy() && !store->isAutoSaveScheduled(); }, 90s))
            << "the save did not finish";
        // The streamed text is evaluated only when the assertion fails, and then there is an error
        // to dereference.
        ASSERT_EQ(store->editError(), std::nullopt) << *store->editError();
    }

    void waitForHistoryOperation()
    {
        ASSERT_TRUE(pumpUntil([&] { return !store->isHistoryOperationInProgress() && !store->isBusy(); }, 90s));
        ASSERT_EQ(store->editError(), std::nullopt) << *store->editError();
    }

    TempDirectory copy {"plivar-editing-e2e-XXXXXX"};
    std::string project;
    std::unique_ptr<ChaosDiagnosticsLogger> logger;
    std::unique_ptr<EngineProcessManager> manager;
    std::shared_ptr<SoupHttpTransport> transport;
    std::unique_ptr<EngineClient> client;
    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    CanvasBridge bridge;
    TreeState tree;
    WindowUIStore window;
    std::unique_ptr<ProjectSessionStore> session;
    std::unique_ptr<SelectionStore> selection;
    std::unique_ptr<EditingStore> store;
    TempDirectory config {"plivar-editing-e2e-config-XXXXXX"};
};

TEST_F(EditingStoreE2ETest, SavesUndoesAndRedoesRealEditsByteForByte)
{
    if (!fs::exists(engineScript))
        GTEST_SKIP() << testing_support::missingEnvironment("the engine is not built (packages/engine/dist/cli/index.js is missing)");
    if (!testing_support::fixtureWorkspaceInstalled())
        GTEST_SKIP() << testing_support::missingEnvironment("fixtures/workspace is not installed (no node_modules/next)");
    // A missing engine build or fixture skips the test, but from here on a missing Node.js is a
    // failure.
    const auto node = NodeDetector::detect(processEnvironment(), resourcesDirectory());
    ASSERT_TRUE(node) << "Node.js not found";

    // Symbolic links are resolved once, and this one path is then used for the engine, the session
    // and the search for leftover processes.
    project = fs::canonical(copy.path()).string();
    ASSERT_TRUE(testing_support::copyFixtureWorkspace(project));

    logger = std::make_unique<ChaosDiagnosticsLogger>(Environment {});
    // The engine path is set in a local copy of the environment, which is handed to the manager.
    Environment environment = processEnvironment();
    environment["PLIVAR_ENGINE_PATH"] = engineScript;
    manager = std::make_unique<EngineProcessManager>(*logger, environment);
    // Starting yields the port the engine listens on. The client needs that port together with the
    // manager's secret to connect.
    const int port = await(manager->start(project, *node, [](const std::string& line) {
        std::cout << "[engine] " << line << std::endl;
    }));
    transport = std::make_shared<SoupHttpTransport>();
    client = std::make_unique<EngineClient>(transport, std::make_shared<SoupWebSocketTaskFactory>(*transport),
        EngineClient::defaultReconnectDelay, logger.get());
    bool ready = false;
    // Subscribed before connecting, so a ready event that arrives early is not missed.
    client->engineReady().connect([&](const EngineReadyEvent&) { ready = true; });
    await(client->connect(port, manager->secret()));
    ASSERT_TRUE(pumpUntil([&] { return ready; }, 180s)) << "no engine:ready";

    bridge.attach(page);
    session = std::make_unique<ProjectSessionStore>(
        std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(config.filePath("preferences.json"))));
    session->prepareForProjectOpen(project);
    selection = std::make_unique<SelectionStore>(*client);
    store = std::make_unique<EditingStore>(*client, bridge, *selection, *session, window, tree);

    // Index 0 is the untouched source and index n the source after step n. Undoing step n must
    // therefore give back index n - 1.
    std::vector<std::string> states {read()};

    // 1. A class edit from the inspector.
    {
        const std::string oid = oidAt("<p className=\"mt-4 text-2xl font-semibold\">12</p>");
        // The engine is asked for the current class value, and the edit only appends to it, so the
        // old value matches the literal in the source.
        const auto target = await(client->classEditTarget(oid));
        ASSERT_TRUE(target.editable && target.value) << target.reason.value_or("");
        select("dom-10", oid, "p", *target.value);
        store->applyInspectorEdit(*target.value + " tracking-wide");
        waitForSave();
        states.push_back(read());
        EXPECT_NE(states.back().find("mt-4 text-2xl font-semibold tracking-wide"), std::string::npos);
    }
    // 2. A text edit committed in the canvas.
    {
        const std::string oid = oidAt("Good morning, Maya</h1>");
        // The text edit bypasses the selection and is queued directly with the presentation the
        // store makes for it, as there is no real page to type in.
        const EditAction action = EditAction::TextEdit {oid, "Good morning, Maya", "Good evening, Maya"};
        store->enqueueAction(action, store->historyPresentation(action));
        waitForSave();
        states.push_back(read());
        EXPECT_NE(states.back().find("Good evening, Maya"), std::string::npos);
    }
    // 3. Deleting the selected element.
    {
        const std::string oid = oidAt("<p className=\"text-sm text-muted-foreground\">Deadlines this week</p>");
        select("dom-20", oid, "p", "text-sm text-muted-foreground");
        store->deleteSelectedElement();
        waitForSave();
        states.push_back(read());
        EXPECT_EQ(states.back().find("Deadlines this week"), std::string::npos);
    }
    // 4. Copy an element and paste it into another.
    {
        const std::string source = oidAt("<p className=\"text-sm text-muted-foreground\">Active projects</p>");
        select("dom-30", source, "p", "text-sm text-muted-foreground");
        // The fake page runs no JavaScript, so its answer is registered under the exact script
        // text. The DOM id has to be the one selected above, or the store's request would not
        // match it.
        page->answerValue("JSON.stringify(" + CanvasCommand::copyElement("dom-30").script() + ")",
            nlohmann::json(std::string(
                R"({"tag":"p","className":"text-sm text-muted-foreground","textContent":"Active projects"})")));
        store->copySelectedElement();
        // The copy is asynchronous: the clipboard is filled only after the page has answered, and
        // pasting before that would find it empty.
        ASSERT_TRUE(pumpUntil([&] { return store->clipboard().has_value(); }, 90s));
        const std::string parent = oidAt("<section aria-label=\"Highlights\"");
        // The paste goes into the selected element, so the selection moves from the copied
        // paragraph to the section.
        select("dom-40", parent, "section", std::nullopt);
        store->pasteElement();
        waitForSave();
        states.push_back(read());
        const auto& text = states.back();
        const auto first = text.find("Active projects");
        ASSERT_NE(first, std::string::npos);
        // The search resumes one character after the first match, so it finds only a second
        // occurrence: the original and its copy must both be there.
        EXPECT_NE(text.find("Active projects", first + 1), std::string::npos) << "the paste is in the source";
    }
    // Had a step changed nothing, its undo and redo checks would pass without proving anything.
    for (std::size_t index = 1; index < states.size(); ++index)
        EXPECT_NE(states[index], states[index - 1]) << "step " << index << " changed nothing";
    ASSERT_EQ(store->sessionHistory().entries().size(), 4u);
    for (const auto& entry : store->sessionHistory().entries()) {
        EXPECT_TRUE(entry.isRestorable()) << entry.label;
        EXPECT_EQ(entry.touchedFiles, (std::vector<std::string> {pageFile})) << entry.label;
    }

    // Undo each step: the file goes back through every state exactly.
    for (std::size_t step = 4; step >= 1; --step) {
        store->undo();
        waitForHistoryOperation();
        // The cursor counts the steps still applied. After undoing step 4 it is 3, and the file
        // equals the state saved at index 3.
        EXPECT_EQ(store->sessionHistory().cursor(), step - 1);
        EXPECT_EQ(read(), states[step - 1]) << "after undoing step " << step;
    }
    // Redo them all.
    for (std::size_t step = 1; step <= 4; ++step) {
        store->redo();
        waitForHistoryOperation();
        // Redo starts from cursor 0, so step 1 brings back index 1 and step 4 ends at the final
        // source.
        EXPECT_EQ(read(), states[step]) << "after redoing step " << step;
    }

    // The store and the selection are built on the client, so they go before it disconnects, and
    // the engine is stopped only once its client has let go.
    store.reset();
    selection.reset();
    client->disconnect();
    manager->stop();
    // Processes can take a moment to exit after the stop, so the check polls for up to 60 seconds
    // instead of looking once.
    const bool allGone =
        pumpUntil([&] { return testing_support::processesWorkingIn(project).empty(); }, 60s);
    // Looks again and reports each survivor with its pid and command line, which the plain true or
    // false below cannot show.
    for (const auto& process : testing_support::processesWorkingIn(project))
        ADD_FAILURE() << "left running: " << process.pid << " " << process.commandLine;
    EXPECT_TRUE(allGone);
    manager.reset();
    // Lets events queued during the teardown run while the rest of the fixture still exists.
    runPendingEvents();
}

} // namespace
} // namespace plivar
