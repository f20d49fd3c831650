/*
 * Keeps the scenario catalogue, the selection, the application progress and the presets in one
 * State value. Operations that change it edit a copy through `update`, which compares, swaps it in
 * and signals, so listeners see whole transitions. The stored presets are the full list and the
 * shown presets are derived from them and the catalogue, so a step that replaces either must run
 * `refreshShownPresets` afterwards. Preferences are read when the project context is set, and
 * written after a preset is added or deleted.
 */
#include "Plivar/Stores/ScenarioLabStore.hpp"

#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Models/UserCharacters.hpp"
#include "Support/Identifiers.hpp"

#include <algorithm>

namespace plivar {

// `preferences` must not be null, since it is dereferenced without a check. Nothing is loaded
// until `setProjectContext`.
ScenarioLabStore::ScenarioLabStore(std::shared_ptr<PreferencesStoring> preferences)
    : preferences_(std::move(preferences))
{
}

// The comparison is by value over the whole State, so setting a field to what it already holds
// stays silent. If `change` throws, `state_` is untouched.
template <class Change>
void ScenarioLabStore::update(Change&& change)
{
    State next = state_;
    change(next);
    if (next == state_)
        return;
    // Assigned before the signal, so a handler that reads the accessors, or starts another update,
    // works on the new state.
    state_ = std::move(next);
    changed.emit();
}

// -- Lookups ------------------------------------------------------------------------

std::optional<ScenarioDefinition> ScenarioLabStore::findScenario(const State& state, const std::string& id)
{
    // The state is a parameter because `setCatalog` searches the draft, whose catalogue has not
    // reached `state_` yet.
    if (!state.catalog)
        return std::nullopt;
    for (const auto& group : state.catalog->routeGroups)
        for (const auto& scenario : group.scenarios)
            if (scenario.id == id)
                return scenario;
    for (const auto& scenario : state.catalog->globalScenarios)
        if (scenario.id == id)
            return scenario;
    return std::nullopt;
}

std::optional<ScenarioDefinition> ScenarioLabStore::scenarioDefinition(const std::string& id) const
{
    return findScenario(state_, id);
}

std::optional<RouteScenarioGroup> ScenarioLabStore::routeGroup(const std::optional<std::string>& routePath) const
{
    if (!routePath || !state_.catalog)
        return std::nullopt;
    for (const auto& group : state_.catalog->routeGroups)
        if (group.routePath == *routePath)
            return group;
    return std::nullopt;
}

std::vector<SavedScenarioPreset> ScenarioLabStore::savedPresets(const std::optional<std::string>& routePath) const
{
    std::vector<SavedScenarioPreset> result;
    // Compares optionals: an absent path matches absent ones but not an empty string.
    // `routeGroup`, by contrast, returns nothing for an absent path.
    std::copy_if(state_.savedPresets.begin(), state_.savedPresets.end(), std::back_inserter(result),
                 [&](const SavedScenarioPreset& preset) { return preset.routePath == routePath; });
    return result;
}

std::optional<SavedScenarioPreset> ScenarioLabStore::savedPreset(const std::string& id) const
{
    // Searches the shown presets, so a hidden one is not found even though it is still stored.
    for (const auto& preset : state_.savedPresets)
        if (preset.id == id)
            return preset;
    return std::nullopt;
}

// -- Project context ------------------------------------------------------------------

void ScenarioLabStore::setProjectContext(const std::optional<std::string>& projectDir)
{
    std::vector<SavedScenarioPreset> stored;
    if (projectDir)
        stored = preferences_->loadSavedScenarioPresets(*projectDir);
    // The catalogue and its load state are kept, so the new presets are filtered by whatever
    // catalogue is present until `setCatalog` or `clear` runs.
    update([&](State& state) {
        state.activeProjectContextPath = projectDir;
        state.storedPresets = std::move(stored);
        refreshShownPresets(state);
        state.selectedScenarioID.reset();
        state.activeScenarioID.reset();
        state.activePresetID.reset();
        state.applicationState = {};
    });
}

void ScenarioLabStore::clear()
{
    update([](State& state) { state = State {}; });
}

// -- Catalogue ----------------------------------------------------------------------

void ScenarioLabStore::beginLoad()
{
    update([](State& state) { state.loadState = {LoadState::Phase::loading, {}}; });
}

void ScenarioLabStore::failLoad(std::string message)
{
    // The previous catalogue stays, and with it the shown presets.
    update([&](State& state) { state.loadState = LoadState::failed(std::move(message)); });
}

void ScenarioLabStore::setCatalog(ScenarioCatalogManifest catalog)
{
    // The order matters: the scenario lookups need the new catalogue in the draft, and
    // `resolvedApplicationState` needs the refreshed shown presets.
    update([&](State& state) {
        state.catalog = std::move(catalog);
        state.loadState = {LoadState::Phase::loaded, {}};
        if (state.selectedScenarioID && !findScenario(state, *state.selectedScenarioID))
            state.selectedScenarioID.reset();
        if (state.activeScenarioID && !findScenario(state, *state.activeScenarioID))
            state.activeScenarioID.reset();
        refreshShownPresets(state);
        state.applicationState = resolvedApplicationState(state);
    });
}

// A preset shows while its base scenario is in the catalogue or when it
// belongs to no route; without a catalogue every preset shows.
void ScenarioLabStore::refreshShownPresets(State& state)
{
    state.savedPresets.clear();
    for (const auto& preset : state.storedPresets)
        if (!state.catalog || !preset.routePath || findScenario(state, preset.baseScenarioID))
            state.savedPresets.push_back(preset);
}

// Fits the application state to the draft's catalogue. A failure or a running application ends up
// idle once its scenario is gone. If only the preset is no longer shown, applying scenario S with
// preset P becomes applying S without a preset.
ScenarioLabStore::ApplicationState ScenarioLabStore::resolvedApplicationState(const State& state)
{
    const auto& current = state.applicationState;
    switch (current.phase) {
    case ApplicationState::Phase::idle:
        return current;
    case ApplicationState::Phase::failed:
        return findScenario(state, current.scenarioID) ? current : ApplicationState {};
    case ApplicationState::Phase::applying:
        if (!findScenario(state, current.scenarioID))
            return {};
        if (current.presetID
            && std::none_of(state.savedPresets.begin(), state.savedPresets.end(),
                            [&](const SavedScenarioPreset& preset) { return preset.id == *current.presetID; }))
            return ApplicationState::applying(current.scenarioID, std::nullopt);
        return current;
    }
    return current;
}

// -- Application --------------------------------------------------------------------

void ScenarioLabStore::selectScenario(const ScenarioDefinition& scenario)
{
    update([&](State& state) { state.selectedScenarioID = scenario.id; });
}

// The active ids are left alone, so the previously applied scenario still counts as active until
// `markActive`.
void ScenarioLabStore::markApplying(const std::string& scenarioID, const std::optional<std::string>& presetID)
{
    update([&](State& state) {
        state.selectedScenarioID = scenarioID;
        state.applicationState = ApplicationState::applying(scenarioID, presetID);
    });
}

void ScenarioLabStore::markFailed(const std::string& scenarioID, const std::string& message)
{
    update([&](State& state) {
        state.selectedScenarioID = scenarioID;
        state.applicationState = ApplicationState::failed(scenarioID, message);
    });
}

void ScenarioLabStore::markActive(const std::string& scenarioID, const std::optional<std::string>& presetID)
{
    update([&](State& state) {
        state.activeScenarioID = scenarioID;
        state.activePresetID = presetID;
        state.applicationState = {};
    });
}

void ScenarioLabStore::markIdle()
{
    update([](State& state) { state.applicationState = {}; });
}

// -- Presets --------------------------------------------------------------------------

std::optional<SavedScenarioPreset> ScenarioLabStore::savePreset(const ScenarioDefinition& scenario)
{
    // Only the id is checked against the catalogue; title and route path are taken from the
    // argument.
    if (!findScenario(state_, scenario.id))
        return std::nullopt;
    return insertNewPreset(scenario.title, scenario.id, scenario.routePath);
}

SavedScenarioPreset ScenarioLabStore::duplicatePreset(const SavedScenarioPreset& original)
{
    // The base scenario is not checked here, so the copy of a preset whose scenario is gone can be
    // stored yet stay hidden.
    return insertNewPreset(duplicatePresetTitle(original.title), original.baseScenarioID, original.routePath);
}

SavedScenarioPreset ScenarioLabStore::insertNewPreset(std::string title, std::string baseScenarioID,
                                                      std::optional<std::string> routePath)
{
    SavedScenarioPreset preset {
        .id = randomUUID(),
        .title = std::move(title),
        .baseScenarioID = std::move(baseScenarioID),
        .routePath = std::move(routePath),
        .createdAt = secondsSinceReferenceDate(),
    };
    update([&](State& state) {
        state.storedPresets.insert(state.storedPresets.begin(), preset);
        refreshShownPresets(state);
    });
    // Must follow the update: `persistPresets` reads `state_`, which still holds the old list
    // while the change runs.
    persistPresets();
    return preset;
}

void ScenarioLabStore::deletePreset(const SavedScenarioPreset& preset)
{
    // Matches by id alone. An unknown id changes nothing and emits nothing, but the list is still
    // written.
    update([&](State& state) {
        std::erase_if(state.storedPresets, [&](const SavedScenarioPreset& stored) { return stored.id == preset.id; });
        refreshShownPresets(state);
        if (state.activePresetID == preset.id)
            state.activePresetID.reset();
    });
    persistPresets();
}

void ScenarioLabStore::persistPresets() const
{
    // Without a project the presets live in memory only, and the next `setProjectContext` replaces
    // them.
    if (state_.activeProjectContextPath)
        preferences_->saveSavedScenarioPresets(state_.storedPresets, *state_.activeProjectContextPath);
}

std::string ScenarioLabStore::duplicatePresetTitle(const std::string& title)
{
    // Trimming first lets the suffix test ignore trailing blanks. "Login " gives "Login Copy",
    // that gives "Login Copy 2", and that gives "Login Copy 2 Copy", as the number is not counted
    // up. A bare "Copy" lacks the leading space and gives "Copy Copy".
    const std::string trimmed = trimmedWhitespaceAndNewlines(title);
    if (trimmed.empty())
        return "Saved Scenario Copy";
    if (trimmed.ends_with(" Copy"))
        return trimmed + " 2";
    return trimmed + " Copy";
}

} // namespace plivar
