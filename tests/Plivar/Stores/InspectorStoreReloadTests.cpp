// Follow-up loads of the current selection: re-parsing the class string after
// an edit, and reloading the targets that depend on the durable edit scope.
#include "InspectorStoreFixture.hpp"

namespace plivar::inspector_test {
namespace {

using Parsed = std::optional<ParsedTailwindClasses>;

// Every test starts with the card loaded and shown, and with the change count and the recorded
// writes at zero. Emitted contexts and the engine's call records still contain the card's load,
// which matters wherever calls are counted.
class InspectorStoreReloadTest : public InspectorStoreTest {
protected:
    void SetUp() override
    {
        inspectCompletely(kCard);
        changes = 0;
        writes.clear();
    }

    // Sets only the raw tokens. `parsedFrom` also sets a display value, so comparing with this
    // placeholder tells the store's fallback apart from an answer of the engine.
    static ParsedTailwindClasses placeholderWith(std::vector<std::string> tokens)
    {
        ParsedTailwindClasses placeholder;
        placeholder.raw = std::move(tokens);
        return placeholder;
    }
};

// A re-parse has no resolving state of its own: the old classes stay until the answer replaces
// them. That makes one write and one change in total, and the class target keeps the value from
// the load.
TEST_F(InspectorStoreReloadTest, AReparseReplacesOnlyTheParsedClasses)
{
    engine.parseClassesReplies.answerFor("p-8 flex", parsedFrom("p-8 flex"), 10ms);
    store->requestParsedClasses(kCard.domId, kCard.oid, "p-8 flex");
    runPendingEvents();
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("p-4 flex"))))
        << "the previous parse stays until the answer";

    advance(10ms);
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("p-8 flex"))));
    EXPECT_TRUE(isResolvedWith(store->snapshot().classEditTargetState, editableTarget("p-4 flex")));
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(InspectorStoreReloadTest, AnEditsReparseOutlivesTheMetadataStepOfItsSelection)
{
    // The button is published; its metadata lookups are still out when the
    // user edits it, and its re-parse answers first.
    script(kButton, {.classTarget = 5ms, .templateContext = 5ms, .parse = 5ms,
                     .promotion = 40ms, .image = 40ms, .icon = 40ms});
    // The bundle is published at 5 ms and the metadata is due at 45 ms. The re-parse is asked for
    // at 5 ms and answers at 15 ms, so it lands between the two writes of the load.
    begin(kButton);
    advance(5ms);
    engine.parseClassesReplies.answerFor("px-2 text-lg", parsedFrom("px-2 text-lg"), 10ms);
    store->requestParsedClasses(kButton.domId, kButton.oid, "px-2 text-lg");
    runPendingEvents();
    advance(10ms);
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("px-2 text-lg"))));

    // The clock reaches 55 ms, so the metadata step has made its final write. If that write also
    // put back the parse the load began with, the edit's classes would vanish from the panel.
    advance(40ms);
    EXPECT_FALSE(store->snapshot().isMetadataLoading);
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("px-2 text-lg"))))
        << "the class string the load began with is older than the edit's";
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
}

TEST_F(InspectorStoreReloadTest, AFailedReparseShowsTheClassStringsTokens)
{
    struct Case {
        std::string className;
        std::vector<std::string> tokens;
    };
    // Runs of whitespace of any length separate tokens and produce no empty ones, so a blank
    // string gives an empty list. In the last case the byte escapes end where they should only
    // because "m" and "g" are not hexadecimal digits; a token starting with a digit or with a to f
    // would need a split literal.
    const std::vector<Case> cases{
        {"p-4 m-2", {"p-4", "m-2"}},
        {" \t  \t", {}},
        {"\np-4\t\tm-2  hover:bg-red-500\r\n", {"p-4", "m-2", "hover:bg-red-500"}},
        {"p-4\xC2\xA0m-2\xE2\x80\xA8gap-1", {"p-4", "m-2", "gap-1"}}, // no-break space, line separator
    };
    engine.parseClassesReplies.fail(EngineError::apiError("Parse failed"));
    for (const auto& testCase : cases) {
        store->requestParsedClasses(kCard.domId, kCard.oid, testCase.className);
        runPendingEvents();
        EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(placeholderWith(testCase.tokens))))
            << testCase.className;
    }
    // No class string at all gives the same result as one without tokens: an empty set of classes.
    EXPECT_EQ(placeholderParsedClasses(std::nullopt), ParsedTailwindClasses{});
}

