/*
 * Prepares a copy of the fixture project and inspects, through /proc, the processes that a run on
 * it starts. The process functions share one parser for /proc/<pid>/stat; a process can end
 * between being listed and being read, so a missing or short file is an ordinary result and not an
 * error. processesLeftIn repeats the scan of processesWorkingIn until it comes back empty or time
 * runs out, while describeProcessTree samples a tree twice to tell busy processes from waiting
 * ones.
 */
#include "Fakes/FixtureWorkspace.hpp"

#include <glib.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

struct ProcessStat {
    pid_t parent = 0;
    std::string name;
    char state = '?';
    unsigned long long ticks = 0; // user + system
};

// The name stands in parentheses and may itself contain spaces or parentheses, so it is taken from
// the first '(' to the last ')'. For "42 (a) b) S 7 ..." the name is "a) b", and two characters
// past the last ')' the state "S" begins.
std::optional<ProcessStat> processStat(pid_t pid)
{
    const auto stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
        return std::nullopt;
    ProcessStat result;
    result.name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    std::string skip;
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> result.state >> result.parent;
    // Skips the nine fields from pgrp to cmajflt, which leaves the stream at utime.
    for (int field = 0; field < 9; ++field)
        fields >> skip;
    if (!(fields >> user >> system))
        return std::nullopt;
    result.ticks = user + system;
    return result;
}

// A process whose stat can't be read counts as dead. A zombie has ended too, but keeps its /proc
// entry until its parent reaps it.
bool isDeadOrZombie(pid_t pid)
{
    const auto stat = processStat(pid);
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

// One pass over /proc groups processes by parent; the result then serves as its own queue, growing
// while it is walked, so parents come before their children. The walk goes by index because
// push_back may move the elements. `root` is listed even when it has no /proc entry.
std::vector<pid_t> processTree(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* proc = ::opendir("/proc");
    while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        // atoi gives 0 for entries that aren't processes, such as "self".
        if (pid <= 0)
            continue;
        if (const auto stat = processStat(pid))
            children[stat->parent].push_back(pid);
    }
    if (proc)
        ::closedir(proc);
    std::vector<pid_t> tree { root };
    for (std::size_t next = 0; next < tree.size(); ++next) {
        for (const pid_t child : children[tree[next]])
            tree.push_back(child);
    }
    return tree;
}

// Returns standard output followed by standard error, whatever the exit status, or an empty string
// when the program can't be started. `argv` points into `arguments`, which therefore has to stay
// unchanged until the spawn returns.
std::string commandOutput(std::vector<std::string> arguments)
{
    std::vector<gchar*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* output = nullptr;
    gchar* errors = nullptr;
    std::string text;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, &errors,
            nullptr, nullptr))
        text = std::string(output ? output : "") + (errors ? errors : "");
    g_free(output);
    g_free(errors);
    return text;
}

} // namespace

std::string describeProcessTree(pid_t root, const std::vector<std::string>& backtraced)
{
    const auto tree = processTree(root);
    std::map<pid_t, ProcessStat> before;
    for (const pid_t pid : tree) {
        if (const auto stat = processStat(pid))
            before[pid] = *stat;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    std::ostringstream text;
    text << "Processes of the run (state, processor use over one second):\n";
    std::vector<pid_t> traced;
    for (const auto& [pid, first] : before) {
        const auto second = processStat(pid);
        if (!second) {
            text << "  " << pid << " " << first.name << ": ended\n";
            continue;
        }
        // Ticks are summed over the threads of a process: 50 ticks at 100 per second print as 50%,
        // and two busy threads can come near 200%.
        const auto used = static_cast<double>(second->ticks - first.ticks) / static_cast<double>(ticksPerSecond);
        text << "  " << pid << " " << second->name << " (parent " << second->parent << "): state " << second->state
             << ", " << static_cast<int>(used * 100) << "% of a core\n";
        for (const auto& name : backtraced) {
            if (second->name.find(name) != std::string::npos) {
                traced.push_back(pid);
                // One matching name is enough; going on could list the same process twice.
                break;
            }
        }
    }
    gchar* gdb = g_find_program_in_path("gdb");
    if (!gdb) {
        text << "(gdb is not installed: no backtraces)\n";
        return text.str();
    }
    for (const pid_t pid : traced) {
        text << "Threads of " << pid << ":\n"
             << commandOutput({ gdb, "-batch", "-nx", "-p", std::to_string(pid), "-ex", "thread apply all bt 30" });
    }
    g_free(gdb);
    return text.str();
}

bool fixtureWorkspaceInstalled()
{
    return fs::exists(fixture + "/node_modules/next/package.json");
}

bool copyFixtureWorkspace(const std::string& destination)
{
    // `destination` has to exist already. Errors while copying these entries are thrown as
    // filesystem exceptions; the return value speaks only for node_modules.
    for (const auto& entry : fs::directory_iterator(fixture)) {
        const auto name = entry.path().filename().string();
        if (name == "node_modules" || name == ".next" || name == ".plivar" || name == ".git")
            continue;
        fs::copy(entry.path(), fs::path(destination) / name,
            fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    const std::string modules = fixture + "/node_modules";
    const std::string target = destination + "/node_modules";
    // The first mode makes hard links, the second copies the contents.
    for (const char* mode : { "-al", "-a" }) {
        // Clears what a failed first attempt left behind. With `target` still there, cp would put
        // the tree inside it, as node_modules/node_modules.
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
        // readlink writes no terminating null, so the length it returns bounds the string. When
        // the link can't be read the directory stays empty, and only the command line can match.
        const std::string directory = length > 0 ? std::string(cwd, static_cast<std::size_t>(length)) : "";
        std::string commandLine = readProcFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (auto& character : commandLine) {
            // The arguments in cmdline are separated by null characters; spaces make them readable
            // as one line.
            if (character == '\0')
                character = ' ';
        }
        // The added slash keeps a sibling out: for "/tmp/a", the directory "/tmp/a/src" matches
        // but "/tmp/ab" does not.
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
        // Tested after the scan, so even a zero `limit` gets one full look.
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Steps back one newline per line wanted, not counting a final one. For "a\nb\nc\n" and 2, `start`
// goes from 5 to 3 to 1, and the text from index 2 on, "b\nc\n", is returned.
std::string lastLines(const std::string& text, std::size_t count)
{
    std::size_t start = text.size() - (text.ends_with('\n') ? 1 : 0);
    for (std::size_t seen = 0; seen < count; ++seen) {
        // At 0, `start - 1` would wrap round and search from the end again.
        const auto previous = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
        if (previous == std::string::npos)
            return text;
        start = previous;
    }
    return text.substr(start + 1);
}

} // namespace plivar::testing_support
