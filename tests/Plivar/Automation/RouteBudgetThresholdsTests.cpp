/*
 * Pins down the time limits a route navigation is judged by, and the small helpers for paths,
 * percentiles and page descriptions. Limits start from a profile's floors, can be raised by
 * configuration, and are widened further when the completion or the navigation diagnostics show a
 * known slow path. The helpers are pure functions of their arguments, so these tests need no page,
 * clock or shared fixture.
 */
#include "Plivar/Automation/RouteBudgetThresholds.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Profile = LaunchAutomationConfig::RouteBudgetProfile;
using Thresholds = RouteBudgetThresholds;

// Allowance A in the table below needs the reason as well as the path: the same hard-load path
// with the reason "timeout" leaves the standard numbers unchanged.
const PreviewCompletion kStaleFallback { .path = PreviewCompletion::Path::hardLoadFallback,
    .fallbackReason = "stale-current-commit" };

// Whole threshold sets are compared, so a change to one limit fails the row and its label says
// which combination moved. Absent diagnostics and default-constructed diagnostics both add
// nothing.
TEST(RouteBudgetThresholds, ProfilesAndAllowancesWithTheDefaultConfiguration)
{
    const LaunchAutomationConfig config;
    // Carries allowances B and C together, a same-page reload and a cancelled load. Combined with
    // A they take the large fixture's route warning from 3100 to 4750.
    PreviewNavigationDiagnostics reloadedAndCancelled;
    reloadedAndCancelled.samePageReloadActionCount = 1;
    reloadedAndCancelled.browserFailureIsCancellation = true;
    // A reload that was cancelled is counted in its own field but earns the same allowance B: the
    // standard route warning goes from 1950 to 2350 and its failure from 2300 to 3200.
    PreviewNavigationDiagnostics cancelledReload;
    cancelledReload.cancelledSamePageReloadActionCount = 1;
    // A localised message that happens to name a cancelled load is not the flag.
    PreviewNavigationDiagnostics cancellationTextOnly;
    cancellationTextOnly.browserFailure = "NSURLErrorDomain error -999";

    const struct {
        const char* label;
        Profile profile;
        std::optional<PreviewCompletion> completion;
        std::optional<PreviewNavigationDiagnostics> diagnostics;
        // Four warning and failure pairs in declaration order: the whole route, request to browser
        // start, browser start to commit, and a last pair.
        Thresholds expected;
    } cases[] = {
        { "standard", Profile::standard, std::nullopt, std::nullopt,
            { 1950, 2300, 475, 550, 1250, 1600, 750, 1200 } },
        { "largeFixture", Profile::largeFixture, std::nullopt, PreviewNavigationDiagnostics {},
            { 3100, 4800, 400, 950, 1600, 3000, 1300, 2500 } },
        { "largeFixture + A, B, C", Profile::largeFixture, kStaleFallback, reloadedAndCancelled,
            { 4750, 6800, 700, 1390, 2350, 5100, 2530, 3000 } },
        { "postLargeFixture + A", Profile::postLargeFixture, kStaleFallback, std::nullopt,
            { 2950, 4500, 650, 880, 1550, 3100, 820, 1550 } },
        { "a cancelled reload is B", Profile::standard, std::nullopt, cancelledReload,
            { 2350, 3200, 595, 770, 1700, 2800, 930, 1450 } },
        { "another fallback reason is not A", Profile::standard,
            PreviewCompletion { .path = PreviewCompletion::Path::hardLoadFallback, .fallbackReason = "timeout" },
            std::nullopt, { 1950, 2300, 475, 550, 1250, 1600, 750, 1200 } },
        { "C comes from the flag only", Profile::standard, std::nullopt, cancellationTextOnly,
            { 1950, 2300, 475, 550, 1250, 1600, 750, 1200 } },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Thresholds::forRoute(testCase.profile, config, testCase.completion, testCase.diagnostics),
            testCase.expected)
            << testCase.label;
}

