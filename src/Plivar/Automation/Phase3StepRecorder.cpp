/*
 * Runs a step's operation, times it and files the result in a report that the caller owns.
 * Failures share one exit: a step that ends as failed is recorded and then throws inside the same
 * try block that catches the operation's own errors, and the error is rethrown after the handler.
 * The short form wraps its operation and goes through the full one, so counting, recording and
 * printing happen in one place.
 */
#include "Plivar/Automation/Phase3StepRecorder.hpp"

#include <algorithm>
#include <iostream>

namespace plivar {

namespace {

double elapsedMs(Clock::TimePoint start)
{
    return std::chrono::duration<double, std::milli>(currentClock().now() - start).count();
}

std::string formatMs(double value, const std::string& unit)
{
    return oneDecimal(value) + unit;
}

} // namespace

Phase3StepRecorder::Phase3StepRecorder(Phase3ScenarioReport& report, BudgetsMode budgetsMode, PrintLine printLine)
    : report_(report)
    , budgetsMode_(budgetsMode)
    , printLine_(std::move(printLine))
{
    // Calling an empty std::function throws, so the default is put in place once here and
    // `recordStep` can call it unchecked. std::endl flushes, so each line shows as soon as its
    // step ends.
    if (!printLine_)
        printLine_ = [](const std::string& line) { std::cout << line << std::endl; };
}

Phase3StepRecorder::Status Phase3StepRecorder::mergedStatus(Status base, const std::vector<Phase3BudgetReport>& budgets)
{
    Status merged = base;
    // std::max compares the enumerators by their declared order, so reordering `Status` would
    // change verdicts. A base of warning with budgets passed and failed gives failed.
    for (const auto& budget : budgets)
        merged = std::max(merged, budget.status);
    return merged;
}

std::optional<std::string> Phase3StepRecorder::failedBudgetSummary(const std::vector<Phase3BudgetReport>& budgets)
{
    std::string summary;
    for (const auto& budget : budgets) {
        if (budget.status != Status::failed)
            continue;
        if (!summary.empty())
            summary += ", ";
        // A failed budget "load" with value 12.34, unit "ms" and limit 10 adds "load=12.3ms (limit
        // 10.0ms)".
        summary += budget.name + "=" + formatMs(budget.value, budget.unit) + " (limit "
            + (budget.failureThreshold ? formatMs(*budget.failureThreshold, budget.unit) : std::string("n/a")) + ")";
    }
    if (summary.empty())
        return std::nullopt;
    return summary;
}

void Phase3StepRecorder::appendFailure(const std::string& name, double durationMs, const std::string& detail)
{
    // A step failed by its own status or budgets is already filed with its metrics when its error
    // arrives here, and skipping keeps that fuller record. Two failures in a row under one name
    // therefore also leave a single record.
    if (!report_.steps.empty() && report_.steps.back().name == name && report_.steps.back().status == Status::failed)
        return;
    report_.steps.push_back({ .name = name, .status = Status::failed, .durationMs = durationMs, .detail = detail });
}

Task<void> Phase3StepRecorder::recordStep(std::string name, std::function<Task<Phase3StepOutcome>()> operation)
{
    const auto start = currentClock().now();
    std::exception_ptr failure;
    try {
        auto running = operation();
        Phase3StepOutcome outcome = co_await running;
        const double durationMs = elapsedMs(start);
        const Status status = budgetsMode_ == BudgetsMode::enforce ? mergedStatus(outcome.status, outcome.budgets)
                                                                    : outcome.status;
        // Counting ignores the mode: with `report`, a budget over its limit still raises the
        // failure count while the step may stay passed.
        for (const auto& budget : outcome.budgets) {
            if (budget.status == Status::warning)
                ++report_.budgetWarningCount;
            else if (budget.status == Status::failed)
                ++report_.budgetFailureCount;
        }
        printLine_("[automation] " + name + ": " + outcome.detail);
        // The summary has to be built before the push below moves the budgets out of `outcome`.
        const auto summary = budgetsMode_ == BudgetsMode::enforce ? failedBudgetSummary(outcome.budgets) : std::nullopt;
        report_.steps.push_back({
            .name = name,
            .status = status,
            .durationMs = durationMs,
            .detail = std::move(outcome.detail),
            .metrics = std::move(outcome.metrics),
            .budgets = std::move(outcome.budgets),
        });
        if (status == Status::failed) {
            if (summary)
                throw Phase3AutomationError::unexpectedState(name + " exceeded performance budget: " + *summary);
            throw Phase3AutomationError::unexpectedState(name + " failed");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The time is taken again from the same start, so an operation that threw is charged for
        // all it ran until then.
        appendFailure(name, elapsedMs(start), automationErrorDescription(failure));
        std::rethrow_exception(failure);
    }
}

Task<void> Phase3StepRecorder::recordStep(std::string name,
    std::function<Task<std::pair<Status, std::string>>()> operation)
{
    // The lambda is a coroutine that reads `operation` through its closure, so the closure must
    // live until the task ends. The copy inside the std::function does, as it is a parameter of
    // the full form, which is awaited below.
    auto asOutcome = [operation = std::move(operation)]() -> Task<Phase3StepOutcome> {
        auto running = operation();
        auto [status, detail] = co_await running;
        co_return Phase3StepOutcome { .status = status, .detail = std::move(detail) };
    };
    auto recording = recordStep(std::move(name), std::function<Task<Phase3StepOutcome>()>(asOutcome));
    co_await recording;
}

} // namespace plivar
