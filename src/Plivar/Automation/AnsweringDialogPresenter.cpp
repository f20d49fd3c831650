/*
 * Appends each dialog's text to questions_ and completes with the declining answer, never waiting
 * for input.
 */
#include "Plivar/Automation/AnsweringDialogPresenter.hpp"

#include <utility>

namespace plivar {

Task<std::optional<std::string>> AnsweringDialogPresenter::chooseProjectDirectory(std::string message)
{
    questions_.push_back("Choose folder: " + message);
    co_return std::nullopt;
}

Task<void> AnsweringDialogPresenter::presentError(std::string message)
{
    questions_.push_back("Error: " + message);
    co_return;
}

Task<bool> AnsweringDialogPresenter::confirm(std::string title, std::string message, std::string)
{
    questions_.push_back(title + ": " + message);
    co_return false;
}

std::vector<std::string> AnsweringDialogPresenter::takeQuestions()
{
    // The exchange empties the list as it returns it, so each question is reported once and an
    // immediate second call gives none.
    return std::exchange(questions_, {});
}

} // namespace plivar
