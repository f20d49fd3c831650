#pragma once
// The scenario lab: the catalogue of preview scenarios the engine reports for
// the open project, the state of loading it, which scenario is selected,
// which scenario or saved preset is applied to the preview (or being
// applied), and the user's saved presets of the open project.
//
// The root object drives it: it hands over the project folder, wraps every
// catalogue request in `beginLoad()` and `setCatalog()` or `failLoad()`
// (dropping stale answers itself), and records the course of each
// application. The views read it and call the preset operations.
//
// Saved presets: the store keeps every preset stored for the project.
// `savedPresets()` shows those whose base scenario is in the current
// catalogue, and those without a route path; a preset whose scenario is gone
// is only hidden, so a half-edited declaration file or a briefly missing
// route never destroys it, and it returns with its scenario. `setCatalog`
// writes nothing; saving, duplicating and deleting write the full list.
// Without a project context nothing is read or written.
//
// `changed` is emitted once per operation that changed anything a reader can
// see; an operation that leaves everything equal emits nothing.
//
// Main loop only.

#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"

#include <sigc++/sigc++.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class PreferencesStoring;

class ScenarioLabStore {
public:
    struct LoadState {
        enum class Phase {
            idle,    // nothing requested since start or clear
            loading, // a request is under way; the previous catalogue stays
            loaded,  // a catalogue was stored
            failed,  // the last request failed with `message`
        };
        Phase phase = Phase::idle;
        std::string message;

        static LoadState failed(std::string message) { return {Phase::failed, std::move(message)}; }
        bool operator==(const LoadState&) const = default;
    };

    struct ApplicationState {
        enum class Phase {
            idle,     // nothing under way, no failure pending
            applying, // `scenarioID` (with `presetID` or without) is being applied
            failed,   // the last application of `scenarioID` failed with `message`
        };
        Phase phase = Phase::idle;
        std::string scenarioID;
        std::optional<std::string> presetID;
        std::string message;

        static ApplicationState applying(std::string scenarioID, std::optional<std::string> presetID)
        {
            return {Phase::applying, std::move(scenarioID), std::move(presetID), {}};
        }
        static ApplicationState failed(std::string scenarioID, std::string message)
        {
            return {Phase::failed, std::move(scenarioID), std::nullopt, std::move(message)};
        }
        bool operator==(const ApplicationState&) const = default;
    };

    explicit ScenarioLabStore(std::shared_ptr<PreferencesStoring> preferences);
    ScenarioLabStore(const ScenarioLabStore&) = delete;
    ScenarioLabStore& operator=(const ScenarioLabStore&) = delete;

    const std::optional<ScenarioCatalogManifest>& catalog() const { return state_.catalog; }
    const LoadState& state() const { return state_.loadState; }
    const std::optional<std::string>& selectedScenarioID() const { return state_.selectedScenarioID; }
    const std::optional<std::string>& activeScenarioID() const { return state_.activeScenarioID; }
    const std::optional<std::string>& activePresetID() const { return state_.activePresetID; }
    const ApplicationState& applicationState() const { return state_.applicationState; }
    const std::optional<std::string>& activeProjectContextPath() const { return state_.activeProjectContextPath; }
    // The presets shown, newest first (see above).
    const std::vector<SavedScenarioPreset>& savedPresets() const { return state_.savedPresets; }
    // Every preset stored for the project, hidden ones included.
    const std::vector<SavedScenarioPreset>& storedPresets() const { return state_.storedPresets; }

    // The scenario with that id: route groups first (in order), then the
    // global scenarios; none without a catalogue.
    std::optional<ScenarioDefinition> scenarioDefinition(const std::string& id) const;
    // The first group whose route path equals `routePath` exactly; none for
    // an absent path or catalogue.
    std::optional<RouteScenarioGroup> routeGroup(const std::optional<std::string>& routePath) const;
    // The shown presets whose route path equals `routePath` (absent matches
    // the presets without one), in order.
    std::vector<SavedScenarioPreset> savedPresets(const std::optional<std::string>& routePath) const;
    std::optional<SavedScenarioPreset> savedPreset(const std::string& id) const;

    // Loads the folder's presets (none and no storage for an absent folder)
    // and resets the selection, the active ids and the application.
    void setProjectContext(const std::optional<std::string>& projectDir);
    // Forgets the project and the catalogue; writes nothing.
    void clear();

    void beginLoad();
    // Stores the catalogue; a selected or active scenario that is gone is
    // forgotten and the application state corrected.
    void setCatalog(ScenarioCatalogManifest catalog);
    void failLoad(std::string message);

    // The course of an application, as the root object reports it.
    void selectScenario(const ScenarioDefinition& scenario);
    void markApplying(const std::string& scenarioID, const std::optional<std::string>& presetID);
    void markFailed(const std::string& scenarioID, const std::string& message);
    // Succeeded: both ids become active and the application idle.
    void markActive(const std::string& scenarioID, const std::optional<std::string>& presetID);
    void markIdle();

    // A new preset of a scenario of the current catalogue, first in the
    // list; none (and nothing saved) for any other scenario.
    std::optional<SavedScenarioPreset> savePreset(const ScenarioDefinition& scenario);
    // A copy, first in the list, titled by `duplicatePresetTitle`.
    SavedScenarioPreset duplicatePreset(const SavedScenarioPreset& preset);
    // Removes every preset with that id; the active preset id goes with it.
    void deletePreset(const SavedScenarioPreset& preset);

    // The copy's title: trimmed; blank gives "Saved Scenario Copy"; a title
    // ending in " Copy" gets " 2"; any other gets " Copy".
    static std::string duplicatePresetTitle(const std::string& title);

    sigc::signal<void()> changed;

private:
    struct State {
        std::optional<ScenarioCatalogManifest> catalog;
        LoadState loadState;
        std::optional<std::string> selectedScenarioID;
        std::optional<std::string> activeScenarioID;
        std::optional<std::string> activePresetID;
        ApplicationState applicationState;
        std::optional<std::string> activeProjectContextPath;
        std::vector<SavedScenarioPreset> storedPresets;
        std::vector<SavedScenarioPreset> savedPresets;

        bool operator==(const State&) const = default;
    };

    // Applies `change` to a copy of the state and emits when it differs.
    template <class Change>
    void update(Change&& change);
    static std::optional<ScenarioDefinition> findScenario(const State& state, const std::string& id);
    static void refreshShownPresets(State& state);
    static ApplicationState resolvedApplicationState(const State& state);
    // A new preset first in the list, written at once.
    SavedScenarioPreset insertNewPreset(std::string title, std::string baseScenarioID,
                                        std::optional<std::string> routePath);
    void persistPresets() const;

    std::shared_ptr<PreferencesStoring> preferences_;
    State state_;
};

} // namespace plivar
