#pragma once
// The step lists of the two long editing scenarios, planned before they run:
// the session soak (loops of mode switches, routes and the edit or selection
// each route calls for) and the undo marathon (committed edits alternating
// between two pages, then the three history walks). The runner carries the
// plan out step by step; the first failing step ends it.

#include "PlivarAutomationSupport/LaunchAutomationConfig.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

// The fixture files the editing scenarios preserve, edit and read back.
namespace editing_fixture {
inline constexpr const char* analyticsPage = "src/app/(dashboard-pages)/analytics/page.tsx";
inline constexpr const char* customersPage = "src/app/(dashboard-pages)/customers/page.tsx";
inline constexpr const char* laboratory = "src/components/stress-laboratory.tsx";
inline constexpr const char* metricCards = "src/components/metric-cards.tsx";
inline constexpr const char* previewImage = "src/components/dashboard-preview-image.tsx";
inline constexpr const char* stylesheet = "src/app/globals.css";
inline constexpr const char* layout = "src/app/layout.tsx";
} // namespace editing_fixture

struct EditingScenarioStep {
    enum class Kind {
        signIn,
        setup,
        modeCycle,
        route,
        laboratoryDeepSelection,
        analyticsEdit,
        repeatedSelection,
        health,
        applyEdit,
        undoAll,
        redoAll,
        finalUndo,
    };
    Kind kind = Kind::setup;
    std::string name;
    // The soak's loop number, the marathon's 0-based action index, or, for
    // setup and the walks, the number of loops or actions.
    std::int64_t index = 0;
    std::optional<LaunchAutomationConfig::ProjectNavigatorRouteStep> route;
};

// The configured route steps, or "/analytics", "/customers", "/settings" and
// "/dashboard" with their default budgets.
std::vector<LaunchAutomationConfig::ProjectNavigatorRouteStep> sessionSoakRoutes(const LaunchAutomationConfig& config);

// Sign-in when configured, setup, then per loop a mode cycle and each route
// followed by the step its expected path calls for, then the health check.
std::vector<EditingScenarioStep> sessionSoakPlan(const LaunchAutomationConfig& config);

// The two pages the marathon alternates between, analytics first.
struct UndoMarathonPage {
    LaunchAutomationConfig::ProjectNavigatorRouteStep route;
    std::string sourceFile;
};
const std::vector<UndoMarathonPage>& undoMarathonPages();

// Sign-in when configured, setup, a route and an edit per action, then undo
// all, redo all and the final undo: 2n + 4 steps for n actions.
std::vector<EditingScenarioStep> undoMarathonPlan(const LaunchAutomationConfig& config);

} // namespace plivar