TEST_F(InspectorStoreReloadTest, ParsesAreAskedUnderTheCanvasConditionsOfTheSelection)
{
    // The class in effect depends on the canvas: the load and every re-parse
    // after an edit ask under the width and scheme the selection came with.
    store->setCanvasConditions(CanvasConditions {1024, true});
    inspectCompletely(kButton);
    engine.parseClassesReplies.answerFor("px-2 sm:text-lg", parsedFrom("px-2 sm:text-lg"), 10ms);
    store->requestParsedClasses(kButton.domId, kButton.oid, "px-2 sm:text-lg");
    runPendingEvents();
    advance(10ms);
    const auto parses = engine.callsTo("parseClasses");
    // The card's load, the button's load and the re-parse make at least three calls. The assertion
    // also guards the indexing from the end of the list below.
    ASSERT_GE(parses.size(), 3u);
    // The second argument joins the width and the scheme, so 1024 with dark set becomes "1024
    // dark". The re-parse repeats it without being handed the conditions again.
    EXPECT_EQ(parses[parses.size() - 2].arguments, (std::vector<std::string> {*kButton.className, "1024 dark"}));
    EXPECT_EQ(parses.back().arguments, (std::vector<std::string> {"px-2 sm:text-lg", "1024 dark"}));
}

TEST_F(InspectorStoreReloadTest, AReparseWithoutClassStringParsesTheEmptyOne)
{
    engine.parseClassesReplies.answerFor("", parsedFrom(""), 10ms);
    // A missing class string is still sent to the engine, as the empty string. The answer comes
    // from the engine after 10 ms and is not made up locally.
    store->requestParsedClasses(kCard.domId, kCard.oid, std::nullopt);
    runPendingEvents();
    advance(10ms);

    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom(""))));
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    EXPECT_EQ(engine.callsTo("parseClasses").back().arguments.front(), "");
    EXPECT_EQ(changes, 1);
}

// A re-parse is accepted only if both the DOM id and the oid match the current selection. A stray
// request must also leave a running parse alone, so the check has to come before anything is
// cancelled.
TEST_F(InspectorStoreReloadTest, AReparseForAnotherElementNeverTouchesTheSnapshot)
{
    const InspectorSnapshot before = store->snapshot();
    // A parse for the card itself is in flight and must survive the stray calls.
    engine.parseClassesReplies.answerFor("p-6", parsedFrom("p-6"), 10ms);
    store->requestParsedClasses(kCard.domId, kCard.oid, "p-6");
    runPendingEvents();

    store->requestParsedClasses(kButton.domId, kButton.oid, std::nullopt);
    store->requestParsedClasses(kButton.domId, kButton.oid, "px-9");
    store->requestParsedClasses(kCard.domId, kButton.oid, std::nullopt); // same DOM id, other oid
    store->requestParsedClasses("dom-other", kCard.oid, std::nullopt);  // same oid, other DOM id
    runPendingEvents();
    EXPECT_EQ(store->snapshot(), before);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(changes, 0);

    advance(10ms);
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("p-6"))));
    // One call from the card's load and one for "p-6". The four stray requests never reached the
    // engine.
    EXPECT_EQ(engine.callCount("parseClasses"), 2u);

    // After clear() there is no element to re-parse for.
    store->clear();
    store->requestParsedClasses(kCard.domId, kCard.oid, std::nullopt);
    // Checked without running events: after `clear` the snapshot is the default one, and the
    // request does not change it.
    EXPECT_EQ(store->snapshot(), InspectorSnapshot{});
}

TEST_F(InspectorStoreReloadTest, AReparseAnsweredAfterANewSelectionIsDropped)
{
    // Held so that the answer can be delivered after the button's load has finished. Written then,
    // it would put the card's classes into the button's snapshot.
    auto late = engine.parseClassesReplies.holdNextFor("p-6");
    store->requestParsedClasses(kCard.domId, kCard.oid, "p-6");
    runPendingEvents();
    script(kButton);
    begin(kButton);

    late.resolve(parsedFrom("p-6"));
    runPendingEvents();
    expectComplete(store->snapshot(), kButton);
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
}

