/*
 * Builds and tests paths and gathers the folders in which tools are looked for. Folder lists and
 * the data folder come from the environment map passed in, not from this process's own
 * environment, whereas the file tests ask the real file system on each call. A failed stat() or
 * opendir() reads as absent or empty, so callers cannot tell a missing path from an unreachable
 * one.
 */
#include "Plivar/Engine/ToolLocations.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

namespace plivar {

std::string joinPath(std::string_view folder, std::string_view relative)
{
    // The root "/" is stripped to nothing here and gets its slash back below, so "/" and "node"
    // give "/node". An empty folder gives the same result.
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    std::string joined(folder);
    joined += '/';
    joined += relative;
    return joined;
}

std::string parentPath(std::string_view path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // Cutting at position 0 would give an empty text, which stands for a bare name without a
    // folder.
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    // The file type has to be tested as well, because access() grants X_OK on a folder that may be
    // searched.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool pathExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> visibleDirectoryEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return names;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.')
            continue;
        names.emplace_back(name);
    }
    ::closedir(directory);
    return names;
}

namespace {

std::vector<std::string> folderListEntries(const Environment& environment, const std::string& name)
{
    std::vector<std::string> entries;
    const auto path = environmentValue(environment, name);
    if (!path)
        return entries;
    std::size_t start = 0;
    // An empty list still makes one pass, as does the empty piece after a trailing colon; both are
    // dropped below. "/a::/b:" gives "/a" and "/b".
    while (start <= path->size()) {
        auto end = path->find(':', start);
        if (end == std::string::npos)
            end = path->size();
        auto entry = trimWhitespaceAndNewlines(std::string_view(*path).substr(start, end - start));
        if (!entry.empty())
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

} // namespace

std::vector<std::string> searchPathEntries(const Environment& environment)
{
    return folderListEntries(environment, "PATH");
}

std::vector<std::string> systemToolFolders(const Environment& environment, std::vector<std::string> defaults)
{
    if (environmentValue(environment, "PLIVAR_SYSTEM_TOOL_FOLDERS"))
        return folderListEntries(environment, "PLIVAR_SYSTEM_TOOL_FOLDERS");
    return defaults;
}

std::optional<std::string> userDataFolder(const Environment& environment)
{
    // A relative value is passed over and the next rule tried. front() needs a non-empty text, so
    // both tests rely on trimmedEnvironmentValue() giving nothing instead of an empty one.
    if (auto dataHome = trimmedEnvironmentValue(environment, "XDG_DATA_HOME"); dataHome && dataHome->front() == '/')
        return dataHome;
    if (auto home = trimmedEnvironmentValue(environment, "HOME"); home && home->front() == '/')
        return joinPath(*home, ".local/share");
    return std::nullopt;
}

std::vector<std::string> uniquePaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (const auto& path : paths) {
        // insert() reports true only for a path not seen before, so "/a", "/b", "/a" gives "/a",
        // "/b". Paths are compared as text: "/a" and "/a/" both stay.
        if (!path.empty() && seen.insert(path).second)
            unique.push_back(path);
    }
    return unique;
}

} // namespace plivar
