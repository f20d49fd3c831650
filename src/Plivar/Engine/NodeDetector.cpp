/*
 * Decides whether a project folder is a Next.js app that can be opened, picks a Node.js executable
 * able to run it, and names the project's package manager. The support check and the package
 * manager check read package.json and look for telltale files. Choosing Node.js gathers candidate
 * paths in order of preference, runs each one with `--version`, and takes the first whose answer
 * fits an npm-style semver range; that range can come from the installed `next` package.
 * Candidates that run but don't fit are kept with their versions, so the error text can list them.
 * Nothing is cached: each call reads the disk, and the environment it is given, again.
 */
#include "Plivar/Engine/NodeDetector.hpp"

#include "Plivar/Engine/ToolLocations.hpp"
#include "Support/AtomicFile.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <sstream>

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
// Starts with a space because monorepoHint's result is appended straight after
// nextNotDeclaredMessage.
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
    // With exceptions turned off, a syntax error yields a discarded value, which is tested apart
    // from the object check so both end as nothing.
    auto root = JsonObject::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    return root;
}

// Why package.json gives no top-level object; none when it does.
std::optional<std::string> packageJSONProblem(const std::string& projectDir)
{
    // Reads and parses separately from packageJSONRoot, which drops the reason for a failure; here
    // the missing file, the read error and the syntax error each need their own message.
    const std::string path = joinPath(projectDir, "package.json");
    std::string text;
    try {
        text = readTextFile(path);
    } catch (const FileMissing&) {
        return noPackageJsonMessage;
    } catch (const std::system_error& error) {
        return NodeDetector::unreadablePathMessage(path, error.code());
    }
    // This parse is left to throw, because the exception carries the byte offset that the line and
    // column are worked out from.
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
        // A section of the wrong type is skipped rather than treated as an error, and the version
        // text given for `next` plays no part.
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
    // The key's presence is enough, since `workspaces` may be an array or an object.
    if (root.contains("workspaces"))
        return monorepoHintText;
    const auto isPrivate = root.find("private");
    // The type test must come before get<bool>(), which throws for a value that is not a boolean,
    // such as "true" in quotes.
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
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name is the first non-empty piece before an "@" ("pnpm@9.1.0+sha…").
    std::string name;
    // Empty pieces are stepped over, so "@pnpm@9" finds nothing at index 0, moves to 1 and yields
    // "pnpm". When no "@" is left, `end` is the size and `start` moves past it, which ends the
    // loop even for an empty value.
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
    // An unrecognised name counts as no declaration, so detectPackageManager goes on to its
    // default instead of returning a tool it doesn't know.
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
        // from_chars would accept a leading minus sign, so each number has to begin with a digit.
        if (!std::isdigit(static_cast<unsigned char>(name.front())))
            return std::nullopt;
        long part = 0;
        const auto [next, error] = std::from_chars(name.data(), name.data() + name.size(), part);
        // A number too large for long is reported through `error`, and the whole name is then
        // treated as not being a version.
        if (error != std::errc() || next == name.data())
            return std::nullopt;
        parts.push_back(part);
        name.remove_prefix(static_cast<std::size_t>(next - name.data()));
        if (name.empty())
            break;
        if (name.front() == '.') {
            name.remove_prefix(1);
            // A trailing dot, as in "20.", promises another number, so the name is refused.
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
        // A parsed version holds at least one number, so front() has something to read. Names that
        // don't parse pass this filter, as their version can't be judged here.
        if (version && version->front() < NodeDetector::minimumNodeMajorVersion)
            continue;
        entries.push_back({std::move(name), std::move(version)});
    }
    // Vectors compare number by number, so {22, 1} comes before {9, 11, 2}, where text order would
    // put "9" first. Equal numbers, such as "v20.1.0" and "20.1.0", fall back to the name to keep
    // the order fixed.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.version && b.version)
            return *a.version != *b.version ? *a.version > *b.version : a.name > b.name;
        // At most one side has a version by now, and that side goes first.
        if (a.version != std::nullopt || b.version != std::nullopt)
            return a.version.has_value();
        return a.name > b.name;
    });
    std::vector<std::string> paths;
    // The executable is not checked for here; findSystemNode and selectNode test each path before
    // using it.
    for (const auto& entry : entries)
        paths.push_back(joinPath(joinPath(folder, entry.name), executableSuffix));
    return paths;
}

