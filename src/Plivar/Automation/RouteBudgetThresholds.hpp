#pragma once
// The budgets a timed route navigation is judged by, and the small pure
// helpers the route steps share.
//
// Thresholds start from the step's budget profile (a large page gets more
// time, and so does the route right after it, which pays for the large page's
// teardown) and the configured route budgets, then grow by up to three
// allowances for navigations the browser made harder on its own:
//   A  a hard-load fallback after a stale commit,
//   B  a same-page reload (done or cancelled),
//   C  a cancelled load (a newer load replaced one in flight); only the two
//      warnings it names grow.
// The request-to-start pair ignores configuration: it measures our own
// dispatch, not the project.

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Plivar/Models/PreviewCompletion.hpp"
#include "Plivar/Models/PreviewNavigationDiagnostics.hpp"
#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct RouteBudgetThresholds {
    double routeWarning = 0;
    double routeFailure = 0;
    double requestToBrowserStartWarning = 0;
    double requestToBrowserStartFailure = 0;
    double browserStartToCommitWarning = 0;
    double browserStartToCommitFailure = 0;
    double browserCommitToFinishWarning = 0;
    double browserCommitToFinishFailure = 0;

    static RouteBudgetThresholds forRoute(LaunchAutomationConfig::RouteBudgetProfile profile,
        const LaunchAutomationConfig& config, const std::optional<PreviewCompletion>& completion,
        const std::optional<PreviewNavigationDiagnostics>& diagnostics);

    bool operator==(const RouteBudgetThresholds&) const = default;
};

// "/" for an absent or empty path and for "/"; otherwise the path with one
// trailing "/" dropped ("/a//" gives "/a/").
std::string normalizedRoutePath(const std::optional<std::string>& path);

// One line saying which page the canvas shows, for failure texts:
// "href=… path=… title=… heading=… alert=… passwordLoginForm=true|false"
// ("nil" for what is missing), or "canvas=unavailable". The address loses its
// query and fragment: after a sign-in they may carry a token or, from a form
// sent with GET, the password itself.
std::string describeCanvasPage(const std::optional<CanvasPageSnapshot>& page);

// The value at index round((count - 1) * fraction) of the sorted values,
// halves away from zero (the 95th percentile of 6 values is the largest);
// 0 for no values.
double percentile(std::vector<double> values, double fraction);

} // namespace plivar
