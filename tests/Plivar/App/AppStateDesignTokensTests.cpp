/*
 * Takes design token edits from a typed draft to the engine's write and checks what they leave:
 * draft, save state, banner and undo checkpoint. The fixture loads a manifest of three tokens
 * through a fake engine, then update() stores a draft and asks the app to save it. Replies must be
 * prepared before the call that takes them, and a held reply keeps a write open while a test looks
 * on. Banner lifetimes run on a clock the tests advance by hand. A second fixture gives the
 * project a folder of its own, which its tests move or delete, and waits in real time for the file
 * monitor.
 */
#include "AppStateTestHarness.hpp"

#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/SessionHistory.hpp"

#include <filesystem>
#include <thread>

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;

// The line comes back in the tests as the 12 of globals.css:12 in banner messages and as the place
// the editor action opens.
const DesignToken cardToken {.id = "color-card", .name = "--card", .value = "#ffffff",
                             .sourceFile = "src/app/globals.css", .scopeTitle = "Light",
                             .kind = DesignTokenKind::color, .editable = true, .line = 12};
const DesignToken fontToken {.id = "font-sans", .name = "--font-sans", .value = "Inter, sans-serif",
                             .sourceFile = "src/app/globals.css", .scopeTitle = "Base",
                             .kind = DesignTokenKind::fontFamily, .editable = true};
const DesignToken radiusToken {.id = "radius", .name = "--radius", .value = "0.5rem",
                               .sourceFile = "src/app/globals.css", .scopeTitle = "Base",
                               .kind = DesignTokenKind::radius, .editable = true, .line = 20};

// Uses the same two groups each time, so a second manifest with one changed token stands for the
// files read again after a write.
DesignSystemManifest manifestWith(std::vector<DesignToken> colors, std::vector<DesignToken> others)
{
    return DesignSystemManifest {
        .system = "tailwind",
        .supportStatus = "supported",
        .groups = {DesignTokenGroup {.id = "colors", .title = "Colors", .tokens = std::move(colors)},
                   DesignTokenGroup {.id = "base", .title = "Base", .tokens = std::move(others)}},
    };
}

// The engine's answer to a saved card colour. It changes two files, of which only the first is
// named as the token's place, so a checkpoint has to follow changedFiles and not the file field.
// Each beforeContent is what undo must write back. Passing no line leaves the place without a
// number.
DesignTokenUpdateResult cardUpdate(const std::string& value, std::optional<std::int64_t> line = 12)
{
    return DesignTokenUpdateResult {
        .tokenId = cardToken.id,
        .file = "src/app/globals.css",
        .line = line,
        .value = value,
        .changedFiles = {
            DesignTokenChangedFile {.file = "src/app/globals.css",
                                    .beforeContent = ":root { --card: #ffffff; }\n",
                                    .afterContent = ":root { --card: " + value + "; }\n"},
            DesignTokenChangedFile {.file = "src/app/layout.tsx",
                                    .beforeContent = "export default function Layout() {}\n",
                                    .afterContent = "export default function Layout() { /* card */ }\n"},
        },
    };
}

class AppStateDesignTokensTest : public AppStateEditingTest {
protected:
    void SetUp() override
    {
        // The session gets its project before the manifest is asked for, and the reply is queued
        // before the call that takes it. This load counts as the first designSystemManifest call,
        // so a count of 2 later means one reload.
        session().prepareForProjectOpen(temp.path());
        engine->designSystemManifestReplies.answer(manifestWith({cardToken}, {fontToken, radiusToken}));
        auto load = app().reloadDesignSystemManifest();
        runUntilComplete(std::move(load), clock);
    }

    // The draft goes in first because updateDesignToken receives only the token and takes the new
    // text from the navigation store. When the engine's reply is held, this returns with the save
    // still running.
    void update(const DesignToken& token, const std::string& draft)
    {
        app().navigationStore().setDesignTokenDraft(draft, token);
        app().updateDesignToken(token);
        runPendingEvents();
    }

    // No value means the token has no entry, as when nothing was tried or the failure was cleared.
    // That differs from a default state, which is an entry and stands for a finished save. The
    // result is a copy, so it outlives later changes to the map.
    std::optional<NavigationStore::DesignTokenSaveState> saveState(const std::string& id)
    {
        const auto& states = app().navigationStore().designTokenSaveStates();
        const auto found = states.find(id);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    }

