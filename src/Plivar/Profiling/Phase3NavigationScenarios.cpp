// The scenarios that time navigation: every configured route once through the
// project navigator, one route again and again with a summary, and the
// scenario lab's catalogue and four applied scenarios.

#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/RouteNavigationReport.hpp"
#include "Plivar/Automation/UITestPageScripts.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Support/Deadline.hpp"
#include "Support/Strings.hpp"

#include <cstdio>

namespace plivar {

namespace {

using Status = Phase3StepReport::Status;
using StepResult = std::pair<Status, std::string>;
using StepOperation = std::function<Task<StepResult>()>;
using OutcomeOperation = std::function<Task<Phase3StepOutcome>()>;

constexpr double kNavigatorReadySeconds = 30;
constexpr double kScenarioLabReadySeconds = 30;
// Bounds only the look for labels after a scenario has settled; the settling itself is bounded by
// the configured route timeout.
constexpr double kEmptyStateLabelSeconds = 8;

// The path of an address; none without one.
std::optional<std::string> pathOf(const std::optional<std::string>& url)
{
    // No address, an address that does not parse and one with an empty path all leave through the
    // same exit, so callers cannot tell them apart.
    const auto components = url ? URLComponents::parse(*url) : std::nullopt;
    if (!components || components->path.empty())
        return std::nullopt;
    return components->path;
}

} // namespace

// -- Preview addresses ----------------------------------------------------------------------

std::string Phase3ProfilingAutomationRunner::finalPagePath(const std::optional<CanvasPageSnapshot>& snapshot) const
{
    // The page's own pathname wins over everything the application's stores hold. Only without it
    // is an address picked: the page's href, then the session's current preview address, then the
    // application's.
    if (snapshot && snapshot->pathname)
        return normalizedRoutePath(snapshot->pathname);
    const auto href = snapshot && snapshot->href ? ProjectSessionStore::parseURL(*snapshot->href) : std::nullopt;
    const auto& current = app_.projectSessionStore().currentPreviewURL();
    // This picks one address and does not go on to the next if that one has no path. An href that
    // parses but carries no path still hides the current preview address, and the normalizing
    // below is then given none.
    const auto url = href ? href : current ? current : app_.previewURL();
    return normalizedRoutePath(pathOf(url));
}

// Hands the navigation to the application and returns without waiting for the page, so a caller
// that needs the page there has to wait for it itself. The source ends up behind the "automation:"
// prefix.
void Phase3ProfilingAutomationRunner::navigatePreviewPath(const std::string& path, const std::string& source)
{
    const auto url = app_.projectSessionStore().previewURL(path);
    if (!url)
        throw Phase3AutomationError::unexpectedState("Could not build preview URL for " + path);
    app_.beginPreviewNavigation(url, "automation:" + source, PreviewNavigationMode::automatic);
}

void Phase3ProfilingAutomationRunner::syncPreviewURLToCanvas(const std::optional<CanvasPageSnapshot>& snapshot)
{
    // With no password configured an empty one is passed along, so this can be called whether or
    // not sign-in is set up.
    signIn_.adoptPageAddress(snapshot, true, config_.authPassword.value_or(""));
}

// -- The navigation scenarios -------------------------------------------------------------------

Task<void> Phase3ProfilingAutomationRunner::authenticateIfConfigured()
{
    // Without password authentication no step is recorded at all, so the report shows no sign-in
    // rather than a passed one.
    if (!config_.hasPasswordAuthentication())
        co_return;
    auto step = recordStep("authenticate preview session", StepOperation([this] { return authenticatePreviewSession(); }));
    co_await std::move(step);
}

// Runs in a fixed order: the navigator is waited for, the session signed in if configured, the
// item count recorded, and then each route is navigated as its own step in the configured order.
Task<void> Phase3ProfilingAutomationRunner::runProjectNavigatorRoutesScenario()
{
    // Checked before any waiting, so a run without routes fails at once instead of after the
    // navigator's timeout.
    if (config_.projectNavigatorRouteSteps.empty())
        throw Phase3AutomationError::unexpectedState(
            "PLIVAR_AUTOMATION_ROUTE_STEPS is required for the project-navigator-routes scenario");
    auto waiting = waitForProjectNavigatorReady(kNavigatorReadySeconds);
    co_await std::move(waiting);
    auto signingIn = authenticateIfConfigured();
    co_await std::move(signingIn);

    auto ready = recordStep("project-navigator-ready", StepOperation([this]() -> Task<StepResult> {
        // Read when the step runs, after sign-in. The count covers nested items too, because the
        // tree is flattened first; without a manifest the step still passes and reports 0.
        const auto& manifest = app_.navigationStore().projectNavigator();
        const auto count = manifest ? NavigationStore::flattenedProjectNavigatorItems(manifest->items).size() : 0;
        co_return StepResult {Status::passed, "loaded " + std::to_string(count) + " project navigator items"};
    }));
    co_await std::move(ready);

    for (const auto& route : config_.projectNavigatorRouteSteps) {
        auto navigating = recordStep("navigate " + route.description(),
            OutcomeOperation([this, route] { return navigateProjectRoute(route); }));
        co_await std::move(navigating);
    }
}

// Times one target route repeatedly by moving to a second, reset route between visits. The summary
// at the end is worked out from the steps recorded on the way.
Task<void> Phase3ProfilingAutomationRunner::runRouteProfileScenario()
{
    using Profile = LaunchAutomationConfig::RouteBudgetProfile;
    auto waiting = waitForProjectNavigatorReady(kNavigatorReadySeconds);
    co_await std::move(waiting);
    auto signingIn = authenticateIfConfigured();
    co_await std::move(signingIn);

    // The fixture's two dashboard routes unless routes are configured.
    const auto& configured = config_.projectNavigatorRouteSteps;
    // The first configured route is the target and the second the reset; further ones are not used
    // here. With only "/orders" configured, the target is "/orders" and the reset stays
    // "/dashboard".
    const RouteStep target = configured.empty() ? RouteStep("/analytics", "/analytics", Profile::standard) : configured[0];
    const RouteStep reset
        = configured.size() >= 2 ? configured[1] : RouteStep("/dashboard", "/dashboard", Profile::standard);

    // Capturing locals by reference holds here because the step is awaited right below, while this
    // coroutine's frame still keeps them.
    auto setup = recordStep("route-profile-setup", StepOperation([&]() -> Task<StepResult> {
        co_return StepResult {Status::passed, "iterations=" + std::to_string(config_.profileIterations)
                + " target=" + target.description() + " reset=" + reset.description()};
    }));
    co_await std::move(setup);

    // Counts from 1 because the number goes into the step names. A count of zero or less runs no
    // navigation, yet the summary step is still recorded.
    for (std::int64_t iteration = 1; iteration <= config_.profileIterations; ++iteration) {
        const std::string prefix = "profile " + std::to_string(iteration);
        auto probing = canvasPageSnapshot();
        const auto page = co_await std::move(probing);
        // The reset is skipped when the page is already there. With three iterations starting on
        // the reset route, the first records only its navigation and the next two, starting from
        // the target, record a reset and a navigation each: five steps.
        if (normalizedRoutePath(page ? page->pathname : std::nullopt) != reset.expectedPath) {
            auto resetting = recordStep(prefix + " reset " + reset.description(),
                OutcomeOperation([this, reset] { return navigateProjectRoute(reset); }));
            co_await std::move(resetting);
        }
        auto navigating = recordStep(prefix + " navigate " + target.description(),
            OutcomeOperation([this, target] { return navigateProjectRoute(target); }));
        co_await std::move(navigating);
    }

    auto summary = recordStep("route-profile-summary", OutcomeOperation([&]() -> Task<Phase3StepOutcome> {
        // Has to come after the loop, since it reads the steps recorded so far. The description
        // passed is the same text that ends the names of the target's navigation steps, so the two
        // must stay alike.
        co_return routeProfileSummary(report_.steps, target.description());
    }));
    co_await std::move(summary);
}

// -- The scenario lab ---------------------------------------------------------------------------

std::string Phase3ProfilingAutomationRunner::scenarioLabLoadStateDescription() const
{
    using Phase = ScenarioLabStore::LoadState::Phase;
    const auto& lab = app_.scenarioLabStore();
    switch (lab.state().phase) {
    case Phase::idle:
        return "idle";
    case Phase::loading:
        return "loading";
    case Phase::loaded:
        // The loaded phase and the catalog are read separately, so a loaded state without a
        // catalog is described as 0 groups.
        return "loaded routeGroups=" + std::to_string(lab.catalog() ? lab.catalog()->routeGroups.size() : 0);
    case Phase::failed:
        return "failed error=" + lab.state().message;
    }
    // Reached only if the phase holds a value outside the four handled above.
    return "unknown";
}

Task<void> Phase3ProfilingAutomationRunner::waitForScenarioLabReady(double timeoutSeconds)
{
    using Phase = ScenarioLabStore::LoadState::Phase;
    const auto& lab = app_.scenarioLabStore();
    const auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        // The deadline is looked at before the state, so a catalog that becomes ready during the
        // last sleep past the deadline still counts as a timeout. The state goes into the message
        // to show where loading stood.
        if (!(currentClock().now() < deadline))
            throw Phase3AutomationError::timedOut("scenario lab catalog [state=" + scenarioLabLoadStateDescription() + "]");
        // A failed load ends the wait at once instead of using up the timeout. The manifest's own
        // error is added when a catalog is there to carry one.
        if (lab.state().phase == Phase::failed) {
            std::string message = "Scenario Lab catalog failed to load: " + lab.state().message;
            if (lab.catalog() && lab.catalog()->manifestError)
                message += " (manifest: " + *lab.catalog()->manifestError + ")";
            throw Phase3AutomationError::unexpectedState(message);
        }
        // The preview must have finished loading too, so that the scenarios applied next do not
        // start on top of a page load.
        if (lab.state().phase == Phase::loaded && lab.catalog() && !app_.projectSessionStore().isPreviewLoading())
            co_return;
        co_await sleepFor(pollInterval);
    }
}

