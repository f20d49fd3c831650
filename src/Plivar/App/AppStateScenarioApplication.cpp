// Applying a preview scenario: a full load of its route, decided when the
// navigation completes, or an interactive replay of its recipe, decided when
// the replay ends.
#include "Plivar/App/AppState.hpp"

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
    // With neither path set the result is empty, which stops a full load but not an interactive
    // replay.
    if (scenario.recipe && scenario.recipe->initialPath)
        return scenario.recipe->initialPath;
    return scenario.routePath;
}

// The passwords of the recipe's sign-in steps, kept out of every failure text.
std::vector<std::string> stepPasswords(const ScenarioDefinition& scenario)
{
    std::vector<std::string> passwords;
    // An empty password has nothing to hide, so it is left out. A scenario without a recipe gives
    // an empty list.
    if (scenario.recipe)
        for (const auto& step : scenario.recipe->steps)
            if (step.password && !step.password->empty())
                passwords.push_back(*step.password);
    return passwords;
}

// The executor's script callback is a plain lambda that returns a Task, not a coroutine, so it
// needs a Task that yields nothing for the case where the root object is gone.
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

void AppState::showScenarioFeedback(const std::string& title, const std::string& message, bool success)
{
    windowUIStore_->showOperationFeedback(
        OperationFeedback {
            .title = title,
            .message = message,
            .tone = success ? OperationFeedback::Tone::success : OperationFeedback::Tone::warning,
            .action = std::nullopt,
        },
        kScenarioBannerSeconds);
}

// A preset refers to its base scenario by ID, looked up only now, so it can outlast that scenario.
// In that case a warning is shown and no application starts.
void AppState::openSavedScenarioPreset(const SavedScenarioPreset& preset)
{
    if (auto scenario = scenarioLabStore_->scenarioDefinition(preset.baseScenarioID)) {
        applyScenario(*scenario, preset);
        return;
    }
    showScenarioFeedback("Scenario Missing",
                         "The base scenario for this preset is no longer available in the current project.");
}

void AppState::applyScenario(const ScenarioDefinition& scenario, const std::optional<SavedScenarioPreset>& preset)
{
    // Selection comes before the checks, so a scenario that is then refused still becomes the
    // selected one.
    scenarioLabStore_->selectScenario(scenario);
    if (scenario.availability != ScenarioAvailability::ready) {
        showScenarioFeedback("Scenario Not Ready", scenario.reason.value_or("This scenario is not fully configured yet."));
        return;
    }
    const auto path = requestedPath(scenario);
    auto& session = *projectSessionStore_;

    // A replay is started without a preview URL, so this branch comes before the route check and
    // passes on a path that may be empty.
    if (scenario.applyMode == ScenarioApplyMode::interactiveReplay) {
        scenarioReplayTask_.cancel();
        scenarioLabStore_->markApplying(scenario.id, presetID(preset));
        session.beginScenarioApplication(scenario.id, presetID(preset), ScenarioApplyMode::interactiveReplay, path);
        // The generation is passed by value, so the task can later tell whether the session it was
        // started for is still the current one.
        scenarioReplayTask_.start(runScenarioReplay(scenario, preset, sessionGeneration_));
        return;
    }

    // Checked before anything is cancelled or marked, so a scenario without a usable route leaves
    // a running replay and the recorded application as they were.
    const auto url = path ? session.previewURL(*path) : std::nullopt;
    if (!url) {
        showScenarioFeedback("Scenario Missing Route",
                             "This scenario needs a concrete route path before it can be opened.");
        return;
    }
    // A replay still running would otherwise finish later and overwrite
    // the outcome of this application.
    scenarioReplayTask_.cancel();
    scenarioLabStore_->markApplying(scenario.id, presetID(preset));
    prefetchPreviewRouteIfNeeded(*path, PreviewNavigationMode::forceFullLoad);
    beginPreviewNavigation(url, "scenario:" + scenario.id, PreviewNavigationMode::forceFullLoad);
    // The path stored here is what reconcileScenarioApplicationAfterPreviewCompletion later
    // compares with the place where the preview ended up.
    session.beginScenarioApplication(scenario.id, presetID(preset), ScenarioApplyMode::fullLoad, path);
}

