/*
 * Covers how a route navigation is reported: finding the navigator entry for a path, turning time
 * stamps into text, metrics and budgets, and condensing repeated profile runs into one summary.
 * Durations exist only where both of their stamps do, and a budget is made only for a duration
 * that exists. The summary reads back step reports by their names, so those names are part of the
 * contract between recording steps and averaging them.
 */
#include "Plivar/Automation/RouteNavigationReport.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Status = Phase3StepReport::Status;

// Builds one navigator node. Children default to none, so a nested call spells out a whole tree in
// one expression.
ProjectNavigatorItem item(std::string id, std::optional<std::string> path, bool openable,
    std::vector<ProjectNavigatorItem> children = {})
{
    ProjectNavigatorItem result;
    result.id = std::move(id);
    result.urlPath = std::move(path);
    result.openable = openable;
    result.children = std::move(children);
    return result;
}

// The closed group is not a result itself, yet its children are still searched. The closed
// analytics entry comes before the open one, so the lookup has to pass over a matching path that
// cannot be opened and go on.
TEST(RouteNavigationReport, NavigatorLookupNormalisesAndSearchesUnderClosedItems)
{
    // The root has no path and is still found for "/" and for the empty path.
    const std::vector<ProjectNavigatorItem> items {
        item("root", std::nullopt, true),
        item("group", "/dashboard-pages", false,
            { item("dashboard", "/dashboard", true), item("analytics-locked", "/analytics", false),
                item("analytics", "/analytics/", true) }),
    };
    const struct {
        const char* path;
        const char* expectedID;
    } cases[] = {
        { "/", "root" },
        { "", "root" },
        { "/dashboard/", "dashboard" },
        { "/analytics", "analytics" },
        { "/dashboard-pages", nullptr },
        { "/settings", nullptr },
    };
    for (const auto& [path, expectedID] : cases) {
        const auto* found = projectNavigatorItem(path, items);
        // Ids are compared as optional strings, so a missing item equals an expected null and the
        // text is compared instead of pointer addresses.
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt,
            expectedID ? std::optional<std::string>(expectedID) : std::nullopt)
            << path;
    }
    // Routes are listed as stored, trailing slash included, and sorted by text. The root item is
    // left out here because it has no path, while the next call lists one whose path is "/".
    EXPECT_EQ(knownOpenableRoutes(items), "/analytics/, /dashboard");
    EXPECT_EQ(knownOpenableRoutes({ item("d", "/dashboard", true), item("r", "/", true), item("a", "/analytics", true) }),
        "/, /analytics, /dashboard");
}

TEST(RouteNavigationReport, TimingsComeFromTheStampsThatArePresent)
{
    EXPECT_EQ(navigationBreakdown(std::nullopt), "navigation timings unavailable");
    EXPECT_EQ(navigationMetrics(812.5, std::nullopt), (std::map<std::string, double> { { "routeDurationMs", 812.5 } }));
    // The last pair is left at its defaults. It plays no part here, since the diagnostics below
    // have no finish stamp.
    const RouteBudgetThresholds thresholds { .routeWarning = 1950, .routeFailure = 2300,
        .requestToBrowserStartWarning = 475, .requestToBrowserStartFailure = 550,
        .browserStartToCommitWarning = 1250, .browserStartToCommitFailure = 1600 };
    // The size is asserted before indexing, because a fatal check ends the test before an empty
    // list could be read. A duration exactly at the warning limit, 1950 against 1950, still
    // passes.
    ASSERT_EQ(routeBudgets(1950, std::nullopt, thresholds).size(), 1u);
    EXPECT_EQ(routeBudgets(1950, std::nullopt, thresholds)[0].status, Phase3StepReport::Status::passed);

    // Stamps are chosen for easy differences: 1500 - 1000 and 2000 - 1500 both give 500, and 3000
    // - 1000 gives 2000 for request to settled. The browser's finish and the rendered stamp stay
    // unset.
    PreviewNavigationDiagnostics diagnostics { .startedAtMs = 1000 };
    diagnostics.nativeLoadRequestCount = 1;
    diagnostics.browserLoadStartedAtMs = 1500;
    diagnostics.browserLoadCommittedAtMs = 2000;
    diagnostics.finishedAtMs = 3000;
    diagnostics.browserFailure = "Load request cancelled";
    EXPECT_EQ(navigationBreakdown(diagnostics),
        "nativeLoads=1, browserLoads=0, mainFrameActions=0, reloadActions=0, samePageReloads=0, cancelledReloads=0, "
        "targetActions=0, staleCommits=0, loadStarts=0, commits=0, finishes=0, redirects=0, "
        "request->start=500.0ms, start->commit=500.0ms, commit->finish=n/a, request->rendered=n/a, "
        "request->settled=2000.0ms, failure=Load request cancelled");
    const auto metrics = navigationMetrics(2100, diagnostics);
    EXPECT_EQ(metrics.at("requestToBrowserStartMs"), 500);
    EXPECT_EQ(metrics.at("nativeLoadRequestCount"), 1);
    // A missing duration is left out of the map, so a reader cannot mistake it for a measured 0.
    EXPECT_FALSE(metrics.contains("browserCommitToFinishMs"));
    const auto budgets = routeBudgets(2100, diagnostics, thresholds);
    ASSERT_EQ(budgets.size(), 3u) << "commit->finish has no duration";
    // 2100 lies between the limits 1950 and 2300, and below, 500 lies between 475 and 550, so both
    // budgets warn.
    EXPECT_EQ(budgets[0].status, Phase3StepReport::Status::warning);
    EXPECT_EQ(budgets[1].name, "requestToBrowserStart");
    EXPECT_EQ(budgets[1].status, Phase3StepReport::Status::warning);
    // A budget's name plus "Ms" must be a metric key, which ties each budget to the number it
    // judged.
    for (const auto& budget : budgets)
        EXPECT_TRUE(metrics.contains(budget.name + "Ms")) << budget.name;
}

