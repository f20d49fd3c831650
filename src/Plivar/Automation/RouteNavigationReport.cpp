#include "Plivar/Automation/RouteNavigationReport.hpp"

#include "Support/Strings.hpp"

#include <algorithm>
#include <utility>

namespace plivar {

namespace {

std::optional<double> between(std::optional<double> from, std::optional<double> to)
{
    if (!from || !to)
        return std::nullopt;
    return *to - *from;
}

// The diagnostics' counters in the order the breakdown prints them, with
// their metric names and their short names.
std::vector<std::pair<std::pair<const char*, const char*>, std::int64_t>> counters(
    const PreviewNavigationDiagnostics& d)
{
    return {
        { { "nativeLoadRequestCount", "nativeLoads" }, d.nativeLoadRequestCount },
        { { "browserInitiatedLoadCount", "browserLoads" }, d.browserInitiatedLoadCount },
        { { "mainFrameActionCount", "mainFrameActions" }, d.mainFrameActionCount },
        { { "reloadActionCount", "reloadActions" }, d.reloadActionCount },
        { { "samePageReloadActionCount", "samePageReloads" }, d.samePageReloadActionCount },
        { { "cancelledSamePageReloadActionCount", "cancelledReloads" }, d.cancelledSamePageReloadActionCount },
        { { "requestedTargetActionCount", "targetActions" }, d.requestedTargetActionCount },
        { { "staleCurrentCommitCount", "staleCommits" }, d.staleCurrentCommitCount },
        { { "browserLoadStartCount", "loadStarts" }, d.browserLoadStartCount },
        { { "browserCommitCount", "commits" }, d.browserCommitCount },
        { { "browserFinishCount", "finishes" }, d.browserFinishCount },
        { { "serverRedirectCount", "redirects" }, d.serverRedirectCount },
    };
}

std::vector<std::pair<std::pair<const char*, const char*>, std::optional<double>>> durations(
    const PreviewNavigationDiagnostics& diagnostics)
{
    const auto d = NavigationDurations::of(diagnostics);
    return {
        { { "requestToBrowserStartMs", "request->start" }, d.requestToBrowserStart },
        { { "browserStartToCommitMs", "start->commit" }, d.browserStartToCommit },
        { { "browserCommitToFinishMs", "commit->finish" }, d.browserCommitToFinish },
        { { "requestToRenderedMs", "request->rendered" }, d.requestToRendered },
        { { "requestToSettledMs", "request->settled" }, d.requestToSettled },
    };
}

void flatten(const std::vector<ProjectNavigatorItem>& items, std::vector<const ProjectNavigatorItem*>& into)
{
    for (const auto& item : items) {
        into.push_back(&item);
        flatten(item.children, into);
    }
}

} // namespace

NavigationDurations NavigationDurations::of(const PreviewNavigationDiagnostics& d)
{
    return {
        .requestToBrowserStart = between(d.startedAtMs, d.browserLoadStartedAtMs),
        .browserStartToCommit = between(d.browserLoadStartedAtMs, d.browserLoadCommittedAtMs),
        .browserCommitToFinish = between(d.browserLoadCommittedAtMs, d.browserLoadFinishedAtMs),
        .requestToRendered = between(d.startedAtMs, d.renderedAtMs),
        .requestToSettled = between(d.startedAtMs, d.finishedAtMs),
    };
}

std::map<std::string, double> navigationMetrics(double routeDurationMs,
    const std::optional<PreviewNavigationDiagnostics>& diagnostics)
{
    std::map<std::string, double> metrics { { "routeDurationMs", routeDurationMs } };
    if (!diagnostics)
        return metrics;
    for (const auto& [names, count] : counters(*diagnostics))
        metrics[names.first] = static_cast<double>(count);
    for (const auto& [names, value] : durations(*diagnostics)) {
        if (value)
            metrics[names.first] = *value;
    }
    return metrics;
}

std::vector<Phase3BudgetReport> routeBudgets(double routeDurationMs,
    const std::optional<PreviewNavigationDiagnostics>& diagnostics, const RouteBudgetThresholds& t)
{
    std::vector<Phase3BudgetReport> budgets {
        Phase3BudgetReport::milliseconds("routeDuration", routeDurationMs, t.routeWarning, t.routeFailure),
    };
    if (!diagnostics)
        return budgets;
    const auto d = NavigationDurations::of(*diagnostics);
    if (d.requestToBrowserStart)
        budgets.push_back(Phase3BudgetReport::milliseconds("requestToBrowserStart", *d.requestToBrowserStart,
            t.requestToBrowserStartWarning, t.requestToBrowserStartFailure));
    if (d.browserStartToCommit)
        budgets.push_back(Phase3BudgetReport::milliseconds("browserStartToCommit", *d.browserStartToCommit,
            t.browserStartToCommitWarning, t.browserStartToCommitFailure));
    if (d.browserCommitToFinish)
        budgets.push_back(Phase3BudgetReport::milliseconds("browserCommitToFinish", *d.browserCommitToFinish,
            t.browserCommitToFinishWarning, t.browserCommitToFinishFailure));
    return budgets;
}

std::string navigationBreakdown(const std::optional<PreviewNavigationDiagnostics>& diagnostics)
{
    if (!diagnostics)
        return "navigation timings unavailable";
    std::vector<std::string> entries;
    for (const auto& [names, count] : counters(*diagnostics))
        entries.push_back(std::string(names.second) + "=" + std::to_string(count));
    for (const auto& [names, value] : durations(*diagnostics))
        entries.push_back(std::string(names.second) + "=" + (value ? oneDecimal(*value) + "ms" : std::string("n/a")));
    if (diagnostics->browserFailure)
        entries.push_back("failure=" + *diagnostics->browserFailure);
    return joined(entries, ", ");
}

std::vector<const ProjectNavigatorItem*> flattenedProjectNavigatorItems(const std::vector<ProjectNavigatorItem>& items)
{
    std::vector<const ProjectNavigatorItem*> flat;
    flatten(items, flat);
    return flat;
}

const ProjectNavigatorItem* projectNavigatorItem(const std::string& path, const std::vector<ProjectNavigatorItem>& items)
{
    const std::string wanted = normalizedRoutePath(path);
    for (const auto* item : flattenedProjectNavigatorItems(items)) {
        if (item->openable && normalizedRoutePath(item->urlPath) == wanted)
            return item;
    }
    return nullptr;
}

std::string knownOpenableRoutes(const std::vector<ProjectNavigatorItem>& items)
{
    std::vector<std::string> paths;
    for (const auto* item : flattenedProjectNavigatorItems(items)) {
        if (item->openable && item->urlPath)
            paths.push_back(*item->urlPath);
    }
    std::sort(paths.begin(), paths.end());
    return joined(paths, ", ");
}

} // namespace plivar
