#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/EngineError.hpp"

#include <algorithm>
#include <regex>

namespace plivar {
namespace {

using namespace app_state_test;
using namespace std::chrono_literals;

// One file holds a section with a paragraph and a span (its path written
// with a leading "./"); a card of another file sits beside it.
BridgeMessage twoFileTree()
{
    DomTreeNode paragraph {.domId = "dom-2", .oid = "p1", .tag = "p", .file = "src/app/page.tsx", .line = 7, .col = 9};
    DomTreeNode span {.domId = "dom-4", .oid = "p2", .tag = "span", .file = "./src/app/page.tsx", .line = 8, .col = 9};
    DomTreeNode section {.domId = "dom-1", .oid = "s1", .tag = "section", .file = "src/app/page.tsx", .line = 6,
                         .col = 7, .children = {paragraph, span}};
    DomTreeNode card {.domId = "dom-3", .oid = "c1", .tag = "div", .file = "src/components/card.tsx", .line = 3,
                      .col = 5};
    BridgeMessage message;
    message.type = "domTree";
    message.tree = std::vector<DomTreeNode> {section, card};
    return message;
}

const RuntimeNodeRef section {.domId = "dom-1", .oid = "s1"};
const RuntimeNodeRef paragraph {.domId = "dom-2", .oid = "p1"};
const RuntimeNodeRef card {.domId = "dom-3", .oid = "c1"};
const RuntimeNodeRef span {.domId = "dom-4", .oid = "p2"};

class AppStateMovesTest : public AppStateEditingTest {
protected:
    void SetUp() override
    {
        app().setCanvasWebView(nullptr, page);
        app().handleBridgeMessage(twoFileTree());
        signalConnection = app().treeState().changed.connect([this] {
            const auto& signal = app().treeState().automationMoveSignal();
            if (signal.sequence > 0 && (signals.empty() || signals.back().sequence != signal.sequence))
                signals.push_back(signal);
        });
    }

    void TearDown() override
    {
        signalConnection.disconnect();
        AppStateEditingTest::TearDown();
    }

    void setKind(const std::string& oid, const std::string& kind)
    {
        app().treeState().updateTemplateScopeSummaries({TemplateScopeSummary {.oid = oid, .kind = kind}});
    }

    // A drag in the page: the canvas already shows the move.
    void dragInPage(const RuntimeNodeRef& source, const RuntimeNodeRef& target)
    {
        auto message = elementMessage("actionApplied", source.domId, source.oid);
        message.actionType = "move";
        message.targetParentDomId = target.domId;
        message.targetParentOid = target.oid;
        message.traceId = "move-page";
        message.clientTimestampMs = 1700000000000.0;
        app().handleBridgeMessage(message);
        runPendingEvents();
    }

    // A drop in the page naming its elements with the versions of their
    // files, as the runtime posts it.
    static BridgeMessage versionedDrop(const RuntimeNodeRef& source, const RuntimeNodeRef& parent,
                                       const RuntimeNodeRef& before, const std::string& traceId)
    {
        auto message = elementMessage("actionApplied", source.domId, source.oid);
        message.actionType = "move";
        message.targetParentDomId = parent.domId;
        message.targetParentOid = parent.oid;
        message.insertBeforeDomId = before.domId;
        message.insertBeforeOid = before.oid;
        message.origins = std::vector<RuntimeNodeRef> {source, parent, before};
        message.traceId = traceId;
        return message;
    }

    void moveFromTree(const RuntimeNodeRef& source, const RuntimeNodeRef& target,
                      std::optional<std::string> traceId = "move-tree")
    {
        app().handleMoveRequest(source, target, std::nullopt, traceId, std::nullopt, false);
        runPendingEvents();
    }

    std::vector<std::string> phases() const
    {
        std::vector<std::string> names;
        for (const auto& signal : signals)
            names.push_back(signal.phase);
        return names;
    }