// Applies one scenario and passes only if three things agree: the session's record names this
// scenario, that record says it succeeded, and the page itself is on the expected path. The first
// one that does not hold is thrown as an error.
Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::applyScenario(std::string id, std::string expectedPath)
{
    using ApplicationPhase = ScenarioLabStore::ApplicationState::Phase;
    const auto& lab = app_.scenarioLabStore();
    const auto& session = app_.projectSessionStore();
    const auto scenario = lab.scenarioDefinition(id);
    if (!scenario)
        throw Phase3AutomationError::unexpectedState("Scenario Lab scenario " + id + " was not found");

    const auto finishOf = [&session]() -> std::optional<double> {
        const auto& application = session.lastScenarioApplication();
        return application ? application->finishedAtMs : std::nullopt;
    };
    // Must be read before the scenario is applied. If the last record is for the same id and
    // finished at 1000, the wait below does not take that old record for the new run, because its
    // finish still equals this value.
    const auto previousFinish = finishOf();
    const auto start = currentClock().now();
    app_.applyScenario(*scenario);

    const auto labFailed = [&] {
        // The id is compared so that a failure belonging to another scenario does not end this
        // wait.
        return lab.applicationState().phase == ApplicationPhase::failed && lab.applicationState().scenarioID == id;
    };
    // Ends on either outcome, a failure in the lab or a new record in the session; which of the
    // two it was is sorted out below.
    auto settling = pollUntil(config_.routeTimeoutSeconds, std::function<bool()>([&] {
        const auto& application = session.lastScenarioApplication();
        return labFailed() || (application && application->scenarioID == id && finishOf() != previousFinish);
    }));
    if (!co_await std::move(settling))
        throw Phase3AutomationError::timedOut("scenario " + id + " to settle");
    // Checked before the session's record, because a scenario that failed in the lab may have left
    // no record, and the lab's message says more.
    if (labFailed())
        throw Phase3AutomationError::unexpectedState(lab.applicationState().message);
    const auto application = session.lastScenarioApplication();
    if (!application || application->scenarioID != id)
        throw Phase3AutomationError::unexpectedState(
            "Scenario " + id + " finished without scenario application diagnostics");
    if (application->status != ScenarioApplication::Status::succeeded)
        throw Phase3AutomationError::unexpectedState(application->message.value_or("Scenario " + id + " did not succeed"));

    // A succeeded record is not enough: the canvas is asked where it really is, and its
    // description goes into the error when the path differs.
    auto probing = canvasPageSnapshot();
    const auto page = co_await std::move(probing);
    const auto pagePath = finalPagePath(page);
    if (pagePath != expectedPath)
        throw Phase3AutomationError::unexpectedState("Scenario " + id + " finished on " + pagePath + " instead of "
            + expectedPath + ". " + describeCanvasPage(page));
    // Taken after the page check, so the time covers applying, the polling and the snapshot, not
    // the application's work alone.
    const double durationMs = millisecondsSince(start);
    // Every mode other than a full load is reported as interactive.
    const std::string mode = scenario->applyMode == ScenarioApplyMode::fullLoad ? "full-load" : "interactive";
    co_return Phase3StepOutcome {
        .status = Status::passed,
        .detail = mode + " scenario " + id + " finished on " + application->resolvedPath.value_or(pagePath) + " in "
            + oneDecimal(durationMs) + "ms",
        .metrics = {{"scenarioDurationMs", durationMs}},
    };
}