// The first request is answered last. The order of the requests decides, not the order of the
// answers, so "p-6" is dropped even though it arrives after "p-8" was written.
TEST_F(InspectorStoreReloadTest, OnlyTheLatestOfTwoQuickReparsesIsWritten)
{
    auto first = engine.parseClassesReplies.holdNextFor("p-6");
    engine.parseClassesReplies.answerFor("p-8", parsedFrom("p-8"), 10ms);
    store->requestParsedClasses(kCard.domId, kCard.oid, "p-6");
    runPendingEvents();
    store->requestParsedClasses(kCard.domId, kCard.oid, "p-8");
    runPendingEvents();

    advance(10ms);
    first.resolve(parsedFrom("p-6"));
    runPendingEvents();
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("p-8"))));
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(InspectorStoreReloadTest, AReparseWhileThePanelShowsThePreviousSelectionWritesOnlyTheLatestCopy)
{
    script(kButton, {.classTarget = 100ms, .templateContext = 100ms, .parse = 100ms});
    engine.parseClassesReplies.answerFor("px-4", parsedFrom("px-4"));
    begin(kButton);
    store->requestParsedClasses(kButton.domId, kButton.oid, "px-4");
    runPendingEvents();

    // The panel still shows the card because the button's bundle needs 100 ms. Copying the new
    // classes to the panel now would mix the button's classes with the card's other fields, so
    // only the latest copy receives them.
    EXPECT_TRUE(isResolvedWith(store->snapshot().parsedClassesState, Parsed(parsedFrom("px-4"))));
    expectComplete(store->displayedSnapshot(), kCard);
}

TEST_F(InspectorStoreReloadTest, AScopeReloadRefetchesTheTargetsForTheDurableOid)
{
    // Each lookup takes 10 ms and they run one after another, so the reload ends at 30 ms. This
    // differs from the metadata step of a load, which sends its lookups together.
    engine.classEditTargetReplies.answerFor("oid-definition", editableTarget("rounded shadow"), 10ms);
    engine.imageEditTargetReplies.answerFor("oid-definition", imageFor("oid-definition"), 10ms);
    engine.iconEditTargetReplies.answerFor("oid-definition", iconFor("oid-definition"), 10ms);
    const InspectorSnapshot shownBefore = store->displayedSnapshot();

    store->reloadScopeSensitiveTargets(kCard.domId, "oid-definition", kCard.tagName, kCard.className);
    runPendingEvents();
    EXPECT_TRUE(store->snapshot().classEditTargetState.isResolving());
    EXPECT_TRUE(store->snapshot().isScopeTargetLoading);
    // The start of the reload marks only the latest copy as loading. The panel keeps the old
    // targets until all three answers are in, and then both copies change in a second write.
    EXPECT_EQ(store->displayedSnapshot(), shownBefore);
    EXPECT_EQ(changes, 1);

    advance(30ms);
    const InspectorSnapshot& reloaded = store->snapshot();
    EXPECT_TRUE(isResolvedWith(reloaded.classEditTargetState, editableTarget("rounded shadow")));
    EXPECT_EQ(reloaded.imageEditTarget, imageFor("oid-definition"));
    EXPECT_EQ(reloaded.iconEditTarget, iconFor("oid-definition"));
    EXPECT_FALSE(reloaded.isScopeTargetLoading);
    // Everything else stays as the load left it.
    EXPECT_TRUE(isResolvedWith(reloaded.parsedClassesState, Parsed(parsedFrom("p-4 flex"))));
    EXPECT_EQ(reloaded.promotionContext, promotionFor(kCard.oid));
    EXPECT_EQ(store->displayedSnapshot(), reloaded);
    EXPECT_EQ(changes, 2);
    // One after another, in this order.
    const auto calls = engine.operations();
    // Only the last three operations are compared, since the list also holds those of the card's
    // load. These also guarantee that there are three entries to step back over.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"classEditTarget", "imageEditTarget", "iconEditTarget"}));
}

TEST_F(InspectorStoreReloadTest, AReparseDuringAScopeReloadShowsOnlyTheNewClasses)
{
    // The page renders a new class string: its parse answers while the
    // targets are fetched again. The sections stay on screen with the target
    // they had until its new answer comes; the new classes show at once.
    auto reloadedTarget = engine.classEditTargetReplies.holdNextFor(kCard.oid);
    engine.parseClassesReplies.answerFor("p-8 flex", parsedFrom("p-8 flex"));
    store->reloadScopeSensitiveTargets(kCard.domId, kCard.oid, kCard.tagName, "p-8 flex");
    store->requestParsedClasses(kCard.domId, kCard.oid, "p-8 flex");
    runPendingEvents();

    // Here the two copies differ on purpose. The re-parse writes only its own field to each of
    // them; copying the whole latest snapshot to the panel would replace the shown class target
    // with a resolving one.
    const InspectorSnapshot& shown = store->displayedSnapshot();
    EXPECT_TRUE(isResolvedWith(shown.parsedClassesState, Parsed(parsedFrom("p-8 flex"))));
    EXPECT_TRUE(isResolvedWith(shown.classEditTargetState, editableTarget("p-4 flex")));
    EXPECT_TRUE(store->snapshot().classEditTargetState.isResolving());

    reloadedTarget.resolve(editableTarget("p-8 flex"));
    runPendingEvents();
    EXPECT_TRUE(isResolvedWith(store->displayedSnapshot().classEditTargetState, editableTarget("p-8 flex")));
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
}

