#pragma once
// Everything the inspector shows about the selected element, loaded from the
// engine: its classes as the engine classifies them, whether its class
// attribute can be rewritten in source, its template context, its promotion
// opportunities and its image and icon edit targets. The store only reads;
// it never changes source.
//
// Two copies of the state. `snapshot()` is always the latest and is what
// every operation and caller reasons about. `displayedSnapshot()` is what the
// panel renders: it keeps showing the selection it shows until a new
// selection's primary bundle (class-edit target, template context, parsed
// classes) is published, either complete or when the soft deadline
// (`primaryBundleSoftDeadlineNanos`, 150 ms) fires, whichever comes first.
// Later results for the selection already shown go to both copies, field by
// field: the displayed copy never takes a field another request has put back
// to `resolving` in the latest one.
//
// Staleness: every asynchronous result carries the selection token of the
// inspection it belongs to (renewed by `beginInspection` and
// `cancelPendingRequests`) and is dropped when the token moved or the
// snapshot shows another element. Results that depend on the durable edit
// scope (class-edit, image and icon targets) also carry the scope generation
// (raised by `beginInspection` and `reloadScopeSensitiveTargets`) and are
// left out when it moved.
//
// `changed` is emitted once per operation whose writes changed either copy;
// a write that stores equal values emits nothing. `onSnapshotWrite` is called
// after every write of `snapshot()`, changed or not.
//
// Main loop only. The engine service must outlive the store; tasks still
// running when the store is destroyed end without effect.

#include "Plivar/Models/CanvasConditions.hpp"
#include "Plivar/Models/ClassEditTarget.hpp"
#include "Plivar/Models/EnginePromotionContext.hpp"
#include "Plivar/Models/FieldState.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Models/TemplateContext.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class EngineServing;

// The inspected selection. `className` is the class string when the
// inspection began; later class edits do not update it.
struct InspectorSelectionContext {
    std::string domId;
    std::string oid;
    std::string tagName;
    std::optional<std::string> className;

    bool operator==(const InspectorSelectionContext&) const = default;
};

struct InspectorSnapshot {
    // Absent when nothing is inspected.
    std::optional<InspectorSelectionContext> selection;
    // Resolved with none when the parse of the primary bundle failed. An
    // element without a class string is parsed as one with no classes.
    FieldState<std::optional<ParsedTailwindClasses>> parsedClassesState;
    FieldState<ClassEditTarget> classEditTargetState;
    // Resolved with none when the engine knows no context or the lookup failed.
    FieldState<std::optional<TemplateContext>> templateContextState;
    // Absent until the metadata step has run, and when its lookup failed.
    std::optional<EnginePromotionContext> promotionContext;
    std::optional<ImageEditTarget> imageEditTarget;
    std::optional<IconEditTarget> iconEditTarget;
    // From the start of an inspection until its metadata step has written.
    bool isMetadataLoading = false;
    // While a reload after an edit-scope change runs.
    bool isScopeTargetLoading = false;

    // Field by field; two field states are equal when they are in the same
    // case and, when resolved, hold equal values.
    bool operator==(const InspectorSnapshot& other) const;
};

class InspectorStore {
public:
    // `diagnostics` receives "inspector.soft-deadline.fired" when a load's
    // soft deadline shows a selection before all its primary answers.
    explicit InspectorStore(EngineServing& engineService,
                            ChaosDiagnosticsLogger& diagnostics = ChaosDiagnosticsLogger::shared());
    InspectorStore(const InspectorStore&) = delete;
    InspectorStore& operator=(const InspectorStore&) = delete;
    ~InspectorStore();

    const InspectorSnapshot& snapshot() const { return snapshot_; }
    const InspectorSnapshot& displayedSnapshot() const { return displayedSnapshot_; }
    EngineServing& engineService() const { return engineService_; }

