/*
 * Answers questions about running processes by reading /proc afresh on each call. Finding who
 * listens on a port is a join on socket inodes: the TCP tables map inodes to the wanted ports,
 * then the descriptor links of each process of this user are matched against that map. The other
 * queries parse a single entry of one process, two of them sharing the NUL splitter and two the
 * stat parser. Processes may end between any two reads, so a failed read is an ordinary outcome
 * and gives an empty answer.
 */
#include "Plivar/Engine/ProcessTable.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

namespace plivar {

namespace {

// The state column is hexadecimal: 0A is 10, TCP_LISTEN.
constexpr const char* listenState = "0A";

// Socket inode → port, for the listening sockets on `ports` in one of the
// /proc/net/tcp tables.
void collectListeningSockets(const char* table, const std::set<int>& ports, std::unordered_map<unsigned long, int>& sockets)
{
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // header
    while (std::getline(file, line)) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        std::istringstream fields(line);
        // The queue and timer columns are pairs joined by a colon, so each reads as one field and
        // the inode comes out tenth.
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (state != listenState)
            continue;
        // Both halves of the address are hexadecimal, with the port after the last colon:
        // "0100007F:0BB8" gives 0x0BB8, port 3000.
        const auto colon = local.rfind(':');
        if (colon == std::string::npos)
            continue;
        char* end = nullptr;
        const long port = std::strtol(local.c_str() + colon + 1, &end, 16);
        if (*end != '\0' || !ports.count(static_cast<int>(port)))
            continue;
        const unsigned long node = std::strtoul(inode.c_str(), &end, 10);
        // Inode 0 means no socket file is attached, so no descriptor link could ever match it.
        if (*end != '\0' || node == 0)
            continue;
        sockets.emplace(node, static_cast<int>(port));
    }
}

bool isProcessIdName(const char* name)
{
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// Whether the process runs as this user (its real user id, from
// /proc/PID/status; the owner of /proc/PID is root for a process that made
// itself undumpable, whoever it is).
bool runsAsThisUser(const char* pid)
{
    std::ifstream status(std::string("/proc/") + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Uid:")) {
            // The line lists the real, effective, saved and file-system ids in that order, so the
            // first number is the real one. A process that ended meanwhile yields no lines and
            // counts as not ours.
            std::istringstream ids(line.substr(4));
            long real = -1;
            return ids >> real && real == static_cast<long>(::getuid());
        }
    }
    return false;
}

} // namespace

std::vector<pid_t> allProcessIDs()
{
    std::vector<pid_t> ids;
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return ids;
    while (const dirent* process = ::readdir(processes)) {
        // /proc also holds entries such as "self" and "meminfo"; the name test runs first so that
        // a status file is opened only for numeric names.
        if (isProcessIdName(process->d_name) && runsAsThisUser(process->d_name))
            ids.push_back(static_cast<pid_t>(std::atol(process->d_name)));
    }
    ::closedir(processes);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::map<int, std::vector<pid_t>> listeningProcessIDs(const std::vector<int>& ports)
{
    std::map<int, std::vector<pid_t>> result;
    const std::set<int> wanted(ports.begin(), ports.end());
    std::unordered_map<unsigned long, int> sockets;
    collectListeningSockets("/proc/net/tcp", wanted, sockets);
    collectListeningSockets("/proc/net/tcp6", wanted, sockets);
    // With no listener found, this spares walking the descriptors of every process.
    if (sockets.empty())
        return result;

    // A process may hold one socket through several descriptors, or an IPv4 and an IPv6 socket on
    // the same port. The set names it once and keeps the ids ascending.
    std::map<int, std::set<pid_t>> holders;
    for (const pid_t pid : allProcessIDs()) {
        const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
        DIR* descriptors = ::opendir(fdFolder.c_str());
        if (!descriptors)
            continue;  // gone, or not ours to inspect
        while (const dirent* descriptor = ::readdir(descriptors)) {
            if (descriptor->d_name[0] == '.')
                continue;
            char target[64];
            const std::string link = fdFolder + "/" + descriptor->d_name;
            // readlink() adds no terminating NUL, so one byte is kept free for it.
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            if (length <= 0)
                continue;
            target[length] = '\0';
            unsigned long node = 0;
            // A socket's link reads like "socket:[48213]"; files, pipes and other descriptors fail
            // this match.
            if (std::sscanf(target, "socket:[%lu]", &node) != 1)
                continue;
            const auto found = sockets.find(node);
            if (found != sockets.end())
                holders[found->second].insert(pid);
        }
        ::closedir(descriptors);
    }
    // A port nobody was found for gets no key at all, not an empty list.
    for (const auto& [port, ids] : holders)
        result[port] = std::vector<pid_t>(ids.begin(), ids.end());
    return result;
}

namespace {

// A /proc file of the process split at NUL bytes (cmdline, environ).
std::optional<std::vector<std::string>> nulSeparated(pid_t pid, const char* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    // A kernel thread or a zombie opens fine but has an empty cmdline, so emptiness is treated
    // like an unreadable file.
    if (text.empty())
        return std::nullopt;
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        // Each item normally ends in NUL, so the loop stops after the last one without adding an
        // empty item, while empty items in between are kept: "node\0\0-v\0" gives "node", "" and
        // "-v". A last item lacking its NUL runs to the end of the text.
        auto end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

} // namespace

std::optional<std::vector<std::string>> processArguments(pid_t pid)
{
    return nulSeparated(pid, "cmdline");
}

namespace {

// The parent and group ids from /proc/PID/stat.
std::optional<std::pair<pid_t, pid_t>> parentAndGroup(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return std::nullopt;
    // "pid (comm) state ppid pgrp …"; comm may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // From "812 (a) b) S 790 812" this leaves " S 790 812": state S, parent 790, group 812.
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    long group = 0;
    if (!(fields >> state >> parent >> group) || parent < 0)
        return std::nullopt;
    return std::pair {static_cast<pid_t>(parent), static_cast<pid_t>(group)};
}

} // namespace

std::optional<pid_t> processGroupID(pid_t pid)
{
    const auto ids = parentAndGroup(pid);
    // Group 0 is not handed out, since kill() would take it as the caller's own group. A parent of
    // 0 is a valid answer below.
    if (!ids || ids->second <= 0)
        return std::nullopt;
    return ids->second;
}

std::optional<pid_t> parentProcessID(pid_t pid)
{
    const auto ids = parentAndGroup(pid);
    return ids ? std::optional(ids->first) : std::nullopt;
}

std::optional<std::string> processWorkingDirectory(pid_t pid)
{
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
    if (error)
        return std::nullopt;
    return target.string();
}

std::optional<std::string> processEnvironmentValue(pid_t pid, std::string_view name)
{
    const auto environment = nulSeparated(pid, "environ");
    if (!environment)
        return std::nullopt;
    for (const auto& entry : *environment) {
        // The size test keeps the index in range, and requiring '=' right after the name stops
        // "PORT" from matching "PORTABLE=1". The first matching entry wins.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace plivar
