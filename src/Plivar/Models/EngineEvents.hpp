#pragma once
// The payload records of the engine's WebSocket events (see EngineMessage):
//   "engine:ready"   EngineReadyEvent     the development server is up
//   "engine:error"   EngineErrorEvent
//   "file:changed"   FileChangedEvent     the engine saw or made a change to a file
//   "file:conflict"  FileConflictEvent
//   "index:updated"  IndexUpdatedEvent    the element index of a file was rebuilt
//   "engine:notice"  EngineNoticeEvent    something the user should know that went well
//                                         enough (a change a crash interrupted was settled,
//                                         a Google font the page shows a fallback for, what
//                                         the dev script runs beside `next dev`)
//   "route:recovered" RouteRecoveredEvent a page the development server could not render
//                                         before (a module it imports was still being
//                                         generated) renders now
// ("hmr:update" has no record; "perf:trace" is PerfTraceEvent.)
// Each field's JSON key is its name; optional fields that are none are not
// written. These records have no equality.

#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

struct EngineReadyEvent {
    std::string devServerUrl; // what the canvas loads
    std::int64_t enginePort = 0;
};

struct EngineErrorEvent {
    std::string message;
    // "dev-server-exited": the development server ended and can be restarted.
    std::optional<std::string> kind;
    // With "dev-server-exited": the last lines of the server's log (its
    // latest run, oldest first) and the log's absolute path.
    std::optional<std::vector<std::string>> logTail;
    std::optional<std::string> logPath;
};

struct EngineNoticeEvent {
    std::string message; // one or more whole sentences, shown as they are
    // "font-fallback": the development server could not download the Google
    // fonts `fonts` (every one so far), and the page uses a fallback for them.
    // "dev-companions": the project's dev script runs more than `next dev`,
    // and the engine started only `next dev`: `scripts` names the package.json
    // scripts it did not start, `commands` the other commands, as a terminal in
    // the project folder runs them.
    // Absent: a change a crash interrupted was settled.
    std::optional<std::string> kind;
    std::optional<std::vector<std::string>> fonts;
    std::optional<std::vector<std::string>> scripts;
    std::optional<std::vector<std::string>> commands;
};

struct FileChangedEvent {
    std::string file;   // relative to the project folder
    std::string action; // free text; "syntax-error", "syntax-fixed" and "external" matter
    std::optional<std::string> traceId;
    std::optional<std::string> message; // with "syntax-error": the parser's message
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> col;
};

struct FileConflictEvent {
    std::string file;
};

struct IndexUpdatedEvent {
    std::string file;
    std::optional<std::string> traceId;
};

struct RouteRecoveredEvent {
    std::string path; // the page's path on the development server, "/" for the home page
};

void fromJson(const Json& json, EngineReadyEvent& event);
Json toJson(const EngineReadyEvent& event);
void fromJson(const Json& json, EngineErrorEvent& event);
Json toJson(const EngineErrorEvent& event);
void fromJson(const Json& json, EngineNoticeEvent& event);
Json toJson(const EngineNoticeEvent& event);
void fromJson(const Json& json, FileChangedEvent& event);
Json toJson(const FileChangedEvent& event);
void fromJson(const Json& json, FileConflictEvent& event);
Json toJson(const FileConflictEvent& event);
void fromJson(const Json& json, IndexUpdatedEvent& event);
Json toJson(const IndexUpdatedEvent& event);
void fromJson(const Json& json, RouteRecoveredEvent& event);
Json toJson(const RouteRecoveredEvent& event);

} // namespace plivar
