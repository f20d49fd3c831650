#pragma once
// What the inspector panel shows for the selection, worked out without a
// display: which sections exist, with which inputs, and whether the form is
// disabled.
//
// The panel renders the inspector store's displayed snapshot, which lags
// behind a new selection until its data has loaded. Meanwhile the new
// element shows at once with the form disabled, in the layout its data will
// give it: its header, and its sections over the class string read locally
// (`loadingParsedClasses`, or the parse on screen when it is of the same
// class string), with the sections the element tree foretells (see
// `definitionPending`), so no row moves under the pointer when the answers
// come; the same stands in for answers still awaited on the element shown.
// The same source element selected again (remounted by an outside edit, or
// another instance of it) keeps the answers on screen until its own come.
// During an edit-scope reload the model keeps the element and edit scope
// last seen while the displayed snapshot belonged to the live selection
// (`displayedElement`, `displayedActiveEditScope`).
// With nothing selected the empty state shows and nothing is
// remembered. "Live context" means the displayed snapshot's DOM id and oid
// equal the selection's and no edit-scope reload runs.
//
// `refresh()` is called after every change of the selection or inspector
// store. While the form is shown it copies the live element and scope into
// the remembered ones when the form first appears and whenever one of the
// watched values changed (the selection's ids, element and scope, the live
// snapshot's scope-reload flag, the displayed snapshot's ids), and only when
// the live context applies.
//
// `classNameToApply` is the panel's one class-edit path: a section's token
// list becomes the class string, and a list equal to the current one is not
// sent at all.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/EditPromotionContext.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Plivar/Stores/Inspector/InspectorHeaderPresentation.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class SelectionStore;

struct InspectorPanelPresentation {
    static constexpr const char* kEmptyText = "Select an element to inspect";
    static constexpr const char* kEmptyIdentifier = "plivar.inspector.empty";
    static constexpr const char* kPanelIdentifier = "plivar.inspector.panel";
    static constexpr const char* kNavigationTitle = "Inspector";

    // No element: the empty state; every field below is then empty.
    std::optional<SelectedElementInfo> element;
    bool formDisabled = false;
    DurableEditScope activeEditScope = DurableEditScope::template_;
    // Only while the template context is resolved with a value.
    std::optional<TemplateContext> templateContext;
    bool canEditDefinition = false;
    // The scope bar is built (it may still draw nothing without
    // `canEditDefinition`).
    bool showsScopeBar = false;
    // What the scope bar says before Definition is picked when the
    // definition's class list cannot be edited; empty otherwise.
    std::string definitionScopeNote;
    std::optional<InspectorHeaderPresentation> header;
    std::optional<EditPromotionContext> promotion;
    // Present only when the section is shown.
    std::optional<IconEditTarget> iconTarget;
    std::optional<ImageEditTarget> imageTarget;
    // Sections whose answers are still awaited but whose presence the
    // element tree already tells: a component instance's scope bar and
    // promotion card (its definition taken as an editable one of the
    // project, unless an answer for that component said otherwise), an
    // svg's icon section, an img's image section. They stand in the layout
    // from the first paint with what the tree knows, and take no input until
    // the answers replace them.
    bool definitionPending = false;
    bool iconTargetPending = false;
    bool imageTargetPending = false;
    // "Class Name Is Not Editable"; the sections, when present, are then
    // read-only.
    std::optional<EditorCapabilityMessage> classNotice;
    std::optional<InspectorSectionContext> classSections;
    bool classSectionsReadOnly = false;

    bool showsForm() const { return element.has_value(); }

    bool operator==(const InspectorPanelPresentation&) const = default;
};

class InspectorPanelModel {
public:
    explicit InspectorPanelModel(const SelectionStore& selection);

    // -- Inputs from the main window
    void setSelectedNode(std::optional<DomTreeNode> node) { selectedNode_ = std::move(node); }
    void setDesignSystemManifest(std::optional<DesignSystemManifest> manifest) { manifest_ = std::move(manifest); }
    void setProjectDir(std::optional<std::string> projectDir) { projectDir_ = std::move(projectDir); }
    const std::optional<DomTreeNode>& selectedNode() const { return selectedNode_; }
    const std::optional<std::string>& projectDir() const { return projectDir_; }

    // -- Remembered context
    const std::optional<SelectedElementInfo>& displayedElement() const { return displayedElement_; }
    DurableEditScope displayedActiveEditScope() const { return displayedActiveEditScope_; }

    bool shouldUseLiveSelectionContext(const InspectorSnapshot& snapshot) const;
    std::optional<SelectedElementInfo> displayElement(bool usingLiveSelectionContext) const;
    void syncDisplayedContext(const InspectorSnapshot& snapshot);

