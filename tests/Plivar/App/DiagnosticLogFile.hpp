#pragma once
// The root object writes to the process-wide diagnostic log, which is on only
// when its variable is set before the log is first used; a unit binary that
// includes this header logs to a file of its own, removed when its tests end.

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Json.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace plivar::app_state_test {

class DiagnosticLogFile : public ::testing::Environment {
public:
    // Only names the file: listing the tests (CTest does so at every run)
    // runs no environment, so a directory made here would never be removed.
    static const std::string& path()
    {
        static const std::string file = [] {
            if (const char* configured = g_getenv("PLIVAR_UI_TEST_APP_LOG"); configured && *configured)
                return std::string(configured);
            ownDirectory() = (std::filesystem::temp_directory_path()
                / ("plivar-app-unit-" + std::to_string(getpid()) + "-" + std::to_string(g_random_int())))
                                 .string();
            const std::string result = ownDirectory() + "/app.log";
            g_setenv("PLIVAR_UI_TEST_APP_LOG", result.c_str(), TRUE);
            return result;
        }();
        return file;
    }

    void SetUp() override
    {
        if (!ownDirectory().empty())
            std::filesystem::create_directories(ownDirectory());
    }

    void TearDown() override
    {
        if (!ownDirectory().empty())
            std::filesystem::remove_all(ownDirectory());
    }

private:
    static std::string& ownDirectory()
    {
        static std::string directory;
        return directory;
    }
};

// Registered once per binary, before any test (and so any log use) runs.
[[maybe_unused]] inline const auto* const diagnosticLogFile = [] {
    DiagnosticLogFile::path();
    return ::testing::AddGlobalTestEnvironment(new DiagnosticLogFile);
}();

inline std::string diagnosticLogText()
{
    return readTextFileIfPresent(DiagnosticLogFile::path()).value_or("");
}

// Every event logged so far, oldest first.
inline std::vector<ChaosDiagnosticEvent> diagnosticEvents()
{
    std::vector<ChaosDiagnosticEvent> events;
    const auto text = diagnosticLogText();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        events.push_back(decodeJsonText<ChaosDiagnosticEvent>(text.substr(start, end - start)));
    return events;
}

} // namespace plivar::app_state_test