// Takes the scenario and preset by value because the coroutine can run on after applyScenario has
// returned and its references are gone. The generation is compared again after each wait, before
// any outcome is written, so a replay from an earlier session changes neither store.
Task<void> AppState::runScenarioReplay(ScenarioDefinition scenario, std::optional<SavedScenarioPreset> preset,
                                       std::uint64_t sessionGeneration)
{
    if (sessionGeneration != sessionGeneration_)
        co_return;

    std::optional<std::string> failure;
    const auto secrets = stepPasswords(scenario);
    try {
        // A runner that is set replaces the whole built-in path, including the route prefetch in
        // executeInteractiveScenarioReplay.
        if (previewScenarioRunner_) {
            // A copy: the runner may be replaced while this replay runs.
            auto runner = previewScenarioRunner_;
            auto replay = runner(scenario);
            co_await std::move(replay);
        } else {
            auto replay = executeInteractiveScenarioReplay(scenario);
            co_await std::move(replay);
        }
    } catch (const TaskCancelled&) {
        // Cancellation is not a failed scenario. Passing it on skips the failure mark and the
        // warning, which could otherwise land on the application that replaced this one.
        throw;
    } catch (const std::exception& error) {
        // The login step's script carries the password; a page's error
        // could echo it.
        failure = redacted(error.what(), secrets);
    }
    // A newer application or a close has taken over.
    co_await checkCancellation();
    if (sessionGeneration != sessionGeneration_)
        co_return;

    // Success and failure both record where the preview ended up, so the location is read before
    // the two part. Reading it can suspend, hence the second generation check below.
    auto resolving = resolvedScenarioReplayLocation();
    const auto resolved = co_await std::move(resolving);
    if (sessionGeneration != sessionGeneration_)
        co_return;

    auto& session = *projectSessionStore_;
    if (failure) {
        scenarioLabStore_->markFailed(scenario.id, *failure);
        session.failScenarioApplication(*failure, resolved);
        showScenarioFeedback("Scenario Replay Failed", *failure);
        co_return;
    }
    session.completeScenarioApplication(resolved);
    scenarioLabStore_->markActive(scenario.id, presetID(preset));
    showScenarioFeedback("Scenario Applied", scenario.title + " is now active in the preview.", true);
}

Task<void> AppState::executeInteractiveScenarioReplay(ScenarioDefinition scenario)
{
    // Prefetches the same path that requestedPath would pick: the recipe's initial path first,
    // then the scenario's route. This must come before the scenario is moved into the executor
    // below.
    if (scenario.recipe && scenario.recipe->initialPath)
        prefetchPreviewRouteIfNeeded(*scenario.recipe->initialPath, PreviewNavigationMode::forceFullLoad);
    else if (scenario.routePath)
        prefetchPreviewRouteIfNeeded(*scenario.routePath, PreviewNavigationMode::forceFullLoad);
    auto replay = runScenarioExecutor(std::move(scenario));
    co_await std::move(replay);
}

Task<std::optional<std::string>> AppState::resolvedScenarioReplayLocation()
{
    // Kept as a local so that it lives in the coroutine frame until the snapshot has been awaited.
    auto signIn = previewSignIn();
    auto snapshotting = signIn.canvasPageSnapshot();
    const auto snapshot = co_await std::move(snapshotting);
    // The page's own account of its location comes first: its href, then its pathname. Without a
    // snapshot, or when neither gives a route, the URL held by the session store is used, and
    // previewURL() if that is empty.
    if (snapshot) {
        if (auto route = normalizedScenarioRoute(snapshot->href))
            co_return route;
        if (auto route = normalizedScenarioRoute(snapshot->pathname))
            co_return route;
    }
    const auto& current = projectSessionStore_->currentPreviewURL();
    co_return resolvedPreviewLocation(current ? current : previewURL());
}

