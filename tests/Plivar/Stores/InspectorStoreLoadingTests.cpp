// Loading a selection: the primary bundle against its soft deadline, the
// metadata step, the template-context callback and the failure texts.
#include "InspectorStoreFixture.hpp"

#include <stdexcept>

namespace plivar::inspector_test {
namespace {

using Parsed = std::optional<ParsedTailwindClasses>;
using Context = std::optional<TemplateContext>;

// The tests here count writes and emitted contexts, so they have to know which load caused them.
// Times in the comments and expectations are measured from the first `begin` of the test, or from
// the one after the card was shown, with the soft deadline at 150 ms.
class InspectorStoreLoadingTest : public InspectorStoreTest {
protected:
    // The card is on screen, complete; the counters start afresh.
    void showCardThenForget()
    {
        inspectCompletely(kCard);
        // The card's own load has already raised the counter and filled both records. Without the
        // reset, expectations such as one change after `begin` would include the card's writes.
        // The engine's call counts are not reset here.
        changes = 0;
        writes.clear();
        emittedContexts.clear();
    }
};

// The ordinary load makes exactly three writes: the switch to the resolving state, the primary
// bundle, and the metadata. The parse is the slowest of the three primary lookups, so the bundle
// is due at 60 ms, well before the deadline.
TEST_F(InspectorStoreLoadingTest, AnswersWithinTheDeadlineArePublishedInOneWrite)
{
    showCardThenForget();
    script(kButton, {.classTarget = 20ms, .templateContext = 40ms, .parse = 60ms,
                     .promotion = 5ms, .image = 5ms, .icon = 5ms});
    begin(kButton);

    // The latest copy switches at once; the panel keeps the card.
    EXPECT_TRUE(shows(store->snapshot(), kButton));
    EXPECT_TRUE(store->snapshot().classEditTargetState.isResolving());
    EXPECT_TRUE(store->snapshot().templateContextState.isResolving());
    EXPECT_TRUE(store->snapshot().parsedClassesState.isResolving());
    EXPECT_TRUE(store->snapshot().isMetadataLoading);
    expectComplete(store->displayedSnapshot(), kCard);
    EXPECT_EQ(changes, 1);

    // Two answers in, nothing is written field by field.
    advance(59ms);
    // At 59 ms the class target (20 ms) and the template context (40 ms) have answered, and the
    // parse is still 1 ms away. A store that published each field on arrival would show three
    // changes here instead of one.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(writes.size(), 1u);
    expectComplete(store->displayedSnapshot(), kCard);

    // The third answer publishes all three together, to both copies.
    advance(1ms);
    EXPECT_EQ(changes, 2);
    const InspectorSnapshot& shown = store->displayedSnapshot();
    EXPECT_TRUE(shows(shown, kButton));
    EXPECT_TRUE(isResolvedWith(shown.classEditTargetState, editableTarget("px-2 text-sm")));
    EXPECT_TRUE(isResolvedWith(shown.templateContextState, Context(contextFor(kButton.oid))));
    EXPECT_TRUE(isResolvedWith(shown.parsedClassesState, Parsed(parsedFrom("px-2 text-sm"))));
    EXPECT_TRUE(shown.isMetadataLoading);
    EXPECT_EQ(shown, store->snapshot());
    EXPECT_EQ(emittedContexts, std::vector<Context>{contextFor(kButton.oid)});

    // The metadata step fills in the rest; the deadline never fires.
    advance(15ms);
    expectComplete(store->snapshot(), kButton);
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(changes, 3);
    // With the bundle published, no timer may be left over. The further 200 ms carry the clock
    // from 75 ms to 275 ms, past the moment when the deadline would have fired, to show that it
    // neither writes nor emits the context again.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    advance(200ms);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(emittedContexts.size(), 1u);
    EXPECT_TRUE(deadlineFiredFor().empty());
}

TEST_F(InspectorStoreLoadingTest, TheMetadataLookupsGoOutTogetherOnceTheBundleHasAnswered)
{
    showCardThenForget();
    script(kButton, {.classTarget = 10ms, .templateContext = 10ms, .parse = 10ms,
                     .promotion = 40ms, .image = 40ms, .icon = 40ms});
    const auto asked = [&] {
        return std::vector<std::size_t>{engine.callCount("promotionContext"), engine.callCount("imageEditTarget"),
                                        engine.callCount("iconEditTarget")};
    };
    // A baseline is needed because the card's load has already asked for each of these once; the
    // checks below look at the increase.
    const auto before = asked();
    begin(kButton);
    EXPECT_EQ(asked(), before) << "nothing of the metadata before the bundle";

    advance(10ms);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(asked(), (std::vector<std::size_t>{before[0] + 1, before[1] + 1, before[2] + 1}));

    // One lookup's time later, not three, the final write is done.
    advance(39ms);
    // The bundle ends at 10 ms and each metadata lookup takes 40 ms, so at 49 ms the load is still
    // open and at 50 ms it is complete. Lookups made one after another would finish only at 130
    // ms.
    EXPECT_TRUE(store->snapshot().isMetadataLoading);
    advance(1ms);
    expectComplete(store->snapshot(), kButton);
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(changes, 3);
}

// The parse takes 300 ms, twice the deadline. The deadline then publishes what has arrived and
// leaves the rest resolving, and the late answer has to wait for the final write, so the total
// stays at three writes.
TEST_F(InspectorStoreLoadingTest, ASlowLookupLeavesItsFieldResolvingAtTheDeadline)
{
    showCardThenForget();
    script(kButton, {.classTarget = 20ms, .templateContext = 30ms, .parse = 300ms,
                     .promotion = 10ms, .image = 10ms, .icon = 10ms});
    begin(kButton);

    // One millisecond before the deadline the panel must still show the whole card, although two
    // of the button's answers have been in since 30 ms.
    advance(149ms);
    expectComplete(store->displayedSnapshot(), kCard);
    EXPECT_EQ(changes, 1);

    advance(1ms);
    const InspectorSnapshot& shown = store->displayedSnapshot();
    EXPECT_TRUE(shows(shown, kButton));
    EXPECT_TRUE(isResolvedWith(shown.classEditTargetState, editableTarget("px-2 text-sm")));
    EXPECT_TRUE(isResolvedWith(shown.templateContextState, Context(contextFor(kButton.oid))));
    EXPECT_TRUE(shown.parsedClassesState.isResolving());
    EXPECT_EQ(shown, store->snapshot());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(emittedContexts, std::vector<Context>{contextFor(kButton.oid)});
    EXPECT_EQ(deadlineFiredFor(), std::vector<std::string>{kButton.domId});

    // The late answer is not published on arrival...
    advance(150ms);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(store->snapshot().parsedClassesState.isResolving());

    // ...but with the metadata step's final write.
    advance(30ms);
    expectComplete(store->snapshot(), kButton);
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(emittedContexts.size(), 1u);
}

TEST_F(InspectorStoreLoadingTest, WithNoAnswerByTheDeadlineThePanelSwitchesToResolving)
{
    showCardThenForget();
    script(kButton);
    // The holds come after `script`, so they take the place of the immediate answers for the next
    // call with that key. The test then decides by hand when each lookup ends, while the metadata
    // lookups still answer at once.
    auto classTarget = engine.classEditTargetReplies.holdNextFor(kButton.oid);
    auto context = engine.resolveTemplateContextReplies.holdNextFor(kButton.oid);
    auto parsed = engine.parseClassesReplies.holdNextFor(*kButton.className);
    begin(kButton);

    advance(150ms);
    const InspectorSnapshot& shown = store->displayedSnapshot();
    EXPECT_TRUE(shows(shown, kButton));
    EXPECT_TRUE(shown.classEditTargetState.isResolving());
    EXPECT_TRUE(shown.templateContextState.isResolving());
    EXPECT_TRUE(shown.parsedClassesState.isResolving());
    EXPECT_TRUE(emittedContexts.empty()) << "the context is emitted only once known";

    // Answers that arrive after the deadline are not published as a bundle of their own. They go
    // out with the metadata in one write, which makes three changes in all: the start, the
    // deadline and this one. The context is emitted here for the first time.
    classTarget.resolve(editableTarget("px-2 text-sm"));
    context.resolve(contextFor(kButton.oid));
    parsed.resolve(parsedFrom("px-2 text-sm"));
    runPendingEvents();
    expectComplete(store->snapshot(), kButton);
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(emittedContexts, std::vector<Context>{contextFor(kButton.oid)});
    EXPECT_EQ(changes, 3);
}

// Two loads overlap: the card's begins at 0 ms and the button's at 100 ms. From the second `begin`
// on, neither the card's deadline nor its answers may produce a write, a context callback or a
// metadata lookup.
TEST_F(InspectorStoreLoadingTest, ASupersededLoadNeverWrites)
{
    // The card's answers come late, after the button was selected.
    script(kCard, {.classTarget = 200ms, .templateContext = 200ms, .parse = 200ms});
    begin(kCard);
    advance(100ms);
    script(kButton, {.classTarget = 120ms, .templateContext = 120ms, .parse = 300ms});
    begin(kButton);
    // Cleared only after the button was selected, because the writes that started the card's load
    // are legitimate. Whatever is recorded from here on must belong to the button.
    writes.clear();
    emittedContexts.clear();

    // 150 ms: the card's deadline would fire; 200 ms: its answers would arrive.
    advance(100ms);
    for (const auto& written : writes)
        EXPECT_TRUE(shows(written, kButton));
    EXPECT_TRUE(shows(store->snapshot(), kButton));
    // The card was the first selection, so it was shown while resolving. The panel keeps that
    // state because the card's load has been replaced and the button's deadline is not due before
    // 250 ms.
    EXPECT_TRUE(store->displayedSnapshot().classEditTargetState.isResolving()) << "still the card's first state";

    // 250 ms: the button's own deadline publishes the button.
    advance(50ms);
    EXPECT_TRUE(shows(store->displayedSnapshot(), kButton));
    EXPECT_TRUE(store->displayedSnapshot().parsedClassesState.isResolving());

    // The clock now stands at 450 ms. The button's parse answered at 400 ms, 300 ms after its load
    // began, and its metadata lookups have no delay.
    advance(200ms);
    expectComplete(store->snapshot(), kButton);
    for (const auto& written : writes)
        EXPECT_TRUE(shows(written, kButton));
    EXPECT_EQ(emittedContexts, std::vector<Context>{contextFor(kButton.oid)});
    for (const auto& call : engine.callsTo("promotionContext"))
        EXPECT_EQ(call.arguments, std::vector<std::string>{kButton.oid});
}

// Both loads use a soft deadline, so an old load that cleans up late could cancel the timer of the
// new one. This test puts the old load exactly at that point: its bundle has answered but its next
// step has not run.
TEST_F(InspectorStoreLoadingTest, ASupersededMetadataStepKeepsTheNewerLoadsDeadline)
{
    script(kCard, {.classTarget = 10ms, .templateContext = 10ms, .parse = 10ms});
    begin(kCard);
    // The card's fetches end; its metadata step is due on the next loop turn,
    // and the button is selected before that turn.
    clock.advance(10ms);
    script(kButton, {.classTarget = 20ms, .templateContext = 20ms, .parse = 400ms});
    store->beginInspection(kButton.domId, kButton.oid, kButton.tagName, kButton.className);
    runPendingEvents();

    advance(149ms);
    // This is 159 ms on the clock but only 149 ms into the button's load, which began at 10 ms.
    // The parse takes 400 ms, so only the deadline can bring the button on screen in the next
    // step.
    EXPECT_TRUE(shows(store->displayedSnapshot(), kCard));

    // The button's soft deadline still fires 150 ms after its load began.
    advance(1ms);
    const InspectorSnapshot& shown = store->displayedSnapshot();
    EXPECT_TRUE(shows(shown, kButton));
    EXPECT_TRUE(isResolvedWith(shown.classEditTargetState, editableTarget("px-2 text-sm")));
    EXPECT_TRUE(shown.parsedClassesState.isResolving());
    EXPECT_EQ(engine.callCount("promotionContext"), 0u) << "the card's metadata step must have stopped";
}

// Failed lookups count as answers. The load must end at once and leave nothing resolving: the
// class target becomes a non-editable one that holds the element's class string and the error
// text, and the other fields become empty.
TEST_F(InspectorStoreLoadingTest, WhenEveryLookupFailsTheBundleIsPublishedCompleteAtOnce)
{
    const auto offline = EngineError::apiError("The engine is not connected.");
    engine.classEditTargetReplies.fail(offline);
    engine.resolveTemplateContextReplies.fail(offline);
    engine.parseClassesReplies.fail(offline);
    engine.promotionContextReplies.fail(offline);
    engine.imageEditTargetReplies.fail(offline);
    engine.iconEditTargetReplies.fail(offline);

    begin(kCard);

    const InspectorSnapshot& shown = store->displayedSnapshot();
    EXPECT_TRUE(shows(shown, kCard));
    EXPECT_TRUE(isResolvedWith(shown.classEditTargetState,
                               ClassEditTarget{false, "p-4 flex", "The engine is not connected."}));
    EXPECT_TRUE(isResolvedWith(shown.templateContextState, Context()));
    EXPECT_TRUE(isResolvedWith(shown.parsedClassesState, Parsed()));
    EXPECT_EQ(shown.promotionContext, std::nullopt);
    EXPECT_EQ(shown.imageEditTarget, std::nullopt);
    EXPECT_EQ(shown.iconEditTarget, std::nullopt);
    EXPECT_FALSE(shown.isMetadataLoading);
    EXPECT_EQ(shown, store->snapshot());
    // An empty context is still a result and is reported once. This differs from a context that is
    // not known yet, for which nothing is emitted.
    EXPECT_EQ(emittedContexts, std::vector<Context>{std::nullopt});
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the deadline was cancelled";
}

TEST_F(InspectorStoreLoadingTest, PartialAnswersOfTheMetadataStep)
{
    // The general answers are scripted first and then replaced for two lookups, so the image and
    // icon targets still succeed. One failing metadata lookup must not cost the others their
    // results, whatever type of exception it throws.
    script(kCard);
    engine.resolveTemplateContextReplies.answerFor(kCard.oid, std::nullopt); // the engine's 404
    engine.promotionContextReplies.failFor(kCard.oid, std::runtime_error("promotion lookup failed"));

    begin(kCard);

    EXPECT_TRUE(isResolvedWith(store->snapshot().templateContextState, Context()));
    EXPECT_EQ(store->snapshot().promotionContext, std::nullopt);
    EXPECT_EQ(store->snapshot().imageEditTarget, imageFor(kCard.oid));
    EXPECT_EQ(store->snapshot().iconEditTarget, iconFor(kCard.oid));
    EXPECT_EQ(emittedContexts, std::vector<Context>{std::nullopt}) << "emitted once, with none";
}

TEST_F(InspectorStoreLoadingTest, ASelectionWithoutClassStringIsParsedAsOneWithNoClasses)
{
    // A plain <span> has sections like any element; its first edit adds the
    // class attribute.
    const Element bare{"dom-7", "oid-bare", "span", std::nullopt};
    script(bare);
    begin(bare);

    expectComplete(store->snapshot(), bare);
    const auto parses = engine.callsTo("parseClasses");
    // An assertion that stops the test, because `front()` on an empty list would be undefined
    // behaviour. The first argument is the class string; the canvas conditions come after it.
    ASSERT_EQ(parses.size(), 1u);
    EXPECT_EQ(parses.front().arguments.front(), "");
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, std::optional(parsedFrom(""))));
    EXPECT_TRUE(isResolvedWith(store->snapshot().classEditTargetState, editableTarget("")));
}

