// The runner's committed-edit toolkit: select a node editably, carry a class
// edit to disk, walk the history to either end, compare the project's files
// with the bytes preserved before the run changed them.
#include "Plivar/Profiling/Phase3ProfilingAutomationRunner.hpp"

#include "Plivar/Interfaces/AutomatedApplication.hpp"
#include "Plivar/Automation/EditingScenarioChecks.hpp"
#include "Plivar/Automation/ProfilingTreeLookups.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Support/Deadline.hpp"
#include "Support/ScopedConnection.hpp"
#include "Support/Strings.hpp"

namespace plivar {

namespace {

// Matched as a substring of the edit error after a save. It marks the one failure that
// performCommittedClassEditAutoSave answers with a second save; any other error text ends the
// edit.
constexpr std::string_view staleSelectionError = "selected element no longer matches";

} // namespace

// Looks a node up again in the current tree and returns a copy of it, trying the dom id first and
// the oid second. It never fails: with no tree, or with no clear successor, the caller gets back
// the node it passed in, which may no longer be on the page.
DomTreeNode Phase3ProfilingAutomationRunner::refreshedRuntimeNode(const DomTreeNode& node) const
{
    const auto& treeState = app_.treeState();
    if (const auto* same = treeState.nodeForDomId(node.domId))
        return *same;
    const auto& tree = treeState.domTree();
    if (!tree)
        return node;
    // A hot update may have remounted the element under a new id since it
    // was picked (a save of an edit to it often does). The only element of
    // its oid is its successor; of several, which one is left to the
    // selection's own tracking.
    const DomTreeNode* only = DomTreeNode::atOccurrence(*tree, node.oid, 0);
    // Occurrences count from 0, so an element at 0 and none at 1 means the oid is rendered exactly
    // once. With three instances of a template, occurrence 1 exists and the old node is returned
    // unchanged.
    if (only && !DomTreeNode::atOccurrence(*tree, node.oid, 1))
        return *only;
    return node;
}

// Turns a poll that ends without its condition into an exception naming what was awaited, so
// callers need not check a result.
Task<void> Phase3ProfilingAutomationRunner::waitFor(std::string what, double timeoutSeconds,
    std::function<bool()> condition)
{
    auto polling = pollUntil(timeoutSeconds, std::move(condition));
    if (!co_await std::move(polling))
        throw Phase3AutomationError::timedOut(what);
}

// Copies the selected element and waits until the clipboard holds something with the source's oid.
// The source is matched by oid rather than dom id, because a remounted element keeps the first and
// changes the second.
Task<void> Phase3ProfilingAutomationRunner::copySelectionToClipboard(DomTreeNode source, double timeoutSeconds)
{
    // The page answers a copy of an element it no longer holds with nothing,
    // and the save of a step before can remount the element between its
    // selection and the copy. The application follows the selection to the
    // successor; the copy is made again from there.
    auto& editing = app_.editingStore();
    const auto& selection = app_.selectionStore();
    // Dom id of the last element a copy was requested for. It starts empty, which equals no id, so
    // the first call goes through; later polls copy again only when the selection has moved to
    // another dom id. Without it every poll would issue another copy.
    std::optional<std::string> copiedDomId;
    const auto copyFromTheSelection = [&] {
        const auto& element = selection.selectedElement();
        if (!element || element->oid != source.oid || element->domId == copiedDomId)
            return;
        copiedDomId = element->domId;
        editing.copySelectedElement();
    };
    copyFromTheSelection();
    auto filling = pollUntil(timeoutSeconds, std::function<bool()>([&] {
        if (editing.clipboard() && editing.clipboard()->sourceOid == source.oid)
            return true;
        // Runs on every poll until the clipboard fills. It does nothing while the selection is
        // empty, belongs to another oid, or is still the element already copied.
        copyFromTheSelection();
        return false;
    }));
    if (!co_await std::move(filling))
        throw Phase3AutomationError::timedOut("clipboard fill");
}

// Waits for an inspector condition and survives the loss of the selection. Each round polls until
// the condition holds or the selection is gone; after a loss it finds the element at the same
// occurrence of the same oid, selects it with the same class name option as before, and polls
// again.
Task<void> Phase3ProfilingAutomationRunner::waitForInspector(std::string what, double timeoutSeconds,
    std::function<bool()> condition)
{
    // A save's update may remount the page after the selection was made;
    // the application then lets the selection go with its element.
    constexpr int kReselectionsTolerated = 3;
    const auto& selection = app_.selectionStore();
    // One deadline covers all rounds, so each poll gets only what the earlier ones left: of 10
    // seconds, a loss after 4 leaves at most 6 for finding the successor and waiting on.
    const auto deadline = deadlineAfter(timeoutSeconds);
    const auto secondsLeft = [&] { return std::chrono::duration<double>(deadline - currentClock().now()).count(); };
    for (int reselections = 0;; ++reselections) {
        // A loss can be followed only when the last selection recorded its occurrence, since that
        // is what locates the successor. The counter allows rounds 0, 1 and 2 to reselect; in the
        // next round an empty selection no longer ends the poll early and only the condition or
        // the deadline does.
        const bool canReselect
            = lastSelection_ && lastSelection_->occurrence && reselections < kReselectionsTolerated;
        const auto lost = [&] { return canReselect && !selection.selectedDomId(); };
        auto polling = pollUntil(secondsLeft(), std::function<bool()>([&] { return condition() || lost(); }));
        const bool ended = co_await std::move(polling);
        // The condition is asked again because the poll also ends on a lost selection. When both
        // are true at once, the condition wins and nothing is reselected.
        if (ended && condition())
            co_return;
        if (!ended)
            throw Phase3AutomationError::timedOut(what + "; " + inspectorStateText());

        // The element now at the lost one's place among those of its oid.
        const LastSelection last = *lastSelection_;
        std::optional<DomTreeNode> successor;
        // The page may still be mounting its new tree, so the successor is polled for rather than
        // looked up once.
        auto finding = pollUntil(secondsLeft(), std::function<bool()>([&] {
            successor = runtimeNodeAt(last.node.oid, *last.occurrence);
            return successor.has_value();
        }));
        if (!co_await std::move(finding))
            throw Phase3AutomationError::timedOut(what + "; " + inspectorStateText());
        // The note is written before the successor is moved into selectNode, while its dom id can
        // still be read. It leaves a trace in the report that the wait needed help.
        report_.notes.push_back("The selection of " + last.node.domId + " (" + last.node.oid
            + ") ended with its element while waiting for " + what + "; " + successor->domId + " was selected");
        auto reselecting = selectNode(std::move(*successor), last.includeClassName);
        co_await std::move(reselecting);
    }
}

// Describes the inspector for timeout messages, so that a failed wait shows how far it got: what
// is inspected, then its classes, then its edit target. It only reads state and copes with each
// part being absent.
std::string Phase3ProfilingAutomationRunner::inspectorStateText() const
{
    const auto& selection = app_.selectionStore();
    const auto& snapshot = selection.inspectorStore().snapshot();
    const std::string selected = selection.selectedDomId().value_or("nothing");
    if (!snapshot.selection)
        return "the inspector shows nothing, " + selected + " is selected";
    const auto& inspected = *snapshot.selection;
    std::string text = "the inspector shows " + inspected.domId + " (" + inspected.oid + ") with class \""
        + inspected.className.value_or("") + "\"";
    if (snapshot.parsedClassesState.isResolving())
        text += ", its classes still parsing";
    else if (const auto* parsed = inspectedClasses())
        text += ", parsed as \"" + joined(parsed->raw, " ") + "\"";
    else
        text += ", without parsed classes";
    if (snapshot.classEditTargetState.isResolving())
        text += ", its edit target loading";
    else if (const auto* target = snapshot.classEditTargetState.resolvedValue())
        text += target->editable ? ", editable" : ", not editable";
    // The inspector's snapshot can lag behind the selection or outlive it, so a difference between
    // the two is spelled out; it often explains why a wait ended without its condition.
    if (selected != inspected.domId)
        text += "; " + selected + " is selected";
    return text;
}

// Selects a node and returns only once its class edit target has loaded as editable. Callers
// should carry on with the returned node, not the one they passed, since the selection may have
// landed on a successor with another dom id.
Task<DomTreeNode> Phase3ProfilingAutomationRunner::ensureEditableSelection(DomTreeNode node)
{
    auto selecting = selectNode(node, true);
    const DomTreeNode current = (co_await std::move(selecting)).node;
    const auto& selection = app_.selectionStore();
    auto waiting = waitFor("editable class target for " + current.oid, 10.0, [&] {
        // Both ids must match before the target is read. Otherwise an editable target seen after
        // the selection moved elsewhere could be taken for this element's.
        if (selection.selectedOid() != current.oid || selection.selectedDomId() != current.domId)
            return false;
        const auto* target = selection.inspectorStore().snapshot().classEditTargetState.resolvedValue();
        return target && target->editable;
    });
    co_await std::move(waiting);
    co_return current;
}

// Applies a class string to the current selection and returns once the action queue has taken it.
// It does not save; that is left to the caller. An edit that is not taken raises an exception
// carrying the best reason at hand.
Task<void> Phase3ProfilingAutomationRunner::applyInspectorClassEdit(std::string newClassName, double timeoutSeconds)
{
    const auto& selection = app_.selectionStore();
    const auto& inspector = selection.inspectorStore();
    const std::string oid = selection.selectedOid().value_or("the selection");
    // Resolved is not the same as editable: a target that resolves as not editable ends this wait
    // at once and is then reported with its own reason, instead of running into the timeout.
    auto answering = waitFor("class edit target for " + oid, timeoutSeconds,
        [&] { return inspector.snapshot().classEditTargetState.isResolved(); });
    co_await std::move(answering);
    const ClassEditTarget& target = *inspector.snapshot().classEditTargetState.resolvedValue();
    if (!target.editable)
        throw Phase3AutomationError::unexpectedState(
            "Class edit target for " + oid + " is not editable: " + target.reason.value_or("no reason given"));

    auto& queue = app_.editingStore().actionQueue();
    const auto& feedback = app_.windowUIStore().operationFeedback();
    // A copy taken before the edit, so that a banner left by an earlier operation is not given as
    // the reason for this one.
    const auto feedbackBefore = feedback;
    // An edit may merge into a pending action of the same element, so the
    // queue's change is what says it was taken, not its length.
    bool queued = false;
    {
        // The connection lives only for this block, so only a change signalled during the call
        // itself counts as the edit being queued.
        const ScopedConnection watching(queue.changed.connect([&] { queued = true; }));
        app_.applyInspectorEdit(newClassName);
    }
    if (queued)
        co_return;
    // Reasons in order of preference: a banner that changed during the edit, then the store's edit
    // error, and this text if neither is there.
    std::string reason = "the edit changes nothing in the source literal";
    if (feedback && feedback != feedbackBefore)
        reason = feedback->title + ": " + feedback->message;
    else if (const auto& error = app_.editingStore().editError())
        reason = *error;
    throw Phase3AutomationError::unexpectedState("Class edit of " + oid + " was not queued (" + reason + ")");
}

// Adds a token to a node's classes and carries the edit through to a save: select editably, apply,
// wait for the selected element to show the new string, then save. It returns a line of text for
// the report.
Task<std::string> Phase3ProfilingAutomationRunner::performCommittedClassEdit(DomTreeNode node, std::string token)
{
    auto ensuring = ensureEditableSelection(node);
    const DomTreeNode current = co_await std::move(ensuring);
    const auto& selection = app_.selectionStore();
    if (!selection.selectedElement())
        throw Phase3AutomationError::unexpectedState("Missing selected element for " + node.oid);
    const std::string newClassName
        = appendingClassToken(token, selection.selectedElement()->className.value_or(""));
    app_.applyInspectorEdit(newClassName);
    // The save starts only after the whole class string is seen on the selected element, so a save
    // cannot run ahead of the edit it is meant to carry.
    auto showing = waitFor("class edit optimistic update", 5.0, [&] {
        return selection.selectedElement() && selection.selectedElement()->className == newClassName;
    });
    co_await std::move(showing);
    auto saving = performCommittedClassEditAutoSave(current, "class edit " + token);
    co_await std::move(saving);
    co_return "edited " + current.oid + " with token " + token;
}

// Saves a pending class edit, with one retry for a selection that went stale, and throws with the
// given context if an error remains.
Task<void> Phase3ProfilingAutomationRunner::performCommittedClassEditAutoSave(DomTreeNode node, std::string context)
{
    auto& editing = app_.editingStore();
    auto first = saveAndSettle();
    co_await std::move(first);
    // The save found the selection replaced under it (a reload between the
    // edit and the save): select the node again and save once more, once.
    if (editing.editError() && containsText(*editing.editError(), staleSelectionError)) {
        // Cleared before the retry, so that the check at the end does not report the failure
        // already dealt with.
        editing.setEditError(std::nullopt);
        auto ensuring = ensureEditableSelection(node);
        co_await std::move(ensuring);
        auto second = saveAndSettle();
        co_await std::move(second);
    }
    // The pause leaves time for an error that arrives shortly after the save has settled, which
    // the check below then catches.
    co_await sleepFor(std::chrono::seconds(1));
    if (editing.editError())
        throw Phase3AutomationError::unexpectedState(context + ": " + *editing.editError());
}

// Undoes or redoes one step at a time until the history ends, and returns the number of steps.
// With the cursor at 3 of 5 entries, undo passes 2, 1 and 0 and returns 3; redo passes 4 and 5 and
// returns 2. At the end already, it returns 0 without touching anything.
Task<std::int64_t> Phase3ProfilingAutomationRunner::drainHistory(HistoryDirection direction, std::int64_t safetyLimit)
{
    auto& editing = app_.editingStore();
    const auto& history = editing.sessionHistory();
    const bool undoing = direction == HistoryDirection::undo;
    const std::string label = std::string(undoing ? "undo" : "redo") + " cursor advance";
    std::int64_t steps = 0;
    for (;;) {
        const std::size_t before = history.cursor();
        if (undoing ? before == 0 : before >= history.entries().size())
            co_return steps;
        if (undoing)
            app_.undo();
        else
            app_.redo();
        // The step is counted after it was requested. With a limit of 10, ten steps may pass and
        // the eleventh throws, even though it has already been issued.
        if (++steps > safetyLimit)
            throw Phase3AutomationError::unexpectedState(
                "History traversal exceeded safety limit " + std::to_string(safetyLimit));
        const std::size_t expected = undoing ? before - 1 : before + 1;
        // The cursor can reach its place while the operation is still running, so both are
        // awaited; the next step then starts from a finished one.
        auto moving = waitFor(label, 20.0,
            [&] { return history.cursor() == expected && !editing.isHistoryOperationInProgress(); });
        co_await std::move(moving);
        auto settling = waitForInteractionIdle(20.0, 500);
        co_await std::move(settling);
        if (editing.editError())
            throw Phase3AutomationError::unexpectedState(*editing.editError());
    }
}

// Compares each preserved file with the project byte for byte and throws at the first difference.
// With nothing preserved it passes.
void Phase3ProfilingAutomationRunner::assertPreservedFilesMatchBaseline() const
{
    for (const auto& [path, bytes] : preservedProjectFiles_.files()) {
        if (readProjectFile(path) != bytes)
            throw Phase3AutomationError::unexpectedState(
                "Expected " + path + " to match preserved baseline after history traversal");
    }
}

// The counterpart check, which shows that a redo really reached the disk. One differing file is
// enough, and with nothing preserved it throws.
void Phase3ProfilingAutomationRunner::assertAtLeastOnePreservedFileDiffersFromBaseline() const
{
    for (const auto& [path, bytes] : preservedProjectFiles_.files()) {
        if (readProjectFile(path) != bytes)
            return;
    }
    throw Phase3AutomationError::unexpectedState(
        "Expected at least one preserved file to differ from baseline after redo");
}

} // namespace plivar
