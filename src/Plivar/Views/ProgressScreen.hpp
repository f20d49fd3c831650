#pragma once
// The main window's content while a project opens and when opening it
// failed. While it opens: the project's name, a spinner, the sentence of
// the current startup phase and, under it, what the installer is doing
// (`setActivity`). After a failure: a warning symbol, "Couldn’t open
// <name>", the error's full text (selectable, scrolling only where the
// window cannot hold it) and the recovery controls the error's case offers (retry, choose another
// folder, or get Node.js).
//
// A pure function of its inputs: it reads no store and starts no work. The
// host builds it from the project session's name, phase and error, and calls
// `update` (or builds a new one) when they change. `onRetry` and
// `onSelectAnother` are the only ways out, called once per button press on
// the main loop; "Download Node.js" opens the download page in the browser.

#include "Plivar/Models/StartupError.hpp"
#include "Plivar/Models/StartupPhase.hpp"

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class ExternalURLOpening;

class ProgressScreen : public Gtk::Box {
public:
    // `urlOpener` opens the Node.js download page; none means the desktop's
    // default handlers.
    ProgressScreen(std::string projectName,
                   StartupPhase phase,
                   std::optional<StartupError> error,
                   std::function<void()> onRetry,
                   std::function<void()> onSelectAnother,
                   std::shared_ptr<ExternalURLOpening> urlOpener = {});

    // The handlers of the controls only some errors offer: "Install with
    // npm" and "Open Log" (given the error's log path). Unset, they do nothing.
    void setRecoveryHandlers(std::function<void()> onInstallWithNpm,
                             std::function<void(const std::string& logPath)> onOpenLog);
    // The handlers of "Show Other Window" and "Take Over Here", offered for
    // a project another window has open. Unset, they do nothing.
    void setOtherWindowHandlers(std::function<void()> onShowOtherWindow, std::function<void()> onTakeOver);

    // Shows new values; the actions stay.
    void update(std::string projectName, StartupPhase phase, std::optional<StartupError> error);
    // The lines under the phase's sentence while the project opens, one
    // line each, cut at the end when too long; none hides them. Kept across
    // updates; changing them rebuilds nothing else.
    void setActivity(std::vector<std::string> lines);
    const std::vector<std::string>& activity() const { return activity_; }

    const std::string& projectName() const { return projectName_; }
    StartupPhase phase() const { return phase_; }
    const std::optional<StartupError>& error() const { return error_; }

private:
    void rebuild();
    Gtk::Widget* makeProgressLayout();
    Gtk::Widget* makeErrorLayout(const StartupError& error);
    void fillActivity();

    std::string projectName_;
    StartupPhase phase_;
    std::optional<StartupError> error_;
    std::function<void()> onRetry_;
    std::function<void()> onSelectAnother_;
    std::function<void()> onInstallWithNpm_;
    std::function<void(const std::string&)> onOpenLog_;
    std::function<void()> onShowOtherWindow_;
    std::function<void()> onTakeOver_;
    std::shared_ptr<ExternalURLOpening> urlOpener_;
    Gtk::Widget* layout_ = nullptr;
    std::vector<std::string> activity_;
    // The progress layout's box of activity lines; none in the error layout.
    Gtk::Box* activityBox_ = nullptr;
};

} // namespace plivar
