#pragma once
// The dialogs of an automated run: nobody is there to answer, and a dialog
// left open would hang the run. Every question is answered at once as a
// person declining it would (no folder, dismissed, Cancel) and remembered,
// so the runner can put it in the report and fail the step that asked.

#include "Plivar/Interfaces/DialogPresenting.hpp"

#include <string>
#include <vector>

namespace plivar {

class AnsweringDialogPresenter final : public DialogPresenting {
public:
    Task<std::optional<std::string>> chooseProjectDirectory(std::string message) override;
    Task<void> presentError(std::string message) override;
    Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) override;

    // The questions asked since the last call, oldest first, as
    // "<title>: <message>" (errors titled "Error", folder choices "Choose folder").
    std::vector<std::string> takeQuestions();

private:
    std::vector<std::string> questions_;
};

} // namespace plivar
