#pragma once
// The Components tab's outline, without its widgets: the canvas's element
// tree filtered by the search text and flattened into rows, which rows are
// open, the selection the outline follows, and drag and drop.
//
// State. `searchText` and the drag state live here and die with the tab;
// `expandedDomIds` starts as the tab's owner kept it from the tab's last
// showing, so coming back to the tab finds the rows as they were. A search shows every surviving row open without touching
// `expandedDomIds`, so clearing it brings back the rows as they were; ids of
// elements that are gone stay in the set without effect. `rows()` is the
// outline as of the last change: recomputed whole, without a cache,
// whenever the tree, the search or the open rows change.
//
// Search. The query is the search text lower-cased (not trimmed: a space is
// a character like any other). It is looked for in each element's label,
// its component name or else the friendly name of its tag, lower-cased; an
// element that matches keeps its whole subtree, an element that does not
// stays only as the ancestor of one that does.
//
// Following the selection. When the selected element changes while rows are
// shown (not for the selection found at construction), its ancestors open
// and, 0.1 s later, `scrollRequested` asks the view to centre its row. A
// later change queues its own request; pending requests die with the
// outline.
//
// Drops. While a drag of this outline hovers over a row, the row's valid
// drop position (if any) is the one `dropPosition` answers. A drop asks the
// owner for the move on a later main-loop turn, after the platform's drop
// handler has returned, and clears the hovered position and the drag state
// whether or not it was taken.
//
// `changed` is emitted after each operation that changed what the outline
// shows (rows, search text, open rows, selection, drag state, hovered
// position, template-scope kinds). Main loop only; the stores and actions of
// the wiring must outlive the outline.

#include "Plivar/Services/Sidebar/RowSplice.hpp"
#include "Plivar/Services/Sidebar/SidebarWiring.hpp"
#include "Plivar/Services/Sidebar/TreeNodeDropDelegate.hpp"
#include "Plivar/Services/Sidebar/VisibleTreeRow.hpp"
#include "Support/Async.hpp"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plivar {

class ComponentTree {
public:
    static constexpr std::chrono::milliseconds selectionScrollDelay {100};

    enum class Content {
        // No element tree yet: "No elements loaded" and nothing else.
        noTree,
        // The toolbar and the empty-result message.
        emptyResult,
        // The toolbar and the rows.
        rows,
    };

    struct EmptyResultText {
        std::string headline;
        std::string text;
        bool operator==(const EmptyResultText&) const = default;
    };

    // `expandedDomIds`: the rows open when the tab was last shown.
    explicit ComponentTree(ComponentsSidebarWiring wiring, std::set<std::string> expandedDomIds = {});
    ~ComponentTree();
    ComponentTree(const ComponentTree&) = delete;
    ComponentTree& operator=(const ComponentTree&) = delete;

    // --- State
    const std::string& searchText() const { return searchText_; }
    const std::set<std::string>& expandedDomIds() const { return expandedDomIds_; }
    const ComponentTreeDragSession& dragSession() const { return dragSession_; }
    const std::vector<VisibleTreeRow>& rows() const { return rows_; }
    Content content() const;
    EmptyResultText emptyResultText() const;
    const std::optional<std::string>& selectedDomId() const;
    const TreeState& treeState() const { return wiring_.treeState; }
    bool isExpanded(const std::string& domId) const { return expandedDomIds_.contains(domId); }
    std::optional<TreeDropPosition> dropPosition(const std::string& domId) const;
    std::optional<std::size_t> rowIndex(const std::string& domId) const;

    // --- Derivation, anew from the tree and the state on each call
    // One node after the filter with a lower-cased query, or none.
    static std::optional<DomTreeNode> filterNode(const DomTreeNode& node, const std::string& query);
    // None while there is no tree; the roots unchanged without search text.
    std::optional<std::vector<DomTreeNode>> filteredRoots() const;
    // Depth first in document order; a node's children follow it when
    // `forceExpanded` or the node is open.
    std::vector<VisibleTreeRow> flattenRows(const std::vector<DomTreeNode>& nodes, std::int64_t depth,
                                            const std::optional<RuntimeNodeRef>& parentRef,
                                            bool forceExpanded) const;
    std::vector<VisibleTreeRow> visibleRows() const;

    // --- Operations
    void setSearchText(std::string text);
    void toggleExpanded(const std::string& domId);
    // Picking a row: the owner selects the element.
    void selectNode(const std::string& domId) const;
    // "Insert Container" on a container row: a new "div" as its last child.
    // Nothing for any other row.
    void insertContainer(const VisibleTreeRow& row) const;

    // A drag started on `row`; `drag` identifies the platform's drag object.
    void beginDrag(const VisibleTreeRow& row, const void* drag);
    // The drag ended, dropped anywhere or cancelled.
    void endDrag();
    // The pointer of drag `drag` is `y` below the top of `row`, which is
    // `rowHeight` high; answers the valid position there, if any.
    std::optional<TreeDropPosition> dropHovered(const VisibleTreeRow& row, double y, double rowHeight,
                                                const void* drag);
    void dropExited(const std::string& domId);
    // Drag `drag` carrying `text` dropped on `row`: whether the drop was
    // taken. Only this outline's own drag with its own text is.
    bool performDrop(const VisibleTreeRow& row, const void* drag, const std::string& text);

    sigc::signal<void()> changed;
    sigc::signal<void(const std::string& domId)> scrollRequested;

private:
    void refreshRows();
    void selectionChanged();
    void scheduleScroll(std::string domId);

    ComponentsSidebarWiring wiring_;
    std::string searchText_;
    std::set<std::string> expandedDomIds_;
    ComponentTreeDragSession dragSession_;
    // The row under a hovering drag and its valid position.
    std::optional<std::pair<std::string, TreeDropPosition>> hoveredDrop_;
    std::vector<VisibleTreeRow> rows_;
    std::optional<std::string> followedDomId_;
    Clock& clock_;
    std::vector<Clock::TimerId> scrollTimers_;
    // Disconnected on destruction.
    std::vector<sigc::connection> connections_;
};

} // namespace plivar
