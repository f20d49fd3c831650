/*
 * Turns a startup phase or a startup error into the texts and buttons of the progress screen. An
 * error is handled in layers: its kind picks a base list of controls, and what the particular
 * error offers is then put before or after that list. The functions hold no state, so a result
 * depends on the arguments alone.
 */
#include "Plivar/Services/ProgressScreenPresentation.hpp"

namespace plivar::ProgressScreenPresentation {

std::string_view stageSentence(StartupPhase phase)
{
    switch (phase) {
    case StartupPhase::detectingProject: return "Detecting project...";
    case StartupPhase::installingDependencies: return "Installing dependencies...";
    case StartupPhase::instrumenting: return "Instrumenting source files...";
    case StartupPhase::startingDevServer: return "Starting dev server...";
    case StartupPhase::loadingPreview: return "Loading preview...";
    case StartupPhase::configuringProject: return "Configuring project...";
    }
    // Reached only by a value outside the cases above; the sentence is then empty.
    return {};
}

std::string errorHeadline(const std::string& projectName)
{
    return "Couldn\u2019t open " + projectName;
}

std::string errorHeadline(const std::string& projectName, const StartupError& error)
{
    // The takeover is tested first, so its headline wins even for an error that also offers the
    // other window.
    if (error.kind() == StartupError::Kind::takenOver)
        return projectName + " Moved to Another Window";
    if (error.offersOtherWindow())
        return projectName + " Is Open in Another Window";
    return errorHeadline(projectName);
}

std::vector<ErrorAction> errorActions(StartupError::Kind kind)
{
    using Kind = ErrorAction::Kind;
    switch (kind) {
    case StartupError::Kind::projectFolderUnavailable:
    case StartupError::Kind::notNextJsProject:
        return { { Kind::selectAnother, "Select Another Folder", true } };
    case StartupError::Kind::nodeNotFound:
        return { { Kind::openNodeDownload, "Download Node.js", true },
                 { Kind::selectAnother, "Select Another Folder", false } };
    case StartupError::Kind::dependencyInstallFailed:
    case StartupError::Kind::engineStartFailed:
    case StartupError::Kind::engineStopped:
    case StartupError::Kind::devServerFailed:
        return { { Kind::retry, "Retry", true }, { Kind::selectAnother, "Open Another\u2026", false } };
    case StartupError::Kind::takenOver:
        // The second control is the prominent one here, unlike in the other lists of two.
        return { { Kind::retry, "Open Again", false }, { Kind::selectAnother, "Open Another\u2026", true } };
    }
    return {};
}

std::vector<ErrorAction> errorActions(const StartupError& error)
{
    auto actions = errorActions(error.kind());
    if (error.offersNpmInstall()) {
        // The base controls lose their prominence before the new one goes in front, which leaves a
        // single filled button. A failed install that offers npm and has a log gives Install with
        // npm (prominent), Retry, Open Another…, Open Log.
        for (auto& action : actions)
            action.prominent = false;
        actions.insert(actions.begin(), {ErrorAction::Kind::installWithNpm, "Install with npm", true});
    }
    if (error.offersOtherWindow()) {
        for (auto& action : actions)
            action.prominent = false;
        actions.insert(actions.begin(), {{ErrorAction::Kind::showOtherWindow, "Show Other Window", true},
                                         {ErrorAction::Kind::takeOver, "Take Over Here", false}});
    }
    if (error.logPath())
        actions.push_back({ErrorAction::Kind::openLog, "Open Log", false});
    return actions;
}

std::string_view disclosureTitle(const StartupError& error)
{
    return error.logPath() ? logDisclosureTitle : outputDisclosureTitle;
}

} // namespace plivar::ProgressScreenPresentation
