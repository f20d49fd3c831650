/*
 * Checks how SelectionStore keeps the selected element, its source position and the scope that
 * edits go to, by driving it against a scripted engine. A test scripts replies, calls the store,
 * and then calls runPendingEvents() so that the replies arrive; what is asserted before that call
 * is the synchronous part of the behaviour, what follows it the asynchronous part. Results are
 * read from three places: the store and its inspector snapshot, the calls recorded by the fake
 * engine, and a count of the store's changed signal. Replies have to be scripted before the call
 * that triggers the lookup, and counters cleared after any setup that moves them.
 */
#include "Plivar/Stores/SelectionStore.hpp"

#include "Fakes/FakeEngineService.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/RecordedEvents.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace plivar {
namespace {

IndexEntry entry(std::string file, std::int64_t line, std::int64_t col, std::string component)
{
    return IndexEntry {std::move(file), line, col, std::move(component)};
}

// symbolName is fixed to "Card", which is why the definition targets expected below carry "Card"
// as their component. The position and the root oid are optional so that a test can drop one at a
// time.
TemplateDefinition definition(std::string kind, std::optional<std::string> file, std::optional<std::int64_t> line,
    std::optional<std::int64_t> col, std::optional<std::string> rootOid)
{
    TemplateDefinition result;
    result.kind = std::move(kind);
    result.symbolName = "Card";
    result.file = std::move(file);
    result.line = line;
    result.col = col;
    result.rootOid = std::move(rootOid);
    return result;
}

// Builds the context for one oid. The template site repeats the position the tests use for the
// card, app/page.tsx at 12:5 in Page, so the context and the index entry agree about where the
// instance stands.
TemplateContext context(std::string oid, std::optional<TemplateDefinition> definitionValue)
{
    TemplateContext result;
    // Copied rather than moved, because the next line reads oid again.
    result.oid = oid;
    result.templateSite = {oid, "app/page.tsx", 12, 5, "Page"};
    result.scope.kind = "repeated";
    result.definition = std::move(definitionValue);
    return result;
}

// The fully editable case: local, with file, line, column and a root oid. Tests that need a
// refusal or a missing target change one of these properties.
const TemplateDefinition kLocalDefinition = definition("local", "components/Card.tsx", 3, 10, "card-root");

// The engine answers every inspector lookup at once; each test scripts the
// oid lookups it is about. Time is manual, so the inspector's soft deadline
// never fires on its own.
class SelectionStoreTest : public testing::Test {
protected:
    // These defaults let an inspection run to its end without further scripting. The oid lookup
    // gets no default, so a test that selects without a prefetched entry scripts resolveReplies
    // itself. The counter is connected here, so it includes the first selection of the test.
    SelectionStoreTest()
    {
        engine.classEditTargetReplies.answer(ClassEditTarget {true, "p-4", std::nullopt});
        engine.resolveTemplateContextReplies.answer(std::nullopt);
        engine.parseClassesReplies.answer(ParsedTailwindClasses {});
        engine.promotionContextReplies.answer(std::nullopt);
        engine.imageEditTargetReplies.answer(ImageEditTarget {});
        engine.iconEditTargetReplies.answer(IconEditTarget {});
        store->changed.connect([this] { ++changes; });
    }

    // The store goes first and the queue is drained afterwards, while the engine and the clock are
    // still alive as fixture members. Replies still queued then run without a store to change, and
    // are not left over for the next test. A test that has already reset the store is fine, since
    // resetting an empty unique_ptr does nothing.
    void TearDown() override
    {
        store.reset();
        runPendingEvents();
    }

    // Selects the same element with the same details on each call, so two calls in a row differ
    // only in the prefetched entry. Without an entry the store has to ask the engine where "card"
    // is.
    void selectCard(std::optional<IndexEntry> prefetched = std::nullopt)
    {
        store->select("dom-1", "card", "div", "p-4 bg-white", "rgb(255, 255, 255)", "rgb(0, 0, 0)",
            std::move(prefetched));
    }

