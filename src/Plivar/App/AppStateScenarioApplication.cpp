// Applying a preview scenario: a full load of its route, decided when the
// navigation completes, or an interactive replay of its recipe, decided when
// the replay ends.
#include "Plivar/App/AppState.hpp"

#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"

#include <stdexcept>

namespace plivar {

namespace {

constexpr double kScenarioBannerSeconds = 5.0;

// The recipe's first page when it names one, else the scenario's route.
std::optional<std::string> requestedPath(const ScenarioDefinition& scenario)
{
    if (scenario.recipe && scenario.recipe->initialPath)
        return scenario.recipe->initialPath;
    return scenario.routePath;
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

void AppState::openSavedScenarioPreset(const SavedScenarioPreset& preset)
{
    if (auto scenario = scenarioLabDefinition(preset.baseScenarioID)) {
        applyScenario(*scenario, preset);
        return;
    }
    showScenarioFeedback("Scenario Missing",
                         "The base scenario for this preset is no longer available in the current project.");
}

void AppState::applyScenario(const ScenarioDefinition& scenario, const std::optional<SavedScenarioPreset>& preset)
{
    selectScenarioInLab(scenario);
    if (scenario.availability != ScenarioAvailability::ready) {
        showScenarioFeedback("Scenario Not Ready", scenario.reason.value_or("This scenario is not fully configured yet."));
        return;
    }
    const auto path = requestedPath(scenario);
    auto& session = *projectSessionStore_;

    if (scenario.applyMode == ScenarioApplyMode::interactiveReplay) {
        scenarioReplayTask_.cancel();
        markScenarioLabApplying(scenario.id, presetID(preset));
        session.beginScenarioApplication(scenario.id, presetID(preset), ScenarioApplyMode::interactiveReplay, path);
        scenarioReplayTask_.start(runScenarioReplay(scenario, preset, sessionGeneration_));
        return;
    }

    const auto url = path ? session.previewURL(*path) : std::nullopt;
    if (!url) {
        showScenarioFeedback("Scenario Missing Route",
                             "This scenario needs a concrete route path before it can be opened.");
        return;
    }
    // A replay still running would otherwise finish later and overwrite
    // the outcome of this application.
    scenarioReplayTask_.cancel();
    markScenarioLabApplying(scenario.id, presetID(preset));
    prefetchPreviewRouteIfNeeded(*path, PreviewNavigationMode::forceFullLoad);
    beginPreviewNavigation(url, "scenario:" + scenario.id, PreviewNavigationMode::forceFullLoad);
    session.beginScenarioApplication(scenario.id, presetID(preset), ScenarioApplyMode::fullLoad, path);
}

Task<void> AppState::runScenarioReplay(ScenarioDefinition scenario, std::optional<SavedScenarioPreset> preset,
                                       std::uint64_t sessionGeneration)
{
    if (sessionGeneration != sessionGeneration_)
        co_return;

    std::optional<std::string> failure;
    try {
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
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A newer application or a close has taken over.
    co_await checkCancellation();
    if (sessionGeneration != sessionGeneration_)
        co_return;

    auto resolving = resolvedScenarioReplayLocation();
    const auto resolved = co_await std::move(resolving);
    if (sessionGeneration != sessionGeneration_)
        co_return;

    auto& session = *projectSessionStore_;
    if (failure) {
        markScenarioLabFailed(scenario.id, *failure);
        session.failScenarioApplication(*failure, resolved);
        showScenarioFeedback("Scenario Replay Failed", *failure);
        co_return;
    }
    session.completeScenarioApplication(resolved);
    markScenarioLabActive(scenario.id, presetID(preset));
    markScenarioLabIdle();
    showScenarioFeedback("Scenario Applied", scenario.title + " is now active in the preview.", true);
}

Task<void> AppState::executeInteractiveScenarioReplay(ScenarioDefinition scenario)
{
    if (scenario.recipe && scenario.recipe->initialPath)
        prefetchPreviewRouteIfNeeded(*scenario.recipe->initialPath, PreviewNavigationMode::forceFullLoad);
    else if (scenario.routePath)
        prefetchPreviewRouteIfNeeded(*scenario.routePath, PreviewNavigationMode::forceFullLoad);
    auto replay = runScenarioExecutor(std::move(scenario));
    co_await std::move(replay);
}

Task<std::optional<std::string>> AppState::resolvedScenarioReplayLocation()
{
    auto snapshotting = uiTestCanvasPageSnapshot();
    const auto snapshot = co_await std::move(snapshotting);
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
    if (!session.activeScenarioApplication()
        || session.activeScenarioApplication()->applyMode != ScenarioApplyMode::fullLoad)
        return;
    const ScenarioApplication application = *session.activeScenarioApplication();
    const auto resolved = resolvedPreviewLocation(url);
    const auto expected = normalizedScenarioRoute(application.requestedPath);
    if (!expected || (resolved && normalizedScenarioRoute(resolved) == expected)) {
        session.completeScenarioApplication(resolved);
        completeScenarioLabApplication(application.scenarioID, application.presetID);
        return;
    }
    const auto message = "Scenario expected " + *expected + ", but preview settled at "
        + resolved.value_or("an unknown route") + ".";
    session.failScenarioApplication(message, resolved);
    if (auto scenario = scenarioLabDefinition(application.scenarioID))
        markScenarioLabFailed(scenario->id, message);
    else
        markScenarioLabIdle();
    showScenarioFeedback("Scenario Replay Failed", message);
}

void AppState::completeScenarioLabApplication(const std::string& scenarioID,
                                              const std::optional<std::string>& presetID)
{
    const auto scenario = scenarioLabDefinition(scenarioID);
    if (!scenario) {
        markScenarioLabIdle();
        return;
    }
    std::optional<std::string> foundPresetID;
    if (presetID)
        if (auto preset = scenarioLabSavedPreset(*presetID))
            foundPresetID = preset->id;
    markScenarioLabActive(scenario->id, foundPresetID);
    markScenarioLabIdle();
}

// -- Seams -------------------------------------------------------------------------
// The scenario lab (its catalogue, presets, selection and application state)
// is not part of the application yet: nothing is looked up or recorded there.

std::optional<ScenarioDefinition> AppState::scenarioLabDefinition(const std::string&) const
{
    return std::nullopt;
}

std::optional<SavedScenarioPreset> AppState::scenarioLabSavedPreset(const std::string&) const
{
    return std::nullopt;
}

void AppState::selectScenarioInLab(const ScenarioDefinition&) {}

void AppState::markScenarioLabApplying(const std::string&, const std::optional<std::string>&) {}

void AppState::markScenarioLabFailed(const std::string&, const std::string&) {}

void AppState::markScenarioLabActive(const std::string&, const std::optional<std::string>&) {}

void AppState::markScenarioLabIdle() {}

Task<void> AppState::runScenarioExecutor(ScenarioDefinition)
{
    // Without the scenario executor a recipe cannot be replayed; saying so
    // is better than reporting a replay that never ran as applied.
    throw std::runtime_error("Interactive scenario replays are not available yet.");
    co_return;
}

} // namespace plivar
