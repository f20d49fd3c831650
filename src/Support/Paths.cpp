/*
 * Cleans up paths as text and finds where a path really leads on disk. The standardizing functions
 * do not look at the files named, so these need not exist and symlinks are not followed;
 * resolvedWithinRoot asks the file system as it walks and yields a path only if it ends inside the
 * root. The resource lookup starts from the running executable and tries the share directories
 * near it. Failure to resolve or find something comes back as nullopt.
 */
#include "Support/Paths.hpp"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace plivar {

namespace {

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return g_get_home_dir();
}

// The views point into the caller's text, which must outlive them. Empty pieces are dropped, so
// "/a//b/" gives "a" and "b".
std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> realPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string parentOf(const std::string& absolute)
{
    const auto slash = absolute.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : absolute.substr(0, slash);
}

// The directory must not be empty, because its last character is read; "/" keeps its single slash.
std::string child(const std::string& directory, std::string_view name)
{
    std::string result = directory;
    if (result.back() != '/')
        result += '/';
    result += name;
    return result;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string standardizePath(const std::string& input)
{
    if (input.empty())
        return {};
    std::string path = input;
    // Only "~" alone or before a slash expands; "~name" stays an ordinary file name.
    if (path[0] == '~' && (path.size() == 1 || path[1] == '/'))
        path = homeDirectory() + path.substr(1);

    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> kept;
    for (std::string_view part : components(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // A ".." removes the last kept name. With none left it vanishes in an absolute path
            // but stays in a relative one: "/../a" gives "/a", "a/../../b" gives "../b".
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            result += '/';
        result += kept[i];
    }
    return result.empty() ? "." : result;
}

std::string standardizedProjectRelativePath(const std::string& path, const std::optional<std::string>& projectDir)
{
    if (path.empty())
        return path;
    if (path.front() != '/') {
        // The "./" keeps a leading "~" a file name instead of a home directory.
        return standardizePath("./" + path);
    }
    const auto absolute = standardizePath(path);
    if (!projectDir || projectDir->empty())
        return absolute;
    const auto root = standardizePath(*projectDir);
    if (absolute == root)
        return ".";
    // The added slash stops a root of "/work/app" from matching "/work/app2/x"; a root of "/"
    // already ends in one.
    const auto prefix = root == "/" ? root : root + "/";
    if (absolute.starts_with(prefix))
        return absolute.substr(prefix.size());
    return absolute;
}

std::optional<std::string> resolvedWithinRoot(const std::string& root, const std::string& relative)
{
    const auto realRoot = realPath(root);
    if (!realRoot)
        return std::nullopt;

    // Walk one component at a time so that ".." applies to the real parent
    // of a symlinked directory, as the kernel does. `current` never contains
    // a symlink; components past the first missing one are lexical.
    std::string current = !relative.empty() && relative[0] == '/' ? "/" : *realRoot;
    // Counts the trailing components of `current` that do not exist. For "new/../link" with no
    // "new", it rises to 1, ".." brings it back to 0, and "link" is looked up on disk again, so a
    // symlink there is still followed.
    int missingDepth = 0;
    for (std::string_view part : components(relative)) {
        if (part == ".")
            continue;
        if (part == "..") {
            current = parentOf(current);
            if (missingDepth > 0)
                --missingDepth;
            continue;
        }
        const std::string candidate = child(current, part);
        if (missingDepth > 0) {
            current = candidate;
            ++missingDepth;
            continue;
        }
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) {
            // A missing name, or a parent that is not a directory, still yields a path, so files
            // yet to be created resolve; other errors, such as denied permission, give up.
            if (errno != ENOENT && errno != ENOTDIR)
                return std::nullopt;
            current = candidate;
            missingDepth = 1;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            // A dangling link would let a later create land wherever it points.
            auto target = realPath(candidate);
            if (!target)
                return std::nullopt;
            current = *target;
        } else {
            current = candidate;
        }
    }

    // Tested only at the end, so a path may leave the root midway and come back. A root of "/"
    // needs its own case, because adding a slash would make the prefix "//".
    const bool inside = current == *realRoot || *realRoot == "/" || current.starts_with(*realRoot + "/");
    if (!inside)
        return std::nullopt;
    return current;
}

std::optional<std::string> executablePath()
{
    gchar* target = g_file_read_link("/proc/self/exe", nullptr);
    if (!target)
        return std::nullopt;
    std::string result(target);
    g_free(target);
    return result;
}

std::optional<std::string> findResourcesDirectory(const std::string& executable)
{
    if (executable.empty())
        return std::nullopt;
    const std::string binDirectory = parentOf(standardizePath(executable));
    // For /usr/bin/plivar these are /usr/bin/share/plivar and then /usr/share/plivar; the first
    // that is a directory wins.
    const std::string candidates[] = {binDirectory + "/share/plivar", binDirectory + "/../share/plivar"};
    for (const auto& candidate : candidates) {
        if (isDirectory(candidate))
            return standardizePath(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> resourcesDirectory()
{
    return findResourcesDirectory(executablePath().value_or(""));
}

} // namespace plivar