    // Selects the card, lets its inspection finish and enters definition scope.
    void selectCardInDefinitionScope()
    {
        engine.resolveTemplateContextReplies.answerFor("card", context("card", kLocalDefinition));
        selectCard(entry("app/page.tsx", 12, 5, "Page"));
        runPendingEvents();
        // The switch is accepted only once the template context has resolved, hence the
        // runPendingEvents() before it. The ASSERT below returns from the function it stands in,
        // so this helper has to return void.
        store->setEditScope(DurableEditScope::definition);
        ASSERT_EQ(store->activeEditScope(), DurableEditScope::definition);
        runPendingEvents();
        // The selection and the scope switch have both notified and called the engine by now.
        // Clearing the two records after the queue is empty lets a test count from zero, for
        // example changes == 1 for its own single action.
        changes = 0;
        engine.clearCalls();
    }

    // Asks for the records at logPath again on each call, so back() gives the newest event at that
    // moment and not one from an earlier reading.
    std::vector<ChaosDiagnosticEvent> loggedEvents() const { return test_support::recordedEvents(logPath); }

    // Members are built in this order and destroyed in reverse, and later ones use earlier ones:
    // the scoped clock takes clock, the path comes from the directory, the logger takes the path,
    // and the store takes both engine and diagnostics. Keep the store below what it is given.
    ManualClock clock;
    ScopedClock useManualClock {clock};
    TempDirectory logDirectory;
    std::string logPath = logDirectory.filePath("app.log");
    ChaosDiagnosticsLogger diagnostics {Environment {{"PLIVAR_UI_TEST_APP_LOG", logPath}}};
    FakeEngineService engine;
    std::unique_ptr<SelectionStore> store = std::make_unique<SelectionStore>(engine, diagnostics);
    int changes = 0;
};

// The enumerator template_ is what the test names and the log messages call instance scope; the
// underscore is there because template is a C++ keyword. The last check compares addresses, so it
// holds only if the store hands back the very engine it was given.
TEST_F(SelectionStoreTest, StartsEmptyInInstanceScope)
{
    EXPECT_EQ(store->selectedDomId(), std::nullopt);
    EXPECT_EQ(store->selectedOid(), std::nullopt);
    EXPECT_EQ(store->selectedElement(), std::nullopt);
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(store->durableEditOid(), std::nullopt);
    EXPECT_EQ(store->currentSourceTarget(), std::nullopt);
    EXPECT_EQ(&store->engineService(), &engine);
}

TEST_F(SelectionStoreTest, ASelectionIsProvisionalUntilTheEngineLocatesIt)
{
    engine.resolveReplies.answerFor("card", entry("app/page.tsx", 12, 5, "Page"));
    selectCard();

    // Until a position is known the record has an empty file, line and column 0, and the tag name
    // "div" standing in as component. That is also how the later tests recognise a record that was
    // never located.
    SelectedElementInfo provisional {"dom-1", "card", "div", "p-4 bg-white", "rgb(255, 255, 255)", "rgb(0, 0, 0)", "",
        0, 0, "div"};
    EXPECT_EQ(store->selectedDomId(), "dom-1");
    EXPECT_EQ(store->selectedOid(), "card");
    EXPECT_EQ(store->selectedElement(), provisional);
    EXPECT_EQ(store->templateSourceTarget(), std::nullopt) << "no position yet";
    ASSERT_TRUE(store->inspectorStore().snapshot().selection);
    EXPECT_EQ(store->inspectorStore().snapshot().selection->oid, "card") << "the inspection began with the selection";
    EXPECT_EQ(changes, 1);

    // The lookup's answer arrives only here, so the checks above see the provisional record. The
    // location then fills in file, line, column and component and notifies once more, which takes
    // changes from 1 to 2.
    runPendingEvents();

    EXPECT_EQ(engine.callsTo("resolve"), (std::vector<FakeEngineCall> {{"resolve", {"card"}}}));
    EXPECT_EQ(store->selectedElement(), provisional.resolved("app/page.tsx", 12, 5, "Page"));
    EXPECT_EQ(store->templateSourceTarget(), (SourceLocationTarget {"card", "app/page.tsx", 12, 5, "Page"}));
    EXPECT_EQ(store->currentSourceTarget(), store->templateSourceTarget());
    EXPECT_EQ(store->durableEditOid(), "card");
    EXPECT_EQ(changes, 2);
}

// With the entry passed in, the record is complete as soon as it is selected. One notification is
// therefore enough, against two when the engine has to be asked.
TEST_F(SelectionStoreTest, APrefetchedPositionNeedsNoLookup)
{
    selectCard(entry("app/page.tsx", 12, 5, "Page"));
    runPendingEvents();

    EXPECT_EQ(engine.callCount("resolve"), 0u);
    EXPECT_EQ(store->selectedElement()->file, "app/page.tsx");
    EXPECT_EQ(store->selectedElement()->line, 12);
    EXPECT_EQ(store->selectedElement()->col, 5);
    EXPECT_EQ(store->selectedElement()->component, "Page");
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectionStoreTest, AFailedOrEmptyLookupKeepsTheProvisionalRecord)
{
    engine.resolveReplies.answerNext(std::nullopt);
    selectCard();
    runPendingEvents();
    EXPECT_EQ(store->selectedElement()->file, "");
    EXPECT_EQ(store->templateSourceTarget(), std::nullopt);

    engine.resolveReplies.failNext(EngineError::apiError("Engine unavailable"));
    // Another oid is used for the failing lookup, so this is a real change of selection and adds
    // the second notification. Its component is "h2", the tag name, because the error supplies no
    // other.
    store->select("dom-2", "title", "h2", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    runPendingEvents();
    EXPECT_EQ(store->selectedElement()->line, 0);
    EXPECT_EQ(store->selectedElement()->component, "h2");
    EXPECT_EQ(store->templateSourceTarget(), std::nullopt);
    EXPECT_EQ(changes, 2) << "one per selection, nothing from the lookups";
}

// Each case starts a lookup for the card that the engine holds, does
// something else meanwhile, then lets the card's answer arrive.
TEST_F(SelectionStoreTest, StaleLookupAnswersAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(SelectionStore&)> meanwhile;
        std::optional<std::string> expectedFile; // of the record afterwards; none: no record
    };
    // An empty string and no value mean different things in the last column. After a deselection
    // there is no record at all, while after cancelled requests the card stays selected with its
    // provisional record, whose file is "".
    const std::vector<Case> cases = {
        {"a newer selection",
            [](SelectionStore& selection) {
                selection.select("dom-2", "title", "h2", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            },
            "app/Title.tsx"},
        {"a newer selection of the same element with a known position",
            [](SelectionStore& selection) {
                // The ids equal those of the held lookup, so comparing oids would not show that
                // its answer is out of date. The answer has to be dropped because a later
                // selection replaced the request that asked for it.
                selection.select("dom-1", "card", "div", std::nullopt, std::nullopt, std::nullopt,
                    entry("app/known.tsx", 2, 2, "Known"));
            },
            "app/known.tsx"},
        {"a deselection", [](SelectionStore& selection) { selection.clearSelection(); }, std::nullopt},
        {"cancelled requests", [](SelectionStore& selection) { selection.cancelPendingRequests(); }, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears the replies scripted by the previous case before new ones are set. The hold has
        // to be in place before selectCard(), since selecting is what starts the lookup.
        engine.resolveReplies.reset();
        engine.resolveReplies.answerFor("title", entry("app/Title.tsx", 4, 1, "Title"));
        Completion<std::optional<IndexEntry>> cardAnswer = engine.resolveReplies.holdNextFor("card");
        selectCard();
        runPendingEvents();

        test.meanwhile(*store);
        runPendingEvents();
        cardAnswer.resolve(entry("app/stale.tsx", 99, 9, "Stale"));
        runPendingEvents();

        if (test.expectedFile) {
            ASSERT_TRUE(store->selectedElement());
            EXPECT_EQ(store->selectedElement()->file, *test.expectedFile);
        } else {
            EXPECT_EQ(store->selectedElement(), std::nullopt);
        }
        // Leaves nothing selected, so that the next case starts from a fresh selection of the card
        // and not from the record this case ended with.
        store->clearSelection();
        runPendingEvents();
    }
}

TEST_F(SelectionStoreTest, ALateLocationKeepsNewerClassesAndIcons)
{
    Completion<std::optional<IndexEntry>> cardAnswer = engine.resolveReplies.holdNextFor("card");
    selectCard();
    runPendingEvents();

    store->updateSelectedClassName("p-8 bg-red-500");
    store->applyIconSwap("arrow-up", "ArrowUp", IconProvider::lucideReact);
    cardAnswer.resolve(entry("app/page.tsx", 12, 5, "Page"));
    runPendingEvents();

    // The answer is merged into the record as it is now, not as it was when the lookup began. Tag
    // name and classes come from the two updates, the colours are gone because of the class
    // change, and the component is "Page" because the location overwrites the name the icon swap
    // had put there.
    const SelectedElementInfo expected {"dom-1", "card", "ArrowUp", "p-8 bg-red-500", std::nullopt, std::nullopt,
        "app/page.tsx", 12, 5, "Page"};
    EXPECT_EQ(store->selectedElement(), expected);
}

TEST_F(SelectionStoreTest, ALookupOutlivingTheStoreDoesNothing)
{
    Completion<std::optional<IndexEntry>> cardAnswer = engine.resolveReplies.holdNextFor("card");
    selectCard();
    runPendingEvents();

    // auto takes a copy, so the comparison is against the calls made up to this point. It is taken
    // before the reset so that calls made during destruction would show up as well.
    const auto callsBefore = engine.operations();
    store.reset();
    cardAnswer.resolve(entry("app/page.tsx", 12, 5, "Page"));
    runPendingEvents();
    // A store that lived on would now ask the engine about the located element.
    EXPECT_EQ(engine.operations(), callsBefore) << "the answer reached a destroyed store";
}

TEST_F(SelectionStoreTest, NotifiesOnlyWhenTheSelectionChanges)
{
    selectCard(entry("app/page.tsx", 12, 5, "Page"));
    runPendingEvents();
    ASSERT_EQ(changes, 1);
    const std::size_t inspections = engine.callCount("classEditTarget");

    // Selecting the same element again is a request to inspect it afresh, although the record
    // stays equal. Listeners hear nothing, but the engine is asked for the class target once more.
    selectCard(entry("app/page.tsx", 12, 5, "Page"));
    runPendingEvents();
    EXPECT_EQ(changes, 1) << "same element, same details";
    EXPECT_GT(engine.callCount("classEditTarget"), inspections) << "the inspection still starts again";

    store->cancelPendingRequests();
    EXPECT_EQ(changes, 1);

    // Only the first of the two calls has something to clear, so the count goes from 1 to 2 and
    // stays there.
    store->clearSelection();
    store->clearSelection();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store->inspectorStore().snapshot().selection, std::nullopt);

    store->updateSelectedClassName("p-2");
    EXPECT_EQ(changes, 2) << "no selection, nothing to update";
    EXPECT_EQ(store->selectedElement(), std::nullopt);
}

// The colours were computed for the old classes and cannot be trusted after an edit, so they are
// dropped while the source position stays. No events are run in between: the record and both
// notifications, one for the selection and one for the update, are there at once.
TEST_F(SelectionStoreTest, AClassChangeDropsTheComputedColours)
{
    selectCard(entry("app/page.tsx", 12, 5, "Page"));
    store->updateSelectedClassName("p-8");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store->selectedElement()->className, "p-8");
    EXPECT_EQ(store->selectedElement()->computedBackgroundColor, std::nullopt);
    EXPECT_EQ(store->selectedElement()->computedTextColor, std::nullopt);
    EXPECT_EQ(store->selectedElement()->file, "app/page.tsx");
}

TEST_F(SelectionStoreTest, FollowingARenderedClassStringReadsTheSourceAgainInTheSameScope)
{
    selectCardInDefinitionScope();
    // The reply is scripted for "card-root" and not for "card", because in definition scope the
    // class literal is read from the definition's root element.
    engine.classEditTargetReplies.answerFor("card-root", ClassEditTarget {true, "p-8 bg-black", std::nullopt});

    store->followRenderedClassName("p-8 bg-black");
    runPendingEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->selectedElement()->className, "p-8 bg-black");
    EXPECT_EQ(store->selectedElement()->computedTextColor, "rgb(0, 0, 0)") << "the page reports its colours as it draws them";
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::definition);
    EXPECT_EQ(engine.callsTo("parseClasses"), (std::vector<FakeEngineCall> {{"parseClasses", {"p-8 bg-black", "(none)"}}}));
    EXPECT_EQ(engine.callsTo("classEditTarget"), (std::vector<FakeEngineCall> {{"classEditTarget", {"card-root"}}}));
    const auto* literal = store->inspectorStore().snapshot().classEditTargetState.resolvedValue();
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->value, "p-8 bg-black") << "the next edit starts from the source as it is now";

    // Two calls that must do nothing follow: one with the string the record already holds, one
    // with nothing selected. The change count is zeroed after clearSelection(), which notifies by
    // itself, while the engine calls are counted over both.
    engine.clearCalls();
    store->followRenderedClassName("p-8 bg-black");
    store->clearSelection();
    changes = 0;
    store->followRenderedClassName("p-2");
    runPendingEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(engine.callCount("parseClasses") + engine.callCount("classEditTarget"), 0u);
}

