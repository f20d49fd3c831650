#pragma once
// The engine's timeline of one traced operation ("perf:trace" events), which
// the move-latency store joins with the application's own timeline of the
// same trace id. Times are milliseconds as 64-bit floating point; a JSON
// integer reads as that many milliseconds. Stages keep the engine's order,
// and equality compares them in order.

#include "Support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct PerfTraceStage {
    std::string name; // prefixed by where it was measured: "engine.ws.indexUpdated.broadcast"
    double timestampMs = 0;
    std::optional<double> durationMs;
    std::optional<std::string> detail;

    bool operator==(const PerfTraceStage&) const = default;
};

struct PerfTraceEvent {
    std::string traceId;
    std::string kind; // free text: what was traced
    std::optional<std::string> file;
    std::vector<PerfTraceStage> stages; // required; may be empty
    std::optional<double> completedAtMs;

    bool operator==(const PerfTraceEvent&) const = default;
};

void fromJson(const Json& json, PerfTraceStage& stage);
Json toJson(const PerfTraceStage& stage);
void fromJson(const Json& json, PerfTraceEvent& event);
Json toJson(const PerfTraceEvent& event);

} // namespace plivar
