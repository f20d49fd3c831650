#pragma once
// An automated profiling run requested through `PLIVAR_AUTOMATION_*`
// variables: which project to open, which built-in scenario to drive, the
// route budgets it is judged by and whether the application quits afterwards.
// Read once when the root object creates the configured-launch coordinator;
// without `PLIVAR_AUTOMATION_PROJECT` there is no configuration and the
// application starts normally. The profiling runner reads the fields, and the
// root object asks `previewURL` for the first address to load.
//
// Reading never fails: values are taken unchanged, an empty value counts as
// unset, and anything unreadable gives the field's default. Numbers are read
// in the C locale and must fill the whole value. Budgets are in milliseconds,
// the route timeout in seconds.

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

struct LaunchAutomationConfig {
    enum class Scenario {
        phase3FixtureWorkspace,
        phase3RealWorld,
        projectNavigatorRoutes,
        scenarioLab,
        editPromotion,
        designSystemEdit,
        canvasTextEdit,
        canvasBackgroundEdit,
        canvasRingEdit,
        canvasIconEdit,
        canvasImageEdit,
        routeProfile,
        sessionSoak,
        undoMarathon,
        recoveryChaos,
        moveStress,
        inspectorChaos,
        modeSwitchLoad,
        largeFixture,
    };

    // Faults the recovery-chaos scenario injects.
    enum class RecoveryFault {
        externalFileChange,
        devServerCrash,
        engineCrash,
        syntaxError,
        slowHmr,
        engineStartFailure,
    };

    // Which set of route budgets judges a route step.
    enum class RouteBudgetProfile {
        standard,
        largeFixture,
        postLargeFixture,
    };

    // What a budget beyond its failure threshold does to a step. `enforce`
    // fails the step (and so the scenario); `report` records the budget as
    // failed and counts it, but the step's status and error come from its own
    // operation only, so a run's success says whether the product worked on
    // a machine whose speed the budgets were not made for.
    enum class BudgetsMode {
        enforce,
        report,
    };

    struct ProjectNavigatorRouteStep {
        // Without a profile the step gets `largeFixture` when it expects
        // "/laboratory" and `standard` otherwise.
        ProjectNavigatorRouteStep(std::string requestedPath, std::string expectedPath,
            std::optional<RouteBudgetProfile> budgetProfile = std::nullopt);

        std::string requestedPath;
        // Differs from the requested path when the route redirects.
        std::string expectedPath;
        RouteBudgetProfile budgetProfile;

        // `largeFixture` for "/laboratory" itself, `postLargeFixture` for the
        // step right after it, `standard` otherwise.
        static RouteBudgetProfile defaultBudgetProfile(std::string_view expectedPath,
            std::optional<std::string_view> previousExpectedPath);

        // The requested path, or "requested => expected" for a redirect.
        std::string description() const;

        bool operator==(const ProjectNavigatorRouteStep&) const = default;
    };

    static constexpr double kDefaultRouteTimeoutSeconds = 20;
    static constexpr double kDefaultRouteWarningThresholdMs = 1400;
    static constexpr double kDefaultRouteFailureThresholdMs = 2300;
    static constexpr double kDefaultBrowserStartToCommitWarningThresholdMs = 900;
    static constexpr double kDefaultBrowserStartToCommitFailureThresholdMs = 1600;
    static constexpr double kDefaultBrowserCommitToFinishWarningThresholdMs = 500;
    static constexpr double kDefaultBrowserCommitToFinishFailureThresholdMs = 900;
    static constexpr std::int64_t kDefaultProfileIterations = 6;
    static constexpr std::int64_t kDefaultSoakLoops = 3;
    static constexpr std::int64_t kDefaultUndoActionCount = 24;
    static constexpr std::int64_t kDefaultStressIterations = 8;
    static constexpr std::uint64_t kDefaultChaosSeed = 1337;
    static constexpr std::int64_t kDefaultChaosMutationsPerNode = 4;

    std::string projectPath;
    Scenario scenario = Scenario::phase3FixtureWorkspace;
    // Where the profiling report goes; none means no report file.
    std::optional<std::string> reportPath;
    // The page to load first instead of the development server's root.
    std::optional<std::string> previewPath;
    std::vector<ProjectNavigatorRouteStep> projectNavigatorRouteSteps;
    double routeTimeoutSeconds = kDefaultRouteTimeoutSeconds;
    double routeWarningThresholdMs = kDefaultRouteWarningThresholdMs;
    double routeFailureThresholdMs = kDefaultRouteFailureThresholdMs;
    double browserStartToCommitWarningThresholdMs = kDefaultBrowserStartToCommitWarningThresholdMs;
    double browserStartToCommitFailureThresholdMs = kDefaultBrowserStartToCommitFailureThresholdMs;
    double browserCommitToFinishWarningThresholdMs = kDefaultBrowserCommitToFinishWarningThresholdMs;
    double browserCommitToFinishFailureThresholdMs = kDefaultBrowserCommitToFinishFailureThresholdMs;
    // The counts below are at least 1.
    std::int64_t profileIterations = kDefaultProfileIterations;
    std::int64_t soakLoops = kDefaultSoakLoops;
    std::int64_t undoActionCount = kDefaultUndoActionCount;
    std::int64_t stressIterations = kDefaultStressIterations;
    std::uint64_t chaosSeed = kDefaultChaosSeed;
    std::int64_t chaosMutationsPerNode = kDefaultChaosMutationsPerNode;
    std::vector<RecoveryFault> recoveryFaults = defaultRecoveryFaults();
    std::optional<std::string> authEmail;
    std::optional<std::string> authPassword;
    std::optional<std::string> authLoginPath;
    BudgetsMode budgetsMode = BudgetsMode::enforce;
    bool terminateOnFinish = true;

