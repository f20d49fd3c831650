/*
 * Puts a store under test between scripted neighbours and records what it asks of them.
 * EffectEngine forwards each engine call to a FakeEngineService, so replies are scripted on
 * `engine.fake` and changes on disk on `engine.effects`. EditingStoreTest owns the store and
 * everything it is built from, and logs the store's callbacks in plain fields. A typical test
 * places an oid, registers a rewrite, enqueues an action, fires the debounce, then compares files,
 * restores and page scripts. Replies and effects must be set before the loop reaches the call they
 * are meant for.
 */
#pragma once
// Shared set-up of the editing store tests: a project folder on disk, the
// scripted engine (wrapped so that an edit can change the files as the real
// engine would, and a restore writes what it is given), the real canvas
// bridge over a fake page, the real selection, tree, window and session
// stores, and manual time.
//
// `settle()` runs the loop until the serial queue is idle; snapshot reads
// run on worker threads, so a test never moves the clock to finish them.

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Canvas/CanvasBridge.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plivar::editing_test {

using namespace std::chrono_literals;

// The scripted engine, plus file effects: `effects[operation]` runs when an
// edit operation is called (before its reply), and a restore writes its
// files into the project and is recorded with their contents.
class EffectEngine final : public EngineServing {
public:
    // `projectDir` has to be the folder the session opens, because restored files are joined to
    // it.
    explicit EffectEngine(std::string projectDir) : projectDir_(std::move(projectDir)) {}

    // Public so that tests can script replies, hold or fail a single one, and count calls.
    FakeEngineService fake;
    // Keyed by the method name passed to `effect()`. An entry stays until it is erased or
    // replaced, so it runs again on every later call of that operation.
    std::map<std::string, std::function<void()>> effects;
    // One element per call, added when the call is made and not when it is answered. A test
    // holding the reply can therefore watch the size to learn that a restore has started.
    std::vector<std::vector<RestoreFile>> restores;
    // When false, a restore is still recorded and answered but the disk is left alone.
    bool writeRestores = true;

    // The signals are the fake's own, so a handler connected through this class also hears what a
    // test emits on `fake`.
    sigc::signal<void(const EngineReadyEvent&)>& engineReady() override { return fake.engineReady(); }
    sigc::signal<void(const EngineErrorEvent&)>& engineError() override { return fake.engineError(); }
    sigc::signal<void(const EngineNoticeEvent&)>& engineNotice() override { return fake.engineNotice(); }
    sigc::signal<void(const FileChangedEvent&)>& fileChanged() override { return fake.fileChanged(); }
    sigc::signal<void(const IndexUpdatedEvent&)>& indexUpdated() override { return fake.indexUpdated(); }
    sigc::signal<void(const PerfTraceEvent&)>& perfTrace() override { return fake.perfTrace(); }
    sigc::signal<void(const RouteRecoveredEvent&)>& routeRecovered() override { return fake.routeRecovered(); }
    Task<void> connect(int port, std::string secret) override { return fake.connect(port, std::move(secret)); }
    void disconnect() override { fake.disconnect(); }
    Task<void> restartDevServer() override { return fake.restartDevServer(); }
    Task<std::optional<IndexEntry>> resolve(std::string oid) override { return fake.resolve(std::move(oid)); }
    Task<std::optional<TemplateContext>> resolveTemplateContext(std::string oid) override
    {
        return fake.resolveTemplateContext(std::move(oid));
    }
    Task<std::optional<EnginePromotionContext>> promotionContext(
        std::string oid, std::optional<std::string> renderedClassName) override
    {
        return fake.promotionContext(std::move(oid), std::move(renderedClassName));
    }
    Task<std::vector<TemplateScopeSummary>> resolveTemplateScopes(std::vector<std::string> oids) override
    {
        return fake.resolveTemplateScopes(std::move(oids));
    }
    Task<std::vector<ElementInfo>> elements(std::string forFile) override { return fake.elements(std::move(forFile)); }
    Task<ParsedTailwindClasses> parseClasses(std::string className,
        std::optional<CanvasConditions> conditions = std::nullopt) override
    {
        return fake.parseClasses(std::move(className), conditions);
    }
    Task<std::optional<std::string>> compileClasses(std::vector<std::string> classes) override
    {
        return fake.compileClasses(std::move(classes));
    }
    Task<std::optional<std::vector<std::string>>> knownClasses(std::vector<std::string> classes) override
    {
        return fake.knownClasses(std::move(classes));
    }
    Task<ProjectNavigatorManifest> projectNavigator() override { return fake.projectNavigator(); }
    Task<ScenarioCatalogManifest> scenarioCatalog() override { return fake.scenarioCatalog(); }
    Task<DesignSystemManifest> designSystemManifest() override { return fake.designSystemManifest(); }
    Task<GoogleFontCatalog> googleFontCatalog(std::string tokenID) override
    {
        return fake.googleFontCatalog(std::move(tokenID));
    }
    Task<std::vector<SyntaxIssue>> syntaxIssues() override { return fake.syntaxIssues(); }
    Task<ClassEditTarget> classEditTarget(std::string oid, std::optional<std::string> renderedClassName) override
    {
        return fake.classEditTarget(std::move(oid), std::move(renderedClassName));
    }
    Task<TextEditTarget> textEditTarget(std::string oid, std::optional<std::string> route = std::nullopt) override
    {
        return fake.textEditTarget(std::move(oid), std::move(route));
    }
    Task<ImageEditTarget> imageEditTarget(std::string oid) override { return fake.imageEditTarget(std::move(oid)); }
    Task<IconEditTarget> iconEditTarget(std::string oid) override { return fake.iconEditTarget(std::move(oid)); }
    Task<IconCatalog> iconCatalog(IconProvider provider) override { return fake.iconCatalog(provider); }

    // The edit methods are plain functions, not coroutines: the effect runs at the call itself,
    // before anyone awaits the reply. A held or failed reply therefore finds the file already
    // rewritten.
    Task<DesignTokenUpdateResult> updateDesignToken(std::string tokenID, std::string value) override
    {
        effect("updateDesignToken");
        return fake.updateDesignToken(std::move(tokenID), std::move(value));
    }
    Task<EditResult> moveElement(std::string oid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::optional<std::string> traceId,
        std::vector<RuntimeNodeRef> origins) override
    {
        effect("moveElement");
        return fake.moveElement(std::move(oid), std::move(targetParentOid), std::move(insertBeforeOid),
            std::move(traceId), std::move(origins));
    }
    // Has no effect hook, since a preflight only asks; an entry under this name in `effects` would
    // not run.
    Task<MovePreflightResult> preflightMoveElement(std::string oid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::vector<RuntimeNodeRef> origins) override
    {
        return fake.preflightMoveElement(std::move(oid), std::move(targetParentOid), std::move(insertBeforeOid),
            std::move(origins));
    }
    Task<EditResult> applyEdit(
        std::string oid, std::string className, std::optional<std::string> renderedClassName) override
    {
        effect("applyEdit");
        return fake.applyEdit(std::move(oid), std::move(className), std::move(renderedClassName));
    }
    Task<EditResult> applyTextEdit(std::string oid, std::string text) override
    {
        effect("applyTextEdit");
        return fake.applyTextEdit(std::move(oid), std::move(text));
    }
    Task<EditResult> swapImage(std::string oid, std::string projectAssetPath) override
    {
        effect("swapImage");
        return fake.swapImage(std::move(oid), std::move(projectAssetPath));
    }
    Task<EditResult> swapIcon(std::string oid, std::string iconName) override
    {
        effect("swapIcon");
        return fake.swapIcon(std::move(oid), std::move(iconName));
    }
    Task<EditResult> deleteElement(std::string oid) override
    {
        effect("deleteElement");
        return fake.deleteElement(std::move(oid));
    }
    Task<EditResult> insertElement(std::string tagName, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::optional<std::string> className) override
    {
        effect("insertElement");
        return fake.insertElement(std::move(tagName), std::move(targetParentOid), std::move(insertBeforeOid),
            std::move(className));
    }
    Task<EditResult> copyPasteElement(std::string sourceOid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::string fallbackTagName,
        std::optional<std::string> fallbackClassName, std::optional<std::string> fallbackTextContent) override
    {
        effect("copyPasteElement");
        return fake.copyPasteElement(std::move(sourceOid), std::move(targetParentOid), std::move(insertBeforeOid),
            std::move(fallbackTagName), std::move(fallbackClassName), std::move(fallbackTextContent));
    }
    Task<EditResult> restoreFiles(std::vector<RestoreFile> files, std::optional<std::string> traceId) override
    {
        restores.push_back(files);
        // `files` is needed three times, for the record, the fake and the write, so it is moved
        // only in the last of them.
        auto reply = fake.restoreFiles(files, std::move(traceId));
        return writeAfter(std::move(reply), std::move(files));
    }

private:
    void effect(const std::string& operation)
    {
        // `find` avoids adding empty entries to the map, and the second test skips an empty
        // function, which would throw when called.
        if (auto found = effects.find(operation); found != effects.end() && found->second)
            found->second();
    }
    // The restore writes only when the engine answers with success.
    Task<EditResult> writeAfter(Task<EditResult> reply, std::vector<RestoreFile> files)
    {
        // Both parameters are taken by value because this coroutine can stay suspended here long
        // after `restoreFiles` has returned. A failed reply leaves through an exception at this
        // point, so the loop below is not reached and the files keep their contents.
        EditResult result = co_await std::move(reply);
        if (writeRestores) {
            for (const auto& file : files)
                writeFileAtomically(projectDir_ + "/" + file.file, file.content);
        }
        co_return result;
    }

    std::string projectDir_;
};

// Only `ok` is set; the other fields keep their defaults.
inline EditResult okResult()
{
    EditResult result;
    result.ok = true;
    return result;
}

// The bare text of a command, for comparing with what the fake page recorded.
inline std::string canvasScript(const CanvasCommand& command)
{
    return command.script();
}

// The form a command takes when its result is awaited: a script `f()` becomes
// `JSON.stringify(f())`. Answers are scripted and calls counted by this exact text, so it must
// match what the bridge sends to the letter.
inline std::string awaitedJson(const CanvasCommand& command)
{
    return "JSON.stringify(" + command.script() + ")";
}

class EditingStoreTest : public testing::Test {
protected:
    // The page is attached and the project opened before the store is built, so the store starts
    // with both in place. The success replies are standing ones that a test overrides for a single
    // call with `holdNext` or `failNext`. `resolve` gets no default here; `place` supplies it per
    // oid.
    void SetUp() override
    {
        bridge.attach(page);
        session.prepareForProjectOpen(projectDir);
        makeStore();
        engine.fake.applyEditReplies.answer(okResult());
        engine.fake.applyTextEditReplies.answer(okResult());
        engine.fake.deleteElementReplies.answer(okResult());
        engine.fake.insertElementReplies.answer(okResult());
        engine.fake.copyPasteElementReplies.answer(okResult());
        engine.fake.moveElementReplies.answer(okResult());
        engine.fake.swapIconReplies.answer(okResult());
        engine.fake.swapImageReplies.answer(okResult());
        engine.fake.restoreFilesReplies.answer(okResult());
    }

    // Work in progress ends before the store goes, and the last pass runs whatever its destruction
    // left in the loop. It also works when a test has already reset the store, and a test may call
    // it followed by `makeStore()` to start again with a fresh one.
    void TearDown() override
    {
        settle();
        store.reset();
        runPendingEvents();
    }

    // Renews only the store: selection, tree, window, session and the recorded fields carry over.
    // The new store is built before the assignment destroys an old one, so reset the old one first
    // if the two must not overlap.
    void makeStore()
    {
        store = std::make_unique<EditingStore>(engine, bridge, selection, session, window, tree,
            [this](EditAction action) -> Task<void> {
                handledActions.push_back(std::move(action));
                co_return;
            },
            [this](EditingStore::ExternalChangePrompt prompt) -> Task<bool> {
                // The answer is read when the question is asked, so a test can decline one step
                // and confirm the next by changing `confirmAnswer` in between.
                prompts.push_back(prompt);
                co_return confirmAnswer;
            },
            historyRoot.path() + "/snapshots");
        // The count is not reset when a new store is made; compare differences or clear it.
        store->changed.connect([this] { ++storeChanges; });
    }

    // Runs the loop until the serial queue is idle and nothing is pending.
    void settle()
    {
        // One pass is not enough, because an event handled after the queue falls idle can start
        // another job. Time does not move here, so an armed auto-save is still armed afterwards.
        // The null check serves tests that have destroyed the store.
        for (int round = 0; round < 3; ++round) {
            runPendingEvents();
            if (store)
                runUntil([this] { return !store->isBusy(); });
        }
        runPendingEvents();
    }

    // Fires the armed debounce and lets the save run to its end.
    void fireDebounce()
    {
        // Pending events run first so that a debounce they arm is there before the clock jumps;
        // armed afterwards, it would count its whole delay from the new time.
        runPendingEvents();
        clock.advance(EditingStore::autoSaveDelay);
        settle();
    }

    // Fires the armed debounce; the save run starts but is not awaited.
    void fireDebounceWithoutSettling()
    {
        // For tests that hold an engine reply: `settle()` would wait for a store that stays busy
        // until that reply is resolved.
        runPendingEvents();
        clock.advance(EditingStore::autoSaveDelay);
        runPendingEvents();
    }

    void writeProjectFile(const std::string& relative, const std::string& content)
    {
        const std::string path = projectDir + "/" + relative;
        // For `/tmp/p` and `app/page.tsx` the parent is `/tmp/p/app`. The joined path always
        // contains a slash, so `rfind` cannot miss. Folders that already exist are no error for
        // the next call.
        const std::string parent = path.substr(0, path.rfind('/'));
        g_mkdir_with_parents(parent.c_str(), 0700);
        writeFileAtomically(path, content);
    }
    std::string readProjectFile(const std::string& relative) const
    {
        // The marker keeps an absent file apart from an empty one in comparisons.
        return readTextFileIfPresent(projectDir + "/" + relative).value_or("<missing>");
    }
    // The engine knows `oid` in `file`.
    void place(const std::string& oid, const std::string& file)
    {
        // Nothing is written to disk, so an oid can be placed in a file that an edit has yet to
        // create. The position and name are fixed filler, the same as in `selectElement`.
        engine.fake.resolveReplies.answerFor(oid, IndexEntry {file, 3, 5, "Page"});
    }
    // The engine rewrites `file` when `operation` is called.
    void rewriteOn(const std::string& operation, const std::string& file, const std::string& content)
    {
        // `file` and `content` are captured by value because the function runs long after this
        // call returns. `operation` must be spelled as in EffectEngine; a misspelt name is simply
        // never run. A second call for the same operation replaces the first.
        engine.effects[operation] = [this, file, content] { writeProjectFile(file, content); };
    }

    static EditAction classEdit(const std::string& oid, const std::string& from, const std::string& to)
    {
        return EditAction::ClassEdit {oid, from, to};
    }
    // Hands the action straight to the store without selecting anything. A test that undoes a
    // pending edit has to script the page's side with `answerPageHistory`.
    void enqueue(const EditAction& action) { store->enqueueAction(action, store->historyPresentation(action)); }

    std::vector<std::string> fireAndForgetScripts() const
    {
        return page->scripts(FakeCanvasScriptEvaluator::Kind::fireAndForget);
    }
    // Counts whole-string matches over the recorded scripts, so the same command with another
    // argument, or wrapped by `awaitedJson`, is counted separately.
    std::size_t countScript(const std::string& script) const
    {
        const auto scripts = page->scripts();
        return static_cast<std::size_t>(std::count(scripts.begin(), scripts.end(), script));
    }
    void answerPageHistory(const CanvasCommand& command, bool success, const std::string& type)
    {
        // The answer is a JSON string holding JSON text, such as
        // `{"success":true,"type":"classEdit"}`, because the awaited script ends in
        // `JSON.stringify`. `type` is inserted without escaping, so pass plain words only.
        page->answerValue(awaitedJson(command),
            nlohmann::json(std::string(R"({"success":)") + (success ? "true" : "false") + R"(,"type":")" + type
                + R"("})"));
    }

    // Selects `oid` as the element `domId` with the given class string.
    void selectElement(const std::string& domId, const std::string& oid, const std::string& className,
        const std::string& file = "app/page.tsx")
    {
        // The loop runs afterwards so that reactions to the new selection are over before the test
        // continues.
        selection.select(domId, oid, "div", className, std::nullopt, std::nullopt, IndexEntry {file, 3, 5, "Page"});
        runPendingEvents();
    }

    // The clock and its scope come first among the members, so they outlive everything below that
    // may arm a timer.
    ManualClock clock;
    ScopedClock scopedClock {clock};
    // Three separate folders keep snapshots and preferences out of the project the tests inspect.
    TempDirectory projectFolder {"plivar-editing-project-XXXXXX"};
    TempDirectory historyRoot {"plivar-editing-history-XXXXXX"};
    TempDirectory config {"plivar-editing-config-XXXXXX"};
    // Members are initialised in declaration order: this needs `projectFolder` above it, and
    // `engine` below needs this.
    std::string projectDir = projectFolder.path();
    EffectEngine engine {projectDir};
    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    CanvasBridge bridge;
    SelectionStore selection {engine};
    TreeState tree;
    WindowUIStore window;
    ProjectSessionStore session {std::make_shared<UserDefaultsPreferencesStore>(
        JsonPreferencesFile(config.filePath("preferences.json")))};
    std::vector<EditAction> handledActions;
    std::vector<EditingStore::ExternalChangePrompt> prompts;
    bool confirmAnswer = true;
    int storeChanges = 0;
    // Declared last and so destroyed first, while the objects it was given and the fields its
    // callbacks write to still exist.
    std::unique_ptr<EditingStore> store;
};

} // namespace plivar::editing_test
