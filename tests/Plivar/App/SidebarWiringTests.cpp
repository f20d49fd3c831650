// The sidebar's wiring as the application builds it: each tab's action
// reaches the operation that carries it out, with its arguments; and the
// one operation behind the History tab's "Open" and the banners' "Open in
// Editor".

#include "AppStateTestHarness.hpp"
#include "DiagnosticLogFile.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <filesystem>

namespace plivar {
namespace {

using namespace app_state_test;

// The DOM id and the oid of each node differ on purpose: the move check finds the source by its
// oid and the target by its DOM id, so a swapped field would show.
const RuntimeNodeRef section {.domId = "dom-1", .oid = "s1"};
const RuntimeNodeRef paragraph {.domId = "dom-2", .oid = "p1"};

// The newest logged event of `category`; none when there is none.
std::optional<ChaosDiagnosticEvent> lastEvent(const std::string& category)
{
    // Later matches overwrite earlier ones, so the last match in log order is returned. This
    // matters because the table's rows share one log: two of them log "navigation.project-route",
    // and the second must read its own path, not the first row's "/blog/[slug]".
    std::optional<ChaosDiagnosticEvent> found;
    for (auto& event : diagnosticEvents()) {
        if (event.category == category)
            found = std::move(event);
    }
    return found;
}

// A missing event and a missing key both give nullopt, so a check against a string fails cleanly
// in either case. A check that expects nullopt needs a second check on the same event to prove
// that the event exists.
std::optional<std::string> metadata(const std::optional<ChaosDiagnosticEvent>& event, const std::string& key)
{
    if (!event)
        return std::nullopt;
    const auto found = event->metadata.find(key);
    if (found == event->metadata.end())
        return std::nullopt;
    return found->second;
}

class SidebarWiringTest : public AppStateEditingTest {
protected:
    void SetUp() override
    {
        // The app is brought to a loaded preview first: engine ready, a page that can run scripts,
        // and a component tree. There is no real web view, so the fake evaluator alone stands for
        // the page. The wiring is built last, from an app already in that state.
        enterLoadingPreview();
        sendEngineReady();
        app().setCanvasWebView(nullptr, page);
        app().handleBridgeMessage(pageTree());
        runPendingEvents();
        wiring = std::make_unique<SidebarWiring>(buildSidebarWiring(app()));
    }

    void TearDown() override
    {
        // The wiring was built from the app, so it is released before the base fixture takes its
        // own state down.
        wiring.reset();
        AppStateEditingTest::TearDown();
    }

