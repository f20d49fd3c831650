#pragma once
// The records of one profiling run's report and the harness's one error.
//
// A run fills one `Phase3ScenarioReport`: which scenario ran on which project,
// when, whether its body returned, each timed step with its metrics and
// budget verdicts, and free-text notes. It is written once, as JSON with
// sorted keys in every object (nlohmann::json sorts them), absent optionals
// left out. Verdicts are ordered passed < warning < failed.
//
// `Phase3StepOutcome` is what a step operation hands to the step recorder; it
// is never encoded. The page probe's answer is the UI test's page snapshot
// (one probe script, one record); the computed-style probe answers a
// `CanvasComputedStyleSnapshot`, whose every field is optional.

#include "PlivarAutomationSupport/UITestCanvasPageSnapshot.hpp"
#include "Support/Json.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plivar {

using CanvasPageSnapshot = UITestCanvasPageSnapshot;

struct Phase3BudgetReport;

struct Phase3StepReport {
    enum class Status {
        passed,
        warning,
        failed,
    };

    std::string name;
    Status status = Status::passed;
    double durationMs = 0;
    std::string detail;
    std::map<std::string, double> metrics;
    std::vector<Phase3BudgetReport> budgets;

    bool operator==(const Phase3StepReport&) const = default;
};

struct Phase3BudgetReport {
    std::string name;
    std::string unit = "ms";
    double value = 0;
    std::optional<double> warningThreshold;
    std::optional<double> failureThreshold;
    Phase3StepReport::Status status = Phase3StepReport::Status::passed;

    // A duration budget with both thresholds: failed above the failure
    // threshold, else warning above the warning threshold, else passed. A
    // value equal to a threshold does not exceed it.
    static Phase3BudgetReport milliseconds(std::string name, double value, double warningThreshold,
        double failureThreshold);

    bool operator==(const Phase3BudgetReport&) const = default;
};

// A figure as the report's texts print it: one decimal ("%.1f").
std::string oneDecimal(double value);
// "12.3ms", or "n/a" for none.
std::string formattedMilliseconds(std::optional<double> value);

struct Phase3StepOutcome {
    Phase3StepReport::Status status = Phase3StepReport::Status::passed;
    std::string detail;
    std::map<std::string, double> metrics;
    std::vector<Phase3BudgetReport> budgets;

    bool operator==(const Phase3StepOutcome&) const = default;
};

struct Phase3ScenarioReport {
    std::string scenario;
    std::string projectPath;
    std::optional<std::string> previewPath;
    std::string startedAt;
    std::optional<std::string> completedAt;
    // Set only when the scenario body returned.
    bool success = false;
    std::vector<std::string> notes;
    std::vector<Phase3StepReport> steps;
    std::int64_t budgetWarningCount = 0;
    std::int64_t budgetFailureCount = 0;

    // ISO-8601 in UTC with whole seconds: 2025-03-14T09:26:53Z.
    static std::string timestamp(std::chrono::system_clock::time_point time);

    bool operator==(const Phase3ScenarioReport&) const = default;
};

struct CanvasComputedStyleSnapshot {
    std::optional<double> opacity;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> backgroundImage;
    std::optional<std::string> borderColor;
    std::optional<std::string> textColor;
    std::optional<std::string> fontSize;
    std::optional<std::string> fontWeight;
    std::optional<std::string> display;
    std::optional<std::string> flexDirection;
    std::optional<std::string> gap;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::string> borderRadius;
    std::optional<std::string> boxShadow;

    bool operator==(const CanvasComputedStyleSnapshot&) const = default;
};

// The harness's waits and checks throw this; errors of the engine client,
// the file system or cancellation pass through the harness unchanged.
// `what()` is the user-readable description.
class Phase3AutomationError : public std::runtime_error {
public:
    enum class Kind {
        timedOut,        // "Timed out waiting for <payload>"
        missingNode,     // "Could not find <payload>"
        unexpectedState, // the payload itself
    };

    static Phase3AutomationError timedOut(const std::string& what);
    static Phase3AutomationError missingNode(const std::string& what);
    static Phase3AutomationError unexpectedState(const std::string& message);

    Kind kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }

private:
    Phase3AutomationError(Kind kind, std::string payload, const std::string& description);

    Kind kind_;
    std::string payload_;
};

// The user-readable text of any error that ends a step or a scenario.
std::string automationErrorDescription(const std::exception_ptr& error);

template <>
struct EnumStrings<Phase3StepReport::Status> {
    using S = Phase3StepReport::Status;
    static constexpr std::array entries {
        std::pair { S::passed, std::string_view("passed") },
        std::pair { S::warning, std::string_view("warning") },
        std::pair { S::failed, std::string_view("failed") },
    };
};

Json toJson(const Phase3BudgetReport& value);
Json toJson(const Phase3StepReport& value);
Json toJson(const Phase3ScenarioReport& value);
void fromJson(const Json& json, CanvasComputedStyleSnapshot& value);

} // namespace plivar
