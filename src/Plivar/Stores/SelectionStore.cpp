/*
 * Holds the selected element and the scope its durable edits go to, and keeps an inspector in step
 * with both. Operations that can alter what observers read copy that state first, change the
 * fields, and end by comparing the two, so one operation gives at most one notification. A
 * selection without a known position starts a coroutine, whose answer must pass a revision and id
 * check before it touches the record. The inspector reports template contexts back through a
 * callback, which can move the scope from definition to template. Edit targets are worked out from
 * the record and the inspector's snapshot at each call, so no cached target can go stale.
 */
#include "Plivar/Stores/SelectionStore.hpp"

#include "Plivar/Interfaces/EngineServing.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "PlivarAutomationSupport/Environment.hpp"

#include <utility>

namespace plivar {

// What observers can read; `changed` fires when it differs after an operation.
struct SelectionStore::ObservedState {
    std::optional<std::string> selectedDomId;
    std::optional<std::string> selectedOid;
    std::optional<SelectedElementInfo> selectedElement;
    DurableEditScope activeEditScope;

    // The defaulted comparison covers every member, so a field added to this struct takes part in
    // the change test without further code.
    bool operator==(const ObservedState&) const = default;
};

namespace {

// The resolved template context of the inspector's latest snapshot; none
// while the lookup is idle or still resolving, or when it found nothing.
const TemplateContext* resolvedTemplateContext(const InspectorStore& inspector)
{
    // The pointer refers to data behind the inspector's snapshot. Callers read through it at once
    // and do not keep it across a call that may change the inspector.
    const std::optional<TemplateContext>* context = inspector.snapshot().templateContextState.resolvedValue();
    return context && *context ? &**context : nullptr;
}

} // namespace

SelectionStore::SelectionStore(EngineServing& engineService)
    : SelectionStore(engineService, ChaosDiagnosticsLogger::shared())
{
}

SelectionStore::SelectionStore(EngineServing& engineService, ChaosDiagnosticsLogger& diagnostics)
    : engineService_(engineService)
    , diagnostics_(diagnostics)
    , inspectorStore_(engineService, diagnostics)
{
    // The weak reference is tested before `this` is used. `alive_` is the last member but already
    // set here, because the constructor body runs after all member initialisers.
    inspectorStore_.onTemplateContextChanged = [alive = std::weak_ptr<void>(alive_), this](
                                                   const std::optional<TemplateContext>& context) {
        if (!alive.expired())
            handleTemplateContextChange(context);
    };
}

SelectionStore::~SelectionStore()
{
    // `alive_` goes first, so a lookup or callback that runs while the members are torn down finds
    // it expired and leaves the store alone.
    alive_.reset();
    inspectorStore_.onTemplateContextChanged = nullptr;
}

SelectionStore::ObservedState SelectionStore::observedState() const
{
    return {selectedDomId_, selectedOid_, selectedElement_, activeEditScope_};
}

void SelectionStore::emitIfChanged(const ObservedState& before)
{
    // Operations call this as their last step, so a handler that calls back into the store finds
    // it in its finished state.
    if (observedState() != before)
        changed.emit();
}

std::optional<SourceLocationTarget> SelectionStore::templateSourceTarget() const
{
    if (!selectedElement_ || !selectedElement_->hasResolvedPosition())
        return std::nullopt;
    return SourceLocationTarget {selectedOid_, selectedElement_->file, selectedElement_->line, selectedElement_->col,
        selectedElement_->component};
}

std::optional<SourceLocationTarget> SelectionStore::definitionSourceTarget() const
{
    const TemplateContext* context = resolvedTemplateContext(inspectorStore_);
    if (!context || !context->definition)
        return std::nullopt;
    const TemplateDefinition& definition = *context->definition;
    // File, line and column are dereferenced below, so all three must be present. The root oid is
    // passed on even when absent, which is why `setEditScope` tests it separately.
    if (definition.kind != "local" || !definition.file || !definition.line || !definition.col)
        return std::nullopt;
    return SourceLocationTarget {definition.rootOid, *definition.file, *definition.line, *definition.col,
        definition.symbolName};
}

std::optional<SourceLocationTarget> SelectionStore::currentSourceTarget() const
{
    if (activeEditScope_ == DurableEditScope::definition) {
        if (auto definition = definitionSourceTarget())
            return definition;
    }
    return templateSourceTarget();
}

std::optional<std::string> SelectionStore::durableEditOid() const
{
    if (activeEditScope_ == DurableEditScope::definition) {
        const TemplateContext* context = resolvedTemplateContext(inspectorStore_);
        if (context && context->definition && context->definition->rootOid)
            return context->definition->rootOid;
    }
    return selectedOid_;
}

std::optional<ClassEditSubject> SelectionStore::classEditSubject() const
{
    const auto durableOid = durableEditOid();
    // The durable oid can come from the definition while no oid is selected; the `value_or` below
    // then uses it for both ids.
    if (!selectedDomId_ || !durableOid)
        return std::nullopt;
    const ClassEditTarget* target = inspectorStore_.snapshot().classEditTargetState.resolvedValue();
    // An element without a class string counts as drawing an empty one, so the subject needs no
    // separate case for it.
    const std::string rendered = selectedElement_ && selectedElement_->className ? *selectedElement_->className : "";
    return ClassEditSubject {*selectedDomId_, selectedOid_.value_or(*durableOid), *durableOid, rendered,
        target ? target->value : std::nullopt};
}

void SelectionStore::select(std::string domId, std::string oid, std::string tagName,
    std::optional<std::string> className, std::optional<std::string> computedBackgroundColor,
    std::optional<std::string> computedTextColor, std::optional<IndexEntry> prefetchedEntry)
{
    const ObservedState before = observedState();

    // The ids are copied here because the record, the lookup and the inspection need them too;
    // they are moved only at their last use.
    selectedDomId_ = domId;
    selectedOid_ = oid;
    activeEditScope_ = DurableEditScope::template_;

    SelectedElementInfo record;
    record.domId = domId;
    record.oid = oid;
    record.tagName = tagName;
    record.className = className;
    record.computedBackgroundColor = std::move(computedBackgroundColor);
    record.computedTextColor = std::move(computedTextColor);
    if (prefetchedEntry) {
        record.file = prefetchedEntry->file;
        record.line = prefetchedEntry->line;
        record.col = prefetchedEntry->col;
        record.component = prefetchedEntry->component;
    } else {
        record.component = tagName;
    }
    selectedElement_ = std::move(record);

    // The revision rises even when the position is prefetched, so an older lookup cannot write
    // over it. For example, a lookup started under revision 4 is still out when this call raises
    // the counter to 5; its answer carries 4 and is dropped.
    selectionLoadTask_.cancel();
    selectionLoadRevision_ += 1;
    if (!prefetchedEntry)
        selectionLoadTask_.start(loadSelectionDetails(alive_, this, selectionLoadRevision_, domId, oid));

    // The inspection begins before observers are told, so a handler of `changed` reads an
    // inspector that already belongs to the new selection.
    inspectorStore_.beginInspection(std::move(domId), std::move(oid), std::move(tagName), std::move(className));
    emitIfChanged(before);
}

void SelectionStore::followElement(std::string domId)
{
    if (!selectedDomId_ || !selectedElement_)
        return;
    const ObservedState before = observedState();
    // The DOM id is held twice, here and in the record, and both must move together for readers of
    // either to agree.
    selectedDomId_ = domId;
    selectedElement_->domId = std::move(domId);
    emitIfChanged(before);
}

void SelectionStore::clearSelection()
{
    const ObservedState before = observedState();
    // Requests are dropped before the fields are emptied, so no answer for the old selection can
    // fill the store again.
    cancelRequests();
    selectedDomId_.reset();
    selectedOid_.reset();
    selectedElement_.reset();
    activeEditScope_ = DurableEditScope::template_;
    inspectorStore_.clear();
    emitIfChanged(before);
}

void SelectionStore::cancelPendingRequests()
{
    cancelRequests();
}

void SelectionStore::cancelRequests()
{
    selectionLoadTask_.cancel();
    // Cancelling asks the task to stop; the new revision also rejects an answer that was already
    // on its way.
    selectionLoadRevision_ += 1;
    inspectorStore_.cancelPendingRequests();
}

void SelectionStore::setEditScope(DurableEditScope scope)
{
    const ObservedState before = observedState();
    if (scope == DurableEditScope::definition) {
        const auto definition = definitionSourceTarget();
        // Without a root oid a definition edit has no place to land, so the request is refused and
        // the scope stays as it was.
        if (definition && definition->oid)
            activeEditScope_ = DurableEditScope::definition;
    } else {
        activeEditScope_ = DurableEditScope::template_;
    }
    // The message follows the scope in force, not the one asked for.
    diagnostics_.record("selection.edit-scope.changed",
        activeEditScope_ == DurableEditScope::definition ? "Switched to definition scope" : "Switched to instance scope",
        {}, "app");
    // This must follow the scope change, because the reload asks `durableEditOid`, which reads the
    // scope.
    reloadInspectorTargetsForCurrentSelection();
    emitIfChanged(before);
}

void SelectionStore::handleTemplateContextChange(const std::optional<TemplateContext>& context)
{
    // A context for another oid belongs to an earlier selection and is ignored. An absent context
    // carries no oid to compare, so it goes on to the checks below.
    if (context && (!selectedOid_ || context->oid != *selectedOid_))
        return;
    if (activeEditScope_ == DurableEditScope::template_)
        return;
    // The test reads the inspector's snapshot, not the argument, so it applies the same rule as
    // `setEditScope`.
    const auto definition = definitionSourceTarget();
    if (definition && definition->oid)
        return;

    // The definition can no longer be edited: back to the instance.
    const ObservedState before = observedState();
    activeEditScope_ = DurableEditScope::template_;
    reloadInspectorTargetsForCurrentSelection();
    emitIfChanged(before);
}

void SelectionStore::reloadInspectorTargetsForCurrentSelection()
{
    const auto durableOid = durableEditOid();
    // Without an element, its DOM id and an oid there is nothing to load for; the three targets
    // are then emptied so that none remains from before.
    if (selectedDomId_ && durableOid && selectedElement_) {
        inspectorStore_.reloadScopeSensitiveTargets(*selectedDomId_, *durableOid, selectedElement_->tagName,
            selectedElement_->className);
        return;
    }
    inspectorStore_.setClassEditTarget(std::nullopt);
    inspectorStore_.setImageEditTarget(std::nullopt);
    inspectorStore_.setIconEditTarget(std::nullopt);
}

void SelectionStore::updateSelectedClassName(std::string className)
{
    if (!selectedElement_)
        return;
    const ObservedState before = observedState();
    selectedElement_->replaceClassName(std::move(className));
    emitIfChanged(before);
}

void SelectionStore::updateComputedColors(std::optional<std::string> background, std::optional<std::string> text)
{
    if (!selectedElement_)
        return;
    const ObservedState before = observedState();
    selectedElement_->computedBackgroundColor = std::move(background);
    selectedElement_->computedTextColor = std::move(text);
    emitIfChanged(before);
}

void SelectionStore::takeDrawnClassName(std::string className)
{
    if (!selectedElement_)
        return;
    const ObservedState before = observedState();
    // Assigned directly and not through `replaceClassName`, which would drop the computed colours
    // along with the old classes.
    selectedElement_->className = std::move(className);
    emitIfChanged(before);
}

void SelectionStore::followRenderedClassName(std::string className)
{
    // A report that repeats the record's string ends here, so it costs no parsing and no reload.
    if (!selectedElement_ || !selectedDomId_ || selectedElement_->hasClassName(className))
        return;
    const ObservedState before = observedState();
    // Copied, since the string is still needed for the parse request. The record must hold it
    // before the reload below, which passes the record's class name on.
    selectedElement_->className = className;
    if (selectedOid_)
        inspectorStore_.requestParsedClasses(*selectedDomId_, *selectedOid_, std::move(className));
    reloadInspectorTargetsForCurrentSelection();
    emitIfChanged(before);
}

void SelectionStore::applyIconSwap(std::string currentIconName, std::optional<std::string> localName,
    IconProvider provider)
{
    // A local name of " Star " gives "Star"; one of only blanks trims to nothing and the current
    // icon name is used instead.
    std::string effectiveName = localName ? trimWhitespaceAndNewlines(*localName) : std::string();
    if (effectiveName.empty())
        effectiveName = currentIconName;

    const ObservedState before = observedState();
    if (selectedElement_) {
        selectedElement_->tagName = effectiveName;
        selectedElement_->component = effectiveName;
    }
    // The inspector is told of the swap even without a selected element; only the record update
    // depends on one.
    inspectorStore_.applyIconSwap(std::move(currentIconName), effectiveName, provider);
    emitIfChanged(before);
}

Task<void> SelectionStore::loadSelectionDetails(std::weak_ptr<void> alive, SelectionStore* store,
    std::int64_t revision, std::string domId, std::string oid)
{
    // The strings are taken by value, so the coroutine keeps its own copies while suspended.
    // `store` is a plain pointer and is used only after this check.
    if (alive.expired())
        co_return;
    std::optional<IndexEntry> entry;
    try {
        entry = co_await store->engineService_.resolve(oid);
        // Whatever happened while the lookup ran is judged after the answer.
        co_await checkCancellation();
    } catch (...) {
        // A failed, cancelled or superseded lookup keeps the provisional record.
        co_return;
    }
    // The store may have been destroyed during the wait, so its life is tested again before it is
    // called.
    if (!entry || alive.expired())
        co_return;
    store->applyResolvedLocation(revision, domId, oid, *entry);
}

void SelectionStore::applyResolvedLocation(std::int64_t revision, const std::string& domId, const std::string& oid,
    const IndexEntry& entry)
{
    // An empty optional differs from any string, so a cleared selection fails the id comparisons
    // as well as the revision one.
    if (revision != selectionLoadRevision_ || selectedDomId_ != domId || selectedOid_ != oid || !selectedElement_)
        return;
    const ObservedState before = observedState();
    // Only the position: a class or icon change made since the selection
    // belongs to the current record and must survive the late answer.
    selectedElement_ = selectedElement_->resolved(entry.file, entry.line, entry.col, entry.component);
    emitIfChanged(before);
}

} // namespace plivar
