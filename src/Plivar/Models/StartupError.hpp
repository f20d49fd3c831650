#pragma once
// The error that stopped a project opening. `what()` (also
// `errorDescription()`) is the text the startup error screen shows and the
// profiling harness compares. Consumers keep the case, not only the text: the
// progress screen offers different actions for the two folder cases,
// for `nodeNotFound` and for the rest.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plivar {

class StartupError : public std::runtime_error {
public:
    enum class Kind {
        projectFolderUnavailable,
        notNextJsProject,
        dependencyInstallFailed,
        engineStartFailed,
        // The engine ran and then ended without being asked to.
        engineStopped,
        devServerFailed,
        nodeNotFound,
        // Another window took the project over; this one's engine stopped as asked.
        takenOver,
    };

    // The description is the message itself.
    static StartupError projectFolderUnavailable(std::string message);
    // `detail` (when present and not empty) follows the first sentence after an empty line.
    static StartupError notNextJsProject(std::optional<std::string> detail = std::nullopt);
    // `output` is the installer's raw output, shown apart from the message
    // (behind a disclosure) and never part of the description.
    static StartupError dependencyInstallFailed(std::string message, std::optional<std::string> output = std::nullopt);
    // As `dependencyInstallFailed`, for a project whose package manager
    // cannot be had: the screen also offers installing with npm instead.
    static StartupError packageManagerUnavailable(std::string message,
                                                  std::optional<std::string> output = std::nullopt);
    static StartupError engineStartFailed(std::string message);
    // As `engineStartFailed`, for a project another window has open: the
    // screen also offers to bring that window forward or take the project
    // over. An expected situation, not a failure: the description is the
    // message alone.
    static StartupError projectOpenElsewhere(std::string message);
    // As `engineStartFailed`, for a development server that exited: the last
    // lines of its log stand as the output, and `logPath` is the log itself.
    static StartupError devServerExited(std::string message, const std::vector<std::string>& logTail,
                                        std::optional<std::string> logPath);
    // `message` is how it ended ("Engine exited with code 1. Recent logs: …").
    static StartupError engineStopped(std::string message);
    static StartupError devServerFailed(std::string message);
    // `detail` (when present) says which Node.js installs were found and why
    // none fits; it then stands as the whole description.
    static StartupError nodeNotFound(std::optional<std::string> detail = std::nullopt);
    // What the window whose project another window took over says.
    static StartupError takenOver();

    Kind kind() const { return kind_; }

    // The message of the message cases; empty for the other two.
    const std::string& message() const { return message_; }
    // The detail of `notNextJsProject` and `nodeNotFound`; none for every other case.
    const std::optional<std::string>& detail() const { return detail_; }
    // The raw output of `dependencyInstallFailed`, when there was any.
    const std::optional<std::string>& output() const { return output_; }
    // The development server's log of `devServerExited`, when there is one.
    const std::optional<std::string>& logPath() const { return logPath_; }
    // Whether installing with npm (ignoring the project's lock file) is offered.
    bool offersNpmInstall() const { return offersNpmInstall_; }
    // Whether bringing the other window forward and taking the project over are offered.
    bool offersOtherWindow() const { return offersOtherWindow_; }

    std::string errorDescription() const { return what(); }

    bool operator==(const StartupError& other) const
    {
        return kind_ == other.kind_ && message_ == other.message_ && detail_ == other.detail_
            && output_ == other.output_ && logPath_ == other.logPath_ && offersNpmInstall_ == other.offersNpmInstall_
            && offersOtherWindow_ == other.offersOtherWindow_;
    }

private:
    // `description`, when given, stands instead of the case's own wording.
    StartupError(Kind kind, std::string message, std::optional<std::string> detail,
                 std::optional<std::string> description = std::nullopt);

    Kind kind_;
    std::string message_;
    std::optional<std::string> detail_;
    std::optional<std::string> output_;
    std::optional<std::string> logPath_;
    bool offersNpmInstall_ = false;
    bool offersOtherWindow_ = false;
};

} // namespace plivar
