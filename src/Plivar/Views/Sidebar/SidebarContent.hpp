#pragma once
// What the sidebar shows under its section switch: the view of the selected
// tab, and only that one. It is built when `WindowUIStore::sidebarSection`
// names another tab and the previous tab's view is destroyed with its
// transient state (the component filter, an open details popover). The
// component tree's open rows are kept here across its showings: a user who
// opened the tree down to an element finds it so on coming back.

#include "Plivar/Models/SidebarSection.hpp"
#include "Plivar/Services/Sidebar/SidebarWiring.hpp"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <optional>
#include <set>
#include <string>

namespace plivar {

class SidebarContent : public Gtk::Box {
public:
    explicit SidebarContent(SidebarWiring wiring);
    ~SidebarContent() override;

    std::optional<SidebarSection> shownSection() const { return shownSection_; }
    // The selected tab's view.
    Gtk::Widget* tabView() const { return tabView_; }

private:
    void showSelectedSection();
    Gtk::Widget* makeTabView(SidebarSection section);

    SidebarWiring wiring_;
    std::optional<SidebarSection> shownSection_;
    // Managed: removing it destroys it, children first.
    Gtk::Widget* tabView_ = nullptr;
    // The component tree's open rows, taken from its view when it goes.
    std::set<std::string> componentTreeExpandedDomIds_;
    // Disconnected on destruction.
    sigc::connection windowConnection_;
};

} // namespace plivar