TEST_F(InspectorStoreLoadingTest, TheFirstSelectionIsShownResolvingAtOnce)
{
    script(kCard, {.classTarget = 50ms});
    // The events are deliberately not run, so the checks see only what `beginInspection` writes
    // before it returns. With nothing shown earlier there is no old selection to keep, so both
    // copies take the resolving state in a single change.
    store->beginInspection(kCard.domId, kCard.oid, kCard.tagName, kCard.className);

    EXPECT_TRUE(shows(store->displayedSnapshot(), kCard));
    EXPECT_TRUE(store->displayedSnapshot().classEditTargetState.isResolving());
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(changes, 1);
}

TEST_F(InspectorStoreLoadingTest, InspectingTheSameElementAgainKeepsItsOldDataOnScreenUntilPublished)
{
    showCardThenForget();
    // A copy, so that later writes to the store cannot alter the value it is compared with.
    const InspectorSnapshot before = store->displayedSnapshot();
    script(kCard, {.classTarget = 30ms, .templateContext = 30ms, .parse = 30ms, .promotion = 10ms});
    begin(kCard);

    EXPECT_TRUE(store->snapshot().classEditTargetState.isResolving());
    EXPECT_EQ(store->displayedSnapshot(), before);

    // At 30 ms the bundle is published, while the promotion lookup needs 10 ms more and keeps the
    // metadata loading. The context equals the one from the card's first load, yet it is emitted
    // again, because this is a new load.
    advance(30ms);
    EXPECT_TRUE(store->displayedSnapshot().classEditTargetState.isResolved());
    EXPECT_TRUE(store->displayedSnapshot().isMetadataLoading);
    EXPECT_EQ(emittedContexts.size(), 1u);
}

