#pragma once
// Names edits in the user's terms for the session history. An EditAction's
// own texts speak in oids; when an edit is queued, the presenter turns them
// into "Update Classes on PricingCard", "Moved Button before Heading in
// <div>" by looking the elements up in the selection and the canvas element
// tree of that moment. So it must be asked before the edit makes the canvas
// or the selection forget the element (a delete: before the selection is
// cleared).
//
// Naming rules:
// - a tag: its friendly name ("Button", "Heading"), but "<tag>" for div-like
//   containers ("Container"), spans ("Text") and tags without one;
// - the selected element: its component name when it starts with an
//   upper-case letter or differs from the tag, else the tag's name;
// - a tree node: its component name or the tag's name, plus " 2" for the
//   second of several instances;
// - an oid: the selected element's name when it is selected, else its tree
//   node's, else the fallback tag's, else "Element".
// Labels cut names of 25 or more user-perceived characters to 21 and "...";
// details carry whole names.
//
// Reads only; never changes the stores.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/EditAction.hpp"
#include "Plivar/Models/HistoryPresentation.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class SelectionStore;
class TreeState;

class HistoryPresenter {
public:
    // The element-tree node of an oid, or null.
    using NodeLookup = std::function<const DomTreeNode*(const std::string& oid)>;

    HistoryPresenter(std::optional<std::string> selectedOid, std::optional<SelectedElementInfo> selectedElement,
        NodeLookup nodeForOid = {});

    // The selection as it is now and the live tree. Use it at once: tree
    // nodes are looked up when asked, and the tree may be replaced later.
    static HistoryPresenter current(const SelectionStore& selection, const TreeState& tree);

    HistoryPresentation historyPresentation(const EditAction& action) const;

    std::string historyElementName(const std::string& oid,
        const std::optional<std::string>& fallbackTagName = std::nullopt) const;
    static std::string historyElementName(const SelectedElementInfo& element);
    static std::string historyElementName(const DomTreeNode& node);
    static std::string historyTagName(std::string_view tag);

    // The selected element's file for edits of one element (class, text,
    // image, icon, delete), the token's file for a design-token update; no
    // files for moves, inserts and pastes.
    std::vector<std::string> historyFileHints(const EditAction& action) const;
    // The selected element's non-empty file when `oid` is the selected one.
    std::optional<std::string> selectedFileHint(const std::string& oid) const;

private:
    std::optional<std::string> selectedOid_;
    std::optional<SelectedElementInfo> selectedElement_;
    NodeLookup nodeForOid_;
};

} // namespace plivar
