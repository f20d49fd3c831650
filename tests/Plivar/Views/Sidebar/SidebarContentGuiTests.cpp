// The sidebar under its section switch, drawn on a private X display over
// real stores: only the selected tab's view exists, and switching away
// destroys it with its state, all but the component tree's open rows.

#include "SidebarGuiFixture.hpp"

#include "../../Services/Sidebar/ComponentTreeFixture.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Views/DesignSystem/DesignSystemSidebarView.hpp"
#include "Plivar/Views/ProjectNavigatorView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"
#include "Plivar/Views/Sidebar/HistorySidebarView.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"

namespace plivar {
namespace {

using namespace view_test;

// The Project and Design System tabs read these stores.
class SidebarContentGuiTest : public SidebarGuiTest {
protected:
    // Both stores below share this object, so it is declared before them. Its file lies in the
    // fixture's own config directory.
    std::shared_ptr<UserDefaultsPreferencesStore> preferences
        = std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(config.filePath("sidebar.json")));
    NavigationStore navigation {preferences};
    ScenarioLabStore lab {preferences};
};

TEST_F(SidebarContentGuiTest, OnlyTheSelectedTabExistsAndLeavingItForgetsItsStateButTheOpenRows)
{
    using component_tree_test::element;
    // A single chain of four elements, so the number of rows tells exactly how far it is open.
    tree.updateDomTree(std::vector<DomTreeNode> {
        element("dom-1", "body", {element("dom-2", "main", {element("dom-3", "section", {element("dom-4", "p")})})}),
    });
    auto* content = Gtk::make_managed<SidebarContent>(SidebarWiring {
        .windowUIStore = window,
        .project = ProjectSidebarWiring {.navigationStore = navigation, .scenarioLabStore = lab},
        .components = ComponentsSidebarWiring {.treeState = tree, .selectionStore = selection},
        .designSystem = DesignSystemSidebarWiring {.navigationStore = navigation},
        .history = HistorySidebarWiring {.editingStore = *store, .projectSessionStore = session},
    });
    present(*content, 500);

    // The cast doubles as the check of which view is shown: it gives null for another type of
    // view.
    auto* components = dynamic_cast<ComponentsSidebarView*>(content->tabView());
    ASSERT_NE(components, nullptr) << "Components is the tab shown first";
    components->outline().toggleExpanded("dom-1");
    components->outline().toggleExpanded("dom-2");
    // With dom-1 and dom-2 open the rows are dom-1, dom-2 and dom-3; dom-4 stays hidden under the
    // closed dom-3.
    ASSERT_EQ(components->outline().rows().size(), 3u);
    // Set after the rows are counted, because a filter may change them. It is there only to be
    // forgotten later.
    components->outline().setSearchText("card");
    // Taken before the switch, as the view itself must not be touched afterwards. It tells when
    // the view is gone without keeping it alive.
    const auto shown = components->lifetime();

    window.setSidebarSection(SidebarSection::history);
    EXPECT_EQ(content->shownSection(), SidebarSection::history);
    // Rows on screen may hold the list for one more turn of the main loop.
    EXPECT_TRUE(iterateUntil([&] { return shown.expired(); })) << "the previous tab's view is destroyed";
    EXPECT_NE(dynamic_cast<HistorySidebarView*>(content->tabView()), nullptr);

    window.setSidebarSection(SidebarSection::project);
    EXPECT_NE(dynamic_cast<ProjectNavigatorView*>(content->tabView()), nullptr) << "the Project tab is the navigator";
    window.setSidebarSection(SidebarSection::designSystem);
    EXPECT_NE(dynamic_cast<DesignSystemSidebarView*>(content->tabView()), nullptr);

    // Coming back builds a new view, so the pointer is fetched again; the old one refers to a
    // destroyed widget.
    window.setSidebarSection(SidebarSection::components);
    components = dynamic_cast<ComponentsSidebarView*>(content->tabView());
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(components->outline().searchText(), "");
    EXPECT_EQ(std::string(components->filterEntry().get_text()), "");
    // The view that opened these rows no longer exists, so the ids must have been kept outside it.
    EXPECT_EQ(components->outline().expandedDomIds(), (std::set<std::string> {"dom-1", "dom-2"}));
    // Three rows again means that the open rows were applied to the new list and that the old
    // filter no longer is.
    EXPECT_EQ(components->outline().rows().size(), 3u) << "the tree came back collapsed to its body";
}

} // namespace
} // namespace plivar
