/*
 * Merges the application's stages with the engine's trace into one time-ordered list and derives a
 * move's durations from it. Each derived duration looks up two stages by name and passes their
 * difference through one plausibility check; the total and the refresh time try a second start
 * stage when the first gives nothing. The summary line adds two durations the engine measured
 * itself and prints them all in a fixed order.
 */
#include "Plivar/Stores/MoveLatencyReport.hpp"

#include <algorithm>
#include <charconv>

namespace plivar {

namespace {

constexpr double kMaximumSpanMs = 60000;

// The first stage of that name; `stages` are in combined order.
const PerfTraceStage* firstStage(const std::vector<PerfTraceStage>& stages, std::string_view name)
{
    auto found = std::find_if(stages.begin(), stages.end(), [&](const PerfTraceStage& stage) { return stage.name == name; });
    return found == stages.end() ? nullptr : &*found;
}

// Absent when the stage is missing and also when its first occurrence carries no duration; a later
// occurrence is not tried.
std::optional<double> stageDuration(const std::vector<PerfTraceStage>& stages, std::string_view name)
{
    const PerfTraceStage* stage = firstStage(stages, name);
    return stage ? stage->durationMs : std::nullopt;
}

// "%.1fms" in the C locale, whatever locale the process runs in.
std::string formatMilliseconds(const std::optional<double>& value)
{
    if (!value)
        return "n/a";
    char buffer[512]; // the widest double in fixed notation is 309 digits
    auto result = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return "n/a";
    return std::string(buffer, result.ptr) + "ms";
}

} // namespace

std::vector<PerfTraceStage> MoveLatencyReport::combinedStages() const
{
    std::vector<PerfTraceStage> stages;
    if (engineTrace)
        stages = engineTrace->stages;
    stages.insert(stages.end(), localStages.begin(), localStages.end());
    // Stages "b" at 5, "a" at 5 and "c" at 3 come out as c, a, b. For equal time and name the
    // engine's stage stays ahead of the local one because it was inserted first, so a lookup by
    // name finds it.
    std::stable_sort(stages.begin(), stages.end(), [](const PerfTraceStage& left, const PerfTraceStage& right) {
        if (left.timestampMs != right.timestampMs)
            return left.timestampMs < right.timestampMs;
        return left.name < right.name;
    });
    return stages;
}

std::optional<double> MoveLatencyReport::span(const std::vector<PerfTraceStage>& stages, std::string_view from,
    std::string_view to)
{
    const PerfTraceStage* start = firstStage(stages, from);
    const PerfTraceStage* end = firstStage(stages, to);
    if (!start || !end)
        return std::nullopt;
    const double difference = end->timestampMs - start->timestampMs;
    // Written as a negated range so that a NaN difference, which fails both comparisons, is
    // rejected too. Stages at 1000 and 1250 give 250, the reverse gives -250 and so nothing, and
    // exactly 60000 still passes.
    if (!(difference >= 0 && difference <= kMaximumSpanMs))
        return std::nullopt;
    return difference;
}

std::optional<double> MoveLatencyReport::span(std::string_view from, std::string_view to) const
{
    return span(combinedStages(), from, to);
}

std::optional<double> MoveLatencyReport::totalMs() const
{
    const auto stages = combinedStages();
    // The fallback also runs when both stages exist but their span is implausible. With the page's
    // clock ahead, sent at 2000 and tree received at 1500 give -500, which is dropped; a receipt
    // of the move at 1300 then yields 200.
    if (auto fromPage = span(stages, "web.actionApplied.sent", "native.bridge.domTree.received"))
        return fromPage;
    return span(stages, "native.bridge.actionApplied.received", "native.bridge.domTree.received");
}

std::optional<double> MoveLatencyReport::optimisticFeedbackMs() const
{
    return span("native.bridge.actionApplied.received", "native.tree.optimisticMove.applied");
}

std::optional<double> MoveLatencyReport::preflightMs() const
{
    return span("native.engine.move.preflight.started", "native.engine.move.preflight.finished");
}

std::optional<double> MoveLatencyReport::httpRequestMs() const
{
    return span("native.engine.move.request.started", "native.engine.move.request.finished");
}

std::optional<double> MoveLatencyReport::domTreeRefreshMs() const
{
    const auto stages = combinedStages();
    // Preferred because the application's clock stamps both ends; the broadcast stage below
    // carries the engine's time, so that span also contains any offset between the two clocks.
    if (auto received = span(stages, "native.engine.indexUpdated.received", "native.bridge.domTree.received"))
        return received;
    return span(stages, "engine.ws.indexUpdated.broadcast", "native.bridge.domTree.received");
}

std::string MoveLatencyReport::summaryLine() const
{
    const auto stages = combinedStages();
    // The engine's own durations are taken as reported: they come from one
    // clock, so the cross-clock bound does not apply.
    std::string line = "[perf] move " + traceId;
    line += " total=" + formatMilliseconds(totalMs());
    line += " optimistic=" + formatMilliseconds(optimisticFeedbackMs());
    line += " preflight=" + formatMilliseconds(preflightMs());
    line += " http=" + formatMilliseconds(httpRequestMs());
    line += " watcher=" + formatMilliseconds(stageDuration(stages, "engine.fileWatcher.event.received"));
    line += " shadow=" + formatMilliseconds(stageDuration(stages, "engine.shadowUpdate.completed"));
    line += " refresh=" + formatMilliseconds(domTreeRefreshMs());
    return line;
}

} // namespace plivar
