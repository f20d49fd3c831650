/*
 * Drives the step recorder on a manual clock and checks what ends up in the scenario report, the
 * log lines and the thrown error. A helper runs one step with a chosen verdict and set of budgets,
 * and a table walks through how these combine when budgets are enforced and when they are only
 * reported. Further tests cover an operation that throws, repeated step names and the exact edges
 * of the thresholds. The steps are coroutines that sleep on the manual clock, so the expected
 * durations are exact numbers.
 */
#include "Plivar/Automation/Phase3StepRecorder.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Status = Phase3StepReport::Status;
using Mode = LaunchAutomationConfig::BudgetsMode;

// The status is handed in, not worked out from the value, so a case can pair a value with a
// verdict the thresholds would not give, such as 5 with a failed status and no limit.
Phase3BudgetReport budget(std::string name, double value, Status status, std::optional<double> failure = 2300)
{
    return { .name = std::move(name), .value = value, .warningThreshold = 1400, .failureThreshold = failure,
        .status = status };
}

// Holds everything a step leaves behind. The error stays empty when the step did not throw, so a
// passing case compares against nullopt.
struct Recorded {
    Phase3ScenarioReport report;
    std::vector<std::string> lines;
    std::optional<std::string> error;
};

// Runs one step that takes `stepMs` on a manual clock and answers `outcome`.
Recorded record(Mode mode, Phase3StepOutcome outcome, std::chrono::milliseconds stepMs = std::chrono::milliseconds(40))
{
    // Declared before the scope and the recorder, so it outlives both.
    ManualClock clock;
    ScopedClock scoped(clock);
    Recorded result;
    Phase3StepRecorder recorder(result.report, mode, [&](const std::string& line) { result.lines.push_back(line); });
    // The coroutine reads stepMs and outcome through captured references after it resumes. That
    // holds because runUntilComplete finishes before this function returns.
    auto operation = [&]() -> Task<Phase3StepOutcome> {
        co_await sleepFor(stepMs);
        co_return outcome;
    };
    try {
        // Naming the function type selects the kind of step that answers a full outcome with
        // metrics and budgets. The tests further down use the kind that answers just a status and
        // a text.
        runUntilComplete(recorder.recordStep("S", std::function<Task<Phase3StepOutcome>()>(operation)), clock);
    } catch (const Phase3AutomationError& error) {
        // Only the automation error is turned into a result; another exception type would escape
        // and fail the test.
        result.error = error.what();
    }
    return result;
}