    // A reference to the store's own optional: each call shows the banner as it is now, and it
    // must be checked for a value before it is dereferenced.
    const std::optional<OperationFeedback>& banner() { return app().windowUIStore().operationFeedback(); }
    const SessionHistory& history() { return app().editingStore().sessionHistory(); }

    static OperationFeedback::Action openInEditor(std::int64_t line)
    {
        return {.title = "Open in Editor",
                .kind = OperationFeedback::Action::OpenFile {.file = "src/app/globals.css", .line = line, .column = 1}};
    }
};

TEST_F(AppStateDesignTokensTest, ADraftThatChangesNothingIsDroppedWithoutAsking)
{
    // Trimmed, the first draft equals the token's current value and the second is empty. Neither
    // is a change, so there is no failure to show either.
    for (const std::string draft : {"  #ffffff\n", "   "}) {
        SCOPED_TRACE(draft);
        update(cardToken, draft);
        EXPECT_TRUE(app().navigationStore().designTokenDrafts().empty());
        EXPECT_FALSE(saveState(cardToken.id));
        EXPECT_EQ(engine->callCount("updateDesignToken"), 0u);
        EXPECT_FALSE(banner());
    }
    // Typing the value back removes a draft and the failure it had.
    update(cardToken, "blue-ish");
    // The failure has to exist first, or its removal below would prove nothing. The removal then
    // comes from setDesignTokenDraft alone, without another save.
    ASSERT_EQ(saveState(cardToken.id)->phase, NavigationStore::DesignTokenSaveState::Phase::failed);
    app().navigationStore().setDesignTokenDraft("#ffffff", cardToken);
    EXPECT_TRUE(app().navigationStore().designTokenDrafts().empty());
    EXPECT_FALSE(saveState(cardToken.id));
}

TEST_F(AppStateDesignTokensTest, AnInvalidDraftFailsWithABannerThatStays)
{
    struct Case {
        DesignToken token;
        std::string draft;
        std::string message;
        // The line the editor action should open: the token's own 12 for the card, the fallback 1
        // for the font.
        std::int64_t line;
    };
    for (const auto& c : std::vector<Case> {
             {cardToken, "blue-ish", "Use a hex, rgb(), hsl(), or oklch() color value.", 12},
             {fontToken, "Inter; color: red", "Font stacks cannot include semicolons.", 1},
         }) {
        SCOPED_TRACE(c.token.id);
        // The second pass starts with the first pass's banner still up, so the message checks also
        // show that a new failure replaces the old one.
        update(c.token, c.draft);
        EXPECT_EQ(saveState(c.token.id),
                  (NavigationStore::DesignTokenSaveState {.phase = NavigationStore::DesignTokenSaveState::Phase::failed,
                                                   .message = c.message}));
        // The draft is kept as typed, so the user can correct it rather than start over.
        EXPECT_EQ(app().navigationStore().designTokenDrafts().at(c.token.id), c.draft);
        ASSERT_TRUE(banner());
        EXPECT_EQ(banner()->title, "Invalid Design Token Value");
        EXPECT_EQ(banner()->message, c.message);
        EXPECT_EQ(banner()->tone, OperationFeedback::Tone::warning);
        EXPECT_EQ(banner()->action, openInEditor(c.line));
        // A minute is far beyond the 2.5 seconds after which a success banner goes, so a banner
        // still there has no time limit of that kind.
        clock.advance(60s);
        runPendingEvents();
        EXPECT_TRUE(banner());
    }
    // Both drafts are refused before the engine is asked, so no file can have been touched.
    EXPECT_EQ(engine->callCount("updateDesignToken"), 0u);
}

