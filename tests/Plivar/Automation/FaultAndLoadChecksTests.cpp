/*
 * Checks the rules behind recovery faults and load steps: which signals prove that a fault was
 * seen, how page source is rewritten to cause one, and how a measured time becomes an outcome. An
 * outcome holds a status of its own beside the status of its budgets, along with metrics and a
 * detail text, and the tests look at these separately. Limits are tried at the exact value and
 * just above it, which fixes on which side the boundary falls. Inputs are literals, so no server
 * or engine takes part.
 */
#include "Plivar/Automation/FaultAndLoadChecks.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Status = Phase3StepReport::Status;
using Fault = LaunchAutomationConfig::RecoveryFault;

// The parentheses belong to the folder name. A search that took the path as a pattern would not
// find the log line used below.
constexpr const char* kPage = "src/app/(dashboard-pages)/analytics/page.tsx";

TEST(FaultAndLoadChecks, OnlySignsOfTheBrokenFileProveTheSyntaxFault)
{
    const SyntaxIssue issue {.file = kPage, .kind = "syntax", .message = "Unexpected token"};
    // Same kind and message as the issue above, so the file path is the one difference that can
    // turn the answer from true to false.
    const SyntaxIssue elsewhere {.file = "src/app/page.tsx", .kind = "syntax", .message = "Unexpected token"};
    // An exit or a startup error counts without naming the file, while log text and issues have to
    // point at the broken page.
    const struct {
        const char* what;
        SyntaxFaultSignals signals;
        bool observed;
    } cases[] = {
        {"nothing yet", {}, false},
        {"a compile of another page", {.newLogText = " GET /dashboard 200 in 41ms\n"}, false},
        {"the log names the file", {.newLogText = "./src/app/(dashboard-pages)/analytics/page.tsx:42:1\n"}, true},
        {"the engine's issue for the file", {.syntaxIssues = {issue}}, true},
        {"an issue in another file", {.syntaxIssues = {elsewhere}}, false},
        {"the engine exited", {.engineExit = "The engine stopped (exit 1)"}, true},
        {"a startup error", {.startupError = "Could not start"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syntaxFaultObserved(c.signals, kPage), c.observed) << c.what;
    // The line is added after the existing text, with a blank line between, and the missing
    // initialiser is what breaks the parse.
    EXPECT_EQ(syntaxBrokenPage("a\n"), "a\n\nexport const __plivarSyntaxError = ;\n");
}

TEST(FaultAndLoadChecks, PageRewritesFailBeforeWritingWhenTheirMarkersAreMissing)
{
    // One page carries the markers of both rewrites: the declaration and heading for the slow one,
    // the sentence for the external one. The class attribute on the heading shows that only its
    // text between the tags is matched.
    const std::string page = "export default function AnalyticsPage() {\n  return <h1 className=\"x\">Analytics</h1>;\n}\n"
                             "<p>A richer reporting page that reuses shared components and mixes charts with summary "
                             "cards.</p>\n";
    // Three edits have to land together: the forced dynamic rendering at the top, the async
    // function with its 1500 ms wait, and a changed heading by which the new render can be
    // recognised.
    EXPECT_EQ(slowHmrAnalyticsPage(page),
        "export const dynamic = \"force-dynamic\";\n\nexport default async function AnalyticsPage() {\n"
        "  await new Promise((resolve) => setTimeout(resolve, 1500));\n"
        "  return <h1 className=\"x\">Analytics Slow HMR Probe</h1>;\n}\n"
        "<p>A richer reporting page that reuses shared components and mixes charts with summary cards.</p>\n");
    EXPECT_EQ(externallyChangedAnalyticsPage(page),
        "export default function AnalyticsPage() {\n  return <h1 className=\"x\">Analytics</h1>;\n}\n"
        "<p>A richer reporting page that was updated externally during recovery testing.</p>\n");
    // A missing sentence comes back as nullopt, whereas the slow rewrite throws, so callers handle
    // the two failures differently.
    EXPECT_EQ(externallyChangedAnalyticsPage("<p>Other text</p>"), std::nullopt);

    // Each page misses one marker narrowly: the first lacks "default", the second has spaces
    // around the heading text.
    const struct {
        std::string page;
        std::string error;
    } refused[] = {
        {"export function AnalyticsPage() { return <h1>Analytics</h1>; }",
            "Could not find analytics page declaration for slow-hmr fault"},
        {"export default function AnalyticsPage() { return <h1> Analytics </h1>; }",
            "Could not find analytics heading for slow-hmr fault"},
    };
    for (const auto& c : refused) {
        // ADD_FAILURE is reached only when the rewrite returns normally, so a page that is wrongly
        // accepted cannot pass unnoticed.
        try {
            slowHmrAnalyticsPage(c.page);
            ADD_FAILURE() << c.page;
        } catch (const Phase3AutomationError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(FaultAndLoadChecks, TimedStepsAreJudgedAtTheirThresholds)
{
    // Slow HMR: faster than the page's own delay is suspicious, the budget is 6200/7800.
    const struct {
        // The two statuses are independent: 1100 ms warns as a step but is within budget, and 8000
        // ms passes as a step while its budget fails.
        double ms;
        Status status;
        Status budget;
    } slow[] = {{1100, Status::warning, Status::passed}, {1200.1, Status::passed, Status::passed},
        {6500, Status::passed, Status::warning}, {8000, Status::passed, Status::failed}};
    for (const auto& c : slow) {
        const auto outcome = slowHmrOutcome(c.ms, 2);
        EXPECT_EQ(outcome.status, c.status) << c.ms;
        ASSERT_EQ(outcome.budgets.size(), 1u);
        EXPECT_EQ(outcome.budgets[0].name, "slowHmrSettledDuration");
        EXPECT_EQ(outcome.budgets[0].status, c.budget) << c.ms;
        EXPECT_EQ(outcome.metrics.at("slowHmrSettledMs"), c.ms);
    }
    // Only the text is rounded to one decimal; the metric checked in the loop above keeps the
    // value as given.
    EXPECT_EQ(slowHmrOutcome(1500.04, 2).detail, "route settled with delayed analytics heading in 1500.0ms after 2 attempt(s)");

    // Move stress: both budgets strict, a missing value has neither budget nor metric.
    const struct {
        // Exactly 150 and 250 still warn, and 0.1 more fails. The statuses are compared in order,
        // the optimistic budget first, so a missing refresh leaves a list of one.
        std::optional<double> optimistic;
        std::optional<double> refresh;
        std::vector<Status> budgets;
        std::string detail;
    } moves[] = {
        {50, 100, {Status::passed, Status::passed}, "optimistic=50.0ms refresh=100.0ms"},
        {150, 250, {Status::warning, Status::warning}, "optimistic=150.0ms refresh=250.0ms"},
        {150.1, 250.1, {Status::failed, Status::failed}, "optimistic=150.1ms refresh=250.1ms"},
        {12, std::nullopt, {Status::passed}, "optimistic=12.0ms refresh=n/a"},
    };
    for (const auto& c : moves) {
        const auto outcome = moveStressOutcome(c.optimistic, c.refresh);
        EXPECT_EQ(outcome.detail, c.detail);
        std::vector<Status> statuses;
        for (const auto& budget : outcome.budgets)
            statuses.push_back(budget.status);
        EXPECT_EQ(statuses, c.budgets) << c.detail;
        EXPECT_EQ(outcome.metrics.contains("moveDomRefreshMs"), c.refresh.has_value());
    }

    // Mode-switch route: 2200/3500.
    EXPECT_EQ(modeSwitchOutcome("/", "/a", 2200, 8, std::nullopt).budgets[0].status, Status::passed);
    EXPECT_EQ(modeSwitchOutcome("/", "/a", 2200.1, 8, std::nullopt).budgets[0].status, Status::warning);
    EXPECT_EQ(modeSwitchOutcome("/", "/a", 3500.1, 8, std::nullopt).budgets[0].status, Status::failed);
    // 812.25 is exact in binary and so a true tie for one decimal; it goes to the even digit,
    // 812.2, where rounding half up would give 812.3.
    EXPECT_EQ(modeSwitchOutcome("/", "/a", 812.25, 3, std::nullopt).detail,
        "started /, finished /a in 812.2ms with 3 mode flips; navigation timings unavailable");

    // Large fixture: the deep selection warns above 250 ms.
    EXPECT_EQ(largeFixtureSelectionStatus(250), Status::passed);
    EXPECT_EQ(largeFixtureSelectionStatus(250.1), Status::warning);
}

TEST(FaultAndLoadChecks, TheAnalyticsMoveNeedsTwoDifferentDirectChildren)
{
    const DomTreeNode first {.domId = "d1", .oid = "card-1", .tag = "div"};
    const DomTreeNode third {.domId = "d3", .oid = "card-3", .tag = "div"};
    const DomTreeNode other {.domId = "d2", .oid = "card-2", .tag = "div"};
    // The middle child keeps the source and the insertion point from being neighbours, so moving
    // the first before the third really changes the order.
    DomTreeNode parent {.domId = "p", .oid = "grid", .tag = "div", .children = {first, other, third}};

    const auto move = analyticsMoveCandidate(parent, first, third);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->source.oid, "card-1");
    EXPECT_EQ(move->insertBefore->oid, "card-3");
    EXPECT_EQ(move->parent.oid, "grid");

    EXPECT_FALSE(analyticsMoveCandidate(parent, first, first)) << "two lookups naming one element";
    // Only the child list changes here; the two nodes still exist, which shows that membership is
    // checked against the parent.
    parent.children = {other, third};
    EXPECT_FALSE(analyticsMoveCandidate(parent, first, third)) << "a Card that is not a direct child";
}

TEST(FaultAndLoadChecks, PlansFollowTheConfiguration)
{
    LaunchAutomationConfig config;
    // The default configuration names three faults, and they are listed in their configured order;
    // with none the prefix stands alone.
    EXPECT_EQ(recoveryChaosSetupDetail(config.recoveryFaults), "faults=external-file-change, dev-server-crash, engine-crash");
    EXPECT_EQ(recoveryChaosSetupDetail({}), "faults=");
    EXPECT_EQ(recoveryFaultStepName(Fault::engineStartFailure), "recovery engine start failure");
    EXPECT_EQ(recoveryFaultStepName(Fault::slowHmr), "recovery slow hmr");

    std::vector<std::string> descriptions;
    for (const auto& route : modeSwitchRoutes(config))
        descriptions.push_back(route.description());
    EXPECT_EQ(descriptions, (std::vector<std::string> {"/laboratory", "/analytics", "/customers", "/dashboard"}));
    // The flip count follows the iterations up to a cap of 8, so 12 gives 8.
    const struct {
        std::int64_t iterations;
        std::int64_t flips;
    } flips[] = {{8, 8}, {1, 1}, {12, 8}};
    for (const auto& c : flips) {
        config.stressIterations = c.iterations;
        EXPECT_EQ(modeSwitchFlipCount(config), c.flips) << c.iterations;
    }
    // Configured routes take the place of the default four, and the description shows both paths
    // because they differ.
    config.projectNavigatorRouteSteps = {{"/old", "/new"}};
    EXPECT_EQ(modeSwitchRoutes(config).front().description(), "/old => /new");
}

} // namespace
} // namespace plivar
