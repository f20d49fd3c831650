#pragma once
// What the user has selected in the canvas, and where a selection is written
// in source (this header holds `SelectedElementInfo` and
// `SourceLocationTarget`). The selection store owns the current selection and
// derives location targets from it; the inspector, the editing store and the
// profiling harness read them. Neither record crosses a wire, so neither has
// a JSON form.
//
// A selection starts from an "elementSelected" canvas message. Its source
// position comes from the element-tree node with the same DOM id when that
// node knows file, line and column; otherwise the position stays unresolved
// (empty file, line and column 0, component = tagName) until the engine
// resolves the oid. Equality compares all ten fields so that the store
// notifies observers only on a real change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct BridgeMessage;
struct DomTreeNode;

struct SelectedElementInfo {
    std::string domId;
    std::string oid;
    // The label the canvas reported; "unknown" when the message carried none.
    std::string tagName;
    std::optional<std::string> className;
    std::optional<std::string> computedBackgroundColor;
    std::optional<std::string> computedTextColor;
    // Empty while the position is unresolved.
    std::string file;
    // 0 while the position is unresolved.
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string component;

    // The first value of a selection: the message's ids, label, class and
    // colours, with the position of `treeNode` (the element-tree node with the
    // message's DOM id, or null when there is none) when it has a file, a line
    // and a column. No selection when the message lacks `domId` or `oid`.
    static std::optional<SelectedElementInfo> fromSelection(const BridgeMessage& message,
        const DomTreeNode* treeNode);

    // A position counts only with a file and a line of at least 1.
    bool hasResolvedPosition() const;

    // The same selection at the position the engine resolved for its oid.
    SelectedElementInfo resolved(std::string resolvedFile, std::int64_t resolvedLine,
        std::int64_t resolvedCol, std::string resolvedComponent) const;

    // After a class edit that adds or removes a text or background colour
    // class (or `prose`) the computed colours no longer describe the element
    // and are dropped; other edits keep them.
    void replaceClassName(std::string newClassName);

    // Whether the element's class string is `rendered`, as the page reads
    // it: an element written without a class attribute reads as "".
    bool hasClassName(std::string_view rendered) const;

    bool operator==(const SelectedElementInfo&) const = default;
};

// One position in a source file: shown in the inspector header, opened in an
// external editor, kept for an inline text edit and restored after a
// syntax-error recovery. Every target that is produced has a line of 1 or more.
struct SourceLocationTarget {
    // The selected instance, or the root element of a component definition.
    std::optional<std::string> oid;
    std::string file;
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string component;

    bool operator==(const SourceLocationTarget&) const = default;
};

} // namespace plivar