TEST_F(SelectionStoreTest, AnElementWithoutClassAttributeRenderingNoClassesIsNoChange)
{
    // The page reads a class-less element's class string as "": following it
    // would load the element's targets again and take its sections off screen
    // meanwhile, with nothing changed.
    store->select("dom-7", "span", "span", std::nullopt, std::nullopt, "rgb(0, 0, 0)",
        entry("app/page.tsx", 14, 9, "Page"));
    runPendingEvents();
    ASSERT_TRUE(store->inspectorStore().snapshot().classEditTargetState.isResolved());
    changes = 0;
    engine.clearCalls();

    store->followRenderedClassName("");
    runPendingEvents();
    EXPECT_EQ(changes, 0);
    // The record keeps "no attribute" and is not rewritten to an empty string, even though the two
    // compare as the same class list here.
    EXPECT_EQ(store->selectedElement()->className, std::nullopt);
    EXPECT_TRUE(store->inspectorStore().snapshot().classEditTargetState.isResolved());
    EXPECT_EQ(engine.callCount("parseClasses") + engine.callCount("classEditTarget"), 0u);
}

TEST_F(SelectionStoreTest, AnIconSwapRenamesTheRecordAndTellsTheInspector)
{
    // The local name is trimmed first, so " ArrowUp\n" gives "ArrowUp". If nothing is left, as
    // with "  \t", or no name was given, the icon's own name "arrow-up" is used.
    const std::vector<std::tuple<std::optional<std::string>, std::string>> cases = {
        {" ArrowUp\n", "ArrowUp"},
        {"  \t", "arrow-up"},
        {std::nullopt, "arrow-up"},
    };
    for (const auto& [localName, effectiveName] : cases) {
        SCOPED_TRACE(localName.value_or("(none)"));
        selectCard(entry("app/page.tsx", 12, 5, "Page"));
        runPendingEvents();

        // No events are run after this call, so the record and the inspector's icon target have to
        // be updated before it returns.
        store->applyIconSwap("arrow-up", localName, IconProvider::lucideReact);

        EXPECT_EQ(store->selectedElement()->tagName, effectiveName);
        EXPECT_EQ(store->selectedElement()->component, effectiveName);
        const auto& icon = store->inspectorStore().snapshot().iconEditTarget;
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->currentIconName, "arrow-up");
        EXPECT_EQ(icon->localName, effectiveName);
        EXPECT_EQ(icon->kind, IconEditTargetKind::supportedImport);
    }
}