// --- Semver ranges -------------------------------------------------------

using Triple = std::array<long, 3>;

// "20", "20.9", "v20.9.1", "20.x", "*": the numbers given (`count` of them)
// and zeros for the rest; a pre-release or build suffix is ignored.
struct Partial {
    Triple numbers {0, 0, 0};
    // Zero means a wildcard or empty text, which callers must handle before they compute an upper
    // bound with nextAfter.
    int count = 0;
};

std::optional<Partial> parsePartial(std::string_view text)
{
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);
    // find gives npos for a missing character, so the smaller result is the earlier suffix mark,
    // or the whole text when there is neither.
    text = text.substr(0, std::min(text.find('-'), text.find('+')));
    Partial partial;
    if (text.empty() || text == "*" || text == "x" || text == "X")
        return partial;
    while (partial.count < 3) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part == "x" || part == "X" || part == "*")
            return partial;
        long value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole piece must be digits: "20a" stops short of its end and is refused, as is the
        // empty piece in "20..1".
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        partial.numbers[static_cast<std::size_t>(partial.count++)] = value;
        if (dot == std::string_view::npos)
            return partial;
        text.remove_prefix(dot + 1);
    }
    return text.empty() ? std::optional<Partial>(partial) : std::nullopt;
}

// The smallest version above every version that starts with `v`'s first
// `count` numbers: 20.9 → 20.10.0, 20 → 21.0.0.
Triple nextAfter(const Partial& partial, int count)
{
    Triple next = partial.numbers;
    // `count` may be smaller than the numbers given: 20.9.5 with count 2 raises index 1 and clears
    // index 2, giving 20.10.0. A count of 0 is treated as 1 to keep the index in range.
    const auto index = static_cast<std::size_t>(std::max(count, 1) - 1);
    ++next[index];
    for (auto i = index + 1; i < next.size(); ++i)
        next[i] = 0;
    return next;
}

// One comparator ("^20.9", ">=18.18.0", "20.x") checked against `version`.
bool satisfiesComparator(const Triple& version, std::string_view comparator)
{
    // Splits the leading operator characters from the version; an operator not handled below, such
    // as "=>", matches nothing. Triples compare from the major number down, so the ordinary array
    // operators give version order.
    std::size_t operatorLength = 0;
    while (operatorLength < comparator.size() && std::string_view("<>=^~").find(comparator[operatorLength]) != std::string_view::npos)
        ++operatorLength;
    const std::string_view op = comparator.substr(0, operatorLength);
    const auto partial = parsePartial(comparator.substr(operatorLength));
    if (!partial)
        return false;
    const Triple& v = partial->numbers;
    const int count = partial->count;
    // A wildcard accepts every version, except that nothing can lie strictly below or above all
    // versions.
    if (count == 0)
        return op != "<" && op != ">";
    // A partial version stands for a whole span: "20.9" accepts 20.9.0 up to but not including
    // 20.10.0, while "20.9.1" accepts just itself.
    if (op.empty() || op == "=")
        return version >= v && (count == 3 ? version <= v : version < nextAfter(*partial, count));
    if (op == ">=")
        return version >= v;
    // ">20.9" must pass over all of 20.9.x, so it starts at 20.10.0. "<20.9" needs no such step,
    // because the zero-filled 20.9.0 is already the lowest version of that span.
    if (op == ">")
        return count == 3 ? version > v : version >= nextAfter(*partial, count);
    if (op == "<")
        return version < v;
    if (op == "<=")
        return count == 3 ? version <= v : version < nextAfter(*partial, count);
    // Tilde lets the patch number grow, or the minor one when it isn't given: "~20.9.1" stops
    // before 20.10.0 and "~20" before 21.0.0.
    if (op == "~" || op == "~>")
        return version >= v && version < nextAfter(*partial, std::min(count, 2));
    if (op == "^") {
        // Caret keeps the leftmost non-zero number fixed: ^1.2.3 stops before 2.0.0, ^0.2.3 before
        // 0.3.0 and ^0.0.3 before 0.0.4. When the given numbers are all zero, the last one given
        // is held, so ^0 stops before 1.0.0 and ^0.0 before 0.1.0.
        const int significant = v[0] > 0 || count == 1 ? 1 : (v[1] > 0 || count == 2 ? 2 : 3);
        return version >= v && version < nextAfter(*partial, significant);
    }
    return false;
}

