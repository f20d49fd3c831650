/*
 * Swaps the sidebar's single child whenever the window store names another section. Every store
 * change runs `showSelectedSection`, which saves what must survive, drops the old view and has
 * `makeTabView` build the next.
 */
#include "Plivar/Views/Sidebar/SidebarContent.hpp"

#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/DesignSystem/DesignSystemSidebarView.hpp"
#include "Plivar/Views/ProjectNavigatorView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"
#include "Plivar/Views/Sidebar/HistorySidebarView.hpp"

namespace plivar {

SidebarContent::SidebarContent(SidebarWiring wiring)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , wiring_(std::move(wiring))
{
    set_hexpand(true);
    set_vexpand(true);
    windowConnection_ = wiring_.windowUIStore.changed.connect([this] { showSelectedSection(); });
    showSelectedSection();
}

SidebarContent::~SidebarContent()
{
    // The handler is a lambda holding a bare `this`, which sigc++ cannot track, so it has to be
    // disconnected by hand.
    windowConnection_.disconnect();
}

void SidebarContent::showSelectedSection()
{
    const auto section = wiring_.windowUIStore.sidebarSection();
    // The store also signals for other window state; rebuilding then would lose the tab's scroll
    // position and filter.
    if (section == shownSection_)
        return;
    // Must come before the removal, which destroys the view. On the first call `tabView_` is null
    // and the cast gives null too.
    if (auto* components = dynamic_cast<ComponentsSidebarView*>(tabView_))
        componentTreeExpandedDomIds_ = components->outline().expandedDomIds();
    if (tabView_)
        remove(*tabView_);
    tabView_ = nullptr;
    // Set before building, so a store change during construction returns early instead of building
    // a second view.
    shownSection_ = section;
    tabView_ = makeTabView(section);
    tabView_->set_hexpand(true);
    tabView_->set_vexpand(true);
    append(*tabView_);
}

Gtk::Widget* SidebarContent::makeTabView(SidebarSection section)
{
    switch (section) {
    case SidebarSection::components:
        return Gtk::make_managed<ComponentsSidebarView>(wiring_.components, componentTreeExpandedDomIds_);
    case SidebarSection::history:
        return Gtk::make_managed<HistorySidebarView>(wiring_.history);
    case SidebarSection::project:
        return Gtk::make_managed<ProjectNavigatorView>(wiring_.project);
    case SidebarSection::designSystem:
        return Gtk::make_managed<DesignSystemSidebarView>(wiring_.designSystem);
    }
    // Only a value outside the enumeration gets here.
    return Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
}

} // namespace plivar
