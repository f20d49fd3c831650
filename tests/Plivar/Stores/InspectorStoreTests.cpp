// The inspector store's simple operations: clearing, cancelling, the target
// properties, swap records, and when it notifies.
#include "InspectorStoreFixture.hpp"

namespace plivar::inspector_test {
namespace {

TEST_F(InspectorStoreTest, StartsEmpty)
{
    EXPECT_EQ(store->snapshot(), InspectorSnapshot{});
    EXPECT_EQ(store->displayedSnapshot(), InspectorSnapshot{});
    EXPECT_TRUE(store->snapshot().classEditTargetState.isIdle());
    // The deadline is counted in nanoseconds, so the default pinned here is 150 ms.
    EXPECT_EQ(store->primaryBundleSoftDeadlineNanos, 150'000'000u);
}

// Equality depends on both the case and the value held in it: resolving differs from resolved, and
// resolved "a" differs from resolved "b". The other tests compare whole snapshots, so they are
// only as sharp as this comparison.
TEST(InspectorSnapshotEquality, FieldStatesCompareByCaseAndValue)
{
    InspectorSnapshot resolving;
    resolving.classEditTargetState = FieldState<ClassEditTarget>::resolving();
    InspectorSnapshot resolvedA;
    resolvedA.classEditTargetState = FieldState<ClassEditTarget>::resolved(editableTarget("a"));
    InspectorSnapshot resolvedB;
    resolvedB.classEditTargetState = FieldState<ClassEditTarget>::resolved(editableTarget("b"));
    InspectorSnapshot noContext;
    noContext.templateContextState = FieldState<std::optional<TemplateContext>>::resolved(std::nullopt);

    EXPECT_EQ(resolving, resolving);
    EXPECT_EQ(resolvedA, resolvedA);
    EXPECT_NE(resolving, InspectorSnapshot{});
    EXPECT_NE(resolving, resolvedA);
    EXPECT_NE(resolvedA, resolvedB);
    EXPECT_NE(noContext, InspectorSnapshot{}) << "resolved with none is not idle";
}

TEST_F(InspectorStoreTest, CancellingDuringALoadFreezesItsState)
{
    script(kCard, {.classTarget = 20ms, .templateContext = 20ms, .parse = 20ms});
    begin(kCard);
    // Taken after begin, so the copy already carries the marks of the running load. One taken
    // earlier would not match what cancelling leaves behind.
    const InspectorSnapshot frozen = store->snapshot();
    writes.clear();
    changes = 0;

    store->cancelPendingRequests();
    // 500 ms is far beyond the scripted 20 ms delays, so a reply that survived the cancel would
    // have arrived before the checks below.
    advance(500ms);

    EXPECT_EQ(store->snapshot(), frozen);
    EXPECT_EQ(store->displayedSnapshot(), frozen);
    // Cancelling does not settle the snapshot: the loading flag stays set until something else,
    // such as the next inspection, writes it.
    EXPECT_TRUE(store->snapshot().isMetadataLoading);
    EXPECT_TRUE(writes.empty()) << "cancelling writes nothing, and nothing of the load arrives";
    EXPECT_TRUE(emittedContexts.empty());
    EXPECT_EQ(changes, 0);

    // The next inspection starts afresh.
    script(kButton);
    begin(kButton);
    expectComplete(store->displayedSnapshot(), kButton);
}

TEST_F(InspectorStoreTest, ClearEmptiesBothCopiesInOneWrite)
{
    inspectCompletely(kCard);
    writes.clear();
    changes = 0;

    store->clear();
    EXPECT_EQ(store->snapshot(), InspectorSnapshot{});
    EXPECT_EQ(store->displayedSnapshot(), InspectorSnapshot{});
    // Both copies become empty, yet the write is recorded once. Clearing them one after the other
    // as separate writes would give 2 here.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.front(), InspectorSnapshot{});
    EXPECT_EQ(changes, 1);

    // Clearing what is already empty still writes, but changes nothing.
    store->clear();
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_EQ(changes, 1);
}

TEST_F(InspectorStoreTest, ClearDropsARunningLoad)
{
    script(kCard, {.classTarget = 20ms, .templateContext = 20ms, .parse = 20ms});
    begin(kCard);
    store->clear();
    // Time runs past the 20 ms replies after the clear, because a load that was still alive would
    // refill the emptied snapshot only then.
    advance(500ms);

    EXPECT_EQ(store->snapshot(), InspectorSnapshot{});
    EXPECT_EQ(store->displayedSnapshot(), InspectorSnapshot{});
    EXPECT_TRUE(emittedContexts.empty());
}

TEST_F(InspectorStoreTest, TargetPropertiesWriteTheLatestCopyOnly)
{
    inspectCompletely(kCard);
    const InspectorSnapshot shown = store->displayedSnapshot();
    writes.clear();
    changes = 0;

    // Setting the class target to none returns its state to idle; it does not become resolved with
    // an empty value.
    store->setClassEditTarget(std::nullopt);
    store->setImageEditTarget(std::nullopt);
    store->setIconEditTarget(std::nullopt);
    EXPECT_TRUE(store->snapshot().classEditTargetState.isIdle());
    EXPECT_EQ(store->snapshot().imageEditTarget, std::nullopt);
    EXPECT_EQ(store->snapshot().iconEditTarget, std::nullopt);
    // The setters leave the displayed copy as it was, even though the load is complete and no
    // other selection is pending.
    EXPECT_EQ(store->displayedSnapshot(), shown);
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_EQ(changes, 3);

    // Equal values are written (and reported to onSnapshotWrite) without a change.
    store->setClassEditTarget(std::nullopt);
    // Three real changes gave 3 writes and 3 changes. These two repeats raise the writes to 5 and
    // leave the changes at 3, so a write is recorded before or regardless of the comparison.
    store->setIconEditTarget(std::nullopt);
    EXPECT_EQ(writes.size(), 5u);
    EXPECT_EQ(changes, 3);

    store->setClassEditTarget(editableTarget("m-1"));
    EXPECT_TRUE(isResolvedWith(store->snapshot().classEditTargetState, editableTarget("m-1")));
    store->setImageEditTarget(imageFor("x"));
    EXPECT_EQ(store->snapshot().imageEditTarget, imageFor("x"));
    EXPECT_EQ(changes, 5);
}

// The local name is trimmed first and then used if anything is left; a missing or blank one falls
// back to the icon's own name. So " \n" records "star", and "  StarIcon\n" records "StarIcon".
TEST_F(InspectorStoreTest, AnIconSwapRecordsTheEffectiveLocalName)
{
    struct Case {
        std::optional<std::string> localName;
        std::string expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, "star"},
        {"   ", "star"},
        {" \n", "star"},
        {"  StarIcon\n", "StarIcon"},
    };
    inspectCompletely(kCard);
    for (const auto& testCase : cases) {
        store->applyIconSwap("star", testCase.localName, IconProvider::lucideReact);
        const IconEditTarget expected{IconEditTargetKind::supportedImport, true, IconProvider::lucideReact, "star",
                                      testCase.expected, std::nullopt};
        EXPECT_EQ(store->snapshot().iconEditTarget, expected) << testCase.localName.value_or("(none)");
        // The inspection is complete, so the panel shows the same element as the latest copy and
        // the swap is written to both.
        EXPECT_EQ(store->displayedSnapshot(), store->snapshot());
    }
    EXPECT_EQ(store->snapshot().imageEditTarget, imageFor(kCard.oid)) << "other fields are kept";
    EXPECT_FALSE(store->snapshot().isMetadataLoading);
}

TEST_F(InspectorStoreTest, AnImageSwapKeepsTheLocalNameOfTheCurrentTarget)
{
    inspectCompletely(kCard);
    store->applyImageSwap("public/new.png");
    EXPECT_EQ(store->snapshot().imageEditTarget,
              (ImageEditTarget{ImageEditTargetKind::supportedImport, true, "public/new.png", "heroImage", std::nullopt}));
    EXPECT_EQ(store->displayedSnapshot(), store->snapshot());

    // The setter empties the target in the latest copy alone, while the displayed one still holds
    // "heroImage". The swap that follows records no local name, which shows that the name is taken
    // from the latest copy.
    store->setImageEditTarget(std::nullopt);
    store->applyImageSwap("public/other.png");
    EXPECT_EQ(store->snapshot().imageEditTarget,
              (ImageEditTarget{ImageEditTargetKind::supportedImport, true, "public/other.png", std::nullopt,
                               std::nullopt}));
}

TEST_F(InspectorStoreTest, SwapsWhileThePanelShowsThePreviousSelectionWriteOnlyTheLatestCopy)
{
    inspectCompletely(kCard);
    const InspectorSnapshot shown = store->displayedSnapshot();
    script(kButton, {.classTarget = 100ms, .templateContext = 100ms, .parse = 100ms});
    begin(kButton);

    // The second load's replies take 100 ms and the test does not advance the clock, so the panel
    // still shows the first element. Writing the swaps to the displayed copy would put the new
    // selection's icon and image on the old one.
    store->applyIconSwap("star", std::nullopt, IconProvider::lucideReact);
    store->applyImageSwap("public/new.png");
    EXPECT_TRUE(store->snapshot().iconEditTarget.has_value());
    EXPECT_TRUE(store->snapshot().imageEditTarget.has_value());
    EXPECT_EQ(store->displayedSnapshot(), shown);
}

TEST_F(InspectorStoreTest, DestroyingTheStoreMidLoadEndsItsTasksQuietly)
{
    script(kCard, {.classTarget = 20ms, .templateContext = 200ms, .parse = 20ms});
    begin(kCard);
    advance(20ms);
    // This leaves two kinds of work open when the store goes: the template context due at 200 ms,
    // and a class target reply that the test releases by hand.
    auto held = engine.classEditTargetReplies.holdNextFor("oid-definition");
    store->reloadScopeSensitiveTargets(kCard.domId, "oid-definition", kCard.tagName, kCard.className);
    runPendingEvents();
    // Counted after the pending events have run, so writes made by starting the reload are not
    // mistaken for writes after destruction.
    const std::size_t writesBefore = writes.size();

    // The store must be destroyed before the held reply resolves; the reverse order would only
    // test an ordinary late reply.
    store.reset();
    held.resolve(editableTarget("late"));
    runPendingEvents();
    advance(500ms);
    EXPECT_EQ(writes.size(), writesBefore);
    // No timer is left after the long advance, so no task kept waiting or armed a new wait once
    // its store was gone.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace plivar::inspector_test