TEST_F(SelectionStoreTest, DefinitionTargetsNeedAResolvedLocalDefinition)
{
    struct Case {
        const char* name;
        std::optional<TemplateDefinition> definition;
        std::optional<SourceLocationTarget> definitionTarget;
    };
    // A definition target needs a local definition with a full position; the root oid may be
    // missing and is then simply absent from the target. Compare the next test, where entering
    // definition scope does need the root oid.
    const std::vector<Case> cases = {
        {"local with a position", kLocalDefinition,
            SourceLocationTarget {"card-root", "components/Card.tsx", 3, 10, "Card"}},
        {"local without a root oid", definition("local", "components/Card.tsx", 3, 10, std::nullopt),
            SourceLocationTarget {std::nullopt, "components/Card.tsx", 3, 10, "Card"}},
        {"local without a column", definition("local", "components/Card.tsx", 3, std::nullopt, "card-root"),
            std::nullopt},
        {"external", definition("external", "node_modules/ui/Card.js", 3, 10, "card-root"), std::nullopt},
        {"no definition", std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        engine.resolveTemplateContextReplies.answerFor("card", context("card", test.definition));
        selectCard(entry("app/page.tsx", 12, 5, "Page"));
        // From the second case on, the previous case has left a resolved context for the same oid.
        // Selecting again must hide it at once, or the old definition would show until the new
        // context arrives.
        EXPECT_EQ(store->definitionSourceTarget(), std::nullopt) << "the context is still resolving";
        runPendingEvents();

        EXPECT_EQ(store->definitionSourceTarget(), test.definitionTarget);
        EXPECT_EQ(store->durableEditOid(), "card") << "instance scope writes to the selection";
        EXPECT_EQ(store->currentSourceTarget(), store->templateSourceTarget());
    }
}

TEST_F(SelectionStoreTest, DefinitionScopeNeedsADefinitionWithAnOid)
{
    struct Case {
        const char* name;
        std::optional<TemplateDefinition> definition;
        DurableEditScope resultingScope;
        const char* message;
    };
    // The logged message names the scope that results, not the one asked for, so a refused switch
    // reads "Switched to instance scope".
    const std::vector<Case> cases = {
        {"local definition with root oid", kLocalDefinition, DurableEditScope::definition,
            "Switched to definition scope"},
        {"local definition without root oid", definition("local", "components/Card.tsx", 3, 10, std::nullopt),
            DurableEditScope::template_, "Switched to instance scope"},
        {"external definition", definition("external", std::nullopt, std::nullopt, std::nullopt, "card-root"),
            DurableEditScope::template_, "Switched to instance scope"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        engine.resolveTemplateContextReplies.answerFor("card", context("card", test.definition));
        selectCard(entry("app/page.tsx", 12, 5, "Page"));
        runPendingEvents();
        engine.clearCalls();
        changes = 0;

        store->setEditScope(DurableEditScope::definition);
        runPendingEvents();

        EXPECT_EQ(store->activeEditScope(), test.resultingScope);
        EXPECT_EQ(changes, test.resultingScope == DurableEditScope::definition ? 1 : 0);
        ASSERT_FALSE(loggedEvents().empty());
        EXPECT_EQ(loggedEvents().back().category, "selection.edit-scope.changed");
        EXPECT_EQ(loggedEvents().back().message, test.message);
        EXPECT_EQ(loggedEvents().back().source, "app");
        EXPECT_TRUE(loggedEvents().back().metadata.empty());
        // The scope-sensitive targets are fetched again for where edits go now.
        const std::string durableOid = test.resultingScope == DurableEditScope::definition ? "card-root" : "card";
        EXPECT_EQ(store->durableEditOid(), durableOid);
        // One fetch is expected in both outcomes: a refused switch still reloads the targets, for
        // "card", although it does not notify.
        EXPECT_EQ(engine.callsTo("classEditTarget"), (std::vector<FakeEngineCall> {{"classEditTarget", {durableOid}}}));
    }
}

// Asking too early ends in instance scope and is logged as such. Once the held context has arrived
// the test asks a second time, and that request succeeds.
TEST_F(SelectionStoreTest, DefinitionScopeWaitsForTheTemplateContext)
{
    Completion<std::optional<TemplateContext>> held = engine.resolveTemplateContextReplies.holdNextFor("card");
    selectCard(entry("app/page.tsx", 12, 5, "Page"));
    runPendingEvents();

    store->setEditScope(DurableEditScope::definition);
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(loggedEvents().back().message, "Switched to instance scope");

    held.resolve(context("card", kLocalDefinition));
    runPendingEvents();
    store->setEditScope(DurableEditScope::definition);
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::definition);
}

TEST_F(SelectionStoreTest, InDefinitionScopeEditsTargetTheDefinition)
{
    selectCardInDefinitionScope();

    // Entering the scope moves the edit oid and the current target to the definition, while the
    // template target keeps describing the instance. Both positions stay available, and the scope
    // decides which of them is current.
    EXPECT_EQ(store->durableEditOid(), "card-root");
    EXPECT_EQ(store->currentSourceTarget(), (SourceLocationTarget {"card-root", "components/Card.tsx", 3, 10, "Card"}));
    EXPECT_EQ(store->templateSourceTarget(), (SourceLocationTarget {"card", "app/page.tsx", 12, 5, "Page"}));

    store->setEditScope(DurableEditScope::template_);
    runPendingEvents();
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(loggedEvents().back().message, "Switched to instance scope");
    EXPECT_EQ(engine.callsTo("classEditTarget"), (std::vector<FakeEngineCall> {{"classEditTarget", {"card"}}}));
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectionStoreTest, EverySelectionAndClearingReturnsToInstanceScope)
{
    selectCardInDefinitionScope();
    // The details equal those already selected, which on its own would not notify, as
    // NotifiesOnlyWhenTheSelectionChanges shows. The single notification here comes from the scope
    // going back to the instance.
    selectCard(entry("app/page.tsx", 12, 5, "Page"));
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(changes, 1) << "only the scope changed";
    runPendingEvents();

    selectCardInDefinitionScope();
    store->clearSelection();
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(store->durableEditOid(), std::nullopt);
}

TEST_F(SelectionStoreTest, ANewContextWithoutAnEditableDefinitionFallsBackToTheInstance)
{
    selectCardInDefinitionScope();

    // A context for another element changes nothing.
    store->inspectorStore().onTemplateContextChanged(context("other", std::nullopt));
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::definition);
    // Nor does one while the latest snapshot still offers the definition.
    store->inspectorStore().onTemplateContextChanged(std::nullopt);
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::definition);
    EXPECT_EQ(changes, 0);

    // The card is inspected again and its definition is now external, still
    // with a root oid. Until the context reaches the selection store, edits
    // go to that root oid, whatever its kind, while the shown position falls
    // back to the instance.
    engine.resolveTemplateContextReplies.answerFor("card",
        context("card", definition("external", "node_modules/ui/Card.js", 3, 10, "card-root")));
    std::optional<std::string> durableOidWhenWritten;
    std::optional<SourceLocationTarget> currentTargetWhenWritten;
    store->inspectorStore().onSnapshotWrite = [&](const InspectorSnapshot& written) {
        // Keeps the values from the first write that carries a resolved context. The reload for
        // the instance writes further snapshots, when durableEditOid() is already "card", and
        // those would overwrite the short interval this test is about.
        if (written.templateContextState.isResolved() && !durableOidWhenWritten) {
            durableOidWhenWritten = store->durableEditOid();
            currentTargetWhenWritten = store->currentSourceTarget();
        }
    };
    // Started on the inspector directly, because selecting the card again would return the scope
    // to the instance by itself and the fallback would not be exercised.
    store->inspectorStore().beginInspection("dom-1", "card", "div", "p-4 bg-white");
    runPendingEvents();

    EXPECT_EQ(durableOidWhenWritten, "card-root");
    EXPECT_EQ(currentTargetWhenWritten, store->templateSourceTarget());
    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(store->durableEditOid(), "card");
    // The inspection's own lookup, then the reload for the instance.
    EXPECT_EQ(engine.callsTo("classEditTarget"),
        (std::vector<FakeEngineCall> {{"classEditTarget", {"card"}}, {"classEditTarget", {"card"}}}));
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectionStoreTest, WithoutASelectionTheScopeChangeResetsTheInspectorTargets)
{
    int snapshotWrites = 0;
    // Writes are counted from here up to the return of setEditScope(), with no events run in
    // between, so the targets must be reset synchronously. Each of the three is written
    // separately, and with no oid to ask about the engine is not called.
    store->inspectorStore().onSnapshotWrite = [&](const InspectorSnapshot&) { ++snapshotWrites; };

    store->setEditScope(DurableEditScope::definition);

    EXPECT_EQ(store->activeEditScope(), DurableEditScope::template_);
    EXPECT_EQ(snapshotWrites, 3) << "class, image and icon target each set to none";
    EXPECT_TRUE(store->inspectorStore().snapshot().classEditTargetState.isIdle());
    EXPECT_TRUE(engine.calls().empty());
    EXPECT_EQ(loggedEvents().back().message, "Switched to instance scope");
}

} // namespace
} // namespace plivar