    // Shared with the app, so a test can still script the page's answers after the canvas has been
    // set.
    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    std::unique_ptr<SidebarWiring> wiring;
};

TEST_F(SidebarWiringTest, EveryActionReachesItsOperation)
{
    // One action and its check. The rows run in order on a single app and wiring, so log entries,
    // banners, saved views and queued edits of earlier rows are still there when a later check
    // runs.
    struct Row {
        std::string name;
        std::function<void(SidebarWiring&)> act;
        std::function<void()> check;
    };
    // The path is a pattern. Opened without a location, the pattern itself is what gets logged;
    // the next row passes a concrete location, which is logged in its place.
    const ProjectNavigatorItem route {.id = "route-blog", .title = "Blog", .kind = "dynamicRoute",
                                      .urlPath = "/blog/[slug]", .openable = true};
    const std::vector<Row> rows {
        {"project: open an item",
         [&](SidebarWiring& w) { w.project.onOpenItem(route); },
         [] {
             const auto event = lastEvent("navigation.project-route");
             EXPECT_EQ(metadata(event, "itemID"), "route-blog");
             EXPECT_EQ(metadata(event, "path"), "/blog/[slug]");
         }},
        {"project: open an item at a location",
         [&](SidebarWiring& w) { w.project.onOpenResolvedItem(route, "/blog/hello?draft=1"); },
         [] { EXPECT_EQ(metadata(lastEvent("navigation.project-route"), "path"), "/blog/hello?draft=1"); }},
        {"project: open a saved view",
         [](SidebarWiring& w) { w.project.onOpenSavedView(SavedProjectView {.id = "V1", .relativeURL = "/orders"}); },
         [] { EXPECT_EQ(metadata(lastEvent("navigation.saved-view"), "savedViewID"), "V1"); }},
        {"project: bookmarking the home page makes no view, and the request is still recorded",
         [this](SidebarWiring& w) {
             // This row has to come before the one that bookmarks "/orders?tab=open", because that
             // one leaves a view behind and the list would no longer be empty.
             app().navigationStore().setCurrentPreviewURL(app().projectSessionStore().previewURL("/"));
             w.project.onSaveCurrentView();
         },
         [this] {
             EXPECT_TRUE(lastEvent("navigation.saved-view.create"));
             EXPECT_TRUE(app().navigationStore().savedProjectViews().empty());
         }},
        {"project: bookmark the page shown",
         [this](SidebarWiring& w) {
             app().navigationStore().setCurrentPreviewURL(app().projectSessionStore().previewURL("/orders?tab=open"));
             w.project.onSaveCurrentView();
         },
         [this] {
             EXPECT_TRUE(lastEvent("navigation.saved-view.create"));
             const auto& views = app().navigationStore().savedProjectViews();
             // The assertion leaves only this lambda, which protects front() from an empty list;
             // the loop still goes on to the next row.
             ASSERT_FALSE(views.empty());
             EXPECT_EQ(views.front().relativeURL, "/orders?tab=open");
         }},
        {"project: apply a scenario",
         [](SidebarWiring& w) {
             // A scenario with incomplete configuration is not applied. Its own reason becomes the
             // banner's message.
             w.project.onApplyScenario(ScenarioDefinition {.id = "empty",
                                                           .availability = ScenarioAvailability::incompleteConfiguration,
                                                           .reason = "Needs a seed"});
         },
         [this] {
             ASSERT_TRUE(app().windowUIStore().operationFeedback());
             EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Scenario Not Ready");
             EXPECT_EQ(app().windowUIStore().operationFeedback()->message, "Needs a seed");
         }},
        {"project: open a saved scenario preset",
         [](SidebarWiring& w) { w.project.onOpenSavedScenarioPreset(SavedScenarioPreset {.baseScenarioID = "x"}); },
         [this] {
             ASSERT_TRUE(app().windowUIStore().operationFeedback());
             // The title differs from the previous row's "Scenario Not Ready", so a banner left
             // over from that row cannot satisfy this check.
             EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Scenario Missing");
         }},
        {"components: select a node",
         [](SidebarWiring& w) { w.components.onSelectNode("dom-2"); },
         [] { EXPECT_EQ(metadata(lastEvent("selection.tree"), "domId"), "dom-2"); }},
        {"components: move a node",
         [](SidebarWiring& w) { w.components.onMoveNode(paragraph, section, std::nullopt); },
         [this] {
             const auto event = lastEvent("component-tree.move.requested");
             EXPECT_EQ(metadata(event, "sourceOid"), "p1");
             EXPECT_EQ(metadata(event, "targetParentDomId"), "dom-1");
             // The action was given no sibling to insert before, so the key is left out of the
             // event altogether. The checks above already prove that the event is there.
             EXPECT_EQ(metadata(event, "insertBeforeDomId"), std::nullopt);
             EXPECT_TRUE(metadata(event, "traceId").value_or("").starts_with("move-"));
             EXPECT_FALSE(app().editingStore().moveLatencyStore().hasTrace(*metadata(event, "traceId")))
                 << "no client timestamp, so no trace begins at the request";
         }},
        {"components: insert a container",
         [](SidebarWiring& w) { w.components.onInsert("div", section); },
         [this] {
             const auto& pending = app().editingStore().actionQueue().pending();
             ASSERT_FALSE(pending.empty());
             // The queued edit names its parent by oid, "s1", and not by DOM id. Only the newest
             // entry is compared, since the queue is shared by the rows.
             EXPECT_EQ(pending.back(), EditAction(EditAction::Insert {"div", "s1", std::nullopt, std::nullopt}));
         }},
        {"design system: update a token stored through the tab's store",
         [](SidebarWiring& w) {
             // The token passed to the action still carries the old value "#000000"; the new one
             // exists only as a draft in the store. Logging "#111111" shows that the update reads
             // the draft from the same store the tab writes to.
             const DesignToken token {.id = "primary", .name = "--primary", .value = "#000000", .editable = true};
             w.designSystem.navigationStore.setDesignTokenDraft("#111111", token);
             w.designSystem.onUpdateToken(token);
         },
         [] { EXPECT_EQ(metadata(lastEvent("design-token.update.requested"), "value"), "#111111"); }},
        {"history: undo", [](SidebarWiring& w) { w.history.onUndo(); },
         [] { EXPECT_TRUE(lastEvent("history.undo.requested")); }},
        {"history: redo", [](SidebarWiring& w) { w.history.onRedo(); },
         [] { EXPECT_TRUE(lastEvent("history.redo.requested")); }},
    };
    // Set before the loop, since both operations ask the engine while their row runs. The token
    // update fails and the move is disallowed, yet both checks hold because they look at the
    // logged request.
    engine->updateDesignTokenReplies.fail(EngineError::apiError("refused"));
    engine->preflightMoveElementReplies.answer(MovePreflightResult {.allowed = false});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.act(*wiring);
        // Lets work queued by the action run before its result is read.
        runPendingEvents();
        row.check();
    }
}

TEST_F(SidebarWiringTest, AJumpGoesStraightToTheEditingStore)
{
    // Two inserts put the cursor at 2, so a jump to 1 has exactly one step to undo, and one
    // scripted page answer is enough.
    wiring->components.onInsert("div", section);
    wiring->components.onInsert("div", paragraph);
    ASSERT_EQ(app().editingStore().sessionHistory().cursor(), 2u);
    // The page takes back its own placeholder.
    page->answerValue("JSON.stringify(" + CanvasCommand::undo().script() + ")",
                      nlohmann::json(std::string(R"({"success":true,"type":"insert"})")));
    wiring->history.onJumpToCursor(1);
    // Checked before any event is run: the jump has to start within the call itself. The wait
    // below then lets it finish.
    EXPECT_TRUE(app().editingStore().isHistoryOperationInProgress());
    runUntil([this] { return !app().editingStore().isHistoryOperationInProgress(); }, clock);
    EXPECT_EQ(app().editingStore().sessionHistory().cursor(), 1u);
}

TEST_F(SidebarWiringTest, TheGoogleFontsCatalogueComesFromTheEngineAndSoDoItsErrors)
{
    const DesignToken token {.id = "font-sans", .name = "--font-sans", .kind = DesignTokenKind::fontFamily};
    // The reply is keyed by the token's id, so receiving "Inter" also shows that the action passed
    // the right token on.
    engine->googleFontCatalogReplies.answerFor("font-sans", GoogleFontCatalog {.tokenId = "font-sans",
                                                                                .currentValue = "Inter"});
    auto loading = wiring->designSystem.onLoadGoogleFontCatalog(token);
    EXPECT_EQ(runUntilComplete(std::move(loading)).currentValue, "Inter");

    engine->googleFontCatalogReplies.failNext(EngineError::apiError("Google Fonts is unreachable"));
    auto failing = wiring->designSystem.onLoadGoogleFontCatalog(token);
    // Caught by hand so that the message can be compared. The line after the call is reached only
    // if nothing was thrown.
    try {
        runUntilComplete(std::move(failing));
        ADD_FAILURE() << "the error was swallowed";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.message(), "Google Fonts is unreachable");
    }
}

