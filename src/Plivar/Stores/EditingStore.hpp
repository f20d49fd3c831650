#pragma once
// The edit pipeline: every change the user makes on the canvas, in the
// inspector or in the component tree enters here, is shown at once, queued,
// saved through the engine a tenth of a second after the last edit, and
// becomes a history checkpoint that undo, redo and history jumps can walk.
//
// What "saved" means: the engine has answered the action with success. From
// that moment the action leaves the queue, whatever happens next, so an
// applied edit is never sent twice. Its checkpoint is committed with the
// before- and after-snapshots of the files it touched; when the snapshots
// cannot be taken after the engine wrote, the checkpoint is committed
// without them (not restorable) and the user is told "saved, but history
// snapshot failed". A file that exists but cannot be read before the engine
// call fails the save while the edit is still queued.
//
// One serial queue: save runs, undo, redo, jumps and discarding a failed
// edit never overlap. A history request waits for the running save; a save
// requested meanwhile (debounce, manual save, close path) runs after it.
// `isHistoryOperationInProgress` is set from the moment an undo, redo or jump
// is accepted until it ends; a second request meanwhile is dropped.
//
// A failed run leaves the failing action and those after it queued, with
// "Auto-save failed: …" in `editError`. Transport failures and server errors
// are retried by the next run; an edit the engine refuses for good blocks
// every later save until the user drops it with `discardFailedEdit()`.
//
// Restoring a committed checkpoint writes the snapshot side through the
// engine; before it does, each file is compared with the content the step
// expects to find, and a file changed outside the application since is only
// overwritten after `confirmExternalOverwrite` agrees (refused without one).
// Files whose two sides are equal are skipped; a side on which a file did not
// exist is never written as an empty file.
//
// Once the project folder is gone (`ProjectSessionStore::isProjectFolderGone`,
// or `projectFolderCheck` answering false just before a write), nothing is
// saved, undone or redone: queued edits stay queued and the history cursor
// stays where it is. The check tells the user itself.
//
// Replies and restores update the selection and the inspector only when the
// selected oid (or the durable edit oid) is the action's element.
//
// A move gives its element the oid of its new place (oids follow source
// positions), which the traced tree that settles it shows. An undo or redo
// of a move of the selected element selects the element where the restore
// puts it, in the page's next tree, rather than what took its old place.
//
// Paths from the engine (resolved files, design-token changed files, files
// named in banners) are accepted only inside the project folder.
//
// Observed: `changed` is emitted when `editError`, `clipboard`,
// `isHistoryOperationInProgress` or `failedEdit` change (compared first);
// the queue, the history and the move-latency store have their own signals.
// Main loop only. The collaborators must outlive the store; tasks still
// running when it is destroyed end without effect.

#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/ClassEditSubject.hpp"
#include "Plivar/Models/EditAction.hpp"
#include "Plivar/Models/EditResult.hpp"
#include "Plivar/Models/HistoryPresentation.hpp"
#include "Plivar/Models/OperationFeedback.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Plivar/Stores/ActionQueue.hpp"
#include "Plivar/Stores/MoveLatencyStore.hpp"
#include "Plivar/Stores/SessionHistory.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plivar {

class CanvasBridging;
class EngineServing;
class ProjectSessionStore;
class SelectionStore;
class TreeState;
class WindowUIStore;