// Only the name and the metrics are set, the two parts the profile summary is tested on.
Phase3StepReport profiled(std::string name, std::map<std::string, double> metrics)
{
    return {.name = std::move(name), .metrics = std::move(metrics)};
}

TEST(RouteNavigationReport, ProfileSummaryAveragesOnlyTheProfiledNavigations)
{
    // The setup step carries an absurd duration so that averaging it by mistake would be obvious.
    std::vector<Phase3StepReport> steps {profiled("route-profile-setup", {{"routeDurationMs", 99999}})};
    int iteration = 0;
    for (double duration : {900.0, 950.0, 1000.0, 1100.0, 1200.0, 3000.0}) {
        ++iteration;
        // Reset steps share the "profile N" prefix but must not count: with the six resets of 5 ms
        // included, the mean would drop from 1358.3 to 681.7.
        steps.push_back(profiled("profile " + std::to_string(iteration) + " reset /dashboard", {{"routeDurationMs", 5}}));
        steps.push_back(profiled("profile " + std::to_string(iteration) + " navigate /analytics",
            {{"routeDurationMs", duration}, {"samePageReloadActionCount", iteration == 3 ? 1.0 : 0.0}}));
    }
    // The durations add up to 8150, and 8150 / 6 is 1358.3. The 95th percentile index is 0.95 * 5
    // = 4.75, rounded to 5, which is the slowest run. One reload in six runs prints as 0.17.
    const auto summary = routeProfileSummary(steps, "/analytics");
    EXPECT_EQ(summary.detail, "route=/analytics, iterations=6, avgRoute=1358.3ms, p95Route=3000.0ms, "
                              "avgRequest->Start=n/a, avgStart->Commit=n/a, avgCommit->Finish=n/a, "
                              "avgSamePageReloads=0.17");
    EXPECT_EQ(summary.status, Status::warning) << "a same-page reload on average";
    EXPECT_EQ(summary.metrics.at("p95RouteDurationMs"), 3000);
    // The text says n/a for a duration that was not recorded, but the metric is present with the
    // value 0.
    EXPECT_EQ(summary.metrics.at("averageRequestToStartMs"), 0);
    EXPECT_TRUE(summary.budgets.empty());

    // Without reload counts the mean is 0 and the summary passes.
    const auto quiet = routeProfileSummary({profiled("profile 1 navigate /a", {{"routeDurationMs", 400}})}, "/a");
    EXPECT_EQ(quiet.status, Status::passed);
    EXPECT_EQ(quiet.detail, "route=/a, iterations=1, avgRoute=400.0ms, p95Route=400.0ms, avgRequest->Start=n/a, "
                            "avgStart->Commit=n/a, avgCommit->Finish=n/a, avgSamePageReloads=0.00");

    // A reset step alone gives nothing to average, so the outcome is a warning with no metrics
    // instead of a division by zero.
    const auto none = routeProfileSummary({profiled("profile 1 reset /dashboard", {})}, "/a");
    EXPECT_EQ(none, (Phase3StepOutcome {.status = Status::warning, .detail = "No profiled route steps were recorded"}));
}

} // namespace
} // namespace plivar
