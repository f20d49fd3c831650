#pragma once
// The context menu of a navigator row: a popover menu built from the row's
// menu items (ProjectNavigatorPresentation::MenuItem), opened by a right
// click on the row and by Menu or Shift+F10 while the focus is inside it.
// Each item triggers "row.<action>", answered by the handler the row gives.
// The menu is rebuilt only when the items differ; an empty list opens
// nothing. A chosen entry is handled on the next main-loop turn, so a
// handler may remove the row.

#include "Plivar/Services/ProjectNavigatorPresentation.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>
#include <vector>

namespace plivar {

class RowContextMenu {
public:
    using Handler = std::function<void(const std::string& action)>;

    // Attaches itself to `row`, which owns the popover and outlives this.
    RowContextMenu(Gtk::Widget& row, Handler handler);
    RowContextMenu(const RowContextMenu&) = delete;
    RowContextMenu& operator=(const RowContextMenu&) = delete;
    ~RowContextMenu();

    void setItems(const std::vector<ProjectNavigatorPresentation::MenuItem>& items);
    const std::vector<ProjectNavigatorPresentation::MenuItem>& items() const { return items_; }
    // Opens the menu at the row's pointer position or, without one, under
    // the row's top-left corner.
    void popup(double x = 0, double y = 0);
    // The popover shown while the menu is open (tests choose an entry in it).
    Gtk::PopoverMenu& popover() { return popover_; }

private:
    Gtk::Widget& row_;
    Handler handler_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::vector<ProjectNavigatorPresentation::MenuItem> items_;
    Gtk::PopoverMenu popover_;
    sigc::connection pending_;
};

} // namespace plivar
