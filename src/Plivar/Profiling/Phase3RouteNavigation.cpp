// Timed route navigation through the project navigator: the route steps of
// every navigating and editing scenario.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/RouteNavigationReport.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Services/ProgressScreenPresentation.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Support/Strings.hpp"

#include <algorithm>

namespace plivar {

namespace {

// Keeps an absent value apart from an empty one in the messages: nullopt prints as nil, while an
// empty string prints as nothing.
std::string orNil(const std::optional<std::string>& text)
{
    return text ? *text : "nil";
}

// Gives nullopt both for a missing URL and for one that does not parse, so callers handle the two
// cases alike.
std::optional<std::string> pathOf(const std::optional<std::string>& url)
{
    if (!url)
        return std::nullopt;
    const auto parts = URLComponents::parse(*url);
    return parts ? std::optional(parts->path) : std::nullopt;
}

// Runs in the page and returns one JSON string. Reading history.state is guarded because
// JSON.stringify throws on cyclic values, and a missing body or router object yields null,
// "undefined" or an empty key list instead of an exception. Key lists are sorted so that two
// reports can be compared.
constexpr const char* kRouteDiagnosticsScript = R"JS((() => {
  const keys = (value) => (value && typeof value === "object" ? Object.keys(value).sort() : []);
  let historyState = null;
  try { historyState = JSON.stringify(history.state); } catch (error) { historyState = "unserialisable"; }
  const next = window.next;
  return JSON.stringify({
    href: location.href,
    pathname: location.pathname,
    readyState: document.readyState,
    historyLength: history.length,
    historyState,
    nextType: typeof next,
    nextKeys: keys(next),
    nextRouterType: next && next.router ? typeof next.router : "undefined",
    nextRouterKeys: keys(next && next.router),
    appRouterType: typeof window.__nextRouter,
    bodyClassName: document.body ? document.body.getAttribute("class") : null,
  });
})())JS";

} // namespace

// Needs all the conditions at once: a loaded manifest that is really there, no session phase in
// progress, a preview URL and no load under way. The lambda reads the stores again at each check,
// so a condition that held earlier but has lapsed keeps the wait going.
Task<void> Phase3ProfilingAutomationRunner::waitForProjectNavigatorReady(double timeoutSeconds)
{
    const auto& navigation = app_.navigationStore();
    const auto& session = app_.projectSessionStore();
    auto waiting = waitFor("project navigator manifest", timeoutSeconds, [&] {
        return navigation.projectNavigatorState().phase == NavigationStore::LoadState::Phase::loaded
            && navigation.projectNavigator() && !session.phase() && app_.previewURL()
            && !session.isPreviewLoading();
    });
    co_await std::move(waiting);
}

