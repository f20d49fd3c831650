// The Project tab end to end, in the sidebar as the application builds it,
// over a copy of the fixture with a dynamic customer page added: the route
// group shows, a route opens and is highlighted, a value typed for the
// dynamic route opens that page, and pins, a bookmark whose query keeps its
// escapes and a route preset come back when the project is opened again.
#include "AppStateTestHarness.hpp"

#include "Plivar/App/SidebarWiringBuilder.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/ProjectNavigatorRow.hpp"
#include "Plivar/Views/ProjectNavigatorView.hpp"
#include "Plivar/Views/SavedProjectViewRow.hpp"
#include "Plivar/Views/Sidebar/SidebarContent.hpp"
#include "Support/AtomicFile.hpp"

#include <gmock/gmock.h>

#include <filesystem>

namespace plivar {
namespace {

using app_e2e::iterateFor;
using app_e2e::pageText;
using namespace std::chrono_literals;

// The page prints the id it was given, so finding "Customer c-42" in the preview later shows that
// the typed value reached the route's params, not just that some page loaded.
constexpr const char* kCustomerPage = R"(export default async function CustomerPage({ params }: { params: Promise<{ id: string }> }) {
  const { id } = await params;
  return <h1 className="text-2xl font-semibold tracking-tight">Customer {id}</h1>;
}
)";

// Tree rows are looked up by these exact strings: "app:" and a path from the project root. Folder
// ids end in a slash, page ids end in the file name, and the router root has no slash. A missing
// or extra slash means the row is never found and the wait runs out.
const std::string kAppRouter = "app:src/app";
const std::string kGroup = "app:src/app/(dashboard-pages)/";
const std::string kAnalyticsFolder = "app:src/app/(dashboard-pages)/analytics/";
const std::string kAnalytics = "app:src/app/(dashboard-pages)/analytics/page.tsx";
const std::string kCustomers = "app:src/app/(dashboard-pages)/customers/";
const std::string kCustomerFolder = "app:src/app/(dashboard-pages)/customers/[id]/";
const std::string kCustomer = "app:src/app/(dashboard-pages)/customers/[id]/page.tsx";

// Matches whole texts only, so "/analytics" is not found in a label reading "/analytics/daily".
bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The shown button of `row` whose tooltip or text is `name`.
Gtk::Button* rowButton(Gtk::Widget& row, const std::string& name)
{
    for (auto* button : view_test::descendants<Gtk::Button>(row)) {
        // A row can hold buttons that are not on screen at the moment. Skipping them makes a
        // non-null result mean that the button can be clicked now, which the wait for "Open
        // Resolved Route" relies on.
        if (!button->get_mapped())
            continue;
        if (button->get_tooltip_text().raw() == name || contains(view_test::shownLabelTexts(*button), name))
            return button;
    }
    return nullptr;
}

// Expands the tree rows in order, each once it is shown.
bool expand(ProjectNavigatorView& view, const std::vector<std::string>& itemIDs)
{
    // Parents must come before their children, because a child's row can only be expanded once its
    // parent shows it. Each id is retried for up to 90 seconds, and the first one that never
    // appears ends the loop and is named in the failure.
    for (const auto& id : itemIDs)
        if (!iterateFor([&] { return view.setTreeRowExpanded(id, true); }, 90s)) {
            ADD_FAILURE() << "the tree never showed " << id;
            return false;
        }
    return true;
}