// One alternative of a range: comparators joined by spaces, or "a - b".
bool satisfiesAlternative(const Triple& version, std::string_view alternative)
{
    // Operators may stand apart from their versions (">= 20.0.0").
    std::vector<std::string> tokens;
    std::istringstream words {std::string(alternative)};
    for (std::string word; words >> word;) {
        // A token made up of operator characters alone takes the next word onto itself, so ">=
        // 20.0.0 <21" becomes ">=20.0.0" and "<21".
        if (!tokens.empty() && std::all_of(tokens.back().begin(), tokens.back().end(), [](char c) {
                return std::string_view("<>=^~").find(c) != std::string_view::npos;
            }))
            tokens.back() += word;
        else
            tokens.push_back(word);
    }
    // Both ends are included, and a partial upper end covers its whole span: "18 - 20" accepts
    // 18.0.0 up to but not including 21.0.0.
    if (tokens.size() == 3 && tokens[1] == "-") {
        const auto upper = parsePartial(tokens[2]);
        if (!upper || !satisfiesComparator(version, ">=" + tokens[0]))
            return false;
        return upper->count == 0 || (upper->count == 3 ? version <= upper->numbers : version < nextAfter(*upper, upper->count));
    }
    // Every comparator must hold. With no tokens this is true, so an empty alternative accepts any
    // full version.
    return std::all_of(tokens.begin(), tokens.end(),
                       [&](const std::string& token) { return satisfiesComparator(version, token); });
}

} // namespace

bool NodeDetector::versionSatisfies(std::string_view version, std::string_view range)
{
    const auto parsed = parsePartial(trimWhitespaceAndNewlines(version));
    // The version under test must give all three numbers; "20.11" or a wildcard is refused,
    // whatever the range.
    if (!parsed || parsed->count != 3)
        return false;
    std::size_t start = 0;
    for (;;) {
        // One matching alternative is enough. In "^18.18.0 || >=20" the bar is at 9, so the second
        // search starts at 11. With no bar left, npos minus `start` is still long enough for
        // substr to run to the end.
        const auto bar = range.find("||", start);
        if (satisfiesAlternative(parsed->numbers, range.substr(start, bar - start)))
            return true;
        if (bar == std::string_view::npos)
            return false;
        start = bar + 2;
    }
}

std::string NodeDetector::requiredNodeRange(const std::string& projectDir)
{
    // Where Node.js itself would find `next`: the project's node_modules, then its parents'.
    for (std::string folder = projectDir;;) {
        std::string text;
        try {
            text = readTextFile(joinPath(folder, "node_modules/next/package.json"));
        } catch (const std::exception&) {
            // Any read failure moves the search up one folder; an empty or unchanged parent means
            // the top was reached.
            const auto parent = parentPath(folder);
            if (parent.empty() || parent == folder)
                break;
            folder = parent;
            continue;
        }
        const auto root = JsonObject::parse(text, nullptr, false);
        // `root` is const, and operator[] on a const object must not be given a missing key, so
        // each contains() has to come before the lookup it guards.
        if (root.is_object() && root.contains("engines") && root["engines"].is_object()
            && root["engines"].contains("node") && root["engines"]["node"].is_string()) {
            auto range = trimWhitespaceAndNewlines(root["engines"]["node"].get<std::string>());
            if (!range.empty())
                return range;
        }
        // The first readable package.json settles the search: if it is malformed or names no
        // range, the default is used and the parents are not tried.
        break;
    }
    return std::string(defaultNodeRange);
}

