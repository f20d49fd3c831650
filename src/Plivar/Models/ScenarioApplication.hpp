#pragma once
// One application of a preview scenario (a scenario or a saved preset
// replayed in the canvas), from its start to success or failure. The project
// session keeps the one in progress and the last finished one. The first
// five fields are fixed when the application starts. Times are milliseconds
// since 1970-01-01 UTC on the system clock.

#include "Plivar/Models/ScenarioCatalogManifest.hpp"

#include <optional>
#include <string>

namespace plivar {

struct ScenarioApplication {
    enum class Status {
        applying,
        succeeded,
        failed,
    };

    std::string scenarioID;
    std::optional<std::string> presetID; // when a saved preset is applied
    ScenarioApplyMode applyMode = ScenarioApplyMode::fullLoad;
    std::optional<std::string> requestedPath; // the preview path the application asked for
    double startedAtMs = 0;
    std::optional<double> finishedAtMs;
    std::optional<std::string> resolvedPath; // the path the preview actually ended on
    Status status = Status::applying;
    std::optional<std::string> message; // why it failed

    bool operator==(const ScenarioApplication&) const = default;
};

} // namespace plivar
