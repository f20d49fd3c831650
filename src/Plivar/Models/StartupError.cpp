/*
 * Builds the error that stops a project opening, together with the text the user reads. Callers go
 * through the static factories, which hand a kind and its message or detail to the private
 * constructor, and that fixes the what() text once, normally through describe. Output, log path
 * and the offer flags are set afterwards on the finished object, so they never change the wording.
 * Some factories reuse another's kind, so those extra fields are what tells such errors apart.
 */
#include "Plivar/Models/StartupError.hpp"

#include <utility>

namespace plivar {

namespace {

// The apostrophe is U+2019, as in every other user-facing text.
constexpr const char* kNotNextJsSentence = "The selected folder doesn\u2019t look like a supported Next.js project.";
// The leading space matters: this text is appended straight to the sentence above.
constexpr const char* kNotNextJsExpectation
    = " Plivar expects a local app with Next.js in package.json plus an app/ or pages/ router.";

std::string describe(StartupError::Kind kind, const std::string& message, const std::optional<std::string>& detail)
{
    switch (kind) {
    case StartupError::Kind::projectFolderUnavailable:
        return message;
    case StartupError::Kind::notNextJsProject:
        if (detail && !detail->empty())
            return std::string(kNotNextJsSentence) + "\n\n" + *detail;
        return std::string(kNotNextJsSentence) + kNotNextJsExpectation;
    case StartupError::Kind::dependencyInstallFailed:
        return "Failed to install dependencies: " + message;
    case StartupError::Kind::engineStartFailed:
        return "Failed to start engine: " + message;
    case StartupError::Kind::engineStopped:
        return message.empty() ? std::string("The project engine stopped unexpectedly.")
                               : "The project engine stopped unexpectedly. " + message;
    case StartupError::Kind::devServerFailed:
        return "Dev server failed: " + message;
    case StartupError::Kind::nodeNotFound:
        // A given detail replaces the whole text here, whereas notNextJsProject puts it after its
        // fixed sentence.
        if (detail && !detail->empty())
            return *detail;
        return "Node.js was not found. Install Node.js on this computer, then reopen the project.";
    case StartupError::Kind::takenOver:
        return "This project was opened in another Plivar window, which took it over. Every edit saved here is in "
               "the files; the undo history of this window stayed behind. Open it again here to take it back.";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new Kind is left out.
    return message;
}

} // namespace

// The base class is initialised before the members, so describe reads message and detail before
// they are moved from. A given description replaces the case's wording entirely, even when it is
// empty.
StartupError::StartupError(Kind kind, std::string message, std::optional<std::string> detail,
                           std::optional<std::string> description)
    : std::runtime_error(description ? *description : describe(kind, message, detail))
    , kind_(kind)
    , message_(std::move(message))
    , detail_(std::move(detail))
{
}

StartupError StartupError::projectFolderUnavailable(std::string message)
{
    return StartupError(Kind::projectFolderUnavailable, std::move(message), std::nullopt);
}

StartupError StartupError::notNextJsProject(std::optional<std::string> detail)
{
    return StartupError(Kind::notNextJsProject, {}, std::move(detail));
}

StartupError StartupError::dependencyInstallFailed(std::string message, std::optional<std::string> output)
{
    StartupError error(Kind::dependencyInstallFailed, std::move(message), std::nullopt);
    // Empty output is stored as none, so output() holds a value only when there is text to show.
    if (output && !output->empty())
        error.output_ = std::move(output);
    return error;
}

StartupError StartupError::engineStartFailed(std::string message)
{
    return StartupError(Kind::engineStartFailed, std::move(message), std::nullopt);
}

StartupError StartupError::projectOpenElsewhere(std::string message)
{
    // Nothing failed: the project is where the user left it, and the message says so.
    StartupError error(Kind::engineStartFailed, message, std::nullopt, message);
    // The kind is the same as for a plain start failure, so this flag sets the two apart.
    error.offersOtherWindow_ = true;
    return error;
}

StartupError StartupError::takenOver()
{
    return StartupError(Kind::takenOver, {}, std::nullopt);
}

StartupError StartupError::packageManagerUnavailable(std::string message, std::optional<std::string> output)
{
    auto error = dependencyInstallFailed(std::move(message), std::move(output));
    error.offersNpmInstall_ = true;
    return error;
}

StartupError StartupError::devServerExited(std::string message, const std::vector<std::string>& logTail,
                                           std::optional<std::string> logPath)
{
    auto error = engineStartFailed(std::move(message));
    // Joins the lines with newlines between them and none at the end: "a" and "b" give "a\nb". An
    // empty tail leaves output_ unset.
    std::string output;
    for (const auto& line : logTail)
        output += (output.empty() ? "" : "\n") + line;
    if (!output.empty())
        error.output_ = std::move(output);
    error.logPath_ = std::move(logPath);
    return error;
}

StartupError StartupError::engineStopped(std::string message)
{
    return StartupError(Kind::engineStopped, std::move(message), std::nullopt);
}

StartupError StartupError::devServerFailed(std::string message)
{
    return StartupError(Kind::devServerFailed, std::move(message), std::nullopt);
}

StartupError StartupError::nodeNotFound(std::optional<std::string> detail)
{
    return StartupError(Kind::nodeNotFound, {}, std::move(detail));
}

} // namespace plivar
