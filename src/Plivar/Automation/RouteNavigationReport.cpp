/*
 * Turns the timestamps and counters of a route navigation into durations, metrics, budgets and a
 * one-line text, and sums up a run of profiled steps. NavigationDurations::of does the
 * subtraction, and the metrics, the budgets and the breakdown all draw on it, so they agree on
 * which phases exist. routeProfileSummary works from the recorded steps' metrics and finds them by
 * name, so the names written here and the names looked up there have to stay the same. The
 * navigator lookups walk a flattened list of pointers into the caller's items. No state is kept
 * between calls.
 */
#include "Plivar/Automation/RouteNavigationReport.hpp"

#include "Support/Strings.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>

namespace plivar {

namespace {

// The difference is not clamped: stamps of 130 and then 100 give -30. A missing stamp on either
// side gives no value, which is kept apart from a true duration of 0.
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
    // The inner pair holds the metric name first and the short name second; navigationMetrics
    // reads the first, navigationBreakdown the second. routeProfileSummary looks up
    // "samePageReloadActionCount" by its text, so renaming it here alone would leave that average
    // at 0 without an error.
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
    // The last two durations start at the request, like the first, so they overlap the three
    // phases and must not be added to them.
    const auto d = NavigationDurations::of(diagnostics);
    return {
        { { "requestToBrowserStartMs", "request->start" }, d.requestToBrowserStart },
        { { "browserStartToCommitMs", "start->commit" }, d.browserStartToCommit },
        { { "browserCommitToFinishMs", "commit->finish" }, d.browserCommitToFinish },
        { { "requestToRenderedMs", "request->rendered" }, d.requestToRendered },
        { { "requestToSettledMs", "request->settled" }, d.requestToSettled },
    };
}

std::optional<double> average(const std::vector<double>& values)
{
    if (values.empty())
        return std::nullopt;
    // The start value has to be 0.0: with an integer 0 the sum would be kept as an int and lose
    // its fractions at each step.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

void flatten(const std::vector<ProjectNavigatorItem>& items, std::vector<const ProjectNavigatorItem*>& into)
{
    for (const auto& item : items) {
        // The parent goes in before the recursion, which gives the pre-order. The pointers refer
        // to the caller's items, so the list is valid only while that tree is alive and unchanged.
        into.push_back(&item);
        flatten(item.children, into);
    }
}

} // namespace

NavigationDurations NavigationDurations::of(const PreviewNavigationDiagnostics& d)
{
    // With stamps 100 for the request, 130 for the load start, 180 for the commit and 260 for the
    // finish, the three phases are 30, 50 and 80. The initialisers have to follow the order in
    // which the fields are declared.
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
    // Without diagnostics the counters are left out, not written as 0, so a reader can tell "not
    // measured" from "none happened".
    if (!diagnostics)
        return metrics;
    for (const auto& [names, count] : counters(*diagnostics))
        metrics[names.first] = static_cast<double>(count);
    for (const auto& [names, value] : durations(*diagnostics)) {
        // An absent duration gets no entry. A 0 in its place would pull down the averages that
        // routeProfileSummary takes over the steps.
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
    // A phase without a duration gets no budget at all, so it counts neither as passed nor as
    // failed. The rendered and settled durations have no budget here.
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
    // Absent durations are listed too, unlike in navigationMetrics: the optional itself goes to
    // the formatter, so the breakdown names the same phases whichever stamps are there.
    for (const auto& [names, value] : durations(*diagnostics))
        entries.push_back(std::string(names.second) + "=" + formattedMilliseconds(value));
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
    // The wanted path is normalised once, before the walk; the item paths are normalised as they
    // are met. Both sides need it for spellings of one route to compare equal.
    const std::string wanted = normalizedRoutePath(path);
    for (const auto* item : flattenedProjectNavigatorItems(items)) {
        // The walk is in pre-order, so when two openable items share a path, the parent or the
        // earlier sibling wins.
        if (item->openable && normalizedRoutePath(item->urlPath) == wanted)
            return item;
    }
    return nullptr;
}

std::string knownOpenableRoutes(const std::vector<ProjectNavigatorItem>& items)
{
    std::vector<std::string> paths;
    for (const auto* item : flattenedProjectNavigatorItems(items)) {
        // An openable item without a path is skipped here, although projectNavigatorItem can still
        // find it. Duplicate paths stay in the list.
        if (item->openable && item->urlPath)
            paths.push_back(*item->urlPath);
    }
    std::sort(paths.begin(), paths.end());
    return joined(paths, ", ");
}

Phase3StepOutcome routeProfileSummary(const std::vector<Phase3StepReport>& steps,
    const std::string& targetDescription)
{
    std::vector<double> durations, requestToStart, startToCommit, commitToFinish, samePageReloads;
    std::size_t profiled = 0;
    for (const auto& step : steps) {
        // "profile 2 navigate /about" counts, while "profile 2 reset /about" does not. The spaces
        // around the word are part of the test.
        if (!step.name.starts_with("profile ") || step.name.find(" navigate ") == std::string::npos)
            continue;
        // A step counts as an iteration even when it lacks some metrics, so "iterations" can be
        // larger than the number of values behind an average.
        ++profiled;
        const std::pair<const char*, std::vector<double>*> lists[] {
            {"routeDurationMs", &durations},
            {"requestToBrowserStartMs", &requestToStart},
            {"browserStartToCommitMs", &startToCommit},
            {"browserCommitToFinishMs", &commitToFinish},
            {"samePageReloadActionCount", &samePageReloads},
        };
        // Each list takes just the values that are present, and its average divides by its own
        // length. With reload counts of 1 and 0 and a third step that has none, the mean is 0.50,
        // not 0.33.
        for (const auto& [name, list] : lists)
            if (const auto found = step.metrics.find(name); found != step.metrics.end())
                list->push_back(found->second);
    }
    if (profiled == 0)
        return {.status = Phase3StepReport::Status::warning, .detail = "No profiled route steps were recorded"};

    const auto averageRoute = average(durations);
    // The empty case is settled before percentile is called, so the percentile is absent exactly
    // when the average route duration is.
    const auto p95 = durations.empty() ? std::nullopt : std::optional(percentile(durations, 0.95));
    const auto averageRequest = average(requestToStart);
    const auto averageStart = average(startToCommit);
    const auto averageCommit = average(commitToFinish);
    const double averageReloads = average(samePageReloads).value_or(0);

    char reloads[64];
    // The mean is rounded to two decimals for the text only. One reload in 300 steps prints as
    // 0.00 and still gives a warning, because the status below uses the unrounded mean.
    std::snprintf(reloads, sizeof reloads, "avgSamePageReloads=%.2f", averageReloads);
    const std::vector<std::string> parts {
        "route=" + targetDescription,
        "iterations=" + std::to_string(profiled),
        "avgRoute=" + formattedMilliseconds(averageRoute),
        "p95Route=" + formattedMilliseconds(p95),
        "avgRequest->Start=" + formattedMilliseconds(averageRequest),
        "avgStart->Commit=" + formattedMilliseconds(averageStart),
        "avgCommit->Finish=" + formattedMilliseconds(averageCommit),
        reloads,
    };
    // An absent average is passed on as absent in the detail text but becomes 0 in the metrics, so
    // a 0 there can also mean that no step had the value.
    return {
        .status = averageReloads > 0 ? Phase3StepReport::Status::warning : Phase3StepReport::Status::passed,
        .detail = joined(parts, ", "),
        .metrics = {
            {"averageRouteDurationMs", averageRoute.value_or(0)},
            {"p95RouteDurationMs", p95.value_or(0)},
            {"averageRequestToStartMs", averageRequest.value_or(0)},
            {"averageStartToCommitMs", averageStart.value_or(0)},
            {"averageCommitToFinishMs", averageCommit.value_or(0)},
            {"averageSamePageReloadActionCount", averageReloads},
        },
    };
}

} // namespace plivar
