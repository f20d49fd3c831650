#include "Plivar/Engine/NodeDetector.hpp"

#include "Plivar/Engine/ToolLocations.hpp"
#include "Support/AtomicFile.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace plivar {

namespace {

using JsonObject = nlohmann::json;

constexpr const char* noPackageJsonMessage = "No readable package.json was found in this folder. If this is a "
                                             "monorepo, open the workspace folder that contains the Next.js app.";
constexpr const char* noAppStructureMessage
    = "Could not find `app/`, `src/app/`, `pages/`, `src/pages/`, or `next-env.d.ts` in this folder. If the app "
      "lives in a subfolder, open that folder instead.";
constexpr const char* nextNotDeclaredMessage
    = "package.json does not declare `next` in dependencies, devDependencies, or peerDependencies.";
constexpr const char* monorepoHintText
    = " This looks like a monorepo root, so you may need to choose the specific app package instead.";

// package.json's top-level object; nothing for a missing or unreadable file,
// bad JSON or a top-level value that is not an object.
std::optional<JsonObject> packageJSONRoot(const std::string& projectDir)
{
    std::string text;
    try {
        text = readTextFile(joinPath(projectDir, "package.json"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto root = JsonObject::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    return root;
}

// Why package.json gives no top-level object; none when it does.
std::optional<std::string> packageJSONProblem(const std::string& projectDir)
{
    const std::string path = joinPath(projectDir, "package.json");
    std::string text;
    try {
        text = readTextFile(path);
    } catch (const FileMissing&) {
        return noPackageJsonMessage;
    } catch (const std::system_error& error) {
        return NodeDetector::unreadablePathMessage(path, error.code());
    }
    try {
        if (!JsonObject::parse(text).is_object())
            return std::string("package.json does not hold a JSON object.");
    } catch (const JsonObject::parse_error& error) {
        // `byte` counts from 1 and names the character where parsing stopped.
        const std::size_t end = std::min<std::size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t index = 0; index < end; ++index) {
            if (text[index] == '\n') {
                ++line;
                lineStart = index + 1;
            }
        }
        return "package.json is not valid JSON: line " + std::to_string(line) + ", column "
            + std::to_string(end - lineStart + 1) + ".";
    }
    return std::nullopt;
}

bool packageJSONDeclaresNext(const std::string& projectDir)
{
    const auto root = packageJSONRoot(projectDir);
    if (!root)
        return false;
    for (const char* section : {"dependencies", "devDependencies", "peerDependencies"}) {
        const auto found = root->find(section);
        if (found != root->end() && found->is_object() && found->contains("next"))
            return true;
    }
    return false;
}

bool hasLikelyNextAppStructure(const std::string& projectDir)
{
    for (const char* folder : {"app", "src/app", "pages", "src/pages"}) {
        if (isDirectory(joinPath(projectDir, folder)))
            return true;
    }
    return pathExists(joinPath(projectDir, "next-env.d.ts"));
}

std::string monorepoHint(const JsonObject& root)
{
    if (root.contains("workspaces"))
        return monorepoHintText;
    const auto isPrivate = root.find("private");
    if (isPrivate != root.end() && isPrivate->is_boolean() && isPrivate->get<bool>() && root.contains("packageManager"))
        return monorepoHintText;
    return {};
}

std::optional<std::string> packageManagerDeclared(const std::string& projectDir)
{
    const auto root = packageJSONRoot(projectDir);
    if (!root)
        return std::nullopt;
    const auto field = root->find("packageManager");
    if (field == root->end() || !field->is_string())
        return std::nullopt;
    std::string value = trimWhitespaceAndNewlines(field->get<std::string>());
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name is the first non-empty piece before an "@" ("pnpm@9.1.0+sha…").
    std::string name;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find('@', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start) {
            name = value.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    for (const char* known : {"pnpm", "yarn", "bun", "npm"}) {
        if (name == known)
            return name;
    }
    return std::nullopt;
}

// "v20.11.1" or "20.11.1" → {20, 11, 1}; nothing for other names.
std::optional<std::vector<long>> parseVersion(std::string_view name)
{
    if (!name.empty() && (name.front() == 'v' || name.front() == 'V'))
        name.remove_prefix(1);
    std::vector<long> parts;
    while (!name.empty()) {
        if (!std::isdigit(static_cast<unsigned char>(name.front())))
            return std::nullopt;
        long part = 0;
        const auto [next, error] = std::from_chars(name.data(), name.data() + name.size(), part);
        if (error != std::errc() || next == name.data())
            return std::nullopt;
        parts.push_back(part);
        name.remove_prefix(static_cast<std::size_t>(next - name.data()));
        if (name.empty())
            break;
        if (name.front() == '.') {
            name.remove_prefix(1);
            if (name.empty())
                return std::nullopt;
            continue;
        }
        break;  // a pre-release or build suffix ("-rc.1") ends the numbers
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// Versioned installs under `folder`, newest first by version number (so 22
// comes before 9), versions older than the minimum skipped; names that are
// not versions follow, in descending text order.
std::vector<std::string> versionedInstalls(const std::string& folder, std::string_view executableSuffix)
{
    struct Entry {
        std::string name;
        std::optional<std::vector<long>> version;
    };
    std::vector<Entry> entries;
    for (auto& name : visibleDirectoryEntries(folder)) {
        auto version = parseVersion(name);
        if (version && version->front() < NodeDetector::minimumNodeMajorVersion)
            continue;
        entries.push_back({std::move(name), std::move(version)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.version && b.version)
            return *a.version != *b.version ? *a.version > *b.version : a.name > b.name;
        if (a.version != std::nullopt || b.version != std::nullopt)
            return a.version.has_value();
        return a.name > b.name;
    });
    std::vector<std::string> paths;
    for (const auto& entry : entries)
        paths.push_back(joinPath(joinPath(folder, entry.name), executableSuffix));
    return paths;
}

} // namespace

NodeDetector::ProjectSupportValidation NodeDetector::supportValidation(const std::string& projectDir)
{
    for (const char* config : {"next.config.ts", "next.config.js", "next.config.mjs"}) {
        if (pathExists(joinPath(projectDir, config)))
            return {true, std::nullopt};
    }
    if (auto problem = packageJSONProblem(projectDir))
        return {false, std::move(problem)};
    const auto root = packageJSONRoot(projectDir);
    if (!root)
        return {false, noPackageJsonMessage};
    if (packageJSONDeclaresNext(projectDir)) {
        if (hasLikelyNextAppStructure(projectDir))
            return {true, std::nullopt};
        return {false, noAppStructureMessage};
    }
    return {false, std::string(nextNotDeclaredMessage) + monorepoHint(*root)};
}

std::string NodeDetector::unreadablePathMessage(const std::string& path, std::error_code error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "Permission denied reading " + path + ".";
    return "Could not read " + path + ": " + error.message() + ".";
}

std::optional<std::string> NodeDetector::detect(const Environment& environment,
                                                const std::optional<std::string>& resourcesDirectory)
{
    if (const auto explicitPath = trimmedEnvironmentValue(environment, "PLIVAR_NODE_PATH")) {
        if (isExecutableFile(*explicitPath))
            return explicitPath;
    }
    if (auto system = findSystemNode(environment))
        return system;
    return findVendoredNode(resourcesDirectory);
}

std::optional<std::string> NodeDetector::findSystemNode(const Environment& environment)
{
    for (const auto& candidate : candidateNodePaths(environment)) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> NodeDetector::findVendoredNode(const std::optional<std::string>& resourcesDirectory)
{
    if (!resourcesDirectory)
        return std::nullopt;
    auto path = joinPath(*resourcesDirectory, "node");
    if (isExecutableFile(path))
        return path;
    return std::nullopt;
}

std::vector<std::string> NodeDetector::candidateNodePaths(const Environment& environment)
{
    std::vector<std::string> candidates;
    for (const auto& entry : searchPathEntries(environment))
        candidates.push_back(joinPath(entry, "node"));
    for (const char* path : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/opt/local/bin/node",
                             // Distribution packages (Debian's nodejs) and snaps.
                             "/usr/bin/node", "/usr/bin/nodejs", "/snap/bin/node"})
        candidates.emplace_back(path);
    if (const auto nvmBin = trimmedEnvironmentValue(environment, "NVM_BIN"))
        candidates.push_back(joinPath(*nvmBin, "node"));
    if (const auto fnm = trimmedEnvironmentValue(environment, "FNM_MULTISHELL_PATH")) {
        candidates.push_back(joinPath(*fnm, "bin/node"));
        candidates.push_back(joinPath(*fnm, "node"));
    }
    if (const auto asdf = trimmedEnvironmentValue(environment, "ASDF_DATA_DIR"))
        candidates.push_back(joinPath(*asdf, "shims/node"));
    if (const auto mise = trimmedEnvironmentValue(environment, "MISE_DATA_DIR"))
        candidates.push_back(joinPath(*mise, "shims/node"));
    if (const auto home = trimmedEnvironmentValue(environment, "HOME")) {
        for (const char* relative :
             {".volta/bin/node", ".asdf/shims/node", ".mise/shims/node", ".fnm/current/bin/node", ".local/bin/node"})
            candidates.push_back(joinPath(*home, relative));
        for (auto& path : nvmCandidatePaths(*home))
            candidates.push_back(std::move(path));
        for (auto& path : fnmCandidatePaths(*home))
            candidates.push_back(std::move(path));
    }
    return uniquePaths(candidates);
}

std::vector<std::string> NodeDetector::nvmCandidatePaths(const std::string& homeDirectory)
{
    return versionedInstalls(joinPath(homeDirectory, ".nvm/versions/node"), "bin/node");
}

std::vector<std::string> NodeDetector::fnmCandidatePaths(const std::string& homeDirectory)
{
    return versionedInstalls(joinPath(homeDirectory, ".fnm/node-versions"), "installation/bin/node");
}

bool NodeDetector::hasNodeModules(const std::string& projectDir)
{
    return isDirectory(joinPath(projectDir, "node_modules"));
}

std::string NodeDetector::detectPackageManager(const std::string& projectDir)
{
    if (pathExists(joinPath(projectDir, "bun.lock")) || pathExists(joinPath(projectDir, "bun.lockb")))
        return "bun";
    if (pathExists(joinPath(projectDir, "pnpm-lock.yaml")))
        return "pnpm";
    if (pathExists(joinPath(projectDir, "yarn.lock")))
        return "yarn";
    if (auto declared = packageManagerDeclared(projectDir))
        return *declared;
    return "npm";
}

std::string NodeDetector::packageManagerSource(const std::string& projectDir)
{
    for (const char* lockFile : {"bun.lock", "bun.lockb", "pnpm-lock.yaml", "yarn.lock"}) {
        if (pathExists(joinPath(projectDir, lockFile)))
            return lockFile;
    }
    if (packageManagerDeclared(projectDir))
        return "package.json’s packageManager field";
    return {};
}

} // namespace plivar
