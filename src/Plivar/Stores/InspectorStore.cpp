/*
 * Loads what the engine knows about the selected element into two copies: `snapshot_`, the newest
 * state, and `displayedSnapshot_`, which the panel shows. `beginInspection` starts three fetches
 * and a soft deadline that compete to publish the primary bundle; `runMetadata` waits for the
 * fetches, runs three more lookups and writes the rest. A load carries the selection token and
 * scope generation it began with: an outdated token drops its result, an outdated generation only
 * the fields tied to the edit scope. Tasks can outlast the store, so they check `lifetime_` after
 * waiting and before they touch it.
 */
#include "Plivar/Stores/InspectorStore.hpp"

#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Theme/ColorText.hpp"

#include <algorithm>
#include <limits>

namespace plivar {

namespace {

template <class Value>
bool sameFieldState(const FieldState<Value>& a, const FieldState<Value>& b)
{
    if (a.state() != b.state())
        return false;
    // Values are compared only when both sides are resolved, since the other states have no
    // resolved value to dereference.
    return !a.isResolved() || *a.resolvedValue() == *b.resolvedValue();
}

// Settles a Completion when the task that owns it ends, however it ends, so
// that a task waiting for "this fetch has finished" is never left hanging.
class SettleOnExit {
public:
    // Kept as a local of the coroutine, so its destructor runs on a normal return, on an exception
    // and when a suspended frame is destroyed. Copying is off because the end of a copy would
    // settle the completion too early.
    explicit SettleOnExit(Completion<void> ended) : ended_(std::move(ended)) {}
    SettleOnExit(const SettleOnExit&) = delete;
    SettleOnExit& operator=(const SettleOnExit&) = delete;
    ~SettleOnExit() { ended_.resolve(); }

private:
    Completion<void> ended_;
};

std::string errorDescription(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type held by an `exception_ptr`. A null pointer or a type
    // not derived from either handler's class ends in the empty string, which
    // `classEditTargetFailureReason` replaces with a general sentence.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const EngineError& engineError) {
        return engineError.message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
    }
    return {};
}

std::chrono::milliseconds deadlineFromNanos(std::uint64_t nanos)
{
    // Capping comes before the cast, because an unsigned value above the signed maximum would
    // otherwise turn into a negative duration and the deadline would fire at once.
    const auto capped = static_cast<std::int64_t>(
        std::min<std::uint64_t>(nanos, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    // Rounding up keeps a short deadline from becoming zero: 1 ns gives 1 ms, and 1,500,000 ns
    // gives 2 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::nanoseconds(capped));
}

} // namespace

bool InspectorSnapshot::operator==(const InspectorSnapshot& other) const
{
    // `writeCopies` uses this comparison to decide whether to emit `changed`. A field added to the
    // snapshot has to be added here too, or a write that alters only that field reaches no
    // listener.
    return selection == other.selection && sameFieldState(parsedClassesState, other.parsedClassesState)
        && sameFieldState(classEditTargetState, other.classEditTargetState)
        && sameFieldState(templateContextState, other.templateContextState)
        && promotionContext == other.promotionContext && imageEditTarget == other.imageEditTarget
        && iconEditTarget == other.iconEditTarget && isMetadataLoading == other.isMetadataLoading
        && isScopeTargetLoading == other.isScopeTargetLoading;
}

// One per load, shared by that load's tasks only.
struct InspectorStore::PrimaryFetchState {
    std::optional<ClassEditTarget> classEditValue; // present once classDone
    bool classDone = false;
    std::optional<TemplateContext> templateValue;
    // The flag is separate from the value because an empty `templateValue` is a full answer: the
    // element has no context, or the lookup failed. The same holds for `parsedDone`.
    bool templateDone = false;
    std::optional<ParsedTailwindClasses> parsedValue;
    bool parsedDone = false;
    // Set by whichever publishes first, the last of the three fetches or the deadline; the other
    // then does nothing.
    bool primaryPublished = false;
    bool templateContextEmitted = false;

    // Settled when the fetch task has ended, answered or not.
    Completion<void> classEnded;
    Completion<void> templateEnded;
    Completion<void> parsedEnded;

    // The metadata lookups' answers; a failed lookup counts as none.
    std::optional<EnginePromotionContext> promotion;
    std::optional<ImageEditTarget> image;
    std::optional<IconEditTarget> icon;
    Completion<void> promotionEnded;
    Completion<void> imageEnded;
    Completion<void> iconEnded;
};

InspectorStore::InspectorStore(EngineServing& engineService, ChaosDiagnosticsLogger& diagnostics)
    : engineService_(engineService), diagnostics_(diagnostics)
{
}

InspectorStore::~InspectorStore()
{
    // Expire first, so no task that resumes from here on touches the store.
    lifetime_.reset();
}

// ---------------------------------------------------------------------------
// Writes

void InspectorStore::writeSnapshot(InspectorSnapshot next, bool commitDisplay)
{
    // The display copy is made before `next` is moved from. Without `commitDisplay` it stays
    // empty, and `writeCopies` leaves the displayed snapshot alone.
    std::optional<InspectorSnapshot> shown;
    if (commitDisplay)
        shown = next;
    writeCopies(std::move(next), std::move(shown));
}

void InspectorStore::writeCopies(InspectorSnapshot latest, std::optional<InspectorSnapshot> shown)
{
    // Has to be worked out before the assignments below, which overwrite the old values it
    // compares with. `onSnapshotWrite` does not depend on it: the hook runs on each write, equal
    // or not, while `displayedSnapshot_` still holds its previous value.
    const bool differs = !(snapshot_ == latest) || (shown && !(displayedSnapshot_ == *shown));
    snapshot_ = std::move(latest);
    if (onSnapshotWrite)
        onSnapshotWrite(snapshot_);
    if (shown)
        displayedSnapshot_ = std::move(*shown);
    if (differs)
        changed.emit();
}

void InspectorStore::writeResult(const std::function<void(InspectorSnapshot&)>& change)
{
    // The change is applied to each copy separately instead of copying the latest state over the
    // displayed one. While a scope reload runs, `snapshot_` has a resolving class target that the
    // panel must not show yet; a re-parse arriving then updates only the classes in both. Because
    // `change` can run twice, it must not move out of what it captures.
    InspectorSnapshot latest = snapshot_;
    change(latest);
    std::optional<InspectorSnapshot> shown;
    if (shouldCommitDisplay(latest.selection)) {
        shown = displayedSnapshot_;
        change(*shown);
    }
    writeCopies(std::move(latest), std::move(shown));
}

void InspectorStore::writeSnapshotOnly(InspectorSnapshot next)
{
    writeSnapshot(std::move(next), false);
}

bool InspectorStore::shouldCommitDisplay(const std::optional<InspectorSelectionContext>& selection) const
{
    const auto& shown = displayedSnapshot_.selection;
    // Two empty selections count as the same, one empty and one set do not. Past this point both
    // can be dereferenced.
    if (!selection || !shown)
        return !selection && !shown;
    // Only the ids count, so a changed class string or tag name still belongs to the same element.
    return selection->domId == shown->domId && selection->oid == shown->oid;
}

bool InspectorStore::isCurrentLoad(const InspectorSelectionContext& selection, SelectionToken token) const
{
    // The token goes out of date with each new inspection or cancellation, even when the same
    // element is selected again, which the ids alone could not tell. After `clear` there is no
    // selection, and the answer is false before anything is dereferenced.
    return currentSelectionToken_ == token && snapshot_.selection && snapshot_.selection->domId == selection.domId
        && snapshot_.selection->oid == selection.oid;
}

// ---------------------------------------------------------------------------
// Simple operations

void InspectorStore::cancelPrimaryAuxiliaryTasks()
{
    for (auto& fetch : primaryFetchTasks_)
        fetch.cancel();
    primaryFetchTasks_.clear();
    deadlineTask_.cancel();
    // Ownership is dropped with the timer, so a `runMetadata` of the abandoned load no longer
    // matches and leaves the next load's timer running.
    deadlineOwner_.reset();
}

void InspectorStore::cancelPendingRequests()
{
    parsedClassesTask_.cancel();
    metadataTask_.cancel();
    scopeTargetTask_.cancel();
    cancelPrimaryAuxiliaryTasks();
    // Cancelling may come too late for a task that has its answer and is about to write. The new
    // token makes such a result fail its currency check.
    ++currentSelectionToken_;
}

void InspectorStore::clear()
{
    cancelPendingRequests();
    // Committing the empty state to the display also matters for the next `beginInspection`: with
    // no displayed selection left, it shows its loading state at once.
    writeSnapshot(InspectorSnapshot{}, true);
}

void InspectorStore::setClassEditTarget(std::optional<ClassEditTarget> target)
{
    InspectorSnapshot next = snapshot_;
    // No target means idle, not resolving, as no request is under way. The panel's copy stays as
    // it is until a later write commits the whole latest snapshot.
    next.classEditTargetState
        = target ? FieldState<ClassEditTarget>::resolved(std::move(*target)) : FieldState<ClassEditTarget>::idle();
    writeSnapshotOnly(std::move(next));
}

void InspectorStore::setImageEditTarget(std::optional<ImageEditTarget> target)
{
    InspectorSnapshot next = snapshot_;
    next.imageEditTarget = std::move(target);
    writeSnapshotOnly(std::move(next));
}

void InspectorStore::setIconEditTarget(std::optional<IconEditTarget> target)
{
    InspectorSnapshot next = snapshot_;
    next.iconEditTarget = std::move(target);
    writeSnapshotOnly(std::move(next));
}

void InspectorStore::applyIconSwap(std::string currentIconName, std::optional<std::string> localName,
                                   IconProvider provider)
{
    // Copied now because `currentIconName` is moved into the target below. A blank local name
    // falls back to it: "  " with icon "Star" gives "Star", while " StarIcon " gives "StarIcon".
    std::string effectiveLocalName = currentIconName;
    if (localName) {
        const auto trimmedName = color_text::trimmed(*localName);
        if (!trimmedName.empty())
            effectiveLocalName = std::string(trimmedName);
    }
    const IconEditTarget target{
        .kind = IconEditTargetKind::supportedImport,
        .editable = true,
        .provider = provider,
        .currentIconName = std::move(currentIconName),
        .localName = std::move(effectiveLocalName),
        .reason = std::nullopt,
    };
    writeResult([&](InspectorSnapshot& next) { next.iconEditTarget = target; });
}

void InspectorStore::applyImageSwap(std::string currentAssetPath)
{
    // The swap changes the asset path only, so the local name is carried over from the latest
    // known target, or left absent when there is none.
    const ImageEditTarget target{
        .kind = ImageEditTargetKind::supportedImport,
        .editable = true,
        .currentAssetPath = std::move(currentAssetPath),
        .localName = snapshot_.imageEditTarget ? snapshot_.imageEditTarget->localName : std::nullopt,
        .reason = std::nullopt,
    };
    writeResult([&](InspectorSnapshot& next) { next.imageEditTarget = target; });
}

// ---------------------------------------------------------------------------
// Inspection and its load

void InspectorStore::beginInspection(std::string domId, std::string oid, std::string tagName,
                                     std::optional<std::string> className)
{
    parsedClassesTask_.cancel();
    metadataTask_.cancel();
    scopeTargetTask_.cancel();
    // Both counters move on before anything is written, which makes the answers of the previous
    // load and of any scope reload outdated even if their tasks still resume.
    const SelectionToken token = ++currentSelectionToken_;
    const std::int64_t generation = ++scopeGeneration_;
    reparsedSinceInspection_ = false;

    InspectorSelectionContext selection{std::move(domId), std::move(oid), std::move(tagName), std::move(className)};
    // Starts from an empty snapshot, not from `snapshot_`, so that no promotion answer or image
    // and icon target of the previous element is carried over.
    InspectorSnapshot next;
    next.selection = selection;
    next.parsedClassesState = FieldState<std::optional<ParsedTailwindClasses>>::resolving();
    next.classEditTargetState = FieldState<ClassEditTarget>::resolving();
    next.templateContextState = FieldState<std::optional<TemplateContext>>::resolving();
    next.isMetadataLoading = true;
    // A panel that shows a previous selection keeps showing it until the new
    // primary bundle is published.
    writeSnapshot(std::move(next), !displayedSnapshot_.selection.has_value());

    // Comes after the write because the load's tasks compare themselves with
    // `snapshot_.selection`; started earlier, a quick answer would be taken for an outdated one.
    loadMetadata(selection, token, generation);
}

void InspectorStore::loadMetadata(const InspectorSelectionContext& selection, SelectionToken token,
                                  std::int64_t scopeGeneration)
{
    metadataTask_.cancel();
    cancelPrimaryAuxiliaryTasks();
    const auto deadline = deadlineFromNanos(primaryBundleSoftDeadlineNanos);
    // A fresh state for each load keeps late answers apart: a fetch left over from an older load
    // can fill only its own load's state.
    auto state = std::make_shared<PrimaryFetchState>();
    const std::weak_ptr<void> alive = lifetime_;

    deadlineTask_.start(runDeadline(alive, state, selection, token, scopeGeneration, deadline));
    deadlineOwner_ = state;

    std::vector<TaskHandle> fetches(3);
    fetches[0].start(fetchClassEditTarget(alive, state, selection, token, scopeGeneration));
    fetches[1].start(fetchTemplateContext(alive, state, selection, token, scopeGeneration));
    fetches[2].start(fetchParsedClasses(alive, state, selection, token, scopeGeneration));
    primaryFetchTasks_ = std::move(fetches);

    // Must follow the assignment to `primaryFetchTasks_`, since this task appends its own lookups
    // to that list and an assignment made afterwards would discard them.
    metadataTask_.start(runMetadata(alive, state, selection, token, scopeGeneration));
}

// The selection and the shared state are taken by value because the coroutine resumes after the
// caller's arguments are gone. `alive` is weak so that a waiting timer does not keep the store's
// lifetime marker in being.
Task<void> InspectorStore::runDeadline(std::weak_ptr<void> alive, PrimaryFetch state,
                                       InspectorSelectionContext selection, SelectionToken token,
                                       std::int64_t capturedScopeGen, std::chrono::milliseconds deadline)
{
    co_await sleepFor(deadline); // a cancelled deadline stops here
    if (alive.expired())
        co_return;
    handleDeadlineFired(*state, selection, token, capturedScopeGen);
}

Task<void> InspectorStore::fetchClassEditTarget(std::weak_ptr<void> alive, PrimaryFetch state,
                                                InspectorSelectionContext selection, SelectionToken token,
                                                std::int64_t capturedScopeGen)
{
    SettleOnExit ended(state->classEnded);
    EngineServing& engine = engineService_;
    ClassEditTarget target;
    try {
        target = co_await engine.classEditTarget(selection.oid, selection.className);
    } catch (const TaskCancelled&) {
        // Cancellation is passed on, not treated as a failed lookup; otherwise an abandoned fetch
        // would be recorded as a target that can't be edited.
        throw;
    } catch (...) {
        // A failure is turned into an answer: a target that can't be edited, with a reason to
        // show. `classDone` is therefore reached on failure too, and the bundle need not wait for
        // the deadline.
        target = ClassEditTarget{
            .editable = false,
            .value = selection.className,
            .reason = classEditTargetFailureReason(std::current_exception(), selection.tagName),
        };
    }
    co_await checkCancellation();
    if (alive.expired())
        co_return;
    state->classEditValue = std::move(target);
    state->classDone = true;
    maybePublishPrimary(*state, selection, token, capturedScopeGen);
}

Task<void> InspectorStore::fetchTemplateContext(std::weak_ptr<void> alive, PrimaryFetch state,
                                                InspectorSelectionContext selection, SelectionToken token,
                                                std::int64_t capturedScopeGen)
{
    SettleOnExit ended(state->templateEnded);
    EngineServing& engine = engineService_;
    std::optional<TemplateContext> context;
    try {
        context = co_await engine.resolveTemplateContext(selection.oid);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // A failed lookup is published like an element without a template context, so it doesn't
        // hold back the other two fields.
        context.reset();
    }
    co_await checkCancellation();
    if (alive.expired())
        co_return;
    state->templateValue = std::move(context);
    state->templateDone = true;
    maybePublishPrimary(*state, selection, token, capturedScopeGen);
}

Task<void> InspectorStore::fetchParsedClasses(std::weak_ptr<void> alive, PrimaryFetch state,
                                              InspectorSelectionContext selection, SelectionToken token,
                                              std::int64_t capturedScopeGen)
{
    SettleOnExit ended(state->parsedEnded);
    EngineServing& engine = engineService_;
    std::optional<ParsedTailwindClasses> parsed;
    // An element without a class attribute is one with no classes yet: its
    // sections show, and their first edit gives it the attribute.
    try {
        parsed = co_await engine.parseClasses(selection.className.value_or(std::string()), canvasConditions_);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // The first parse resolves to no value on failure, unlike `runParse`, which falls back to
        // a placeholder that still lists the tokens.
        parsed.reset();
    }
    co_await checkCancellation();
    if (alive.expired())
        co_return;
    state->parsedValue = std::move(parsed);
    state->parsedDone = true;
    maybePublishPrimary(*state, selection, token, capturedScopeGen);
}

template <class Value, class Lookup>
Task<void> InspectorStore::fetchMetadataValue(std::weak_ptr<void> alive, PrimaryFetch state,
                                              Completion<void> PrimaryFetchState::*ended,
                                              std::optional<Value> PrimaryFetchState::*into, Lookup lookup)
{
    // The member pointers choose which completion and which value of the shared state this lookup
    // fills, so one coroutine serves all three lookups. A failure leaves the value empty but still
    // settles the completion, and `runMetadata` goes on.
    SettleOnExit settle((*state).*ended);
    if (alive.expired())
        co_return;
    EngineServing& engine = engineService_;
    std::optional<Value> value;
    try {
        // `lookup` is a by-value parameter and lives in the coroutine frame, so the strings it
        // captured last until the engine has answered.
        value = co_await lookup(engine);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
    }
    if (alive.expired())
        co_return;
    (*state).*into = std::move(value);
}

void InspectorStore::maybePublishPrimary(PrimaryFetchState& state, const InspectorSelectionContext& selection,
                                         SelectionToken token, std::int64_t capturedScopeGen)
{
    // Each fetch calls this when it is done, and only the last to arrive gets past the test. After
    // the deadline has published, late answers just stay in `state` until `runMetadata` writes
    // them.
    if (state.primaryPublished || !state.classDone || !state.templateDone || !state.parsedDone)
        return;
    if (!isCurrentLoad(selection, token))
        return;
    // Left empty when the edit scope was reloaded meanwhile. If the load began at generation 4 and
    // a reload made it 5, the class target belongs to that reload and the published snapshot keeps
    // it as it stands, while the template context and the classes are still published.
    std::optional<FieldState<ClassEditTarget>> classState;
    if (scopeGeneration_ == capturedScopeGen)
        classState = FieldState<ClassEditTarget>::resolved(*state.classEditValue);
    publishPrimarySnapshot(std::move(classState), FieldState<std::optional<TemplateContext>>::resolved(state.templateValue),
                           FieldState<std::optional<ParsedTailwindClasses>>::resolved(state.parsedValue));
    state.primaryPublished = true;
    // Comes after the publication, so a listener that reads the store finds the snapshot with this
    // context already in it.
    emitTemplateContext(state);
}

void InspectorStore::handleDeadlineFired(PrimaryFetchState& state, const InspectorSelectionContext& selection,
                                         SelectionToken token, std::int64_t capturedScopeGen)
{
    if (state.primaryPublished)
        return;
    if (!isCurrentLoad(selection, token))
        return;
    std::optional<FieldState<ClassEditTarget>> classState;
    if (scopeGeneration_ == capturedScopeGen) {
        // Each field shows what is known at this moment. If the template context has answered and
        // the other two have not, it is resolved beside two resolving fields, and the panel moves
        // to the new selection anyway.
        classState = state.classDone ? FieldState<ClassEditTarget>::resolved(*state.classEditValue)
                                     : FieldState<ClassEditTarget>::resolving();
    }
    auto templateState = state.templateDone
        ? FieldState<std::optional<TemplateContext>>::resolved(state.templateValue)
        : FieldState<std::optional<TemplateContext>>::resolving();
    auto parsedState = state.parsedDone ? FieldState<std::optional<ParsedTailwindClasses>>::resolved(state.parsedValue)
                                        : FieldState<std::optional<ParsedTailwindClasses>>::resolving();
    publishPrimarySnapshot(std::move(classState), std::move(templateState), std::move(parsedState));
    state.primaryPublished = true;
    if (diagnostics_.fileURL())
        diagnostics_.record("inspector.soft-deadline.fired", "The inspector showed a selection before its answers",
                            {{"domId", selection.domId}, {"oid", selection.oid}});
    // Without its answer the context is emitted by the metadata step.
    if (state.templateDone)
        emitTemplateContext(state);
}

void InspectorStore::publishPrimarySnapshot(std::optional<FieldState<ClassEditTarget>> classEditTargetState,
                                            FieldState<std::optional<TemplateContext>> templateContextState,
                                            FieldState<std::optional<ParsedTailwindClasses>> parsedClassesState)
{
    // Builds on the latest snapshot, so targets set while the fetches ran are kept. Committing it
    // is what switches the panel from the previous selection to the new one.
    InspectorSnapshot next = snapshot_;
    if (classEditTargetState)
        next.classEditTargetState = std::move(*classEditTargetState);
    next.templateContextState = std::move(templateContextState);
    next.parsedClassesState = std::move(parsedClassesState);
    writeSnapshot(std::move(next), true);
}

void InspectorStore::emitTemplateContext(PrimaryFetchState& state)
{
    if (state.templateContextEmitted)
        return;
    // Marked before the call, so a callback that leads back here can't emit the same context a
    // second time.
    state.templateContextEmitted = true;
    if (onTemplateContextChanged)
        onTemplateContextChanged(state.templateValue);
}

Task<void> InspectorStore::runMetadata(std::weak_ptr<void> alive, PrimaryFetch state,
                                       InspectorSelectionContext selection, SelectionToken token,
                                       std::int64_t capturedScopeGen)
{
    if (alive.expired())
        co_return;
    // The fetches are already running, so waiting for them in turn takes only as long as the
    // slowest. The completions settle on failure and cancellation too, which is why the checks
    // below are needed before going on.
    co_await state->classEnded;
    co_await state->templateEnded;
    co_await state->parsedEnded;
    if (alive.expired())
        co_return;
    // The bundle has answered, so this load's soft deadline is no longer
    // needed. Only this load's: `deadlineTask_` may already hold a newer
    // load's timer, which must still publish that load.
    if (deadlineOwner_ == state) {
        deadlineTask_.cancel();
        deadlineOwner_.reset();
    }
    co_await checkCancellation();
    if (!isCurrentLoad(selection, token))
        co_return;
    // Does nothing when the last fetch or the deadline has already published.
    maybePublishPrimary(*state, selection, token, capturedScopeGen);

    // The three lookups go out together: asked one after another, each
    // answer would wait for a turn of a main loop busy drawing the primary
    // bundle before the next is asked. They belong to this load, so they go
    // with its primary fetches when a newer load or a cancellation comes.
    const auto& oid = selection.oid;
    primaryFetchTasks_.emplace_back().start(
        fetchMetadataValue(alive, state, &PrimaryFetchState::promotionEnded, &PrimaryFetchState::promotion,
                           [oid, className = selection.className](EngineServing& engine) {
                               return engine.promotionContext(oid, className);
                           }));
    primaryFetchTasks_.emplace_back().start(
        fetchMetadataValue(alive, state, &PrimaryFetchState::imageEnded, &PrimaryFetchState::image,
                           [oid](EngineServing& engine) { return engine.imageEditTarget(oid); }));
    primaryFetchTasks_.emplace_back().start(
        fetchMetadataValue(alive, state, &PrimaryFetchState::iconEnded, &PrimaryFetchState::icon,
                           [oid](EngineServing& engine) { return engine.iconEditTarget(oid); }));
    co_await state->promotionEnded;
    co_await state->imageEnded;
    co_await state->iconEnded;
    // The answers can be moved out because this final step is their only reader.
    auto promotion = std::move(state->promotion);
    auto image = std::move(state->image);
    auto icon = std::move(state->icon);

    co_await checkCancellation();
    if (alive.expired() || !isCurrentLoad(selection, token))
        co_return;
    // Looked at after the last wait, so a scope reload at any time during the load counts. Its
    // class, image and icon targets then win over the ones fetched here for the earlier scope.
    const bool generationUnchanged = scopeGeneration_ == capturedScopeGen;
    // Read again after the waits; a copy taken before them would undo edits and re-parses written
    // in between.
    InspectorSnapshot next = snapshot_;
    if (generationUnchanged && state->classEditValue)
        next.classEditTargetState = FieldState<ClassEditTarget>::resolved(*state->classEditValue);
    next.templateContextState = FieldState<std::optional<TemplateContext>>::resolved(state->templateValue);
    // The class string an edit has re-parsed since is newer than the one the
    // load began with.
    if (!reparsedSinceInspection_)
        next.parsedClassesState = FieldState<std::optional<ParsedTailwindClasses>>::resolved(state->parsedValue);
    next.promotionContext = std::move(promotion);
    if (generationUnchanged) {
        next.imageEditTarget = std::move(image);
        next.iconEditTarget = std::move(icon);
    }
    // `isScopeTargetLoading` is left alone, since a reload still under way clears it itself.
    next.isMetadataLoading = false;
    writeSnapshot(std::move(next), true);
    // Reaches the listener only when the deadline published before the template context had
    // answered; otherwise it was emitted with the bundle.
    emitTemplateContext(*state);
}

// ---------------------------------------------------------------------------
// Re-parse and scope reload

void InspectorStore::requestParsedClasses(std::string domId, std::string oid, std::optional<std::string> className)
{
    // An edit pipeline that finishes after the selection moved on must not
    // overwrite (or cancel) anything of the element now inspected.
    if (!snapshot_.selection || snapshot_.selection->domId != domId || snapshot_.selection->oid != oid)
        return;
    parsedClassesTask_.cancel();
    // Set when the re-parse is asked for, not when it answers, so a load that finishes in between
    // can't put back the classes it began with.
    reparsedSinceInspection_ = true;
    parsedClassesTask_.start(runParse(lifetime_, std::move(domId), std::move(oid),
        className.value_or(std::string()), currentSelectionToken_));
}

Task<void> InspectorStore::runParse(std::weak_ptr<void> alive, std::string domId, std::string oid,
                                    std::string className, SelectionToken token)
{
    if (alive.expired())
        co_return;
    EngineServing& engine = engineService_;
    ParsedTailwindClasses parsed;
    try {
        parsed = co_await engine.parseClasses(className, canvasConditions_);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // A failed re-parse keeps the edited class string's tokens in the list, so the sections
        // still have the element's own classes to work on.
        parsed = placeholderParsedClasses(className);
    }
    co_await checkCancellation();
    if (alive.expired() || currentSelectionToken_ != token)
        co_return;
    if (!snapshot_.selection || snapshot_.selection->domId != domId || snapshot_.selection->oid != oid)
        co_return;
    const auto parsedState = FieldState<std::optional<ParsedTailwindClasses>>::resolved(std::move(parsed));
    // `writeResult` lets a re-parse that answers before the bundle is published update the latest
    // state without touching a panel that still shows the previous element.
    writeResult([&](InspectorSnapshot& next) { next.parsedClassesState = parsedState; });
}

void InspectorStore::reloadScopeSensitiveTargets(std::string /*domId*/, std::string durableOid, std::string tagName,
                                                 std::optional<std::string> className)
{
    scopeTargetTask_.cancel();
    // Only the generation moves on; the token stays. A load still running thus loses its
    // scope-bound targets but can finish its template context, classes and promotion answer.
    const std::int64_t generation = ++scopeGeneration_;
    const SelectionToken token = currentSelectionToken_;

    InspectorSnapshot next = snapshot_;
    next.classEditTargetState = FieldState<ClassEditTarget>::resolving();
    next.isScopeTargetLoading = true;
    // Not committed, so the panel keeps the previous target on show instead of flashing a loading
    // state while the reload runs.
    writeSnapshotOnly(std::move(next));

    scopeTargetTask_.start(
        runScopeReload(lifetime_, std::move(durableOid), std::move(tagName), std::move(className), token, generation));
}

Task<void> InspectorStore::runScopeReload(std::weak_ptr<void> alive, std::string durableOid, std::string tagName,
                                          std::optional<std::string> className, SelectionToken token,
                                          std::int64_t generation)
{
    if (alive.expired())
        co_return;
    EngineServing& engine = engineService_;
    ClassEditTarget classTarget;
    try {
        classTarget = co_await engine.classEditTarget(durableOid, className);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        classTarget = ClassEditTarget{
            .editable = false,
            .value = className,
            .reason = classEditTargetFailureReason(std::current_exception(), tagName),
        };
    }
    // Each lookup has its own handler, so a failed image lookup leaves `image` empty and the icon
    // is still asked for.
    std::optional<ImageEditTarget> image;
    try {
        image = co_await engine.imageEditTarget(durableOid);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
    }
    std::optional<IconEditTarget> icon;
    try {
        icon = co_await engine.iconEditTarget(durableOid);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
    }

    co_await checkCancellation();
    // The token catches a new selection or a cancellation, the generation a newer reload for the
    // same selection. The snapshot is then read afresh, so what other tasks wrote during the three
    // waits is kept.
    if (alive.expired() || currentSelectionToken_ != token || scopeGeneration_ != generation)
        co_return;
    InspectorSnapshot next = snapshot_;
    next.classEditTargetState = FieldState<ClassEditTarget>::resolved(std::move(classTarget));
    next.imageEditTarget = std::move(image);
    next.iconEditTarget = std::move(icon);
    next.isScopeTargetLoading = false;
    writeSnapshot(std::move(next), true);
}

// ---------------------------------------------------------------------------
// Texts and placeholders

std::string classEditTargetFailureReason(std::exception_ptr error, std::string_view tagName)
{
    const std::string message(color_text::trimmed(errorDescription(error)));
    const std::string tag = color_text::asciiLowercased(tagName);
    // Tested before the message, so a root element gets this advice whatever the engine reported.
    // The tag is lowercased first, and "BODY" counts as well.
    if (tag == "body" || tag == "html")
        return "Root page elements like " + tag + " aren't editable. Select a nested element instead.";
    // The message is lowercased for the search, so the phrase looked for has to stay in lower
    // case.
    if (color_text::asciiLowercased(message).find("selected element no longer matches") != std::string::npos)
        return "This selection couldn't be matched back to editable source. Refresh Plivar or select a nested "
               "element instead.";
    if (!message.empty() && message != "(null)")
        return message;
    return "This selection's class source couldn't be resolved for editing.";
}

ParsedTailwindClasses placeholderParsedClasses(const std::optional<std::string>& className)
{
    // Only `raw` is filled; the other fields keep their defaults. Without a class name the list
    // stays empty too.
    ParsedTailwindClasses placeholder;
    if (className)
        placeholder.raw = color_text::splitOnWhitespace(*className);
    return placeholder;
}

} // namespace plivar
