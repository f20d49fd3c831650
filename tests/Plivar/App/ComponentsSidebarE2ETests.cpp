// The Components tab in the running editor on a copy of the fixture: it
// follows a selection made through the UI-test bridge, moves an element by a
// real pointer drag of its row, inserts a container from a row's context
// menu, and undoing both brings the page's source back byte for byte.
#include "DiagnosticLogFile.hpp"
#include "SidebarE2EFixture.hpp"

#include "../Views/XdotoolSupport.hpp"
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"

namespace plivar {
namespace {

using namespace std::chrono_literals;
using app_e2e::findNode;
using app_e2e::iterateFor;
using app_e2e::occurrences;

class ComponentsSidebarE2ETest : public app_e2e::SidebarE2ETest {
protected:
    ComponentsSidebarView& outline() { return *dynamic_cast<ComponentsSidebarView*>(sidebar->tabView()); }

    // Waits until the row of `domId` is on screen. Row widgets come and go
    // as the outline changes: look one up again after every turn of the loop.
    bool rowShown(const std::string& domId)
    {
        return iterateFor([&] { return outline().boundRow(domId) != nullptr; }, 90s);
    }
    // The Highlights section of the page, and its articles.
    const DomTreeNode* highlights()
    {
        const auto& tree = app().treeState().domTree();
        if (!tree)
            return nullptr;
        return findNode(*tree, [](const DomTreeNode& node) {
            return node.tag == "section" && node.children.size() == 4 && node.children[0].tag == "article";
        });
    }

    // Moves the pointer to the middle of the row of `domId`, `y` below its
    // top; to the middle of its name with `onName`.
    void pointerTo(const std::string& domId, double y, bool onName = false)
    {
        auto* row = outline().boundRow(domId);
        ASSERT_NE(row, nullptr) << domId;
        Gtk::Widget& part = onName ? static_cast<Gtk::Widget&>(row->nameLabel()) : *row;
        view_test::pointerTo(part, 0.5, onName ? part.get_height() / 2.0 : y);
        settle();
    }

    double rowHeight(const std::string& domId)
    {
        auto* row = outline().boundRow(domId);
        return row ? row->get_height() : 0;
    }
};

TEST_F(ComponentsSidebarE2ETest, FollowsTheSelectionMovesByDragAndInsertsAContainer)
{
    // Select the second highlight through the bridge: its row appears.
    const auto selected = driver.send({{"type", "select"}, {"labels", Json::array({"5Open design reviews"})}});
    ASSERT_TRUE(selected && selected->ok) << (selected ? selected->error.value_or("") : "");
    // Copied: the tree is replaced as the page changes.
    const auto* section = highlights();
    ASSERT_NE(section, nullptr);
    const std::string sectionDomId = section->domId;
    const RuntimeNodeRef first {section->children[0].domId, section->children[0].oid};
    const RuntimeNodeRef second {section->children[1].domId, section->children[1].oid};
    ASSERT_FALSE(section->children[1].children.empty());
    const auto secondIcon = section->children[1].children[0].component;
    ASSERT_TRUE(secondIcon.has_value());
    ASSERT_NE(secondIcon, section->children[0].children.at(0).component);
    ASSERT_TRUE(iterateFor([&] { return app().selectionStore().selectedDomId() == second.domId; }, 90s));
    ASSERT_TRUE(rowShown(second.domId)) << "the selected article's row never showed";
    ASSERT_TRUE(outline().outline().isExpanded(sectionDomId));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(outline().boundRow(second.domId)->labelArea().has_css_class("selected"));

    // Drag it above the first highlight.
    ASSERT_TRUE(rowShown(first.domId));
    const double height = rowHeight(second.domId);
    pointerTo(second.domId, height / 2.0);
    view_test::xdotool(*window, {"mousedown", "1"});
    pointerTo(second.domId, height / 2.0 + 12);
    // The target hears of a drag only as the pointer moves over it.
    pointerTo(first.domId, 3);
    pointerTo(first.domId, 4);
    ASSERT_TRUE(iterateFor(
        [&] {
            auto* target = outline().boundRow(first.domId);
            return target && target->has_css_class("drop-above");
        },
        10s));
    view_test::xdotool(*window, {"mouseup", "1"});

    ASSERT_TRUE(waitForSecondCardFirst()) << "the move never reached the source";
    ASSERT_TRUE(waitForHistory(1));
    bool requested = false;
    for (const auto& event : app_state_test::diagnosticEvents()) {
        const auto source = event.metadata.find("sourceOid");
        requested = requested
            || (event.category == "component-tree.move.requested" && source != event.metadata.end()
                && source->second == second.oid);
    }
    EXPECT_TRUE(requested);

    // Insert a container into the section from its row's context menu, once
    // the page shows the new order. Oids name positions in the source, so
    // once the preview's clone has given way the first article carries the
    // first position's oid again: what shows the moved article there is its
    // icon.
    const auto divs = occurrences(source(), "<div");
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto* now = highlights();
            return now && !now->children[0].children.empty()
                && now->children[0].children[0].component == secondIcon;
        },
        60s))
        << "the tree never showed the moved article first";
    const std::string reorderedDomId = highlights()->domId;
    ASSERT_TRUE(rowShown(reorderedDomId));
    ASSERT_TRUE(settle());
    pointerTo(reorderedDomId, 0, true);
    view_test::xdotool(*window, {"click", "3"});
    ASSERT_TRUE(iterateFor([&] { return outline().contextMenu().get_mapped(); }, 10s));
    ASSERT_TRUE(outline().activate_action("components.insert-container"));
    ASSERT_TRUE(iterateFor([&] { return occurrences(source(), "<div") == divs + 1; }, 90s))
        << "the container never reached the source";
    ASSERT_TRUE(waitForHistory(2));
    EXPECT_EQ(app().editingStore().sessionHistory().entries().back().action.kind(), EditActionKind::insert);

    // Undoing both restores the page exactly.
    app().undo();
    ASSERT_TRUE(waitForHistory(1));
    app().undo();
    ASSERT_TRUE(waitForHistory(0));
    EXPECT_EQ(source(), original);
}

} // namespace
} // namespace plivar
