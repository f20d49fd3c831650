#pragma once
// What the scenario lab shows for the route in the preview, worked out from
// the scenario lab store without any widget: its sections in order and the
// content of each row. The views draw exactly this.
//
// Sections, in order: the catalogue's manifest error ("Scenario Lab"); for a
// route, its saved presets ("Saved Scenarios", newest first) and its
// scenarios ("Available Scenarios", catalogue order), or the note that none
// are declared once a catalogue is loaded; without a route, once loaded, the
// note to open one. A failed load shows the last catalogue's scenarios and
// no message of its own.

#include "Plivar/Models/SavedScenarioPreset.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

class ScenarioLabStore;

namespace ScenarioLabPresentation {

enum class DetailTone {
    secondary,
    error,
};

struct ScenarioRow {
    ScenarioDefinition scenario;
    std::string familyLabel;
    bool isActive = false;
    bool isApplying = false;
    std::string detail;
    DetailTone detailTone = DetailTone::secondary;
    std::string applyLabel; // "Applying…", "Open" or "Replay"
    bool canApply = false;  // also whether it can be saved as a preset

    bool operator==(const ScenarioRow&) const = default;
};

struct PresetRow {
    SavedScenarioPreset preset;
    bool isActive = false;
    bool isApplying = false;
    std::string applyLabel; // "Applying…" or "Open"
    bool isEnabled = true;  // all three buttons

    bool operator==(const PresetRow&) const = default;
};

struct Section {
    enum class Kind {
        manifestError, // `note` holds the error text, selectable
        savedPresets,
        scenarios,
        note, // `note` holds an empty-state text
    };
    Kind kind = Kind::note;
    std::string header;
    std::string note;
    std::vector<PresetRow> presets;
    std::vector<ScenarioRow> scenarios;

    bool operator==(const Section&) const = default;
};

std::vector<Section> sections(const ScenarioLabStore& store, const std::optional<std::string>& routePath);

ScenarioRow scenarioRow(const ScenarioLabStore& store, const ScenarioDefinition& scenario);
PresetRow presetRow(const ScenarioLabStore& store, const SavedScenarioPreset& preset);

// "Loading", "Empty", "Error", "Auth", "Modal", "Seeded Data".
std::string familyLabel(ScenarioFamily family);

} // namespace ScenarioLabPresentation
} // namespace plivar
