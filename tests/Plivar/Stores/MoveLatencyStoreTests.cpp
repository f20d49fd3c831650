/*
 * Checks how the timing of one move is gathered and summarised. Stages are collected under a trace
 * id, stamped by the application's clock or given the page's time, and an engine trace can be
 * attached before completion. Completing the trace adds the closing stages, hands back a report,
 * keeps it as the last one, signals the change and, if logging is on, prints a line. The report
 * then works out its spans by looking up stage names, so the names and times used here are its
 * whole input. A trace must have been opened, by beginning it or by recording a stage, before it
 * can complete.
 */
#include "Plivar/Stores/MoveLatencyStore.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

PerfTraceStage stage(std::string name, double timestampMs, std::optional<double> durationMs = std::nullopt)
{
    PerfTraceStage result;
    result.name = std::move(name);
    result.timestampMs = timestampMs;
    result.durationMs = durationMs;
    return result;
}

PerfTraceEvent engineTrace(std::string traceId, std::vector<PerfTraceStage> stages)
{
    PerfTraceEvent result;
    result.traceId = std::move(traceId);
    result.kind = "move";
    result.stages = std::move(stages);
    return result;
}

MoveLatencyReport report(std::vector<PerfTraceStage> localStages, std::optional<PerfTraceEvent> engine = std::nullopt)
{
    MoveLatencyReport result;
    result.traceId = "t";
    result.localStages = std::move(localStages);
    result.engineTrace = std::move(engine);
    return result;
}

std::vector<std::string> names(const std::vector<PerfTraceStage>& stages)
{
    std::vector<std::string> result;
    for (const PerfTraceStage& item : stages)
        result.push_back(item.name);
    return result;
}

// The application's clock and standard output are the test's; summary
// logging is on unless a test builds its own store.
class MoveLatencyStoreTest : public testing::Test {
protected:
    // Members are initialised in declaration order before this body runs, so changes is already 0
    // when the signal is connected to it.
    MoveLatencyStoreTest() { store.changed.connect([this] { ++changes; }); }

    // The callbacks hold a pointer to the fixture, so a store built from these options must not
    // outlive it. The clock reads nowMs at each call, which is why the tests set nowMs just before
    // the call they want stamped.
    MoveLatencyStore::Options options(Environment environment)
    {
        MoveLatencyStore::Options result;
        result.currentTimeMs = [this] { return nowMs; };
        result.environment = std::move(environment);
        result.printLine = [this](const std::string& line) { printed.push_back(line); };
        return result;
    }

    double nowMs = 0;
    std::vector<std::string> printed;
    MoveLatencyStore store {options({{"PLIVAR_ENABLE_PERF_LOGS", "1"}})};
    int changes = 0;
};

