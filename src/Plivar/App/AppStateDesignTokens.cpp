// Design-token edits: validating a token's draft, having the engine rewrite
// the token's source, recording the rewrite as one committed history
// checkpoint, and the drafts, save states and manifest the design-system
// panel shows.

#include "Plivar/App/AppState.hpp"

#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SessionHistory.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/Paths.hpp"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

namespace plivar {

namespace {

// Applies to the plain success notice; the warnings in this file are shown without a duration.
constexpr double updatedFeedbackSeconds = 2.5;

// Text of nothing but whitespace gives an empty string. For "  #fff " the first kept index is 2
// and the last is 5, so four characters are copied.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// Three, six or eight hexadecimal digits, with any "#" at either end.
bool isHexColor(std::string text)
{
    // "#0af" is reduced to "0af" and passes with three digits, while "#12345" leaves five and
    // fails the length test below.
    while (!text.empty() && text.front() == '#')
        text.erase(text.begin());
    while (!text.empty() && text.back() == '#')
        text.pop_back();
    if (text.size() != 3 && text.size() != 6 && text.size() != 8)
        return false;
    // The unsigned char parameter matters: isxdigit has undefined behaviour for a negative char,
    // which a non-ASCII byte can be.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Checks the function name and the parentheses, not the arguments: "rgb(1 2 3)" passes and so does
// other text between the parentheses, but "rgb()" fails because at least one character is
// required. Names must be lower case.
bool isSupportedColorFunction(const std::string& text)
{
    static const std::regex rgb(R"(^rgba?\((.+)\)$)");
    static const std::regex hsl(R"(^hsla?\((.+)\)$)");
    static const std::regex oklch(R"(^oklch\((.+)\)$)");
    return std::regex_match(text, rgb) || std::regex_match(text, hsl) || std::regex_match(text, oklch);
}

bool isSupportedLengthValue(const std::string& text)
{
    // A unit is required, so a bare "0" is refused. "0.875rem" matches as "0", ".", "875" and the
    // unit; ".5em" passes too, but "12.px" does not, since a digit must come right before the
    // unit.
    static const std::regex length(R"(^-?\d*\.?\d+(px|rem|em|%|vh|vw|svh|svw|lvh|lvw|dvh|dvw|ch|ex)$)");
    static const std::regex function(R"(^(clamp|min|max)\(.+\)$)");
    return std::regex_match(text, length) || std::regex_match(text, function);
}

std::string updatedLocation(const DesignTokenUpdateResult& result)
{
    return result.line ? result.file + ":" + std::to_string(*result.line) : result.file;
}

} // namespace

// What a token update came to, handed out of the editing store's serial queue.
struct AppState::DesignTokenUpdateOutcome {
    // Stays empty when the engine refused the update or the project was closed first;
    // performDesignTokenUpdate then stops without a success notice. A historyFailure comes
    // together with a result, because the result is stored before the checkpoint is tried.
    std::optional<DesignTokenUpdateResult> result;
    // The engine wrote the token but its checkpoint could not be recorded.
    std::optional<std::string> historyFailure;
};

// -- Updating a token ------------------------------------------------------------

void AppState::updateDesignToken(const DesignToken& token)
{
    // A stored draft wins over the value in the token passed in. With a token of "8px" and a draft
    // of " 8px ", the trimmed candidate equals the current value, so the draft is dropped and the
    // engine is not asked.
    const auto draft = designTokenDrafts_.find(token.id);
    const std::string candidate = trimmed(draft != designTokenDrafts_.end() ? draft->second : token.value);
    if (candidate.empty() || candidate == token.value) {
        clearDesignTokenDraft(token.id);
        return;
    }
    record("design-token.update.requested", "Attempting design token update",
           {{"tokenID", token.id}, {"name", token.name}, {"value", candidate}});

    // The draft is kept on this path, so the user's text is still there to correct beside the
    // failed state.
    if (auto invalid = designTokenValidationMessage(token.kind, candidate)) {
        setDesignTokenSaveState(token.id, {.phase = DesignTokenSaveState::Phase::failed, .message = *invalid});
        showDesignTokenFeedback(token, "Invalid Design Token Value", *invalid);
        return;
    }
    // Set before the task starts: setDesignSystemManifest keeps states in the saving phase, even
    // when a reload does not list the token.
    setDesignTokenSaveState(token.id, {.phase = DesignTokenSaveState::Phase::saving, .message = {}});
    // The generation is captured now, so that the task can tell later whether it still belongs to
    // the open project.
    startEditRequestTask(performDesignTokenUpdate(token, candidate, sessionGeneration_));
}

// Token and value are copies because the coroutine outlives the call that started it, and the
// manifest is replaced during the reload below.
Task<void> AppState::performDesignTokenUpdate(DesignToken token, std::string value, std::uint64_t sessionGeneration)
{
    // The rewrite and its checkpoint run in the editing store's serial queue,
    // behind the queued edits: the checkpoint never lands between an edit and
    // its save, never beside an undo writing the same file, and two token
    // updates never overlap.
    auto outcome = std::make_shared<DesignTokenUpdateOutcome>();
    // The outcome is shared between this coroutine and the queued work, so it lives as long as
    // either needs it. The callee takes its arguments by value, so its frame does not depend on
    // the lambda's captures.
    auto write = [this, token, value, sessionGeneration, outcome]() {
        return writeDesignTokenUpdate(token, value, sessionGeneration, outcome);
    };
    auto run = editingStore_->performAfterSavingQueuedEdits(write);
    co_await std::move(run);
    // An engine failure was already shown by writeDesignTokenUpdate, so there is nothing more to
    // report here.
    if (sessionGeneration != sessionGeneration_ || !outcome->result)
        co_return;

    // The reload is awaited before the notice is shown. The project may change during that wait,
    // hence the second generation check.
    auto reload = reloadDesignSystemManifest();
    co_await std::move(reload);
    if (sessionGeneration != sessionGeneration_)
        co_return;
    const auto location = updatedLocation(*outcome->result);
    // The missing undo gets a warning in place of the short success notice, not in addition to it.
    if (outcome->historyFailure) {
        // The source holds the new value; only the way back is missing.
        showDesignTokenFeedback(token, "Design Token Updated",
                                token.name + " updated in " + location
                                    + ", but the change could not be recorded in the history, so it cannot be "
                                      "undone: "
                                    + *outcome->historyFailure);
        co_return;
    }
    windowUIStore_->showOperationFeedback(
        OperationFeedback {
            .title = "Design Token Updated",
            .message = token.name + " updated in " + location,
            .tone = OperationFeedback::Tone::info,
            .action = std::nullopt,
        },
        updatedFeedbackSeconds);
}

// Runs inside the queue and reports through the outcome. Ordinary engine and history errors are
// turned into text here; a cancellation passes through to the caller.
Task<void> AppState::writeDesignTokenUpdate(DesignToken token, std::string value, std::uint64_t sessionGeneration,
                                            std::shared_ptr<DesignTokenUpdateOutcome> outcome)
{
    // Closed while the queued edits were saved.
    if (sessionGeneration != sessionGeneration_)
        co_return;
    DesignTokenUpdateResult result;
    std::optional<std::string> failure;
    try {
        auto request = engineService_->updateDesignToken(token.id, value);
        result = co_await std::move(request);
    } catch (const TaskCancelled&) {
        // Caught ahead of the general handler so that a cancellation can't be mistaken for an
        // engine failure and mark the token as failed.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Success and failure meet at this check, so an answer that arrives after the project changed
    // alters no token state and shows no notice.
    if (sessionGeneration != sessionGeneration_)
        co_return;
    if (failure) {
        setDesignTokenSaveState(token.id, {.phase = DesignTokenSaveState::Phase::failed, .message = *failure});
        showDesignTokenFeedback(token, "Design Token Update Failed", *failure);
        co_return;
    }

    // The source is already written at this point, so the saving state ends here whatever happens
    // to the checkpoint below.
    finishSavingDesignToken(token.id);
    outcome->result = result;
    try {
        const auto& projectDir = projectSessionStore_->projectDir();
        std::vector<SessionHistory::Snapshot> before;
        std::vector<SessionHistory::Snapshot> after;
        // Both lists grow in step, so equal positions describe the same file. A path that fails
        // the test throws before appendCommitted is reached, so no partial checkpoint is recorded
        // for the files already gathered.
        for (const auto& changed : result.changedFiles) {
            // Undo writes these paths back; only files of the project may be.
            if (!projectDir || !resolvedWithinRoot(*projectDir, changed.file))
                throw HistoryError("The engine reported a changed file outside the project: " + changed.file + ".");
            before.push_back({.filePath = changed.file, .content = changed.beforeContent});
            after.push_back({.filePath = changed.file, .content = changed.afterContent});
        }
        // The new value is the one the engine reported, which need not be spelled like the draft;
        // the old value comes from the token as it was when the update was requested.
        editingStore_->sessionHistory().appendCommitted(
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
        // Kept as text instead of rethrown: the token update itself succeeded, and
        // performDesignTokenUpdate words the notice accordingly.
        outcome->historyFailure = error.what();
    }
}

// The editor action needs a line of at least 1: a missing line and a line of 0 both open at 1,
// while 12 stays 12.
void AppState::showDesignTokenFeedback(const DesignToken& token, const std::string& title, const std::string& message)
{
    // Stays until replaced or dismissed: the user has something to fix.
    windowUIStore_->showOperationFeedback(OperationFeedback {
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

void AppState::revealDesignToken(const std::string& tokenID)
{
    highlightDesignToken(tokenID);
    windowUIStore_->setSidebarSection(SidebarSection::designSystem);
    // A sidebar that is already visible leaves the user's column layout as it is.
    if (!windowUIStore_->isSidebarVisible())
        windowUIStore_->setColumnVisibility(WindowUIStore::ColumnVisibility::all);
}

// Turns the promoted value into an ordinary draft and sends it through updateDesignToken, so
// validation, save state and history work as for an edit in the panel. The token must be in the
// loaded manifest; without one, the lookup fails and a warning is shown.
void AppState::applyPromotedColorEdit(const std::string& tokenID, const std::string& value)
{
    const auto failed = [this](const std::string& message) {
        windowUIStore_->showOperationFeedback(OperationFeedback {
            .title = "Token Promotion Failed",
            .message = message,
            .tone = OperationFeedback::Tone::warning,
            .action = std::nullopt,
        });
    };
    const auto token = designToken(tokenID);
    if (!token) {
        failed("Plivar could not find the shared token for this promoted edit.");
        return;
    }
    const auto promoted = trimmed(value);
    if (promoted.empty()) {
        failed("The promoted token value was empty.");
        return;
    }
    revealDesignToken(tokenID);
    // Must come before the update, which reads the draft map. If the promoted value equals the
    // current one, no draft is stored and the update then ends without calling the engine.
    setDesignTokenDraft(promoted, *token);
    updateDesignToken(*token);
}

// -- Drafts, save states and the manifest ----------------------------------------------

std::optional<DesignToken> AppState::designToken(const std::string& id) const
{
    if (!designSystemManifest_)
        return std::nullopt;
    // The first match wins, as in the lookup map of setDesignSystemManifest. The token is returned
    // as a copy, so it stays valid when the manifest is replaced.
    for (const auto& group : designSystemManifest_->groups)
        for (const auto& token : group.tokens)
            if (token.id == id)
                return token;
    return std::nullopt;
}

void AppState::setDesignTokenDraft(const std::string& draft, const DesignToken& token)
{
    // Compares the text as typed, without trimming: " 8px" remains a draft of "8px" until
    // updateDesignToken trims it.
    if (draft == token.value) {
        clearDesignTokenDraft(token.id);
        return;
    }
    designTokenDrafts_[token.id] = draft;
}

void AppState::clearDesignTokenDraft(const std::string& tokenID)
{
    designTokenDrafts_.erase(tokenID);
    // A failure belongs to the discarded draft and goes with it. A saving state stays, because its
    // write is still under way.
    const auto state = designTokenSaveStates_.find(tokenID);
    if (state != designTokenSaveStates_.end() && state->second.phase == DesignTokenSaveState::Phase::failed)
        designTokenSaveStates_.erase(state);
}

void AppState::setDesignTokenSaveState(const std::string& tokenID, DesignTokenSaveState state)
{
    designTokenSaveStates_[tokenID] = std::move(state);
}

void AppState::finishSavingDesignToken(const std::string& tokenID)
{
    // The entry is reset to its default state, not erased, which also removes an earlier failure
    // message.
    designTokenSaveStates_[tokenID] = DesignTokenSaveState {};
    designTokenDrafts_.erase(tokenID);
}

void AppState::highlightDesignToken(const std::optional<std::string>& tokenID)
{
    // Passing no ID removes the highlight.
    highlightedDesignTokenID_ = tokenID;
}

// Returns no value when the text is acceptable, otherwise the message to show. It trims for
// itself, so callers may pass raw input.
std::optional<std::string> AppState::designTokenValidationMessage(DesignTokenKind kind, const std::string& value)
{
    const auto text = trimmed(value);
    if (text.empty())
        return "A value is required.";
    switch (kind) {
    case DesignTokenKind::color:
        if (isHexColor(text) || isSupportedColorFunction(text))
            return std::nullopt;
        return "Use a hex, rgb(), hsl(), or oklch() color value.";
    case DesignTokenKind::fontFamily:
        // A semicolon would end the CSS declaration the font stack is written into.
        if (text.find(';') == std::string::npos)
            return std::nullopt;
        return "Font stacks cannot include semicolons.";
    // Font size, radius and spacing share one length test and differ just in the message, so
    // clamp(...) is accepted for a radius too.
    case DesignTokenKind::fontSize:
        if (isSupportedLengthValue(text))
            return std::nullopt;
        return "Use a CSS length like 14px, 0.875rem, or clamp(...).";
    case DesignTokenKind::radius:
        if (isSupportedLengthValue(text))
            return std::nullopt;
        return "Use a CSS length like 12px or 0.75rem.";
    case DesignTokenKind::spacing:
        if (isSupportedLengthValue(text))
            return std::nullopt;
        return "Use a CSS length like 8px, 0.5rem, or clamp(...).";
    }
    // Each case above returns, so this is reached by a kind outside the listed ones, which is
    // accepted unchecked.
    return std::nullopt;
}

void AppState::setDesignSystemManifest(DesignSystemManifest manifest)
{
    // The pointers refer into the manifest parameter, so the map must not be used once the
    // manifest is moved at the end.
    std::map<std::string, const DesignToken*> tokens;
    for (const auto& group : manifest.groups)
        for (const auto& token : group.tokens)
            tokens.emplace(token.id, &token);
    // A draft the source now holds is no longer a change.
    std::erase_if(designTokenDrafts_, [&](const auto& draft) {
        // A draft whose token has disappeared is dropped as well. With a draft of "12px", a
        // reloaded "12px" removes it and a reloaded "10px" keeps it.
        const auto token = tokens.find(draft.first);
        return token == tokens.end() || token->second->value == draft.second;
    });
    // A save under way survives a reload that does not list its token.
    std::erase_if(designTokenSaveStates_, [&](const auto& state) {
        return !tokens.contains(state.first) && state.second.phase != DesignTokenSaveState::Phase::saving;
    });
    if (highlightedDesignTokenID_ && !tokens.contains(*highlightedDesignTokenID_))
        highlightedDesignTokenID_.reset();
    // Moved last, after the final use of the pointers into it.
    designSystemManifest_ = std::move(manifest);
}

// An update still running is not cancelled here; it stops by itself when it finds that the session
// generation has changed.
void AppState::clearDesignTokenStateForClosedProject()
{
    designSystemManifest_.reset();
    designTokenDrafts_.clear();
    designTokenSaveStates_.clear();
}

} // namespace plivar
