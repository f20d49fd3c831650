/*
 * Supplies the behaviour behind the run report's records: it rates a duration against two
 * thresholds, formats figures and times, builds the harness's error and turns reports into JSON.
 * Encoding nests, since a scenario's steps and a step's budgets are handed to the writer as whole
 * records. The computed-style record goes the other way and is filled from JSON. The functions
 * keep no state between calls.
 */
#include "Plivar/Automation/Phase3ScenarioReport.hpp"

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

#include <cstdio>

namespace plivar {

std::string oneDecimal(double value)
{
    char buffer[64];
    // snprintf stays within the buffer and ends the text with a NUL, so a figure longer than 63
    // characters would be cut. 12.34 becomes "12.3".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string formattedMilliseconds(std::optional<double> value)
{
    // This tests whether a value is present, not whether it is nonzero: 0 gives "0.0ms", not
    // "n/a".
    return value ? oneDecimal(*value) + "ms" : std::string("n/a");
}

Phase3BudgetReport Phase3BudgetReport::milliseconds(std::string name, double value, double warningThreshold,
    double failureThreshold)
{
    using Status = Phase3StepReport::Status;
    // With thresholds 10 and 20, a value of 20.0 is a warning and 20.1 is failed. The failure
    // threshold is tested first, so exceeding it fails the budget even if the warning threshold is
    // higher. NaN compares false both times and ends as passed.
    const Status status = value > failureThreshold ? Status::failed
        : value > warningThreshold                 ? Status::warning
                                                   : Status::passed;
    return {
        .name = std::move(name),
        .unit = "ms",
        .value = value,
        .warningThreshold = warningThreshold,
        .failureThreshold = failureThreshold,
        .status = status,
    };
}

std::string Phase3ScenarioReport::timestamp(std::chrono::system_clock::time_point time)
{
    return ChaosDiagnosticsLogger::formatTimestamp(time, ChaosDiagnosticsLogger::TimestampPrecision::seconds);
}

Phase3AutomationError::Phase3AutomationError(Kind kind, std::string payload, const std::string& description)
    : std::runtime_error(description)
    , kind_(kind)
    , payload_(std::move(payload))
{
}

Phase3AutomationError Phase3AutomationError::timedOut(const std::string& what)
{
    // The payload holds just the thing awaited, so a caller can compare it without taking the
    // sentence in `what()` apart.
    return { Kind::timedOut, what, "Timed out waiting for " + what };
}

Phase3AutomationError Phase3AutomationError::missingNode(const std::string& what)
{
    return { Kind::missingNode, what, "Could not find " + what };
}

Phase3AutomationError Phase3AutomationError::unexpectedState(const std::string& message)
{
    return { Kind::unexpectedState, message, message };
}

std::string automationErrorDescription(const std::exception_ptr& error)
{
    try {
        // `error` must hold an exception, because rethrowing a null pointer is undefined. Throwing
        // it again is the way to get at the stored object's type.
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        // The text is copied into the returned string before the exception object can go away.
        return exception.what();
    } catch (...) {
        return "Unknown error";
    }
}

Json toJson(const Phase3BudgetReport& value)
{
    return ObjectWriter()
        .set("name", value.name)
        .set("unit", value.unit)
        .set("value", value.value)
        .set("warningThreshold", value.warningThreshold)
        .set("failureThreshold", value.failureThreshold)
        .set("status", value.status)
        .take();
}

Json toJson(const Phase3StepReport& value)
{
    return ObjectWriter()
        .set("name", value.name)
        .set("status", value.status)
        .set("durationMs", value.durationMs)
        .set("detail", value.detail)
        .set("metrics", value.metrics)
        .set("budgets", value.budgets)
        .take();
}

Json toJson(const Phase3ScenarioReport& value)
{
    return ObjectWriter()
        .set("scenario", value.scenario)
        .set("projectPath", value.projectPath)
        .set("previewPath", value.previewPath)
        .set("startedAt", value.startedAt)
        .set("completedAt", value.completedAt)
        .set("success", value.success)
        .set("notes", value.notes)
        .set("steps", value.steps)
        .set("budgetWarningCount", value.budgetWarningCount)
        .set("budgetFailureCount", value.budgetFailureCount)
        .take();
}

void fromJson(const Json& json, CanvasComputedStyleSnapshot& value)
{
    // Each field of the record is assigned here, so a reused `value` keeps nothing from an earlier
    // read.
    const ObjectReader reader(json);
    value.opacity = reader.optional<double>("opacity");
    value.backgroundColor = reader.optional<std::string>("backgroundColor");
    value.backgroundImage = reader.optional<std::string>("backgroundImage");
    value.borderColor = reader.optional<std::string>("borderColor");
    value.textColor = reader.optional<std::string>("textColor");
    value.fontSize = reader.optional<std::string>("fontSize");
    value.fontWeight = reader.optional<std::string>("fontWeight");
    value.display = reader.optional<std::string>("display");
    value.flexDirection = reader.optional<std::string>("flexDirection");
    value.gap = reader.optional<std::string>("gap");
    value.width = reader.optional<double>("width");
    value.height = reader.optional<double>("height");
    value.borderRadius = reader.optional<std::string>("borderRadius");
    value.boxShadow = reader.optional<std::string>("boxShadow");
}

} // namespace plivar