    // Whether the page was told to take back the preview of the drag in the
    // page (that one alone), then asked for its tree.
    bool canvasMoveAborted() const
    {
        const auto scripts = page->scripts();
        const auto abort =
            std::find(scripts.begin(), scripts.end(), CanvasCommand::abortOptimisticMove("move-page").script());
        return abort != scripts.end()
            && std::find(abort, scripts.end(), CanvasCommand::getDomTree().script()) != scripts.end();
    }

    bool copyRequested() const
    {
        const auto scripts = page->scripts();
        return std::any_of(scripts.begin(), scripts.end(),
                           [](const std::string& script) { return script.find("copyElement(") != std::string::npos; });
    }

    const std::optional<OperationFeedback>& banner() { return app().windowUIStore().operationFeedback(); }

    std::shared_ptr<FakeCanvasScriptEvaluator> page = std::make_shared<FakeCanvasScriptEvaluator>();
    std::vector<ComponentTreeAutomationMoveSignal> signals;
    sigc::connection signalConnection;
};

TEST_F(AppStateMovesTest, OnlyAMoveOfASingularElementWithinItsFileSkipsThePreflight)
{
    struct Case {
        const char* name;
        std::optional<std::string> treeKind;
        bool sourceSelected; // the inspector's template context says "singular"
        RuntimeNodeRef target;
        bool preflighted;
        // Placed before the span, which the tree knows as this kind.
        std::optional<std::optional<std::string>> beforeKind = std::nullopt;
    };
    const std::vector<Case> cases {
        {"singular within its file", "singular", false, section, false},
        {"singular, before a singular sibling", "singular", false, section, false, "singular"},
        {"singular, before an item of a list", "singular", false, section, true, "repeated"},
        {"singular, before a sibling of no known kind", "singular", false, section, false, std::optional<std::string>()},
        {"singular into another file", "singular", false, card, true},
        {"singular, the same file written another way", "singular", false, span, false},
        {"singular, target missing from the tree", "singular", false, RuntimeNodeRef {"dom-9", "zz"}, false},
        {"repeated", "repeated", false, section, true},
        {"no kind, not selected", std::nullopt, false, section, true},
        {"no kind, selected", std::nullopt, true, section, false},
    };
    engine->resolveTemplateContextReplies.answer(TemplateContext {.oid = "any", .scope = {.kind = "singular"}});
    engine->preflightMoveElementReplies.answer(MovePreflightResult {.allowed = true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        appState.reset();
        runPendingEvents();
        engine->clearCalls();
        signals.clear();
        SetUp();
        if (c.treeKind)
            setKind("p1", *c.treeKind);
        if (c.beforeKind && *c.beforeKind)
            setKind("p2", **c.beforeKind);
        app().handleBridgeMessage(elementMessage("elementSelected", c.sourceSelected ? "dom-2" : "dom-1",
                                                 c.sourceSelected ? "p1" : "s1"));
        runPendingEvents();

        const auto before = c.beforeKind ? std::optional(span) : std::nullopt;
        app().handleMoveRequest(paragraph, c.target, before, "move-tree", std::nullopt, false);
        runPendingEvents();
        EXPECT_EQ(engine->callCount("preflightMoveElement"), c.preflighted ? 1u : 0u);
        ASSERT_FALSE(signals.empty());
        EXPECT_EQ(signals.front().phase, "requested");
        EXPECT_EQ(signals.front().detail, c.preflighted ? "preflighted" : "singular");
        EXPECT_EQ(signals.front().sourceDomId, "dom-2");
        EXPECT_EQ(signals.front().targetParentDomId, c.target.domId);
        EXPECT_EQ(signals.front().insertBeforeDomId, c.beforeKind ? std::optional<std::string>("dom-4") : std::nullopt);
    }
}

TEST_F(AppStateMovesTest, AnAppliedMoveIsQueuedAndSignalledUnderOneTraceId)
{
    setKind("p1", "singular");
    moveFromTree(paragraph, section, std::nullopt);

    ASSERT_EQ(phases(), (std::vector<std::string> {"requested", "succeeded"}));
    const auto traceId = signals.front().traceId.value_or("");
    EXPECT_TRUE(std::regex_match(traceId, std::regex("move-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << traceId;
    EXPECT_EQ(signals.back().traceId, traceId);
    EXPECT_EQ(signals.back().detail, "singular");
    ASSERT_EQ(queued(), 1u);
    const auto* move = app().editingStore().actionQueue().pending().front().getIf<EditAction::Move>();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->traceId, traceId);
    EXPECT_EQ(move->elementOid, "p1");
    EXPECT_EQ(move->targetParentOid, "s1");
    // Moved from the component tree: the page is asked to show it.
    const auto scripts = page->scripts();
    EXPECT_EQ(std::count(scripts.begin(), scripts.end(),
                         CanvasCommand::startOptimisticMove("dom-2", "dom-1", std::nullopt, traceId).script()),
              1);

    // After the preflight the same way, with the insert-before node.
    signals.clear();
    engine->preflightMoveElementReplies.answer(MovePreflightResult {.allowed = true});
    app().handleMoveRequest(paragraph, card, span, "move-given", std::nullopt, false);
    runPendingEvents();
    ASSERT_EQ(phases(), (std::vector<std::string> {"requested", "succeeded"}));
    EXPECT_EQ(signals.back().detail, "preflighted");
    EXPECT_EQ(signals.back().traceId, "move-given");
    EXPECT_EQ(signals.back().insertBeforeDomId, "dom-4");
    ASSERT_EQ(engine->callsTo("preflightMoveElement").size(), 1u);
    EXPECT_EQ(engine->callsTo("preflightMoveElement")[0].arguments, (std::vector<std::string> {"p1", "c1", "p2"}));
    EXPECT_EQ(queued(), 2u);
}

// A reorder the page renders by rewriting its elements in place: the moved
// element keeps its id and takes the oid of its new place, and the element
// of its old oid is the neighbour. The selection stays on the moved one,
// whether the component tree or a drag in the page moved it, and also when
// the page's update comes after the move settled (the page sends the
// rewritten tree under the move's trace id then).
TEST_F(AppStateMovesTest, TheSelectionFollowsTheMovedElementNotItsOldPlace)
{
    const std::string here = "http://localhost:3000/";
    const auto sectionWith = [&](DomTreeNode first, DomTreeNode second, std::optional<std::string> traceId) {
        auto message = twoFileTree();
        message.pageURL = here;
        message.traceId = std::move(traceId);
        message.tree->front().children = {std::move(first), std::move(second)};
        return message;
    };
    const DomTreeNode p {.domId = "dom-2", .oid = "p1", .tag = "p", .file = "src/app/page.tsx", .line = 7, .col = 9};
    const DomTreeNode s {.domId = "dom-4", .oid = "p2", .tag = "span", .file = "src/app/page.tsx", .line = 8, .col = 9};
    const std::pair<std::function<void()>, bool> moves[] = {
        {[&] { moveFromTree(span, section); }, false},
        {[&] { dragInPage(span, section); }, false},
        {[&] { dragInPage(span, section); }, true},
    };
    for (const auto& [move, updateAfterSettle] : moves) {
        app().handleBridgeMessage(sectionWith(p, s, std::nullopt));
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-4", "p2"));
        setKind("p2", "singular");
        runPendingEvents();
        ASSERT_EQ(app().selectionStore().selectedDomId(), "dom-4");
        move();
        ASSERT_EQ(app().treeState().pendingMoveCount(), 1u);
        page->clearEvaluations();

        if (updateAfterSettle) {
            app().handleBridgeMessage(sectionWith(p, s, "move-tree"));
            runPendingEvents();
            ASSERT_EQ(app().treeState().pendingMoveCount(), 0u);
            ASSERT_EQ(app().selectionStore().selectedOid(), "p2");
        }

        // The span now stands first: its place's oid is "p1", the paragraph's "p2".
        auto moved = s;
        moved.oid = "p1";
        auto neighbour = p;
        neighbour.oid = "p2";
        app().handleBridgeMessage(sectionWith(moved, neighbour, "move-tree"));
        runPendingEvents();
        EXPECT_EQ(app().selectionStore().selectedDomId(), "dom-4");
        const auto scripts = page->scripts();
        EXPECT_NE(std::find(scripts.begin(), scripts.end(), CanvasCommand::selectElement("dom-4").script()),
                  scripts.end());
        // The page's answer brings the new oid.
        auto answer = elementMessage("elementSelected", "dom-4", "p1");
        answer.tagName = "span";
        app().handleBridgeMessage(answer);
        runPendingEvents();
        EXPECT_EQ(app().selectionStore().selectedOid(), "p1");
    }
}

// What the user sees of each outcome, and that a page drag that is not
// applied is taken back in the page.
TEST_F(AppStateMovesTest, AMoveThatIsNotAppliedIsTakenBackInThePage)
{
    struct Case {
        const char* name;
        // Scripts the engine and the dialogs; none: the section is singular.
        std::function<void(FakeEngineService&, FakeDialogPresenter&)> script;
        RuntimeNodeRef source;
        RuntimeNodeRef target;
        bool fromPage;
        std::vector<std::string> phases;
        bool aborted;
        std::optional<std::size_t> queued; // none: not the point here
        std::optional<std::string> bannerTitle;
        std::optional<std::string> confirmation;
        std::optional<std::string> presentedError;
        bool copied = false;
    };
    const MovePreflightResult refused {.allowed = false, .fallbackRecommendation = "none",
                                       .reason = "Cannot move across layouts."};
    MovePreflightResult copyInstead = refused;
    copyInstead.fallbackRecommendation = "copy";
    const std::vector<Case> cases {
        {"allowed", [](auto& e, auto&) { e.preflightMoveElementReplies.answer(MovePreflightResult {.allowed = true}); },
         paragraph, card, true, {"requested", "succeeded"}, false, 1u, std::nullopt, std::nullopt, std::nullopt},
        {"allowed, the tree refuses", [](auto& e, auto&) { e.preflightMoveElementReplies.answer(MovePreflightResult {.allowed = true}); },
         section, paragraph, true, {"requested"}, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"singular, the tree refuses", nullptr, section, paragraph, true, {"requested"}, true, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"refused", [&](auto& e, auto&) { e.preflightMoveElementReplies.answer(refused); }, paragraph, card, true,
         {"requested", "blocked"}, true, 0u, "Move Blocked", std::nullopt, std::nullopt},
        {"refused, from the component tree", [&](auto& e, auto&) { e.preflightMoveElementReplies.answer(refused); },
         paragraph, card, false, {"requested", "blocked"}, false, 0u, "Move Blocked", std::nullopt, std::nullopt},
        {"copy offered, cancelled", [&](auto& e, auto& d) { e.preflightMoveElementReplies.answer(copyInstead); d.confirmAnswers.push_back(false); },
         paragraph, card, true, {"requested", "blocked"}, true, 0u, std::nullopt, "Move Would Lose Context",
         std::nullopt},
        {"copy offered, copied", [&](auto& e, auto& d) { e.preflightMoveElementReplies.answer(copyInstead); d.confirmAnswers.push_back(true); },
         paragraph, card, true, {"requested", "blocked"}, true, std::nullopt, std::nullopt,
         "Move Would Lose Context", std::nullopt, true},
        {"preflight fails", [](auto& e, auto&) { e.preflightMoveElementReplies.fail(EngineError::apiError("Move preflight failed (HTTP 500)")); },
         paragraph, card, true, {"requested", "failed"}, true, 0u, std::nullopt, std::nullopt,
         "Move preflight failed (HTTP 500)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        appState.reset();
        runPendingEvents();
        engine->preflightMoveElementReplies.reset();
        engine->clearCalls();
        dialogs = std::make_shared<FakeDialogPresenter>();
        page = std::make_shared<FakeCanvasScriptEvaluator>();
        signals.clear();
        SetUp();
        if (c.script)
            c.script(*engine, *dialogs);
        else
            setKind("s1", "singular");

        if (c.fromPage)
            dragInPage(c.source, c.target);
        else
            moveFromTree(c.source, c.target);

        EXPECT_EQ(phases(), c.phases);
        EXPECT_EQ(canvasMoveAborted(), c.aborted);
        if (c.queued) {
            EXPECT_EQ(queued(), *c.queued);
        }
        EXPECT_EQ(banner() ? std::optional<std::string>(banner()->title) : std::nullopt, c.bannerTitle);
        EXPECT_EQ(dialogs->confirmations.empty() ? std::nullopt
                                                 : std::optional<std::string>(dialogs->confirmations.back().title),
                  c.confirmation);
        if (c.confirmation) {
            EXPECT_EQ(dialogs->confirmations.back().confirmLabel, "Copy Instead");
        }
        EXPECT_EQ(dialogs->presentedErrors.empty() ? std::nullopt
                                                   : std::optional<std::string>(dialogs->presentedErrors.back()),
                  c.presentedError);
        EXPECT_EQ(copyRequested(), c.copied);
        if (c.phases.size() == 2 && c.phases[1] != "succeeded") {
            EXPECT_FALSE(app().editingStore().moveLatencyStore().hasTrace(signals.back().traceId.value_or("")));
        }
        if (c.bannerTitle) {
            EXPECT_EQ(signals.back().detail, "Cannot move across layouts.");
            clock.advance(4999ms);
            EXPECT_TRUE(banner());
            clock.advance(1ms);
            runPendingEvents();
            EXPECT_FALSE(banner());
        }
    }
}

// An ordinary element dropped among the items of a list the code renders
// from data: the place exists only in the page, so the drop is asked about
// before anything is queued, and the refusal is a notice in the window in
// the designer's words, not an error window with the engine's sentence.
TEST_F(AppStateMovesTest, AnElementDroppedAmongTheItemsOfAListIsRefusedWithANotice)
{
    setKind("p1", "singular");
    setKind("p2", "repeated");
    engine->preflightMoveElementReplies.answer(MovePreflightResult {
        .allowed = false,
        .fallbackRecommendation = "none",
        .reason = "Nothing can be placed among repeated-template runtime instances: <article> at "
                  "src/app/page.tsx:84:12 is what a .map(...) callback returns; place <p> at src/app/page.tsx:7:9 "
                  "outside the list or edit the callback in the source instead."});
    app().handleBridgeMessage(versionedDrop(paragraph, section, span, "move-page"));
    runPendingEvents();

    EXPECT_EQ(engine->callCount("preflightMoveElement"), 1u);
    EXPECT_EQ(phases(), (std::vector<std::string> {"requested", "blocked"}));
    EXPECT_EQ(queued(), 0u);
    EXPECT_TRUE(canvasMoveAborted());
    EXPECT_TRUE(dialogs->presentedErrors.empty());
    EXPECT_FALSE(app().editingStore().editError());
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Move Blocked");
    EXPECT_EQ(banner()->message, "These items come from a list in the code, so nothing can be placed between them. "
                                 "Drop the element outside the list instead.");
}

// A drop whose elements changed under the drag names ids the page never
// reported: nothing is written, the page takes its preview back, and the
// user hears that the move was not saved instead of nothing happening.
TEST_F(AppStateMovesTest, ADropNamingElementsThePageNeverReportedIsTakenBackAndExplained)
{
    const std::vector<std::pair<const char*, std::pair<RuntimeNodeRef, RuntimeNodeRef>>> cases {
        {"an unknown source", {RuntimeNodeRef {.domId = "dom-9", .oid = "p1"}, card}},
        {"an unknown target", {paragraph, RuntimeNodeRef {.domId = "dom-3", .oid = "c9"}}},
    };
    for (const auto& [name, move] : cases) {
        SCOPED_TRACE(name);
        appState.reset();
        runPendingEvents();
        page = std::make_shared<FakeCanvasScriptEvaluator>();
        signals.clear();
        SetUp();
        setKind("p1", "singular");

        dragInPage(move.first, move.second);
        EXPECT_TRUE(phases().empty());
        EXPECT_TRUE(canvasMoveAborted());
        EXPECT_EQ(queued(), 0u);
        ASSERT_TRUE(banner());
        EXPECT_EQ(banner()->title, "Move Not Saved");
    }
}

// A drop made before the page showed the moves written before it: the page
// names each element by the oid and file version it shows, which the tree
// may since give to another element or no longer have. The move is queued
// at once under those oids with their versions (the engine carries them to
// the file as it is), not refused; without a version it still is.
TEST_F(AppStateMovesTest, ADropNamingItsOidsVersionsIsQueuedWithThemWhateverTheTreeShowsNow)
{
    setKind("p0", "singular");
    auto message = versionedDrop({.domId = "dom-2", .oid = "p0", .file = "src/app/page.tsx", .version = "v1"},
                                 {.domId = "dom-1", .oid = "s1", .file = "src/app/page.tsx", .version = "v1"},
                                 {.domId = "dom-4", .oid = "p9", .file = "src/app/page.tsx", .version = "v1"},
                                 "move-page");
    app().handleBridgeMessage(message);
    runPendingEvents();

    EXPECT_FALSE(banner() && banner()->title == "Move Not Saved");
    ASSERT_EQ(queued(), 1u);
    // The page shows what will be written: its preview stays, though the
    // host's tree does not hold the elements yet.
    EXPECT_FALSE(canvasMoveAborted());
    EXPECT_EQ(phases(), (std::vector<std::string> {"requested", "succeeded"}));
    const auto* move = app().editingStore().actionQueue().pending().front().getIf<EditAction::Move>();
    ASSERT_TRUE(move);
    EXPECT_EQ(move->elementOid, "p0");
    EXPECT_EQ(move->insertBeforeOid, "p9");
    ASSERT_EQ(move->origins.size(), 3u);
    for (const auto& origin : move->origins)
        EXPECT_EQ(origin.version, "v1") << origin.oid;

    // Without versions, oids the tree does not hold are still refused.
    message.origins.reset();
    message.traceId = "move-page-2";
    app().handleBridgeMessage(message);
    runPendingEvents();
    EXPECT_EQ(queued(), 1u);
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->title, "Move Not Saved");
}

// A drop while the page shows two versions at once: the moved card's
// stand-in and the card rendered anew in its old place carry one oid, each
// from its own version; while the page updates during the drag, the grabbed
// card and the card it goes before can even share a DOM id. Each part of the
// move keeps the version of the element the page named for it: by its part
// when the page says it, else by its DOM id.
TEST_F(AppStateMovesTest, TwoElementsNamedByOneOidKeepTheirOwnVersions)
{
    struct Case {
        const char* name;
        std::string sourceDomId;
        std::optional<std::string> sourceRole;
        std::optional<std::string> beforeRole;
    };
    for (const auto& testCase : {Case {"a stand-in with its own DOM id", "dom-clone", std::nullopt, std::nullopt},
                                 Case {"one DOM id, each part named", "dom-7", "element", "insertBefore"}}) {
        SCOPED_TRACE(testCase.name);
        app().editingStore().discardUnsavedEdits();
        setKind("k2", "singular");
        app().handleBridgeMessage(versionedDrop(
            {.domId = testCase.sourceDomId, .oid = "k2", .file = "src/app/page.tsx", .version = "v1",
             .role = testCase.sourceRole},
            {.domId = "dom-1", .oid = "grid", .file = "src/app/page.tsx", .version = "v2", .role = "targetParent"},
            {.domId = "dom-7", .oid = "k2", .file = "src/app/page.tsx", .version = "v2", .role = testCase.beforeRole},
            std::string("move-mixed-") + testCase.sourceDomId));
        runPendingEvents();

        ASSERT_EQ(queued(), 1u);
        const auto* move = app().editingStore().actionQueue().pending().front().getIf<EditAction::Move>();
        ASSERT_TRUE(move);
        ASSERT_EQ(move->origins.size(), 3u);
        EXPECT_EQ(move->origins[0].domId, testCase.sourceDomId);
        EXPECT_EQ(move->origins[0].version, "v1");
        EXPECT_EQ(move->origins[1].version, "v2");
        EXPECT_EQ(move->origins[2].domId, "dom-7");
        EXPECT_EQ(move->origins[2].version, "v2");
    }
}

TEST_F(AppStateMovesTest, ARefusalIsExplainedInTheUsersTerms)
{
    struct Case {
        const char* name;
        MovePreflightResult result;
        std::string shown;
    };
    const std::vector<Case> cases {
        {"unresolvable locals, whatever the reason",
         {.fallbackRecommendation = "copy", .reason = "Blocked by module directives.",
          .unresolvableLocals = {"formatPrice", "theme"}},
         "This move depends on local references that do not travel safely across files: formatPrice, theme. Copy it "
         "instead if you only need the rendered structure."},
        {"no reason, copy", {.fallbackRecommendation = "copy"},
         "This move cannot be written safely, but Plivar can copy the rendered structure instead."},
        {"no reason, nothing to offer", {.fallbackRecommendation = "none"},
         "This move is outside Plivar\u2019s current safe cross-file support boundary."},
        {"an item of a list the code renders",
         {.fallbackRecommendation = "none",
          .reason = "Repeated-template runtime instances cannot be moved structurally: <article> at "
                    "src/app/page.tsx:84:12 is what a .map(...) callback returns; move the list or edit the callback "
                    "in the source instead."},
         "These items come from a list in the code, so one of them cannot be moved on its own. Change the order of "
         "the list in the code instead."},
        {"module boundary", {.fallbackRecommendation = "none", .reason = "The files have different module directives"},
         "This move crosses incompatible client/server module boundaries. Keep the move within the same boundary or "
         "copy the rendered structure instead."},
        {"outside the project", {.fallbackRecommendation = "none", .reason = "Target is outside the local project root."},
         "Cross-file moves are only supported inside the current local project."},
        {"letter case counts", {.fallbackRecommendation = "none", .reason = "Different Module Directives"},
         "Different Module Directives"},
        {"any other reason", {.fallbackRecommendation = "none", .reason = "The target is a void element."},
         "The target is a void element."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->preflightMoveElementReplies.answerNext(c.result);
        dialogs->confirmations.clear();
        app().windowUIStore().dismissOperationFeedback();
        moveFromTree(paragraph, card);
        const auto shown = c.result.fallbackRecommendation == "copy"
            ? (dialogs->confirmations.empty() ? std::string() : dialogs->confirmations.back().message)
            : (banner() ? banner()->message : std::string());
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(AppStateMovesTest, APreflightAnsweredAfterTheProjectClosedChangesNothing)
{
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    auto preflight = engine->preflightMoveElementReplies.holdNext();
    dragInPage(paragraph, card);
    ASSERT_EQ(phases(), (std::vector<std::string> {"requested"}));

    auto close = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close), clock));
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    app().handleBridgeMessage(twoFileTree());
    preflight.resolve(MovePreflightResult {.allowed = false, .fallbackRecommendation = "none", .reason = "No."});
    runPendingEvents();

    EXPECT_EQ(phases(), (std::vector<std::string> {"requested"}));
    EXPECT_FALSE(banner());
    EXPECT_FALSE(canvasMoveAborted()) << "the new session's page is not the one that showed the drag";
    EXPECT_EQ(queued(), 0u);
}

} // namespace
} // namespace plivar
