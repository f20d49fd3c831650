#pragma once
// The Components tab: the canvas's element tree as a filterable, indented
// outline (`ComponentTree` holds its state and rules; this is the widget).
//
// Before the first element tree only "No elements loaded" shows. Then a
// divider, the filter field (with a clear button while it holds text) and
// the outline, or a message when no row is left. The outline is a list view
// over a flat list of rows, updated by replacing only the rows that changed,
// so the scroll position stays. A row picks its element on a click, opens
// and closes with its chevron, drags onto other rows to move its element,
// and offers "Insert Container" on a right click when it is a container.
// When the outline follows the selection it centres the selected row.
//
// Everything the view shows is set as plain text. It lives as long as the
// tab is shown; its state, timers and drags end with it.

#include "Plivar/Services/Sidebar/ComponentTree.hpp"
#include "Plivar/Views/Sidebar/RowObject.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plivar {

class ComponentTreeRowView;

class ComponentsSidebarView : public Gtk::Box {
public:
    static constexpr const char* kListIdentifier = "plivar.components.list";
    static constexpr const char* kFilterIdentifier = "plivar.components.filter";
    static constexpr const char* kFilterClearIdentifier = "plivar.components.filter.clear";
    // The outline's content starts this far below its top edge.
    static constexpr int kListTopInset = 20;

    // `expandedDomIds`: the rows open when the tab was last shown.
    explicit ComponentsSidebarView(ComponentsSidebarWiring wiring, std::set<std::string> expandedDomIds = {});
    ~ComponentsSidebarView() override;

    ComponentTree& outline() { return outline_; }
    Gtk::Label& noTreeLabel() { return *noTreeLabel_; }
    Gtk::Entry& filterEntry() { return *filterEntry_; }
    Gtk::Button& filterClearButton() { return *filterClearButton_; }
    Gtk::Box& emptyResult() { return *emptyResult_; }
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    Gtk::ListView& listView() { return *listView_; }
    Gtk::PopoverMenu& contextMenu() { return contextMenu_; }
    // The row widget bound to `domId` now, if the row is on screen.
    ComponentTreeRowView* boundRow(const std::string& domId) const;

    // For the rows. A row outliving the view (the view's base class destroys
    // the list after the view's own members) sees `lifetime` expired.
    std::weak_ptr<char> lifetime() const { return alive_; }
    void rowBound(ComponentTreeRowView& row);
    void rowUnbound(ComponentTreeRowView& row);
    // Right click at (x, y) in a row: the menu for container rows; nothing
    // on others.
    void openContextMenu(ComponentTreeRowView& row, double x, double y);

private:
    void sync();
    void centreRow(const std::string& domId);

    ComponentTree outline_;
    Gtk::Label* noTreeLabel_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::Entry* filterEntry_ = nullptr;
    Gtk::Button* filterClearButton_ = nullptr;
    Gtk::Box* emptyResult_ = nullptr;
    Gtk::Label* emptyHeadline_ = nullptr;
    Gtk::Label* emptyText_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::ListView* listView_ = nullptr;
    // Not managed: the box lets go of it on disposal, before this object ends.
    Gtk::PopoverMenu contextMenu_;
    Glib::RefPtr<Gio::ListStore<RowObject<VisibleTreeRow>>> store_;
    std::vector<VisibleTreeRow> shownRows_;
    std::set<ComponentTreeRowView*> boundRows_;
    // The row "Insert Container" applies to.
    std::optional<VisibleTreeRow> menuRow_;
    bool syncing_ = false;
    // Disconnected on destruction.
    std::vector<sigc::connection> connections_;
    // Declared last, so it expires first.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