TEST_F(MoveLatencyStoreTest, JoinsTheThreeClocksIntoOneReport)
{
    nowMs = 1010;
    // One call records two stages: the page's sending at 1000, as passed in, and the application's
    // receipt at 1010, from nowMs.
    store.beginMoveTrace("move-1", 1000.0); // the page's clock
    nowMs = 1013;
    store.recordStage("move-1", "native.tree.optimisticMove.applied");
    nowMs = 1020;
    store.recordStage("move-1", "native.engine.move.preflight.started");
    nowMs = 1032;
    store.recordStage("move-1", "native.engine.move.preflight.finished");
    nowMs = 1040;
    store.recordStage("move-1", "native.engine.move.request.started");
    nowMs = 1121.5;
    store.recordStage("move-1", "native.engine.move.request.finished");
    nowMs = 1130;
    store.recordStage("move-1", "native.engine.indexUpdated.received", "from the socket");
    // The engine's times fall between the local ones, so the combined list has to be merged by
    // time: the request finishes at 1121.5, after the shadow update at 1100 but before the
    // broadcast at 1125.
    PerfTraceEvent engine = engineTrace("move-1", {stage("engine.fileWatcher.event.received", 1090, 4.26),
        stage("engine.shadowUpdate.completed", 1100, 3), stage("engine.ws.indexUpdated.broadcast", 1125)});
    engine.file = "app/page.tsx";
    engine.completedAtMs = 1126;
    store.recordEngineTrace(engine);
    EXPECT_TRUE(store.hasTrace("move-1"));

    nowMs = 1250;
    // Completion adds the page's sending of the tree at 1245 and its receipt at 1250, the latter
    // being the last local stage.
    const auto completed = store.completeMoveTrace("move-1", 1245.0);

    ASSERT_TRUE(completed);
    EXPECT_EQ(store.lastCompletedReport(), completed);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store.hasTrace("move-1")) << "a completed trace is forgotten";
    ASSERT_TRUE(completed->engineTrace);
    EXPECT_EQ(completed->engineTrace->file, "app/page.tsx");
    EXPECT_EQ(completed->localStages.back(), stage("native.bridge.domTree.received", 1250));
    // Index 7 follows the two stages from beginning the trace and the five recorded before this
    // one; engine stages are not stored among the local ones.
    EXPECT_EQ(completed->localStages[7].detail, "from the socket");

    EXPECT_EQ(names(completed->combinedStages()), (std::vector<std::string> {
        "web.actionApplied.sent",
        "native.bridge.actionApplied.received",
        "native.tree.optimisticMove.applied",
        "native.engine.move.preflight.started",
        "native.engine.move.preflight.finished",
        "native.engine.move.request.started",
        "engine.fileWatcher.event.received",
        "engine.shadowUpdate.completed",
        "native.engine.move.request.finished",
        "engine.ws.indexUpdated.broadcast",
        "native.engine.indexUpdated.received",
        "web.domTree.sent",
        "native.bridge.domTree.received",
    }));
    // The total runs from the page's sending to the application's receipt of the tree, 1250 -
    // 1000. Optimistic feedback is 1013 - 1010, preflight 1032 - 1020, the request 1121.5 - 1040,
    // and the refresh 1250 - 1130, counted from the received index update.
    EXPECT_EQ(completed->totalMs(), 250.0);
    EXPECT_EQ(completed->optimisticFeedbackMs(), 3.0);
    EXPECT_EQ(completed->preflightMs(), 12.0);
    EXPECT_EQ(completed->httpRequestMs(), 81.5);
    EXPECT_EQ(completed->domTreeRefreshMs(), 120.0);
    // The watcher and shadow figures come from the durations the engine reported, not from
    // differences between stages. Values are printed with one decimal, so 4.26 becomes 4.3.
    EXPECT_EQ(printed, (std::vector<std::string> {"[perf] move move-1 total=250.0ms optimistic=3.0ms preflight=12.0ms "
                                                  "http=81.5ms watcher=4.3ms shadow=3.0ms refresh=120.0ms"}));
}

TEST_F(MoveLatencyStoreTest, FallsBackToTheApplicationsReceiptAndTheEngineBroadcast)
{
    nowMs = 5000;
    // Without a page time no "web." stage is recorded at all, so the total has to start from the
    // application's own receipt at 5000.
    store.beginMoveTrace("move-2", std::nullopt);
    store.recordEngineTrace(engineTrace("move-2", {stage("engine.ws.indexUpdated.broadcast", 5100)}));
    nowMs = 5180;
    const auto completed = store.completeMoveTrace("move-2", std::nullopt);

    ASSERT_TRUE(completed);
    EXPECT_EQ(names(completed->localStages),
        (std::vector<std::string> {"native.bridge.actionApplied.received", "native.bridge.domTree.received"}));
    EXPECT_EQ(completed->totalMs(), 180.0);
    // No receipt of the index update was recorded, so the refresh is measured from the engine's
    // broadcast instead: 5180 - 5100.
    EXPECT_EQ(completed->domTreeRefreshMs(), 80.0);
    EXPECT_EQ(completed->optimisticFeedbackMs(), std::nullopt);
    // A span whose stages are missing is printed as n/a; it neither disappears from the line nor
    // reads as zero.
    EXPECT_EQ(printed.at(0), "[perf] move move-2 total=180.0ms optimistic=n/a preflight=n/a http=n/a watcher=n/a "
                             "shadow=n/a refresh=80.0ms");
}

