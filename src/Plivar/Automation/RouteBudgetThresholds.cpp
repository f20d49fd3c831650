/*
 * Computes the time budgets for one route navigation and formats or reduces the values that go
 * with them. forRoute picks a column by profile, takes the larger of floor and configured budget
 * where configuration counts, then adds an allowance table for each condition that the completion
 * or the diagnostics meet. The floors and the allowances share one table layout, so a single index
 * serves both. The remaining functions are pure helpers for paths, page descriptions and
 * percentiles.
 */
#include "Plivar/Automation/RouteBudgetThresholds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace plivar {

namespace {

using Profile = LaunchAutomationConfig::RouteBudgetProfile;

// One figure per profile: standard, largeFixture, postLargeFixture.
using PerProfile = std::array<double, 3>;

// Rows are thresholds and columns are profiles. The tables below are filled by position, so
// reordering these fields without reordering every table would silently move figures to another
// threshold.
struct ThresholdTable {
    PerProfile routeWarning;
    PerProfile routeFailure;
    PerProfile requestToBrowserStartWarning;
    PerProfile requestToBrowserStartFailure;
    PerProfile browserStartToCommitWarning;
    PerProfile browserStartToCommitFailure;
    PerProfile browserCommitToFinishWarning;
    PerProfile browserCommitToFinishFailure;
};

constexpr ThresholdTable kStaleCommitFallback {
    { 350, 300, 250 }, { 900, 1100, 900 }, { 0, 120, 100 }, { 120, 220, 180 },
    { 300, 250, 250 }, { 900, 900, 900 }, { 0, 150, 120 }, { 0, 250, 250 },
};
constexpr ThresholdTable kSamePageReload {
    { 400, 450, 600 }, { 900, 900, 900 }, { 120, 180, 300 }, { 220, 220, 220 },
    { 450, 500, 550 }, { 1200, 1200, 1200 }, { 180, 180, 180 }, { 250, 250, 250 },
};
// Zero rows leave their threshold as it was; here just the route warning and the commit-to-finish
// warning grow.
constexpr ThresholdTable kCancelledLoad {
    { 350, 900, 650 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 },
    { 0, 0, 0 }, { 0, 0, 0 }, { 300, 900, 500 }, { 0, 0, 0 },
};

// The numbers returned must match the column order of PerProfile. The return after the switch
// gives a value outside the enumeration the standard column.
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

// Adds one column of the allowance to what is already there, so several allowances accumulate.
void add(RouteBudgetThresholds& thresholds, const ThresholdTable& allowance, std::size_t index)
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
    // Floors per profile; "configured" takes the configured budget as it stands.
    constexpr double configured = -std::numeric_limits<double>::infinity();
    // Negative infinity loses every std::max, so a configured route failure of 700 stays 700 for
    // the standard profile, while largeFixture raises it to 4800.
    constexpr ThresholdTable kBase {
        { 1950, 3100, 2700 }, { configured, 4800, 3600 }, { 475, 400, 550 }, { 550, 950, 700 },
        { 1250, 1600, 1300 }, { configured, 3000, 2200 }, { 750, 1300, 700 }, { 1200, 2500, 1300 },
    };
    const std::size_t index = profileIndex(profile);
    // For the standard route warning, a configured 1500 gives the floor of 1950, and a configured
    // 2500 stays 2500.
    const auto atLeast = [index](const PerProfile& floors, double value) { return std::max(floors[index], value); };
    RouteBudgetThresholds thresholds {
        .routeWarning = atLeast(kBase.routeWarning, config.routeWarningThresholdMs),
        .routeFailure = atLeast(kBase.routeFailure, config.routeFailureThresholdMs),
        .requestToBrowserStartWarning = kBase.requestToBrowserStartWarning[index],
        .requestToBrowserStartFailure = kBase.requestToBrowserStartFailure[index],
        .browserStartToCommitWarning = atLeast(kBase.browserStartToCommitWarning,
            config.browserStartToCommitWarningThresholdMs),
        .browserStartToCommitFailure = atLeast(kBase.browserStartToCommitFailure,
            config.browserStartToCommitFailureThresholdMs),
        .browserCommitToFinishWarning = atLeast(kBase.browserCommitToFinishWarning,
            config.browserCommitToFinishWarningThresholdMs),
        .browserCommitToFinishFailure = atLeast(kBase.browserCommitToFinishFailure,
            config.browserCommitToFinishFailureThresholdMs),
    };

    // The three conditions are tested independently and can all apply. A standard route warning of
    // 1950 then becomes 1950 + 350 + 400 + 350 = 3050. An absent fallback reason does not match
    // here.
    if (completion && completion->path == PreviewCompletion::Path::hardLoadFallback
        && completion->fallbackReason == std::optional<std::string>("stale-current-commit"))
        add(thresholds, kStaleCommitFallback, index);
    // The counts act as a yes or no: three reloads add the same allowance as one.
    if (diagnostics
        && (diagnostics->samePageReloadActionCount > 0 || diagnostics->cancelledSamePageReloadActionCount > 0))
        add(thresholds, kSamePageReload, index);
    if (diagnostics && diagnostics->browserFailureIsCancellation)
        add(thresholds, kCancelledLoad, index);
    return thresholds;
}

std::string describeCanvasPage(const std::optional<CanvasPageSnapshot>& page)
{
    if (!page)
        return "canvas=unavailable";
    const auto orNil = [](const std::optional<std::string>& text) { return text.value_or("nil"); };
    // Cuts at whichever of "?" and "#" comes first, so "/a?x=1#top" becomes "/a". With neither
    // present find_first_of returns npos, and substr keeps the whole address.
    const auto href = page->href ? std::optional(page->href->substr(0, page->href->find_first_of("?#"))) : std::nullopt;
    return "href=" + orNil(href) + " path=" + normalizedRoutePath(page->pathname) + " title=" + orNil(page->title)
        + " heading=" + orNil(page->headingText) + " alert=" + orNil(page->alertText)
        + " passwordLoginForm=" + (page->hasPasswordLoginForm() ? "true" : "false");
}

std::string normalizedRoutePath(const std::optional<std::string>& path)
{
    if (!path || path->empty() || *path == "/")
        return "/";
    // The "/" case has to be handled before this, or dropping the slash would leave an empty path.
    if (path->back() == '/')
        return path->substr(0, path->size() - 1);
    return *path;
}

// The values are taken by copy, so sorting them leaves the caller's order alone.
double percentile(std::vector<double> values, double fraction)
{
    // Without this check size() - 1 would wrap around to a huge unsigned number.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // A fraction outside [0, 1] means the nearest end, never an index past it.
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // For four values and a fraction of 0.5 this is 3 * 0.5 = 1.5, rounded to 2: the third
    // smallest value, with no averaging between neighbours.
    const auto index = static_cast<std::size_t>(std::lround(static_cast<double>(values.size() - 1) * clamped));
    return values[std::min(index, values.size() - 1)];
}

} // namespace plivar