// -- Opening a project file in the editor --------------------------------------------------

class OpenProjectFileTest : public AppStateTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(project.filePath("src/app"));
        // A path through this link looks as if it lies in the project but resolves to another
        // directory.
        std::filesystem::create_directory_symlink(elsewhere.path(), project.filePath("escape"));
        // Records each request as "file:line:column", so one string comparison covers all three
        // arguments.
        app().setEditorOpener([this](const std::string& file, std::int64_t line, std::int64_t column) {
            opened.push_back(file + ":" + std::to_string(line) + ":" + std::to_string(column));
        });
    }

    TempDirectory project;
    TempDirectory elsewhere;
    // Opened paths are reported in resolved form, so the expected ones start from the canonical
    // root. It must stay declared after the project directory, which has to exist first.
    std::string root = std::filesystem::canonical(project.path()).string();
    std::vector<std::string> opened;
};

TEST_F(OpenProjectFileTest, OpensOnlyFilesInsideTheOpenProject)
{
    EXPECT_FALSE(app().openProjectFile("src/app/page.tsx", 3, 1)) << "no project folder";

    session().prepareForProjectOpen(project.path());
    struct Case {
        std::string path;
        std::int64_t line;
        std::optional<std::string> opened;
    };
    const std::vector<Case> cases {
        {"src/app/page.tsx", 12, root + "/src/app/page.tsx:12:1"},
        {project.filePath("src/app/page.tsx"), 0, root + "/src/app/page.tsx:1:1"},
        {"../page.tsx", 3, std::nullopt},
        {"/etc/passwd", 3, std::nullopt},
        {"escape/page.tsx", 3, std::nullopt},
        {"", 3, std::nullopt},
    };
    for (const auto& entry : cases) {
        opened.clear();
        // The return value and the opener have to agree: a refused path returns false and leaves
        // the cleared list empty.
        EXPECT_EQ(app().openProjectFile(entry.path, entry.line, 1), entry.opened.has_value()) << entry.path;
        EXPECT_EQ(opened, entry.opened ? std::vector<std::string> {*entry.opened} : std::vector<std::string> {})
            << entry.path;
    }
}

TEST_F(OpenProjectFileTest, TheBannersOpenInEditorIsConfinedTheSameWay)
{
    session().prepareForProjectOpen(project.path());
    using OpenFile = OperationFeedback::Action::OpenFile;
    // The refused file goes first. A list holding just the second one shows that the first opened
    // nothing and did not block what followed.
    app().performOperationFeedbackAction(OperationFeedback::Action {.kind = OpenFile {"escape/page.tsx", 4, 2}});
    app().performOperationFeedbackAction(OperationFeedback::Action {.kind = OpenFile {"src/app/page.tsx", 4, 2}});
    EXPECT_EQ(opened, (std::vector<std::string> {root + "/src/app/page.tsx:4:2"}));
}

} // namespace
} // namespace plivar
