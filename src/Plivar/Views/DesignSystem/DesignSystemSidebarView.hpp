#pragma once
// The design-system tab: the project's design tokens as the engine groups
// them, with a filter above them, each token a DesignTokenRowView whose
// preview opens its editor.
//
// The view loads nothing and saves nothing of its own: it is made from the
// sidebar's design-system wiring, reads its navigation store (manifest, load
// state, values being edited, save states, highlighted token) and hands the
// rows its two actions — the catalogue loader (`onLoadGoogleFontCatalog`,
// given the token) and the save (`onUpdateToken`, given the token, after its
// row stored the value in the store).
//
// What shows follows the manifest's load state: "No design tokens loaded"
// (idle), a spinner with "Inspecting design tokens…" (loading), the failure
// message (failed), or, once loaded, the list; a manifest without groups
// shows "Design System Unsupported" (support status exactly "unsupported")
// or "No Tokens Extracted Yet", with the engine's reason or a fixed one.
//
// Rows are built afresh only when a manifest has loaded (every editor
// starts anew, popovers close, the filter stays); a change of values, save
// states or the highlight redraws them in place, and the filter only hides
// and shows them. The highlighted token is scrolled to the list's centre
// (200 ms, ease in-out) whenever the highlight moves to a token, and also
// when the list is first shown and after each rebuild, so a revealed or
// just-saved token is in view. A token the filter hides is not scrolled to.
//
// Named "plivar.design-system…" as the automation expects: ".filter",
// ".filter.clear", ".list", ".state.<idle|loading|failed|no-matches|
// unsupported|empty>".

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/GoogleFontCatalog.hpp"
#include "Plivar/Services/DesignSystem/DesignTokenRowModel.hpp"
#include "Plivar/Services/Sidebar/SidebarWiring.hpp"
#include "Plivar/Views/OwnFocusScrolling.hpp"
#include "Support/Async.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _AdwAnimation AdwAnimation;

namespace plivar {

class DesignTokenRowView;
class NavigationStore;

class DesignSystemSidebarView : public Gtk::Box {
public:
    using CatalogLoader = std::function<Task<GoogleFontCatalog>(const DesignToken&)>;
    using TokenAction = std::function<void(const DesignToken&)>;

    // Over the application's colour window.
    explicit DesignSystemSidebarView(DesignSystemSidebarWiring wiring);
    DesignSystemSidebarView(DesignSystemSidebarWiring wiring, DesignTokenColorPanelController& colorPanel);
    ~DesignSystemSidebarView() override;

    const std::string& searchText() const { return searchText_; }
    void setSearchText(const std::string& text);

    // The state page shown: "idle", "loading", "failed", "list",
    // "no-matches", "empty", "unsupported" or "none".
    std::string shownState() const;
    // The rows of the manifest's tokens, shown or filtered out, in order.
    std::vector<DesignTokenRowView*> rows() const;
    DesignTokenRowView* row(const std::string& tokenID) const;
    // The tokens and group titles shown now, in order.
    std::vector<std::string> shownGroupTitles() const;
    std::vector<std::string> shownTokenIDs() const;
    // How many times the rows were built.
    int rebuildCount() const { return rebuildCount_; }

    Gtk::Entry& filterField() { return filter_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::ListBox& list() { return list_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }

private:
    struct Entry {
        Gtk::ListBoxRow* row = nullptr;
        std::size_t group = 0;
        DesignTokenRowView* view = nullptr; // null for a group header
        bool shown = true;
    };

    void manifestChanged();
    void tokensChanged();
    void rebuildRows();
    void applyFilter();
    void showState();
    // Centres the highlighted row once the list has laid it out.
    void scrollToHighlightWhenLaidOut(bool animated);
    // False while the row is not laid out yet.
    bool scrollToRow(const std::string& tokenID, bool animated);

    NavigationStore& navigation_;
    DesignTokenColorPanelController& colorPanel_;
    CatalogLoader loadCatalog_;
    TokenAction updateToken_;
    std::string searchText_;

    Gtk::Stack states_;
    Gtk::Label failedMessage_;
    Gtk::Image emptySymbol_;
    Gtk::Label emptyTitle_;
    Gtk::Label emptyReason_;
    Gtk::Entry filter_;
    Gtk::Button clear_;
    Gtk::Stack results_;
    Gtk::ScrolledWindow scroller_;
    std::unique_ptr<OwnFocusScrolling> ownFocusScrolling_;
    Gtk::ListBox list_;

    std::optional<DesignSystemManifest> builtManifest_;
    std::vector<Entry> entries_;
    std::unordered_map<Gtk::ListBoxRow*, std::size_t> entryIndex_;
    std::optional<std::string> lastHighlight_;
    int rebuildCount_ = 0;
    guint pendingScroll_ = 0;
    bool pendingScrollAnimated_ = false;
    AdwAnimation* animation_ = nullptr;

    // Disconnected in the destructor.
    sigc::connection manifestConnection_;
    sigc::connection tokensConnection_;
};

} // namespace plivar