// The failures of undo, redo and jumps, with their user-readable texts.
class EditingHistoryError : public std::runtime_error {
public:
    enum class Kind {
        undoUnavailable,
        redoUnavailable,
        jumpFailed,
    };
    explicit EditingHistoryError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class EditingStore {
public:
    // The application's own element clipboard.
    struct ClipboardEntry {
        std::string sourceOid;
        std::string sourceFile;
        std::int64_t sourceLine = 0;
        std::string tag;
        std::string className;
        std::string textContent;
        bool operator==(const ClipboardEntry&) const = default;
    };

    // The save that failed last and still heads the queue.
    struct FailedEdit {
        EditAction action;
        std::string message;
        // The engine answered and refused the edit (as opposed to no answer
        // or a local failure before the call).
        bool rejectedByEngine = false;
        bool operator==(const FailedEdit&) const = default;
    };

    // What the user is asked before undo or redo overwrites files that
    // changed outside the application since the step was recorded.
    struct ExternalChangePrompt {
        RestoreDirection direction = RestoreDirection::undo;
        std::vector<std::string> files;
        std::string title;
        std::string message;
    };

    // Run after a design-token checkpoint was committed and after any
    // checkpoint was restored (the root reloads its design tokens).
    using PostCommittedHistoryRestoreHandler = std::function<Task<void>(EditAction)>;
    // True to overwrite. Cancelling the awaiting task counts as no.
    using ExternalOverwriteConfirmation = std::function<Task<bool>(ExternalChangePrompt)>;
    // True while the project folder is still where it was opened (without
    // one, the session's flag decides).
    using ProjectFolderCheck = std::function<bool()>;

    static constexpr std::chrono::milliseconds autoSaveDelay {100};
    static constexpr std::chrono::milliseconds tracedDomTreeFallbackDelay {1500};
    // How long a restored checkpoint's files may take to reach the page
    // before the page is reloaded from them.
    static constexpr std::chrono::milliseconds restoredPageWait {3000};
    static constexpr double feedbackSeconds = 5.0;

    // `historyDirectory`: where the session history keeps its snapshots
    // (default: a private directory of its own).
    EditingStore(EngineServing& engineService, CanvasBridging& canvasBridge, SelectionStore& selectionStore,
        ProjectSessionStore& projectSessionStore, WindowUIStore& windowUIStore, TreeState& treeState,
        PostCommittedHistoryRestoreHandler postCommittedHistoryRestoreHandler = {},
        ExternalOverwriteConfirmation confirmExternalOverwrite = {},
        std::optional<std::string> historyDirectory = std::nullopt);
    ~EditingStore();
    EditingStore(const EditingStore&) = delete;
    EditingStore& operator=(const EditingStore&) = delete;

    // --- State
    ActionQueue& actionQueue() { return actionQueue_; }
    const ActionQueue& actionQueue() const { return actionQueue_; }
    SessionHistory& sessionHistory() { return *sessionHistory_; }
    const SessionHistory& sessionHistory() const { return *sessionHistory_; }
    MoveLatencyStore& moveLatencyStore() { return moveLatencyStore_; }
    const std::optional<std::string>& editError() const { return editError_; }
    const std::optional<ClipboardEntry>& clipboard() const { return clipboard_; }
    bool isHistoryOperationInProgress() const { return isHistoryOperationInProgress_; }
    const std::optional<FailedEdit>& failedEdit() const { return failedEdit_; }
    // A save run, undo, redo, jump or discard holds the serial queue.
    bool isBusy() const { return serialBusy_; }
    bool isAutoSaveScheduled() const { return autoSaveTimer_.has_value(); }
    // Save runs begun and ended so far, whatever their outcome. Runs never
    // overlap, so the first run begun after an edit was queued has ended
    // once `saveRunsEnded()` exceeds the `saveRunsBegun()` read then.
    std::uint64_t saveRunsBegun() const { return saveRunsBegun_; }
    std::uint64_t saveRunsEnded() const { return saveRunsEnded_; }
    bool hasTracedDomTreeFallback(const std::string& traceId) const;

    void setEditError(std::optional<std::string> error);
    void setPostCommittedHistoryRestoreHandler(PostCommittedHistoryRestoreHandler handler);
    void setExternalOverwriteConfirmation(ExternalOverwriteConfirmation confirmation);
    void setProjectFolderCheck(ProjectFolderCheck check);

    // --- The pipeline
    // Appends a pending checkpoint, queues the action and re-arms the save.
    // While an undo, redo or jump runs, the edit waits and is recorded
    // right after it ends, so that it follows the step in the history.
    void enqueueAction(EditAction action, const HistoryPresentation& presentation);
    // The save run; returns when it has ended (after any operation holding
    // the serial queue). Read the queue afterwards to know what was saved.
    Task<void> performAutoSave();
    // Saves what is queued, then runs `work` while still holding the serial
    // queue, so a change recorded outside the queue (a design-token update
    // with its committed checkpoint) lands behind the queued edits and never
    // overlaps a save, undo, redo or jump. `work` runs also when the save
    // failed (the failed edit stays queued); what it throws is rethrown.
    Task<void> performAfterSavingQueuedEdits(std::function<Task<void>()> work);
    // Drops the failed edit heading the queue and its pending checkpoint,
    // and re-syncs the canvas with the source. Waits for the serial queue;
    // does nothing when the failed edit no longer heads the queue.
    Task<void> discardFailedEdit();
    // Drops every edit not saved yet while the project stays open, for a
    // user who gave up waiting on the engine: the save runs and history
    // requests waiting on it end at once, the queued edits leave the queue
    // and the history, and the canvas reloads to show the files as they
    // are. An edit the engine had already received may still be written by
    // it; the page then shows it, without a history step.
    void discardUnsavedEdits();
    void clearForClosedProject();
    // Before files are written back behind the application's back (an
    // automated run restoring what it changed): stops the debounced save,
    // waits up to `limit` for a running save or history step to end, then,
    // holding the serial queue, forgets everything as `clearForClosedProject`
    // does, so no queued edit or later close writes over the restored files.
    // Past the limit it clears anyway; the running step cannot be stopped.
    Task<void> quiesceForExternalRestore(std::chrono::milliseconds limit);

    // --- History
    void undo();
    void redo();
    void jumpToHistoryCursor(std::int64_t position);
    // The steps behind them, without the in-progress flag; each may throw.
    Task<void> performUndoStep();
    Task<void> performRedoStep();
    Task<void> performHistoryJump(std::int64_t position);

    // --- Edit requests
    HistoryPresentation historyPresentation(const EditAction& action) const;
    // The selected element's new class string.
    void applyInspectorEdit(const std::string& newClassName);
    // `subject`'s new class string, whether it is still selected or not:
    // the page shows it at once and the edit is queued for its oid. Only a
    // subject still selected updates the selection's record and inspector.
    void applyInspectorEdit(const ClassEditSubject& subject, const std::string& newClassName);
    // A banner that names `subject` as the history does and says that an
    // edit of it was not applied, and why (`reason`, one or more sentences).
    void reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason);
    void swapSelectedIcon(const std::string& iconName);
    void swapSelectedImage(const std::string& assetPath);
    void setMode(bool interactive);
    void selectElementInCanvas(const std::string& domId);
    // Clears the selection here and in the canvas, whose answer clears what
    // hangs off the selection elsewhere.
    void deselect();
    void scrollCanvasToElement(const std::string& domId);
    void deleteSelectedElement();
    void copySelectedElement();
    void pasteElement();
    // A new, empty element of `tag` as the parent's last child: the insert
    // is queued (its pending checkpoint is then the last entry) and the
    // canvas shows a placeholder until the source has it.
    void insertElement(const std::string& tag, const RuntimeNodeRef& parent);
    Task<void> performSourceDrivenCopyFallback(RuntimeNodeRef source, RuntimeNodeRef targetParent,
        std::optional<RuntimeNodeRef> insertBefore);

