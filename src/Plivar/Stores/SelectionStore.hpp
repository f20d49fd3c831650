#pragma once
// The element selected in the canvas: its runtime DOM id and oid, a record
// of its tag, classes, computed colours and source position, and the durable
// edit scope (whether durable edits land on this instance, "template", or on
// the component definition behind it, "definition"). The store fills in the
// source position with a revisioned engine lookup, answers which oid and
// which source position an edit targets, and owns the InspectorStore that
// loads everything the inspector shows for the same selection.
//
// A selection starts provisional: without a position from the caller's tree
// mirror the record has an empty file, line and column 0 and the tag name as
// component, and the engine is asked to resolve the oid. The answer sets only
// the record's position (file, line, col, component), so a class or icon
// change made meanwhile is kept. An answer is dropped when a newer selection,
// a deselection or `cancelPendingRequests()` came first (the task is
// cancelled, the revision moved, or the ids differ). A failed or empty
// lookup leaves the provisional record.
//
// Every selection and every clearing starts in instance scope. Definition
// scope needs a local definition with file, line, column and root oid in the
// inspector's latest template context; when a later context for the selected
// oid no longer offers one, the scope falls back to the instance. A scope
// change reloads the inspector's scope-sensitive targets for the oid edits
// now go to (`durableEditOid`).
//
// `changed` is emitted once per operation, and only when the selected ids,
// the record or the scope differ afterwards: selecting the same element with
// the same details again notifies nobody (the inspection still restarts).
// Main loop only. The engine service and the diagnostic log must outlive the
// store; a lookup still running when the store is destroyed ends without
// effect.

#include "Plivar/Models/ClassEditSubject.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/IndexEntry.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Plivar/Models/TemplateContext.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace plivar {

class ChaosDiagnosticsLogger;
class EngineServing;

class SelectionStore {
public:
    // `diagnostics` receives the "selection.edit-scope.changed" events; the
    // application passes the shared log.
    SelectionStore(EngineServing& engineService, ChaosDiagnosticsLogger& diagnostics);
    explicit SelectionStore(EngineServing& engineService);
    SelectionStore(const SelectionStore&) = delete;
    SelectionStore& operator=(const SelectionStore&) = delete;
    ~SelectionStore();

    // --- State
    // The runtime's "dom-" id of the selected element; none without selection.
    const std::optional<std::string>& selectedDomId() const { return selectedDomId_; }
    const std::optional<std::string>& selectedOid() const { return selectedOid_; }
    const std::optional<SelectedElementInfo>& selectedElement() const { return selectedElement_; }
    DurableEditScope activeEditScope() const { return activeEditScope_; }
    InspectorStore& inspectorStore() { return inspectorStore_; }
    const InspectorStore& inspectorStore() const { return inspectorStore_; }
    EngineServing& engineService() const { return engineService_; }

    // --- Edit targets, derived on each call
    // The selected instance's position; only when the record has a file and
    // a line of at least 1.
    std::optional<SourceLocationTarget> templateSourceTarget() const;
    // The component definition's position from the inspector's latest
    // template context: only for a resolved "local" definition with file,
    // line and column. Its oid is the definition's root oid (may be absent).
    std::optional<SourceLocationTarget> definitionSourceTarget() const;
    // The definition's position in definition scope (the instance's when it
    // has none), the instance's in template scope.
    std::optional<SourceLocationTarget> currentSourceTarget() const;
    // Where durable edits are written: in definition scope the root oid of
    // the resolved context's definition whatever its kind, when present;
    // otherwise the selected oid.
    std::optional<std::string> durableEditOid() const;
    // The selected element as a class edit made now is written to it: its
    // ids, where the edit lands, the class string the page draws and the
    // literal of the inspector's class-edit target, when it has one. None
    // without a selection. Whether the target allows the edit is the
    // caller's to check.
    std::optional<ClassEditSubject> classEditSubject() const;

    // --- Operations
    // Selects an element (from the canvas, or restored after a syntax error)
    // in instance scope and begins its inspection. `prefetchedEntry` is the
    // position the caller's tree mirror already knows; with it no engine
    // lookup is made. `tagName` is "unknown" when the canvas sent none.
    void select(std::string domId, std::string oid, std::string tagName, std::optional<std::string> className,
        std::optional<std::string> computedBackgroundColor, std::optional<std::string> computedTextColor,
        std::optional<IndexEntry> prefetchedEntry);
    // The page replaced the selected element by its successor (same source
    // element, same place) under `domId`: the selection moves to that id and
    // keeps everything else it knows. Nothing happens without a selection.
    void followElement(std::string domId);
    // Drops pending requests, forgets the selection, returns to instance
    // scope and clears the inspector.
    void clearSelection();
    // Drops the running lookup and the inspector's requests; the selection
    // stays.
    void cancelPendingRequests();
    // Definition scope is taken only while `definitionSourceTarget()` has an
    // oid; otherwise the scope stays. Either way the resulting scope is
    // logged and the inspector's scope-sensitive targets are reloaded.
    void setEditScope(DurableEditScope scope);
    // After the edit pipeline changed the selected element's classes: the
    // new class string, and no computed colours (they belonged to the old
    // classes). Nothing without a selection.
    void updateSelectedClassName(std::string className);
    // The class string the page draws for the selected element, read back
    // after a local undo or redo: the record takes it and keeps the computed
    // colours, which the page reports as it draws them (and may have
    // reported already). Nothing without a selection.
    void takeDrawnClassName(std::string className);
    // After the page re-rendered the selected element with another class
    // string while no edit of ours was waiting (a hot reload of its source,
    // edited outside or merged by its component): the record takes the
    // string, keeping the computed colours the page reports, the classes are
    // parsed again and the scope-sensitive targets fetched again, since the
    // source literal may have changed with them. Nothing without a selection
    // or when the string is the record's (an element without a class
    // attribute reads as "").
    void followRenderedClassName(std::string className);
    // The colours the page now computes for the selected element (an
    // inherited colour follows its ancestors). Nothing without a selection.
    void updateComputedColors(std::optional<std::string> background, std::optional<std::string> text);
    // After an icon swap was saved or undone: the record's tag name and
    // component become the icon's local name (`currentIconName` when the
    // local name is absent or blank), and the inspector records the swap.
    void applyIconSwap(std::string currentIconName, std::optional<std::string> localName, IconProvider provider);

    sigc::signal<void()> changed;

private:
    struct ObservedState;
    ObservedState observedState() const;
    void emitIfChanged(const ObservedState& before);

    // The inspector's answer for a loaded selection.
    void handleTemplateContextChange(const std::optional<TemplateContext>& context);
    void reloadInspectorTargetsForCurrentSelection();
    void cancelRequests();
    void applyResolvedLocation(std::int64_t revision, const std::string& domId, const std::string& oid,
        const IndexEntry& entry);
    static Task<void> loadSelectionDetails(std::weak_ptr<void> alive, SelectionStore* store, std::int64_t revision,
        std::string domId, std::string oid);

    EngineServing& engineService_;
    ChaosDiagnosticsLogger& diagnostics_;

    std::optional<std::string> selectedDomId_;
    std::optional<std::string> selectedOid_;
    std::optional<SelectedElementInfo> selectedElement_;
    DurableEditScope activeEditScope_ = DurableEditScope::template_;
    InspectorStore inspectorStore_;

    TaskHandle selectionLoadTask_;
    // Raised at every selection and every cancellation; a lookup applies its
    // answer only under the revision it was started with.
    std::int64_t selectionLoadRevision_ = 0;

    // Expires first when the store is destroyed; the lookup and the
    // inspector's callback check it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