TEST_F(AppStateDesignTokensTest, AnUpdateWithTwoChangedFilesMakesOneCommittedCheckpoint)
{
    engine->updateDesignTokenReplies.answer(cardUpdate("#f0f0f0"));
    const auto updated = [] {
        auto token = cardToken;
        token.value = "#f0f0f0";
        return token;
    }();
    // Queued before the save, because the manifest is read again as soon as the write has
    // succeeded.
    engine->designSystemManifestReplies.answer(manifestWith({updated}, {fontToken, radiusToken}));
    // The spaces around the draft must be gone by the time it reaches the engine and the history.
    update(cardToken, " #f0f0f0 ");

    ASSERT_EQ(engine->callsTo("updateDesignToken").size(), 1u);
    EXPECT_EQ(engine->callsTo("updateDesignToken")[0].arguments, (std::vector<std::string> {"color-card", "#f0f0f0"}));
    ASSERT_EQ(history().entries().size(), 1u);
    const auto& entry = history().entries().front();
    EXPECT_EQ(entry.phase, SessionHistory::EntryPhase::committed);
    // The cursor stands after the new entry, so this entry is the next one to undo.
    EXPECT_EQ(history().cursor(), 1u);
    // The old value is the token's value before the save, and the new one is the trimmed draft.
    EXPECT_EQ(entry.action, EditAction(EditAction::DesignTokenUpdate {.tokenID = "color-card",
                                                                       .tokenName = "--card",
                                                                       .sourceFile = "src/app/globals.css",
                                                                       .line = 12,
                                                                       .oldValue = "#ffffff",
                                                                       .newValue = "#f0f0f0"}));
    EXPECT_EQ(entry.touchedFiles, (std::vector<std::string> {"src/app/globals.css", "src/app/layout.tsx"}));
    // The plan has one step for each changed file, with the content from before the update;
    // undoing only globals.css would leave layout.tsx changed.
    const auto undo = history().restorePlan(entry, RestoreDirection::undo);
    ASSERT_EQ(undo.steps.size(), 2u);
    EXPECT_EQ(undo.steps[0].file, (RestoreFile {"src/app/globals.css", ":root { --card: #ffffff; }\n"}));
    EXPECT_EQ(undo.steps[1].file, (RestoreFile {"src/app/layout.tsx", "export default function Layout() {}\n"}));
    EXPECT_EQ(queued(), 0u) << "a token update never passes through the queue";

    // The entry is present with its default state: the save has ended, with no message.
    EXPECT_EQ(saveState(cardToken.id), NavigationStore::DesignTokenSaveState {});
    EXPECT_TRUE(app().navigationStore().designTokenDrafts().empty());
    EXPECT_EQ(app().navigationStore().designToken(cardToken.id)->value, "#f0f0f0") << "the manifest was reloaded";
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Design Token Updated");
    EXPECT_EQ(banner()->message, "--card updated in src/app/globals.css:12");
    EXPECT_EQ(banner()->tone, OperationFeedback::Tone::info);
    EXPECT_FALSE(banner()->action);
    // 2499 ms and then 1 ms make exactly 2.5 seconds, which pins the moment the banner closes:
    // still there just before, gone once the timer's work has run.
    clock.advance(2499ms);
    EXPECT_TRUE(banner());
    clock.advance(1ms);
    runPendingEvents();
    EXPECT_FALSE(banner());

    // Without a line the place is the file alone.
    engine->updateDesignTokenReplies.answer(cardUpdate("#eeeeee", std::nullopt));
    update(updated, "#eeeeee");
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->message, "--card updated in src/app/globals.css");
}

TEST_F(AppStateDesignTokensTest, AnEngineFailureKeepsTheDraft)
{
    // The engine's text reaches the save state and the banner unchanged.
    engine->updateDesignTokenReplies.fail(EngineError::apiError("Token not found"));
    update(radiusToken, "0.75rem");
    EXPECT_EQ(saveState(radiusToken.id),
              (NavigationStore::DesignTokenSaveState {.phase = NavigationStore::DesignTokenSaveState::Phase::failed,
                                               .message = "Token not found"}));
    // The draft survives, so the same value can be tried again without typing it.
    EXPECT_EQ(app().navigationStore().designTokenDrafts().at(radiusToken.id), "0.75rem");
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Design Token Update Failed");
    EXPECT_EQ(banner()->message, "Token not found");
    EXPECT_EQ(banner()->action, openInEditor(20));
    // A checkpoint is recorded only for a write that succeeded; otherwise undo would offer a step
    // that never happened.
    EXPECT_TRUE(history().entries().empty());
}

TEST_F(AppStateDesignTokensTest, AnUpdateWhoseCheckpointCannotBeWrittenSaysItCannotBeUndone)
{
    // The engine names a file outside the project: undo must never write it.
    auto result = cardUpdate("#f0f0f0");
    // The first file is still a valid one, yet no entry is recorded at all: a checkpoint covering
    // only part of the update would undo half of it.
    result.changedFiles[1].file = "../elsewhere/layout.tsx";
    engine->updateDesignTokenReplies.answer(result);
    update(cardToken, "#f0f0f0");

    EXPECT_TRUE(history().entries().empty());
    EXPECT_EQ(saveState(cardToken.id), NavigationStore::DesignTokenSaveState {}) << "the token was updated";
    EXPECT_TRUE(app().navigationStore().designTokenDrafts().empty());
    // One call from SetUp and one reload after the write. The files did change, so the manifest
    // must be read again even without a checkpoint.
    EXPECT_EQ(engine->callCount("designSystemManifest"), 2u);
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Design Token Updated");
    EXPECT_EQ(banner()->tone, OperationFeedback::Tone::warning);
    EXPECT_TRUE(banner()->message.starts_with("--card updated in src/app/globals.css:12, but "));
    EXPECT_NE(banner()->message.find("cannot be undone"), std::string::npos);
    EXPECT_NE(banner()->message.find("../elsewhere/layout.tsx"), std::string::npos);
    // With undo ruled out, the banner leads to the place where the value can be changed back by
    // hand.
    EXPECT_EQ(banner()->action, openInEditor(12));
}

