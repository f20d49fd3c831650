/*
 * Records what each dialog was given before answering, and takes folder and confirm answers from
 * the front of their queues.
 */
#include "Fakes/FakeDialogPresenter.hpp"

namespace plivar {

Task<std::optional<std::string>> FakeDialogPresenter::chooseProjectDirectory(std::string message)
{
    folderMessages.push_back(std::move(message));
    // A queued nullopt also reads as a cancel, so a test can script one ahead of a later choice.
    if (folderAnswers.empty())
        co_return std::nullopt;
    auto answer = std::move(folderAnswers.front());
    folderAnswers.pop_front();
    co_return answer;
}

Task<void> FakeDialogPresenter::presentError(std::string message)
{
    presentedErrors.push_back(std::move(message));
    co_return;
}

Task<bool> FakeDialogPresenter::confirm(std::string title, std::string message, std::string confirmLabel)
{
    confirmations.push_back({std::move(title), std::move(message), std::move(confirmLabel)});
    if (confirmAnswers.empty())
        co_return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    co_return answer;
}

} // namespace plivar
