#pragma once
// A fake engine for tests of the engine process manager: a shell script run by
// a fake `node`, and the way to drive its start on manual time without
// outrunning the script.

#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace plivar::testing_support {

// Shell lines that publish `port` (shell text: "4321", "$((4000+n))") the way
// the engine does: written whole under another name and renamed, so a reader
// never sees an empty or partial file. The script runs as
// `<script> start <projectDir>`, so the project is "$2".
std::string publishEnginePortCommand(const std::string& port);

// The port the project's port file holds now; none while it is absent, empty
// or partly written.
std::optional<int> publishedEnginePort(const std::string& projectDir);

// Moves manual time on for a start that is under way until `finished` holds.
// The port wait polls on manual time, so moving the clock faster than the
// script can write would time the wait out in no real time at all: the clock
// moves one poll interval at a time, and only once the poll can end (the port
// file holds a port, or the engine has ended). Real time is bounded by
// `limit` per step (a hang guard). False when a step never became ready.
bool driveEngineStartOnManualClock(ManualClock& clock, const EngineProcessManager& manager,
                                   const std::string& projectDir, const std::function<bool()>& finished,
                                   std::chrono::seconds limit = std::chrono::seconds(60));

} // namespace plivar::testing_support
