/*
 * Saves a changed design token to the project's source and records the change so that it can be
 * undone. An edit is trimmed, compared and validated first; then the write waits its turn in the
 * editing store's queue, and the design system manifest is reloaded before success is announced.
 * The write and the announcement are separate coroutines that share one outcome object. After each
 * wait the session generation is compared with the captured one, and work for an earlier session
 * stops there. Promoting a color takes the same path by way of a draft.
 */
#include "Plivar/App/DesignTokenEditing.hpp"

#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SessionHistory.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Paths.hpp"

#include <algorithm>
#include <set>

namespace plivar {

namespace {

constexpr double updatedFeedbackSeconds = 2.5;

std::string trimmed(const std::string& text)
{
    // Only the ends are cut: in "  #fff \n" first is 2 and last is 5, so 4 characters remain. Text
    // of nothing but whitespace gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

std::string updatedLocation(const DesignTokenUpdateResult& result)
{
    return result.line ? result.file + ":" + std::to_string(*result.line) : result.file;
}

} // namespace

// Carries the result of writeUpdate past the queue to performUpdate. No result means there is
// nothing to announce: the session moved on or the failure was already shown. A result with
// historyFailure means the source changed but has no entry to undo.
struct DesignTokenEditing::UpdateOutcome {
    std::optional<DesignTokenUpdateResult> result;
    // The engine wrote the token but its checkpoint could not be recorded.
    std::optional<std::string> historyFailure;
};

DesignTokenEditing::DesignTokenEditing(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// -- Updating a token ------------------------------------------------------------

void DesignTokenEditing::update(const DesignToken& token)
{
    auto& navigation = deps_.navigation;
    const auto& drafts = navigation.designTokenDrafts();
    const auto draft = drafts.find(token.id);
    const std::string candidate = trimmed(draft != drafts.end() ? draft->second : token.value);
    // An empty or unchanged value is no edit, so the draft goes and nothing is written: with a
    // token value of 8px, a draft of " 8px " ends here.
    if (candidate.empty() || candidate == token.value) {
        navigation.clearDesignTokenDraft(token.id);
        return;
    }
    deps_.logger.record("design-token.update.requested", "Attempting design token update",
                        {{"tokenID", token.id}, {"name", token.name}, {"value", candidate}});

    // A value that fails here never reaches the engine, and its draft is not cleared, so it can
    // still be corrected.
    if (auto invalid = NavigationStore::designTokenValidationMessage(token.kind, candidate)) {
        navigation.setDesignTokenSaveState(token.id, NavigationStore::DesignTokenSaveState::failed(*invalid));
        showFeedback(token, "Invalid Design Token Value", *invalid);
        return;
    }
    navigation.setDesignTokenSaveState(token.id, NavigationStore::DesignTokenSaveState::saving());
    tasks_.start(performUpdate(token, candidate, deps_.sessionGeneration));
}

Task<void> DesignTokenEditing::performUpdate(DesignToken token, std::string value, std::uint64_t sessionGeneration)
{
    // The rewrite and its checkpoint run in the editing store's serial queue,
    // behind the queued edits: the checkpoint never lands between an edit and
    // its save, never beside an undo writing the same file, and two token
    // updates never overlap.
    auto outcome = std::make_shared<UpdateOutcome>();
    // writeUpdate copies its arguments into its own frame, so the task it returns does not depend
    // on this lambda's captures.
    auto write = [this, token, value, sessionGeneration, outcome]() {
        return writeUpdate(token, value, sessionGeneration, outcome);
    };
    auto run = deps_.editing.performAfterSavingQueuedEdits(write);
    co_await std::move(run);
    if (sessionGeneration != deps_.sessionGeneration || !outcome->result)
        co_return;

    // Reloaded even if the history entry failed, because the source has changed either way.
    auto reload = deps_.reloadDesignSystemManifest();
    co_await std::move(reload);
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    const auto location = updatedLocation(*outcome->result);
    if (outcome->historyFailure) {
        // The source holds the new value; only the way back is missing.
        showFeedback(token, "Design Token Updated",
                                token.name + " updated in " + location
                                    + ", but the change could not be recorded in the history, so it cannot be "
                                      "undone: "
                                    + *outcome->historyFailure);
        co_return;
    }
    deps_.window.showOperationFeedback(
        OperationFeedback {
            .title = "Design Token Updated",
            .message = token.name + " updated in " + location,
            .tone = OperationFeedback::Tone::info,
            .action = std::nullopt,
        },
        updatedFeedbackSeconds);
}

Task<void> DesignTokenEditing::writeUpdate(DesignToken token, std::string value, std::uint64_t sessionGeneration,
                                           std::shared_ptr<UpdateOutcome> outcome)
{
    // Closed while the queued edits were saved.
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    DesignTokenUpdateResult result;
    std::optional<std::string> failure;
    try {
        auto request = deps_.engine.updateDesignToken(token.id, value);
        result = co_await std::move(request);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // A reply for an earlier session must not touch the save states or the history, which by now
    // may serve another project.
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    if (failure) {
        deps_.navigation.setDesignTokenSaveState(token.id, NavigationStore::DesignTokenSaveState::failed(*failure));
        showFeedback(token, "Design Token Update Failed", *failure);
        co_return;
    }

    deps_.navigation.finishSavingDesignToken(token.id);
    // Set before the history is tried: if that throws, the outcome holds both the result and the
    // failure, and the save still counts as done.
    outcome->result = result;
    try {
        const auto& projectDir = deps_.session.projectDir();
        std::vector<SessionHistory::Snapshot> before;
        std::vector<SessionHistory::Snapshot> after;
        // Both lists are complete before anything is appended, so one file outside the project
        // leaves out the whole entry rather than half of it. The throw is caught below and becomes
        // historyFailure.
        for (const auto& changed : result.changedFiles) {
            // Undo writes these paths back; only files of the project may be.
            if (!projectDir || !resolvedWithinRoot(*projectDir, changed.file))
                throw HistoryError("The engine reported a changed file outside the project: " + changed.file + ".");
            before.push_back({.filePath = changed.file, .content = changed.beforeContent});
            after.push_back({.filePath = changed.file, .content = changed.afterContent});
        }
        // Takes the new value from the engine's result, not from the request, and the old one from
        // the token as it was when the update began.
        deps_.editing.sessionHistory().appendCommitted(
            EditAction::DesignTokenUpdate {
                .tokenID = token.id,
                .tokenName = token.name,
                .sourceFile = token.sourceFile,
                .line = token.line,
                .oldValue = token.value,
                .newValue = result.value,
            },
            std::nullopt, std::nullopt, before, after);
    } catch (const std::exception& error) {
        outcome->historyFailure = error.what();
    }
}

void DesignTokenEditing::showFeedback(const DesignToken& token, const std::string& title, const std::string& message)
{
    // Stays until replaced or dismissed: the user has something to fix.
    deps_.window.showOperationFeedback(OperationFeedback {
        .title = title,
        .message = message,
        .tone = OperationFeedback::Tone::warning,
        .action =
            OperationFeedback::Action {
                .title = "Open in Editor",
                .kind = OperationFeedback::Action::OpenFile {.file = token.sourceFile,
                                                             .line = std::max<std::int64_t>(1, token.line.value_or(1)),
                                                             .column = 1},
            },
    });
}

// -- Revealing and promoting ---------------------------------------------------------

void DesignTokenEditing::reveal(const std::string& tokenID)
{
    deps_.navigation.highlightDesignToken(tokenID);
    deps_.window.setSidebarSection(SidebarSection::designSystem);
    // A visible sidebar keeps the current column layout; only a hidden one is brought back.
    if (!deps_.window.isSidebarVisible())
        deps_.window.setColumnVisibility(WindowUIStore::ColumnVisibility::all);
}

void DesignTokenEditing::applyPromotedColorEdit(const std::string& tokenID, const std::string& value)
{
    const auto failed = [this](const std::string& message) {
        deps_.window.showOperationFeedback(OperationFeedback {
            .title = "Token Promotion Failed",
            .message = message,
            .tone = OperationFeedback::Tone::warning,
            .action = std::nullopt,
        });
    };
    const auto token = deps_.navigation.designToken(tokenID);
    if (!token) {
        failed("Plivar could not find the shared token for this promoted edit.");
        return;
    }
    const auto promoted = trimmed(value);
    // Refused here because update takes an empty draft as no edit and would drop it without a
    // message.
    if (promoted.empty()) {
        failed("The promoted token value was empty.");
        return;
    }
    reveal(tokenID);
    // The draft must be in place first: update reads it from the navigation store, and without it
    // would compare the token's value with itself and stop.
    deps_.navigation.setDesignTokenDraft(promoted, *token);
    update(*token);
}

} // namespace plivar