void AppState::reconcileScenarioApplicationAfterPreviewCompletion(const std::optional<std::string>& url)
{
    auto& session = *projectSessionStore_;
    // Only full loads are decided here. An interactive replay may navigate several times on its
    // way, and runScenarioReplay settles it at the end.
    if (!session.activeScenarioApplication()
        || session.activeScenarioApplication()->applyMode != ScenarioApplyMode::fullLoad)
        return;
    // A copy, because its IDs are still needed after the session has been told to complete or fail
    // the application.
    const ScenarioApplication application = *session.activeScenarioApplication();
    const auto resolved = resolvedPreviewLocation(url);
    const auto expected = normalizedScenarioRoute(application.requestedPath);
    // With no expected route, any completed load counts as success. With one, an unknown location
    // fails. If "/cart" was expected and the preview resolved to "/login", the routes differ and
    // the message reads "Scenario expected /cart, but preview settled at /login."
    if (!expected || (resolved && normalizedScenarioRoute(resolved) == expected)) {
        session.completeScenarioApplication(resolved);
        completeScenarioLabApplication(application.scenarioID, application.presetID);
        return;
    }
    const auto message = "Scenario expected " + *expected + ", but preview settled at "
        + resolved.value_or("an unknown route") + ".";
    session.failScenarioApplication(message, resolved);
    // The scenario may have left the lab store during the load. There is then no entry to mark as
    // failed, so the store goes idle instead of staying in its applying state.
    if (auto scenario = scenarioLabStore_->scenarioDefinition(application.scenarioID))
        scenarioLabStore_->markFailed(scenario->id, message);
    else
        scenarioLabStore_->markIdle();
    showScenarioFeedback("Scenario Replay Failed", message);
}

void AppState::completeScenarioLabApplication(const std::string& scenarioID,
                                              const std::optional<std::string>& presetID)
{
    const auto scenario = scenarioLabStore_->scenarioDefinition(scenarioID);
    if (!scenario) {
        scenarioLabStore_->markIdle();
        return;
    }
    // The preset is looked up again because it may have been removed during the load. The scenario
    // then becomes active without a preset, not with an ID that leads nowhere.
    std::optional<std::string> foundPresetID;
    if (presetID)
        if (auto preset = scenarioLabStore_->savedPreset(*presetID))
            foundPresetID = preset->id;
    scenarioLabStore_->markActive(scenario->id, foundPresetID);
}

Task<void> AppState::runScenarioExecutor(ScenarioDefinition scenario)
{
    // Every operation holds the root object weakly: a replay outliving it
    // reads no page and starts no navigation.
    std::weak_ptr<char> alive = alive_;
    // Each callback captures its own copy of the weak pointer and locks it before touching this,
    // since a captured this cannot show whether the object still exists.
    PreviewScenarioExecutor executor({
        .buildPreviewURL = [this, alive](const std::string& location) -> std::optional<std::string> {
            if (!alive.lock())
                return std::nullopt;
            return projectSessionStore_->previewURL(location);
        },
        .beginPreviewNavigation =
            [this, alive](const std::optional<std::string>& url, const std::string& source, PreviewNavigationMode mode) {
                if (alive.lock())
                    beginPreviewNavigation(url, source, mode);
            },
        .evaluateJavaScript = [this, alive](std::string script) -> Task<CanvasScriptValue> {
            if (!alive.lock())
                return noScriptValue();
            return evaluateCanvasJavaScript(std::move(script));
        },
        .previewIsSettled =
            [this, alive] {
                // Both conditions are needed: a load can be over while its render is still
                // awaited. Once the root object is gone the answer is false, so the preview never
                // counts as settled.
                return alive.lock() && !projectSessionStore_->isPreviewLoading()
                    && !projectSessionStore_->isAwaitingPreviewRender();
            },
        .currentSnapshot = [this, alive]() -> Task<std::optional<UITestCanvasPageSnapshot>> {
            if (!alive.lock())
                return noPageSnapshot();
            return PreviewSignIn::canvasPageSnapshot(
                [this](std::string script) { return evaluateCanvasJavaScript(std::move(script)); });
        },
        .sleep = {},
    });
    // The executor is a local of this coroutine, so the replay has to be awaited here. Returning
    // its task instead would destroy the executor and its callbacks while steps were still to run.
    auto replay = executor.execute(std::move(scenario));
    co_await std::move(replay);
}

} // namespace plivar
