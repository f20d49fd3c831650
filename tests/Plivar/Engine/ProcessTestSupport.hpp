#pragma once

// Small helpers for tests that build file trees and run fake programs.

#include "Support/Async.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace plivar::processtest {

inline void writeFile(const std::string& path, const std::string& contents, mode_t mode = 0644)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << contents;
    }
    ::chmod(path.c_str(), mode);
}

// A /bin/sh script with the given body, executable.
inline void writeShellScript(const std::string& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body, 0755);
}

inline std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Waits (in real time, bounded) for `condition`; false when it never held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs the main loop's ready work until `condition` holds, also when what it
// waits for (a file another process writes) wakes no event source. Manual
// time does not move. False when it never held.
inline bool pumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return eventually(
        [&] {
            runPendingEvents();
            return condition();
        },
        limit);
}

// True when the process no longer runs: gone, or a zombie awaiting its
// parent (a killed grandchild may linger as one in a container).
inline bool isDeadOrZombie(pid_t pid)
{
    const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    const auto close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z'
        || (*stat)[close + 2] == 'X';
}

// A child started by the test itself (not reaped by GLib).
struct SpawnedProcess {
    pid_t pid = 0;
    bool reaped = false;
    int status = 0;

    // Collects it when it has ended; true when it has.
    bool poll()
    {
        if (reaped)
            return true;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid)
            reaped = true;
        return reaped;
    }

    bool endsWithin(std::chrono::milliseconds limit) { return eventually([this] { return poll(); }, limit); }

    void kill()
    {
        if (!poll()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            reaped = true;
        }
    }
};

inline SpawnedProcess spawnProcess(const std::vector<std::string>& arguments, const std::string& workingDirectory = {})
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL);
    if (!g_spawn_async(workingDirectory.empty() ? nullptr : workingDirectory.c_str(), argv.data(), nullptr, flags,
                       nullptr, nullptr, &pid, &error)) {
        ADD_FAILURE() << "spawn failed: " << error->message;
        g_error_free(error);
        return {};
    }
    return {pid};
}

} // namespace plivar::processtest
