/*
 * Works out what the inspector shows from two sources that can disagree: the live selection, and
 * the inspector store's displayed snapshot, which may still describe another element.
 * `presentation()` only reads state and ends in the empty result, `loadingPresentation` or
 * `answeredPresentation`; the last two both pass through `addPendingSections`, which adds what the
 * element tree can predict. `refresh()` wraps it with the stateful part: it records whether a
 * component's definition was editable, and when a watched value has moved it updates the
 * remembered element and scope and builds the result again. The static rules at the end are shared
 * by these paths and by the promotion builder.
 */
#include "Plivar/Stores/Inspector/InspectorPanelModel.hpp"

#include "Plivar/Stores/Inspector/PromotionContextBuilder.hpp"
#include "Plivar/Stores/Inspector/SelectionScopeBarPresentation.hpp"
#include "Plivar/Stores/Inspector/ReplaceClass.hpp"
#include "Plivar/Stores/Inspector/SectionClassTokens.hpp"
#include "Plivar/Stores/SelectionStore.hpp"

#include <functional>
#include <set>

namespace plivar {

namespace {

// A snapshot without a selection gives none, which compares equal to the store's own empty id, so
// "nothing selected" on both sides counts as a match.
std::optional<std::string> optionalDomId(const InspectorSnapshot& snapshot)
{
    if (!snapshot.selection)
        return std::nullopt;
    return snapshot.selection->domId;
}

std::optional<std::string> optionalOid(const InspectorSnapshot& snapshot)
{
    if (!snapshot.selection)
        return std::nullopt;
    return snapshot.selection->oid;
}

} // namespace

// Only a reference is kept, so the store must outlive the model.
InspectorPanelModel::InspectorPanelModel(const SelectionStore& selection)
    : selection_(selection)
{
}

bool InspectorPanelModel::shouldUseLiveSelectionContext(const InspectorSnapshot& snapshot) const
{
    // Both ids have to match: a remounted element keeps its oid under a new DOM id. The reload
    // flag is read from the store's live snapshot and not from the argument, since the displayed
    // one can lag behind it.
    return optionalDomId(snapshot) == selection_.selectedDomId() && optionalOid(snapshot) == selection_.selectedOid()
        && !selection_.inspectorStore().snapshot().isScopeTargetLoading;
}

std::optional<SelectedElementInfo> InspectorPanelModel::displayElement(bool usingLiveSelectionContext) const
{
    // The element shown while another one loads stands in for a selection,
    // never for none: a deselected, deleted or closed element is gone.
    if (!selection_.selectedDomId())
        return std::nullopt;
    // With an id selected but its element not there yet, this falls through to the remembered
    // element, even in the live context.
    if (usingLiveSelectionContext && selection_.selectedElement())
        return selection_.selectedElement();
    return displayedElement_;
}

void InspectorPanelModel::syncDisplayedContext(const InspectorSnapshot& snapshot)
{
    // Leaving early is what preserves the remembered pair during a scope reload or while the
    // snapshot belongs to another element.
    if (!shouldUseLiveSelectionContext(snapshot))
        return;
    // A missing element does not erase the remembered one, whereas the scope below is copied in
    // either case.
    if (selection_.selectedElement())
        displayedElement_ = selection_.selectedElement();
    displayedActiveEditScope_ = selection_.activeEditScope();
}

InspectorPanelModel::WatchedValues InspectorPanelModel::watchedValues() const
{
    const InspectorSnapshot& displayed = selection_.inspectorStore().displayedSnapshot();
    // The order must follow the member order of `WatchedValues`. The two id pairs have the same
    // type, so swapping them would still compile and would only make the comparison in `refresh()`
    // wrong.
    return {
        selection_.selectedDomId(),
        selection_.selectedOid(),
        selection_.selectedElement(),
        selection_.activeEditScope(),
        selection_.inspectorStore().snapshot().isScopeTargetLoading,
        optionalDomId(displayed),
        optionalOid(displayed),
    };
}

InspectorPanelPresentation InspectorPanelModel::refresh()
{
    // This first result is built from the remembered context as the previous call left it. It
    // decides whether the form is shown at all, and it is returned unchanged when no watched value
    // moved.
    InspectorPanelPresentation shown = presentation();
    if (!shown.showsForm()) {
        // The observers belong to the form: nothing runs while it is away.
        formShown_ = false;
        // Otherwise the next selection whose element is not yet available would bring the old
        // element back through `displayElement`.
        if (!selection_.selectedDomId())
            displayedElement_.reset();
        return shown;
    }
    // Stays outside the watched check below because a template context can resolve without any
    // watched value changing.
    learnDefinition(selection_.inspectorStore().displayedSnapshot());
    const WatchedValues watched = watchedValues();
    // `formShown_` forces a sync when the form reappears, even if the watched values equal those
    // stored before it went away.
    if (!formShown_ || watched != lastWatched_) {
        formShown_ = true;
        lastWatched_ = watched;
        syncDisplayedContext(selection_.inspectorStore().displayedSnapshot());
        // The sync may have changed the element or scope that `presentation()` falls back on, so
        // the first result could be out of date.
        shown = presentation();
    }
    return shown;
}

InspectorSectionContext InspectorPanelModel::sectionContext(const std::string& oid, ParsedTailwindClasses classes,
    const SelectedElementInfo& element, const std::optional<EnginePromotionContext>& promotionContext) const
{
    InspectorSectionContext context;
    context.oid = oid;
    context.classes = std::move(classes);
    // Has to read `context.classes`, as the parameter was moved from on the line before.
    context.sectionTokens = sectionClassTokens(context.classes);
    context.element = element;
    context.promotionContext = promotionContext;
    context.designSystemManifest = manifest_;
    return context;
}

// The node is set separately from the selection and can belong to another element, so it counts
// only when the DOM ids agree. The pointer refers to `selectedNode_` and is valid until the next
// `setSelectedNode`.
const DomTreeNode* InspectorPanelModel::nodeOf(const SelectedElementInfo& element) const
{
    return selectedNode_ && selectedNode_->domId == element.domId ? &*selectedNode_ : nullptr;
}

std::optional<TemplateContext> InspectorPanelModel::predictedTemplateContext(const SelectedElementInfo& element) const
{
    const DomTreeNode* node = nodeOf(element);
    if (!node || !node->component || node->component->empty() || node->tag == "svg" || node->tag == "img")
        return std::nullopt;
    // Only a recorded "not editable" stops the prediction. A component with no entry yet is
    // predicted optimistically, so its first selection reserves the space for the scope bar.
    if (const auto known = definitionEditableByComponent_.find(*node->component);
        known != definitionEditableByComponent_.end() && !known->second)
        return std::nullopt;
    TemplateContext context;
    context.oid = element.oid;
    context.templateSite = { element.oid, element.file, element.line, element.col, element.component };
    context.scope.kind = "single";
    // File, line and column stay unset because the tree does not supply them. `canEditDefinition`
    // would therefore reject this definition, which is why `addPendingSections` sets the flag
    // itself.
    TemplateDefinition definition;
    definition.kind = "local";
    definition.symbolName = *node->component;
    context.definition = std::move(definition);
    return context;
}

std::optional<IconEditTarget> InspectorPanelModel::predictedIconTarget(const DomTreeNode& node)
{
    if (node.tag != "svg")
        return std::nullopt;
    IconEditTarget target;
    if (node.component && !node.component->empty()) {
        // An icon component of the project's icon library, as most are.
        target.kind = IconEditTargetKind::supportedImport;
        target.editable = true;
        target.provider = IconProvider::lucideReact;
        // The tree offers a single name, so it serves as both the icon's name and its local name
        // until the answer arrives.
        target.currentIconName = node.component;
        target.localName = node.component;
        return target;
    }
    target.kind = IconEditTargetKind::inlineSvg;
    target.reason = "This <svg> is an SVG drawn inline; replace it with an icon component in the source to swap it "
                    "here.";
    return target;
}

std::optional<ImageEditTarget> InspectorPanelModel::predictedImageTarget(const DomTreeNode& node)
{
    if (node.tag != "img")
        return std::nullopt;
    ImageEditTarget target;
    target.editable = true;
    // An ellipsis holds the place of the path; the answered target later replaces this whole
    // value.
    target.currentAssetPath = "\u2026";
    if (node.component && !node.component->empty()) {
        // An image component takes an imported file, bound to a name.
        target.kind = ImageEditTargetKind::supportedImport;
        target.localName = "\u2026";
    } else {
        target.kind = ImageEditTargetKind::literalSource;
    }
    return target;
}

void InspectorPanelModel::addPendingSections(InspectorPanelPresentation& result, const InspectorSnapshot& snapshot,
    const SelectedElementInfo& element) const
{
    const DomTreeNode* node = nodeOf(element);
    // No template context is predicted while the scope target reloads.
    if (snapshot.templateContextState.isResolving() && !snapshot.isScopeTargetLoading) {
        if (auto predicted = predictedTemplateContext(element)) {
            // A snapshot holding just the predicted context lets `buildPromotionContext` take the
            // same route as for a real answer, without engine facts. The context is copied in here
            // before it is moved into the result.
            InspectorSnapshot expected;
            expected.templateContextState = FieldState<std::optional<TemplateContext>>::resolved(predicted);
            result.templateContext = std::move(predicted);
            result.canEditDefinition = true;
            result.showsScopeBar = true;
            result.definitionPending = true;
            result.promotion = buildPromotionContext(expected, result.activeEditScope, true, node);
        }
    }
    // The icon and image answers come after the others.
    if (!node || !snapshot.isMetadataLoading)
        return;
    // An answer of kind `notIcon` is still an answer: it suppresses the prediction, and the
    // section stays absent.
    if (!snapshot.iconEditTarget) {
        result.iconTarget = predictedIconTarget(*node);
        result.iconTargetPending = result.iconTarget.has_value();
    }
    if (!snapshot.imageEditTarget) {
        result.imageTarget = predictedImageTarget(*node);
        result.imageTargetPending = result.imageTarget.has_value();
    }
}

void InspectorPanelModel::learnDefinition(const InspectorSnapshot& snapshot)
{
    const auto* element = selection_.selectedElement() ? &*selection_.selectedElement() : nullptr;
    const DomTreeNode* node = element ? nodeOf(*element) : nullptr;
    // The node must belong to the selected element and the answer to the live selection, or the
    // result would be filed under the wrong component. The reload flag is checked on the displayed
    // snapshot too, as `shouldUseLiveSelectionContext` reads it from the live one.
    if (!node || !node->component || !shouldUseLiveSelectionContext(snapshot) || snapshot.isScopeTargetLoading
        || !snapshot.templateContextState.isResolved())
        return;
    // A state resolved without a template context stores false as well, so later instances of that
    // component get no predicted scope bar. A newer answer overwrites the entry.
    definitionEditableByComponent_[*node->component] = canEditDefinition(resolvedTemplateContext(snapshot));
}

InspectorPanelPresentation InspectorPanelModel::loadingPresentation(const SelectedElementInfo& element,
    const InspectorSnapshot& displayed) const
{
    InspectorPanelPresentation result;
    result.element = element;
    result.formDisabled = true;
    result.activeEditScope = selection_.activeEditScope();
    // No template context is known yet, so the source target is the element's own position even in
    // definition scope.
    result.header = InspectorHeaderPresentation::make(element,
        currentSourceTarget(element, nullptr, result.activeEditScope), result.activeEditScope, nullptr,
        selectedNode_ ? &*selectedNode_ : nullptr);
    // A repeated node's card needs no answer.
    result.promotion = buildPromotionContext(InspectorSnapshot {}, result.activeEditScope, false,
        selectedNode_ ? &*selectedNode_ : nullptr);
    // Describes an element with everything asked and nothing answered, so that
    // `addPendingSections` makes all its predictions. It runs after the promotion above because a
    // predicted component replaces that card.
    InspectorSnapshot awaited;
    awaited.templateContextState = FieldState<std::optional<TemplateContext>>::resolving();
    awaited.isMetadataLoading = true;
    addPendingSections(result, awaited, element);
    // A parse depends only on the class string: the one on screen serves an
    // element written with the same classes (its notes on the variants in
    // effect included).
    const auto* parsed = displayed.parsedClassesState.resolvedValue();
    // The local reading supplies the token list to compare with, and remains in use when the lists
    // differ.
    ParsedTailwindClasses classes = loadingParsedClasses(element.className);
    if (parsed && *parsed && (*parsed)->raw == classes.raw)
        classes = **parsed;
    result.classSections = sectionContext(element.oid, std::move(classes), element, std::nullopt);
    return result;
}

InspectorPanelPresentation InspectorPanelModel::presentation() const
{
    const InspectorSnapshot& snapshot = selection_.inspectorStore().displayedSnapshot();
    // Another element is selected and its answers are on their way: it shows
    // at once, disabled, in the layout its answers will give it, rather than
    // the previous element whose rows the answers would then move about
    // under the pointer.
    if (selection_.selectedDomId() && selection_.selectedElement()
        && (optionalDomId(snapshot) != selection_.selectedDomId() || optionalOid(snapshot) != selection_.selectedOid())) {
        const SelectedElementInfo& element = *selection_.selectedElement();
        // The same source element rendered again (an outside edit remounts
        // it under a new id) or another instance of it: the answers on
        // screen are its own too, and stay until its own come.
        if (optionalOid(snapshot) == selection_.selectedOid() && !snapshot.parsedClassesState.isResolving())
            return answeredPresentation(snapshot, element, selection_.activeEditScope(), false);
        return loadingPresentation(element, snapshot);
    }
    // Reached when the ids agree, or when the selected element itself is not available yet. In the
    // second case `live` is false and the remembered element shows, disabled.
    const bool live = shouldUseLiveSelectionContext(snapshot);
    const auto element = displayElement(live);
    if (!element)
        return {};
    // Outside the live context the remembered scope goes with the remembered element, so the scope
    // shown does not switch before the reload ends.
    return answeredPresentation(snapshot, *element, live ? selection_.activeEditScope() : displayedActiveEditScope_,
        live);
}

InspectorPanelPresentation InspectorPanelModel::answeredPresentation(const InspectorSnapshot& snapshot,
    const SelectedElementInfo& element, DurableEditScope activeEditScope, bool live) const
{
    InspectorPanelPresentation result;
    result.element = element;
    result.activeEditScope = activeEditScope;
    const TemplateContext* templateContext = resolvedTemplateContext(snapshot);
    if (templateContext)
        result.templateContext = *templateContext;
    result.canEditDefinition = canEditDefinition(templateContext);
    // Any one awaited answer is enough to disable the form, since an edit could otherwise be based
    // on classes or a target about to be replaced.
    result.formDisabled = !live || snapshot.parsedClassesState.isResolving()
        || snapshot.classEditTargetState.isResolving() || snapshot.templateContextState.isResolving()
        || snapshot.isScopeTargetLoading;

    result.showsScopeBar = templateContext != nullptr;
    result.definitionScopeNote = SelectionScopeBarPresentation::definitionNote(
        snapshot.promotionContext ? &*snapshot.promotionContext : nullptr);
    const DomTreeNode* node = selectedNode_ ? &*selectedNode_ : nullptr;
    result.header = InspectorHeaderPresentation::make(element,
        currentSourceTarget(element, templateContext, result.activeEditScope), result.activeEditScope,
        templateContext, node);
    result.promotion = buildPromotionContext(snapshot, result.activeEditScope, result.canEditDefinition, node);
    if (snapshot.iconEditTarget && snapshot.iconEditTarget->kind != IconEditTargetKind::notIcon)
        result.iconTarget = snapshot.iconEditTarget;
    if (snapshot.imageEditTarget && snapshot.imageEditTarget->kind != ImageEditTargetKind::notImage)
        result.imageTarget = snapshot.imageEditTarget;
    // Must follow the answered fields: while the template context is resolving they were set from
    // a null context, and the predictions overwrite them.
    addPendingSections(result, snapshot, element);

    const ClassEditTarget* target = snapshot.classEditTargetState.resolvedValue();
    if (target && !target->editable) {
        result.classNotice = EditorCapabilityMessage {
            "Class Name Is Not Editable",
            target->reason.value_or("This selection's class source is not editable."),
            EditorCapabilityTone::unsupported,
        };
        // The sections still show what the element looks like, from its
        // classes on the page; the notice says why they cannot change it.
        result.classSectionsReadOnly = true;
    }
    // Answers still awaited leave the sections in place (disabled, with
    // the class string read locally), so they do not come and go. Another
    // instance's parse serves only the same class string.
    const bool ownAnswers = snapshot.selection && snapshot.selection->domId == element.domId;
    // A resolved parse is used as it is, and one still resolving is replaced by a local reading.
    // In any other state this stays empty and no sections are built.
    std::optional<ParsedTailwindClasses> classes;
    if (const auto* parsed = snapshot.parsedClassesState.resolvedValue(); parsed && *parsed)
        classes = **parsed;
    else if (snapshot.parsedClassesState.isResolving())
        classes = loadingParsedClasses(ownAnswers && snapshot.selection ? snapshot.selection->className
                                                                        : element.className);
    // For example, if the other instance has `p-2` and this one `p-4`, the token lists differ and
    // the local reading of `p-4` is used; with equal lists the engine's fuller parse stays.
    if (classes && !ownAnswers) {
        ParsedTailwindClasses own = loadingParsedClasses(element.className);
        if (own.raw != classes->raw)
            classes = std::move(own);
    }
    // A target that resolved as not editable also passes, which gives the read-only sections. A
    // target neither resolved nor resolving gives none.
    if (classes && (target || snapshot.classEditTargetState.isResolving()))
        result.classSections = sectionContext(ownAnswers && snapshot.selection ? snapshot.selection->oid : element.oid,
            std::move(*classes), element, snapshot.promotionContext);
    return result;
}

// Two layers can be empty: the state may be unresolved, or resolved with no context. The pointer
// refers into `snapshot`, so it must not outlive it.
const TemplateContext* InspectorPanelModel::resolvedTemplateContext(const InspectorSnapshot& snapshot)
{
    const auto* value = snapshot.templateContextState.resolvedValue();
    if (!value || !*value)
        return nullptr;
    return &**value;
}

bool InspectorPanelModel::canEditDefinition(const TemplateContext* templateContext)
{
    if (!templateContext || !templateContext->definition)
        return false;
    const TemplateDefinition& definition = *templateContext->definition;
    // `currentSourceTarget` dereferences all three positions on the strength of this check alone,
    // so none of them can be dropped here.
    return definition.kind == "local" && definition.file && definition.line && definition.col;
}

std::optional<SourceLocationTarget> InspectorPanelModel::currentSourceTarget(const SelectedElementInfo& element,
    const TemplateContext* templateContext, DurableEditScope activeEditScope)
{
    if (activeEditScope == DurableEditScope::definition && canEditDefinition(templateContext)) {
        const TemplateDefinition& definition = *templateContext->definition;
        return SourceLocationTarget { definition.rootOid, *definition.file, *definition.line, *definition.col,
            definition.symbolName };
    }
    // An empty file or a line of 0 means there is no position to open, and the result is none.
    if (!element.file.empty() && element.line >= 1)
        return SourceLocationTarget { element.oid, element.file, element.line, element.col, element.component };
    return std::nullopt;
}

ParsedTailwindClasses InspectorPanelModel::loadingParsedClasses(const std::optional<std::string>& className)
{
    static const std::set<std::string, std::less<>> displays {
        "block", "inline-block", "inline", "flex", "inline-flex", "grid", "inline-grid", "hidden", "contents",
        "flow-root", "list-item", "table", "inline-table", "table-caption", "table-cell", "table-column",
        "table-column-group", "table-footer-group", "table-header-group", "table-row-group", "table-row",
    };
    ParsedTailwindClasses classes = placeholderParsedClasses(className);
    // Tokens are compared whole, so `md:flex` and `md:gap-4` are ignored, and later tokens
    // overwrite earlier ones: `flex gap-2 grid gap-4` ends with display `grid` and gap `4`. The
    // size check keeps a bare `gap-` from giving an empty gap.
    for (const auto& token : classes.raw) {
        if (displays.contains(token))
            classes.layout.display = token;
        else if (token.size() > 4 && token.starts_with("gap-") && !token.starts_with("gap-x-")
                 && !token.starts_with("gap-y-"))
            classes.layout.gap = token.substr(4);
    }
    return classes;
}

std::optional<std::string> InspectorPanelModel::classNameToApply(const std::vector<std::string>& raw,
    const std::vector<std::string>& tokens)
{
    // The comparison respects order, so the same tokens rearranged count as an edit.
    if (tokens == raw)
        return std::nullopt;
    return joinedClassName(tokens);
}

std::optional<std::string> InspectorPanelModel::sectionClassNameToApply(const InspectorSectionContext& context,
    const std::vector<std::string>& sectionTokens)
{
    // Compared with `raw()`, the list the section was given, and not with `classes.raw`, where
    // variant classes may be written differently.
    if (sectionTokens == context.raw())
        return std::nullopt;
    // Without section tokens `raw()` was `classes.raw` itself, so there are no variants to put
    // back and a plain join is enough.
    if (!context.sectionTokens)
        return joinedClassName(sectionTokens);
    return classNameFromSectionTokens(context.classes, sectionTokens);
}

} // namespace plivar