    // --- Moves and the element tree
    bool beginOptimisticMove(const RuntimeNodeRef& source, const RuntimeNodeRef& targetParent,
        const std::optional<RuntimeNodeRef>& insertBefore, const std::string& traceId, bool canvasAlreadyUpdated);
    // `origins`: the named elements whose file version the page told.
    void handleElementMoved(const std::string& oid, const std::string& targetParentOid,
        const std::optional<std::string>& insertBeforeOid, const std::optional<std::string>& traceId,
        std::vector<RuntimeNodeRef> origins = {});
    // A new tree from the page. Once nothing of ours waits to be saved, the
    // page renders the source, so the selection follows the classes the
    // page now shows for its element (a hot reload may have changed them).
    void handleDomTreeMessage(const BridgeMessage& message);
    // After an undo or redo of a move of the selected element, until the
    // page shows it: the element of `tree` at the place the restore put the
    // moved element, while the selection is still what it was then (or was
    // dropped while a reloading page showed nothing). The element of the
    // selected oid's old place is then a neighbour, so this rule comes
    // before any other successor rule.
    std::optional<std::string> restoredSelectionIn(const std::vector<DomTreeNode>& tree) const;
    void requestDomTree(const std::optional<std::string>& traceId);
    void scheduleTracedDomTreeFallback(const std::string& traceId);

    // --- Pure helpers
    static std::string localNameAfterIconSwap(const std::optional<std::string>& currentLocalName,
        const std::string& from, const std::string& to);
    static std::string fallbackMessage(const EditResult& result);
    static std::string transferMessage(const std::string& lead,
        const std::optional<std::vector<std::string>>& transferredImports);
    static std::string shortPath(const std::string& path);

    sigc::signal<void()> changed;
    // The page shows edits that will never be saved (a discarded edit), or
    // a restored checkpoint's files did not reach it within
    // restoredPageWait: the preview should be reloaded from the source.
    sigc::signal<void()> canvasReloadRequested;

private:
    class SerialTurn;
    class HistoryStepScope;

    // The serial queue.
    Task<SerialTurn> acquireSerialTurn();
    void releaseSerialTurn();

