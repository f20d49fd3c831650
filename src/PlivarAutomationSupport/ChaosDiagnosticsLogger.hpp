#pragma once
// The process-wide diagnostic log that automated UI tests and profiling runs
// read from outside (this header holds `ChaosDiagnosticsLogger` and the line
// record `ChaosDiagnosticEvent`).
//
// The log is on only when `PLIVAR_UI_TEST_APP_LOG` names a file (trimmed;
// blank means off), decided once when the shared logger is created. Creation
// makes the parent folders and an empty file when none exists; an existing
// file is kept, so successive runs accumulate. Each `record` appends one line:
// the event as compact JSON with the keys of every object in ascending order,
// then one line feed, e.g.
//   {"category":"app.engine.ready","message":"Engine ready","metadata":{"port":"24242"},"source":"app","timestamp":"2025-03-14T09:26:53.589Z"}
// The line goes to the file in a single append-mode write while the call
// runs, so a reader sees it as soon as `record` returns and lines from
// concurrent writers never interleave. Logging never fails its caller: an
// unusable path or a deleted file silently loses lines, and the file is never
// recreated after creation.

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Json.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct ChaosDiagnosticEvent {
    // UTC with milliseconds: 2025-03-14T09:26:53.589Z.
    std::string timestamp;
    // Who recorded the event; "app" throughout the application.
    std::string source;
    // Dotted lower-case path with hyphens: "app.configured-launch.started".
    std::string category;
    std::string message;
    std::map<std::string, std::string> metadata;

    bool operator==(const ChaosDiagnosticEvent&) const = default;
};

// All five keys are required; every metadata value must be a string.
void fromJson(const Json& json, ChaosDiagnosticEvent& value);
Json toJson(const ChaosDiagnosticEvent& value);

class ChaosDiagnosticsLogger {
public:
    // Entries without a value are left out of the line.
    using Metadata = std::map<std::string, std::optional<std::string>>;

    // The process-wide logger, created from the process environment on first
    // use (thread-safe).
    static ChaosDiagnosticsLogger& shared();

    // The application uses `shared()`; tests build their own from a map.
    explicit ChaosDiagnosticsLogger(const Environment& environment);

    ChaosDiagnosticsLogger(const ChaosDiagnosticsLogger&) = delete;
    ChaosDiagnosticsLogger& operator=(const ChaosDiagnosticsLogger&) = delete;

    // Appends one event. With logging off this only checks `fileURL()`.
    void record(std::string_view category, std::string_view message, const Metadata& metadata = {},
        std::string_view source = "app");

    // The absolute path of the log file; none when logging is off.
    const std::optional<std::string>& fileURL() const { return fileURL_; }

    enum class TimestampPrecision {
        milliseconds, // 2025-03-14T09:26:53.589Z, the form of a line
        seconds,      // 2025-03-14T09:26:53Z
    };

    // A time in UTC, ISO-8601.
    static std::string formatTimestamp(std::chrono::system_clock::time_point time,
        TimestampPrecision precision = TimestampPrecision::milliseconds);

private:
    std::optional<std::string> fileURL_;
    std::mutex lock_;
};

} // namespace plivar
