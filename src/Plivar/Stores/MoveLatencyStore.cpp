/*
 * Collects timestamped stages under a move's trace id and turns them into a report when the traced
 * tree arrives. The engine's trace waits in a second map until completeMoveTrace joins the two,
 * removes both entries and keeps the result as the last report. Listeners of the changed signal
 * hear when that last report is set or cleared. The clock, the output and the environment can be
 * replaced through the options.
 */
#include "Plivar/Stores/MoveLatencyStore.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

namespace plivar {

namespace {

// Milliseconds since the system clock's epoch, with the fraction kept. This clock can be adjusted
// while a move runs, so two readings may go backwards; the report's span check drops such a pair.
double wallClockMs()
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
    return std::chrono::duration_cast<Milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void printToStandardOutput(const std::string& line)
{
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A harness reading our output through a pipe sees the line at once.
    std::fflush(stdout);
}

PerfTraceStage makeStage(std::string name, double timestampMs, std::optional<std::string> detail = std::nullopt)
{
    PerfTraceStage stage;
    stage.name = std::move(name);
    stage.timestampMs = timestampMs;
    stage.detail = std::move(detail);
    return stage;
}

bool processSummaryLoggingEnabled()
{
    // Evaluated once per process, so a later change to the environment variable has no effect
    // here.
    static const bool enabled = MoveLatencyStore::summaryLoggingEnabled(processEnvironment());
    return enabled;
}

} // namespace

MoveLatencyStore::MoveLatencyStore() : MoveLatencyStore(Options {}) {}

MoveLatencyStore::MoveLatencyStore(Options options)
    : currentTimeMs_(options.currentTimeMs ? std::move(options.currentTimeMs) : wallClockMs)
    , printLine_(options.printLine ? std::move(options.printLine) : printToStandardOutput)
{
    if (options.environment)
        summaryLogging_ = summaryLoggingEnabled(*options.environment);
}

bool MoveLatencyStore::summaryLoggingEnabled(const Environment& environment)
{
    return environmentValue(environment, "PLIVAR_ENABLE_PERF_LOGS") == "1";
}

bool MoveLatencyStore::isSummaryLoggingOn() const
{
    return summaryLogging_ ? *summaryLogging_ : processSummaryLoggingEnabled();
}

void MoveLatencyStore::appendStage(const std::string& traceId, PerfTraceStage stage)
{
    // The subscript creates the entry for an unknown id, so the first stage opens the trace
    // whether it comes from beginMoveTrace or recordStage.
    localStagesByTrace_[traceId].push_back(std::move(stage));
}

void MoveLatencyStore::beginMoveTrace(const std::string& traceId, std::optional<double> clientTimestampMs)
{
    // Without a page timestamp no page stage is recorded, and the report's total starts at the
    // application's receipt instead.
    if (clientTimestampMs)
        appendStage(traceId, makeStage("web.actionApplied.sent", *clientTimestampMs));
    appendStage(traceId, makeStage("native.bridge.actionApplied.received", currentTimeMs_()));
}

void MoveLatencyStore::recordStage(const std::string& traceId, std::string name, std::optional<std::string> detail)
{
    appendStage(traceId, makeStage(std::move(name), currentTimeMs_(), std::move(detail)));
}

bool MoveLatencyStore::hasTrace(const std::string& traceId) const
{
    return localStagesByTrace_.contains(traceId);
}

void MoveLatencyStore::recordEngineTrace(PerfTraceEvent trace)
{
    // The id is copied out first because the trace itself is moved into the map and must keep its
    // own id. A second trace for the same id replaces the first, and only one recorded before
    // completion reaches the report.
    std::string traceId = trace.traceId;
    engineTracesById_.insert_or_assign(std::move(traceId), std::move(trace));
}

std::optional<MoveLatencyReport> MoveLatencyStore::completeMoveTrace(const std::string& traceId,
    std::optional<double> domTreeClientTimestampMs)
{
    auto local = localStagesByTrace_.find(traceId);
    // The trace was already completed (a second traced tree), discarded, or
    // never begun: its report, if any, stays the last word.
    if (local == localStagesByTrace_.end())
        return std::nullopt;

    std::vector<PerfTraceStage>& stages = local->second;
    // Kept for the timeline only; the report's durations end at the receipt stage added next.
    if (domTreeClientTimestampMs)
        stages.push_back(makeStage("web.domTree.sent", *domTreeClientTimestampMs));
    stages.push_back(makeStage("native.bridge.domTree.received", currentTimeMs_()));

    MoveLatencyReport report;
    report.traceId = traceId;
    report.localStages = std::move(stages);
    if (auto engine = engineTracesById_.find(traceId); engine != engineTracesById_.end()) {
        report.engineTrace = std::move(engine->second);
        engineTracesById_.erase(engine);
    }
    // Erased only after its stages were moved out, since the reference above points into this
    // entry, and before the signal, so a listener already finds the trace gone.
    localStagesByTrace_.erase(local);

    // Stored as a copy before the signal, so listeners read the new report, while the printed line
    // and the returned value stay intact even if one of them calls reset.
    lastCompletedReport_ = report;
    changed.emit();
    if (isSummaryLoggingOn())
        printLine_(report.summaryLine());
    return report;
}

void MoveLatencyStore::discardTrace(const std::string& traceId)
{
    localStagesByTrace_.erase(traceId);
    engineTracesById_.erase(traceId);
}

void MoveLatencyStore::reset()
{
    localStagesByTrace_.clear();
    engineTracesById_.clear();
    // Dropping unfinished traces alone is silent; the signal goes out only when a visible report
    // disappears.
    if (lastCompletedReport_) {
        lastCompletedReport_.reset();
        changed.emit();
    }
}

} // namespace plivar
