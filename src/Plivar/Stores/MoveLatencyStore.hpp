#pragma once
// Latency traces of element moves. Each move carries a trace id from the
// request until the page shows the re-rendered tree; the stages recorded
// under that id by the page ("web."), the application ("native.") and the
// engine (its "perf:trace" event, "engine.") are joined into a
// MoveLatencyReport when the traced tree arrives.
//
// A trace is known from its first local stage (normally `beginMoveTrace`)
// until it is completed, discarded or reset. Only a known trace completes:
// the first traced tree ends the trace, and a repeated tree with the same id
// neither replaces that report nor prints a second line. An engine trace
// alone does not make a trace known; it may arrive before or after the local
// stages and waits for them (or for `reset`).
//
// `changed` is emitted whenever `lastCompletedReport` is set: at every
// completion, and by `reset` when there was a report. The stage maps are not
// observed. With summary logging on (PLIVAR_ENABLE_PERF_LOGS exactly "1";
// read once per process, on first use) every completed report prints its
// summary line, beginning "[perf] move ", to standard output. Tests inject
// the clock, the environment and the output. Main thread only.

#include "Plivar/Stores/MoveLatencyReport.hpp"
#include "PlivarAutomationSupport/Environment.hpp"

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class MoveLatencyStore {
public:
    // Every member is optional; an empty one takes the default noted.
    struct Options {
        // The application's wall clock in milliseconds since the Unix epoch;
        // default: the system clock.
        std::function<double()> currentTimeMs;
        // Decides summary logging; default: the process environment, read
        // once per process.
        std::optional<Environment> environment;
        // Receives each summary line, without its line feed; default: the line
        // and a line feed written to standard output and flushed.
        std::function<void(const std::string&)> printLine;
    };

    MoveLatencyStore();
    explicit MoveLatencyStore(Options options);
    MoveLatencyStore(const MoveLatencyStore&) = delete;
    MoveLatencyStore& operator=(const MoveLatencyStore&) = delete;

    // The report of the most recently completed move.
    const std::optional<MoveLatencyReport>& lastCompletedReport() const { return lastCompletedReport_; }

    // Starts handling a move request: "web.actionApplied.sent" at the page's
    // time of the drop when there is one, then
    // "native.bridge.actionApplied.received" now.
    void beginMoveTrace(const std::string& traceId, std::optional<double> clientTimestampMs);
    // Appends a stage at the current time; begins the trace when unknown.
    void recordStage(const std::string& traceId, std::string name, std::optional<std::string> detail = std::nullopt);
    // Whether local stages exist for the trace.
    bool hasTrace(const std::string& traceId) const;
    // Keeps the engine's trace under its id, replacing an earlier one.
    void recordEngineTrace(PerfTraceEvent trace);

    // Ends a known trace: appends "web.domTree.sent" at the page's time of
    // the traced tree when given and "native.bridge.domTree.received" now,
    // builds the report, stores it as `lastCompletedReport`, prints its
    // summary line when logging is on, forgets the trace and returns the
    // report. An unknown trace changes nothing and yields none.
    std::optional<MoveLatencyReport> completeMoveTrace(const std::string& traceId,
        std::optional<double> domTreeClientTimestampMs);

    // Forgets the trace's local stages and engine trace (a failed save).
    void discardTrace(const std::string& traceId);
    // Forgets everything (closing a project).
    void reset();

    // Whether this environment asks for summary lines: exactly "1".
    static bool summaryLoggingEnabled(const Environment& environment);

    sigc::signal<void()> changed;

private:
    void appendStage(const std::string& traceId, PerfTraceStage stage);
    bool isSummaryLoggingOn() const;

    std::function<double()> currentTimeMs_;
    std::optional<bool> summaryLogging_; // none: decided by the process environment
    std::function<void(const std::string&)> printLine_;

    std::optional<MoveLatencyReport> lastCompletedReport_;
    std::map<std::string, std::vector<PerfTraceStage>> localStagesByTrace_;
    std::map<std::string, PerfTraceEvent> engineTracesById_;
};

} // namespace plivar