// Two operations write the same selection. The load began first, but once the scope reload starts,
// the class, image and icon targets belong to the reload. The load may fill in only the context,
// the parsed classes and the promotion context.
TEST_F(InspectorStoreLoadingTest, AScopeReloadDuringTheLoadOwnsTheScopeSensitiveTargets)
{
    script(kCard, {.classTarget = 50ms, .templateContext = 20ms, .parse = 30ms,
                   .promotion = 10ms, .image = 10ms, .icon = 10ms});
    // Asked for at 5 ms, this answer arrives at 105 ms. That is after the load has finished
    // completely, so any target the load wrote by mistake would be visible in the checks between.
    engine.classEditTargetReplies.answerFor("oid-definition", editableTarget("rounded shadow"), 100ms);
    engine.imageEditTargetReplies.answerFor("oid-definition", imageFor("oid-definition"));
    engine.iconEditTargetReplies.answerFor("oid-definition", iconFor("oid-definition"));
    begin(kCard);
    advance(5ms);
    store->reloadScopeSensitiveTargets(kCard.domId, "oid-definition", kCard.tagName, kCard.className);
    runPendingEvents();

    // 50 ms: the bundle publishes context and classes, not the class target.
    advance(45ms);
    const InspectorSnapshot& published = store->displayedSnapshot();
    EXPECT_TRUE(published.classEditTargetState.isResolving());
    EXPECT_TRUE(isResolvedWith(published.templateContextState, Context(contextFor(kCard.oid))));
    EXPECT_TRUE(isResolvedWith(published.parsedClassesState, Parsed(parsedFrom("p-4 flex"))));
    EXPECT_TRUE(published.isScopeTargetLoading);

    // 80 ms: the metadata step writes the promotion context only.
    advance(30ms);
    const InspectorSnapshot& metadata = store->snapshot();
    EXPECT_FALSE(metadata.isMetadataLoading);
    EXPECT_EQ(metadata.promotionContext, promotionFor(kCard.oid));
    EXPECT_TRUE(metadata.classEditTargetState.isResolving());
    // The load's own image and icon answers were due by now. They stay unwritten because they are
    // for the element's oid, not for the one the reload was asked for.
    EXPECT_EQ(metadata.imageEditTarget, std::nullopt);
    EXPECT_EQ(metadata.iconEditTarget, std::nullopt);

    // 105 ms: the reload's answers.
    advance(25ms);
    const InspectorSnapshot& reloaded = store->displayedSnapshot();
    EXPECT_TRUE(isResolvedWith(reloaded.classEditTargetState, editableTarget("rounded shadow")));
    EXPECT_EQ(reloaded.imageEditTarget, imageFor("oid-definition"));
    EXPECT_EQ(reloaded.iconEditTarget, iconFor("oid-definition"));
    // The promotion context still belongs to the selected element: changing the edit scope does
    // not replace it.
    EXPECT_EQ(reloaded.promotionContext, promotionFor(kCard.oid));
    EXPECT_FALSE(reloaded.isScopeTargetLoading);
    EXPECT_EQ(reloaded, store->snapshot());
    // Both lookups name the element's classes on the page, which decide the
    // branch and variant strings in effect in a definition's class call, and
    // so does the promotion context, which says beforehand whether the
    // definition's classes can be edited.
    EXPECT_EQ(engine.classEditTargetRenderedClassNames,
        (std::vector<std::optional<std::string>> {kCard.className, kCard.className}));
    // One entry, against two class target lookups: the load asks for the promotion context and the
    // reload does not.
    EXPECT_EQ(engine.promotionContextRenderedClassNames, (std::vector<std::optional<std::string>> {kCard.className}));
}