TEST_F(AppStateDesignTokensTest, UpdatesRunOneAtATimeBehindTheQueuedEdits)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    engine->applyEditReplies.answer(EditResult {.ok = true});
    selectParagraph();
    app().applyInspectorEdit("text-sm font-bold");
    // The class edit is still waiting, not yet written, when the token updates are asked for.
    ASSERT_EQ(queued(), 1u);

    // Holding the card's write keeps the first update unfinished. The radius reply is ready
    // beforehand, so if the second update were sent early its call would show in the engine's log.
    auto firstWrite = engine->updateDesignTokenReplies.holdNextFor(cardToken.id);
    DesignTokenUpdateResult radiusResult {.tokenId = radiusToken.id, .file = "src/app/globals.css", .line = 20,
                                          .value = "1rem",
                                          .changedFiles = {{.file = "src/app/globals.css",
                                                            .beforeContent = "a\n",
                                                            .afterContent = "b\n"}}};
    engine->updateDesignTokenReplies.answerFor(radiusToken.id, radiusResult);
    update(cardToken, "#f0f0f0");
    update(radiusToken, "1rem");
    // The save reads its snapshots off the main loop.
    runUntil([&] { return engine->callCount("updateDesignToken") > 0; });
    runPendingEvents();

    // The class edit was saved first; the second token waits for the first.
    std::vector<std::string> writes;
    // Other engine calls are left out, so only the order of the two kinds of write is compared.
    for (const auto& operation : engine->operations())
        if (operation == "applyEdit" || operation == "updateDesignToken")
            writes.push_back(operation);
    EXPECT_EQ(writes, (std::vector<std::string> {"applyEdit", "updateDesignToken"}));
    EXPECT_EQ(queued(), 0u);

    // Finishing the first write is what lets the second start, without a further request.
    firstWrite.resolve(cardUpdate("#f0f0f0"));
    runPendingEvents();
    ASSERT_EQ(engine->callsTo("updateDesignToken").size(), 2u);
    EXPECT_EQ(engine->callsTo("updateDesignToken")[1].arguments[0], radiusToken.id);
    std::vector<EditActionKind> kinds;
    for (const auto& entry : history().entries())
        kinds.push_back(entry.action.kind());
    EXPECT_EQ(kinds, (std::vector<EditActionKind> {EditActionKind::classEdit, EditActionKind::designTokenUpdate,
                                                   EditActionKind::designTokenUpdate}));
    // Two entries have the same kind, so the token id tells which came first: the card at index 1,
    // leaving the radius at index 2.
    EXPECT_EQ(history().entries()[1].action.getIf<EditAction::DesignTokenUpdate>()->tokenID, cardToken.id);
}

TEST_F(AppStateDesignTokensTest, AnUpdateAnsweredAfterTheProjectClosedRecordsNothing)
{
    // The reply is held so that the project can close while the write is under way.
    auto write = engine->updateDesignTokenReplies.holdNext();
    update(cardToken, "#f0f0f0");
    ASSERT_EQ(saveState(cardToken.id)->phase, NavigationStore::DesignTokenSaveState::Phase::saving);

    auto close = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close), clock));
    // Closing empties the token state at once and does not wait for the engine's answer.
    EXPECT_TRUE(app().navigationStore().designTokenDrafts().empty());
    EXPECT_TRUE(app().navigationStore().designTokenSaveStates().empty());
    EXPECT_FALSE(app().navigationStore().designSystemManifest());

    // The late answer belongs to a project that is no longer open. Recording it would put a
    // foreign step into the history, and a banner would speak of files the window no longer shows.
    write.resolve(cardUpdate("#f0f0f0"));
    runPendingEvents();
    EXPECT_TRUE(history().entries().empty());
    EXPECT_FALSE(banner());
}

