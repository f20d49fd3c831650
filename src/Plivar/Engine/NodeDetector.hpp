#pragma once

// What must be known before anything runs for a project folder: whether it
// holds a supported Next.js app, where a usable Node.js is, whether its
// dependencies are installed and which package manager it uses.
//
// Everything is answered from the file system and the environment map handed
// in; no process is started and no state is kept, so every operation may be
// called from any thread. No operation throws: unreadable files, unlistable
// folders and bad JSON count as absent and the next rule applies.

#include "PlivarAutomationSupport/Environment.hpp"

#include <optional>
#include <system_error>
#include <string>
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
    // in `resourcesDirectory`; nothing when none exists.
    static std::optional<std::string> detect(const Environment& environment,
                                             const std::optional<std::string>& resourcesDirectory);

    static std::optional<std::string> findSystemNode(const Environment& environment);
    static std::optional<std::string> findVendoredNode(const std::optional<std::string>& resourcesDirectory);

    // Every place a Node.js may live, in the order they are tried, without
    // repeats: `PATH`, the usual system folders, the version managers'
    // active shims and then their installed versions, newest first.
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