TEST_F(InspectorStoreReloadTest, OfTwoQuickScopeSwitchesOnlyTheSecondIsWritten)
{
    engine.classEditTargetReplies.answerFor("oid-definition", editableTarget("rounded shadow"), 10ms);
    engine.imageEditTargetReplies.answerFor("oid-definition", imageFor("oid-definition"));
    engine.iconEditTargetReplies.answerFor("oid-definition", iconFor("oid-definition"));
    // This replaces the immediate answer scripted for the card. At 50 ms it comes well after the
    // first reload's answer at 10 ms, so a write by the first reload could not go unnoticed.
    engine.classEditTargetReplies.answerFor(kCard.oid, editableTarget("p-4 flex"), 50ms);

    store->reloadScopeSensitiveTargets(kCard.domId, "oid-definition", kCard.tagName, kCard.className);
    runPendingEvents();
    store->reloadScopeSensitiveTargets(kCard.domId, kCard.oid, kCard.tagName, kCard.className);
    runPendingEvents();

    advance(10ms); // the first reload's answer time: nothing
    EXPECT_TRUE(store->snapshot().classEditTargetState.isResolving());
    EXPECT_TRUE(store->snapshot().isScopeTargetLoading);
    advance(40ms);
    EXPECT_TRUE(isResolvedWith(store->snapshot().classEditTargetState, editableTarget("p-4 flex")));
    EXPECT_EQ(store->snapshot().imageEditTarget, imageFor(kCard.oid));
    EXPECT_FALSE(store->snapshot().isScopeTargetLoading);
    // The final state alone would not reveal a short appearance of the first reload's targets, so
    // every recorded write is checked.
    for (const auto& written : writes)
        EXPECT_NE(written.imageEditTarget, imageFor("oid-definition"));
}

TEST_F(InspectorStoreReloadTest, AScopeReloadForARootElementGetsTheRootReason)
{
    const std::string unreachable = "Unreachable";
    engine.classEditTargetReplies.failFor("oid-body", EngineError::apiError("No class attribute"));
    engine.imageEditTargetReplies.failFor("oid-body", EngineError::apiError(unreachable));
    engine.iconEditTargetReplies.failFor("oid-body", EngineError::apiError(unreachable));

    // The ids are not those of the selected card, and the result is written all the same; unlike a
    // re-parse, the reload does not require a match here. The tag passed in selects the root text,
    // and the class string passed in becomes the target's value.
    store->reloadScopeSensitiveTargets("dom-0", "oid-body", "BODY", "min-h-screen");
    runPendingEvents();

    const InspectorSnapshot& reloaded = store->snapshot();
    EXPECT_TRUE(isResolvedWith(reloaded.classEditTargetState,
                               ClassEditTarget{false, "min-h-screen",
                                               "Root page elements like body aren't editable. Select a nested "
                                               "element instead."}));
    EXPECT_EQ(reloaded.imageEditTarget, std::nullopt);
    EXPECT_EQ(reloaded.iconEditTarget, std::nullopt);
    // Failed lookups also end the reload: the image and icon targets become empty and the loading
    // flag is cleared.
    EXPECT_FALSE(reloaded.isScopeTargetLoading);
}

TEST_F(InspectorStoreReloadTest, ADroppedScopeReloadLeavesItsLoadingStateUntilTheNextInspection)
{
    auto held = engine.classEditTargetReplies.holdNextFor("oid-definition");
    store->reloadScopeSensitiveTargets(kCard.domId, "oid-definition", kCard.tagName, kCard.className);
    runPendingEvents();
    // Cancelling drops the held answer but does not restore the state from before the reload. The
    // only recorded write is the one that marked the targets as loading, and it stays in effect.
    store->cancelPendingRequests();
    held.resolve(editableTarget("rounded shadow"));
    runPendingEvents();

    EXPECT_TRUE(store->snapshot().classEditTargetState.isResolving());
    EXPECT_TRUE(store->snapshot().isScopeTargetLoading);
    EXPECT_EQ(writes.size(), 1u);

    script(kButton);
    // A new inspection replaces the stuck state completely, including the flag for the scope
    // targets, so nothing of the cancelled reload reaches the next element.
    begin(kButton);
    expectComplete(store->snapshot(), kButton);
}

} // namespace
} // namespace plivar::inspector_test