TEST(Phase3StepRecorder, VerdictsCountsAndErrorsInBothBudgetModes)
{
    // The own status is what the operation answers, and the expected one is what the report holds
    // once the budgets are merged in. The two counts are of budgets, not steps, so a step that
    // warns by itself leaves them at zero.
    struct Case {
        const char* label;
        Mode mode;
        Status own;
        std::vector<Phase3BudgetReport> budgets;
        Status expectedStatus;
        std::int64_t warnings;
        std::int64_t failures;
        std::optional<std::string> error;
    };
    // The error names failed budgets only, with one decimal: 2512.34 becomes 2512.3ms, the warning
    // budget b is left out, and a missing limit prints as n/a. In report mode a failed and a
    // warning budget still raise both counts to 1, but the step stays passed and nothing is
    // thrown.
    const Case cases[] = {
        { "warning without budgets", Mode::enforce, Status::warning, {}, Status::warning, 0, 0, std::nullopt },
        { "passed with a warning budget", Mode::enforce, Status::passed, { budget("route", 1500, Status::warning) },
            Status::warning, 1, 0, std::nullopt },
        { "a failed budget fails the step", Mode::enforce, Status::passed,
            { budget("routeDuration", 2512.34, Status::failed), budget("other", 10, Status::passed) }, Status::failed,
            0, 1, "S exceeded performance budget: routeDuration=2512.3ms (limit 2300.0ms)" },
        { "two failed budgets, one without a limit", Mode::enforce, Status::passed,
            { budget("a", 3000, Status::failed), budget("b", 1500, Status::warning),
                budget("c", 5, Status::failed, std::nullopt) },
            Status::failed, 1, 2, "S exceeded performance budget: a=3000.0ms (limit 2300.0ms), c=5.0ms (limit n/a)" },
        { "own failure", Mode::enforce, Status::failed, {}, Status::failed, 0, 0, "S failed" },
        { "report mode keeps the own status", Mode::report, Status::passed,
            { budget("routeDuration", 2512.34, Status::failed), budget("b", 1500, Status::warning) }, Status::passed,
            1, 1, std::nullopt },
        { "report mode still fails on its own verdict", Mode::report, Status::failed,
            { budget("routeDuration", 2512.34, Status::failed) }, Status::failed, 0, 1, "S failed" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const auto result = record(testCase.mode,
            { .status = testCase.own, .detail = "did it", .metrics = { { "routeDurationMs", 1 } },
                .budgets = testCase.budgets });
        ASSERT_EQ(result.report.steps.size(), 1u); // a failed verdict is recorded once
        const auto& step = result.report.steps[0];
        EXPECT_EQ(step.name, "S");
        EXPECT_EQ(step.status, testCase.expectedStatus);
        EXPECT_EQ(step.detail, "did it");
        EXPECT_DOUBLE_EQ(step.durationMs, 40);
        EXPECT_EQ(step.budgets, testCase.budgets);
        EXPECT_EQ(step.metrics.size(), 1u);
        EXPECT_EQ(result.report.budgetWarningCount, testCase.warnings);
        EXPECT_EQ(result.report.budgetFailureCount, testCase.failures);
        // The line is logged even when the verdict then makes the recorder throw. A step whose
        // operation itself throws logs nothing, as the next test shows.
        EXPECT_EQ(result.lines, std::vector<std::string> { "[automation] S: did it" });
        EXPECT_EQ(result.error, testCase.error);
    }
}

TEST(Phase3StepRecorder, AThrowingOperationIsRecordedWithItsTextAndRethrown)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    Phase3ScenarioReport report;
    std::vector<std::string> lines;
    Phase3StepRecorder recorder(report, Mode::enforce, [&](const std::string& line) { lines.push_back(line); });
    // The co_await alone makes this a coroutine, though it never returns a value. The throw comes
    // 250 ms in, which is the duration the recorded step must show.
    auto timesOut = [&]() -> Task<std::pair<Status, std::string>> {
        co_await sleepFor(std::chrono::milliseconds(250));
        throw Phase3AutomationError::timedOut("interaction idle");
    };
    using Short = std::function<Task<std::pair<Status, std::string>>()>;
    EXPECT_THROW(runUntilComplete(recorder.recordStep("S", Short(timesOut)), clock), Phase3AutomationError);
    ASSERT_EQ(report.steps.size(), 1u);
    EXPECT_EQ(report.steps[0].status, Status::failed);
    EXPECT_EQ(report.steps[0].detail, "Timed out waiting for interaction idle");
    EXPECT_DOUBLE_EQ(report.steps[0].durationMs, 250);
    EXPECT_TRUE(report.steps[0].metrics.empty());
    EXPECT_TRUE(lines.empty());

    // A scenario that caught that failure and retries the step adds nothing
    // when the retry throws too; another name is recorded.
    EXPECT_THROW(runUntilComplete(recorder.recordStep("S", Short(timesOut)), clock), Phase3AutomationError);
    EXPECT_THROW(runUntilComplete(recorder.recordStep("T", Short(timesOut)), clock), Phase3AutomationError);
    // Three more or less equal failures leave two entries: S once, although it ran twice, and T.
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_EQ(report.steps[1].name, "T");

    // This step does not sleep, so the recorded report equals one built from just a name, a status
    // and a detail.
    auto passes = []() -> Task<std::pair<Status, std::string>> { co_return std::pair { Status::passed, "ok" }; };
    runUntilComplete(recorder.recordStep("U", Short(passes)), clock);
    EXPECT_EQ(report.steps.back(), (Phase3StepReport { .name = "U", .status = Status::passed, .detail = "ok" }));
    EXPECT_EQ(lines, std::vector<std::string> { "[automation] U: ok" });
}

// A value equal to a threshold is still on the better side of it: 1400 passes and 1400.01 warns,
// 2300 warns and 2300.01 fails.
TEST(Phase3StepRecorder, BudgetVerdictsAreStrict)
{
    const struct {
        double value;
        Status expected;
    } cases[] = {
        { 1400, Status::passed }, { 1400.01, Status::warning }, { 2300, Status::warning }, { 2300.01, Status::failed },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Phase3BudgetReport::milliseconds("route", value, 1400, 2300).status, expected) << value;
    // A passed budget does not lift the step's own warning, and a budget that only warns gives no
    // failure summary.
    EXPECT_EQ(Phase3StepRecorder::mergedStatus(Status::warning, { budget("a", 1, Status::passed) }), Status::warning);
    EXPECT_EQ(Phase3StepRecorder::failedBudgetSummary({ budget("a", 1, Status::warning) }), std::nullopt);
}

} // namespace
} // namespace plivar
