#pragma once
// The built application (`plivar`) run whole as a child process, for the
// tests of its entry: start it with chosen variables, read its diagnostic
// log, signal it and wait for its exit status.

#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace plivar::app_process {

// Where the build put the executable.
inline std::string executablePath()
{
    return PLIVAR_EXECUTABLE;
}

// The environment an application under test starts with: `inherited` (a
// NULL-terminated list) less its PLIVAR_ variables, plus `variables`. The
// engines' port range stays: the test run widened it for every engine it
// starts at once, and with the ten default ports, two test runs side by side
// leave an engine without a port.
inline std::vector<std::string> applicationEnvironment(const char* const* inherited,
                                                       const std::map<std::string, std::string>& variables)
{
    constexpr std::string_view kPortRange = "PLIVAR_ENGINE_PORT_RANGE=";
    std::vector<std::string> environment;
    for (const char* const* entry = inherited; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("PLIVAR_") || text.starts_with(kPortRange))
            environment.emplace_back(text);
    }
    for (const auto& [name, value] : variables)
        environment.push_back(name + "=" + value);
    return environment;
}

class PlivarAppProcess {
public:
    // Starts the executable with `arguments` and this process's environment
    // as `applicationEnvironment` gives it; its output goes to `outputPath`.
    PlivarAppProcess(const std::map<std::string, std::string>& variables, const std::string& outputPath,
                     std::vector<std::string> arguments = {})
    {
        auto environment = applicationEnvironment(environ, variables);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        arguments.insert(arguments.begin(), executablePath());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // Only async-signal-safe calls between fork and exec.
        pid_ = fork();
        if (pid_ == 0) {
            const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (output >= 0) {
                dup2(output, STDOUT_FILENO);
                dup2(output, STDERR_FILENO);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    ~PlivarAppProcess()
    {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    PlivarAppProcess(const PlivarAppProcess&) = delete;
    PlivarAppProcess& operator=(const PlivarAppProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    bool running()
    {
        poll();
        return started() && !status_;
    }

    void signal(int number)
    {
        if (running())
            kill(pid_, number);
    }

    // The exit code once the process has ended normally (-1 for a death by
    // signal); none while it still runs after `limit` (a hang guard).
    std::optional<int> waitForExit(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!status_)
            return std::nullopt;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

private:
    void poll()
    {
        if (!started() || status_)
            return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The events of a diagnostic log written so far, in order; lines that do
// not decode (a line being written) are left out.
inline std::vector<ChaosDiagnosticEvent> readLog(const std::string& path)
{
    std::vector<ChaosDiagnosticEvent> events;
    const auto text = readTextFileIfPresent(path);
    if (!text)
        return events;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        try {
            events.push_back(decodeJsonText<ChaosDiagnosticEvent>(line));
        } catch (const std::exception&) {
        }
    }
    return events;
}

inline bool logHas(const std::vector<ChaosDiagnosticEvent>& events, const std::string& category)
{
    for (const auto& event : events)
        if (event.category == category)
            return true;
    return false;
}

// Waits until `done` holds for the log, or the process ended, or `limit`
// passed (a hang guard); returns the log as last read.
inline std::vector<ChaosDiagnosticEvent> waitForLog(
    PlivarAppProcess& process, const std::string& path,
    const std::function<bool(const std::vector<ChaosDiagnosticEvent>&)>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto events = readLog(path);
        if (done(events) || !process.running() || std::chrono::steady_clock::now() > deadline)
            return events;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace plivar::app_process
