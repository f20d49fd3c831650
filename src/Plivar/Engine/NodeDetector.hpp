#pragma once

// What must be known before anything runs for a project folder: whether it
// holds a supported Next.js app, where a usable Node.js is, whether its
// dependencies are installed and which package manager it uses.
//
// Everything is answered from the file system and the environment map handed
// in, and from `node --version` of each candidate (a process of its own, at
// most `versionTimeout` long); no state is kept, so every operation may be
// called from any thread. No operation throws: unreadable files, unlistable
// folders and bad JSON count as absent and the next rule applies.

#include "PlivarAutomationSupport/Environment.hpp"

#include <chrono>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

class NodeDetector {
public:
    NodeDetector() = delete;

    struct ProjectSupportValidation {
        bool supported = false;
        // Why the folder cannot be opened; present exactly when unsupported.
        std::optional<std::string> message;

        bool operator==(const ProjectSupportValidation&) const = default;
    };

    // The oldest Node.js major version the engine runs on. Version-named
    // installs (nvm, fnm) older than this are never offered.
    static constexpr int minimumNodeMajorVersion = 18;
    // What a project needs when its Next.js names no range: Next.js 16's own.
    static constexpr std::string_view defaultNodeRange = ">=20.9.0";
    static constexpr std::chrono::seconds versionTimeout {5};

    // The first candidate whose version is in range, or why there is none.
    struct NodeSelection {
        std::optional<std::string> path;
        std::optional<std::string> version; // of `path`, e.g. "22.11.0"
        // Each executable candidate passed over, with its version ("unknown"
        // when `--version` told none), in the order they were tried.
        std::vector<std::pair<std::string, std::string>> rejected;
        std::string requiredRange;

        // For no `path`: which Node.js installs were found and which versions are needed.
        std::string problem() const;
    };

    // Whether `projectDir` may be opened and, if not, the message to show:
    // a package.json that cannot be read, is not valid JSON (with the line
    // and column of the fault) or holds no object is each said as such.
    static ProjectSupportValidation supportValidation(const std::string& projectDir);

    // What to say when `path` (a folder or file of the project) cannot be
    // read: "Permission denied reading <path>." for EACCES and EPERM,
    // otherwise "Could not read <path>: <reason>."
    static std::string unreadablePathMessage(const std::string& path, std::error_code error);

    // The Node.js executable to use: `PLIVAR_NODE_PATH` when it names an
    // executable, else the first executable candidate, else a "node" bundled
    // in `resourcesDirectory`; of those, the first whose `--version` lies in
    // `requiredRange` (a semver range: comparators, ^, ~, x, hyphen ranges, ||).
    static NodeSelection selectNode(const Environment& environment,
                                    const std::optional<std::string>& resourcesDirectory,
                                    std::string_view requiredRange = defaultNodeRange);
    // `selectNode(…).path` for the default range.
    static std::optional<std::string> detect(const Environment& environment,
                                             const std::optional<std::string>& resourcesDirectory);

    // The Node.js versions the project's Next.js supports: `engines.node` of
    // its installed node_modules/next/package.json, else `defaultNodeRange`.
    static std::string requiredNodeRange(const std::string& projectDir);
    // "20.11.1" from `<nodePath> --version`; nothing when it fails, prints
    // no version or runs longer than `versionTimeout`.
    static std::optional<std::string> nodeVersion(const std::string& nodePath);
    // Whether `version` ("v20.11.1" or "20.11.1") lies in the semver `range`;
    // false for what does not parse.
    static bool versionSatisfies(std::string_view version, std::string_view range);

    static std::optional<std::string> findSystemNode(const Environment& environment);
    static std::optional<std::string> findVendoredNode(const std::optional<std::string>& resourcesDirectory);

    // Every place a Node.js may live, in the order they are tried, without
    // repeats: `PATH`, the usual system folders, the version managers'
    // active shims and then their installed versions, newest first, and
    // last Plivar's own in "<user data folder>/plivar/node/bin/node".
    static std::vector<std::string> candidateNodePaths(const Environment& environment);

    // "<home>/.nvm/versions/node/<version>/bin/node" and
    // "<home>/.fnm/node-versions/<version>/installation/bin/node", newest
    // version first; versions older than the minimum are left out.
    static std::vector<std::string> nvmCandidatePaths(const std::string& homeDirectory);
    static std::vector<std::string> fnmCandidatePaths(const std::string& homeDirectory);

    // True when "node_modules" in the folder is a directory.
    static bool hasNodeModules(const std::string& projectDir);

    // "bun", "pnpm", "yarn" or "npm", from the lock files, then the
    // `packageManager` field of package.json; "npm" when nothing says.
    static std::string detectPackageManager(const std::string& projectDir);
    // What named the manager detectPackageManager() chose, for messages: the
    // lock file ("pnpm-lock.yaml"), "package.json's packageManager field",
    // or empty for npm by default.
    static std::string packageManagerSource(const std::string& projectDir);
};

} // namespace plivar
