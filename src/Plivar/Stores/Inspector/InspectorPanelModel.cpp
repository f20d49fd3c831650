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

InspectorPanelModel::InspectorPanelModel(const SelectionStore& selection)
    : selection_(selection)
{
}

bool InspectorPanelModel::shouldUseLiveSelectionContext(const InspectorSnapshot& snapshot) const
{
    return optionalDomId(snapshot) == selection_.selectedDomId() && optionalOid(snapshot) == selection_.selectedOid()
        && !selection_.inspectorStore().snapshot().isScopeTargetLoading;
}

std::optional<SelectedElementInfo> InspectorPanelModel::displayElement(bool usingLiveSelectionContext) const
{
    // The element shown while another one loads stands in for a selection,
    // never for none: a deselected, deleted or closed element is gone.
    if (!selection_.selectedDomId())
        return std::nullopt;
    if (usingLiveSelectionContext && selection_.selectedElement())
        return selection_.selectedElement();
    return displayedElement_;
}

void InspectorPanelModel::syncDisplayedContext(const InspectorSnapshot& snapshot)
{
    if (!shouldUseLiveSelectionContext(snapshot))
        return;
    if (selection_.selectedElement())
        displayedElement_ = selection_.selectedElement();
    displayedActiveEditScope_ = selection_.activeEditScope();
}

InspectorPanelModel::WatchedValues InspectorPanelModel::watchedValues() const
{
    const InspectorSnapshot& displayed = selection_.inspectorStore().displayedSnapshot();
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
    InspectorPanelPresentation shown = presentation();
    if (!shown.showsForm()) {
        // The observers belong to the form: nothing runs while it is away.
        formShown_ = false;
        if (!selection_.selectedDomId())
            displayedElement_.reset();
        return shown;
    }
    const WatchedValues watched = watchedValues();
    if (!formShown_ || watched != lastWatched_) {
        formShown_ = true;
        lastWatched_ = watched;
        syncDisplayedContext(selection_.inspectorStore().displayedSnapshot());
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
    context.sectionTokens = sectionClassTokens(context.classes);
    context.element = element;
    context.promotionContext = promotionContext;
    context.designSystemManifest = manifest_;
    return context;
}

InspectorPanelPresentation InspectorPanelModel::loadingPresentation(const SelectedElementInfo& element) const
{
    InspectorPanelPresentation result;
    result.element = element;
    result.formDisabled = true;
    result.activeEditScope = selection_.activeEditScope();
    result.header = InspectorHeaderPresentation::make(element,
        currentSourceTarget(element, nullptr, result.activeEditScope), result.activeEditScope, nullptr,
        selectedNode_ ? &*selectedNode_ : nullptr);
    result.classSections = sectionContext(element.oid, loadingParsedClasses(element.className), element, std::nullopt);
    return result;
}

InspectorPanelPresentation InspectorPanelModel::presentation() const
{
    const InspectorSnapshot& snapshot = selection_.inspectorStore().displayedSnapshot();
    const bool live = shouldUseLiveSelectionContext(snapshot);
    // Another element is selected and its answers are on their way: it shows
    // at once, disabled, in the layout its answers will give it, rather than
    // the previous element whose rows the answers would then move about
    // under the pointer.
    if (selection_.selectedDomId() && selection_.selectedElement()
        && (optionalDomId(snapshot) != selection_.selectedDomId() || optionalOid(snapshot) != selection_.selectedOid()))
        return loadingPresentation(*selection_.selectedElement());

    InspectorPanelPresentation result;
    result.element = displayElement(live);
    if (!result.element)
        return result;
    const SelectedElementInfo& element = *result.element;

    result.activeEditScope = live ? selection_.activeEditScope() : displayedActiveEditScope_;
    const TemplateContext* templateContext = resolvedTemplateContext(snapshot);
    if (templateContext)
        result.templateContext = *templateContext;
    result.canEditDefinition = canEditDefinition(templateContext);
    result.formDisabled = !live || snapshot.parsedClassesState.isResolving()
        || snapshot.classEditTargetState.isResolving() || snapshot.templateContextState.isResolving()
        || snapshot.isScopeTargetLoading;

    result.showsScopeBar = templateContext != nullptr;
    result.definitionScopeNote = SelectionScopeBarPresentation::definitionNote(
        snapshot.promotionContext ? &*snapshot.promotionContext : nullptr);
    result.header = InspectorHeaderPresentation::make(element,
        currentSourceTarget(element, templateContext, result.activeEditScope), result.activeEditScope,
        templateContext, selectedNode_ ? &*selectedNode_ : nullptr);
    result.promotion = buildPromotionContext(snapshot, result.activeEditScope, result.canEditDefinition,
        selectedNode_ ? &*selectedNode_ : nullptr);
    if (snapshot.iconEditTarget && snapshot.iconEditTarget->kind != IconEditTargetKind::notIcon)
        result.iconTarget = snapshot.iconEditTarget;
    if (snapshot.imageEditTarget && snapshot.imageEditTarget->kind != ImageEditTargetKind::notImage)
        result.imageTarget = snapshot.imageEditTarget;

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
    // the class string read locally), so they do not come and go.
    std::optional<ParsedTailwindClasses> classes;
    if (const auto* parsed = snapshot.parsedClassesState.resolvedValue(); parsed && *parsed)
        classes = **parsed;
    else if (snapshot.parsedClassesState.isResolving())
        classes = loadingParsedClasses(snapshot.selection ? snapshot.selection->className : element.className);
    if (classes && (target || snapshot.classEditTargetState.isResolving()))
        result.classSections = sectionContext(snapshot.selection ? snapshot.selection->oid : element.oid,
            std::move(*classes), element, snapshot.promotionContext);
    return result;
}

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
    if (tokens == raw)
        return std::nullopt;
    return joinedClassName(tokens);
}

std::optional<std::string> InspectorPanelModel::sectionClassNameToApply(const InspectorSectionContext& context,
    const std::vector<std::string>& sectionTokens)
{
    if (sectionTokens == context.raw())
        return std::nullopt;
    if (!context.sectionTokens)
        return joinedClassName(sectionTokens);
    return classNameFromSectionTokens(context.classes, sectionTokens);
}

} // namespace plivar
