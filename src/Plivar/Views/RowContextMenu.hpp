#pragma once
// The context menu of a navigator row: a popover menu built from the row's
// menu items (ProjectNavigatorPresentation::MenuItem), opened by a right
// click on the row and by Menu or Shift+F10 while the focus is inside it.
// Each item triggers "row.<action>", answered by the handler the row gives.
//
// Nothing is built until the menu opens: the items are asked for then, and
// the popover and its menu are made at the first opening and again only
// when the items differ from those of the last one. A list shows hundreds of
// rows that are never opened, and rows are reused for other items. An empty
// list opens nothing. A chosen entry is handled on the next main-loop turn,
// so a handler may remove the row.

#include "Plivar/Services/ProjectNavigatorPresentation.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plivar {

class RowContextMenu {
public:
    using Items = std::function<std::vector<ProjectNavigatorPresentation::MenuItem>()>;
    using Handler = std::function<void(const std::string& action)>;

    // Attaches itself to `row`, which owns the popover and outlives this.
    RowContextMenu(Gtk::Widget& row, Items items, Handler handler);
    RowContextMenu(const RowContextMenu&) = delete;
    RowContextMenu& operator=(const RowContextMenu&) = delete;
    ~RowContextMenu();

    // What the menu offers now.
    std::vector<ProjectNavigatorPresentation::MenuItem> items() const { return items_ ? items_() : decltype(items_())(); }
    // Opens the menu at the row's pointer position or, without one, under
    // the row's top-left corner.
    void popup(double x = 0, double y = 0);
    // The popover, made now when the menu never opened (tests choose an
    // entry in it).
    Gtk::PopoverMenu& popover();
    // Whether the menu was ever built.
    bool isBuilt() const { return popover_ != nullptr; }

private:
    void build(const std::vector<ProjectNavigatorPresentation::MenuItem>& items);

    Gtk::Widget& row_;
    Items items_;
    Handler handler_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::vector<ProjectNavigatorPresentation::MenuItem> built_;
    std::unique_ptr<Gtk::PopoverMenu> popover_;
    sigc::connection pending_;
};

} // namespace plivar