std::optional<std::string> NodeDetector::nodeVersion(const std::string& nodePath)
{
    const char* argv[] = {nodePath.c_str(), "--version", nullptr};
    GPid pid = 0;
    gint output = -1;
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD, GLib would not leave the child for the waitpid calls below, which
    // need its exit status.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL
                                                | G_SPAWN_CLOEXEC_PIPES);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, &pid, nullptr,
                                  &output, nullptr, &error)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // One deadline covers both reading the output and waiting for the exit, so the two together
    // share a single versionTimeout.
    const auto deadline = std::chrono::steady_clock::now() + versionTimeout;
    const auto remaining = [&] {
        // Clamped at zero because a negative timeout would make poll wait without limit.
        return std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now())
                                     .count());
    };
    std::string text;
    for (;;) {
        pollfd ready {output, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(remaining()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        char buffer[256];
        const ssize_t count = ::read(output, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // Stops at end of output or on a read error, and also once more than 4096 bytes are held,
        // so a program that keeps printing can't grow the text without bound.
        if (count <= 0 || text.size() > 4096)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(output);
    int status = 0;
    pid_t reaped = 0;
    // The output can end before the process does, so its exit is checked every 10 ms until the
    // deadline.
    while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && remaining() > 0)
        ::poll(nullptr, 0, 10);
    if (reaped != pid) {
        // Still unreaped, so the id is certainly our child's.
        ::kill(pid, SIGKILL);
        // A blocking wait after SIGKILL collects the child, which would otherwise stay behind as a
        // zombie; a signal may interrupt it, hence the loop.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // Node.js prints "v20.11.1" and a newline; rebuilding the text from the parsed numbers gives
    // plain "20.11.1".
    const auto parsed = parsePartial(trimWhitespaceAndNewlines(text));
    if (!parsed || parsed->count != 3)
        return std::nullopt;
    return std::to_string(parsed->numbers[0]) + "." + std::to_string(parsed->numbers[1]) + "."
        + std::to_string(parsed->numbers[2]);
}

std::string NodeDetector::NodeSelection::problem() const
{
    // Meant for a selection without a path: `rejected` can also hold entries when a later
    // candidate was accepted, and this text would then describe a failure that didn't happen.
    if (rejected.empty())
        return "Node.js was not found. Install Node.js " + requiredRange
            + " on this computer, then reopen the project.";
    std::string found;
    for (const auto& [path, version] : rejected)
        found += (found.empty() ? "" : ", ") + std::string("Node.js ") + version + " (" + path + ")";
    return "This project needs Node.js " + requiredRange + ", but only " + found
        + (rejected.size() == 1 ? " was" : " were")
        + " found. Install a Node.js version in that range, then reopen the project.";
}

NodeDetector::NodeSelection NodeDetector::selectNode(const Environment& environment,
                                                     const std::optional<std::string>& resourcesDirectory,
                                                     std::string_view requiredRange)
{
    // Order is preference: the explicit PLIVAR_NODE_PATH, then the installs found on the computer,
    // then the copy in the resources folder.
    std::vector<std::string> candidates;
    if (const auto explicitPath = trimmedEnvironmentValue(environment, "PLIVAR_NODE_PATH"))
        candidates.push_back(*explicitPath);
    for (auto& path : candidateNodePaths(environment))
        candidates.push_back(std::move(path));
    if (auto vendored = findVendoredNode(resourcesDirectory))
        candidates.push_back(std::move(*vendored));

    NodeSelection selection;
    selection.requiredRange = std::string(requiredRange);
    for (const auto& candidate : uniquePaths(candidates)) {
        // Paths that aren't executable are left out of `rejected`, so problem() can tell "not
        // found" from "found, but the wrong version".
        if (!isExecutableFile(candidate))
            continue;
        // Each check starts a process and can last up to versionTimeout, so candidates are tried
        // one by one and the search ends at the first fit.
        const auto version = nodeVersion(candidate);
        if (version && versionSatisfies(*version, requiredRange)) {
            selection.path = candidate;
            selection.version = version;
            return selection;
        }
        // "unknown" marks an executable that failed to start, timed out, exited with an error or
        // printed no full version.
        selection.rejected.emplace_back(candidate, version.value_or("unknown"));
    }
    return selection;
}

NodeDetector::ProjectSupportValidation NodeDetector::supportValidation(const std::string& projectDir)
{
    // A Next.js config file is proof enough by itself, so package.json isn't opened in that case.
    for (const char* config : {"next.config.ts", "next.config.js", "next.config.mjs"}) {
        if (pathExists(joinPath(projectDir, config)))
            return {true, std::nullopt};
    }
    if (auto problem = packageJSONProblem(projectDir))
        return {false, std::move(problem)};
    const auto root = packageJSONRoot(projectDir);
    // The file is read anew after packageJSONProblem, so it may have vanished or changed in
    // between.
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
    // Compared with std::errc conditions, so the error code's category decides the match and not
    // its raw number.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "Permission denied reading " + path + ".";
    return "Could not read " + path + ": " + error.message() + ".";
}

std::optional<std::string> NodeDetector::detect(const Environment& environment,
                                                const std::optional<std::string>& resourcesDirectory)
{
    return selectNode(environment, resourcesDirectory).path;
}

std::optional<std::string> NodeDetector::findSystemNode(const Environment& environment)
{
    // Takes the first executable without running it, so unlike detect it says nothing about the
    // version.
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
    // Builds the list without touching most of the paths; callers check them in this order, so
    // moving an entry changes which Node.js wins.
    for (const auto& entry : searchPathEntries(environment))
        candidates.push_back(joinPath(entry, "node"));
    for (const char* path : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/opt/local/bin/node",
                             // Distribution packages (Debian's nodejs) and snaps.
                             "/usr/bin/node", "/usr/bin/nodejs", "/snap/bin/node"})
        candidates.emplace_back(path);
    if (const auto nvmBin = trimmedEnvironmentValue(environment, "NVM_BIN"))
        candidates.push_back(joinPath(*nvmBin, "node"));
    // Both layouts are listed, with the executable in a bin folder and directly in the given one.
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
        // These folders hold one install per version, so each can add several paths, newest first.
        for (auto& path : nvmCandidatePaths(*home))
            candidates.push_back(std::move(path));
        for (auto& path : fnmCandidatePaths(*home))
            candidates.push_back(std::move(path));
    }
    // Plivar's own, which its set-up installs where the system's Node.js is
    // missing or too old (Debian 12's is 18): last, so any other install
    // that is new enough comes first.
    if (const auto data = userDataFolder(environment))
        candidates.push_back(joinPath(*data, "plivar/node/bin/node"));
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
    // Lock files outrank the packageManager field, and the first match wins when several are
    // present.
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
    // Must keep detectPackageManager's order, or the source named would not match the choice: with
    // both bun.lock and yarn.lock present, that returns "bun" and this "bun.lock".
    for (const char* lockFile : {"bun.lock", "bun.lockb", "pnpm-lock.yaml", "yarn.lock"}) {
        if (pathExists(joinPath(projectDir, lockFile)))
            return lockFile;
    }
    if (packageManagerDeclared(projectDir))
        return "package.json’s packageManager field";
    // Empty means nothing pointed to a package manager and detectPackageManager fell back to
    // "npm".
    return {};
}

} // namespace plivar