TEST_F(InspectorStoreLoadingTest, AFailedClassLookupCarriesItsReasonAndTheClassString)
{
    script(kCard);
    // The spaces and the line break around the message test the trimming; the reason that is shown
    // has neither.
    engine.classEditTargetReplies.failFor(kCard.oid, EngineError::apiError("  Class names are computed at runtime.\n"));
    begin(kCard);

    EXPECT_TRUE(isResolvedWith(store->snapshot().classEditTargetState,
                               ClassEditTarget{false, "p-4 flex", "Class names are computed at runtime."}));
}

struct ReasonCase {
    // Held as an exception pointer so that a case can carry an engine error, a standard exception
    // or a thrown value that is no exception class at all.
    const char* name;
    std::string tagName;
    std::exception_ptr error;
    std::string expected;
};

// The rules are tried in this order: a root tag, the stale-selection phrase, the trimmed message,
// and last the general text. The first two cases pair a root tag with a message that would
// otherwise be used, which pins the tag's precedence.
TEST(ClassEditTargetFailureReason, PicksTheTextInOrder)
{
    const std::string rootBody = "Root page elements like body aren't editable. Select a nested element instead.";
    const std::string rootHtml = "Root page elements like html aren't editable. Select a nested element instead.";
    const std::string stale = "This selection couldn't be matched back to editable source. Refresh Plivar or "
                              "select a nested element instead.";
    const std::string general = "This selection's class source couldn't be resolved for editing.";
    auto engineError = [](const std::string& message) {
        return std::make_exception_ptr(EngineError::apiError(message));
    };
    // Tag and phrase are matched without regard to case, and the phrase may stand anywhere in the
    // message. The root text names the tag in lower case, so "BODY" gives "body". Empty, blank and
    // "(null)" messages count as no message, and so does a thrown 42, which has no text to read.
    const std::vector<ReasonCase> cases{
        {"root tag in capitals wins over any message", "BODY", engineError("No class attribute"), rootBody},
        {"root tag wins over the stale phrase", "Html", engineError("selected element no longer matches"), rootHtml},
        {"stale phrase in other case among other words", "div",
         engineError("Engine: The Selected Element No Longer Matches its source (oid x)"), stale},
        {"other message, trimmed", "div", engineError(" \tDynamic className expression\n"),
         "Dynamic className expression"},
        {"any exception's message", "span", std::make_exception_ptr(std::runtime_error("timed out")), "timed out"},
        {"empty message", "div", engineError(""), general},
        {"blank message", "div", engineError(" \n "), general},
        {"(null)", "div", engineError("(null)"), general},
        {"(null) after trimming", "div", engineError("  (null)\n"), general},
        {"an exception without message", "div", std::make_exception_ptr(42), general},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(classEditTargetFailureReason(testCase.error, testCase.tagName), testCase.expected) << testCase.name;
}

} // namespace
} // namespace plivar::inspector_test
