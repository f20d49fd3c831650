#pragma once
// Times the steps of a profiling scenario and files them in the run's report.
//
// `recordStep` awaits the step's operation, merges the operation's own status
// with its budgets' verdicts, appends one step record, adds the budgets'
// warnings and failures to the report's counts and prints one progress line
// ("[automation] <name>: <detail>"). A failed step throws, which ends the
// scenario unless the scenario catches it:
//   - "<name> exceeded performance budget: <summary>" when budgets failed,
//   - "<name> failed" when the operation itself reported failed.
// An operation that throws is recorded as failed with the error's text (no
// line is printed) and the same error is rethrown; when the last record
// already is a failed step of the same name, nothing more is added.
//
// Budgets mode `report` keeps the budgets and their counts in the report but
// takes each step's status and error from its own operation only, so a run's
// success means the product worked, whatever the machine's speed.
//
// Durations come from the async layer's clock, so they are monotonic and a
// test's manual clock decides them.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"
#include "Support/Async.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plivar {

class Phase3StepRecorder {
public:
    using Status = Phase3StepReport::Status;
    using BudgetsMode = LaunchAutomationConfig::BudgetsMode;
    using PrintLine = std::function<void(const std::string&)>;

    // `report` must outlive the recorder. Lines go to standard output unless
    // `printLine` is given.
    Phase3StepRecorder(Phase3ScenarioReport& report, BudgetsMode budgetsMode, PrintLine printLine = {});

    Task<void> recordStep(std::string name, std::function<Task<Phase3StepOutcome>()> operation);
    // The short form: an operation that answers a status and a detail only.
    Task<void> recordStep(std::string name, std::function<Task<std::pair<Status, std::string>>()> operation);

    // The most severe of `base` and the budgets' statuses.
    static Status mergedStatus(Status base, const std::vector<Phase3BudgetReport>& budgets);

    // "name=12.3ms (limit 10.0ms)" for each failed budget, joined with ", ";
    // none without a failed budget.
    static std::optional<std::string> failedBudgetSummary(const std::vector<Phase3BudgetReport>& budgets);

private:
    void appendFailure(const std::string& name, double durationMs, const std::string& detail);

    Phase3ScenarioReport& report_;
    BudgetsMode budgetsMode_;
    PrintLine printLine_;
};

} // namespace plivar