TEST(RouteBudgetThresholds, ConfigurationRaisesTheFloorsButNeverTheDispatchPair)
{
    LaunchAutomationConfig config;
    // The warning is deliberately above the failure, which shows that the two values are not
    // reordered or clamped against each other.
    config.routeWarningThresholdMs = 2500;
    config.routeFailureThresholdMs = 1000;
    const auto standard = Thresholds::forRoute(Profile::standard, config, std::nullopt, std::nullopt);
    EXPECT_EQ(standard.routeWarning, 2500);
    EXPECT_EQ(standard.routeFailure, 1000); // taken as configured for the standard profile
    // The same configured 1000 is below the large fixture's floor of 4800, so the floor wins here.
    EXPECT_EQ(Thresholds::forRoute(Profile::largeFixture, config, std::nullopt, std::nullopt).routeFailure, 4800);
    // Even a very large start-to-commit setting must leave the request-to-start warning at 475.
    config.browserStartToCommitWarningThresholdMs = 9000;
    EXPECT_EQ(Thresholds::forRoute(Profile::standard, config, std::nullopt, std::nullopt).requestToBrowserStartWarning,
        475);
}

TEST(RouteBudgetThresholds, RoutePathsAndPercentiles)
{
    // Only one trailing slash is removed, so "/a//" becomes "/a/", and the root keeps its slash.
    // Absent and empty paths both mean the root.
    const std::pair<std::optional<std::string>, std::string> paths[] = {
        { std::nullopt, "/" }, { "", "/" }, { "/", "/" }, { "/a/", "/a" }, { "/a//", "/a/" }, { "/a", "/a" },
    };
    for (const auto& [path, expected] : paths)
        EXPECT_EQ(normalizedRoutePath(path), expected) << path.value_or("(absent)");

    // The index is the fraction times (count - 1), rounded to the nearest position in the sorted
    // values. An empty list answers 0 instead of indexing into nothing.
    EXPECT_EQ(percentile({}, 0.95), 0);
    EXPECT_EQ(percentile({ 7 }, 0.95), 7);
    EXPECT_EQ(percentile({ 3, 1, 2 }, 0.95), 3);          // index 1.9 → 2
    EXPECT_EQ(percentile({ 6, 5, 4, 3, 2, 1 }, 0.95), 6); // index 4.75 → 5
    EXPECT_EQ(percentile({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 }, 0.95),
        20); // index exactly 19
    EXPECT_EQ(percentile({ 10, 20 }, 0.5), 20); // a half goes away from zero
    EXPECT_EQ(percentile({ 5, 1, 3 }, 2), 5);   // fractions outside [0, 1] mean the nearest end
    EXPECT_EQ(percentile({ 5, 1, 3 }, -1), 1);
}

TEST(RouteBudgetThresholds, PageDescriptionsNeverPrintAQueryOrFragment)
{
    EXPECT_EQ(describeCanvasPage(std::nullopt), "canvas=unavailable");
    // The address is cut at the query or the fragment, whichever is there, but keeps its trailing
    // slash, while the path is normalised. Texts that are absent print as nil. The login form
    // needs all three flags: the second page has both inputs but no submit control, so it reads
    // false.
    const struct {
        CanvasPageSnapshot page;
        const char* expected;
    } cases[] = {
        { { .href = "http://localhost:3000/login/?email=a%40b.c&password=s3cret#top",
              .pathname = "/login/",
              .title = "Sign in",
              .alertText = "Invalid password",
              .hasEmailInput = true,
              .hasPasswordInput = true,
              .hasLoginSubmit = true },
            "href=http://localhost:3000/login/ path=/login title=Sign in heading=nil alert=Invalid password "
            "passwordLoginForm=true" },
        { { .href = "http://localhost:3000/orders#token=abc", .pathname = "/orders", .headingText = "Orders",
              .hasEmailInput = true, .hasPasswordInput = true },
            "href=http://localhost:3000/orders path=/orders title=nil heading=Orders alert=nil passwordLoginForm=false" },
        { {}, "href=nil path=/ title=nil heading=nil alert=nil passwordLoginForm=false" },
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(describeCanvasPage(page), expected);
}

} // namespace
} // namespace plivar