TEST(ProjectNavigatorE2E, RoutesOpenFromTheTabAndPinsBookmarksAndPresetsComeBack)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // Set before openProject, so the customer page is already among the project's files when the
    // project is opened.
    editor.prepareProject = [](const std::string& project) {
        const auto folder = project + "/src/app/(dashboard-pages)/customers/[id]";
        std::filesystem::create_directories(folder);
        writeFileAtomically(folder + "/page.tsx", kCustomerPage);
    };
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& navigation = app.navigationStore();

    auto* sidebar = Gtk::make_managed<SidebarContent>(buildSidebarWiring(app));
    editor.mainWindow->setSidebarContent(*sidebar);
    // The section is chosen before tabView is asked for, since the cast gives null for any view
    // other than the project navigator.
    app.windowUIStore().setSidebarSection(SidebarSection::project);
    auto* view = dynamic_cast<ProjectNavigatorView*>(sidebar->tabView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(iterateFor([&] { return view->shownContent() == ProjectNavigatorPresentation::Content::list; }, 120s));

    // The route group under the app router.
    ASSERT_TRUE(expand(*view, {kAppRouter}));
    ASSERT_TRUE(iterateFor([&] { return view->routeRow(kGroup) != nullptr; }, 90s));
    auto* group = view->routeRow(kGroup);
    EXPECT_TRUE(contains(view_test::shownLabelTexts(*group), "(dashboard-pages)"));

    // A route opens from its row and its row is highlighted.
    ASSERT_TRUE(expand(*view, {kGroup, kAnalyticsFolder}));
    ASSERT_TRUE(iterateFor([&] { return view->routeRow(kAnalytics) != nullptr; }, 90s));
    // The button carries the address and not the folder path: a name in parentheses groups routes
    // without adding a segment, so (dashboard-pages)/analytics/page.tsx is "/analytics".
    auto* open = rowButton(*view->routeRow(kAnalytics), "/analytics");
    ASSERT_TRUE(open);
    view_test::click(*open);
    ASSERT_TRUE(editor.waitForPreviewToSettle("/analytics")) << editor.previewEvents();
    ASSERT_TRUE(iterateFor(
        [&] {
            // The row is fetched anew on each poll and may be absent for a while, so no pointer is
            // kept from before the click.
            auto* row = view->routeRow(kAnalytics);
            return row && row->has_css_class("plivar-navigator-row-selected");
        },
        90s));
    // The highlight is the row's CSS class, while this is the store's own record; both must name
    // the same page.
    EXPECT_EQ(navigation.selectedProjectItemID(), kAnalytics);
    view_test::click(*rowButton(*view->routeRow(kAnalytics), "Pin route"));
    ASSERT_THAT(navigation.pinnedProjectItemIDs(), testing::ElementsAre(kAnalytics));

    // The dynamic route: a value typed, then "Open Resolved Route".
    ASSERT_TRUE(expand(*view, {kCustomers, kCustomerFolder}));
    ASSERT_TRUE(iterateFor([&] { return view->routeRow(kCustomer) != nullptr; }, 90s));
    auto* customer = view->routeRow(kCustomer);
    EXPECT_FALSE(customer->content().isOpenable) << "a route template is no address";
    view_test::click(*rowButton(*customer, "Set route parameters"));
    // The click asks the row for its parameter fields. The row is then looked up again before use
    // instead of trusting the pointer taken before the click.
    ASSERT_TRUE(iterateFor([&] { return view->routeRow(kCustomer)->parameterField("[id]") != nullptr; }, 90s));
    customer = view->routeRow(kCustomer);
    customer->parameterField("[id]")->set_text("c-42");
    // The button is waited for because it depends on the value just typed: "/customers/[id]" with
    // "c-42" resolves to "/customers/c-42".
    ASSERT_TRUE(iterateFor([&] { return rowButton(*view->routeRow(kCustomer), "Open Resolved Route"); }, 90s));
    view_test::click(*rowButton(*view->routeRow(kCustomer), "Save Preset"));
    ASSERT_EQ(navigation.parameterizedRoutePresetsByItemID().at(kCustomer).size(), 1u);
    // A copy, not a reference, because closing the project below empties the store's lists while
    // the id is still needed for comparison. The bookmark is copied for the same reason.
    const auto preset = navigation.parameterizedRoutePresetsByItemID().at(kCustomer).front();
    view_test::click(*rowButton(*view->routeRow(kCustomer), "Open Resolved Route"));
    ASSERT_TRUE(editor.waitForPreviewToSettle("/customers/c-42")) << editor.previewEvents();
    // The address settling and the text being rendered are separate events, so the text gets its
    // own wait.
    EXPECT_TRUE(iterateFor([&] { return pageText(app).find("Customer c-42") != std::string::npos; }, 60s));
    view_test::waitForFrames(*view);
    view_test::savePng(*editor.mainWindow, view_test::screenshotPath("project-navigator-e2e"));

    // A bookmark of a query with an escaped "&".
    ASSERT_TRUE(editor.navigate("/orders?q=a%26b"));
    // The store's current location is the decoded form, in which the escaped "&" looks like a
    // separator: "q=a%26b" is one value, "a&b", but "q=a&b" reads as q=a and a second parameter b.
    // That is why the bookmark has to keep the escaped form.
    ASSERT_TRUE(iterateFor([&] { return navigation.currentRouteLocation() == "/orders?q=a&b"; }, 90s));
    view_test::click(view->saveViewButton());
    ASSERT_EQ(navigation.savedProjectViews().size(), 1u);
    const auto bookmark = navigation.savedProjectViews().front();
    EXPECT_EQ(bookmark.relativeURL, "/orders?q=a%26b");

    // All three come back with the project, and the bookmark reopens exactly
    // its address.
    ASSERT_TRUE(runUntilComplete(app.closeProject(false)));
    // Empty lists here prove that what is found after reopening was loaded again and not left over
    // in memory.
    EXPECT_TRUE(navigation.savedProjectViews().empty());
    EXPECT_TRUE(navigation.pinnedProjectItemIDs().empty());
    ASSERT_TRUE(editor.reopenProject());
    ASSERT_TRUE(iterateFor([&] { return view->shownContent() == ProjectNavigatorPresentation::Content::list; }, 120s));
    EXPECT_THAT(navigation.pinnedProjectItemIDs(), testing::ElementsAre(kAnalytics));
    ASSERT_EQ(navigation.savedProjectViews().size(), 1u);
    // The same id, not just the same address, shows that the bookmark was restored and not created
    // afresh.
    EXPECT_EQ(navigation.savedProjectViews().front().id, bookmark.id);
    EXPECT_EQ(navigation.savedProjectViews().front().relativeURL, "/orders?q=a%26b");
    // Checked before at(), which throws on a missing key, so a lost preset is reported as a plain
    // failed assertion.
    ASSERT_EQ(navigation.parameterizedRoutePresetsByItemID().count(kCustomer), 1u);
    ASSERT_EQ(navigation.parameterizedRoutePresetsByItemID().at(kCustomer).size(), 1u);
    EXPECT_EQ(navigation.parameterizedRoutePresetsByItemID().at(kCustomer).front().id, preset.id);
    EXPECT_EQ(navigation.parameterizedRoutePresetsByItemID().at(kCustomer).front().resolvedPath, "/customers/c-42");
    EXPECT_THAT(view->sectionHeaders(), testing::Contains("Pinned Routes"));
    ASSERT_TRUE(iterateFor([&] { return view->savedViewRow(bookmark.id) != nullptr; }, 90s));
    view_test::click(*view->savedViewRow(bookmark.id)->openButton());
    ASSERT_TRUE(editor.waitForPreviewToSettle("/orders?q=a%26b")) << editor.previewEvents();
    // The decoded location would be the same for an unescaped "&", so this line alone cannot tell
    // the two apart. The next one compares the raw end of the URL, leaving out the host and port,
    // and an absent URL fails it as an empty string.
    EXPECT_EQ(NavigationStore::relativeRouteLocation(app.projectSessionStore().currentPreviewURL()), "/orders?q=a&b");
    EXPECT_TRUE(app.projectSessionStore().currentPreviewURL().value_or("").ends_with("/orders?q=a%26b"));
}

} // namespace
} // namespace plivar