TEST(MoveLatencyReport, SpansMustBeOrderedAndWithinAMinute)
{
    struct Case {
        double start;
        double end;
        std::optional<double> span;
    };
    // Both ends of the range are allowed: 0 ms and exactly 60000 ms count. A span of 60000.1 ms,
    // or one that runs backwards by 0.1 ms, gives no value.
    const std::vector<Case> cases = {
        {1000, 1000, 0.0},
        {1000, 61000, 60000.0},
        {1000, 61000.1, std::nullopt},
        {1000, 999.9, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.start << " to " << test.end);
        const MoveLatencyReport timed = report({stage("native.engine.move.request.started", test.start),
            stage("native.engine.move.request.finished", test.end)});
        EXPECT_EQ(timed.httpRequestMs(), test.span);
    }
}

TEST(MoveLatencyReport, ClocksThatDisagreeFallBackOrGiveNoValue)
{
    // The page's clock runs two minutes ahead: the page-based total is
    // implausible, so the total is measured on the application's clock.
    MoveLatencyReport skewed = report({stage("web.actionApplied.sent", 230000),
        stage("native.bridge.actionApplied.received", 100000), stage("native.bridge.domTree.received", 100400)});
    // Measured from the page's stage the total would be 100400 - 230000, which is negative and
    // refused. The application's receipt gives 100400 - 100000.
    EXPECT_EQ(skewed.totalMs(), 400.0);

    // Only the engine's clock knows the index update, and it is far behind.
    skewed.engineTrace = engineTrace("t", {stage("engine.ws.indexUpdated.broadcast", 30000)});
    // The broadcast passes for a start, but 100400 - 30000 is 70400 ms, over the minute, and there
    // is no further stage to fall back to.
    EXPECT_EQ(skewed.domTreeRefreshMs(), std::nullopt);
    // Engine durations are taken as reported, however long.
    skewed.engineTrace->stages.push_back(stage("engine.fileWatcher.event.received", 30100, 90000));
    // The spaces around the searched text make sure the whole field matches, not part of a longer
    // number.
    EXPECT_NE(skewed.summaryLine().find(" watcher=90000.0ms "), std::string::npos) << skewed.summaryLine();
    EXPECT_TRUE(skewed.summaryLine().ends_with(" refresh=n/a"));
}

TEST(MoveLatencyReport, EqualTimesAreOrderedByNameAndTheFirstOfANameCounts)
{
    const MoveLatencyReport tied = report({stage("native.b", 10), stage("native.engine.move.request.started", 20),
                                               stage("native.engine.move.request.started", 5),
                                               stage("native.engine.move.request.finished", 30)},
        engineTrace("t", {stage("web.a", 10), stage("engine.z", 10)}));
    // Three stages share time 10 and come out as engine.z, native.b, web.a, whichever list they
    // came from. The repeated name stays in the list twice.
    EXPECT_EQ(names(tied.combinedStages()), (std::vector<std::string> {
        "native.engine.move.request.started", "engine.z", "native.b", "web.a",
        "native.engine.move.request.started", "native.engine.move.request.finished"}));
    // The earliest "started" (time 5) is the one the span uses.
    EXPECT_EQ(tied.httpRequestMs(), 25.0);
}

TEST_F(MoveLatencyStoreTest, OnlyAKnownTraceCompletes)
{
    nowMs = 100;
    store.beginMoveTrace("move-1", std::nullopt);
    nowMs = 200;
    const auto first = store.completeMoveTrace("move-1", std::nullopt);
    ASSERT_TRUE(first);

    // The engine's trace arrives late, then the runtime sends a second traced
    // tree for the same move: the completed report stands and nothing prints.
    store.recordEngineTrace(engineTrace("move-1", {stage("engine.ws.indexUpdated.broadcast", 150)}));
    nowMs = 300;
    EXPECT_EQ(store.completeMoveTrace("move-1", 290.0), std::nullopt);
    EXPECT_EQ(store.completeMoveTrace("never-begun", std::nullopt), std::nullopt);

    // Whole reports are compared, so this would also fail if the late engine trace had been
    // attached to the finished report.
    EXPECT_EQ(store.lastCompletedReport(), first);
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store.hasTrace("move-1"));
    EXPECT_FALSE(store.hasTrace("never-begun"));
}