    void scheduleAutoSave();
    void cancelAutoSave();
    // Queues the edits made while an undo, redo or jump ran, once none runs.
    void enqueueEditsMadeDuringHistoryStep();
    // One save run (counted in `saveRunsBegun`/`saveRunsEnded`), holding
    // the serial queue; `saveQueuedActions` is its body.
    Task<void> runAutoSave(std::weak_ptr<void> alive);
    Task<void> saveQueuedActions(std::weak_ptr<void> alive);
    Task<std::vector<std::string>> affectedFiles(EditAction action);
    Task<std::vector<std::string>> resolveFiles(std::vector<std::string> oids);
    // Sends the action; applies the reply's canvas-side effects. Returns the
    // design-token snapshots for a token update.
    Task<std::optional<std::pair<std::vector<SessionHistory::Snapshot>, std::vector<SessionHistory::Snapshot>>>>
    sendToEngine(EditAction action);
    // `changedOutside` names the files the engine refused to write over because
    // another program saved them after the edit was built from them.
    void handleAutoSaveFailure(const EditAction& action, const std::string& description, bool rejectedByEngine,
        const std::vector<std::string>& changedOutside = {});
    void handleMoveResult(const EditResult& result);
    void handleCopyPasteResult(const EditResult& result);
    // Nothing of ours waits to reach the source: no queued or pending edit,
    // no armed save.
    bool isSettled() const;
    // Settled and no undo or redo running: what the page renders next comes
    // from the files as they are.
    bool pageRendersTheSource() const { return isSettled() && !isHistoryOperationInProgress_; }
    void clearUndoHistoryIfSettled();
    // The classes a saved class edit added that another class beats on the
    // selected element as it renders, said in a sentence each; none when
    // the edit is not the selection's or every added class shows.
    Task<std::optional<std::string>> classesBeatenOnSelection(EditAction::ClassEdit edit);
    void showFeedback(std::string title, std::string message, OperationFeedback::Tone tone,
        std::optional<OperationFeedback::Action> action = std::nullopt);
    std::optional<std::string> confinedPath(const std::optional<std::string>& path) const;
    // Whether a reply about `oid` may update the current selection.
    bool isSelectedElement(const std::string& oid) const;
    // The id of the oldest applied pending checkpoint.
    std::optional<std::string> oldestAppliedPendingEntryId() const;

    Task<void> runHistoryOperation(std::weak_ptr<void> alive, int operation, std::int64_t position);
    Task<void> undoStepUnlocked();
    Task<void> redoStepUnlocked();
    Task<void> historyStepUnlocked(RestoreDirection direction);
    Task<void> historyJumpUnlocked(std::int64_t position);
    // Restores one side of a committed checkpoint; false when the user
    // declined to overwrite files changed outside the application.
    Task<bool> restoreCommitted(SessionHistory::Entry entry, RestoreDirection direction);
    Task<void> undoPending(SessionHistory::Entry entry);
    Task<void> redoPending(SessionHistory::Entry entry);
    // After an undo or redo of a class edit of the selected element: the
    // inspector's class literal becomes that side of the edit.
    void restoreClassLiteral(const EditAction& action, RestoreDirection direction);
    // Takes down the refused edit's banner once that edit is gone.
    void dismissDiscardFailedEditBanner();
    void updateSelectionClassState(const EditAction& action, RestoreDirection direction);
    // A class edit of the component definition the selected instance renders
    // merged with classes of its own: only the page knows what the instance
    // shows after a step of it.
    bool isDefinitionEditOfSelectedInstance(const EditAction& action) const;
    // Reads the selected element's class string from the page. After a local
    // undo or redo the record takes it as it stands; after a re-render the
    // selection follows it, unless an edit was queued meanwhile (the page
    // may then show an older render than the edit) or it lacks tokens the
    // source literal now holds (a render of an earlier save).
    enum class ClassRefresh { localHistory, render };
    void refreshSelectedElementClasses(ClassRefresh refresh);
    Task<void> runPostCommittedHandler(EditAction action);
    // After undo, redo or a jump wrote files: the page shows them once the
    // development server's update lands (any change of the page since the
    // restore began), or it is reloaded; elements it hid for saved deletes
    // show again at once. With `readClasses` the selection then takes its
    // classes from the page. A newer restore replaces the wait.
    void followRestoredPage(Clock::TimePoint restoreStarted, bool readClasses);
    Task<void> runRestoredPageFollow(std::weak_ptr<char> alive, std::chrono::milliseconds since, bool readClasses);

