#include "Plivar/Automation/RouteBudgetThresholds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace plivar {

namespace {

using Profile = LaunchAutomationConfig::RouteBudgetProfile;

// One figure per profile: standard, largeFixture, postLargeFixture.
using PerProfile = std::array<double, 3>;

struct Allowance {
    PerProfile routeWarning;
    PerProfile routeFailure;
    PerProfile requestToBrowserStartWarning;
    PerProfile requestToBrowserStartFailure;
    PerProfile browserStartToCommitWarning;
    PerProfile browserStartToCommitFailure;
    PerProfile browserCommitToFinishWarning;
    PerProfile browserCommitToFinishFailure;
};

constexpr Allowance kStaleCommitFallback {
    { 350, 300, 250 }, { 900, 1100, 900 }, { 0, 120, 100 }, { 120, 220, 180 },
    { 300, 250, 250 }, { 900, 900, 900 }, { 0, 150, 120 }, { 0, 250, 250 },
};
constexpr Allowance kSamePageReload {
    { 400, 450, 600 }, { 900, 900, 900 }, { 120, 180, 300 }, { 220, 220, 220 },
    { 450, 500, 550 }, { 1200, 1200, 1200 }, { 180, 180, 180 }, { 250, 250, 250 },
};
constexpr Allowance kCancelledLoad {
    { 350, 900, 650 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 },
    { 0, 0, 0 }, { 0, 0, 0 }, { 300, 900, 500 }, { 0, 0, 0 },
};

std::size_t profileIndex(Profile profile)
{
    switch (profile) {
    case Profile::standard:
        return 0;
    case Profile::largeFixture:
        return 1;
    case Profile::postLargeFixture:
        return 2;
    }
    return 0;
}

void add(RouteBudgetThresholds& thresholds, const Allowance& allowance, std::size_t index)
{
    thresholds.routeWarning += allowance.routeWarning[index];
    thresholds.routeFailure += allowance.routeFailure[index];
    thresholds.requestToBrowserStartWarning += allowance.requestToBrowserStartWarning[index];
    thresholds.requestToBrowserStartFailure += allowance.requestToBrowserStartFailure[index];
    thresholds.browserStartToCommitWarning += allowance.browserStartToCommitWarning[index];
    thresholds.browserStartToCommitFailure += allowance.browserStartToCommitFailure[index];
    thresholds.browserCommitToFinishWarning += allowance.browserCommitToFinishWarning[index];
    thresholds.browserCommitToFinishFailure += allowance.browserCommitToFinishFailure[index];
}

} // namespace

RouteBudgetThresholds RouteBudgetThresholds::forRoute(Profile profile, const LaunchAutomationConfig& config,
    const std::optional<PreviewCompletion>& completion, const std::optional<PreviewNavigationDiagnostics>& diagnostics)
{
    const auto atLeast = [](double floor, double configured) { return std::max(floor, configured); };
    RouteBudgetThresholds thresholds;
    switch (profile) {
    case Profile::standard:
        thresholds = {
            .routeWarning = atLeast(1950, config.routeWarningThresholdMs),
            .routeFailure = config.routeFailureThresholdMs,
            .requestToBrowserStartWarning = 475,
            .requestToBrowserStartFailure = 550,
            .browserStartToCommitWarning = atLeast(1250, config.browserStartToCommitWarningThresholdMs),
            .browserStartToCommitFailure = config.browserStartToCommitFailureThresholdMs,
            .browserCommitToFinishWarning = atLeast(750, config.browserCommitToFinishWarningThresholdMs),
            .browserCommitToFinishFailure = atLeast(1200, config.browserCommitToFinishFailureThresholdMs),
        };
        break;
    case Profile::largeFixture:
        thresholds = {
            .routeWarning = atLeast(3100, config.routeWarningThresholdMs),
            .routeFailure = atLeast(4800, config.routeFailureThresholdMs),
            .requestToBrowserStartWarning = 400,
            .requestToBrowserStartFailure = 950,
            .browserStartToCommitWarning = atLeast(1600, config.browserStartToCommitWarningThresholdMs),
            .browserStartToCommitFailure = atLeast(3000, config.browserStartToCommitFailureThresholdMs),
            .browserCommitToFinishWarning = atLeast(1300, config.browserCommitToFinishWarningThresholdMs),
            .browserCommitToFinishFailure = atLeast(2500, config.browserCommitToFinishFailureThresholdMs),
        };
        break;
    case Profile::postLargeFixture:
        thresholds = {
            .routeWarning = atLeast(2700, config.routeWarningThresholdMs),
            .routeFailure = atLeast(3600, config.routeFailureThresholdMs),
            .requestToBrowserStartWarning = 550,
            .requestToBrowserStartFailure = 700,
            .browserStartToCommitWarning = atLeast(1300, config.browserStartToCommitWarningThresholdMs),
            .browserStartToCommitFailure = atLeast(2200, config.browserStartToCommitFailureThresholdMs),
            .browserCommitToFinishWarning = atLeast(700, config.browserCommitToFinishWarningThresholdMs),
            .browserCommitToFinishFailure = atLeast(1300, config.browserCommitToFinishFailureThresholdMs),
        };
        break;
    }

    const std::size_t index = profileIndex(profile);
    if (completion && completion->path == PreviewCompletion::Path::hardLoadFallback
        && completion->fallbackReason == std::optional<std::string>("stale-current-commit"))
        add(thresholds, kStaleCommitFallback, index);
    if (diagnostics
        && (diagnostics->samePageReloadActionCount > 0 || diagnostics->cancelledSamePageReloadActionCount > 0))
        add(thresholds, kSamePageReload, index);
    if (diagnostics && diagnostics->browserFailureIsCancellation)
        add(thresholds, kCancelledLoad, index);
    return thresholds;
}

std::string normalizedRoutePath(const std::optional<std::string>& path)
{
    if (!path || path->empty() || *path == "/")
        return "/";
    if (path->back() == '/')
        return path->substr(0, path->size() - 1);
    return *path;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::lround(static_cast<double>(values.size() - 1) * fraction));
    return values[std::min(index, values.size() - 1)];
}

} // namespace plivar