TEST_F(MoveLatencyStoreTest, AStageAfterCompletionStartsAFreshTrace)
{
    nowMs = 100;
    store.beginMoveTrace("move-1", 90.0);
    nowMs = 200;
    ASSERT_TRUE(store.completeMoveTrace("move-1", std::nullopt));

    nowMs = 300;
    // Recording a stage is enough to open a trace; no begin is needed.
    store.recordStage("move-1", "native.web.getDomTree.fallbackRequested");
    EXPECT_TRUE(store.hasTrace("move-1"));
    nowMs = 320;
    const auto second = store.completeMoveTrace("move-1", std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(names(second->localStages),
        (std::vector<std::string> {"native.web.getDomTree.fallbackRequested", "native.bridge.domTree.received"}));
    // The new trace holds nothing of the first, neither the page time 90 nor the receipt at 100,
    // so there is no starting stage to measure a total from.
    EXPECT_EQ(second->totalMs(), std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST_F(MoveLatencyStoreTest, DiscardAndResetForgetTraces)
{
    store.beginMoveTrace("failed", std::nullopt);
    // Attached before the discard, so that the later trace of the same id can show whether
    // discarding dropped it.
    store.recordEngineTrace(engineTrace("failed", {}));
    store.discardTrace("failed");
    EXPECT_FALSE(store.hasTrace("failed"));
    EXPECT_EQ(store.completeMoveTrace("failed", std::nullopt), std::nullopt);

    // A discarded engine trace does not reappear in a later trace of that id.
    store.beginMoveTrace("failed", std::nullopt);
    EXPECT_EQ(store.completeMoveTrace("failed", std::nullopt)->engineTrace, std::nullopt);
    // Only the completion signalled. Beginning, recording, discarding and the refused completion
    // did not.
    EXPECT_EQ(changes, 1);

    store.beginMoveTrace("open", std::nullopt);
    // Reset drops the open trace and the last report together. The signal is for the report going
    // away, so a second reset is silent.
    store.reset();
    EXPECT_EQ(store.lastCompletedReport(), std::nullopt);
    EXPECT_FALSE(store.hasTrace("open"));
    EXPECT_EQ(changes, 2);
    store.reset();
    EXPECT_EQ(changes, 2) << "no report, nothing to clear";
}

TEST_F(MoveLatencyStoreTest, PrintsOnlyWhenTheVariableIsExactlyOne)
{
    // The value is compared as it stands, without trimming: "1 " and " 1" are as good as unset.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"1", true}, {"true", false}, {"0", false}, {" 1", false}, {"1 ", false}, {"", false}, {std::nullopt, false},
    };
    for (const auto& [value, prints] : cases) {
        SCOPED_TRACE(value.value_or("(unset)"));
        // An unrelated variable keeps the environment filled, so the unset case tests a missing
        // entry and not an empty map.
        Environment environment {{"HOME", "/tmp"}};
        if (value)
            environment["PLIVAR_ENABLE_PERF_LOGS"] = *value;
        EXPECT_EQ(MoveLatencyStore::summaryLoggingEnabled(environment), prints);

        // All stores built from options() print into the same list, so it is emptied before each
        // case to keep the count per case.
        printed.clear();
        MoveLatencyStore quiet(options(environment));
        quiet.beginMoveTrace("move-1", std::nullopt);
        quiet.completeMoveTrace("move-1", std::nullopt);
        quiet.beginMoveTrace("move-2", std::nullopt);
        quiet.completeMoveTrace("move-2", std::nullopt);
        EXPECT_EQ(printed.size(), prints ? 2u : 0u) << "one line per completed move";
        EXPECT_TRUE(quiet.lastCompletedReport()) << "the report is kept either way";
    }
}

} // namespace
} // namespace plivar
