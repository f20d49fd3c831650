// The syntax-error banner and the recovery of the selection once the broken
// file compiles again.
#include "Plivar/App/AppState.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"

#include <algorithm>

namespace plivar {

namespace {

// Checked only between rounds of the outer loop in runSyntaxRecovery, so it limits when a round
// may start, not when it ends: an element found after 4.9 s still gets its own 2 s for the
// selection.
constexpr std::chrono::milliseconds kRecoveryDeadline {5000};
constexpr std::chrono::milliseconds kSelectionDeadline {2000};
constexpr std::chrono::milliseconds kSelectionPollInterval {50};
constexpr std::chrono::milliseconds kRecoveryPollInterval {100};
constexpr double kRecoveryBannerSeconds = 5.0;

constexpr const char* kSyntaxErrorTitle = "Syntax Error";
constexpr const char* kRestoringContextTitle = "Restoring Context";
constexpr const char* kSyntaxRecoveredTitle = "Syntax Recovered";
constexpr const char* kContextRestoredTitle = "Context Restored";

// Editors count columns from 1, the engine from 0.
std::int64_t displayedColumn(const std::optional<std::int64_t>& col)
{
    // Column 0 shows as 1 and 7 as 8; a missing column also gives 1, and the lower bound keeps a
    // negative one from going below 1.
    return std::max<std::int64_t>(1, col.value_or(0) + 1);
}

OperationFeedback::Action openInEditor(const std::string& file, const std::optional<std::int64_t>& line,
                                       const std::optional<std::int64_t>& col)
{
    return OperationFeedback::Action {
        .title = "Open in Editor",
        .kind = OperationFeedback::Action::OpenFile {
            .file = file,
            .line = std::max<std::int64_t>(1, line.value_or(1)),
            .column = displayedColumn(col),
        },
    };
}

std::optional<OperationFeedback::Action> openInEditor(const std::optional<SourceLocationTarget>& target)
{
    if (!target)
        return std::nullopt;
    return openInEditor(target->file, target->line, target->col);
}

std::string scopeWord(DurableEditScope scope)
{
    return scope == DurableEditScope::definition ? "component definition" : "shared template";
}

} // namespace

// -- Texts -------------------------------------------------------------------------

std::string AppState::normalizedSyntaxIssueMessage(const SyntaxIssue& issue)
{
    // The banner names the file on its first line, so the engine's lead-in is cut off: for
    // a.astro, "Failed to instrument a.astro: Unexpected token" becomes "Unexpected token". A
    // message that does not begin with exactly this prefix passes through whole.
    const auto prefix = "Failed to instrument " + issue.file + ": ";
    if (issue.message.starts_with(prefix))
        return issue.message.substr(prefix.size());
    return issue.message;
}

std::string AppState::syntaxIssueLocationDescription(const SyntaxIssue& issue)
{
    if (!issue.line)
        return issue.file;
    return issue.file + ":" + std::to_string(*issue.line) + ":" + std::to_string(displayedColumn(issue.col));
}

std::string AppState::sourceLocationDescription(const SourceLocationTarget& target)
{
    return target.file + ":" + std::to_string(target.line) + ":" + std::to_string(displayedColumn(target.col));
}

std::string AppState::syntaxRecoveryPendingMessage(const SyntaxRecoveryContext& context)
{
    const auto base = "Rebuilding " + context.selectionDescription + " in the " + scopeWord(context.activeEditScope);
    if (!context.sourceTarget)
        return base + ".";
    return base + " at " + sourceLocationDescription(*context.sourceTarget) + ".";
}

// Takes the position found after the recovery, not the one in the context: the repair may have
// moved the element to another line.
std::string AppState::syntaxRecoverySuccessMessage(const SyntaxRecoveryContext& context,
                                                   const std::optional<SourceLocationTarget>& restoredTarget)
{
    const auto base = "Restored " + context.selectionDescription + " in the " + scopeWord(context.activeEditScope);
    if (!restoredTarget)
        return base + ".";
    return base + " at " + sourceLocationDescription(*restoredTarget) + ".";
}

std::string AppState::syntaxRecoveryFailureMessage(const SyntaxRecoveryContext& context)
{
    const auto rest = " is compiling again, but Plivar could not restore the previous "
        + scopeWord(context.activeEditScope) + " automatically.";
    if (!context.sourceTarget)
        return "The file" + rest;
    return sourceLocationDescription(*context.sourceTarget) + rest;
}

// -- The banner ------------------------------------------------------------------------

void AppState::applySyntaxIssues(std::vector<SyntaxIssue> issues)
{
    // Stored before any banner is chosen, since finishSyntaxRecovery reads the list later to
    // decide whether its result may be shown.
    syntaxIssues_ = std::move(issues);
    auto& window = *windowUIStore_;

    if (!syntaxIssues_.empty()) {
        const auto& first = syntaxIssues_.front();
        record("syntax.issue", first.message,
               {{"file", first.file},
                {"line", first.line ? std::optional(std::to_string(*first.line)) : std::nullopt},
                {"column", first.col ? std::optional(std::to_string(*first.col)) : std::nullopt}});
        auto message = syntaxIssueLocationDescription(first) + "\n" + normalizedSyntaxIssueMessage(first);
        // Only the first issue is spelled out; with three issues the extra line counts 2 more.
        if (syntaxIssues_.size() > 1)
            message += "\n" + std::to_string(syntaxIssues_.size() - 1)
                + " more file(s) are currently blocked by syntax errors.";
        // Without a delay the banner stays until it is dismissed or replaced.
        window.showOperationFeedback(OperationFeedback {
            .title = kSyntaxErrorTitle,
            .message = std::move(message),
            .tone = OperationFeedback::Tone::warning,
            .action = openInEditor(first.file, first.line, first.col),
        });
        return;
    }

    // The title tells whether the error banner is still up. If it was dismissed or another banner
    // took its place, that state is left alone.
    const auto& shown = window.operationFeedback();
    if (!shown || shown->title != kSyntaxErrorTitle)
        return;
    // With a context to restore, this banner has no delay either: it holds the place until
    // finishSyntaxRecovery shows the outcome.
    if (syntaxRecoveryContext_) {
        window.showOperationFeedback(OperationFeedback {
            .title = kRestoringContextTitle,
            .message = syntaxRecoveryPendingMessage(*syntaxRecoveryContext_),
            .tone = OperationFeedback::Tone::info,
            .action = openInEditor(syntaxRecoveryContext_->sourceTarget),
        });
        return;
    }
    // Copied out before the banner is replaced. Its line and column were turned into editor
    // positions when the error was shown, so they go into the text without another shift.
    const auto previousAction = shown->action;
    std::string message = "The syntax issue has been resolved.";
    if (previousAction)
        if (const auto* open = std::get_if<OperationFeedback::Action::OpenFile>(&previousAction->kind))
            message = open->file + ":" + std::to_string(open->line) + ":" + std::to_string(open->column)
                + " is compiling again.";
    window.showOperationFeedback(
        OperationFeedback {
            .title = kSyntaxRecoveredTitle,
            .message = std::move(message),
            .tone = OperationFeedback::Tone::info,
            .action = previousAction,
        },
        kRecoveryBannerSeconds);
}

// -- Recovery ----------------------------------------------------------------------------

void AppState::scheduleSyntaxRecoveryIfPossible(const std::string& file)
{
    // Another file compiling again leaves the context waiting. The context is handed over by
    // value, which lets the task compare its copy with the member later.
    if (!syntaxRecoveryContext_ || !isSameProjectFile(syntaxRecoveryContext_->sourceFile, file))
        return;
    syntaxRecoveryTask_.start(runSyntaxRecovery(*syntaxRecoveryContext_, sessionGeneration_));
}

// Polls in two stages: first for a tree node with the captured oid, then for the selection to
// settle on it. When the context is no longer current the task ends silently and leaves the member
// alone; running out of time or a user's selection ends it through finishSyntaxRecovery, which
// clears the context.
Task<void> AppState::runSyntaxRecovery(SyntaxRecoveryContext captured, std::uint64_t sessionGeneration)
{
    // Acts only while its own context is the current one: a newer syntax
    // error, a newer recovery or a close replaces or clears it.
    const auto stillCurrent = [&] {
        return sessionGeneration == sessionGeneration_ && syntaxRecoveryContext_ == captured;
    };
    if (!stillCurrent())
        co_return;
    // A selection the user made meanwhile is theirs: the recovery gives up
    // rather than take it back.
    std::optional<std::string> recoveredDomId;
    // Until this task has selected something, recoveredDomId is empty and any non-empty selection
    // counts as the user's, including one that stands at the start. After it selected "d7", only
    // an id other than "d7" does.
    const auto userSelectedElsewhere = [&] {
        const auto& domId = selectionStore_->selectedDomId();
        return domId && !domId->empty() && domId != recoveredDomId;
    };

    canvasBridge_->getDomTree(std::nullopt);
    Clock& clock = currentClock();
    const auto deadline = clock.now() + kRecoveryDeadline;
    while (clock.now() < deadline) {
        if (!stillCurrent())
            co_return;
        if (userSelectedElsewhere())
            break;
        if (const DomTreeNode* found = treeState_->nodeForOid(captured.selectedOid)) {
            // The tree may be replaced while the page answers.
            const DomTreeNode node = *found;
            auto request = canvasBridge_->className(node.domId);
            const auto className = co_await std::move(request);
            // Both checks are repeated after the wait, since a close, a new error or a click can
            // happen while the page answers. Selecting without them could overwrite a newer
            // choice.
            if (!stillCurrent())
                co_return;
            if (userSelectedElsewhere())
                break;
            selectRecoveredNode(node, className);
            // Set with no suspension after the select, so the next check does not mistake the
            // task's own selection for the user's.
            recoveredDomId = node.domId;

            // Each attempt gets its own 2 s. With the node found at 1 s and the selection not
            // settled by 3 s, the outer loop looks the oid up again about 100 ms later, as its 5 s
            // are not used up.
            const auto selectionDeadline = clock.now() + kSelectionDeadline;
            while (clock.now() < selectionDeadline) {
                if (!stillCurrent())
                    co_return;
                // Leaves the inner loop only; the same test after it leaves the outer one.
                if (userSelectedElsewhere())
                    break;
                // The definition scope can only be taken once the inspector
                // knows the element's definition, so wait for it too.
                const bool scopeKnown = captured.activeEditScope == DurableEditScope::template_
                    || !selectionStore_->inspectorStore().snapshot().templateContextState.isResolving();
                if (selectionStore_->selectedOid() == captured.selectedOid && scopeKnown) {
                    finishSyntaxRecovery(captured, true);
                    co_return;
                }
                co_await sleepFor(kSelectionPollInterval);
            }
            if (userSelectedElsewhere())
                break;
        }
        co_await sleepFor(kRecoveryPollInterval);
    }
    if (stillCurrent())
        finishSyntaxRecovery(captured, false);
}

void AppState::selectRecoveredNode(const DomTreeNode& node, const std::optional<std::string>& className)
{
    std::optional<IndexEntry> prefetched;
    // A position counts only when file, line and column are all known; with a part missing,
    // prefetched stays empty.
    if (node.file && node.line && node.col)
        prefetched = IndexEntry {
            .file = *node.file,
            .line = *node.line,
            .col = *node.col,
            .component = node.component.value_or(node.tag),
        };
    // Selecting restarts the detail load (only without a known position)
    // and the inspection, in instance scope.
    selectionStore_->select(node.domId, node.oid, node.tag, className, std::nullopt, std::nullopt, prefetched);
    editingStore_->selectElementInCanvas(node.domId);
    editingStore_->scrollCanvasToElement(node.domId);
}

void AppState::finishSyntaxRecovery(const SyntaxRecoveryContext& captured, bool restored)
{
    if (restored) {
        // The definition scope takes only when the element's definition is
        // known; in any other scope the previous context is not back.
        selectionStore_->setEditScope(captured.activeEditScope);
        // Read back rather than assumed: if the scope did not take, the element stays selected but
        // the banner carries the failure text.
        restored = selectionStore_->activeEditScope() == captured.activeEditScope;
    }
    std::optional<OperationFeedback> feedback;
    if (restored) {
        // Without a current position the message names no location, while the button falls back to
        // the captured one.
        const auto restoredTarget = selectionStore_->currentSourceTarget();
        feedback = OperationFeedback {
            .title = kContextRestoredTitle,
            .message = syntaxRecoverySuccessMessage(captured, restoredTarget),
            .tone = OperationFeedback::Tone::success,
            .action = openInEditor(restoredTarget ? restoredTarget : captured.sourceTarget),
        };
    } else {
        feedback = OperationFeedback {
            .title = kSyntaxRecoveredTitle,
            .message = syntaxRecoveryFailureMessage(captured),
            .tone = OperationFeedback::Tone::info,
            .action = openInEditor(captured.sourceTarget),
        };
    }
    // The caller passes its own copy as captured, so clearing the member leaves it intact. From
    // here on applySyntaxIssues no longer announces a restoration for this context.
    syntaxRecoveryContext_.reset();
    // Another file that still fails to compile keeps its banner.
    if (syntaxIssues_.empty())
        windowUIStore_->showOperationFeedback(std::move(*feedback), kRecoveryBannerSeconds);
}

} // namespace plivar
