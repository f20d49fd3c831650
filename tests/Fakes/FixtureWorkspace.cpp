#include "Fakes/FixtureWorkspace.hpp"

#include <glib.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace plivar::testing_support {

namespace fs = std::filesystem;

namespace {

const std::string fixture = PLIVAR_FIXTURE_WORKSPACE;

std::string readProcFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

bool isDeadOrZombie(pid_t pid)
{
    const auto stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

} // namespace

bool fixtureWorkspaceInstalled()
{
    return fs::exists(fixture + "/node_modules/next/package.json");
}

bool copyFixtureWorkspace(const std::string& destination)
{
    for (const auto& entry : fs::directory_iterator(fixture)) {
        const auto name = entry.path().filename().string();
        if (name == "node_modules" || name == ".next" || name == ".plivar" || name == ".git")
            continue;
        fs::copy(entry.path(), fs::path(destination) / name,
            fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    const std::string modules = fixture + "/node_modules";
    const std::string target = destination + "/node_modules";
    for (const char* mode : { "-al", "-a" }) {
        fs::remove_all(target);
        gchar* argv[] = { const_cast<gchar*>("cp"), const_cast<gchar*>(mode), const_cast<gchar*>(modules.c_str()),
            const_cast<gchar*>(target.c_str()), nullptr };
        gint status = 0;
        if (g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                nullptr)
            && g_spawn_check_wait_status(status, nullptr))
            return true;
    }
    return false;
}

std::vector<LiveProcess> processesWorkingIn(const std::string& folder)
{
    std::vector<LiveProcess> found;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || pid == ::getpid() || isDeadOrZombie(pid))
            continue;
        char cwd[4096];
        const std::string cwdLink = "/proc/" + std::to_string(pid) + "/cwd";
        const ssize_t length = ::readlink(cwdLink.c_str(), cwd, sizeof cwd - 1);
        const std::string directory = length > 0 ? std::string(cwd, static_cast<std::size_t>(length)) : "";
        std::string commandLine = readProcFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (auto& character : commandLine) {
            if (character == '\0')
                character = ' ';
        }
        if (directory == folder || directory.starts_with(folder + "/") || commandLine.find(folder) != std::string::npos)
            found.push_back({ pid, commandLine });
    }
    if (proc)
        ::closedir(proc);
    return found;
}

std::vector<LiveProcess> processesLeftIn(const std::string& folder, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        auto left = processesWorkingIn(folder);
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace plivar::testing_support
