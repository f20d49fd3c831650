/*
 * Checks the step lists that two planners build from a launch configuration, one for a session
 * soak over routes and one for a long undo and redo run. No step is executed; plans are compared
 * by size, by step names in order, and by a few indexes and kinds. Each test changes one config
 * object as it goes, so a value set for one assertion still holds for the next, and moving a block
 * changes what it checks.
 */
#include "Plivar/Automation/EditingScenarioPlans.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Kind = EditingScenarioStep::Kind;
using RouteStep = LaunchAutomationConfig::ProjectNavigatorRouteStep;

// Keeps only the names, so index, kind and route are not covered by a comparison of this list and
// need their own assertions.
std::vector<std::string> names(const std::vector<EditingScenarioStep>& plan)
{
    std::vector<std::string> result;
    for (const auto& step : plan)
        result.push_back(step.name);
    return result;
}

TEST(EditingScenarioPlans, TheSoakRunsEachRouteWithTheStepItsPathCallsFor)
{
    LaunchAutomationConfig config;
    // A default loop is one mode cycle, four navigations and two follow-up steps, so 1 + 3 * 7 + 1
    // = 23.
    EXPECT_EQ(sessionSoakPlan(config).size(), 23u) << "three loops of seven steps, setup and health";
    config.authEmail = "a@example.com";
    config.authPassword = "secret";
    const auto signedIn = sessionSoakPlan(config);
    EXPECT_EQ(signedIn.size(), 24u);
    EXPECT_EQ(signedIn.front().name, "authenticate preview session");

    // Resetting also drops the credentials; otherwise the sign-in step would head the expected
    // list.
    config = {};
    config.soakLoops = 1;
    EXPECT_EQ(names(sessionSoakPlan(config)),
        (std::vector<std::string> { "session-soak-setup", "soak loop 1 mode cycle", "soak 1 navigate /analytics",
            "soak 1 analytics edit", "soak 1 navigate /customers", "soak 1 repeated selection",
            "soak 1 navigate /settings", "soak 1 navigate /dashboard", "session-soak-health" }));

    config.soakLoops = 2;
    // The repeated route shows that visits are not merged. A loop now has one mode cycle, three
    // navigations and two deep selections, which makes 2 * 6 + 2 = 14 steps, and plan[9] is the
    // first deep selection of loop 2.
    config.projectNavigatorRouteSteps = { RouteStep("/laboratory", "/laboratory"), RouteStep("/old", "/settings"),
        RouteStep("/laboratory", "/laboratory") };
    const auto plan = sessionSoakPlan(config);
    EXPECT_EQ(names(plan),
        (std::vector<std::string> { "session-soak-setup", "soak loop 1 mode cycle", "soak 1 navigate /laboratory",
            "soak 1 laboratory deep selection", "soak 1 navigate /old => /settings", "soak 1 navigate /laboratory",
            "soak 1 laboratory deep selection", "soak loop 2 mode cycle", "soak 2 navigate /laboratory",
            "soak 2 laboratory deep selection", "soak 2 navigate /old => /settings", "soak 2 navigate /laboratory",
            "soak 2 laboratory deep selection", "session-soak-health" }));
    EXPECT_EQ(plan[0].index, 2) << "setup reports the loop count";
    EXPECT_EQ(plan[9].index, 2) << "loop-numbered steps carry their loop";
    EXPECT_EQ(plan[2].route->budgetProfile, LaunchAutomationConfig::RouteBudgetProfile::largeFixture);
    for (const auto& step : plan)
        EXPECT_NE(step.kind, Kind::analyticsEdit) << "no analytics route, no edit";
}

TEST(EditingScenarioPlans, TheMarathonAlternatesPagesThenWalksTheHistoryThreeTimes)
{
    LaunchAutomationConfig config;
    // A plan has a setup, two steps per edit and three history walks, so 52 stands for 24 edits by
    // default, and 4 edits give 12 steps.
    EXPECT_EQ(undoMarathonPlan(config).size(), 52u);
    config.undoActionCount = 4;
    const auto plan = undoMarathonPlan(config);
    EXPECT_EQ(names(plan),
        (std::vector<std::string> { "undo-marathon-setup", "undo action 1 navigate /analytics",
            "undo action 1 apply edit", "undo action 2 navigate /customers", "undo action 2 apply edit",
            "undo action 3 navigate /analytics", "undo action 3 apply edit", "undo action 4 navigate /customers",
            "undo action 4 apply edit", "undo-marathon-undo-all", "undo-marathon-redo-all",
            "undo-marathon-final-undo" }));
    EXPECT_EQ(plan[2].index, 0) << "the first action's token ends in 0";
    EXPECT_EQ(plan.back().index, 4) << "each walk expects one step per edit";
    config.authEmail = "a@example.com";
    config.authPassword = "secret";
    // One edit gives 1 + 2 + 3 = 6 steps, and signing in adds the seventh.
    config.undoActionCount = 1;
    EXPECT_EQ(undoMarathonPlan(config).size(), 7u);
}

} // namespace
} // namespace plivar
