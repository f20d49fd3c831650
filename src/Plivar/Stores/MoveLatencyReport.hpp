#pragma once
// The joined timeline of one completed element move: the stages the
// application and the page recorded, plus the engine's trace of the same
// trace id, with a few derived durations.
//
// Stage names say which clock measured them: "web." the page's, "native."
// the application's, "engine." the engine's. The clocks are not
// synchronised, so a duration between two stages is reported only when it
// is plausible: both stages present, the end not before the start, and at
// most 60000 ms apart. Anything else is absent ("n/a" in the summary line)
// rather than negative or absurd.
//
// `summaryLine()` is the one-line form printed under
// PLIVAR_ENABLE_PERF_LOGS=1, e.g.
//   [perf] move move-1a2b-xyz123 total=250.0ms optimistic=3.2ms preflight=n/a http=41.0ms watcher=n/a shadow=n/a refresh=120.5ms
// Numbers never depend on the process locale.

#include "Plivar/Models/PerfTraceEvent.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct MoveLatencyReport {
    std::string traceId;
    // In recording order.
    std::vector<PerfTraceStage> localStages;
    std::optional<PerfTraceEvent> engineTrace;

    // The engine's stages followed by the local ones, sorted stably by time,
    // equal times by name.
    std::vector<PerfTraceStage> combinedStages() const;

    // From the drop in the page ("web.actionApplied.sent"), or failing that
    // from the application's receipt of the move, to the traced tree's
    // arrival.
    std::optional<double> totalMs() const;
    // Receipt of the move until the element-tree index showed it.
    std::optional<double> optimisticFeedbackMs() const;
    std::optional<double> preflightMs() const;
    std::optional<double> httpRequestMs() const;
    // From the engine's index update (as received, or failing that as
    // broadcast) to the traced tree's arrival.
    std::optional<double> domTreeRefreshMs() const;

    std::string summaryLine() const;

    bool operator==(const MoveLatencyReport&) const = default;

private:
    // The start-to-end duration over `stages` under the plausibility rule.
    static std::optional<double> span(const std::vector<PerfTraceStage>& stages, std::string_view from,
        std::string_view to);
    std::optional<double> span(std::string_view from, std::string_view to) const;
};

} // namespace plivar
