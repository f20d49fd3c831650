#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace plivar {

namespace {

constexpr const char* kLogVariable = "PLIVAR_UI_TEST_APP_LOG";

// Writes all of `bytes`, retrying after interruptions and short writes.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

void fromJson(const Json& json, ChaosDiagnosticEvent& value)
{
    const ObjectReader reader(json);
    value.timestamp = reader.required<std::string>("timestamp");
    value.source = reader.required<std::string>("source");
    value.category = reader.required<std::string>("category");
    value.message = reader.required<std::string>("message");
    value.metadata = reader.required<std::map<std::string, std::string>>("metadata");
}

Json toJson(const ChaosDiagnosticEvent& value)
{
    return ObjectWriter()
        .set("timestamp", value.timestamp)
        .set("source", value.source)
        .set("category", value.category)
        .set("message", value.message)
        .set("metadata", value.metadata)
        .take();
}

ChaosDiagnosticsLogger& ChaosDiagnosticsLogger::shared()
{
    static ChaosDiagnosticsLogger logger(processEnvironment());
    return logger;
}

ChaosDiagnosticsLogger::ChaosDiagnosticsLogger(const Environment& environment)
{
    const auto configured = trimmedEnvironmentValue(environment, kLogVariable);
    if (!configured)
        return;

    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(*configured, error);
    if (error)
        path = *configured;
    fileURL_ = path.string();

    std::filesystem::create_directories(path.parent_path(), error);
    // O_EXCL leaves an existing file (or anything else at the path) untouched.
    const int descriptor = ::open(fileURL_->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0)
        ::close(descriptor);
}

void ChaosDiagnosticsLogger::record(std::string_view category, std::string_view message, const Metadata& metadata,
    std::string_view source)
{
    if (!fileURL_)
        return;

    ChaosDiagnosticEvent event;
    for (const auto& [key, entry] : metadata) {
        if (entry)
            event.metadata.emplace(key, *entry);
    }
    event.timestamp = formatTimestamp(std::chrono::system_clock::now());
    event.source = source;
    event.category = category;
    event.message = message;

    std::string line;
    try {
        // Json keeps object keys sorted. Bytes that are not UTF-8 (a path
        // from the file system, say) become U+FFFD rather than losing the line.
        line = toJson(event).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return;
    }
    // The line feed goes out in the same write as the JSON: in append mode a
    // single write lands whole at the end of the file, so lines from other
    // writers can neither interleave with it nor overwrite it.
    line += '\n';

    const std::lock_guard guard(lock_);
    // No O_CREAT: a log file deleted while we run stays deleted.
    const int descriptor = ::open(fileURL_->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0)
        return;
    writeAll(descriptor, line);
    ::close(descriptor);
}

std::string ChaosDiagnosticsLogger::formatTimestamp(std::chrono::system_clock::time_point time,
    TimestampPrecision precision)
{
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const auto seconds = floor<std::chrono::seconds>(time.time_since_epoch()).count();
    const auto fraction = milliseconds - seconds * 1000;
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&whole, &parts);
    char buffer[64];
    if (precision == TimestampPrecision::seconds) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
            parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(fraction));
    return buffer;
}

} // namespace plivar