Task<void> Phase3ProfilingAutomationRunner::waitForCanvasLabels(std::vector<std::string> labels, double timeoutSeconds)
{
    const std::string script = UITestPageScripts::visibleTextContains(labels);
    // Asks the page again and again until the script answers true. An answer that is missing or
    // not a boolean counts as not yet, the same as false.
    auto polling = pollUntil(timeoutSeconds, std::function<Task<bool>()>([&]() -> Task<bool> {
        try {
            auto evaluating = app_.evaluateCanvasJavaScript(script);
            const auto value = co_await std::move(evaluating);
            co_return value && value->is_boolean() && value->get<bool>();
        } catch (const TaskCancelled&) {
            // Caught ahead of the general handler so that a cancelled run stops here instead of
            // being taken for a page without its labels and polled further.
            throw;
        } catch (const std::exception&) {
            co_return false; // the page is between loads; look again
        }
    }));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut("canvas labels " + joined(labels, ", "));
}

Task<void> Phase3ProfilingAutomationRunner::runScenarioLabScenario()
{
    // The two waits run one after the other, each with its own timeout, so together they can take
    // up to 60 seconds.
    auto navigatorReady = waitForProjectNavigatorReady(kNavigatorReadySeconds);
    co_await std::move(navigatorReady);
    auto labReady = waitForScenarioLabReady(kScenarioLabReadySeconds);
    co_await std::move(labReady);

    auto catalog = recordStep("scenario-lab-catalog", StepOperation([this]() -> Task<StepResult> {
        const auto& manifest = app_.scenarioLabStore().catalog();
        std::size_t groups = 0;
        std::size_t runnable = 0;
        if (manifest) {
            // Groups are counted whole, scenarios only when ready: two groups with 3 and 2
            // scenarios, one of them not ready, give "2 scenario groups with 4 runnable
            // scenarios".
            groups = manifest->routeGroups.size();
            for (const auto& group : manifest->routeGroups)
                runnable += static_cast<std::size_t>(std::count_if(group.scenarios.begin(), group.scenarios.end(),
                    [](const ScenarioDefinition& scenario) { return scenario.availability == ScenarioAvailability::ready; }));
        }
        co_return StepResult {Status::passed, "loaded " + std::to_string(groups) + " scenario groups with "
                + std::to_string(runnable) + " runnable scenarios"};
    }));
    co_await std::move(catalog);

    // Kept apart from the table below because it also checks what the page shows: an empty order
    // list shares its path with a filled one, so the path alone would not prove the scenario.
    auto emptyState = recordStep("scenario-lab full-load empty state", OutcomeOperation([this]() -> Task<Phase3StepOutcome> {
        auto applying = applyScenario("orders-empty", "/orders");
        auto outcome = co_await std::move(applying);
        auto verifying = waitForCanvasLabels({"Orders Empty State"}, kEmptyStateLabelSeconds);
        co_await std::move(verifying);
        // Added only once the label was seen. The duration in the outcome was fixed before that
        // wait and does not include it.
        outcome.detail += "; verified Orders Empty State";
        co_return outcome;
    }));
    co_await std::move(emptyState);

    // Step name, scenario id and expected path, applied in this order. The mode in a step's name
    // is only text; the one in its detail comes from the scenario's definition.
    const std::tuple<const char*, const char*, const char*> applied[] {
        {"scenario-lab full-load login-screen", "login-screen", "/login"},
        {"scenario-lab interactive auth", "dashboard-authenticated", "/dashboard"},
        {"scenario-lab interactive modal", "orders-modal-preview", "/orders/preview"},
    };
    for (const auto& [name, scenarioID, expectedPath] : applied) {
        // Turned into strings so that the closure holds its own copies to hand on.
        const std::string id = scenarioID;
        const std::string path = expectedPath;
        auto step = recordStep(name, OutcomeOperation([this, id, path] { return applyScenario(id, path); }));
        co_await std::move(step);
    }
}

} // namespace plivar