TEST_F(AppStateDesignTokensTest, APromotedColourRevealsTheTokenAndSavesIt)
{
    struct Case {
        std::string tokenID;
        std::string value;
        // No value marks the case that must succeed; otherwise it is the exact banner message.
        std::optional<std::string> failure;
    };
    // Prepared once for the whole loop, since only the last case gets as far as the engine.
    engine->updateDesignTokenReplies.answer(cardUpdate("#101010"));
    for (const auto& c : std::vector<Case> {
             {"missing", "#101010", "Plivar could not find the shared token for this promoted edit."},
             {cardToken.id, " \n", "The promoted token value was empty."},
             {cardToken.id, " #101010 ", std::nullopt},
         }) {
        SCOPED_TRACE(c.tokenID + "|" + c.value);
        // Set again on each pass. A refused promotion must leave this layout alone, while a
        // successful one changes it to all columns to bring the sidebar with the token into view.
        app().windowUIStore().setColumnVisibility(WindowUIStore::ColumnVisibility::doubleColumn);
        app().applyPromotedColorEdit(c.tokenID, c.value);
        if (c.failure) {
            ASSERT_TRUE(banner());
            EXPECT_EQ(banner()->title, "Token Promotion Failed");
            EXPECT_EQ(banner()->message, *c.failure);
            EXPECT_TRUE(app().navigationStore().designTokenDrafts().empty());
            // Nothing is highlighted after a refusal, even in the second case, where the token
            // itself exists and only the value is blank.
            EXPECT_FALSE(app().navigationStore().highlightedDesignTokenID());
            EXPECT_EQ(app().windowUIStore().columnVisibility(), WindowUIStore::ColumnVisibility::doubleColumn);
            continue;
        }
        EXPECT_EQ(app().navigationStore().highlightedDesignTokenID(), cardToken.id);
        EXPECT_EQ(app().windowUIStore().sidebarSection(), SidebarSection::designSystem);
        EXPECT_EQ(app().windowUIStore().columnVisibility(), WindowUIStore::ColumnVisibility::all);
        // Read before any event runs: the trimmed draft and the saving state are set within the
        // call, so the sidebar can show them at once.
        EXPECT_EQ(app().navigationStore().designTokenDrafts().at(cardToken.id), "#101010");
        EXPECT_EQ(saveState(cardToken.id)->phase, NavigationStore::DesignTokenSaveState::Phase::saving);
        runPendingEvents();
        // Exactly one call after three cases shows that neither refusal reached the engine.
        ASSERT_EQ(engine->callsTo("updateDesignToken").size(), 1u);
        EXPECT_EQ(engine->callsTo("updateDesignToken")[0].arguments[1], "#101010");
    }
}

// The project lives in a folder of its own here, so that it can be moved away.
class AppStateProjectFolderGoneTest : public AppStateDesignTokensTest {
protected:
    // Replaces the base SetUp without calling it, because the project must be the site folder and
    // not temp itself, which has to outlive the move. A finished token update leaves one step in
    // the history for the tests to try to undo.
    void SetUp() override
    {
        std::filesystem::create_directories(site + "/src/app");
        session().prepareForProjectOpen(site);
        engine->designSystemManifestReplies.answer(manifestWith({cardToken}, {fontToken, radiusToken}));
        auto load = app().reloadDesignSystemManifest();
        runUntilComplete(std::move(load), clock);
        engine->updateDesignTokenReplies.answer(cardUpdate("#f0f0f0"));
        update(cardToken, "#f0f0f0");
        // A fatal failure in SetUp keeps the test body from running, so each test can rely on
        // having one step to undo.
        ASSERT_EQ(history().cursor(), 1u);
    }

    // Told by the file monitor, without anything else happening.
    bool folderGoneNoticed()
    {
        // Uses real time and not the test clock, since the notice comes from the operating system.
        // The loop is turned without blocking and sleeps 10 ms only when nothing was ready, until
        // the flag is set or 20 seconds have passed.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!session().isProjectFolderGone() && std::chrono::steady_clock::now() < deadline) {
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(10ms);
        }
        return session().isProjectFolderGone();
    }

    void expectFolderGoneBanner()
    {
        // Leaves only this helper when there is no banner, which keeps the dereferences below from
        // running on an empty value.
        ASSERT_TRUE(banner());
        EXPECT_EQ(banner()->title, "Project Folder Missing");
        // Only the beginning is compared; the rest of the wording is left open.
        EXPECT_TRUE(banner()->message.starts_with("The project folder was moved or deleted"));
        EXPECT_EQ(banner()->action,
                  (OperationFeedback::Action {"Close", OperationFeedback::Action::CloseProject {}}));
        EXPECT_EQ(banner()->secondaryAction,
                  (OperationFeedback::Action {"Open Another…", OperationFeedback::Action::OpenAnotherProject {}}));
    }

    const std::string site = temp.filePath("site");
    const std::string moved = temp.filePath("site-moved");
};

