#pragma once
// The questions the application asks the user modally: which project folder
// to open, and to acknowledge an error. The platform's dialogs are
// asynchronous, so each answer arrives through a Task; the caller awaits it
// on the main loop. Cancelling the awaiting task closes the dialog.

#include "Support/Async.hpp"

#include <optional>
#include <string>

namespace plivar {

class DialogPresenting {
public:
    DialogPresenting() = default;
    DialogPresenting(const DialogPresenting&) = delete;
    DialogPresenting& operator=(const DialogPresenting&) = delete;
    virtual ~DialogPresenting() = default;

    // Lets the user pick exactly one existing folder; `message` is shown in
    // the chooser. The folder's absolute path, or none when the user cancels
    // or picks something that has no local path.
    virtual Task<std::optional<std::string>> chooseProjectDirectory(std::string message) = 0;

    // A warning alert headed "Error" with `message` as its text and one "OK"
    // button; finishes when the user has dismissed it.
    virtual Task<void> presentError(std::string message) = 0;

    // A warning question with `title`, `message` and two buttons, Cancel and
    // `confirmLabel`; true only when the user chose `confirmLabel`. Closing
    // the dialog or cancelling the task counts as no.
    virtual Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) = 0;
};

} // namespace plivar