    // The configuration `environment` asks for, or none without a project.
    static std::optional<LaunchAutomationConfig> fromEnvironment(const Environment& environment = processEnvironment());

    // Where an automated run starts: `baseURL` with its path replaced by
    // `previewPath` (query and fragment dropped), or `baseURL` unchanged when
    // there is no preview path or it is "/".
    std::optional<std::string> previewURL(const std::optional<std::string>& baseURL) const;

    bool hasPasswordAuthentication() const { return authEmail && authPassword; }

    // Route steps from a comma- or line-separated list of "requested" or
    // "requested=>expected" entries; unreadable entries are skipped.
    static std::vector<ProjectNavigatorRouteStep> parseProjectNavigatorRouteSteps(const std::optional<std::string>& value);

    // Faults from a comma- or line-separated list of raw values; unknown names
    // are left out, order and repeats kept. Unset or empty gives the default list.
    static std::vector<RecoveryFault> parseRecoveryFaults(const std::optional<std::string>& value);

    // A route path from user input: an http(s) address gives its path ("/"
    // when empty); any other text gets a leading "/" when it lacks one. None
    // for missing or blank input.
    static std::optional<std::string> normalizeRoutePath(const std::optional<std::string>& value);

    static std::vector<RecoveryFault> defaultRecoveryFaults();

    bool operator==(const LaunchAutomationConfig&) const = default;
};

template <>
struct EnumStrings<LaunchAutomationConfig::Scenario> {
    using S = LaunchAutomationConfig::Scenario;
    static constexpr std::array entries {
        std::pair { S::phase3FixtureWorkspace, std::string_view("phase3-fixture-workspace") },
        std::pair { S::phase3RealWorld, std::string_view("phase3-realworld") },
        std::pair { S::projectNavigatorRoutes, std::string_view("project-navigator-routes") },
        std::pair { S::scenarioLab, std::string_view("scenario-lab") },
        std::pair { S::editPromotion, std::string_view("edit-promotion") },
        std::pair { S::designSystemEdit, std::string_view("design-system-edit") },
        std::pair { S::canvasTextEdit, std::string_view("canvas-text-edit") },
        std::pair { S::canvasBackgroundEdit, std::string_view("canvas-background-edit") },
        std::pair { S::canvasRingEdit, std::string_view("canvas-ring-edit") },
        std::pair { S::canvasIconEdit, std::string_view("canvas-icon-edit") },
        std::pair { S::canvasImageEdit, std::string_view("canvas-image-edit") },
        std::pair { S::routeProfile, std::string_view("route-profile") },
        std::pair { S::sessionSoak, std::string_view("session-soak") },
        std::pair { S::undoMarathon, std::string_view("undo-marathon") },
        std::pair { S::recoveryChaos, std::string_view("recovery-chaos") },
        std::pair { S::moveStress, std::string_view("move-stress") },
        std::pair { S::inspectorChaos, std::string_view("inspector-chaos") },
        std::pair { S::modeSwitchLoad, std::string_view("mode-switch-load") },
        std::pair { S::largeFixture, std::string_view("large-fixture") },
    };
};

template <>
struct EnumStrings<LaunchAutomationConfig::RecoveryFault> {
    using F = LaunchAutomationConfig::RecoveryFault;
    static constexpr std::array entries {
        std::pair { F::externalFileChange, std::string_view("external-file-change") },
        std::pair { F::devServerCrash, std::string_view("dev-server-crash") },
        std::pair { F::engineCrash, std::string_view("engine-crash") },
        std::pair { F::syntaxError, std::string_view("syntax-error") },
        std::pair { F::slowHmr, std::string_view("slow-hmr") },
        std::pair { F::engineStartFailure, std::string_view("engine-start-failure") },
    };
};

template <>
struct EnumStrings<LaunchAutomationConfig::BudgetsMode> {
    using M = LaunchAutomationConfig::BudgetsMode;
    static constexpr std::array entries {
        std::pair { M::enforce, std::string_view("enforce") },
        std::pair { M::report, std::string_view("report") },
    };
};

// Unlike the other two tables, these raw values are the case names.
template <>
struct EnumStrings<LaunchAutomationConfig::RouteBudgetProfile> {
    using P = LaunchAutomationConfig::RouteBudgetProfile;
    static constexpr std::array entries {
        std::pair { P::standard, std::string_view("standard") },
        std::pair { P::largeFixture, std::string_view("largeFixture") },
        std::pair { P::postLargeFixture, std::string_view("postLargeFixture") },
    };
};

} // namespace plivar