    // Runs the observers (see above) and returns what to show now.
    InspectorPanelPresentation refresh();
    // What to show now, without running the observers.
    InspectorPanelPresentation presentation() const;

    // -- Rules
    // The template context when resolved with a value; null otherwise.
    static const TemplateContext* resolvedTemplateContext(const InspectorSnapshot& snapshot);
    // A "local" definition with file, line and column.
    static bool canEditDefinition(const TemplateContext* templateContext);
    // The definition's position in definition scope when it can be edited,
    // else the element's own when it has a file and a line of at least 1.
    static std::optional<SourceLocationTarget> currentSourceTarget(const SelectedElementInfo& element,
        const TemplateContext* templateContext, DurableEditScope activeEditScope);
    // The class string for a section's new token list; none when the list is
    // the current one (`raw`), so nothing is sent.
    // The class string for a property section's new list of `context.raw()`
    // tokens, variants put back (`classNameFromSectionTokens`); none when the
    // list is unchanged.
    static std::optional<std::string> sectionClassNameToApply(const InspectorSectionContext& context,
        const std::vector<std::string>& sectionTokens);
    static std::optional<std::string> classNameToApply(const std::vector<std::string>& raw,
        const std::vector<std::string>& tokens);
    // What the sections show of an element while the engine's parse is on
    // its way: the tokens, and the display and gap written without a variant
    // (the last of each wins, as in the engine's parse), so the rows that
    // depend on them (Direction, the gap's size in pixels) stand where the
    // answer will put them.
    static ParsedTailwindClasses loadingParsedClasses(const std::optional<std::string>& className);
    // What the icon and image sections of `node` will show, as far as the
    // tree tells before the engine answers: an svg is an icon (drawn inline
    // when no component renders it), an img an image; none otherwise.
    static std::optional<IconEditTarget> predictedIconTarget(const DomTreeNode& node);
    static std::optional<ImageEditTarget> predictedImageTarget(const DomTreeNode& node);

private:
    struct WatchedValues {
        std::optional<std::string> selectedDomId;
        std::optional<std::string> selectedOid;
        std::optional<SelectedElementInfo> selectedElement;
        DurableEditScope activeEditScope = DurableEditScope::template_;
        bool liveScopeTargetLoading = false;
        std::optional<std::string> displayedDomId;
        std::optional<std::string> displayedOid;

        bool operator==(const WatchedValues&) const = default;
    };
    WatchedValues watchedValues() const;
    // What shows for `element` over the answers in `snapshot`. `live`: the
    // answers are the element's own and the form may take input; otherwise
    // they stand in for the element's own, still awaited, and the form is
    // disabled.
    InspectorPanelPresentation answeredPresentation(const InspectorSnapshot& snapshot,
        const SelectedElementInfo& element, DurableEditScope activeEditScope, bool live) const;
    // A newly selected element whose answers have not come yet.
    InspectorPanelPresentation loadingPresentation(const SelectedElementInfo& element,
        const InspectorSnapshot& displayed) const;
    // The tree's node of `element`, when the main window gave it.
    const DomTreeNode* nodeOf(const SelectedElementInfo& element) const;
    // The template context an answer for `node` is expected to bring: a
    // component instance's, with its definition in the project. None for an
    // element of the page itself, an svg or an img, or a component whose
    // answer said its definition cannot be edited here.
    std::optional<TemplateContext> predictedTemplateContext(const SelectedElementInfo& element) const;
    // Fills the pending sections of `result` the answers in `snapshot` do
    // not give yet.
    void addPendingSections(InspectorPanelPresentation& result, const InspectorSnapshot& snapshot,
        const SelectedElementInfo& element) const;
    // Remembers from the live answers whether the selected component's
    // definition can be edited.
    void learnDefinition(const InspectorSnapshot& snapshot);
    InspectorSectionContext sectionContext(const std::string& oid, ParsedTailwindClasses classes,
        const SelectedElementInfo& element, const std::optional<EnginePromotionContext>& promotionContext) const;

    const SelectionStore& selection_;
    std::optional<DomTreeNode> selectedNode_;
    std::optional<DesignSystemManifest> manifest_;
    std::optional<std::string> projectDir_;

    std::optional<SelectedElementInfo> displayedElement_;
    DurableEditScope displayedActiveEditScope_ = DurableEditScope::template_;

    // By component name: whether an answer found its definition editable.
    std::map<std::string, bool, std::less<>> definitionEditableByComponent_;

    bool formShown_ = false;
    WatchedValues lastWatched_;
};

} // namespace plivar
