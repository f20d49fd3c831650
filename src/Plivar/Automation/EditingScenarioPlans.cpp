/*
 * Turns a launch configuration into flat vectors of steps; nothing is executed here. The soak plan
 * takes its routes from sessionSoakRoutes and adds follow-up steps according to each route's
 * expected path, while the marathon plan takes its pages from undoMarathonPages. Both put the
 * optional sign-in first and the setup step straight after it. The order of the vector is the
 * order of the scenario, and the same configuration gives the same plan, because the only thing
 * kept between calls is the constant page table.
 */
#include "Plivar/Automation/EditingScenarioPlans.hpp"

#include <algorithm>

namespace plivar {

namespace {

using Kind = EditingScenarioStep::Kind;
using RouteStep = LaunchAutomationConfig::ProjectNavigatorRouteStep;

constexpr const char* kSignInStep = "authenticate preview session";

} // namespace

std::vector<RouteStep> sessionSoakRoutes(const LaunchAutomationConfig& config)
{
    if (!config.projectNavigatorRouteSteps.empty())
        return config.projectNavigatorRouteSteps;
    std::vector<RouteStep> routes;
    // The path doubles as the expected path, which is what sessionSoakPlan compares to choose the
    // follow-up steps.
    for (const char* path : { "/analytics", "/customers", "/settings", "/dashboard" })
        routes.emplace_back(path, path);
    return routes;
}

std::vector<EditingScenarioStep> sessionSoakPlan(const LaunchAutomationConfig& config)
{
    const auto routes = sessionSoakRoutes(config);
    // A loop count of zero or less still gives one loop, so the plan is never just setup and
    // health.
    const std::int64_t loops = std::max<std::int64_t>(1, config.soakLoops);
    std::vector<EditingScenarioStep> plan;
    if (config.hasPasswordAuthentication())
        plan.push_back({ .kind = Kind::signIn, .name = kSignInStep });
    plan.push_back({ .kind = Kind::setup, .name = "session-soak-setup", .index = loops });
    for (std::int64_t loop = 1; loop <= loops; ++loop) {
        const std::string number = std::to_string(loop);
        plan.push_back({ .kind = Kind::modeCycle, .name = "soak loop " + number + " mode cycle", .index = loop });
        for (const auto& route : routes) {
            plan.push_back(
                { .kind = Kind::route, .name = "soak " + number + " navigate " + route.description(), .index = loop,
                    .route = route });
            // With the four default routes a loop has 7 steps: the mode cycle, four routes, the
            // analytics edit and the repeated selection. Two loops without sign-in make 16 with
            // setup and health. Other paths, such as "/settings", get no follow-up.
            if (route.expectedPath == "/laboratory")
                plan.push_back({ .kind = Kind::laboratoryDeepSelection,
                    .name = "soak " + number + " laboratory deep selection", .index = loop });
            else if (route.expectedPath == "/analytics")
                plan.push_back(
                    { .kind = Kind::analyticsEdit, .name = "soak " + number + " analytics edit", .index = loop });
            else if (route.expectedPath == "/customers")
                plan.push_back({ .kind = Kind::repeatedSelection, .name = "soak " + number + " repeated selection",
                    .index = loop });
        }
    }
    plan.push_back({ .kind = Kind::health, .name = "session-soak-health" });
    return plan;
}

const std::vector<UndoMarathonPage>& undoMarathonPages()
{
    static const std::vector<UndoMarathonPage> pages {
        { RouteStep("/analytics", "/analytics"), editing_fixture::analyticsPage },
        { RouteStep("/customers", "/customers"), editing_fixture::customersPage },
    };
    return pages;
}

std::vector<EditingScenarioStep> undoMarathonPlan(const LaunchAutomationConfig& config)
{
    const std::int64_t actions = std::max<std::int64_t>(1, config.undoActionCount);
    const auto& pages = undoMarathonPages();
    std::vector<EditingScenarioStep> plan;
    if (config.hasPasswordAuthentication())
        plan.push_back({ .kind = Kind::signIn, .name = kSignInStep });
    plan.push_back({ .kind = Kind::setup, .name = "undo-marathon-setup", .index = actions });
    for (std::int64_t action = 0; action < actions; ++action) {
        // Even actions land on the first page and odd ones on the second, so consecutive edits
        // fall in different files.
        const auto& page = pages[static_cast<std::size_t>(action) % pages.size()];
        // Names count from 1 while the index stays 0-based: "undo action 1" carries index 0.
        const std::string prefix = "undo action " + std::to_string(action + 1);
        plan.push_back({ .kind = Kind::route, .name = prefix + " navigate " + page.route.expectedPath,
            .index = action, .route = page.route });
        plan.push_back({ .kind = Kind::applyEdit, .name = prefix + " apply edit", .index = action });
    }
    // The walks carry the number of applied edits. Their order matters, since redo needs the
    // undone edits and the final undo needs them applied again.
    plan.push_back({ .kind = Kind::undoAll, .name = "undo-marathon-undo-all", .index = actions });
    plan.push_back({ .kind = Kind::redoAll, .name = "undo-marathon-redo-all", .index = actions });
    plan.push_back({ .kind = Kind::finalUndo, .name = "undo-marathon-final-undo", .index = actions });
    return plan;
}

} // namespace plivar
