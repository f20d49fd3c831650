#pragma once
// The pure parts of the fault and load scenarios (recovery chaos, move
// stress, mode-switch load, large fixture): the page rewrites the faults
// make, what counts as a fault having been noticed, and how each timed step
// is judged. No I/O: the runner reads the stores and files and hands in what
// it read.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Models/PreviewNavigationDiagnostics.hpp"
#include "Plivar/Models/SyntaxIssue.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

namespace fault_fixture {
// The analytics page every fault and the move stress work on.
inline constexpr const char* analyticsPage = "src/app/(dashboard-pages)/analytics/page.tsx";
inline constexpr const char* stressLaboratory = "src/components/stress-laboratory.tsx";
} // namespace fault_fixture

// -- Recovery faults

// The step each fault records, as the report names it.
std::string recoveryFaultStepName(LaunchAutomationConfig::RecoveryFault fault);
// "faults=a, b" (raw values in list order); "faults=" for none.
std::string recoveryChaosSetupDetail(const std::vector<LaunchAutomationConfig::RecoveryFault>& faults);

// The analytics page with its marker sentence replaced; none when the
// sentence is missing.
std::optional<std::string> externallyChangedAnalyticsPage(std::string_view page);

// The page appended with a line that does not compile.
std::string syntaxBrokenPage(std::string_view page);

// What the application showed of a syntax error in `file` (looked at again
// on every poll).
struct SyntaxFaultSignals {
    std::vector<SyntaxIssue> syntaxIssues;
    // Text the development server's log gained since the break.
    std::string newLogText;
    std::optional<std::string> engineExit;
    std::optional<std::string> startupError;
};
// The fault counts as noticed only through something about it: the
// engine's syntax issue for `file`, new log text naming the file, an engine
// exit or a startup error. Unrelated log growth (a compile of another page, a
// request line) proves nothing.
bool syntaxFaultObserved(const SyntaxFaultSignals& signals, std::string_view file);

// The slow-rendering rewrite of the analytics page (dynamic, 1500 ms per
// render, probe heading). Throws unexpectedState when the declaration or the
// heading marker is missing; nothing is written then.
std::string slowHmrAnalyticsPage(std::string_view page);
// The slow-HMR step: warning at or under 1200 ms (faster than the page's own
// delay), the "slowHmrSettledDuration" budget (6200/7800 ms) and metric.
Phase3StepOutcome slowHmrOutcome(double settledMs, int attempts);

// -- Move stress

// The analytics page's move, the first Card in front of the third, when
// both are direct children of `parent` and different elements.
std::optional<MoveCandidate> analyticsMoveCandidate(const DomTreeNode& parent, const DomTreeNode& firstCard,
    const DomTreeNode& thirdCard);
// One move's outcome: "optimistic=… refresh=…", and for each value the
// report has, its metric and budget ("moveOptimisticFeedback" 50/150,
// "moveDomRefresh" 100/250).
Phase3StepOutcome moveStressOutcome(std::optional<double> optimisticMs, std::optional<double> refreshMs);

// -- Mode-switch load

// The configured routes, else the fixture's four.
std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> modeSwitchRoutes(const LaunchAutomationConfig& config);
// Flips per route: the stress iterations, at most 8.
std::int64_t modeSwitchFlipCount(const LaunchAutomationConfig& config);
// The route's outcome: detail, navigation metrics and the
// "modeSwitchRouteDuration" budget (2200/3500 ms).
Phase3StepOutcome modeSwitchOutcome(const std::string& startPath, const std::string& finalPath, double durationMs,
    std::int64_t flips, const std::optional<PreviewNavigationDiagnostics>& diagnostics);

// -- Large fixture

inline constexpr std::size_t kLargeFixtureMinimumNodes = 1000;
// The deep selection: warning above 250 ms.
Phase3StepReport::Status largeFixtureSelectionStatus(double selectionMs);

} // namespace plivar
