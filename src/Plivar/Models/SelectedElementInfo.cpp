#include "Plivar/Models/SelectedElementInfo.hpp"

#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/DomTreeNode.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

namespace {

std::vector<std::string_view> classTokens(std::string_view className)
{
    std::vector<std::string_view> tokens;
    constexpr std::string_view spaces = " \t\n\r\f\v";
    for (std::size_t at = className.find_first_not_of(spaces); at != std::string_view::npos;) {
        const std::size_t end = std::min(className.find_first_of(spaces, at), className.size());
        tokens.push_back(className.substr(at, end - at));
        at = className.find_first_not_of(spaces, end);
    }
    return tokens;
}

// The utility of a class token: its variants ("md:", "dark:", an arbitrary
// "[&>p]:") and its important or negative mark taken off.
std::string_view utilityOf(std::string_view token)
{
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < token.size(); ++at) {
        if (token[at] == '[')
            ++depth;
        else if (token[at] == ']')
            --depth;
        else if (token[at] == ':' && depth == 0)
            start = at + 1;
    }
    token.remove_prefix(start);
    while (!token.empty() && (token.front() == '!' || token.front() == '-'))
        token.remove_prefix(1);
    if (!token.empty() && token.back() == '!')
        token.remove_suffix(1);
    return token;
}

// "text-" utilities that set something other than the colour.
bool isTextUtilityWithoutColour(std::string_view value)
{
    static constexpr std::array<std::string_view, 17> kWords { "xs", "sm", "base", "lg", "xl", "left", "center",
        "right", "justify", "start", "end", "wrap", "nowrap", "balance", "pretty", "ellipsis", "clip" };
    // A size with its line height ("sm/6") is a size.
    value = value.substr(0, value.front() == '[' ? value.size() : value.find('/'));
    if (std::find(kWords.begin(), kWords.end(), value) != kWords.end())
        return true;
    if (value.size() > 2 && value.substr(value.size() - 2) == "xl"
        && std::all_of(value.begin(), value.end() - 2, [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    // A bracketed length ("[15px]", "[length:var(--x)]", "[clamp(…)]") is a size.
    if (value.size() > 2 && value.front() == '[') {
        const std::string_view inner = value.substr(1, value.size() - 2);
        return inner.rfind("length:", 0) == 0 || (inner.front() >= '0' && inner.front() <= '9')
            || inner.front() == '.' || inner.rfind("calc(", 0) == 0 || inner.rfind("clamp(", 0) == 0
            || inner.rfind("min(", 0) == 0 || inner.rfind("max(", 0) == 0;
    }
    return false;
}

// Whether a class can decide the element's computed text or background
// colour: a text or background colour utility, or typography's `prose`.
bool mayColour(std::string_view token)
{
    const std::string_view utility = utilityOf(token);
    if (utility.rfind("text-", 0) == 0)
        return utility.size() == 5 || !isTextUtilityWithoutColour(utility.substr(5));
    return utility.rfind("bg-", 0) == 0 || utility == "prose" || utility.rfind("prose-", 0) == 0;
}

// Whether going from one class string to the other adds or removes a class
// that can change the computed colours.
bool changesColourClasses(const std::optional<std::string>& before, std::string_view after)
{
    const auto oldTokens = classTokens(before ? std::string_view(*before) : std::string_view());
    const auto newTokens = classTokens(after);
    const auto missingFrom = [](const std::vector<std::string_view>& from, const std::vector<std::string_view>& in) {
        return std::any_of(from.begin(), from.end(), [&](std::string_view token) {
            return mayColour(token) && std::find(in.begin(), in.end(), token) == in.end();
        });
    };
    return missingFrom(oldTokens, newTokens) || missingFrom(newTokens, oldTokens);
}

} // namespace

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
    // Colours the page computed under the old classes still hold when only
    // classes that cannot change them came or went: an inherited text colour
    // stays what it was after a padding edit.
    if (changesColourClasses(className, newClassName)) {
        computedBackgroundColor.reset();
        computedTextColor.reset();
    }
    className = std::move(newClassName);
}

bool SelectedElementInfo::hasClassName(std::string_view rendered) const
{
    return className.value_or(std::string()) == rendered;
}

} // namespace plivar