    // Starts inspecting a selection, even the one already inspected: both
    // copies get the selection with the three primary fields `resolving` (the
    // displayed copy only when it shows no selection), then the load runs.
    void beginInspection(std::string domId, std::string oid, std::string tagName,
                         std::optional<std::string> className);
    // The canvas's width and colour scheme, which every later parse of the
    // class string is asked under (none: classes without variants only).
    // Set before the inspection of a selection the canvas reported with them.
    void setCanvasConditions(std::optional<CanvasConditions> conditions) { canvasConditions_ = conditions; }
    const std::optional<CanvasConditions>& canvasConditions() const { return canvasConditions_; }

    // Cancels every request, then empties both copies.
    void clear();
    // Drops every running request and renews the token; neither copy changes,
    // so fields that were `resolving` stay so.
    void cancelPendingRequests();

    // Re-parses the class string after it changed. Only `parsedClassesState`
    // changes, and only while the snapshot shows the element (DOM id and oid)
    // the call is about; a call for another element is ignored. The load's
    // own metadata step no longer writes the parsed classes after it. No
    // class string is parsed as the empty one. The previous parse stays until
    // the engine answers (a failed parse gives the class string's tokens with
    // every section empty). A newer call supersedes a running one.
    void requestParsedClasses(std::string domId, std::string oid, std::optional<std::string> className);
    // Fetches again the targets that depend on where durable edits land, for
    // `durableOid`: the class state is `resolving` and `isScopeTargetLoading`
    // is on in `snapshot()` until the answers are written to both copies.
    // `domId` is not used; the token and the scope generation guard the write.
    void reloadScopeSensitiveTargets(std::string domId, std::string durableOid, std::string tagName,
                                     std::optional<std::string> className);

    // Record a saved, undone or redone swap. The displayed copy follows only
    // when it shows the same element as `snapshot()`.
    void applyIconSwap(std::string currentIconName, std::optional<std::string> localName, IconProvider provider);
    void applyImageSwap(std::string currentAssetPath);

    // Write one field of `snapshot()` only. No class target makes the class
    // state `idle`; no image or icon target clears that target.
    void setClassEditTarget(std::optional<ClassEditTarget> target);
    void setImageEditTarget(std::optional<ImageEditTarget> target);
    void setIconEditTarget(std::optional<IconEditTarget> target);

    // Called at most once per load, after the write that put the template
    // context (possibly none) into `snapshot()`. Installed by the selection
    // store.
    std::function<void(const std::optional<TemplateContext>&)> onTemplateContextChanged;
    // Called after every write of `snapshot()` with the new value.
    std::function<void(const InspectorSnapshot&)> onSnapshotWrite;
    // Read once at the start of each load.
    std::uint64_t primaryBundleSoftDeadlineNanos = 150'000'000;

    sigc::signal<void()> changed;

private:
    struct PrimaryFetchState;
    using SelectionToken = std::uint64_t;
    using PrimaryFetch = std::shared_ptr<PrimaryFetchState>;

    void writeSnapshot(InspectorSnapshot next, bool commitDisplay);
    void writeSnapshotOnly(InspectorSnapshot next);
    // Both copies in one write; the displayed one only when given.
    void writeCopies(InspectorSnapshot latest, std::optional<InspectorSnapshot> shown);
    // A later result for the inspected element: `change` is made to
    // `snapshot()`, and to the displayed copy as well when that shows the
    // same element. Only the fields `change` writes reach the displayed
    // copy, so what it shows of an answer still awaited in `snapshot()` (a
    // scope reload's class target) stays until that answer comes.
    void writeResult(const std::function<void(InspectorSnapshot&)>& change);
    bool shouldCommitDisplay(const std::optional<InspectorSelectionContext>& selection) const;
    bool isCurrentLoad(const InspectorSelectionContext& selection, SelectionToken token) const;
    void cancelPrimaryAuxiliaryTasks();

