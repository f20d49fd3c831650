/*
 * Turns an edit action into a short label, a detail sentence and a list of source files for the
 * session history. Each entry starts from the action's payload variant, which is visited with one
 * lambda per kind of edit; the lambdas resolve oids to names through the selection first and the
 * element tree second. The presenter holds its own copy of the selection, but reaches the tree
 * through a callback, so the tree has to outlive the presenter. Labels get a shortened name, while
 * the detail built beside them gets the same name in full.
 */
#include "Plivar/Stores/HistoryPresenter.hpp"

#include "Plivar/Models/UserCharacters.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Stores/TreeState.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

namespace plivar {

namespace {

// Merges several lambdas into one visitor by inheriting the call operator of each. Overload
// resolution then picks the lambda for a payload, so an exact parameter type wins over a generic
// `const auto&` one.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Lets `Overloaded {a, b}` deduce its template arguments from the lambdas, whose types cannot be
// written out.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Names in labels: 25 characters or more become 21 and "...".
std::string labelName(std::string_view name)
{
    return shortenedText(name, 25, 21);
}

// Tests the first whole UTF-8 character rather than the first byte, so a component called "Écran"
// counts as upper case too.
bool startsWithUppercaseLetter(std::string_view text)
{
    if (text.empty())
        return false;
    // GLib answers -1 for an invalid sequence and -2 for one that is cut short. Both must be ruled
    // out before the value is used as a character.
    const gunichar first = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    return first != static_cast<gunichar>(-1) && first != static_cast<gunichar>(-2) && g_unichar_isupper(first);
}

} // namespace

HistoryPresenter::HistoryPresenter(std::optional<std::string> selectedOid,
    std::optional<SelectedElementInfo> selectedElement, NodeLookup nodeForOid)
    : selectedOid_(std::move(selectedOid)), selectedElement_(std::move(selectedElement)),
      nodeForOid_(std::move(nodeForOid))
{
}

// The selection is fixed at this call, while the lambda keeps a reference to `tree` and asks it
// afresh on each lookup.
HistoryPresenter HistoryPresenter::current(const SelectionStore& selection, const TreeState& tree)
{
    return HistoryPresenter(selection.selectedOid(), selection.selectedElement(),
        [&tree](const std::string& oid) { return tree.nodeForOid(oid); });
}

std::string HistoryPresenter::historyTagName(std::string_view tag)
{
    const std::string friendly = DomTreeNode::friendlyName(tag);
    // A friendly name equal to the tag says nothing new, so the tag is shown in brackets instead.
    // "div", whose friendly name is "Container", becomes "<div>".
    if (friendly == "Container" || friendly == "Text" || friendly == tag)
        return "<" + std::string(tag) + ">";
    return friendly;
}

std::string HistoryPresenter::historyElementName(const SelectedElementInfo& element)
{
    const std::string component = trimmedWhitespaceAndNewlines(element.component);
    // The upper-case test comes first because "Button" on a `button` tag equals the tag once both
    // are lowercased, yet is still a component name. "button" on `button` fails both tests and is
    // named by its tag; "hero" on `section` passes the second.
    if (!component.empty()
        && (startsWithUppercaseLetter(component) || lowercased(component) != lowercased(element.tagName)))
        return component;
    return historyTagName(element.tagName);
}

std::string HistoryPresenter::historyElementName(const DomTreeNode& node)
{
    // An absent component and one made only of white space both end up empty here, and so fall
    // back to the tag. Unlike the selected element, a node's component name is used whatever its
    // case.
    const std::string component = node.component ? trimmedWhitespaceAndNewlines(*node.component) : std::string();
    std::string name = component.empty() ? historyTagName(node.tag) : component;
    // The number is added only when both values are known and there are at least two instances, so
    // a lone "Card" stays "Card". The index is printed as stored, with no offset.
    if (node.instanceIndex && node.instanceCount && *node.instanceCount >= 2)
        name += " " + std::to_string(*node.instanceIndex);
    return name;
}

std::string HistoryPresenter::historyElementName(const std::string& oid,
    const std::optional<std::string>& fallbackTagName) const
{
    // A selected oid without element details does not stop here; it goes on to the tree like any
    // other oid.
    if (selectedOid_ && *selectedOid_ == oid && selectedElement_)
        return historyElementName(*selectedElement_);
    // The lookup is optional in the constructor, and calling an empty `std::function` would throw.
    if (nodeForOid_) {
        if (const DomTreeNode* node = nodeForOid_(oid))
            return historyElementName(*node);
    }
    if (fallbackTagName)
        return historyTagName(*fallbackTagName);
    return "Element";
}

std::optional<std::string> HistoryPresenter::selectedFileHint(const std::string& oid) const
{
    if (!selectedElement_)
        return std::nullopt;
    // Either oid is enough for a match, so the file is also found when `selectedOid_` is unset but
    // the element itself carries the oid asked for.
    const bool isSelected = (selectedOid_ && *selectedOid_ == oid) || selectedElement_->oid == oid;
    if (!isSelected || selectedElement_->file.empty())
        return std::nullopt;
    return selectedElement_->file;
}

std::vector<std::string> HistoryPresenter::historyFileHints(const EditAction& action) const
{
    // The generic lambda at the end takes each payload type not named above it and reads
    // `elementOid` from it. A new kind of edit without that member will not compile until it gets
    // its own lambda. The return types are spelled out because `std::visit` needs the same one
    // from all lambdas.
    return std::visit(
        Overloaded {
            [](const EditAction::DesignTokenUpdate& update) -> std::vector<std::string> {
                if (update.sourceFile.empty())
                    return {};
                return {update.sourceFile};
            },
            [](const EditAction::Move&) -> std::vector<std::string> { return {}; },
            [](const EditAction::Insert&) -> std::vector<std::string> { return {}; },
            [](const EditAction::CopyPaste&) -> std::vector<std::string> { return {}; },
            [this](const auto& edit) -> std::vector<std::string> {
                if (auto hint = selectedFileHint(edit.elementOid))
                    return {std::move(*hint)};
                return {};
            },
        },
        action.payload());
}

HistoryPresentation HistoryPresenter::historyPresentation(const EditAction& action) const
{
    const auto name = [this](const std::string& oid) { return historyElementName(oid); };
    // Builds the tail of a detail: " before Heading in <div>" with a sibling, or just " in <div>"
    // when there is none to stand before.
    const auto placement = [&](const std::optional<std::string>& insertBeforeOid, const std::string& parentOid) {
        return (insertBeforeOid ? " before " + name(*insertBeforeOid) : std::string()) + " in " + name(parentOid);
    };
    // There is no generic lambda here, so a new payload type fails to compile until wording is
    // written for it.
    return std::visit(
        Overloaded {
            [&](const EditAction::Move& move) {
                const std::string element = name(move.elementOid);
                return HistoryPresentation {"Move " + labelName(element),
                    "Moved " + element + placement(move.insertBeforeOid, move.targetParentOid), {}};
            },
            [&](const EditAction::ClassEdit& edit) {
                // Only a change to or from an empty class list gets its own verb. Two filled
                // lists, or two empty ones, keep "Update".
                std::string prefix = "Update Classes on ";
                if (!edit.oldClassName.empty() && edit.newClassName.empty())
                    prefix = "Clear Classes on ";
                else if (edit.oldClassName.empty() && !edit.newClassName.empty())
                    prefix = "Add Classes to ";
                return HistoryPresentation {prefix + labelName(name(edit.elementOid)), action.historyDetail(),
                    historyFileHints(action)};
            },
            [&](const EditAction::TextEdit& edit) {
                return HistoryPresentation {"Edit Text in " + labelName(name(edit.elementOid)),
                    action.historyDetail(), historyFileHints(action)};
            },
            [&](const EditAction::ImageSwap& swap) {
                return HistoryPresentation {"Change Image in " + labelName(name(swap.elementOid)),
                    action.historyDetail(), historyFileHints(action)};
            },
            [&](const EditAction::IconSwap& swap) {
                return HistoryPresentation {"Change Icon in " + labelName(name(swap.elementOid)),
                    action.historyDetail(), historyFileHints(action)};
            },
            [&](const EditAction::DesignTokenUpdate& update) {
                std::string detail = "Updated " + update.tokenName + " in " + update.sourceFile;
                if (update.line)
                    detail += ":" + std::to_string(*update.line);
                return HistoryPresentation {"Update Token " + labelName(update.tokenName), std::move(detail),
                    historyFileHints(action)};
            },
            [&](const EditAction::Delete& remove) {
                const std::string element = name(remove.elementOid);
                return HistoryPresentation {"Delete " + labelName(element), "Removed " + element,
                    historyFileHints(action)};
            },
            [&](const EditAction::Insert& insert) {
                // The new element is named from the tag in the payload, not by an oid lookup; only
                // its parent and sibling are looked up.
                const std::string tag = historyTagName(insert.tagName);
                return HistoryPresentation {"Insert " + labelName(tag),
                    "Inserted " + tag + placement(insert.insertBeforeOid, insert.targetParentOid)
                        + historyClassSuffix(insert.className),
                    {}};
            },
            [&](const EditAction::CopyPaste& paste) {
                // Passes the fallback tag, so a source found neither in the selection nor in the
                // tree is still named by its tag rather than as "Element".
                const std::string pasted = historyElementName(paste.sourceOid, paste.fallbackTagName);
                return HistoryPresentation {"Paste " + labelName(pasted),
                    "Pasted " + pasted + placement(paste.insertBeforeOid, paste.targetParentOid), {}};
            },
        },
        action.payload());
}

} // namespace plivar
