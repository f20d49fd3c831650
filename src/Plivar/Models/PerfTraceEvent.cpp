/*
 * Converts a trace timeline between JSON and its structs, with the event's overloads relying on
 * the stage overloads for each entry of `stages`. The keys are spelled separately in reader and
 * writer, so renaming one means changing both.
 */
#include "Plivar/Models/PerfTraceEvent.hpp"

namespace plivar {

void fromJson(const Json& json, PerfTraceStage& stage)
{
    ObjectReader reader(json);
    stage.name = reader.required<std::string>("name");
    stage.timestampMs = reader.required<double>("timestampMs");
    stage.durationMs = reader.optional<double>("durationMs");
    stage.detail = reader.optional<std::string>("detail");
}

Json toJson(const PerfTraceStage& stage)
{
    return ObjectWriter()
        .set("name", stage.name)
        .set("timestampMs", stage.timestampMs)
        .set("durationMs", stage.durationMs)
        .set("detail", stage.detail)
        .take();
}

void fromJson(const Json& json, PerfTraceEvent& event)
{
    ObjectReader reader(json);
    // Fields are filled in place in this order, so a decode that fails at `stages` has already
    // overwritten the id, kind and file.
    event.traceId = reader.required<std::string>("traceId");
    event.kind = reader.required<std::string>("kind");
    event.file = reader.optional<std::string>("file");
    event.stages = reader.required<std::vector<PerfTraceStage>>("stages");
    event.completedAtMs = reader.optional<double>("completedAtMs");
}

Json toJson(const PerfTraceEvent& event)
{
    return ObjectWriter()
        .set("traceId", event.traceId)
        .set("kind", event.kind)
        .set("file", event.file)
        .set("stages", event.stages)
        .set("completedAtMs", event.completedAtMs)
        .take();
}

} // namespace plivar