TEST_F(AppStateProjectFolderGoneTest, AFolderMovedWhileOpenIsSaidAtOnceAndNothingIsUndoneOrSaved)
{
    // The files live on under the new name, so it is the old path, which the session still uses,
    // that has gone.
    std::filesystem::rename(site, moved);
    ASSERT_TRUE(folderGoneNoticed());
    expectFolderGoneBanner();
    EXPECT_FALSE(engine->connectedPort()) << "the engine is let go";

    app().undo();
    runPendingEvents();
    // The cursor stays at 1: a refused undo must not count the step as taken back, or it could not
    // be undone later.
    EXPECT_EQ(history().cursor(), 1u);
    EXPECT_EQ(engine->callCount("restoreFiles"), 0u);
    EXPECT_TRUE(dialogs->confirmations.empty()) << "nothing to confirm: undo is refused outright";

    // A new edit is refused as well, with the same banner.
    app().windowUIStore().dismissOperationFeedback();
    // The editor target is answered as editable, so the edit is refused because of the folder and
    // not because of the element.
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    selectParagraph();
    app().applyInspectorEdit("text-sm font-bold");
    // Moving the clock on gives a delayed save its chance to run before the engine's calls are
    // counted.
    clock.advance(1s);
    runPendingEvents();
    EXPECT_EQ(engine->callCount("applyEdit"), 0u);
    expectFolderGoneBanner();
    EXPECT_FALSE(std::filesystem::exists(site)) << "nothing made the old path again";

    // The banner's own action closes the project. That takes several turns of the loop, and
    // afterwards the flag must be clear so that it does not carry over to the next project.
    app().performOperationFeedbackAction(*banner()->action);
    runUntil([&] { return !session().projectDir(); }, clock);
    EXPECT_FALSE(session().isProjectFolderGone());
}

TEST_F(AppStateProjectFolderGoneTest, ThePreviewRefusedAfterwardsDoesNotTakeTheFolderBannersPlace)
{
    // The same address as in the failed navigation below, so the failure concerns this project's
    // own preview.
    session().setDevServerURL("http://localhost:3000");
    std::filesystem::remove_all(site);
    ASSERT_TRUE(folderGoneNoticed());
    expectFolderGoneBanner();

    // The page's client reloads it from the server that stopped with the engine.
    app().handleCanvasNavigationDebugEvent(
        "didFailProvisionalNavigation",
        "webViewID=7f url=http://localhost:3000/ error=Could not connect to localhost: Connection refused");
    // The failure arrives after the folder banner is up; a banner about the connection would hide
    // the real cause and its two ways out.
    runPendingEvents();
    expectFolderGoneBanner();
}

TEST_F(AppStateProjectFolderGoneTest, AnUndoWhoseFolderWentWhileTheUserWasAskedWritesNothing)
{
    // The files differ from what the step expects, so the user is asked; the
    // folder is deleted before the answer "Overwrite" comes.
    app().editingStore().setExternalOverwriteConfirmation([this](EditingStore::ExternalChangePrompt) -> Task<bool> {
        // Runs inside the question, after the undo has compared the files and before it would
        // write. The folder was there when the undo began, so it has to be checked again once the
        // answer has come.
        std::filesystem::remove_all(site);
        co_return true;
    });
    app().undo();
    runUntil([&] { return !app().editingStore().isHistoryOperationInProgress(); }, clock);

    // The user's yes is not enough: with the folder gone, no write may be sent.
    EXPECT_EQ(engine->callCount("restoreFiles"), 0u);
    EXPECT_EQ(history().cursor(), 1u) << "the step is not counted as undone";
    // The folder banner already says what happened, so no second error is left to be shown in a
    // dialog.
    EXPECT_FALSE(app().editingStore().editError());
    EXPECT_TRUE(session().isProjectFolderGone());
    expectFolderGoneBanner();
    // Writing the old contents back would have made the path again, leaving a fragment of a
    // project where the user had removed it.
    EXPECT_FALSE(std::filesystem::exists(site));
}

} // namespace
} // namespace plivar
