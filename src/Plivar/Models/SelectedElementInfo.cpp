#include "Plivar/Models/SelectedElementInfo.hpp"

#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/DomTreeNode.hpp"

#include <utility>

namespace plivar {

std::optional<SelectedElementInfo> SelectedElementInfo::fromSelection(const BridgeMessage& message,
    const DomTreeNode* treeNode)
{
    if (!message.domId || !message.oid)
        return std::nullopt;

    SelectedElementInfo info;
    info.domId = *message.domId;
    info.oid = *message.oid;
    info.tagName = message.tagName.value_or("unknown");
    info.className = message.className;
    info.computedBackgroundColor = message.computedBackgroundColor;
    info.computedTextColor = message.computedTextColor;

    if (treeNode && treeNode->file && treeNode->line && treeNode->col) {
        info.file = *treeNode->file;
        info.line = *treeNode->line;
        info.col = *treeNode->col;
        info.component = treeNode->component.value_or(info.tagName);
    } else {
        info.component = info.tagName;
    }
    return info;
}

bool SelectedElementInfo::hasResolvedPosition() const
{
    return !file.empty() && line >= 1;
}

SelectedElementInfo SelectedElementInfo::resolved(std::string resolvedFile, std::int64_t resolvedLine,
    std::int64_t resolvedCol, std::string resolvedComponent) const
{
    SelectedElementInfo copy = *this;
    copy.file = std::move(resolvedFile);
    copy.line = resolvedLine;
    copy.col = resolvedCol;
    copy.component = std::move(resolvedComponent);
    return copy;
}

void SelectedElementInfo::replaceClassName(std::string newClassName)
{
    className = std::move(newClassName);
    computedBackgroundColor.reset();
    computedTextColor.reset();
}

} // namespace plivar
