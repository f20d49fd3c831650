/*
 * Converts the payload records of the engine's events to and from JSON, with one independent pair
 * of functions per record. Keys read as required are the ones an event makes no sense without; the
 * rest stay optional, so that absent differs from empty or zero. No text is checked against a list
 * of known values and no number against a range: that is left to whoever handles the event. Each
 * decoder fills the caller's record field by field, so a read that throws can leave it partly
 * updated.
 */
#include "Plivar/Models/EngineEvents.hpp"

namespace plivar {

void fromJson(const Json& json, EngineReadyEvent& event)
{
    ObjectReader reader(json);
    event.devServerUrl = reader.required<std::string>("devServerUrl");
    event.enginePort = reader.required<std::int64_t>("enginePort");
}

// Both fields are plain values, so an `enginePort` still at its default is written as 0, not left
// out.
Json toJson(const EngineReadyEvent& event)
{
    return ObjectWriter().set("devServerUrl", event.devServerUrl).set("enginePort", event.enginePort).take();
}

void fromJson(const Json& json, EngineErrorEvent& event)
{
    ObjectReader reader(json);
    event.message = reader.required<std::string>("message");
    event.kind = reader.optional<std::string>("kind");
    // Read whatever `kind` says; a log tail without "dev-server-exited" is kept as well.
    event.logTail = reader.optional<std::vector<std::string>>("logTail");
    event.logPath = reader.optional<std::string>("logPath");
}

Json toJson(const EngineErrorEvent& event)
{
    return ObjectWriter()
        .set("message", event.message)
        .set("kind", event.kind)
        .set("logTail", event.logTail)
        .set("logPath", event.logPath)
        .take();
}

// The three lists are not tied to `kind` here: {"message": "m", "fonts": []} decodes with no kind
// and a present, empty font list.
void fromJson(const Json& json, EngineNoticeEvent& event)
{
    ObjectReader reader(json);
    event.message = reader.required<std::string>("message");
    event.kind = reader.optional<std::string>("kind");
    event.fonts = reader.optional<std::vector<std::string>>("fonts");
    event.scripts = reader.optional<std::vector<std::string>>("scripts");
    event.commands = reader.optional<std::vector<std::string>>("commands");
}

Json toJson(const EngineNoticeEvent& event)
{
    return ObjectWriter()
        .set("message", event.message)
        .set("kind", event.kind)
        .set("fonts", event.fonts)
        .set("scripts", event.scripts)
        .set("commands", event.commands)
        .take();
}

void fromJson(const Json& json, FileChangedEvent& event)
{
    ObjectReader reader(json);
    event.file = reader.required<std::string>("file");
    // Any action text is accepted, so a new one from the engine does not make the event fail to
    // decode.
    event.action = reader.required<std::string>("action");
    event.traceId = reader.optional<std::string>("traceId");
    event.message = reader.optional<std::string>("message");
    // `line` and `col` are read separately, so one may be present without the other.
    event.line = reader.optional<std::int64_t>("line");
    event.col = reader.optional<std::int64_t>("col");
}

Json toJson(const FileChangedEvent& event)
{
    return ObjectWriter()
        .set("file", event.file)
        .set("action", event.action)
        .set("traceId", event.traceId)
        .set("message", event.message)
        .set("line", event.line)
        .set("col", event.col)
        .take();
}

void fromJson(const Json& json, FileConflictEvent& event)
{
    event.file = ObjectReader(json).required<std::string>("file");
}

Json toJson(const FileConflictEvent& event)
{
    return ObjectWriter().set("file", event.file).take();
}

void fromJson(const Json& json, IndexUpdatedEvent& event)
{
    ObjectReader reader(json);
    event.file = reader.required<std::string>("file");
    event.traceId = reader.optional<std::string>("traceId");
}

Json toJson(const IndexUpdatedEvent& event)
{
    return ObjectWriter().set("file", event.file).set("traceId", event.traceId).take();
}

void fromJson(const Json& json, RouteRecoveredEvent& event)
{
    ObjectReader reader(json);
    event.path = reader.required<std::string>("path");
}

Json toJson(const RouteRecoveredEvent& event)
{
    return ObjectWriter().set("path", event.path).take();
}

} // namespace plivar