// Opens one route, waits for it to settle, checks where it landed and turns the timing into
// metrics and budgets. A missing route, a timeout or a wrong landing path throws, while a missed
// budget comes back in the outcome. The step is taken by value, so the coroutine keeps its own
// copy across suspensions.
Task<Phase3StepOutcome> Phase3ProfilingAutomationRunner::navigateProjectRoute(RouteStep step)
{
    const auto& session = app_.projectSessionStore();
    // Stands in for an absent manifest, so that case ends in the "was not found" error below. It
    // is a named local because items, and through it found, may refer to it.
    const std::vector<ProjectNavigatorItem> noItems;
    const auto& manifest = app_.navigationStore().projectNavigator();
    const auto& items = manifest ? manifest->items : noItems;
    const auto* found = projectNavigatorItem(step.requestedPath, items);
    if (!found)
        throw Phase3AutomationError::unexpectedState("Project navigator route " + step.requestedPath
            + " was not found. Known openable routes: " + knownOpenableRoutes(items));
    // The manifest may be replaced while the route loads.
    const ProjectNavigatorItem item = *found;
    const std::string description = step.description();

    // Started before the first page probe, so the reported duration covers both probes and the
    // polling as well as the load itself.
    const auto started = currentClock().now();
    auto probing = canvasPageSnapshot();
    const auto initial = co_await std::move(probing);
    const std::string initialPath = normalizedRoutePath(initial ? initial->pathname : std::nullopt);
    // True only when the page already shows the expected path and nothing is loading. A page on
    // the right path that is still loading counts as an ordinary navigation.
    const bool startedOnTarget = initialPath == step.expectedPath && !session.isPreviewLoading();

    app_.openProjectNavigatorItem(item);

    // A finished load has settled wherever it ended (the path is judged
    // next); one still loading counts once page and session show the route.
    auto settled = pollUntil(config_.routeTimeoutSeconds, std::function<Task<bool>()>([&]() -> Task<bool> {
        if (!session.isPreviewLoading())
            co_return true;
        auto looking = canvasPageSnapshot();
        const auto page = co_await std::move(looking);
        const auto sessionURL = session.currentPreviewURL() ? session.currentPreviewURL() : app_.previewURL();
        // Page and session must agree. With /analytics expected, a page on /analytics while the
        // session URL still says /dashboard keeps polling, as does a running phase or an edit
        // action that is still pending.
        co_return normalizedRoutePath(page ? page->pathname : std::nullopt) == step.expectedPath
            && normalizedRoutePath(pathOf(sessionURL)) == step.expectedPath && !session.phase()
            && app_.editingStore().actionQueue().pending().empty();
    }));
    // The page is questioned before the throw, so the error carries both the session's view and
    // the page's own view of the stalled route.
    if (!co_await std::move(settled)) {
        auto diagnosing = canvasRouteDiagnostics();
        const auto canvas = co_await std::move(diagnosing);
        throw Phase3AutomationError::unexpectedState("Route " + description + " did not settle within "
            + oneDecimal(config_.routeTimeoutSeconds) + "s. " + previewNavigationSnapshot() + " canvas=" + canvas);
    }

    // A new snapshot is needed because the poll can finish through its first branch without
    // looking at the page.
    auto landingProbe = canvasPageSnapshot();
    const auto landed = co_await std::move(landingProbe);
    std::optional<std::string> finalURL;
    if (landed && landed->href && URLComponents::parse(*landed->href))
        finalURL = landed->href;
    else
        finalURL = session.currentPreviewURL() ? session.currentPreviewURL() : app_.previewURL();
    // The page's own pathname wins. The path of finalURL counts only when the snapshot is missing
    // or has no pathname.
    const std::string finalPath
        = normalizedRoutePath(landed && landed->pathname ? landed->pathname : pathOf(finalURL));
    if (finalPath != step.expectedPath)
        throw Phase3AutomationError::unexpectedState("Route " + description + " finished on " + finalPath
            + " instead of " + step.expectedPath + ". heading=" + orNil(landed ? landed->headingText : std::nullopt)
            + " alert=" + orNil(landed ? landed->alertText : std::nullopt) + ". " + previewNavigationSnapshot());
    const double routeDurationMs = std::chrono::duration<double, std::milli>(currentClock().now() - started).count();

    // When the route was already showing, the last recorded diagnostics belong to an earlier load,
    // so they are dropped before metrics, thresholds and budgets are worked out.
    const auto completion = session.lastPreviewCompletion();
    const auto diagnostics
        = startedOnTarget ? std::nullopt : session.lastPreviewNavigationDiagnostics();
    const auto thresholds = RouteBudgetThresholds::forRoute(step.budgetProfile, config_, completion, diagnostics);
    Phase3StepOutcome outcome {
        .metrics = navigationMetrics(routeDurationMs, diagnostics),
        .budgets = routeBudgets(routeDurationMs, diagnostics, thresholds),
    };
    if (startedOnTarget) {
        outcome.detail = "started " + initialPath + ", stayed on " + finalPath + " in " + oneDecimal(routeDurationMs)
            + "ms; project navigator selection updated without a new preview load";
        co_return outcome;
    }
    const std::string completionText = completion ? std::string(toString(completion->path)) : "unknown";
    const std::string fallback
        = completion && completion->fallbackReason ? " (" + *completion->fallbackReason + ")" : "";
    const std::string profile = step.budgetProfile == LaunchAutomationConfig::RouteBudgetProfile::standard
        ? ""
        : " budgetProfile=" + std::string(toString(step.budgetProfile)) + ";";
    outcome.detail = "started " + initialPath + ", finished " + finalPath + " in " + oneDecimal(routeDurationMs)
        + "ms via " + completionText + fallback + ";" + profile + " " + navigationBreakdown(diagnostics);

    const bool overBudget = std::any_of(outcome.budgets.begin(), outcome.budgets.end(),
        [](const Phase3BudgetReport& budget) { return budget.status != Status::passed; });
    // One native load request is normal for a navigation; a second one, or any same-page reload
    // even if cancelled, marks the route as reloaded. Without diagnostics this stays false.
    const bool reloaded = diagnostics
        && (diagnostics->samePageReloadActionCount > 0 || diagnostics->cancelledSamePageReloadActionCount > 0
            || diagnostics->nativeLoadRequestCount > 1);
    // Adds a note for later reading and does not alter the outcome: a reload within budget leaves
    // the step's result as it was.
    if (overBudget || reloaded)
        report_.notes.push_back("Route diagnostics for " + description + ": " + previewNavigationSnapshot());
    co_return outcome;
}

// Puts the state at the moment of the call on one line of key=value entries, for error messages
// and report notes.
std::string Phase3ProfilingAutomationRunner::previewNavigationSnapshot() const
{
    const auto& session = app_.projectSessionStore();
    const auto& log = session.previewEventLog();
    // Keeps the newest 12 events: a log of 30 starts at index 18. Shorter logs are taken whole,
    // because stepping back 12 from their end would leave the range.
    const std::vector<std::string> recent(log.size() > 12 ? log.end() - 12 : log.begin(), log.end());
    const std::vector<std::string> entries {
        "requested=" + orNil(session.requestedPreviewURL()),
        "current=" + orNil(session.currentPreviewURL()),
        "preview=" + orNil(app_.previewURL()),
        "route=" + app_.navigationStore().currentRoutePath(),
        std::string("loading=") + (session.isPreviewLoading() ? "true" : "false"),
        std::string("awaitingRender=") + (session.isAwaitingPreviewRender() ? "true" : "false"),
        "renderStrategy="
            + (session.previewRenderStrategy() ? std::string(toString(*session.previewRenderStrategy())) : "nil"),
        "navigationID=" + orNil(session.previewNavigationID()),
        "lastCompletion="
            + (session.lastPreviewCompletion() ? std::string(toString(session.lastPreviewCompletion()->path)) : "nil"),
        "activeTimings=" + navigationBreakdown(session.activePreviewNavigationDiagnostics()),
        "lastTimings=" + navigationBreakdown(session.lastPreviewNavigationDiagnostics()),
        "phase="
            + (session.phase() ? std::string(ProgressScreenPresentation::stageSentence(*session.phase())) : "nil"),
        "recentEvents=" + joined(recent, " | "),
    };
    return joined(entries, "; ");
}

// Gives "unavailable" when the script returns nothing or an empty string, so the timeout message
// has a canvas value either way.
Task<std::string> Phase3ProfilingAutomationRunner::canvasRouteDiagnostics()
{
    auto evaluating = app_.evaluateCanvasStringQuietly(kRouteDiagnosticsScript);
    const auto text = co_await std::move(evaluating);
    co_return text && !text->empty() ? *text : "unavailable";
}

} // namespace plivar
