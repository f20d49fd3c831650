#pragma once
// Dialogs that answer from a script instead of asking anyone.
//
// `chooseProjectDirectory` takes the next of `folderAnswers` (none, as if
// the user cancelled, once they run out); both operations record their
// message and finish at once, without a loop turn.

#include "Plivar/Interfaces/DialogPresenting.hpp"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class FakeDialogPresenter final : public DialogPresenting {
public:
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<std::string> folderMessages;
    std::vector<std::string> presentedErrors;
    // Answers to `confirm`, in order; no once they run out.
    std::deque<bool> confirmAnswers;
    struct Confirmation {
        std::string title;
        std::string message;
        std::string confirmLabel;
    };
    std::vector<Confirmation> confirmations;

    Task<std::optional<std::string>> chooseProjectDirectory(std::string message) override;
    Task<void> presentError(std::string message) override;
    Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) override;
};

} // namespace plivar
