/*
 * Carries canvas edits from the user's gesture to the source files and back. An edit is recorded
 * as a pending history entry and queued; a debounced run sends the queue to the engine, oldest
 * first, and commits the entries with the file contents before and after. Undo and redo revert the
 * page for a pending entry and restore files for a committed one. Saves, history steps and the
 * discard of a failed edit take turns on one serial queue. Coroutines test a weak reference to
 * alive_ after a wait, since the store can be gone by then.
 */
#include "Plivar/Stores/EditingStore.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Models/UserCharacters.hpp"
#include "Plivar/Stores/HistoryPresenter.hpp"
#include "Plivar/Stores/Inspector/ClassLiteralEdit.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/SnapshotReader.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Theme/ColorText.hpp"
#include "Support/Identifiers.hpp"
#include "Support/Paths.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

#include <algorithm>
#include <set>
#include <utility>

namespace plivar {

namespace {

constexpr std::string_view stagePrefix = "native.";

// Example: stage("autosave.scheduled") gives "native.autosave.scheduled".
std::string stage(std::string_view name)
{
    return std::string(stagePrefix) + std::string(name);
}

// What the page's own undo list calls the record of a pending edit; none for
// edits the page never applied (icon and image swaps, design tokens).
std::optional<std::string> runtimeRecordType(EditActionKind kind)
{
    switch (kind) {
    case EditActionKind::move:
        return "move";
    case EditActionKind::classEdit:
        return "classEdit";
    case EditActionKind::textEdit:
        return "textEdit";
    case EditActionKind::delete_:
        return "delete";
    // A paste shows in the page as an inserted placeholder, so both kinds share one record type.
    case EditActionKind::insert:
    case EditActionKind::copyPaste:
        return "insert";
    case EditActionKind::imageSwap:
    case EditActionKind::iconSwap:
    case EditActionKind::designTokenUpdate:
        return std::nullopt;
    }
    return std::nullopt;
}

// Opens the user's messages, as in "Undo failed: no project is open."
std::string describe(RestoreDirection direction)
{
    return direction == RestoreDirection::undo ? "Undo" : "Redo";
}

} // namespace

// ---------------------------------------------------------------------------
// Errors

namespace {
const char* historyErrorText(EditingHistoryError::Kind kind)
{
    switch (kind) {
    case EditingHistoryError::Kind::undoUnavailable:
        return "Undo failed: pending edit is no longer available.";
    case EditingHistoryError::Kind::redoUnavailable:
        return "Redo failed: pending edit is no longer available.";
    case EditingHistoryError::Kind::jumpFailed:
        return "History jump failed: Plivar could not reach the requested session state.";
    }
    return "";
}
} // namespace

EditingHistoryError::EditingHistoryError(Kind kind) : std::runtime_error(historyErrorText(kind)), kind_(kind) {}

// ---------------------------------------------------------------------------
// The serial queue

// Holds the serial queue until destroyed; moving hands it on.
class EditingStore::SerialTurn {
public:
    // Built once the queue is marked busy on behalf of the new holder; the destructor passes that
    // state on.
    SerialTurn(EditingStore* store, std::weak_ptr<void> alive) : store_(store), alive_(std::move(alive)) {}
    // The source loses its store pointer, so of the two objects only the new one releases the
    // turn.
    SerialTurn(SerialTurn&& other) noexcept : store_(std::exchange(other.store_, nullptr)), alive_(other.alive_) {}
    SerialTurn& operator=(SerialTurn&&) = delete;
    SerialTurn(const SerialTurn&) = delete;
    ~SerialTurn()
    {
        // A destroyed store needs no release, and the call would touch freed memory.
        if (store_ && !alive_.expired())
            store_->releaseSerialTurn();
    }

private:
    EditingStore* store_;
    std::weak_ptr<void> alive_;
};

// Hands out turns in the order they were asked for. A free queue gives one at once; otherwise the
// caller leaves a completion in serialWaiters_ and sleeps until releaseSerialTurn resolves it.
// Throws TaskCancelled when the wait is cancelled or the store is gone.
Task<EditingStore::SerialTurn> EditingStore::acquireSerialTurn()
{
    // Copied into the coroutine's frame, because alive_ itself cannot be read once the store is
    // destroyed.
    std::weak_ptr<void> alive = alive_;
    if (!serialBusy_) {
        serialBusy_ = true;
        co_return SerialTurn(this, alive);
    }
    // The id lets the cancellation path find its own entry, whatever its position in the list by
    // then.
    const std::uint64_t id = ++nextWaiterId_;
    Completion<void> turn;
    serialWaiters_.emplace_back(id, turn);
    try {
        co_await turn;
    } catch (const TaskCancelled&) {
        if (!alive.expired()) {
            // Settled means releaseSerialTurn has already taken this waiter off the list and left
            // the queue busy for it. Nobody else would pass that turn on, so later callers would
            // wait for good. A waiter not yet served just leaves the list, or the turn would go to
            // a caller that is no longer there.
            if (turn.isSettled())
                releaseSerialTurn(); // handed over just before the cancellation
            else
                std::erase_if(serialWaiters_, [id](const auto& waiter) { return waiter.first == id; });
        }
        throw;
    }
    if (alive.expired())
        throw TaskCancelled();
    co_return SerialTurn(this, alive);
}

// Called by the destructor of SerialTurn, and by a waiter that was cancelled after it had been
// handed the turn.
void EditingStore::releaseSerialTurn()
{
    if (serialWaiters_.empty()) {
        serialBusy_ = false;
        return;
    }
    // The queue stays busy: the turn passes straight to the next waiter.
    Completion<void> next = serialWaiters_.front().second;
    // Taken off the list before it is resolved, so the list holds just those still waiting when
    // the next holder runs.
    serialWaiters_.pop_front();
    next.resolve();
}

// ---------------------------------------------------------------------------
// Construction

EditingStore::EditingStore(EngineServing& engineService, CanvasBridging& canvasBridge, SelectionStore& selectionStore,
    ProjectSessionStore& projectSessionStore, WindowUIStore& windowUIStore, TreeState& treeState,
    PostCommittedHistoryRestoreHandler postCommittedHistoryRestoreHandler,
    ExternalOverwriteConfirmation confirmExternalOverwrite, std::optional<std::string> historyDirectory)
    : engineService_(engineService)
    , canvasBridge_(canvasBridge)
    , selectionStore_(selectionStore)
    , projectSessionStore_(projectSessionStore)
    , windowUIStore_(windowUIStore)
    , treeState_(treeState)
    , postCommittedHistoryRestoreHandler_(std::move(postCommittedHistoryRestoreHandler))
    , confirmExternalOverwrite_(std::move(confirmExternalOverwrite))
    , sessionHistory_(std::make_unique<SessionHistory>(std::move(historyDirectory)))
{
}

EditingStore::~EditingStore()
{
    // Expires the weak references first: turns, scopes and timers that end during the teardown
    // then leave the store alone.
    alive_.reset();
    if (autoSaveTimer_)
        currentClock().cancel(*autoSaveTimer_);
    for (const auto& [traceId, timer] : tracedDomTreeFallbacks_)
        currentClock().cancel(timer);
    tasks_.clear();
}

bool EditingStore::hasTracedDomTreeFallback(const std::string& traceId) const
{
    return tracedDomTreeFallbacks_.contains(traceId);
}

// Like the setters after it, signals only a real difference, so clearing an error that is already
// clear wakes no one.
void EditingStore::setEditError(std::optional<std::string> error)
{
    if (editError_ == error)
        return;
    editError_ = std::move(error);
    changed.emit();
}

void EditingStore::setClipboard(std::optional<ClipboardEntry> entry)
{
    if (clipboard_ == entry)
        return;
    clipboard_ = std::move(entry);
    changed.emit();
}

void EditingStore::setHistoryOperationInProgress(bool value)
{
    if (isHistoryOperationInProgress_ == value)
        return;
    isHistoryOperationInProgress_ = value;
    changed.emit();
}

void EditingStore::setFailedEdit(std::optional<FailedEdit> failed)
{
    if (failedEdit_ == failed)
        return;
    failedEdit_ = std::move(failed);
    changed.emit();
}

void EditingStore::setPostCommittedHistoryRestoreHandler(PostCommittedHistoryRestoreHandler handler)
{
    postCommittedHistoryRestoreHandler_ = std::move(handler);
}

void EditingStore::setExternalOverwriteConfirmation(ExternalOverwriteConfirmation confirmation)
{
    confirmExternalOverwrite_ = std::move(confirmation);
}

void EditingStore::setProjectFolderCheck(ProjectFolderCheck check)
{
    projectFolderCheck_ = std::move(check);
}

// An installed check replaces the session store's own answer. Saves, history steps and restores
// ask here before they go to the engine.
bool EditingStore::isProjectFolderAvailable() const
{
    return projectFolderCheck_ ? projectFolderCheck_() : !projectSessionStore_.isProjectFolderGone();
}

// Keeps a handle for a running task so that the destructor and discardUnsavedEdits can drop it.
// Finished handles are swept out on the next start, which keeps the list short without a
// completion callback.
void EditingStore::startTask(Task<void> task)
{
    std::erase_if(tasks_, [](const std::unique_ptr<TaskHandle>& handle) { return !handle->isRunning(); });
    // A heap object of its own keeps the handle's address fixed when the vector grows while the
    // task runs.
    auto handle = std::make_unique<TaskHandle>();
    handle->start(std::move(task));
    tasks_.push_back(std::move(handle));
}

// ---------------------------------------------------------------------------
// Enqueueing and the debounce

void EditingStore::enqueueAction(EditAction action, const HistoryPresentation& presentation)
{
    // An undo or redo moves the history cursor only once its files are
    // written (or the page reverted). An edit recorded before that would be
    // taken for the step being undone, or cut the step being redone: it
    // waits for the step and is recorded behind it, as the user made it.
    if (isHistoryOperationInProgress_ || historyStepsRunning_ > 0) {
        // The last member, the placeholder id, is still unknown; insertPlaceholder fills it in on
        // the last waiting edit.
        editsDuringHistoryStep_.push_back({std::move(action), presentation, std::nullopt});
        return;
    }
    // Entry and queued action are added together. Saving, undoing and discarding pair the two by
    // comparing their actions, so one must not exist without the other.
    sessionHistory_->appendPending(action, presentation.label, presentation.detail, presentation.touchedFiles);
    actionQueue_.append(std::move(action));
    scheduleAutoSave();
}

// Called when a step ends, by HistoryStepScope and by runHistoryOperation. For undo() the
// in-progress flag outlives the scope, so the scope's call returns early and the later one does
// the work. For performUndoStep() the flag is not raised, and the scope's call is the one that
// counts.
void EditingStore::enqueueEditsMadeDuringHistoryStep()
{
    if (isHistoryOperationInProgress_ || historyStepsRunning_ > 0)
        return;
    // Taken out first, so the loop runs over a list of its own, whatever enqueueAction and its
    // listeners add meanwhile.
    auto edits = std::exchange(editsDuringHistoryStep_, {});
    for (auto& edit : edits) {
        enqueueAction(std::move(edit.action), edit.presentation);
        // The history entry exists only now, so the placeholder can at last be tied to its id.
        if (edit.placeholderRequestId)
            placeholderByEntryId_[sessionHistory_->entries().back().id] = *edit.placeholderRequestId;
    }
}

// Counts a running undo, redo or jump for `enqueueAction`; the edits made
// meanwhile are queued once the last one ends, however it ends.
class EditingStore::HistoryStepScope {
public:
    explicit HistoryStepScope(EditingStore& store) : store_(&store), alive_(store.alive_)
    {
        ++store.historyStepsRunning_;
    }
    // Tied to the coroutine's frame, so it runs on a normal return, an exception and a
    // cancellation alike.
    ~HistoryStepScope()
    {
        if (alive_.expired())
            return;
        --store_->historyStepsRunning_;
        store_->enqueueEditsMadeDuringHistoryStep();
    }
    // A copy would count down twice for one count up.
    HistoryStepScope(const HistoryStepScope&) = delete;
    HistoryStepScope& operator=(const HistoryStepScope&) = delete;

private:
    EditingStore* store_;
    std::weak_ptr<char> alive_;
};

// A further edit pushes the save back by the full delay, so a burst of edits is saved in one run.
void EditingStore::scheduleAutoSave()
{
    cancelAutoSave();
    std::weak_ptr<void> alive = alive_;
    autoSaveTimer_ = currentClock().schedule(autoSaveDelay, [this, alive] {
        if (alive.expired())
            return;
        // The timer has fired and there is nothing left to cancel; isSettled and cancelAutoSave
        // read the empty value as no save scheduled.
        autoSaveTimer_.reset();
        // Behind whatever holds the serial queue now: a save requested while
        // another runs or a history step is under way starts after it.
        startTask(performAutoSave());
    });
}

void EditingStore::cancelAutoSave()
{
    if (autoSaveTimer_) {
        currentClock().cancel(*autoSaveTimer_);
        autoSaveTimer_.reset();
    }
}

// ---------------------------------------------------------------------------
// The save run

Task<void> EditingStore::performAutoSave()
{
    std::weak_ptr<void> alive = alive_;
    auto acquiring = acquireSerialTurn();
    // The turn lives in this frame until the run has ended, so no history step or second save
    // starts in between.
    SerialTurn turn = co_await std::move(acquiring);
    auto run = runAutoSave(alive);
    co_await std::move(run);
}

// Saves first and runs the work in the same turn, so no other save or history step comes between
// them. The work runs even when an edit was refused, since the save run reports that through
// failedEdit_ and does not throw. The work must not wait for a turn itself: this frame holds it,
// and the two would wait for each other.
Task<void> EditingStore::performAfterSavingQueuedEdits(std::function<Task<void>()> work)
{
    std::weak_ptr<void> alive = alive_;
    auto acquiring = acquireSerialTurn();
    SerialTurn turn = co_await std::move(acquiring);
    auto run = runAutoSave(alive);
    co_await std::move(run);
    if (alive.expired())
        co_return;
    auto working = work();
    co_await std::move(working);
}

// Looks only below the cursor, as entries at or past it are undone and their actions are out of
// the queue. With the entries saved, pending A, pending B and a cursor of 2 the answer is A; with
// a cursor of 1 there is none.
std::optional<std::string> EditingStore::oldestAppliedPendingEntryId() const
{
    const auto& entries = sessionHistory_->entries();
    for (std::size_t index = 0; index < sessionHistory_->cursor() && index < entries.size(); ++index) {
        if (entries[index].isPending())
            return entries[index].id;
    }
    return std::nullopt;
}

Task<void> EditingStore::runAutoSave(std::weak_ptr<void> alive)
{
    // Counted as ended however it ends, so that no one waits on it for good.
    struct Ending {
        EditingStore* store;
        std::weak_ptr<void> alive;
        ~Ending()
        {
            if (!alive.expired())
                store->saveRunsEnded_ += 1;
        }
    };
    // The counts of runs begun and ended are equal while no run is under way.
    saveRunsBegun_ += 1;
    const Ending ending {this, alive};
    auto saving = saveQueuedActions(alive);
    co_await std::move(saving);
}

// Works through the queue one action at a time: find its files, read them, let the engine write,
// drop the action, read the files again and commit the history entry. The first failure ends the
// run and leaves that action at the front, so edits are written in the order they were made and
// none is skipped.
Task<void> EditingStore::saveQueuedActions(std::weak_ptr<void> alive)
{
    if (actionQueue_.isEmpty())
        co_return;
    const auto projectDir = projectSessionStore_.projectDir();
    // Without an open folder that is still there, the queue is kept as it is, and a later run can
    // send it.
    if (!projectDir || !isProjectFolderAvailable())
        co_return;
    const std::string root = *projectDir;
    // A copy, since the waits below let the user go on editing. Edits added meanwhile are not part
    // of this run; they have scheduled a save of their own.
    const std::vector<EditAction> actions = actionQueue_.pending();
    bool savedClassEdit = false;

    for (const EditAction& action : actions) {
        // Only a close empties the queue behind a run's back; then stop.
        if (actionQueue_.isEmpty() || !(actionQueue_.pending().front() == action))
            break;

        std::vector<std::string> files;
        std::vector<SessionHistory::Snapshot> before;
        // Filled for a design token update only: the first list holds the contents before, the
        // second those after.
        std::optional<std::pair<std::vector<SessionHistory::Snapshot>, std::vector<SessionHistory::Snapshot>>>
            tokenSnapshots;
        std::optional<std::string> failure;
        // Separates a refusal by the engine, for which the user is offered a discard, from other
        // failures, which leave just the error text.
        bool rejectedByEngine = false;
        std::vector<std::string> changedOutside;
        try {
            auto resolving = affectedFiles(action);
            files = co_await std::move(resolving);
            // A token update's before-contents come with the engine's reply.
            if (action.kind() != EditActionKind::designTokenUpdate) {
                // Read before the engine is asked to write, or the contents from before the edit
                // would be gone.
                auto reading = readSnapshotsInBackground(root, files);
                before = co_await std::move(reading);
            }
            auto sending = sendToEngine(action);
            tokenSnapshots = co_await std::move(sending);
        } catch (const TaskCancelled&) {
            // A cancellation is no failed edit: it passes through without a message, and the
            // action stays queued.
            throw;
        } catch (const EngineError& error) {
            failure = error.message();
            rejectedByEngine = true;
            changedOutside = error.changedOutside();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (alive.expired())
            co_return;
        if (failure) {
            handleAutoSaveFailure(action, *failure, rejectedByEngine, changedOutside);
            // Ends the whole run, so the edits behind the failed one keep their place in the
            // queue.
            break;
        }

        // The engine has written the edit: from here on it is saved, and it
        // leaves the queue whatever happens to its snapshots.
        const auto entryId = oldestAppliedPendingEntryId();
        // Remembered across the run: one class edit among those saved is enough for the final
        // step.
        savedClassEdit = savedClassEdit || action.kind() == EditActionKind::classEdit;
        actionQueue_.removeFirst(1);
        // Once saved, the move is undone by restoring files, so it no longer counts as a clone to
        // abort.
        if (const auto* move = action.getIf<EditAction::Move>(); move && move->traceId)
            treeMoveTraceIds_.erase(*move->traceId);
        if (entryId) {
            if (auto placeholder = placeholderByEntryId_.find(*entryId); placeholder != placeholderByEntryId_.end()) {
                // Marked for removal, not removed: the page keeps the placeholder until the next
                // tree that handleDomTreeMessage takes in.
                savedPlaceholders_.push_back(placeholder->second);
                placeholderByEntryId_.erase(placeholder);
            }
        }
        setFailedEdit(std::nullopt);

        std::optional<std::string> snapshotFailure;
        try {
            if (tokenSnapshots) {
                for (const auto& snapshot : tokenSnapshots->second) {
                    // These paths come from the engine's reply. They are checked to lie within the
                    // project before they enter the history, from which a later undo would write
                    // them.
                    if (!resolvedWithinRoot(root, snapshot.filePath))
                        throw HistoryError("The engine reported a changed file outside the project: "
                            + snapshot.filePath + ".");
                }
                sessionHistory_->commitOldestAppliedPendingEntry(tokenSnapshots->first, tokenSnapshots->second);
            } else {
                auto reading = readSnapshotsInBackground(root, files);
                auto after = co_await std::move(reading);
                if (alive.expired())
                    co_return;
                // A move that left every file as it was (to where the
                // element already stood) is nothing to undo.
                if (action.kind() == EditActionKind::move && !before.empty() && after == before)
                    sessionHistory_->discardOldestAppliedPendingEntry();
                else
                    sessionHistory_->commitOldestAppliedPendingEntry(before, after);
            }
        } catch (const TaskCancelled&) {
            // The edit is already written and out of the queue, so its entry must not stay
            // pending. Committed without snapshots, it can be stepped over but not restored.
            if (!alive.expired())
                sessionHistory_->commitOldestAppliedPendingEntryWithoutSnapshots();
            throw;
        } catch (const std::exception& error) {
            snapshotFailure = error.what();
        }
        if (snapshotFailure) {
            // The save stands although its contents could not be recorded. Committing the entry
            // keeps history and queue in agreement on what is still pending.
            sessionHistory_->commitOldestAppliedPendingEntryWithoutSnapshots();
            showFeedback("History Snapshot Failed",
                "Edit saved, but history snapshot failed: " + *snapshotFailure
                    + " This step cannot be undone or redone from the history.",
                OperationFeedback::Tone::warning);
        }

        // After a save the handler runs for token updates alone; after a restore it runs whatever
        // the kind of edit.
        if (action.kind() == EditActionKind::designTokenUpdate) {
            auto handling = runPostCommittedHandler(action);
            co_await std::move(handling);
            if (alive.expired())
                co_return;
        }
    }

    // Both have to be empty: undoing or redoing an edit that is still pending replays the page's
    // own record.
    if (actionQueue_.isEmpty() && !sessionHistory_->hasPendingEntries()) {
        canvasBridge_.clearUndoHistory();
        // Where a class merge renders the same string as before an edit,
        // React never rewrites the attribute the edit set: the page takes
        // its own render back once the development server's update lands.
        if (savedClassEdit)
            canvasBridge_.followSavedClassNames();
    }
}

// Names the files an edit will change, so that their contents can be read before and after it.
// Elements are looked up through the engine, while a token update names its file itself. The list
// can be empty, as an id the engine does not know adds no file.
Task<std::vector<std::string>> EditingStore::affectedFiles(EditAction action)
{
    if (const auto* move = action.getIf<EditAction::Move>()) {
        // Oids the page took from an older version may name other elements
        // now, or none: the files they came from are the ones the move writes.
        const auto fileOf = [&](std::size_t place) -> std::optional<std::string> {
            // Place 0 is the moved element and place 1 the target parent; a list too short, or an
            // origin without a file, gives none.
            return place < move->origins.size() ? move->origins[place].file : std::nullopt;
        };
        const auto sourceFile = fileOf(0);
        const auto targetFile = fileOf(1);
        if (sourceFile && targetFile) {
            // A set, so that a move within one file names that file once.
            std::set<std::string> files {*sourceFile, *targetFile};
            co_return std::vector<std::string>(files.begin(), files.end());
        }
        // If either file is unknown, both are looked up afresh rather than mixing an old answer
        // with a new one.
        auto resolving = resolveFiles({move->elementOid, move->targetParentOid});
        co_return co_await std::move(resolving);
    }
    if (const auto* token = action.getIf<EditAction::DesignTokenUpdate>())
        co_return std::vector<std::string> {token->sourceFile};
    if (const auto* insert = action.getIf<EditAction::Insert>()) {
        // A new element is written where its target parent stands, so the parent's file is the one
        // that changes. The same holds for a paste.
        auto resolving = resolveFiles({insert->targetParentOid});
        co_return co_await std::move(resolving);
    }
    if (const auto* paste = action.getIf<EditAction::CopyPaste>()) {
        auto resolving = resolveFiles({paste->targetParentOid});
        co_return co_await std::move(resolving);
    }
    // The kinds left over change the file of the element they name.
    const auto oid = action.elementOid();
    if (!oid)
        co_return std::vector<std::string> {};
    auto resolving = resolveFiles({*oid});
    co_return co_await std::move(resolving);
}

// Asks for one id after the other and gives a file once, in sorted order, as the set keeps them.
// An engine error passes through to saveQueuedActions, where it counts as a failed save.
Task<std::vector<std::string>> EditingStore::resolveFiles(std::vector<std::string> oids)
{
    std::weak_ptr<void> alive = alive_;
    std::set<std::string> files;
    for (const auto& oid : oids) {
        auto lookup = engineService_.resolve(oid);
        const auto entry = co_await std::move(lookup);
        // Thrown and not returned, because an empty list would read as an edit that touches no
        // file.
        if (alive.expired())
            throw TaskCancelled();
        if (entry)
            files.insert(entry->file);
    }
    co_return std::vector<std::string>(files.begin(), files.end());
}

// Sends one action by the request that fits its kind and waits for the reply; a failure reaches
// the caller as an exception. Afterwards the inspector is adjusted, or the user told what was
// written, provided the store still exists. Snapshots are returned for a token update alone.
Task<std::optional<std::pair<std::vector<SessionHistory::Snapshot>, std::vector<SessionHistory::Snapshot>>>>
EditingStore::sendToEngine(EditAction action)
{
    using Snapshots = std::pair<std::vector<SessionHistory::Snapshot>, std::vector<SessionHistory::Snapshot>>;
    std::weak_ptr<void> alive = alive_;
    if (const auto* move = action.getIf<EditAction::Move>()) {
        // A move without a trace id is sent in the same way; its times are just not recorded.
        if (move->traceId)
            moveLatencyStore_.recordStage(*move->traceId, stage("engine.move.request.started"));
        auto request = engineService_.moveElement(move->elementOid, move->targetParentOid, move->insertBeforeOid,
            move->traceId, move->origins);
        const EditResult result = co_await std::move(request);
        if (alive.expired())
            co_return std::nullopt;
        if (move->traceId)
            moveLatencyStore_.recordStage(*move->traceId, stage("engine.move.request.finished"));
        handleMoveResult(result);
    } else if (const auto* edit = action.getIf<EditAction::ClassEdit>()) {
        // The literal's old value holds exactly the strings it was read from
        // (the branch and variants then in effect), so it stands for the
        // page's classes of that time, which the page no longer shows.
        auto request = engineService_.applyEdit(edit->elementOid, edit->newClassName, edit->oldClassName);
        const EditResult result = co_await std::move(request);
        if (alive.expired())
            co_return std::nullopt;
        // Asked after the write, so the answer shapes the message to the user and cannot turn the
        // save into a failure.
        auto checking = classesBeatenOnSelection(*edit);
        const auto beaten = co_await std::move(checking);
        if (alive.expired())
            co_return std::nullopt;
        // A class a component's merge would have dropped went into the
        // variant that sets its property: that changes fewer elements than
        // the definition as a whole, and the user is told which. Where
        // another class still wins on the selected element, that is said too.
        if (beaten)
            showFeedback("Saved, Not Shown Here", result.note ? *result.note + " " + *beaten : *beaten,
                OperationFeedback::Tone::warning);
        else if (result.note)
            showFeedback("Written Where It Takes Effect", *result.note, OperationFeedback::Tone::info);
    } else if (const auto* text = action.getIf<EditAction::TextEdit>()) {
        auto request = engineService_.applyTextEdit(text->elementOid, text->newText);
        co_await std::move(request);
    } else if (const auto* image = action.getIf<EditAction::ImageSwap>()) {
        auto request = engineService_.swapImage(image->elementOid, image->newAssetPath);
        co_await std::move(request);
        if (alive.expired())
            co_return std::nullopt;
        // The inspector belongs to the selection, which may have moved to another element during
        // the request.
        if (isSelectedElement(image->elementOid))
            selectionStore_.inspectorStore().applyImageSwap(image->newAssetPath);
    } else if (const auto* icon = action.getIf<EditAction::IconSwap>()) {
        // Taken before the request, as the old names are needed once the reply is in.
        const auto targetBefore = selectionStore_.inspectorStore().snapshot().iconEditTarget;
        auto request = engineService_.swapIcon(icon->elementOid, icon->newIconName);
        co_await std::move(request);
        if (alive.expired())
            co_return std::nullopt;
        if (isSelectedElement(icon->elementOid)) {
            // Without a known old name the new one takes its place, so a local name that differs
            // from the new icon's is kept.
            const std::string from = targetBefore && targetBefore->currentIconName ? *targetBefore->currentIconName
                                                                                     : icon->newIconName;
            const auto local = localNameAfterIconSwap(targetBefore ? targetBefore->localName : std::nullopt, from,
                icon->newIconName);
            selectionStore_.applyIconSwap(icon->newIconName, local, icon->provider);
        }
    } else if (const auto* token = action.getIf<EditAction::DesignTokenUpdate>()) {
        auto request = engineService_.updateDesignToken(token->tokenID, token->newValue);
        const DesignTokenUpdateResult result = co_await std::move(request);
        Snapshots snapshots;
        // The reply holds both contents of a changed file, so nothing is read from disk for this
        // kind.
        for (const auto& file : result.changedFiles) {
            snapshots.first.push_back({file.file, file.beforeContent});
            snapshots.second.push_back({file.file, file.afterContent});
        }
        co_return snapshots;
    } else if (const auto* removal = action.getIf<EditAction::Delete>()) {
        auto request = engineService_.deleteElement(removal->elementOid);
        co_await std::move(request);
    } else if (const auto* insert = action.getIf<EditAction::Insert>()) {
        auto request = engineService_.insertElement(insert->tagName, insert->targetParentOid,
            insert->insertBeforeOid, insert->className);
        co_await std::move(request);
    } else if (const auto* paste = action.getIf<EditAction::CopyPaste>()) {
        auto request = engineService_.copyPasteElement(paste->sourceOid, paste->targetParentOid,
            paste->insertBeforeOid, paste->fallbackTagName, paste->fallbackClassName, paste->fallbackTextContent);
        const EditResult result = co_await std::move(request);
        if (alive.expired())
            co_return std::nullopt;
        handleCopyPasteResult(result);
    }
    // None tells saveQueuedActions to read the contents after the edit from disk.
    co_return std::nullopt;
}

// Finds classes the edit added that lose to others on the selected element, and returns a sentence
// for them. If "px-2" was added and "px-4" wins, it reads "px-2 shows no change on this element:
// px-4 sets the same property here and wins over it."
Task<std::optional<std::string>> EditingStore::classesBeatenOnSelection(EditAction::ClassEdit edit)
{
    // Only the selected element's own report knows which of its variant
    // classes hold for it (`has-[>svg]:px-4` on a button with an icon).
    const auto durable = selectionStore_.durableEditOid();
    const auto& element = selectionStore_.selectedElement();
    // The durable id is compared, so an edit of a definition is checked on the selected instance
    // of it.
    if (!durable || *durable != edit.elementOid || !element || !element->className)
        co_return std::nullopt;
    // Removed classes are left out, since only an added one could be expected to show.
    const auto added = classTokenChange(edit.oldClassName, edit.newClassName).added;
    if (added.empty())
        co_return std::nullopt;
    ParsedTailwindClasses parsed;
    try {
        auto parsing = engineService_.parseClasses(*element->className, selectionStore_.inspectorStore().canvasConditions());
        parsed = co_await std::move(parsing);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt; // the save stands; only the check is missing
    }
    std::string text;
    for (const auto& token : added) {
        const auto* beaten = parsed.overriddenClass(token);
        if (!beaten)
            continue;
        text += (text.empty() ? "" : " ") + token + " shows no change on this element: " + joined(beaten->by, ", ")
            + (beaten->by.size() == 1 ? " sets" : " set") + " the same property here and wins over it.";
    }
    co_return text.empty() ? std::nullopt : std::optional(text);
}

// Leaves the action queued and its entry pending, so the edit can be sent again or discarded. It
// takes a traced move or a placeholder off the page, records the failure and, for a refusal by the
// engine, shows a banner that offers the discard.
void EditingStore::handleAutoSaveFailure(const EditAction& action, const std::string& description,
    bool rejectedByEngine, const std::vector<std::string>& changedOutside)
{
    // The page stops showing a move that was not written; the moves queued
    // after it still show, and are written once it is out of the way.
    if (const auto* move = action.getIf<EditAction::Move>(); move && move->traceId) {
        moveLatencyStore_.recordStage(*move->traceId, stage("engine.move.request.failed"), description);
        // Started as a task of its own, because this method is no coroutine and cannot wait for
        // the page.
        startTask(takeBackMoves(*move->traceId));
    }

    // The failing paste's placeholder goes; it shows again once saved.
    if (const auto entryId = oldestAppliedPendingEntryId()) {
        // The map keeps the id: the edit is still pending, and a later save or discard looks it up
        // again.
        if (auto placeholder = placeholderByEntryId_.find(*entryId); placeholder != placeholderByEntryId_.end())
            canvasBridge_.removeInsertedPlaceholders(placeholder->second);
    }

    const std::string message = "Auto-save failed: " + description;
    // Holds the action itself, which discardFailedEdit compares with the front of the queue before
    // it drops anything.
    setFailedEdit(FailedEdit {action, message, rejectedByEngine});
    setEditError(message);
    // A refusal blocks every later save: the way out stays on screen.
    if (rejectedByEngine && !changedOutside.empty())
        windowUIStore_.showOperationFeedback(OperationFeedback {
            .title = "Files Changed Outside Plivar",
            .message = description + " Discard the edit to see their new content; later edits wait until it is discarded.",
            .tone = OperationFeedback::Tone::warning,
            .action = OperationFeedback::Action {"Discard Edit", OperationFeedback::Action::DiscardFailedEdit {}},
        });
    else if (rejectedByEngine)
        windowUIStore_.showOperationFeedback(OperationFeedback {
            .title = "Edit Not Saved",
            .message = "The project engine refused this edit: " + description
                + " Later edits wait until it is discarded.",
            .tone = OperationFeedback::Tone::warning,
            .action = OperationFeedback::Action {"Discard Edit", OperationFeedback::Action::DiscardFailedEdit {}},
        });
}

// Drops the failed edit at the front so that the ones behind it can be saved. Once it has its turn
// it makes sure that the edit is still first, removes it from queue and history together, clears
// error and banner, takes the edit off the page and schedules the rest.
Task<void> EditingStore::discardFailedEdit()
{
    std::weak_ptr<void> alive = alive_;
    auto acquiring = acquireSerialTurn();
    SerialTurn turn = co_await std::move(acquiring);
    // While this waited for its turn, a save may have gone through, or the edit been undone; the
    // mark is then out of date and there is nothing to drop.
    if (!failedEdit_ || actionQueue_.isEmpty() || !(actionQueue_.pending().front() == failedEdit_->action)) {
        setFailedEdit(std::nullopt);
        co_return;
    }
    const auto& entries = sessionHistory_->entries();
    const auto entryId = oldestAppliedPendingEntryId();
    // Compares the history's oldest pending entry with the failed action before either list is
    // changed.
    const auto entry = std::find_if(entries.begin(), entries.end(),
        [&](const SessionHistory::Entry& candidate) { return entryId && candidate.id == *entryId; });
    if (entry == entries.end() || !(entry->action == failedEdit_->action))
        co_return; // the queue and the history disagree; touch neither

    // A copy, because failedEdit_ is cleared below while the action is still needed.
    const EditAction action = failedEdit_->action;
    actionQueue_.removeFirst(1);
    sessionHistory_->discardOldestAppliedPendingEntry();
    if (auto placeholder = placeholderByEntryId_.find(*entryId); placeholder != placeholderByEntryId_.end()) {
        canvasBridge_.removeInsertedPlaceholders(placeholder->second);
        placeholderByEntryId_.erase(placeholder);
    }
    setFailedEdit(std::nullopt);
    setEditError(std::nullopt);
    dismissDiscardFailedEditBanner();

    const auto* move = action.getIf<EditAction::Move>();
    // Taking back a move asks the page for its tree by itself; for the other edits the tree is
    // requested directly.
    if (move && move->traceId) {
        auto takingBack = takeBackMoves(*move->traceId);
        co_await std::move(takingBack);
        if (alive.expired())
            co_return;
    } else {
        canvasBridge_.getDomTree(std::nullopt);
    }
    canvasReloadRequested.emit();
    // The edits behind the dropped one were held up by it and go out after the usual delay.
    if (!actionQueue_.isEmpty())
        scheduleAutoSave();
    else if (!sessionHistory_->hasPendingEntries())
        canvasBridge_.clearUndoHistory();
}

// Closes the banner only if its action is the discard; a message about something else stays.
void EditingStore::dismissDiscardFailedEditBanner()
{
    if (const auto& shown = windowUIStore_.operationFeedback(); shown && shown->action
        && std::holds_alternative<OperationFeedback::Action::DiscardFailedEdit>(shown->action->kind))
        windowUIStore_.dismissOperationFeedback();
}

// Gives up the whole queue at once, without waiting for a turn. It cancels the running tasks, then
// clears pending moves, history entries, placeholders and queue together, so that none of them is
// left without its counterpart.
void EditingStore::discardUnsavedEdits()
{
    // With nothing queued, the running tasks are left alone.
    if (actionQueue_.isEmpty())
        return;
    // The runs holding or awaiting the serial queue wait on the engine the
    // user gave up on; cancelled, they release it for the next edit.
    cancelAutoSave();
    tasks_.clear();
    editsDuringHistoryStep_.clear();
    // The trace ids of the forgotten moves come back, because their timers and latency records
    // have to go with them.
    for (const auto& traceId : treeState_.clearPendingMoves()) {
        cancelTracedDomTreeFallback(traceId);
        moveLatencyStore_.discardTrace(traceId);
    }
    // Drops one entry per round until none is returned; the entry's id leads to its placeholder.
    while (const auto entry = sessionHistory_->discardOldestAppliedPendingEntry()) {
        if (auto placeholder = placeholderByEntryId_.find(entry->id); placeholder != placeholderByEntryId_.end()) {
            canvasBridge_.removeInsertedPlaceholders(placeholder->second);
            placeholderByEntryId_.erase(placeholder);
        }
    }
    actionQueue_.setPending({});
    setFailedEdit(std::nullopt);
    setEditError(std::nullopt);
    dismissDiscardFailedEditBanner();
    // A pending entry that is still left may need the page's own record, which redoPending
    // replays.
    if (!sessionHistory_->hasPendingEntries())
        canvasBridge_.clearUndoHistory();
    // The page still shows the dropped edits.
    canvasReloadRequested.emit();
}

// ---------------------------------------------------------------------------
// Closing

Task<void> EditingStore::quiesceForExternalRestore(std::chrono::milliseconds limit)
{
    std::weak_ptr<void> alive = alive_;
    // Keeps the timer from starting a new save while this waits for the running one.
    cancelAutoSave();
    const auto deadline = currentClock().now() + limit;
    // Looks at the flag every 50 ms instead of queueing for a turn, since a turn might not come
    // before the deadline. A limit of 200 ms allows about four looks.
    while (serialBusy_ && currentClock().now() < deadline) {
        co_await sleepFor(std::chrono::milliseconds(50));
        if (alive.expired())
            co_return;
    }
    // Still busy at the deadline: the state is cleared without the turn. A save run that holds it
    // finds the queue empty at its next action and stops.
    if (serialBusy_) {
        clearForClosedProject();
        co_return;
    }
    // Free: taking the turn completes at once and keeps waiters behind us.
    auto acquiring = acquireSerialTurn();
    SerialTurn turn = co_await std::move(acquiring);
    clearForClosedProject();
}

// Empties queue, history, clipboard, errors, timers, traces and placeholders when a project
// closes. It writes nothing, so edits to be kept must have been saved before.
void EditingStore::clearForClosedProject()
{
    cancelAutoSave();
    // Clearing the map drops the handles alone, so the timers are cancelled first.
    for (const auto& [traceId, timer] : tracedDomTreeFallbacks_)
        currentClock().cancel(timer);
    tracedDomTreeFallbacks_.clear();
    restoredPageTask_.cancel();
    setEditError(std::nullopt);
    setClipboard(std::nullopt);
    setFailedEdit(std::nullopt);
    windowUIStore_.dismissOperationFeedback();
    actionQueue_.setPending({});
    editsDuringHistoryStep_.clear();
    sessionHistory_->clear();
    canvasBridge_.clearUndoHistory();
    treeState_.updateDomTree(std::nullopt);
    moveLatencyStore_.reset();
    treeMoveTraceIds_.clear();
    placeholderByEntryId_.clear();
    savedPlaceholders_.clear();
}

// ---------------------------------------------------------------------------
// Banners and paths

void EditingStore::showFeedback(std::string title, std::string message, OperationFeedback::Tone tone,
    std::optional<OperationFeedback::Action> action)
{
    // Passes a display time, unlike the refusal banners of handleAutoSaveFailure, which carry
    // none.
    windowUIStore_.showOperationFeedback(
        OperationFeedback {std::move(title), std::move(message), tone, std::move(action)},
        feedbackSeconds);
}

// Returns the path unchanged if it resolves to a place within the project, and none otherwise,
// also for an empty path or with no project open. The move and copy banners name a file only if it
// passes here.
std::optional<std::string> EditingStore::confinedPath(const std::optional<std::string>& path) const
{
    if (!path)
        return std::nullopt;
    const auto& projectDir = projectSessionStore_.projectDir();
    if (!projectDir || path->empty() || !resolvedWithinRoot(*projectDir, *path))
        return std::nullopt;
    return path;
}

// True for the selected element's own id and for its durable id, the one its edits are written to.
// At Definition scope the two differ, so an edit of the definition counts for the selected
// instance.
bool EditingStore::isSelectedElement(const std::string& oid) const
{
    if (selectionStore_.selectedOid() == oid)
        return true;
    const auto durable = selectionStore_.durableEditOid();
    return durable && *durable == oid;
}

// Reports a move only where it crossed from one file to another; a move within one file gets no
// banner.
void EditingStore::handleMoveResult(const EditResult& result)
{
    const auto sourceFile = confinedPath(result.sourceFile);
    const auto file = confinedPath(result.file);
    if (!sourceFile || !file || *sourceFile == *file)
        return;
    const std::string lead =
        "Plivar moved the element from " + shortPath(*sourceFile) + " to " + shortPath(*file) + ".";
    showFeedback("Moved Across Files", transferMessage(lead, result.transferredImports),
        OperationFeedback::Tone::success);
}

// A "fallback" copy warns and gives the reason. A "source" copy is reported only if it reached
// another file or took imports along. A missing or different mode says nothing.
void EditingStore::handleCopyPasteResult(const EditResult& result)
{
    if (!result.copyMode)
        return;
    if (*result.copyMode == "fallback") {
        showFeedback("Copied with Fallback", fallbackMessage(result),
            OperationFeedback::Tone::warning);
        return;
    }
    if (*result.copyMode != "source")
        return;
    const auto file = confinedPath(result.file);
    if (!file)
        return;
    // Without a source file in the reply, the copy counts as one within the same file.
    const bool crossedFiles = result.sourceFile && *result.sourceFile != *file;
    const bool transferred = result.transferredImports && !result.transferredImports->empty();
    if (!crossedFiles && !transferred)
        return;
    const std::string lead = "Plivar copied the source JSX into " + shortPath(*file) + ".";
    showFeedback("Copied from Source", transferMessage(lead, result.transferredImports),
        OperationFeedback::Tone::success);
}

// Picks the most telling cause available: the references by name, then the engine's reason, then a
// general sentence.
std::string EditingStore::fallbackMessage(const EditResult& result)
{
    if (result.unresolvedReferences && !result.unresolvedReferences->empty())
        return "Plivar inserted a safe visual fallback because this source depends on local references that cannot "
               "move across files: "
            + joined(*result.unresolvedReferences, ", ") + ".";
    if (!result.fallbackReason || result.fallbackReason->empty())
        return "Plivar inserted a safe visual fallback because the original source could not be transferred "
               "cleanly.";
    const std::string& reason = *result.fallbackReason;
    // Lowers just the first character, so that the reason fits into the middle of a sentence:
    // "Source is missing" becomes "source is missing". Text that is not valid UTF-8 stays as it
    // is, because GLib's character functions need valid input.
    std::string lowered = reason;
    if (g_utf8_validate(reason.data(), static_cast<gssize>(reason.size()), nullptr)) {
        const gunichar first = g_utf8_get_char(reason.c_str());
        const char* rest = g_utf8_next_char(reason.c_str());
        // The conversion writes up to 6 bytes and no closing zero, which is why the length is used
        // below.
        char buffer[8] = {};
        const gint length = g_unichar_to_utf8(g_unichar_tolower(first), buffer);
        lowered = std::string(buffer, static_cast<std::size_t>(length)) + std::string(rest);
    }
    return "Plivar inserted a safe visual fallback because " + lowered + ".";
}

// With the imports Button and Icon the text ends in "Transferred imports: Button, Icon."; with
// none it is the lead alone.
std::string EditingStore::transferMessage(const std::string& lead,
    const std::optional<std::vector<std::string>>& transferredImports)
{
    if (!transferredImports || transferredImports->empty())
        return lead;
    return lead + " Transferred imports: " + joined(*transferredImports, ", ") + ".";
}

// Keeps the last two pieces of a longer path: "src/app/page.tsx" gives "app/page.tsx". A path of
// fewer than three pieces comes back untouched.
std::string EditingStore::shortPath(const std::string& path)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // After a trailing slash the start equals the size; that last round finds an empty piece and
    // ends the loop.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        // Empty pieces from leading, doubled or trailing slashes do not count, so "/a//b" has two.
        if (end > start)
            pieces.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (pieces.size() < 3)
        return path;
    return pieces[pieces.size() - 2] + "/" + pieces.back();
}

// A local name that differs from the old icon's name is taken for an alias and kept; a blank or
// equal one follows the new icon. When Star is swapped for Heart, "Star" becomes "Heart" while
// "RatingIcon" stays.
std::string EditingStore::localNameAfterIconSwap(const std::optional<std::string>& currentLocalName,
    const std::string& from, const std::string& to)
{
    const std::string current = trimmedWhitespaceAndNewlines(currentLocalName.value_or(""));
    if (!current.empty() && current != from)
        return current;
    return to;
}

// ---------------------------------------------------------------------------
// Undo, redo and jumps

namespace {
// Unscoped, so that a value passes as the int that runHistoryOperation takes.
enum HistoryOperation { undoOperation, redoOperation, jumpOperation };
}

void EditingStore::undo()
{
    // A second request while one is running is dropped, not queued.
    if (isHistoryOperationInProgress_)
        return;
    // Raised before the task starts, so edits made while it waits for its turn are already held
    // back by enqueueAction.
    setHistoryOperationInProgress(true);
    startTask(runHistoryOperation(alive_, undoOperation, 0));
}

void EditingStore::redo()
{
    if (isHistoryOperationInProgress_)
        return;
    setHistoryOperationInProgress(true);
    startTask(runHistoryOperation(alive_, redoOperation, 0));
}

// The position is a cursor value: 0 stands before the first entry, and the number of entries
// stands after the last.
void EditingStore::jumpToHistoryCursor(std::int64_t position)
{
    if (isHistoryOperationInProgress_)
        return;
    setHistoryOperationInProgress(true);
    startTask(runHistoryOperation(alive_, jumpOperation, position));
}

// Runs a step the user asked for and sees to its ending. A failure becomes the edit error instead
// of an exception, and the in-progress flag is lowered after success, failure and cancellation
// alike, as long as the store lives.
Task<void> EditingStore::runHistoryOperation(std::weak_ptr<void> alive, int operation, std::int64_t position)
{
    std::optional<std::string> error;
    try {
        auto acquiring = acquireSerialTurn();
        SerialTurn turn = co_await std::move(acquiring);
        const HistoryStepScope stepRunning(*this);
        if (operation == undoOperation) {
            auto step = undoStepUnlocked();
            co_await std::move(step);
        } else if (operation == redoOperation) {
            auto step = redoStepUnlocked();
            co_await std::move(step);
        } else {
            auto jump = historyJumpUnlocked(position);
            co_await std::move(jump);
        }
    } catch (const TaskCancelled&) {
        if (!alive.expired()) {
            // Left raised after a cancellation, the flag would make later undo, redo and jump
            // requests return at once.
            setHistoryOperationInProgress(false);
            enqueueEditsMadeDuringHistoryStep();
        }
        throw;
    } catch (const EngineError& failure) {
        error = failure.message();
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (alive.expired())
        co_return;
    if (error)
        setEditError(*error);
    setHistoryOperationInProgress(false);
    enqueueEditsMadeDuringHistoryStep();
}

// The same step as undo(), for a caller that awaits it: a failure is thrown to that caller, and
// the in-progress flag is not touched.
Task<void> EditingStore::performUndoStep()
{
    auto acquiring = acquireSerialTurn();
    SerialTurn turn = co_await std::move(acquiring);
    // Declared after the turn and so destroyed before it: edits made during the step are queued
    // before the next waiter gets its turn.
    const HistoryStepScope stepRunning(*this);
    auto step = undoStepUnlocked();
    co_await std::move(step);
}

Task<void> EditingStore::performRedoStep()
{
    auto acquiring = acquireSerialTurn();
    SerialTurn turn = co_await std::move(acquiring);
    const HistoryStepScope stepRunning(*this);
    auto step = redoStepUnlocked();
    co_await std::move(step);
}

// One turn covers the whole jump, so no save comes between its steps.
Task<void> EditingStore::performHistoryJump(std::int64_t position)
{
    auto acquiring = acquireSerialTurn();
    SerialTurn turn = co_await std::move(acquiring);
    const HistoryStepScope stepRunning(*this);
    auto jump = historyJumpUnlocked(position);
    co_await std::move(jump);
}

// Expects the caller to hold the serial turn, as the other methods ending in Unlocked do. Asking
// for it again here would wait on the caller itself.
Task<void> EditingStore::undoStepUnlocked()
{
    auto step = historyStepUnlocked(RestoreDirection::undo);
    co_await std::move(step);
}

Task<void> EditingStore::redoStepUnlocked()
{
    auto step = historyStepUnlocked(RestoreDirection::redo);
    co_await std::move(step);
}

// Undoes or redoes the entry at the cursor. A pending entry goes to undoPending or redoPending,
// which move the cursor themselves. A committed one has its files restored; the cursor moves only
// after that has succeeded, and then page and selection follow.
Task<void> EditingStore::historyStepUnlocked(RestoreDirection direction)
{
    std::weak_ptr<void> alive = alive_;
    const bool undoing = direction == RestoreDirection::undo;
    const auto entry = undoing ? sessionHistory_->undoEntry() : sessionHistory_->redoEntry();
    // Having nothing to undo or redo is no error. The cursor stays, and that is how a jump notices
    // it.
    if (!entry)
        co_return;
    if (!isProjectFolderAvailable()) {
        // Said by the check; a jump stops here without calling it a failure.
        lastRestoreDeclined_ = true;
        co_return;
    }
    if (entry->isPending()) {
        auto pending = undoing ? undoPending(*entry) : redoPending(*entry);
        co_await std::move(pending);
        co_return;
    }
    // Taken before the files are written, so that followRestoredPage can look back far enough to
    // count a page update that came during the restore.
    const auto restoreStarted = currentClock().now();
    auto restoring = restoreCommitted(*entry, direction);
    const bool restored = co_await std::move(restoring);
    // A false result means the step was declined, and the cursor must then keep its place.
    if (alive.expired() || !restored)
        co_return;
    if (undoing)
        sessionHistory_->moveUndoCursor();
    else
        sessionHistory_->moveRedoCursor();
    // With no pending entry left, the page's own records serve no further step.
    if (!sessionHistory_->hasPendingEntries())
        canvasBridge_.clearUndoHistory();
    if (!entry->isRestorable())
        co_return; // nothing was written; the selection still matches the files
    // Moves still shown ahead of the source are aborted, or they would lie over the restored
    // files.
    auto takingBack = takeBackMoves();
    co_await std::move(takingBack);
    if (alive.expired())
        co_return;
    // The second argument asks for the classes to be read from the page afterwards, because a
    // definition's change reaches its instance only by rendering.
    followRestoredPage(restoreStarted, isDefinitionEditOfSelectedInstance(entry->action));
    updateSelectionClassState(entry->action, direction);
    // Stores the place that selectRestoredPlace turns to once the page shows the restored files.
    followMovedSelection(entry->action, direction);
    auto handling = runPostCommittedHandler(entry->action);
    co_await std::move(handling);
}

// Walks the history step by step until the cursor reaches the target: from 5 to 2 it undoes three
// times, from 2 to 5 it redoes three times. The files in between are therefore restored and
// checked as for single steps.
Task<void> EditingStore::historyJumpUnlocked(std::int64_t position)
{
    const auto count = static_cast<std::int64_t>(sessionHistory_->entries().size());
    // With 4 entries, a position of 9 becomes 4 and a negative one becomes 0.
    const std::int64_t target = std::clamp<std::int64_t>(position, 0, count);
    if (target == static_cast<std::int64_t>(sessionHistory_->cursor()))
        co_return;
    // Bounds the walk at one step more than there are entries, so the loop ends even if the cursor
    // does not settle on the target.
    std::int64_t allowed = count + 1;
    // Reset, so that a step declined earlier does not hide a failure of this jump.
    lastRestoreDeclined_ = false;
    while (allowed-- > 0) {
        const auto before = static_cast<std::int64_t>(sessionHistory_->cursor());
        if (target < before) {
            auto step = undoStepUnlocked();
            co_await std::move(step);
        } else {
            auto step = redoStepUnlocked();
            co_await std::move(step);
        }
        const auto now = static_cast<std::int64_t>(sessionHistory_->cursor());
        // A step that left the cursor where it was ends the walk; the checks below tell a refusal
        // by the user from a failure.
        if (now == before || now == target)
            break;
    }
    // The user kept a file changed outside the application: not a failure.
    if (lastRestoreDeclined_)
        co_return;
    if (static_cast<std::int64_t>(sessionHistory_->cursor()) != target)
        throw EditingHistoryError(EditingHistoryError::Kind::jumpFailed);
}

// Brings the files to the state on the other side of the step. It compares them with what the
// history expects, asks before replacing outside changes, sends the contents to the engine and
// removes files that the other side did not have. True lets the cursor move, false means declined
// or the store is gone, and a failure is thrown.
Task<bool> EditingStore::restoreCommitted(SessionHistory::Entry entry, RestoreDirection direction)
{
    std::weak_ptr<void> alive = alive_;
    if (!entry.isRestorable()) {
        // No snapshots were recorded: sending an empty restore would claim a
        // step that writes nothing. The cursor moves past it; the files stay.
        showFeedback("Step Not Restorable",
            "\"" + entry.label + "\" has no file snapshots, so " + describe(direction)
                + " left the project's files as they are.",
            OperationFeedback::Tone::warning);
        co_return true;
    }
    // The plan separates contents to write from files to remove, and holds for both what should be
    // on disk now.
    const auto plan = sessionHistory_->restorePlan(entry, direction);
    const auto& projectDir = projectSessionStore_.projectDir();
    if (!projectDir)
        throw HistoryError(describe(direction) + " failed: no project is open.");
    const std::string root = *projectDir;

    // Files changed outside the application since the step: not overwritten
    // without the user's say.
    std::vector<std::string> changedOutside;
    for (const auto& step : plan.steps) {
        // Stays empty if the read gives no snapshot, which counts as a change wherever the step
        // expects content.
        std::optional<std::string> current;
        bool readable = true;
        try {
            auto reading = readSnapshotsInBackground(root, {step.file.file});
            auto snapshots = co_await std::move(reading);
            if (!snapshots.empty())
                current = std::move(snapshots.front().content);
        } catch (const TaskCancelled&) {
            throw;
        } catch (const std::exception&) {
            // A file that cannot be read cannot be shown to be unchanged, so it is listed as
            // changed.
            readable = false;
        }
        if (alive.expired())
            co_return false;
        if (!readable || current != step.expectedContent)
            changedOutside.push_back(step.file.file);
    }
    if (!changedOutside.empty()) {
        const std::string files = joined(changedOutside, ", ");
        // With nobody to ask, the step stops before anything is written.
        if (!confirmExternalOverwrite_)
            throw HistoryError(describe(direction) + " stopped: " + files
                + " changed outside Plivar since this step was recorded.");
        ExternalChangePrompt prompt {
            .direction = direction,
            .files = changedOutside,
            .title = "Files Changed Outside Plivar",
            .message = files + " changed outside Plivar since \"" + entry.label + "\" was recorded. "
                + describe(direction) + " will replace those changes.",
        };
        auto asking = confirmExternalOverwrite_(std::move(prompt));
        const bool confirmed = co_await std::move(asking);
        if (alive.expired())
            co_return false;
        if (!confirmed) {
            // Tells a jump to stop quietly here instead of reporting a failure.
            lastRestoreDeclined_ = true;
            co_return false;
        }
    }

    // The folder may have gone while the user was asked.
    if (!isProjectFolderAvailable()) {
        lastRestoreDeclined_ = true;
        co_return false;
    }
    // A step that only removes files has nothing to send; otherwise one request carries all the
    // contents.
    if (!plan.steps.empty()) {
        std::vector<RestoreFile> files;
        for (const auto& step : plan.steps)
            files.push_back(step.file);
        auto request = engineService_.restoreFiles(std::move(files), std::nullopt);
        co_await std::move(request);
        if (alive.expired())
            co_return false;
    }
    // A file the step's other side created goes again, unless it was
    // changed since: then it stays, and the user is told.
    std::vector<std::string> keptFiles;
    for (const auto& removal : plan.removals) {
        // Without an expected content there is nothing to compare with, so the file is kept.
        if (!removal.expectedContent
            || !removeProjectFileIfUnchanged(root, removal.file.file, *removal.expectedContent))
            keptFiles.push_back(removal.file.file);
    }
    if (!keptFiles.empty()) {
        showFeedback("Files Left in Place",
            joined(keptFiles, ", ") + " changed since \"" + entry.label
                + "\" and did not exist before it, so " + (keptFiles.size() == 1 ? "it was" : "they were")
                + " kept as " + (keptFiles.size() == 1 ? "it is." : "they are."),
            OperationFeedback::Tone::warning);
    }
    // Files left in place do not stop the step: the cursor moves on, and the banner tells of them.
    co_return true;
}

// Takes back an edit that was not saved yet, without writing files. A move begun in the tree has
// its clone aborted, an edit the page recorded is undone there, and swaps and token updates need
// nothing from the page. Cursor, queue, failure mark and inspector follow only after the page has
// agreed, so a refusal leaves the step as it was.
Task<void> EditingStore::undoPending(SessionHistory::Entry entry)
{
    std::weak_ptr<void> alive = alive_;
    // The newest queued action is the one this checkpoint recorded.
    if (actionQueue_.isEmpty() || !(actionQueue_.pending().back() == entry.action))
        throw EditingHistoryError(EditingHistoryError::Kind::undoUnavailable);

    std::optional<std::string> refreshType;
    const auto* move = entry.action.getIf<EditAction::Move>();
    // The set holds the moves that beginOptimisticMove asked the page to show. A move the canvas
    // had already made by itself is undone through the page's record.
    const bool treeMove = move && move->traceId && treeMoveTraceIds_.contains(*move->traceId);
    if (treeMove) {
        // The page shows a clone, not a record of its own: abort it.
        auto takingBack = takeBackMoves(*move->traceId);
        co_await std::move(takingBack);
        if (alive.expired())
            co_return;
    } else if (const auto expected = runtimeRecordType(entry.action.kind())) {
        auto undoing = canvasBridge_.undo();
        const auto result = co_await std::move(undoing);
        if (alive.expired())
            co_return;
        // No answer, or a refusal, from the page: history and queue keep the step.
        if (!result || !result->success)
            throw EditingHistoryError(EditingHistoryError::Kind::undoUnavailable);
        if (result->type != *expected) {
            // The page reverted a record of another edit: put it back.
            auto redoing = canvasBridge_.redo();
            co_await std::move(redoing);
            throw EditingHistoryError(EditingHistoryError::Kind::undoUnavailable);
        }
        refreshType = result->type;
    }
    // Icon and image swaps exist only in the queue until saved.

    sessionHistory_->moveUndoCursor();
    // Cursor and queue change together. The entry now lies past the cursor and its action is out
    // of the queue, which is the state redoPending starts from.
    actionQueue_.removeLast();
    restoreClassLiteral(entry.action, RestoreDirection::undo);
    // The edit just undone may be the failed one; the mark goes unless that edit is still at the
    // front.
    if (failedEdit_ && (actionQueue_.isEmpty() || !(actionQueue_.pending().front() == failedEdit_->action)))
        setFailedEdit(std::nullopt);
    // The edits that remain get a fresh delay; with none left there is nothing for a save to do.
    if (!actionQueue_.isEmpty())
        scheduleAutoSave();
    else
        cancelAutoSave();
    // The page has changed the class by itself, so its present value is read back for the
    // inspector.
    if (refreshType == "classEdit")
        refreshSelectedElementClasses(ClassRefresh::localHistory);
}

// Brings an unsaved edit back. The page replays its record where it has one; then the action is
// queued again, the cursor moves over the entry and a save is scheduled. Swaps, token updates and
// moves begun in the tree are just queued.
Task<void> EditingStore::redoPending(SessionHistory::Entry entry)
{
    std::weak_ptr<void> alive = alive_;
    std::optional<std::string> refreshType;
    // A move the component tree started has no record in the page; the save
    // moves it in the source and the page re-renders.
    const auto* move = entry.action.getIf<EditAction::Move>();
    const bool treeMove = move && move->traceId && treeMoveTraceIds_.contains(*move->traceId);
    const bool pageRecord = runtimeRecordType(entry.action.kind()).has_value() && !treeMove;
    if (pageRecord) {
        const auto expected = *runtimeRecordType(entry.action.kind());
        auto redoing = canvasBridge_.redo();
        const auto result = co_await std::move(redoing);
        if (alive.expired())
            co_return;
        if (!result || !result->success)
            throw EditingHistoryError(EditingHistoryError::Kind::redoUnavailable);
        if (result->type != expected) {
            // The page replayed the record of another edit, so that one is reverted before the
            // step is given up.
            auto undoing = canvasBridge_.undo();
            co_await std::move(undoing);
            throw EditingHistoryError(EditingHistoryError::Kind::redoUnavailable);
        }
        refreshType = result->type;
    }
    // Put at the back, where the action stood before it was undone, as queue and history have to
    // keep the same order.
    actionQueue_.append(entry.action);
    sessionHistory_->moveRedoCursor();
    restoreClassLiteral(entry.action, RestoreDirection::redo);
    if (refreshType == "classEdit")
        refreshSelectedElementClasses(ClassRefresh::localHistory);
    scheduleAutoSave();
}

void EditingStore::restoreClassLiteral(const EditAction& action, RestoreDirection direction)
{
    // The next edit of the element starts from the literal this step left.
    const auto* edit = action.getIf<EditAction::ClassEdit>();
    if (!edit || !isSelectedElement(edit->elementOid))
        return;
    const std::string& value = direction == RestoreDirection::undo ? edit->oldClassName : edit->newClassName;
    selectionStore_.inspectorStore().setClassEditTarget(ClassEditTarget {true, value, std::nullopt});
}

// Brings the inspector in line with a restored step, if the step's element is selected. A class
// edit is replayed on the classes shown, a swap is applied in the step's direction, and other
// kinds change nothing here.
void EditingStore::updateSelectionClassState(const EditAction& action, RestoreDirection direction)
{
    const bool undoing = direction == RestoreDirection::undo;
    if (const auto* edit = action.getIf<EditAction::ClassEdit>()) {
        if (!isSelectedElement(edit->elementOid) || !selectionStore_.selectedDomId())
            return;
        if (isDefinitionEditOfSelectedInstance(action)) {
            // The step's literal is the definition's; what the instance keeps
            // of it, and which variant the engine wrote, only the page's
            // update tells. Until then the page shows what it showed.
            restoreClassLiteral(action, direction);
            return;
        }
        // The edit holds the source literal; the page renders more (a
        // component's own classes), so the literal's change is replayed on
        // what the element shows.
        const std::string& from = undoing ? edit->newClassName : edit->oldClassName;
        const std::string& value = undoing ? edit->oldClassName : edit->newClassName;
        const auto& element = selectionStore_.selectedElement();
        // Without a reported class list the literal takes its place, and the literal is then used
        // as it stands.
        const std::string rendered = element && element->className ? *element->className : from;
        // An element that renders just its literal (or no longer shows the
        // literal's tokens) gets the literal as it stands.
        const bool rendersMore = rendered != from && classTokenChange(from, rendered).removed.empty();
        // Example: an edit from "p-2" to "p-4" is undone while the element renders "flex p-4". The
        // literal's p-4 is still among the rendered classes, so the change from p-4 back to p-2 is
        // replayed and flex stays. Taking the bare literal would drop flex.
        const std::string shown
            = rendersMore ? renderedClassNameAfter(rendered, classTokenChange(from, value), {}) : value;
        // Copies, since the calls below change the stores these values come from.
        const std::string domId = *selectionStore_.selectedDomId();
        const std::string oid = selectionStore_.selectedOid().value_or(edit->elementOid);
        selectionStore_.updateSelectedClassName(shown);
        restoreClassLiteral(action, direction);
        selectionStore_.inspectorStore().requestParsedClasses(domId, oid, shown);
    } else if (const auto* image = action.getIf<EditAction::ImageSwap>()) {
        if (!isSelectedElement(image->elementOid))
            return;
        selectionStore_.inspectorStore().applyImageSwap(undoing ? image->oldAssetPath : image->newAssetPath);
    } else if (const auto* icon = action.getIf<EditAction::IconSwap>()) {
        if (!isSelectedElement(icon->elementOid))
            return;
        // Old and new name change places on undo, so the lines below serve both directions.
        const std::string& to = undoing ? icon->oldIconName : icon->newIconName;
        const std::string& from = undoing ? icon->newIconName : icon->oldIconName;
        const auto& target = selectionStore_.inspectorStore().snapshot().iconEditTarget;
        const auto local = localNameAfterIconSwap(target ? target->localName : std::nullopt, from, to);
        selectionStore_.applyIconSwap(to, local, icon->provider);
    }
}

// True if the edit was written to the selected element's durable id while the element has another
// id of its own: an instance is selected, and its definition was edited.
bool EditingStore::isDefinitionEditOfSelectedInstance(const EditAction& action) const
{
    const auto* edit = action.getIf<EditAction::ClassEdit>();
    const auto& selected = selectionStore_.selectedOid();
    return edit && selected && *selected != edit->elementOid && isSelectedElement(edit->elementOid);
}

// Asks the page which classes the selected element has now. For localHistory the answer is taken
// as it is; for render it is first held against the source literal, because the answer can come
// from an older render.
void EditingStore::refreshSelectedElementClasses(ClassRefresh refresh)
{
    const auto domId = selectionStore_.selectedDomId();
    const auto oid = selectionStore_.selectedOid();
    if (!domId || !oid)
        return;
    // The lambda captures nothing. Its parameters are copied into the coroutine's frame, whereas
    // captures would end with the lambda object, long before the page answers.
    auto reading = [](EditingStore* store, std::weak_ptr<void> alive, std::string domId, std::string oid,
                       ClassRefresh refresh) -> Task<void> {
        auto asking = store->canvasBridge_.className(domId);
        const auto className = co_await std::move(asking);
        if (alive.expired() || !className)
            co_return;
        // The answer belongs to the element that was asked about; if another is selected by now,
        // it is dropped.
        if (store->selectionStore_.selectedDomId() != domId || store->selectionStore_.selectedOid() != oid)
            co_return;
        if (refresh == ClassRefresh::render) {
            const auto& selected = store->selectionStore_.selectedElement();
            if (!store->pageRendersTheSource() || !selected || selected->hasClassName(*className))
                co_return;
            // The development server builds one update per save, in turn: the
            // render of an earlier save of ours can reach the page after a
            // later one is written. Its classes lack tokens the literal now
            // holds; following it would show an older list, and the next edit
            // would be made over it.
            const auto literalOid = store->selectionStore_.durableEditOid();
            if (!literalOid)
                co_return;
            ClassEditTarget literal;
            try {
                literal = co_await store->engineService_.classEditTarget(*literalOid, *className);
            } catch (const TaskCancelled&) {
                throw;
            } catch (...) {
                // Without the literal the page's classes are the best guess.
            }
            // The lookup was a second wait, so store, selection and page state are checked again.
            if (alive.expired() || store->selectionStore_.selectedDomId() != domId
                || store->selectionStore_.selectedOid() != oid || !store->pageRendersTheSource())
                co_return;
            // Example: the literal holds "flex p-4" and the page reports "flex p-2". The literal's
            // p-4 is missing there, so the render is an older one and is not followed. Extra
            // classes in the page do no harm, as only missing ones count.
            if (literal.editable && literal.value && !classTokenChange(*literal.value, *className).removed.empty())
                co_return;
            store->selectionStore_.followRenderedClassName(*className);
            co_return;
        }
        // Reached for localHistory, where the page has just undone or redone the class itself, or
        // has shown the restored files.
        store->selectionStore_.takeDrawnClassName(*className);
        store->selectionStore_.inspectorStore().requestParsedClasses(domId, oid, *className);
    };
    startTask(reading(this, alive_, *domId, *oid, refresh));
}

// Makes the canvas show files that were just restored: the page gives up what it still holds of
// saved edits, and a separate task waits for its update.
void EditingStore::followRestoredPage(Clock::TimePoint restoreStarted, bool readClasses)
{
    // A page that folds a saved delete and its undo into one update never
    // rewrites the element it hid, and would keep hiding it.
    canvasBridge_.releaseSavedDeletes();
    // A class merge can render the same string before and after the step,
    // so the page never rewrites the class an edit showed.
    canvasBridge_.releaseSavedClassNames();
    // Rounded up, so the span reaches back at least to the start of the restore: 12.3 ms becomes
    // 13.
    const auto since = std::chrono::ceil<std::chrono::milliseconds>(currentClock().now() - restoreStarted);
    restoredPageTask_.start(runRestoredPageFollow(alive_, since, readClasses));
}

Task<void> EditingStore::runRestoredPageFollow(std::weak_ptr<char> alive, std::chrono::milliseconds since,
    bool readClasses)
{
    // A page holding its hot-update connection answers only once the update
    // came, however long a busy development server takes: it shows the
    // files by the same hot update an edit takes, and its own client reloads
    // it where it cannot apply one. Only a page without one is reloaded here.
    auto waiting = canvasBridge_.awaitPageUpdate(since, restoredPageWait);
    const bool updated = co_await std::move(waiting);
    if (alive.expired())
        co_return;
    // Set even if no update came, as the reload requested next brings the restored files. Until it
    // is set, selectRestoredPlace does nothing.
    if (selectionAfterRestore_)
        selectionAfterRestore_->pageShowsRestore = true;
    if (!updated) {
        canvasReloadRequested.emit();
    } else if (pageRendersTheSource()) {
        selectRestoredPlace();
        if (readClasses)
            refreshSelectedElementClasses(ClassRefresh::localHistory);
    }
}

// Runs the installed handler, if there is one. A cancellation passes on, while an ordinary
// exception ends here, so that no save or history step fails because of it.
Task<void> EditingStore::runPostCommittedHandler(EditAction action)
{
    if (!postCommittedHistoryRestoreHandler_)
        co_return;
    try {
        auto handling = postCommittedHistoryRestoreHandler_(std::move(action));
        co_await std::move(handling);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        // A follow-up reload; the saved or restored files stand either way.
    }
}

// ---------------------------------------------------------------------------
// Edit requests

HistoryPresentation EditingStore::historyPresentation(const EditAction& action) const
{
    // Reads selection and tree as they are now, so the wording depends on the moment of the call.
    return HistoryPresenter::current(selectionStore_, treeState_).historyPresentation(action);
}

// Acts on the current selection; without a class edit subject the edit is dropped.
void EditingStore::applyInspectorEdit(const std::string& newClassName)
{
    if (const auto subject = selectionStore_.classEditSubject())
        applyInspectorEdit(*subject, newClassName);
}

// Turns an edited class list into a change of the source literal. The difference between the
// rendered and the new list is applied to the literal, the user is told of classes that stay, the
// page shows the result, and a class edit with the old and the new literal is queued.
void EditingStore::applyInspectorEdit(const ClassEditSubject& subject, const std::string& newClassName)
{
    setEditError(std::nullopt);
    // The element may have been left for another since the edit was made;
    // the selection's record and inspector then belong to that other one.
    const bool selected
        = selectionStore_.selectedDomId() == subject.domId && selectionStore_.selectedOid() == subject.oid;
    const std::string& renderedClassName = subject.renderedClassName;

    // The sections edit what the page renders; the source gets only their
    // change, applied to the literal written for the chosen scope.
    // Without the engine's answer the literal is taken to be what renders.
    const std::string literal = subject.literal.value_or(renderedClassName);
    // Example: "flex p-2" edited to "flex p-4" gives p-2 removed and p-4 added. Applied to a
    // literal "p-2 rounded", that replaces p-2 and leaves rounded alone, and flex, which the
    // literal does not hold, is not written into it.
    const auto change = classTokenChange(renderedClassName, newClassName);
    // At Definition scope the literal is the component's and the element an
    // instance of it: what the instance sets itself comes after the
    // definition's classes in the merge and keeps its value here.
    const bool definitionEdit = subject.durableOid != subject.oid;
    // Empty outside Definition scope, so the loop over its hidden tokens further down has nothing
    // to do.
    const auto definition = definitionEdit ? applyDefinitionTokenChange(literal, change) : DefinitionLiteralEdit {};
    const auto edit = definitionEdit ? definition.edit : applyClassTokenChange(literal, change);
    const auto& element = selectionStore_.selectedElement();
    // Only the selected element's record names its component; for an element no longer selected
    // the messages fall back on a general word.
    const std::string component = selected && element ? element->component : std::string();
    if (!edit.keptTokens.empty() && definitionEdit) {
        const std::string name = component.empty() ? std::string("instance") : component;
        const bool one = edit.keptTokens.size() == 1;
        showFeedback("Kept by This Instance",
            joined(edit.keptTokens, ", ") + (one ? " is" : " are") + " set on this " + name + " itself, so "
                + (one ? "it keeps its" : "they keep their") + " value here. The definition changes only the "
                + (component.empty() ? std::string("instances") : component + "s")
                + " that don\u2019t set their own. Switch to Instance scope to change this one.",
            OperationFeedback::Tone::info,
            OperationFeedback::Action {"Edit This Instance", OperationFeedback::Action::SwitchToInstanceScope {}});
    } else if (!edit.keptTokens.empty()) {
        showFeedback("Kept by the Component",
            joined(edit.keptTokens, ", ") + (edit.keptTokens.size() == 1 ? " comes" : " come") + " from "
                + (component.empty() ? std::string("the component") : component)
                + "\u2019s own classes, not from this element\u2019s class list, so "
                + (edit.keptTokens.size() == 1 ? "it stays" : "they stay")
                + ". Edit the component\u2019s definition to change "
                + (edit.keptTokens.size() == 1 ? "it." : "them."),
            OperationFeedback::Tone::info);
    }
    // Nothing is left to write, for instance when the classes to be changed were kept; a banner
    // above has then said why.
    if (edit.literal == literal)
        return;

    // Hidden tokens go into the definition but do not show on this instance, so they are left out
    // of what the page is given.
    ClassTokenChange shownChange = change;
    for (const auto& hidden : definition.hiddenTokens)
        std::erase(shownChange.added, hidden.first);
    const std::string shownClassName = renderedClassNameAfter(renderedClassName, shownChange, edit.keptTokens);
    // Addressed by the subject's own id, so it reaches the edited element even if another is
    // selected by now.
    showClassNameWithItsStyles(subject.domId, renderedClassName, shownClassName);
    if (selected) {
        auto& inspector = selectionStore_.inspectorStore();
        // The next edit starts from the class list and the literal set here, although neither is
        // saved yet.
        selectionStore_.updateSelectedClassName(shownClassName);
        inspector.setClassEditTarget(ClassEditTarget {true, edit.literal, std::nullopt});
        inspector.requestParsedClasses(subject.domId, subject.oid, shownClassName);
    }
    // Holds both literals: the save writes the new one and sends the old one along for comparison,
    // and undo returns to the old one.
    EditAction action = EditAction::ClassEdit {subject.durableOid, literal, edit.literal};
    enqueueAction(action, historyPresentation(action));
}

// Queues nothing; it tells the user which element was left unchanged and passes on the caller's
// reason.
void EditingStore::reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason)
{
    const auto name = HistoryPresenter::current(selectionStore_, treeState_).historyElementName(subject.oid);
    showFeedback("Value Not Applied", "Nothing was written to " + name + ". " + reason, OperationFeedback::Tone::warning);
}

// A class new to the element may have no rules in the page yet. In that case the bridge gets the
// class list first and the compiled rules later; a list that only drops or reorders classes is set
// directly.
void EditingStore::showClassNameWithItsStyles(const std::string& domId, const std::string& oldClassName,
    const std::string& newClassName)
{
    const auto before = color_text::splitOnWhitespace(oldClassName);
    std::vector<std::string> added;
    for (auto& token : color_text::splitOnWhitespace(newClassName)) {
        // Whole tokens are compared: from "p-2 flex" to "flex p-4" only p-4 is new.
        if (std::find(before.begin(), before.end(), token) == before.end())
            added.push_back(std::move(token));
    }
    if (added.empty()) {
        canvasBridge_.setClassName(domId, newClassName);
        return;
    }
    canvasBridge_.setClassNameBeforeItsStyles(domId, newClassName);
    provisionalStylesTask_.start(compileProvisionalStyles(alive_, std::move(added)));
}

// Gets the rules for the new classes from the engine and passes them to the bridge. A failure
// other than a cancellation counts as having no rules.
Task<void> EditingStore::compileProvisionalStyles(std::weak_ptr<char> alive, std::vector<std::string> classes)
{
    EngineServing& engine = engineService_;
    std::optional<std::string> css;
    try {
        css = co_await engine.compileClasses(std::move(classes));
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // The page's own stylesheet update styles the classes a little later.
    }
    if (alive.expired())
        co_return;
    // Without rules the class change the bridge holds for them goes alone.
    canvasBridge_.applyProvisionalStyles(css.value_or(std::string()));
}

// Records the edit without touching the canvas. The inspector changes in sendToEngine, after the
// engine has written the swap.
void EditingStore::swapSelectedIcon(const std::string& iconName)
{
    const auto durableOid = selectionStore_.durableEditOid();
    if (!durableOid)
        return;
    const auto& target = selectionStore_.inspectorStore().snapshot().iconEditTarget;
    // Without the current name there would be no old value for undo to return to.
    if (!target || !target->editable || !target->provider || !target->currentIconName)
        return;
    // Choosing the icon that is already there would add a step that changes nothing.
    if (iconName == *target->currentIconName)
        return;
    EditAction action = EditAction::IconSwap {*durableOid, *target->provider, *target->currentIconName, iconName};
    enqueueAction(action, historyPresentation(action));
}

// Works like swapSelectedIcon, with the asset path in place of the icon's name.
void EditingStore::swapSelectedImage(const std::string& assetPath)
{
    const auto durableOid = selectionStore_.durableEditOid();
    if (!durableOid)
        return;
    const auto& target = selectionStore_.inspectorStore().snapshot().imageEditTarget;
    if (!target || !target->editable || !target->currentAssetPath)
        return;
    if (assetPath == *target->currentAssetPath)
        return;
    EditAction action = EditAction::ImageSwap {*durableOid, *target->currentAssetPath, assetPath};
    enqueueAction(action, historyPresentation(action));
}

// Interactive and edit mode are opposites, so the window gets the negated value and the page the
// value itself. Entering interactive mode drops the store's selection; leaving it selects nothing.
void EditingStore::setMode(bool interactive)
{
    windowUIStore_.setEditMode(!interactive);
    canvasBridge_.setMode(interactive);
    if (interactive)
        selectionStore_.clearSelection();
}

void EditingStore::selectElementInCanvas(const std::string& domId)
{
    canvasBridge_.selectElement(domId);
}

// The page and the store each hold a selection, so both are cleared.
void EditingStore::deselect()
{
    canvasBridge_.deselect();
    selectionStore_.clearSelection();
}

void EditingStore::scrollCanvasToElement(const std::string& domId)
{
    canvasBridge_.scrollToElement(domId);
}

// Removes the element from the page at once and queues its deletion in the source. The history
// text is made first, because the name comes from the selection that is cleared below.
void EditingStore::deleteSelectedElement()
{
    const auto domId = selectionStore_.selectedDomId();
    const auto oid = selectionStore_.selectedOid();
    if (!domId || !oid)
        return;
    const std::string elementOid = *oid;
    const EditAction action = EditAction::Delete {elementOid};
    HistoryPresentation presentation;
    if (const auto& element = selectionStore_.selectedElement()) {
        const std::string name = HistoryPresenter::historyElementName(*element);
        // The label takes a shortened name, the detail the full one.
        presentation.label = "Delete " + shortenedText(name, 25, 21);
        presentation.detail = "Removed " + name;
    } else {
        presentation = historyPresentation(action);
    }
    canvasBridge_.deleteElement(*domId);
    selectionStore_.clearSelection();
    enqueueAction(action, presentation);
}

// Tag, classes and text come from the page, file and line from the selection. If the page gives no
// answer, the clipboard keeps what it had.
void EditingStore::copySelectedElement()
{
    const auto& element = selectionStore_.selectedElement();
    if (!element)
        return;
    // The element is passed by value, so the copy describes what was selected at the time, even if
    // the selection moves on while the page answers.
    auto copy = [](EditingStore* store, std::weak_ptr<void> alive, SelectedElementInfo element) -> Task<void> {
        auto asking = store->canvasBridge_.copyElement(element.domId);
        const auto payload = co_await std::move(asking);
        if (alive.expired() || !payload)
            co_return;
        store->setClipboard(ClipboardEntry {element.oid, element.file, element.line, payload->tag,
            payload->className, payload->textContent});
    };
    startTask(copy(this, alive_, *element));
}

// Shows a placeholder in the page for an insert or paste that is not in the source yet. It must
// directly follow enqueueAction, because it ties its request id to the newest edit; another edit
// queued in between would get the id instead.
void EditingStore::insertPlaceholder(const std::string& tag, const std::string& parentDomId,
    const std::optional<std::string>& insertBeforeDomId, const std::optional<std::string>& className)
{
    // Names the placeholder towards the page, which is told to remove it by this id after a save,
    // a failure or a discard.
    const std::string requestId = randomUUID();
    // The action was just queued: its checkpoint is the last entry, or it
    // waits for the running undo or redo and gets its checkpoint then.
    if (!editsDuringHistoryStep_.empty())
        editsDuringHistoryStep_.back().placeholderRequestId = requestId;
    else if (!sessionHistory_->entries().empty())
        placeholderByEntryId_[sessionHistory_->entries().back().id] = requestId;
    canvasBridge_.insertElement(tag, parentDomId, insertBeforeDomId, className, requestId);
}

// Pastes into the selected element and names no sibling to insert before.
void EditingStore::pasteElement()
{
    if (!clipboard_)
        return;
    const auto domId = selectionStore_.selectedDomId();
    const auto oid = selectionStore_.selectedOid();
    if (!domId || !oid)
        return;
    const ClipboardEntry entry = *clipboard_;
    // The clipboard holds plain texts; an empty one is passed on as none.
    const std::optional<std::string> className =
        entry.className.empty() ? std::nullopt : std::optional<std::string>(entry.className);
    const std::optional<std::string> textContent =
        entry.textContent.empty() ? std::nullopt : std::optional<std::string>(entry.textContent);
    const std::string parentDomId = *domId;
    // Besides the source id the action carries the tag, classes and text read from the page, as a
    // fallback for a source that cannot be copied.
    const EditAction action =
        EditAction::CopyPaste {entry.sourceOid, *oid, std::nullopt, entry.tag, className, textContent};
    enqueueAction(action, historyPresentation(action));
    insertPlaceholder(entry.tag, parentDomId, std::nullopt, className);
}

// The parent is named by its source id for the engine and by its DOM id for the placeholder.
void EditingStore::insertElement(const std::string& tag, const RuntimeNodeRef& parent)
{
    const EditAction action = EditAction::Insert {tag, parent.oid, std::nullopt, std::nullopt};
    enqueueAction(action, historyPresentation(action));
    insertPlaceholder(tag, parent.domId, std::nullopt, std::nullopt);
}

// Copies an element to another place in one go: it reads the element from the page, finds its
// source location, fills the clipboard and queues the paste with a placeholder. If the page gives
// no answer or the lookup finds nothing or fails, it ends without a message.
Task<void> EditingStore::performSourceDrivenCopyFallback(RuntimeNodeRef source, RuntimeNodeRef targetParent,
    std::optional<RuntimeNodeRef> insertBefore)
{
    std::weak_ptr<void> alive = alive_;
    auto asking = canvasBridge_.copyElement(source.domId);
    const auto payload = co_await std::move(asking);
    if (alive.expired() || !payload)
        co_return;
    std::optional<IndexEntry> location;
    try {
        auto lookup = engineService_.resolve(source.oid);
        location = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return;
    }
    if (alive.expired() || !location)
        co_return;
    // Filled as by an ordinary copy, so the element can be pasted again.
    setClipboard(ClipboardEntry {source.oid, location->file, location->line, payload->tag, payload->className,
        payload->textContent});
    const std::optional<std::string> className =
        payload->className.empty() ? std::nullopt : std::optional<std::string>(payload->className);
    const std::optional<std::string> textContent =
        payload->textContent.empty() ? std::nullopt : std::optional<std::string>(payload->textContent);
    const EditAction action = EditAction::CopyPaste {source.oid, targetParent.oid,
        insertBefore ? std::optional<std::string>(insertBefore->oid) : std::nullopt, payload->tag, className,
        textContent};
    enqueueAction(action, historyPresentation(action));
    insertPlaceholder(payload->tag, targetParent.domId,
        insertBefore ? std::optional<std::string>(insertBefore->domId) : std::nullopt, className);
}

// ---------------------------------------------------------------------------
// Moves and the element tree

bool EditingStore::beginOptimisticMove(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
    const std::optional<RuntimeNodeRef>& insertBefore, const std::string& traceId, bool canvasAlreadyUpdated)
{
    // A trace that exists already is kept rather than begun anew.
    if (!moveLatencyStore_.hasTrace(traceId))
        moveLatencyStore_.beginMoveTrace(traceId, std::nullopt);
    const std::optional<std::string> insertBeforeDomId =
        insertBefore ? std::optional<std::string>(insertBefore->domId) : std::nullopt;
    // False if the tree did not apply the move. The move is queued all the same, and the result
    // just tells the caller.
    const bool applied = treeState_.beginOptimisticMove(traceId, source.domId, targetParent.domId, insertBeforeDomId);
    if (applied)
        moveLatencyStore_.recordStage(traceId, stage("tree.optimisticMove.applied"));
    // A move made on the canvas already shows there. One begun in the tree has to be requested
    // from the page, and its trace is remembered, because it is undone by aborting the clone.
    if (!canvasAlreadyUpdated) {
        moveLatencyStore_.recordStage(traceId, stage("web.optimisticMove.requested"));
        canvasBridge_.startOptimisticMove(source.domId, targetParent.domId, insertBeforeDomId, traceId);
        treeMoveTraceIds_.insert(traceId);
    }
    handleElementMoved(source.oid, targetParent.oid,
        insertBefore ? std::optional<std::string>(insertBefore->oid) : std::nullopt, traceId,
        moveNodes(source, targetParent, insertBefore));
    return applied;
}

// Queues the move. The trace id ties it to the optimistic tree, the latency record and the settled
// place that followMovedSelection looks up; without one the move is still saved, but none of these
// is found for it.
void EditingStore::handleElementMoved(const std::string& oid, const std::string& targetParentOid,
    const std::optional<std::string>& insertBeforeOid, const std::optional<std::string>& traceId,
    std::vector<RuntimeNodeRef> origins)
{
    const EditAction action = EditAction::Move {oid, targetParentOid, insertBeforeOid, traceId, std::move(origins)};
    enqueueAction(action, historyPresentation(action));
    if (traceId)
        moveLatencyStore_.recordStage(*traceId, stage("autosave.scheduled"));
}

// The trace id goes along with the request, so that the answer can settle the move in
// handleDomTreeMessage.
void EditingStore::requestDomTree(const std::optional<std::string>& traceId)
{
    if (traceId)
        moveLatencyStore_.recordStage(*traceId, stage("web.getDomTree.requested"));
    canvasBridge_.getDomTree(traceId);
}

// Asks for the tree once more if the trace is still open after the delay. A timer already running
// for the trace is cancelled first, so a trace has one at most.
void EditingStore::scheduleTracedDomTreeFallback(const std::string& traceId)
{
    cancelTracedDomTreeFallback(traceId);
    std::weak_ptr<void> alive = alive_;
    tracedDomTreeFallbacks_[traceId] = currentClock().schedule(tracedDomTreeFallbackDelay, [this, alive, traceId] {
        if (alive.expired())
            return;
        // Erased before the new request, as the fired timer must no longer count as a scheduled
        // fallback.
        tracedDomTreeFallbacks_.erase(traceId);
        // The trace may have been completed or discarded meanwhile, and then no answer is awaited.
        if (!moveLatencyStore_.hasTrace(traceId))
            return;
        moveLatencyStore_.recordStage(traceId, stage("web.getDomTree.fallbackRequested"));
        requestDomTree(traceId);
    });
}

// Drops moves that are shown ahead of the source: the one with the given trace id, or the pending
// ones if no id is given. The tree's state, timers and latency records go first, then the page is
// asked to abort and the fresh tree is requested.
Task<void> EditingStore::takeBackMoves(std::optional<std::string> traceId)
{
    std::weak_ptr<void> alive = alive_;
    std::vector<std::string> traceIds;
    if (traceId) {
        treeState_.clearPendingMove(*traceId);
        // Listed even if the tree had already forgotten the move, so that a named move leads to a
        // fresh tree.
        traceIds.push_back(*traceId);
    } else {
        traceIds = treeState_.clearPendingMoves();
    }
    for (const auto& each : traceIds) {
        cancelTracedDomTreeFallback(each);
        moveLatencyStore_.discardTrace(each);
    }
    auto aborting = canvasBridge_.abortOptimisticMove(traceId);
    co_await std::move(aborting);
    // The tree is asked for again only where a move was forgotten: a step
    // with no move pending keeps the tree it has.
    if (alive.expired() || traceIds.empty())
        co_return;
    canvasBridge_.getDomTree(std::nullopt);
}

void EditingStore::cancelTracedDomTreeFallback(const std::string& traceId)
{
    const auto found = tracedDomTreeFallbacks_.find(traceId);
    if (found == tracedDomTreeFallbacks_.end())
        return;
    currentClock().cancel(found->second);
    tracedDomTreeFallbacks_.erase(found);
}

// Takes in a tree sent by the page. One with a trace id answers a move: it settles the pending
// moves and replaces the optimistic tree. One without is accepted only while no move is pending.
// Then placeholders, the page's undo list, the restored selection and the rendered classes are
// brought up to date.
void EditingStore::handleDomTreeMessage(const BridgeMessage& message)
{
    if (message.traceId) {
        // Has to come before clearPendingMoves and updateDomTree, as it reads the pending moves
        // and the tree from before this message.
        noteSettledMoves(message);
        auto traceIds = treeState_.clearPendingMoves();
        // Even with no move pending, the message's own trace still has a timer and a latency
        // record to close.
        if (traceIds.empty())
            traceIds.push_back(*message.traceId);
        for (const auto& traceId : traceIds) {
            cancelTracedDomTreeFallback(traceId);
            // Settled is not saved: an unsaved tree move is still undone by
            // aborting its clone, so it stays known as one until its save.
            moveLatencyStore_.completeMoveTrace(traceId, message.clientTimestampMs);
        }
        treeState_.updateDomTree(message.tree, message.pageURL);
    } else {
        // The optimistic tree stays until a traced tree confirms it.
        if (treeState_.pendingMoveCount() > 0)
            return;
        treeState_.updateDomTree(message.tree, message.pageURL);
    }

    // Saved pastes now render from the source; their placeholders go.
    for (const auto& requestId : savedPlaceholders_)
        canvasBridge_.removeInsertedPlaceholders(requestId);
    savedPlaceholders_.clear();

    clearUndoHistoryIfSettled();
    if (pageRendersTheSource()) {
        selectRestoredPlace();
        refreshSelectedElementClasses(ClassRefresh::render);
    }
}

// Remembers where a move took its element from and to, for followMovedSelection. A place is an oid
// together with its occurrence, since one oid can stand for several elements in the page.
void EditingStore::noteSettledMoves(const BridgeMessage& message)
{
    const auto& before = treeState_.domTree();
    if (!before || !message.tree)
        return;
    for (const auto& move : treeState_.pendingMoves()) {
        const auto* moved = treeState_.nodeForDomId(move.domId);
        const auto* settled = DomTreeNode::withDomId(*message.tree, move.domId);
        // An element missing on either side has no pair of places to remember.
        if (!moved || !settled)
            continue;
        const auto from = DomTreeNode::occurrenceOf(*before, moved->domId, moved->oid);
        const auto to = DomTreeNode::occurrenceOf(*message.tree, settled->domId, settled->oid);
        if (from && to)
            settledMoves_[move.traceId] = {move.domId, {moved->oid, *from}, {settled->oid, *to}};
    }
    // A further tree for the same trace, with no move pending, can give the element another oid or
    // occurrence. The end place is then brought up to date, while the start stays as first
    // recorded.
    const auto later = settledMoves_.find(*message.traceId);
    if (later == settledMoves_.end() || treeState_.pendingMoveCount() > 0)
        return;
    if (const auto* settled = DomTreeNode::withDomId(*message.tree, later->second.domId)) {
        if (const auto to = DomTreeNode::occurrenceOf(*message.tree, settled->domId, settled->oid))
            later->second.to = {settled->oid, *to};
    }
}

// Works out where the selection belongs after a restored move. If the selected element stands at
// the move's end place, an undo aims at the start place; for a redo it is the other way round. The
// aim is stored, because the page may not show the restored files yet.
void EditingStore::followMovedSelection(const EditAction& action, RestoreDirection direction)
{
    // An aim left over from an earlier step is dropped, whatever kind of step this is.
    selectionAfterRestore_.reset();
    const auto* move = action.getIf<EditAction::Move>();
    const auto& domId = selectionStore_.selectedDomId();
    const auto& oid = selectionStore_.selectedOid();
    const auto& tree = treeState_.domTree();
    if (!move || !move->traceId || !domId || !oid || !tree)
        return;
    const auto settled = settledMoves_.find(*move->traceId);
    if (settled == settledMoves_.end())
        return;
    const bool undoing = direction == RestoreDirection::undo;
    const TreePlace& shown = undoing ? settled->second.to : settled->second.from;
    // Oid and occurrence must both match, or another element rendered from the same source would
    // pass for the moved one.
    if (*oid != shown.oid || DomTreeNode::occurrenceOf(*tree, *domId, *oid) != shown.occurrence)
        return;
    // Selection and page address are kept along with the place, so that it can be seen later
    // whether the user has gone elsewhere.
    selectionAfterRestore_ = RestoredSelection {undoing ? settled->second.from : settled->second.to, *domId, *oid,
                                                treeState_.pageURL()};
}

// Looks up the remembered place in the given tree and returns the DOM id found there, without
// changing any state. Gives none until the page shows the restored files, or if the tree has no
// such occurrence.
std::optional<std::string> EditingStore::restoredSelectionIn(const std::vector<DomTreeNode>& tree) const
{
    if (!selectionAfterRestore_ || !selectionAfterRestore_->pageShowsRestore)
        return std::nullopt;
    const auto& restored = *selectionAfterRestore_;
    const auto& domId = selectionStore_.selectedDomId();
    const auto& oid = selectionStore_.selectedOid();
    // The user chose another element meanwhile: that one stays.
    if (domId && (domId != restored.selectedDomId || oid != restored.selectedOid))
        return std::nullopt;
    const auto* node = DomTreeNode::atOccurrence(tree, restored.place.oid, restored.place.occurrence);
    return node ? std::optional<std::string>(node->domId) : std::nullopt;
}

// Carries out the stored aim at most once. It can be called too early, and then leaves the aim for
// a later tree.
void EditingStore::selectRestoredPlace()
{
    if (!selectionAfterRestore_ || !selectionAfterRestore_->pageShowsRestore)
        return;
    const auto& tree = treeState_.domTree();
    const auto target = tree ? restoredSelectionIn(*tree) : std::nullopt;
    const auto& selected = selectionStore_.selectedDomId();
    const bool otherChosen = selected && *selected != selectionAfterRestore_->selectedDomId;
    // Goes on waiting only while the place is not found, no other element is chosen and the page
    // is the same. A cleared selection does not count as another choice.
    if (!target && !otherChosen && treeState_.pageURL() == selectionAfterRestore_->pageURL)
        return;
    // Taken out before anything is selected, so that a tree arriving afterwards does not act on it
    // again.
    const auto restored = *std::exchange(selectionAfterRestore_, std::nullopt);
    // If the place is already selected under the same oid, there is nothing to change.
    if (!target || (*target == restored.selectedDomId && selectionStore_.selectedOid() == restored.selectedOid))
        return;
    // The page's answer selects it and inspects it afresh.
    selectElementInCanvas(*target);
}

// Settled means there is no unsaved work in any form, including a scheduled save and edits that
// still wait for a history step.
bool EditingStore::isSettled() const
{
    return actionQueue_.isEmpty() && !autoSaveTimer_ && !sessionHistory_->hasPendingEntries()
        && editsDuringHistoryStep_.empty();
}

// Asked whenever a tree has been accepted, so the page's undo list also goes if work was still
// open when the last save ended.
void EditingStore::clearUndoHistoryIfSettled()
{
    if (isSettled())
        canvasBridge_.clearUndoHistory();
}

} // namespace plivar
