#pragma once
// What the progress screen shows, apart from its widgets: the sentence of each
// startup phase, the headline of a failure, and which recovery controls a
// failure offers. The screen shows the phase sentence only while there is no
// error; with an error the phase is not consulted.

#include "Plivar/Models/StartupError.hpp"
#include "Plivar/Models/StartupPhase.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace plivar::ProgressScreenPresentation {

// Where "Download Node.js" leads.
inline constexpr std::string_view nodeDownloadURL = "https://nodejs.org/en/download";
// The folded disclosure of an installer's raw output under its error.
inline constexpr std::string_view outputDisclosureTitle = "Installer Output";
// The same disclosure when it holds the last lines of the development server's log.
inline constexpr std::string_view logDisclosureTitle = "Dev Server Log";

// The title of the error's folded output: the log's or the installer's.
std::string_view disclosureTitle(const StartupError& error);

// "Detecting project...", "Installing dependencies...", … (three full stops).
std::string_view stageSentence(StartupPhase phase);

// "Couldn’t open " followed by the project name, nothing after it.
std::string errorHeadline(const std::string& projectName);
// The headline of `error`: "Couldn’t open …", except where nothing failed:
// a project another window has open, or one another window took over,
// which was open and moved on.
std::string errorHeadline(const std::string& projectName, const StartupError& error);

// A recovery control of the error layout.
struct ErrorAction {
    enum class Kind {
        selectAnother,   // the screen's "select another folder" action
        retry,           // the screen's retry action
        openNodeDownload, // opens `nodeDownloadURL` in the browser
        installWithNpm,   // installs with npm, ignoring the project's lock file
        openLog,          // opens the development server's log
        showOtherWindow,  // brings forward the window that has the project
        takeOver          // moves the project from that window to this one
    };

    Kind kind;
    std::string_view title;
    // The first control is prominent (filled); a second one is bordered.
    bool prominent;

    bool operator==(const ErrorAction&) const = default;
};

// The controls for a failure, in order: one prominent "Select Another
// Folder" for the two folder cases; "Download Node.js" then "Select Another
// Folder" for a missing Node.js; "Retry" then "Open Another…" for failures
// that may pass on a second attempt; "Open Again" then "Open Another…" for a
// project another window took over.
std::vector<ErrorAction> errorActions(StartupError::Kind kind);

// The controls for this error: those of its kind, led by a prominent
// "Install with npm" when the error offers it (Retry then bordered), or by a
// prominent "Show Other Window" and "Take Over Here" when another window has
// the project, and followed by "Open Log" when it has a development server's log.
std::vector<ErrorAction> errorActions(const StartupError& error);

} // namespace plivar::ProgressScreenPresentation
