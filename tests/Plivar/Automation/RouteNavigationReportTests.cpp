#include "Plivar/Automation/RouteNavigationReport.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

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

TEST(RouteNavigationReport, NavigatorLookupNormalisesAndSearchesUnderClosedItems)
{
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
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt,
            expectedID ? std::optional<std::string>(expectedID) : std::nullopt)
            << path;
    }
    EXPECT_EQ(knownOpenableRoutes(items), "/analytics/, /dashboard");
    EXPECT_EQ(knownOpenableRoutes({ item("d", "/dashboard", true), item("r", "/", true), item("a", "/analytics", true) }),
        "/, /analytics, /dashboard");
}

TEST(RouteNavigationReport, TimingsComeFromTheStampsThatArePresent)
{
    EXPECT_EQ(navigationBreakdown(std::nullopt), "navigation timings unavailable");
    EXPECT_EQ(navigationMetrics(812.5, std::nullopt), (std::map<std::string, double> { { "routeDurationMs", 812.5 } }));
    const RouteBudgetThresholds thresholds { .routeWarning = 1950, .routeFailure = 2300,
        .requestToBrowserStartWarning = 475, .requestToBrowserStartFailure = 550,
        .browserStartToCommitWarning = 1250, .browserStartToCommitFailure = 1600 };
    ASSERT_EQ(routeBudgets(1950, std::nullopt, thresholds).size(), 1u);
    EXPECT_EQ(routeBudgets(1950, std::nullopt, thresholds)[0].status, Phase3StepReport::Status::passed);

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
    EXPECT_FALSE(metrics.contains("browserCommitToFinishMs"));
    const auto budgets = routeBudgets(2100, diagnostics, thresholds);
    ASSERT_EQ(budgets.size(), 3u) << "commit->finish has no duration";
    EXPECT_EQ(budgets[0].status, Phase3StepReport::Status::warning);
    EXPECT_EQ(budgets[1].name, "requestToBrowserStart");
    EXPECT_EQ(budgets[1].status, Phase3StepReport::Status::warning);
    for (const auto& budget : budgets)
        EXPECT_TRUE(metrics.contains(budget.name + "Ms")) << budget.name;
}

} // namespace
} // namespace plivar
