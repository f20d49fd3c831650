#pragma once
// What a timed route navigation reports: its durations taken from the
// session's navigation diagnostics, its metrics, its budgets and the one-line
// breakdown that failure texts and report notes carry; and the lookup of a
// route in the project navigator; the route profile's summary. Pure: the
// runner reads the stores.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Automation/RouteBudgetThresholds.hpp"
#include "Plivar/Models/PreviewNavigationDiagnostics.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

// Milliseconds between the diagnostics' stamps; absent when a stamp is.
struct NavigationDurations {
    std::optional<double> requestToBrowserStart;
    std::optional<double> browserStartToCommit;
    std::optional<double> browserCommitToFinish;
    std::optional<double> requestToRendered;
    std::optional<double> requestToSettled;

    static NavigationDurations of(const PreviewNavigationDiagnostics& diagnostics);
};

// "routeDurationMs", and with diagnostics every counter and every present
// duration, so each budget's "<name>Ms" metric is there when the budget is.
std::map<std::string, double> navigationMetrics(double routeDurationMs,
    const std::optional<PreviewNavigationDiagnostics>& diagnostics);

// "routeDuration", then the three browser phases that have a duration (they
// need diagnostics), judged by `thresholds`.
std::vector<Phase3BudgetReport> routeBudgets(double routeDurationMs,
    const std::optional<PreviewNavigationDiagnostics>& diagnostics, const RouteBudgetThresholds& thresholds);

// "nativeLoads=1, browserLoads=0, …, request->start=12.0ms, …[, failure=…]",
// or "navigation timings unavailable".
std::string navigationBreakdown(const std::optional<PreviewNavigationDiagnostics>& diagnostics);

// Every item in pre-order (an item, its children, then its next sibling).
std::vector<const ProjectNavigatorItem*> flattenedProjectNavigatorItems(const std::vector<ProjectNavigatorItem>& items);

// The first openable item whose path (none counts as "/") matches `path`,
// both normalised; children of items that cannot be opened are searched too.
const ProjectNavigatorItem* projectNavigatorItem(const std::string& path, const std::vector<ProjectNavigatorItem>& items);

// The paths of the openable items that have one, sorted, joined by ", ".
std::string knownOpenableRoutes(const std::vector<ProjectNavigatorItem>& items);

// The route profile's summary over the steps recorded so far: the steps named
// "profile <i> navigate …" (reset steps left out) give averages of their
// route duration and durations, a 95th percentile of the duration and the
// mean same-page reload count; warning when that mean is above 0, and when no
// step was profiled at all.
Phase3StepOutcome routeProfileSummary(const std::vector<Phase3StepReport>& steps,
    const std::string& targetDescription);

} // namespace plivar
