/*
 * Derives the header's texts from the selected element, its source position and its edit layer.
 * `make` picks one position, the source target's if there is one and the element's otherwise, and
 * passes it with the other inputs to the helpers, which can also be called alone. No state is
 * kept, so equal inputs give equal texts.
 */
#include "Plivar/Stores/Inspector/InspectorHeaderPresentation.hpp"

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Theme/SelectionPromotionSupport.hpp"

#include <vector>

namespace plivar {

// Splits at slashes and counts the parts: "src/app/page.tsx" has three and gives "app/page.tsx".
std::string InspectorHeaderPresentation::shortenedFile(std::string_view file)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= file.size()) {
        std::size_t end = file.find('/', start);
        if (end == std::string_view::npos)
            end = file.size();
        // Empty parts from leading or doubled slashes don't count, so "/app/page.tsx" has two
        // parts and comes back whole, with its slash.
        if (end > start)
            parts.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 3)
        return std::string(file);
    return std::string(parts[parts.size() - 2]) + "/" + std::string(parts.back());
}

// An empty file or a line of 0 or below means the position is not known yet.
std::string InspectorHeaderPresentation::sourceDisplayValue(std::string_view file, std::int64_t line)
{
    const std::string shortened = shortenedFile(file);
    if (!shortened.empty() && line > 0)
        return shortened + ":" + std::to_string(line);
    return "Locating\u2026";
}

std::string InspectorHeaderPresentation::scopeDisplayValue(DurableEditScope activeEditScope,
    const TemplateContext* templateContext, const DomTreeNode* selectedNode)
{
    // Instance and design token both leave the switch and read "Local".
    switch (SelectionPromotionSupport::currentLayer(templateContext, activeEditScope, selectedNode)) {
    case EditSystemLayer::definition:
        return "Definition";
    case EditSystemLayer::sharedTemplate:
        return "Shared on Route";
    case EditSystemLayer::instance:
    case EditSystemLayer::designToken:
        break;
    }
    return "Local";
}

InspectorHeaderPresentation InspectorHeaderPresentation::make(const SelectedElementInfo& element,
    const std::optional<SourceLocationTarget>& currentSourceTarget, DurableEditScope activeEditScope,
    const TemplateContext* templateContext, const DomTreeNode* selectedNode)
{
    // File and line always come from the same record.
    const std::string& file = currentSourceTarget ? currentSourceTarget->file : element.file;
    const std::int64_t line = currentSourceTarget ? currentSourceTarget->line : element.line;

    InspectorHeaderPresentation presentation;
    presentation.elementValue = DomTreeNode::friendlyName(element.tagName);
    presentation.scopeValue = scopeDisplayValue(activeEditScope, templateContext, selectedNode);
    presentation.tagValue = element.tagName;
    presentation.sourceValue = sourceDisplayValue(file, line);
    // The same condition as in sourceDisplayValue. The two have to change together, or the
    // placeholder would be truncated like a path.
    presentation.sourceTruncatesInMiddle = !shortenedFile(file).empty() && line > 0;
    return presentation;
}

} // namespace plivar