    void insertPlaceholder(const std::string& tag, const std::string& parentDomId,
        const std::optional<std::string>& insertBeforeDomId, const std::optional<std::string>& className);
    void cancelTracedDomTreeFallback(const std::string& traceId);
    // Forgets the move `traceId` as pending and takes back what the page
    // shows of it, then asks for the element tree again; other moves'
    // previews stay, still to be written. Without `traceId`: every move
    // preview the page still shows, saved moves' too (after a history step
    // the files hold what it restored, and a preview would keep an order
    // they no longer hold until the page renders them).
    Task<void> takeBackMoves(std::optional<std::string> traceId = std::nullopt);
    void startTask(Task<void> task);
    // A utility the page has not used yet has no rule in its stylesheet until
    // the development server has rebuilt it; the engine compiles the added
    // classes meanwhile and the page uses those rules (nothing is saved). The
    // class change waits for them a tenth of a second at most, so that the
    // usual answer reaches the page with it.
    void showClassNameWithItsStyles(const std::string& domId, const std::string& oldClassName,
        const std::string& newClassName);
    Task<void> compileProvisionalStyles(std::weak_ptr<char> alive, std::vector<std::string> classes);
    void setHistoryOperationInProgress(bool value);
    void setClipboard(std::optional<ClipboardEntry> entry);
    void setFailedEdit(std::optional<FailedEdit> failed);

    EngineServing& engineService_;
    CanvasBridging& canvasBridge_;
    SelectionStore& selectionStore_;
    ProjectSessionStore& projectSessionStore_;
    WindowUIStore& windowUIStore_;
    TreeState& treeState_;
    PostCommittedHistoryRestoreHandler postCommittedHistoryRestoreHandler_;
    ExternalOverwriteConfirmation confirmExternalOverwrite_;
    ProjectFolderCheck projectFolderCheck_;
    bool isProjectFolderAvailable() const;

    ActionQueue actionQueue_;
    std::unique_ptr<SessionHistory> sessionHistory_;
    MoveLatencyStore moveLatencyStore_;

    std::optional<std::string> editError_;
    std::optional<ClipboardEntry> clipboard_;
    bool isHistoryOperationInProgress_ = false;
    std::optional<FailedEdit> failedEdit_;

    std::optional<Clock::TimerId> autoSaveTimer_;
    std::map<std::string, Clock::TimerId> tracedDomTreeFallbacks_;
    // Moves the component tree started (the canvas shows a clone): their
    // pending undo aborts the clone instead of asking the page's undo list.
    std::set<std::string> treeMoveTraceIds_;
    // Paste placeholders: by the checkpoint id of their action while unsaved,
    // then waiting for the re-rendered tree.
    std::map<std::string, std::string> placeholderByEntryId_;
    std::vector<std::string> savedPlaceholders_;

    // The last restore stopped because the user kept files changed outside.
    bool lastRestoreDeclined_ = false;

    // Where a settled move took its element (the node `domId`), by trace id:
    // the place (oid and its occurrence) before and after. A later tree under
    // the same trace id (the page's update came after the settle) moves the
    // place after.
    struct TreePlace {
        std::string oid;
        std::size_t occurrence = 0;
    };
    struct SettledMove {
        std::string domId;
        TreePlace from;
        TreePlace to;
    };
    std::map<std::string, SettledMove> settledMoves_;
    // After an undo or redo of a move of the selected element: its place in
    // the page's next tree, while the selection stays what it was then.
    // Looked for once the page shows the restore (its update came, or it
    // was reloaded for it; before that the place holds what stood there),
    // and kept until a tree of the same page has the place (a reloading page
    // may report itself before it rendered) or the user selects another
    // element.
    struct RestoredSelection {
        TreePlace place;
        std::string selectedDomId;
        std::string selectedOid;
        std::optional<std::string> pageURL;
        bool pageShowsRestore = false;
    };
    std::optional<RestoredSelection> selectionAfterRestore_;
    void noteSettledMoves(const BridgeMessage& message);
    void followMovedSelection(const EditAction& action, RestoreDirection direction);
    void selectRestoredPlace();

    // Undo, redo and jump steps running (with or without the in-progress
    // flag), and the edits made meanwhile, oldest first, with the canvas
    // placeholder of an insert or paste among them.
    int historyStepsRunning_ = 0;
    struct EditDuringHistoryStep {
        EditAction action;
        HistoryPresentation presentation;
        std::optional<std::string> placeholderRequestId;
    };
    std::vector<EditDuringHistoryStep> editsDuringHistoryStep_;

    bool serialBusy_ = false;
    std::uint64_t saveRunsBegun_ = 0;
    std::uint64_t saveRunsEnded_ = 0;
    std::uint64_t nextWaiterId_ = 0;
    std::deque<std::pair<std::uint64_t, Completion<void>>> serialWaiters_;

    std::vector<std::unique_ptr<TaskHandle>> tasks_;
    TaskHandle provisionalStylesTask_;
    TaskHandle restoredPageTask_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
