#pragma once

// Installs a project's dependencies with its package manager before the
// engine starts: finds the manager's executable (next to Node.js first),
// runs its install command in the project folder with Node's folder at the
// front of PATH, streams the output line by line and returns the exit
// status. A non-zero status is returned, not thrown; the caller decides.

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Async.hpp"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plivar {

// No executable was found for the project's package manager. The message is
// the user-readable description.
class DependencyInstallerError : public std::runtime_error {
public:
    enum class Kind { packageManagerUnavailable };

    static DependencyInstallerError packageManagerUnavailable(std::string message)
    {
        return DependencyInstallerError(Kind::packageManagerUnavailable, std::move(message));
    }

    Kind kind() const { return kind_; }
    std::string errorDescription() const { return what(); }

private:
    DependencyInstallerError(Kind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}

    Kind kind_;
};

class DependencyInstaller {
public:
    DependencyInstaller() = delete;

    struct CommandResolution {
        std::string executablePath;
        std::vector<std::string> arguments;

        bool operator==(const CommandResolution&) const = default;
    };

    // Receives each output line (standard output and standard error alike),
    // without its terminator, on the main loop.
    using OutputHandler = std::function<void(const std::string& line)>;

    // Runs the install and returns the process's status: its exit status, or
    // the number of the signal that ended it. Throws DependencyInstallerError
    // before launching anything when no executable is found, and GioError
    // when the launch fails. `environment` is this application's (the child
    // gets it without private variables). Cancelling the awaiting task kills
    // the installer's process group.
    static Task<int> install(std::string projectDir, std::string packageManager, std::string nodePath,
                             OutputHandler output, Environment environment = processEnvironment());

    // The command for "bun", "pnpm", "yarn"; any other name means npm. A yarn
    // project that ships its own release (`.yarnrc.yml`'s `yarnPath`, a file
    // inside `projectDir`) runs that file with Node.js, before any yarn or
    // Corepack of this computer.
    static CommandResolution resolveInstallCommand(const std::string& packageManager, const std::string& nodePath,
                                                   const Environment& environment, const std::string& projectDir = {});

    // The release a yarn project ships: the absolute path of `.yarnrc.yml`'s
    // `yarnPath` when it names an existing file inside `projectDir`.
    static std::optional<std::string> projectYarnRelease(const std::string& projectDir);

    // npm's install that leaves the project's lock files alone: it neither
    // reads package-lock.json nor writes one (`--no-package-lock`). For a
    // project whose own manager cannot be had, run only on the user's word.
    static Task<int> installWithNpmIgnoringLockFile(std::string projectDir, std::string nodePath, OutputHandler output,
                                                    Environment environment = processEnvironment());

    // What the error says when the project's manager cannot be had and npm
    // can stand in: `unavailableManagerMessage` and the npm choice, which
    // ignores the project's lock file.
    static std::string npmFallbackMessage(const std::string& packageManager, const std::string& source,
                                          const std::string& reason);

    // Where a tool named `tool` may live, in search order (repeats possible).
    static std::vector<std::string> candidatePaths(const std::string& tool, const Environment& environment);

    // What the startup error says when the project's package manager cannot
    // install: which manager `source` (a lock file, or empty for npm by
    // default) asks for, why it is not available (`reason`, one clause), and
    // what the user can do. The manager is never replaced by another.
    static std::string unavailableManagerMessage(const std::string& packageManager, const std::string& source,
                                                 const std::string& reason);

    // Reads an install's output line by line as it arrives, for Corepack
    // failing to obtain the project's manager before the manager ran: a
    // download refused by the network, a proxy or a TLS certificate, or a
    // signature it could not check. Every line counts, not only the last
    // ones: Corepack names the request it failed on first and the
    // certificate's complaint last, with a long stack trace between them.
    class CorepackFailureWatch {
    public:
        void observe(const std::string& line);
        bool managerUnobtainable() const { return corepack_ && failed_ && !managerRan_; }
        // Why the download failed, as Node.js put it in the innermost cause of
        // Corepack's error ("self-signed certificate in certificate chain");
        // none when it printed no cause.
        const std::optional<std::string>& cause() const { return cause_; }

    private:
        bool corepack_ = false;
        bool failed_ = false;
        bool managerRan_ = false;
        std::optional<std::string> cause_;
    };

    // The watch over output already collected.
    static bool isCorepackFetchFailure(const std::vector<std::string>& outputLines);

    // The first executable among Node's folder joined with `tool` and the
    // candidate paths; empty when there is none.
    static std::string findTool(const std::string& tool, const std::string& nodePath, const Environment& environment);
};

} // namespace plivar
