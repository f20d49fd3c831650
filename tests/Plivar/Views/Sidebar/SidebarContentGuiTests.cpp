// The sidebar under its section switch, drawn on a private X display over
// real stores: only the selected tab's view exists, and switching away
// destroys it with its state.

#include "SidebarGuiFixture.hpp"

#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"

namespace plivar {
namespace {

using namespace view_test;

using SidebarContentGuiTest = SidebarGuiTest;

TEST_F(SidebarContentGuiTest, OnlyTheSelectedTabExistsAndLeavingItForgetsItsState)
{
    auto* content = Gtk::make_managed<SidebarContent>(SidebarWiring {
        .windowUIStore = window,
        .components = ComponentsSidebarWiring {.treeState = tree, .selectionStore = selection},
        .history = HistorySidebarWiring {.editingStore = *store, .projectSessionStore = session},
    });
    present(*content, 500);

    auto* components = dynamic_cast<ComponentsSidebarView*>(content->tabView());
    ASSERT_NE(components, nullptr) << "Components is the tab shown first";
    components->outline().setSearchText("card");
    const auto shown = components->lifetime();

    window.setSidebarSection(SidebarSection::history);
    EXPECT_EQ(content->shownSection(), SidebarSection::history);
    EXPECT_TRUE(shown.expired()) << "the previous tab's view is destroyed";
    EXPECT_EQ(dynamic_cast<ComponentsSidebarView*>(content->tabView()), nullptr);

    window.setSidebarSection(SidebarSection::components);
    components = dynamic_cast<ComponentsSidebarView*>(content->tabView());
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(components->outline().searchText(), "");
    EXPECT_EQ(std::string(components->filterEntry().get_text()), "");
    EXPECT_TRUE(components->outline().expandedDomIds().empty());
}

} // namespace
} // namespace plivar