    void loadMetadata(const InspectorSelectionContext& selection, SelectionToken token, std::int64_t scopeGeneration);
    void maybePublishPrimary(PrimaryFetchState& state, const InspectorSelectionContext& selection,
                             SelectionToken token, std::int64_t capturedScopeGen);
    void handleDeadlineFired(PrimaryFetchState& state, const InspectorSelectionContext& selection,
                             SelectionToken token, std::int64_t capturedScopeGen);
    void publishPrimarySnapshot(std::optional<FieldState<ClassEditTarget>> classEditTargetState,
                                FieldState<std::optional<TemplateContext>> templateContextState,
                                FieldState<std::optional<ParsedTailwindClasses>> parsedClassesState);
    void emitTemplateContext(PrimaryFetchState& state);

    // The tasks. Each holds the store weakly through `alive`.
    Task<void> runDeadline(std::weak_ptr<void> alive, PrimaryFetch state, InspectorSelectionContext selection,
                           SelectionToken token, std::int64_t capturedScopeGen, std::chrono::milliseconds deadline);
    Task<void> fetchClassEditTarget(std::weak_ptr<void> alive, PrimaryFetch state, InspectorSelectionContext selection,
                                    SelectionToken token, std::int64_t capturedScopeGen);
    Task<void> fetchTemplateContext(std::weak_ptr<void> alive, PrimaryFetch state, InspectorSelectionContext selection,
                                    SelectionToken token, std::int64_t capturedScopeGen);
    Task<void> fetchParsedClasses(std::weak_ptr<void> alive, PrimaryFetch state, InspectorSelectionContext selection,
                                  SelectionToken token, std::int64_t capturedScopeGen);
    // Asks one metadata lookup and writes its answer (none on failure) into
    // the load's field `into`; settles `ended` however it ends.
    template <class Value, class Lookup>
    Task<void> fetchMetadataValue(std::weak_ptr<void> alive, PrimaryFetch state,
                                  Completion<void> PrimaryFetchState::*ended,
                                  std::optional<Value> PrimaryFetchState::*into, Lookup lookup);
    Task<void> runMetadata(std::weak_ptr<void> alive, PrimaryFetch state, InspectorSelectionContext selection,
                           SelectionToken token, std::int64_t capturedScopeGen);
    Task<void> runParse(std::weak_ptr<void> alive, std::string domId, std::string oid, std::string className,
                        SelectionToken token);
    Task<void> runScopeReload(std::weak_ptr<void> alive, std::string durableOid, std::string tagName,
                              std::optional<std::string> className, SelectionToken token, std::int64_t generation);

    EngineServing& engineService_;
    ChaosDiagnosticsLogger& diagnostics_;
    std::optional<CanvasConditions> canvasConditions_;
    InspectorSnapshot snapshot_;
    InspectorSnapshot displayedSnapshot_;

    TaskHandle parsedClassesTask_;
    TaskHandle metadataTask_;
    TaskHandle scopeTargetTask_;
    // Only ever raised, so a token once replaced never comes back.
    SelectionToken currentSelectionToken_ = 1;
    std::int64_t scopeGeneration_ = 0;
    // A re-parse was asked for the inspected element: the metadata step's
    // final write then leaves the parsed classes to it.
    bool reparsedSinceInspection_ = false;
    std::vector<TaskHandle> primaryFetchTasks_;
    TaskHandle deadlineTask_;
    // The load whose soft deadline `deadlineTask_` runs; a load's metadata
    // step cancels the deadline only when it is its own.
    PrimaryFetch deadlineOwner_;

    // Expires with the store; tasks check it after every await.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

// Why a class-edit target could not be had, in words for the user: the
// root-element text for body and html whatever the error said, the
// stale-selection text when the engine reports that the selected element no
// longer matches, else the error's own message, else a general text.
std::string classEditTargetFailureReason(std::exception_ptr error, std::string_view tagName);

// The class string's tokens (split at Unicode white space, empty pieces
// dropped) in `raw`, every section empty: what the inspector shows when the
// engine cannot parse the string.
ParsedTailwindClasses placeholderParsedClasses(const std::optional<std::string>& className);

} // namespace plivar
