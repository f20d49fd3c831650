/*
 * Splits the log text at newlines and decodes the pieces into events in the order written, with a
 * second overload that then drops other categories.
 */
#pragma once
// Reads back what a test's own diagnostic logger wrote.

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace plivar::test_support {

inline std::vector<ChaosDiagnosticEvent> recordedEvents(const std::string& logPath)
{
    std::vector<ChaosDiagnosticEvent> events;
    const std::string text = readTextFileIfPresent(logPath).value_or("");
    std::size_t start = 0;
    // Text after the last newline is not decoded, and a missing log file reads as empty text, so
    // both add no events.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        events.push_back(decodeJsonText<ChaosDiagnosticEvent>(text.substr(start, end - start)));
    return events;
}

inline std::vector<ChaosDiagnosticEvent> recordedEvents(const std::string& logPath, const std::string& category)
{
    auto events = recordedEvents(logPath);
    std::erase_if(events, [&](const ChaosDiagnosticEvent& event) { return event.category != category; });
    return events;
}

} // namespace plivar::test_support
