/*
 * Applies a scenario to the preview in one of two ways and reports how it ended. A full load
 * starts a navigation and returns; its outcome is decided later, when
 * reconcileAfterPreviewCompletion compares the page reached with the requested route. An
 * interactive replay runs as a task that decides its own outcome once the recipe ends or throws.
 * Both paths keep the scenario lab and the session's scenario-application record in step, so a
 * change to one mark needs its counterpart. The session generation and the alive_ token keep late
 * work from touching a newer session or a destroyed object.
 */
#include "Plivar/App/ScenarioApplier.hpp"

#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Automation/Redaction.hpp"
#include "Plivar/Services/PreviewScenarioExecutor.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"

namespace plivar {

namespace {

constexpr double kScenarioBannerSeconds = 5.0;

// The recipe's first page when it names one, else the scenario's route.
std::optional<std::string> requestedPath(const ScenarioDefinition& scenario)
{
    // Only presence counts here: an initialPath holding an empty string still wins over the
    // scenario's route.
    if (scenario.recipe && scenario.recipe->initialPath)
        return scenario.recipe->initialPath;
    return scenario.routePath;
}

// The passwords of the recipe's sign-in steps, kept out of every failure text.
std::vector<std::string> stepPasswords(const ScenarioDefinition& scenario)
{
    std::vector<std::string> passwords;
    // Empty passwords are left out: they hide nothing, and an empty string occurs in every text.
    if (scenario.recipe)
        for (const auto& step : scenario.recipe->steps)
            if (step.password && !step.password->empty())
                passwords.push_back(*step.password);
    return passwords;
}

// An empty answer in Task form. The executor's callbacks are plain lambdas that hand back a Task,
// not coroutines themselves, so no lambda capture has to survive a suspension.
Task<CanvasScriptValue> noScriptValue()
{
    co_return std::nullopt;
}

Task<std::optional<UITestCanvasPageSnapshot>> noPageSnapshot()
{
    co_return std::nullopt;
}

std::optional<std::string> presetID(const std::optional<SavedScenarioPreset>& preset)
{
    if (!preset)
        return std::nullopt;
    return preset->id;
}

} // namespace

ScenarioApplier::ScenarioApplier(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// The tone is a warning unless the caller passes success, so refusals and failures can leave the
// argument out. Only a finished replay passes it; a full load that succeeds ends without a banner
// from here.
void ScenarioApplier::showFeedback(const std::string& title, const std::string& message, bool success)
{
    deps_.window.showOperationFeedback(
        OperationFeedback {
            .title = title,
            .message = message,
            .tone = success ? OperationFeedback::Tone::success : OperationFeedback::Tone::warning,
            .action = std::nullopt,
        },
        kScenarioBannerSeconds);
}

void ScenarioApplier::openSavedPreset(const SavedScenarioPreset& preset)
{
    if (auto scenario = deps_.scenarioLab.scenarioDefinition(preset.baseScenarioID)) {
        apply(*scenario, preset);
        return;
    }
    showFeedback("Scenario Missing",
                         "The base scenario for this preset is no longer available in the current project.");
}

// Selection comes before the checks, so a refused scenario is still the selected one while its
// banner explains why. A refusal returns before anything is marked as applying.
void ScenarioApplier::apply(const ScenarioDefinition& scenario, const std::optional<SavedScenarioPreset>& preset)
{
    deps_.scenarioLab.selectScenario(scenario);
    if (scenario.availability != ScenarioAvailability::ready) {
        showFeedback("Scenario Not Ready", scenario.reason.value_or("This scenario is not fully configured yet."));
        return;
    }
    const auto path = requestedPath(scenario);
    auto& session = deps_.session;

    if (scenario.applyMode == ScenarioApplyMode::interactiveReplay) {
        replayTask_.cancel();
        deps_.scenarioLab.markApplying(scenario.id, presetID(preset));
        session.beginScenarioApplication(scenario.id, presetID(preset), ScenarioApplyMode::interactiveReplay, path);
        // The scenario, the preset and the generation go in by value, because the caller's
        // references may be gone when the task resumes. The generation in deps_ is a reference to
        // the live counter; the copy taken here is what runReplay compares it with.
        replayTask_.start(runReplay(scenario, preset, deps_.sessionGeneration));
        return;
    }

    // Only a full load needs a URL, so a replay without any path has already been let through
    // above. The URL is missing when there is no path or when the session can't build one from it.
    const auto url = path ? session.previewURL(*path) : std::nullopt;
    if (!url) {
        showFeedback("Scenario Missing Route",
                             "This scenario needs a concrete route path before it can be opened.");
        return;
    }
    // A replay still running would otherwise finish later and overwrite
    // the outcome of this application.
    replayTask_.cancel();
    deps_.scenarioLab.markApplying(scenario.id, presetID(preset));
    deps_.prefetchPreviewRoute(*path, PreviewNavigationMode::forceFullLoad);
    deps_.beginPreviewNavigation(url, "scenario:" + scenario.id, PreviewNavigationMode::forceFullLoad);
    session.beginScenarioApplication(scenario.id, presetID(preset), ScenarioApplyMode::fullLoad, path);
}

// Runs the replay, then finds where the preview ended up, then records the outcome. A failure is
// only stored in the catch block, since C++ forbids co_await inside a handler and the location
// still has to be awaited for both outcomes.
Task<void> ScenarioApplier::runReplay(ScenarioDefinition scenario, std::optional<SavedScenarioPreset> preset,
                                      std::uint64_t sessionGeneration)
{
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;

    std::optional<std::string> failure;
    const auto secrets = stepPasswords(scenario);
    try {
        if (runner_) {
            // A copy: the runner may be replaced while this replay runs.
            auto runner = runner_;
            auto replay = runner(scenario);
            co_await std::move(replay);
        } else {
            auto replay = executeInteractiveReplay(scenario);
            co_await std::move(replay);
        }
    } catch (const TaskCancelled&) {
        // Cancellation passes through ahead of the general handler, so a cancelled replay is not
        // reported as a failed scenario.
        throw;
    } catch (const std::exception& error) {
        // The login step's script carries the password; a page's error
        // could echo it.
        failure = redacted(error.what(), secrets);
    }
    // A newer application or a close has taken over.
    co_await checkCancellation();
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;

    auto resolving = resolvedReplayLocation();
    const auto resolved = co_await std::move(resolving);
    // Checked again because reading the page suspends too, and a project may have closed or opened
    // meanwhile.
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;

    auto& session = deps_.session;
    if (failure) {
        deps_.scenarioLab.markFailed(scenario.id, *failure);
        session.failScenarioApplication(*failure, resolved);
        showFeedback("Scenario Replay Failed", *failure);
        co_return;
    }
    session.completeScenarioApplication(resolved);
    deps_.scenarioLab.markActive(scenario.id, presetID(preset));
    showFeedback("Scenario Applied", scenario.title + " is now active in the preview.", true);
}

// The built-in replay, used when no runner is set. The prefetch picks its path in the same order
// as requestedPath, the recipe's first page before the scenario's route.
Task<void> ScenarioApplier::executeInteractiveReplay(ScenarioDefinition scenario)
{
    if (scenario.recipe && scenario.recipe->initialPath)
        deps_.prefetchPreviewRoute(*scenario.recipe->initialPath, PreviewNavigationMode::forceFullLoad);
    else if (scenario.routePath)
        deps_.prefetchPreviewRoute(*scenario.routePath, PreviewNavigationMode::forceFullLoad);
    auto replay = runExecutor(std::move(scenario));
    co_await std::move(replay);
}

// Asks the page itself first, and falls back to the session's URL, then the host's, when there is
// no snapshot or it yields no route. The full href goes before the pathname because the pathname
// lacks the query and fragment.
Task<std::optional<std::string>> ScenarioApplier::resolvedReplayLocation()
{
    auto snapshotting = PreviewSignIn::canvasPageSnapshot(deps_.evaluateJavaScript);
    const auto snapshot = co_await std::move(snapshotting);
    if (snapshot) {
        if (auto route = deps_.normalizedScenarioRoute(snapshot->href))
            co_return route;
        if (auto route = deps_.normalizedScenarioRoute(snapshot->pathname))
            co_return route;
    }
    const auto& current = deps_.session.currentPreviewURL();
    co_return deps_.resolvedPreviewLocation(current ? current : deps_.previewURL());
}

void ScenarioApplier::reconcileAfterPreviewCompletion(const std::optional<std::string>& url)
{
    auto& session = deps_.session;
    // Replays are left alone here: navigations completing during one must not decide it, as
    // runReplay does that.
    if (!session.activeScenarioApplication()
        || session.activeScenarioApplication()->applyMode != ScenarioApplyMode::fullLoad)
        return;
    // A copy, because the ids are still needed after the session has been told to complete or fail
    // the application.
    const ScenarioApplication application = *session.activeScenarioApplication();
    const auto resolved = deps_.resolvedPreviewLocation(url);
    const auto expected = deps_.normalizedScenarioRoute(application.requestedPath);
    // Both sides pass through the same normalisation before they are compared. With "/orders"
    // expected and "/login" reached, the application fails with "Scenario expected /orders, but
    // preview settled at /login." Without an expected route, whatever page was reached counts as
    // success.
    if (!expected || (resolved && deps_.normalizedScenarioRoute(resolved) == expected)) {
        session.completeScenarioApplication(resolved);
        completeScenarioLabApplication(application.scenarioID, application.presetID);
        return;
    }
    const auto message = "Scenario expected " + *expected + ", but preview settled at "
        + resolved.value_or("an unknown route") + ".";
    session.failScenarioApplication(message, resolved);
    // The scenario may have left the catalog during the load; the lab then goes idle instead of
    // staying marked as applying.
    if (auto scenario = deps_.scenarioLab.scenarioDefinition(application.scenarioID))
        deps_.scenarioLab.markFailed(scenario->id, message);
    else
        deps_.scenarioLab.markIdle();
    showFeedback("Scenario Replay Failed", message);
}

// Looks both ids up again, since the catalog and presets may have changed during the load. A
// missing scenario leaves the lab idle; a missing preset still leaves the scenario active, just
// without a preset.
void ScenarioApplier::completeScenarioLabApplication(const std::string& scenarioID,
                                                     const std::optional<std::string>& presetID)
{
    const auto scenario = deps_.scenarioLab.scenarioDefinition(scenarioID);
    if (!scenario) {
        deps_.scenarioLab.markIdle();
        return;
    }
    std::optional<std::string> foundPresetID;
    if (presetID)
        if (auto preset = deps_.scenarioLab.savedPreset(*presetID))
            foundPresetID = preset->id;
    deps_.scenarioLab.markActive(scenario->id, foundPresetID);
}

Task<void> ScenarioApplier::runExecutor(ScenarioDefinition scenario)
{
    // Every operation holds this object weakly: a replay outliving it reads
    // no page and starts no navigation.
    std::weak_ptr<char> alive = alive_;
    // The executor lives in this coroutine's frame, so it lasts until the awaited replay ends. Its
    // callbacks capture a plain this and must check the token before each use of deps_.
    PreviewScenarioExecutor executor({
        .buildPreviewURL = [this, alive](const std::string& location) -> std::optional<std::string> {
            if (!alive.lock())
                return std::nullopt;
            return deps_.session.previewURL(location);
        },
        .beginPreviewNavigation =
            [this, alive](const std::optional<std::string>& url, const std::string& source, PreviewNavigationMode mode) {
                if (alive.lock())
                    deps_.beginPreviewNavigation(url, source, mode);
            },
        .evaluateJavaScript = [this, alive](std::string script) -> Task<CanvasScriptValue> {
            if (!alive.lock())
                return noScriptValue();
            return deps_.evaluateJavaScript(std::move(script));
        },
        .previewIsSettled =
            [this, alive] {
                // Settled means neither loading nor awaiting a render; a load can be over before
                // its page has been reported as rendered.
                return alive.lock() && !deps_.session.isPreviewLoading()
                    && !deps_.session.isAwaitingPreviewRender();
            },
        .currentSnapshot = [this, alive]() -> Task<std::optional<UITestCanvasPageSnapshot>> {
            if (!alive.lock())
                return noPageSnapshot();
            return PreviewSignIn::canvasPageSnapshot(deps_.evaluateJavaScript);
        },
        .sleep = {},
    });
    auto replay = executor.execute(std::move(scenario));
    co_await std::move(replay);
}

} // namespace plivar
