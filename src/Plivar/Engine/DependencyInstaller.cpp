/*
 * Works out which command installs a project's dependencies, runs it, and words the messages shown
 * when the package manager cannot be had. An install first derives the child's environment, then
 * picks an executable through the command resolution and tool lookup, launches it and waits for
 * its exit. Lookup and child share that one environment, so the tool is searched for with the same
 * variables it later runs with. The Corepack watch stands beside this path: it judges output lines
 * a caller hands to it and keeps its verdict in flags that are set but not cleared.
 */
#include "Plivar/Engine/DependencyInstaller.hpp"

#include "Plivar/Engine/ChildEnvironment.hpp"
#include "Plivar/Engine/ChildProcess.hpp"
#include "Plivar/Engine/ToolLocations.hpp"

#include "Plivar/Models/UserCharacters.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/Paths.hpp"
#include "Support/Strings.hpp"

#include <filesystem>
#include <sstream>
#include <unordered_set>

namespace plivar {

namespace {

// `install`'s name for npm without its lock file (never a manager's name).
constexpr const char* npmWithoutLockFile = "npm --no-package-lock";

// Used for pnpm and yarn once neither the manager itself nor Corepack was found.
std::string corepackMessage(const std::string& name)
{
    return "This project uses " + name + ". Install " + name + " or enable Corepack, then try again.";
}

} // namespace

// The sentence is closed here, so `reason` must come without a full stop: "pnpm-lock.yaml", "pnpm"
// and "it is not installed" give "pnpm-lock.yaml asks for pnpm, which is not available: it is not
// installed."
std::string DependencyInstaller::unavailableManagerMessage(const std::string& packageManager, const std::string& source,
                                                           const std::string& reason)
{
    const std::string asker = source.empty() ? std::string("This project") : source;
    return asker + " asks for " + packageManager + ", which is not available: " + reason + ".\n\nInstall "
        + packageManager + " on this computer and try again, or run \u201c" + packageManager
        + " install\u201d in the project folder yourself and open the project again.";
}

// The three flags are independent and stay set, so the order in which the signs arrive does not
// matter. One line of the manager's own output is enough to rule out a Corepack failure for the
// whole run.
void DependencyInstaller::CorepackFailureWatch::observe(const std::string& line)
{
    // The signs below have to be written in lowercase, since they are looked up in this lowered
    // copy. The cause further down is cut from `line` itself and so keeps its capitals.
    const auto lower = lowercased(line);
    const auto has = [&](std::string_view sign) { return lower.find(sign) != std::string::npos; };
    if (has("corepack"))
        corepack_ = true;
    // The manager's own output: whatever fails after it is not Corepack's doing.
    for (std::string_view sign : {"err_pnpm_", "progress: resolved", "lockfile is up to date", "yn0", "yarn install v"})
        if (has(sign))
            managerRan_ = true;
    // Words as broad as "proxy" or "ssl" also turn up in ordinary output, so this flag counts for
    // nothing until some line has named Corepack too.
    for (std::string_view sign :
         {"fetch failed", "enotfound", "eai_again", "econnrefused", "econnreset", "etimedout", "ehostunreach",
          "enetunreach", "eproto", "socket hang up", "error when performing the request", "server answered with http",
          "certificate", "cert_", "ssl", "tls", "proxy", "tunneling socket", "cannot find matching keyid", "signature",
          "internal error"})
        if (has(sign))
            failed_ = true;
    // `  [cause]: Error: self-signed certificate in certificate chain`, the innermost last.
    static const std::string_view causeMark = "[cause]: ";
    // "[cause]: TypeError: fetch failed" leaves "TypeError: fetch failed"; the part before the
    // first ": " ends in "Error", so "fetch failed" remains. A text whose first part is not an
    // error name is kept whole.
    if (const auto at = line.find(causeMark); at != std::string::npos) {
        auto cause = line.substr(at + causeMark.size());
        if (const auto colon = cause.find(": "); colon != std::string::npos && cause.substr(0, colon).ends_with("Error"))
            cause = cause.substr(colon + 2);
        // A later cause replaces an earlier one, which leaves the innermost; a blank one does not
        // wipe out what was already found.
        if (auto text = trimmedWhitespaceAndNewlines(cause); !text.empty())
            cause_ = std::move(text);
    }
}

bool DependencyInstaller::isCorepackFetchFailure(const std::vector<std::string>& outputLines)
{
    // A fresh watch for each call, so flags from an earlier install cannot colour this verdict.
    CorepackFailureWatch watch;
    for (const auto& line : outputLines)
        watch.observe(line);
    return watch.managerUnobtainable();
}

std::vector<std::string> DependencyInstaller::candidatePaths(const std::string& tool, const Environment& environment)
{
    // The order is the preference, because findTool takes the first executable it meets: PATH
    // entries, then system folders, then version managers' folders under HOME, then the folders
    // named by their own variables.
    std::vector<std::string> paths;
    for (const auto& entry : searchPathEntries(environment))
        paths.push_back(joinPath(entry, tool));
    for (const auto& folder : systemToolFolders(environment, {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin",
                                                              // Distribution packages and snaps.
                                                              "/usr/bin", "/snap/bin"}))
        paths.push_back(joinPath(folder, tool));
    // The relative folders end in a slash so that the tool's name can be appended directly:
    // ".bun/bin/" and "bun" give ".bun/bin/bun" below HOME. Without HOME the whole group is
    // skipped.
    if (const auto home = trimmedEnvironmentValue(environment, "HOME")) {
        for (const char* relative :
             {".volta/bin/", ".bun/bin/", ".asdf/shims/", ".mise/shims/", ".fnm/current/bin/", ".yarn/bin/",
              ".config/yarn/global/node_modules/.bin/", "Library/pnpm/", ".local/share/pnpm/", ".local/bin/"})
            paths.push_back(joinPath(*home, relative + tool));
    }
    if (const auto asdf = trimmedEnvironmentValue(environment, "ASDF_DATA_DIR"))
        paths.push_back(joinPath(*asdf, "shims/" + tool));
    if (const auto mise = trimmedEnvironmentValue(environment, "MISE_DATA_DIR"))
        paths.push_back(joinPath(*mise, "shims/" + tool));
    // The tool may sit in a "bin" folder or directly in the named folder, so both are tried.
    if (const auto fnm = trimmedEnvironmentValue(environment, "FNM_MULTISHELL_PATH")) {
        paths.push_back(joinPath(*fnm, "bin/" + tool));
        paths.push_back(joinPath(*fnm, tool));
    }
    if (const auto pnpmHome = trimmedEnvironmentValue(environment, "PNPM_HOME"))
        paths.push_back(joinPath(*pnpmHome, tool));
    if (const auto bun = trimmedEnvironmentValue(environment, "BUN_INSTALL"))
        paths.push_back(joinPath(*bun, "bin/" + tool));
    return paths;
}

std::string DependencyInstaller::findTool(const std::string& tool, const std::string& nodePath,
                                          const Environment& environment)
{
    // Node's own folder leads, so the npm beside the chosen Node.js wins over another one on PATH.
    std::vector<std::string> paths {joinPath(parentPath(nodePath), tool)};
    for (auto& path : candidatePaths(tool, environment))
        paths.push_back(std::move(path));
    for (const auto& path : uniquePaths(paths)) {
        if (isExecutableFile(path))
            return path;
    }
    return {};
}

// Scans the file line by line instead of parsing YAML. The first line that starts with the key
// decides: if its value is unusable, later lines are not tried.
std::optional<std::string> DependencyInstaller::projectYarnRelease(const std::string& projectDir)
{
    if (projectDir.empty())
        return std::nullopt;
    std::string text;
    try {
        const auto read = readTextFileIfPresent(joinPath(projectDir, ".yarnrc.yml"));
        if (!read)
            return std::nullopt;
        text = *read;
    } catch (const std::exception&) {
        // A settings file that cannot be read counts as one that names no release, and the lookup
        // goes on to an installed yarn.
        return std::nullopt;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "yarnPath:";
        // The key must stand at the very start of the line, so an indented or commented-out
        // yarnPath is passed over.
        if (line.rfind(key, 0) != 0)
            continue;
        auto value = line.substr(key.size());
        const auto first = value.find_first_not_of(" \t");
        // getline removes the line feed but leaves the carriage return of a CRLF file, which would
        // otherwise become part of the path.
        const auto last = value.find_last_not_of(" \t\r");
        if (first == std::string::npos)
            return std::nullopt;
        value = value.substr(first, last - first + 1);
        // Strips one pair of matching quotes. The length check keeps a lone quote character from
        // being taken for both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The release is the project's own code; one outside it is not.
        const auto release = resolvedWithinRoot(projectDir, value);
        // A path that leaves the project or names no existing file yields none, so the caller
        // falls back to the yarn of this computer.
        if (!release || !std::filesystem::is_regular_file(*release))
            return std::nullopt;
        return release;
    }
    return std::nullopt;
}

std::string DependencyInstaller::npmFallbackMessage(const std::string& packageManager, const std::string& source,
                                                    const std::string& reason)
{
    return unavailableManagerMessage(packageManager, source, reason)
        + "\n\nOr install with npm instead: npm ignores the project\u2019s lock file (it installs the newest "
          "versions package.json allows) and leaves the lock file as it is.";
}

// For yarn the order is the project's release, an installed yarn, then Corepack; pnpm starts at
// the second step. With the default empty `projectDir` the release step finds nothing.
DependencyInstaller::CommandResolution DependencyInstaller::resolveInstallCommand(const std::string& packageManager,
                                                                                  const std::string& nodePath,
                                                                                  const Environment& environment,
                                                                                  const std::string& projectDir)
{
    if (packageManager == "yarn") {
        if (auto release = projectYarnRelease(projectDir))
            return {nodePath, {*release, "install"}};
    }
    if (packageManager == "pnpm" || packageManager == "yarn") {
        if (auto tool = findTool(packageManager, nodePath, environment); !tool.empty())
            return {tool, {"install"}};
        // Corepack takes the manager's name as its first argument, so this runs "corepack pnpm
        // install".
        if (auto corepack = findTool("corepack", nodePath, environment); !corepack.empty())
            return {corepack, {packageManager, "install"}};
        throw DependencyInstallerError::packageManagerUnavailable(corepackMessage(packageManager));
    }
    if (packageManager == "bun") {
        if (auto bun = findTool("bun", nodePath, environment); !bun.empty())
            return {bun, {"install"}};
        throw DependencyInstallerError::packageManagerUnavailable("This project uses Bun. Install Bun, then try again.");
    }
    // Unknown names end up here as well, not just "npm".
    if (auto npm = findTool("npm", nodePath, environment); !npm.empty())
        return {npm, {"install"}};
    throw DependencyInstallerError::packageManagerUnavailable(
        "npm was not found next to the detected Node.js installation.");
}

Task<int> DependencyInstaller::install(std::string projectDir, std::string packageManager, std::string nodePath,
                                       OutputHandler output, Environment environment)
{
    const Environment childEnvironment = childEnvironmentForNode(environment, nodePath);
    // The marker name bypasses resolveInstallCommand, which would treat it as plain npm and drop
    // the flag. That branch can yield an empty path, hence the check below; resolveInstallCommand
    // throws by itself.
    const auto resolution = packageManager == npmWithoutLockFile
        ? CommandResolution {findTool("npm", nodePath, childEnvironment), {"install", "--no-package-lock"}}
        : resolveInstallCommand(packageManager, nodePath, childEnvironment, projectDir);
    if (resolution.executablePath.empty())
        throw DependencyInstallerError::packageManagerUnavailable(
            "npm was not found next to the detected Node.js installation.");

    ChildProcess::Options options;
    // The executable goes in first, because ChildProcess runs arguments[0] and searches no PATH.
    options.arguments.push_back(resolution.executablePath);
    options.arguments.insert(options.arguments.end(), resolution.arguments.begin(), resolution.arguments.end());
    options.workingDirectory = projectDir;
    options.environment = childEnvironment;

    // The exit handler resolves a copy of this object while the coroutine awaits the original, so
    // the two must share one state.
    Completion<ProcessTermination> exited;
    auto onLine = [output](const std::string& line) {
        if (output)
            output(line);
    };
    // `process` has to stay in scope across the await although it is not used again: destroying it
    // kills the process group. That is also how cancelling the task stops the installer.
    auto process = ChildProcess::launch(options, onLine, onLine,
                                        [exited](const ProcessTermination& termination) mutable {
                                            exited.resolve(termination);
                                        });
    // The exit is reported after both pipes were read to their end, so `output` has received the
    // last line before this resumes.
    const ProcessTermination termination = co_await exited;
    // The reason is dropped: exit status 9 and an end by signal 9 both return 9.
    co_return termination.status;
}

Task<int> DependencyInstaller::installWithNpmIgnoringLockFile(std::string projectDir, std::string nodePath,
                                                              OutputHandler output, Environment environment)
{
    // The marker goes in place of a manager's name and makes install add --no-package-lock.
    auto installing = install(std::move(projectDir), npmWithoutLockFile, std::move(nodePath), std::move(output),
                              std::move(environment));
    co_return co_await std::move(installing);
}

} // namespace plivar
