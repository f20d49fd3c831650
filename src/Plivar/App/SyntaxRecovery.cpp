/*
 * Turns the engine's reports of broken and fixed files into banners, and brings back a selection
 * lost to a broken file. Both report methods rebuild issues_ and hand it to apply, which picks the
 * banner; an error in the selected element's file also fills context_. A fix for that file starts
 * runRecovery, a coroutine that polls the tree, reselects the element and ends in finishRecovery,
 * which empties context_. Other events can run while it is suspended, so it compares context_ and
 * the session generation with its own copies before it acts again.
 */
#include "Plivar/App/SyntaxRecovery.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Stores/CodePeekStore.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Paths.hpp"

#include <algorithm>

namespace plivar {

namespace {

// Bounds the search for the element and is tested only between rounds. An element found at 4.9 s
// still gets its full kSelectionDeadline, so that recovery can last until about 6.9 s.
constexpr std::chrono::milliseconds kRecoveryDeadline {5000};
constexpr std::chrono::milliseconds kSelectionDeadline {2000};
constexpr std::chrono::milliseconds kSelectionPollInterval {50};
constexpr std::chrono::milliseconds kRecoveryPollInterval {100};
constexpr double kRecoveryBannerSeconds = 5.0;

// Also serves as the banner's identity: apply compares the shown title with this text to tell
// whether a syntax banner is still up.
constexpr const char* kSyntaxErrorTitle = "Syntax Error";
constexpr const char* kRestoringContextTitle = "Restoring Context";
constexpr const char* kSyntaxRecoveredTitle = "Syntax Recovered";
constexpr const char* kContextRestoredTitle = "Context Restored";

// Editors count columns from 1, the engine from 0.
std::int64_t displayedColumn(const std::optional<std::int64_t>& col)
{
    // A column of 4 is shown as 5; a missing or negative one is shown as 1.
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

// Without a target the banner simply carries no action.
std::optional<OperationFeedback::Action> openInEditor(const std::optional<SourceLocationTarget>& target)
{
    if (!target)
        return std::nullopt;
    return openInEditor(target->file, target->line, target->col);
}

std::string scopeWord(DurableEditScope scope)
{
    // Every scope other than definition reads as the shared template.
    return scope == DurableEditScope::definition ? "component definition" : "shared template";
}

} // namespace

// deps_ holds references only, so all dependencies must outlive this object, and sessionGeneration
// is read live rather than as it was at construction.
SyntaxRecovery::SyntaxRecovery(Dependencies dependencies) : deps_(dependencies) {}

std::string SyntaxRecovery::projectRelativePath(const std::string& path) const
{
    return standardizedProjectRelativePath(path, deps_.session.projectDir());
}

// -- Texts -------------------------------------------------------------------------

std::string SyntaxRecovery::normalizedSyntaxIssueMessage(const SyntaxIssue& issue)
{
    // The banner already names the file on its first line, so this lead-in would repeat it. It is
    // removed only when the path is spelled exactly as in issue.file; otherwise the message stays
    // whole.
    const auto prefix = "Failed to instrument " + issue.file + ": ";
    if (issue.message.starts_with(prefix))
        return issue.message.substr(prefix.size());
    return issue.message;
}

std::string SyntaxRecovery::syntaxIssueLocationDescription(const SyntaxIssue& issue)
{
    // A column without a line says nothing useful, so it is left out too.
    if (!issue.line)
        return issue.file;
    return issue.file + ":" + std::to_string(*issue.line) + ":" + std::to_string(displayedColumn(issue.col));
}

std::string SyntaxRecovery::sourceLocationDescription(const SourceLocationTarget& target)
{
    return target.file + ":" + std::to_string(target.line) + ":" + std::to_string(displayedColumn(target.col));
}

std::string SyntaxRecovery::syntaxRecoveryPendingMessage(const SyntaxRecoveryContext& context)
{
    const auto base = "Rebuilding " + context.selectionDescription + " in the " + scopeWord(context.activeEditScope);
    if (!context.sourceTarget)
        return base + ".";
    return base + " at " + sourceLocationDescription(*context.sourceTarget) + ".";
}

std::string SyntaxRecovery::syntaxRecoverySuccessMessage(const SyntaxRecoveryContext& context,
                                                         const std::optional<SourceLocationTarget>& restoredTarget)
{
    const auto base = "Restored " + context.selectionDescription + " in the " + scopeWord(context.activeEditScope);
    if (!restoredTarget)
        return base + ".";
    return base + " at " + sourceLocationDescription(*restoredTarget) + ".";
}

std::string SyntaxRecovery::syntaxRecoveryFailureMessage(const SyntaxRecoveryContext& context)
{
    // Begins with a space because the location or "The file" is put in front of it.
    const auto rest = " is compiling again, but Plivar could not restore the previous "
        + scopeWord(context.activeEditScope) + " automatically.";
    if (!context.sourceTarget)
        return "The file" + rest;
    return sourceLocationDescription(*context.sourceTarget) + rest;
}

// -- The banner ------------------------------------------------------------------------

void SyntaxRecovery::apply(std::vector<SyntaxIssue> issues)
{
    // Stored before anything else, because `first` below refers into this list and finishRecovery
    // consults it later.
    issues_ = std::move(issues);
    auto& window = deps_.window;

    if (!issues_.empty()) {
        const auto& first = issues_.front();
        // Only the first issue is logged, with the engine's own column, so the log shows one less
        // than the banner for the same place.
        deps_.logger.record("syntax.issue", first.message,
                            {{"file", first.file},
                             {"line", first.line ? std::optional(std::to_string(*first.line)) : std::nullopt},
                             {"column", first.col ? std::optional(std::to_string(*first.col)) : std::nullopt}});
        auto message = syntaxIssueLocationDescription(first) + "\n" + normalizedSyntaxIssueMessage(first);
        // With three broken files the banner describes the first and adds "2 more file(s)".
        if (issues_.size() > 1)
            message += "\n" + std::to_string(issues_.size() - 1)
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

    const auto& shown = window.operationFeedback();
    // A dismissed banner is not brought back, and one that belongs to another operation is not
    // overwritten.
    if (!shown || shown->title != kSyntaxErrorTitle)
        return;
    // This banner gets no delay because finishRecovery replaces it, whether the selection comes
    // back or not.
    if (context_) {
        window.showOperationFeedback(OperationFeedback {
            .title = kRestoringContextTitle,
            .message = syntaxRecoveryPendingMessage(*context_),
            .tone = OperationFeedback::Tone::info,
            .action = openInEditor(context_->sourceTarget),
        });
        return;
    }
    // Copied before the new banner goes up, since `shown` may refer to the window's own storage.
    const auto previousAction = shown->action;
    std::string message = "The syntax issue has been resolved.";
    // The action's line and column were already converted for the editor, so they are printed as
    // they are; displayedColumn would shift the column twice.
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

// -- The engine's reports ----------------------------------------------------------------

void SyntaxRecovery::reportSyntaxError(const FileChangedEvent& event)
{
    // The normalised path serves comparisons only; the issue and the context keep the path as the
    // engine reported it.
    const auto file = projectRelativePath(event.file);
    recoveryTask_.cancel();
    SyntaxIssue issue {
        .file = event.file,
        .kind = "syntax-error",
        .message = event.message.value_or("Failed to parse " + event.file),
        .line = event.line,
        .col = event.col,
    };
    // The newest report first; an earlier report of the same file is replaced.
    std::vector<SyntaxIssue> issues {std::move(issue)};
    for (const auto& known : issues_)
        if (projectRelativePath(known.file) != file)
            issues.push_back(known);
    apply(std::move(issues));

    const auto target = deps_.selection.currentSourceTarget();
    const auto& element = deps_.selection.selectedElement();
    if (target && projectRelativePath(target->file) == file && element) {
        // Has to be filled before clearSelection, because `element` refers to the selection's data
        // and the scope is read from there too.
        context_ = SyntaxRecoveryContext {
            .selectedOid = element->oid,
            .sourceFile = event.file,
            .activeEditScope = deps_.selection.activeEditScope(),
            .sourceTarget = target,
            .selectionDescription =
                target->component == element->tagName ? "<" + element->tagName + ">" : target->component,
        };
        // The page keeps its own selection overlay; nothing is sent to it.
        deps_.selection.clearSelection();
        deps_.codePeek.clear();
    } else if (context_ && projectRelativePath(context_->sourceFile) == file) {
        context_.reset();
    }
}

void SyntaxRecovery::reportSyntaxFixed(const std::string& file)
{
    // Only this file compiles again; another broken file keeps its banner.
    const auto fixed = projectRelativePath(file);
    std::vector<SyntaxIssue> remaining;
    for (const auto& known : issues_)
        if (projectRelativePath(known.file) != fixed)
            remaining.push_back(known);
    apply(std::move(remaining));
    // Follows apply so that "Restoring Context" is up before the recovery can finish and put its
    // own banner in its place.
    scheduleRecoveryIfPossible(file);
}

// Leaves a banner that is already on screen alone.
void SyntaxRecovery::clear()
{
    recoveryTask_.cancel();
    context_.reset();
    issues_.clear();
}

// -- Recovery ----------------------------------------------------------------------------

void SyntaxRecovery::scheduleRecoveryIfPossible(const std::string& file)
{
    if (!context_ || projectRelativePath(context_->sourceFile) != projectRelativePath(file))
        return;
    // The coroutine gets its own copy of the context and the generation's current value, which it
    // later compares with the live ones.
    recoveryTask_.start(runRecovery(*context_, deps_.sessionGeneration));
}

// Runs two nested waits: the outer one looks the element up by oid every 100 ms, the inner one
// waits after selecting it until the selection has settled. A break leads to finishRecovery as a
// failure; a co_return leaves silently, because the state now belongs to something newer. The
// parameters are taken by value so that they last across suspensions.
Task<void> SyntaxRecovery::runRecovery(SyntaxRecoveryContext captured, std::uint64_t sessionGeneration)
{
    // Acts only while its own context is the current one: a newer syntax
    // error, a newer recovery or a close replaces or clears it.
    const auto stillCurrent = [&] {
        return sessionGeneration == deps_.sessionGeneration && context_ == captured;
    };
    if (!stillCurrent())
        co_return;
    // A selection the user made meanwhile is theirs: the recovery gives up
    // rather than take it back.
    std::optional<std::string> recoveredDomId;
    // Until the element is reselected recoveredDomId is empty, so any selection counts as the
    // user's; afterwards only a different id does.
    const auto userSelectedElsewhere = [&] {
        const auto& domId = deps_.selection.selectedDomId();
        return domId && !domId->empty() && domId != recoveredDomId;
    };

    // Requested once and not awaited; the loop watches deps_.tree for the element instead.
    deps_.canvas.getDomTree(std::nullopt);
    Clock& clock = currentClock();
    const auto deadline = clock.now() + kRecoveryDeadline;
    while (clock.now() < deadline) {
        if (!stillCurrent())
            co_return;
        if (userSelectedElsewhere())
            break;
        if (const DomTreeNode* found = deps_.tree.nodeForOid(captured.selectedOid)) {
            // The tree may be replaced while the page answers.
            const DomTreeNode node = *found;
            auto request = deps_.canvas.className(node.domId);
            const auto className = co_await std::move(request);
            // Both conditions may have changed while the page was answering, so they are tested
            // again before the selection is touched.
            if (!stillCurrent())
                co_return;
            if (userSelectedElsewhere())
                break;
            selectRecoveredNode(node, className);
            // Set with no suspension after selecting, or the next check would take the recovery's
            // own selection for the user's.
            recoveredDomId = node.domId;

            const auto selectionDeadline = clock.now() + kSelectionDeadline;
            while (clock.now() < selectionDeadline) {
                if (!stillCurrent())
                    co_return;
                if (userSelectedElsewhere())
                    break;
                // The definition scope can only be taken once the inspector
                // knows the element's definition, so wait for it too.
                const bool scopeKnown = captured.activeEditScope == DurableEditScope::template_
                    || !deps_.selection.inspectorStore().snapshot().templateContextState.isResolving();
                // Finishing earlier could make setEditScope fail for a definition that is still
                // being resolved.
                if (deps_.selection.selectedOid() == captured.selectedOid && scopeKnown) {
                    finishRecovery(captured, true);
                    co_return;
                }
                co_await sleepFor(kSelectionPollInterval);
            }
            // The break inside the inner loop leaves only that loop, so the test is repeated here
            // to leave the outer one as well.
            if (userSelectedElsewhere())
                break;
        }
        // Reached when the element is not in the tree or its selection did not settle within 2 s;
        // the next round looks it up afresh.
        co_await sleepFor(kRecoveryPollInterval);
    }
    if (stillCurrent())
        finishRecovery(captured, false);
}

void SyntaxRecovery::selectRecoveredNode(const DomTreeNode& node, const std::optional<std::string>& className)
{
    std::optional<IndexEntry> prefetched;
    // A position counts only with file, line and column together. A missing component falls back
    // to the tag.
    if (node.file && node.line && node.col)
        prefetched = IndexEntry {
            .file = *node.file,
            .line = *node.line,
            .col = *node.col,
            .component = node.component.value_or(node.tag),
        };
    // Selecting restarts the detail load (only without a known position)
    // and the inspection, in instance scope.
    deps_.selection.select(node.domId, node.oid, node.tag, className, std::nullopt, std::nullopt, prefetched);
    deps_.editing.selectElementInCanvas(node.domId);
    deps_.editing.scrollCanvasToElement(node.domId);
}

void SyntaxRecovery::finishRecovery(const SyntaxRecoveryContext& captured, bool restored)
{
    if (restored) {
        // The definition scope takes only when the element's definition is
        // known; in any other scope the previous context is not back.
        deps_.selection.setEditScope(captured.activeEditScope);
        // Read back because the request may not take: if definition was asked for and the scope is
        // still template, the failure text is shown although the element is selected again.
        restored = deps_.selection.activeEditScope() == captured.activeEditScope;
    }
    std::optional<OperationFeedback> feedback;
    if (restored) {
        const auto restoredTarget = deps_.selection.currentSourceTarget();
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
    // Forgotten on failure too, so a later fix report for the file does not start another attempt.
    context_.reset();
    // Another file that still fails to compile keeps its banner.
    if (issues_.empty())
        deps_.window.showOperationFeedback(std::move(*feedback), kRecoveryBannerSeconds);
}

} // namespace plivar
