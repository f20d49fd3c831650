/*
 * Derives the scenario lab's sections and rows from its store, for the route passed in. sections()
 * is the entry point: it asks the store for the route's presets and scenario group and hands each
 * entry to presetRow() or scenarioRow(). Those combine the entry with the store's application
 * state, so the progress or failure of one apply shows on the row it belongs to. Nothing is cached
 * or written back.
 */
#include "Plivar/Services/ScenarioLabPresentation.hpp"

#include "Plivar/Stores/ScenarioLabStore.hpp"

namespace plivar::ScenarioLabPresentation {

namespace {

constexpr const char* kApplyingLabel = "Applying\u2026";

bool isLoaded(const ScenarioLabStore& store)
{
    return store.state().phase == ScenarioLabStore::LoadState::Phase::loaded;
}

// The title is the same as for a manifest error, so only the section's kind tells the two apart.
Section note(std::string text)
{
    return Section {.kind = Section::Kind::note, .header = "Scenario Lab", .note = std::move(text)};
}

} // namespace

std::string familyLabel(ScenarioFamily family)
{
    switch (family) {
    case ScenarioFamily::loading:
        return "Loading";
    case ScenarioFamily::empty:
        return "Empty";
    case ScenarioFamily::error:
        return "Error";
    case ScenarioFamily::auth:
        return "Auth";
    case ScenarioFamily::modal:
        return "Modal";
    case ScenarioFamily::seededData:
        return "Seeded Data";
    }
    return {};
}

ScenarioRow scenarioRow(const ScenarioLabStore& store, const ScenarioDefinition& scenario)
{
    using Phase = ScenarioLabStore::ApplicationState::Phase;
    const auto& application = store.applicationState();
    ScenarioRow row {.scenario = scenario, .familyLabel = familyLabel(scenario.family)};
    row.isActive = store.activeScenarioID() == scenario.id;
    // The phase and the id must both match; an id left in the state during another phase does not
    // mark the row as applying.
    row.isApplying = application.phase == Phase::applying && application.scenarioID == scenario.id;
    const bool failedHere = application.phase == Phase::failed && application.scenarioID == scenario.id;
    // The detail is chosen by precedence: failure message, then the scenario's own reason, then a
    // sentence for its apply mode. A failure with an empty message falls through and keeps the
    // secondary tone.
    if (failedHere && !application.message.empty()) {
        row.detail = application.message;
        row.detailTone = DetailTone::error;
    } else if (scenario.reason && !scenario.reason->empty()) {
        row.detail = *scenario.reason;
    } else {
        row.detail = scenario.applyMode == ScenarioApplyMode::fullLoad ? "Opens a concrete route variant."
                                                                       : "Requires interactive replay.";
    }
    if (row.isApplying)
        row.applyLabel = kApplyingLabel;
    else
        row.applyLabel = scenario.applyMode == ScenarioApplyMode::fullLoad ? "Open" : "Replay";
    // A failed scenario can be applied again as long as it is ready; only a running apply or its
    // availability blocks it.
    row.canApply = !row.isApplying && scenario.availability == ScenarioAvailability::ready;
    return row;
}

PresetRow presetRow(const ScenarioLabStore& store, const SavedScenarioPreset& preset)
{
    const auto& application = store.applicationState();
    PresetRow row {.preset = preset};
    row.isActive = store.activePresetID() == preset.id;
    row.isApplying = application.phase == ScenarioLabStore::ApplicationState::Phase::applying
        && application.presetID == preset.id;
    row.applyLabel = row.isApplying ? kApplyingLabel : "Open";
    row.isEnabled = !row.isApplying;
    return row;
}

std::vector<Section> sections(const ScenarioLabStore& store, const std::optional<std::string>& routePath)
{
    std::vector<Section> result;
    // Comes before the route check, so the error shows with or without a route.
    if (store.catalog() && store.catalog()->manifestError)
        result.push_back(Section {.kind = Section::Kind::manifestError, .header = "Scenario Lab",
                                  .note = *store.catalog()->manifestError});
    if (!routePath) {
        // Until a catalogue has loaded, the list may stay empty: the hint would be premature.
        if (isLoaded(store))
            result.push_back(note("Open a route to explore route-specific scenarios."));
        return result;
    }
    if (const auto presets = store.savedPresets(routePath); !presets.empty()) {
        Section section {.kind = Section::Kind::savedPresets, .header = "Saved Scenarios"};
        for (const auto& preset : presets)
            section.presets.push_back(presetRow(store, preset));
        result.push_back(std::move(section));
    }
    // The scenarios do not depend on the load phase, only the note does. A loaded route with two
    // presets and no scenarios gives the saved section followed by the note.
    const auto group = store.routeGroup(routePath);
    if (group && !group->scenarios.empty()) {
        Section section {.kind = Section::Kind::scenarios, .header = "Available Scenarios"};
        for (const auto& scenario : group->scenarios)
            section.scenarios.push_back(scenarioRow(store, scenario));
        result.push_back(std::move(section));
    } else if (isLoaded(store)) {
        result.push_back(note("No scenarios are declared for the current route yet."));
    }
    return result;
}

} // namespace plivar::ScenarioLabPresentation
