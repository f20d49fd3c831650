// The Project tab in a real window over a sample route map: its placeholders,
// every section, a search, a parameter editor with presets and a rename, with
// real key presses and clicks where focus and menus matter. Screenshots go to
// the build directory's test-screenshots.
#include "Plivar/Views/ProjectNavigatorView.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Views/ProjectNavigatorRow.hpp"
#include "Plivar/Views/RowContextMenu.hpp"
#include "Plivar/Views/SavedProjectViewRow.hpp"
#include "Support/TempDirectory.hpp"
#include "ViewTestSupport.hpp"
#include "XdotoolSupport.hpp"

#include <gmock/gmock.h>

#include <cmath>

namespace plivar {
namespace {

using namespace view_test;
using testing::ElementsAre;

// Builds one item of a route map. The file name depends on the children handed in:
// route("app/page", ...) with none gets "app/page/page.tsx", and an item given children gets
// "/layout.tsx" instead. No reason is set here, so a caller that wants one assigns it afterwards.
ProjectNavigatorItem route(std::string id, std::string title, std::string kind, std::optional<std::string> path,
                           bool openable, std::vector<ProjectNavigatorItem> children = {})
{
    // The initialisers run in the order written, and two of them rely on it. The id is copied, not
    // moved, because the file is built from it next, and children is tested for emptiness before
    // the last initialiser moves it away.
    return ProjectNavigatorItem {.id = id, .title = std::move(title), .kind = std::move(kind),
                                 .file = id + (children.empty() ? "/page.tsx" : "/layout.tsx"), .urlPath = std::move(path),
                                 .openable = openable, .reason = std::nullopt, .children = std::move(children)};
}

// The map most tests load: one root, "app", over a page, a route group with two pages and two
// dynamic routes. Tests look rows up by these ids and match the paths "/analytics" and "/orders"
// to preview URLs, so changing either here means changing the tests too.
ProjectNavigatorManifest sampleManifest()
{
    auto blog = route("app/blog/[slug]", "Blog Post", "dynamicRoute", "/blog/[slug]", false);
    // The row is expected to show this text, and ShowsEverySectionAndRemembersExpandedBranches
    // looks for it word for word.
    blog.reason = "Needs a value for [slug]";
    return ProjectNavigatorManifest {.items = {route(
                                         "app", "App Router", "appRouter", std::nullopt, false,
                                         {route("app/page", "Home", "page", "/", true),
                                          route("app/(dashboard-pages)", "(dashboard-pages)", "routeGroup",
                                                std::nullopt, false,
                                                {route("app/(dashboard-pages)/analytics", "Analytics", "page",
                                                       "/analytics", true),
                                                 route("app/(dashboard-pages)/orders", "Orders", "page", "/orders",
                                                       true)}),
                                          blog,
                                          route("app/customers/[id]", "Customer", "dynamicRoute", "/customers/[id]",
                                                false)})}};
}

// Sections of 50 routes, every route with a layout below it.
ProjectNavigatorManifest generatedManifest(int routes)
{
    // Root and sections are made without children and filled afterwards, so their file names keep
    // the "/page.tsx" ending that route() gives a childless item.
    auto app = route("app", "App Router", "appRouter", std::nullopt, false);
    // The section count is rounded up and std::min cuts the last one short: 2000 routes give 40
    // full sections, 120 give three, the last holding routes 100 to 119. With 0 the root stays
    // empty.
    for (int section = 0; section * 50 < routes; ++section) {
        const auto name = "section-" + std::to_string(section);
        auto group = route("app/" + name, name, "routeSegment", "/" + name, true);
        for (int index = section * 50; index < std::min(routes, (section + 1) * 50); ++index) {
            // The path also forms the id. Index 12 gives "/section-0/route-12" and the id
            // "app/section-0/route-12", which the keystroke test follows by name.
            const auto path = "/" + name + "/route-" + std::to_string(index);
            group.children.push_back(route("app" + path, "Route " + std::to_string(index), "page", path, true,
                                           {route("app" + path + "/layout", "layout", "layout", std::nullopt, false)}));
        }
        app.children.push_back(std::move(group));
    }
    return ProjectNavigatorManifest {.items = {std::move(app)}};
}

// Takes the ids of the given items in order and does not go down into their children, which suits
// the flat list of search results it is compared with.
std::vector<std::string> idsOf(const std::vector<ProjectNavigatorItem>& items)
{
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

// Compares whole texts, not parts of them: a label "Orders Weekly" does not count as "Orders".
bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A button's own label, else the texts of the labels inside it.
std::string buttonText(Gtk::Button& button)
{
    if (!button.get_label().empty())
        return button.get_label();
    // Several labels are joined with nothing between them, and a button with an icon alone yields
    // an empty text.
    std::string text;
    for (auto* label : descendants<Gtk::Label>(button))
        text += label->get_text();
    return text;
}

// Takes the first button whose whole text matches and skips unmapped ones, so a button in a hidden
// part of the view is not found. With no match it records a failure naming the text and returns
// null.
Gtk::Button* shownButtonLabelled(Gtk::Widget& root, const std::string& text)
{
    for (auto* button : descendants<Gtk::Button>(root))
        if (button->get_mapped() && buttonText(*button) == text)
            return button;
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

// The counterpart for buttons known by their tooltip. Rows can share a tooltip and the first match
// wins, so pass a single row as the root to reach that row's own button.
Gtk::Button* shownButtonWithTooltip(Gtk::Widget& root, const std::string& tooltip)
{
    for (auto* button : descendants<Gtk::Button>(root))
        if (button->get_mapped() && button->get_tooltip_text().raw() == tooltip)
            return button;
    ADD_FAILURE() << "no button " << tooltip;
    return nullptr;
}

// Puts the view in a window over real stores whose preferences live in a temporary directory. The
// callbacks handed to the view open nothing; they append a line to calls, such as "open app/page",
// and tests compare that log in order. Tests change the navigation store or send input, wait with
// settle() or iterateUntil(), then read the view and the store.
class ProjectNavigatorViewGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        window = new Gtk::Window();
        window->set_default_size(380, 720);
        // A managed widget belongs to the parent it is put in, so the window owns the view from
        // set_child on and the pointer kept here must not be deleted.
        view = Gtk::make_managed<ProjectNavigatorView>(
            ProjectSidebarWiring {
                .navigationStore = navigation,
                .scenarioLabStore = lab,
                .onOpenItem = [this](const ProjectNavigatorItem& item) { calls.push_back("open " + item.id); },
                .onOpenResolvedItem =
                    [this](const ProjectNavigatorItem& item, const std::string& location) {
                        calls.push_back("open " + item.id + " at " + location);
                    },
                .onOpenSavedView = [this](const SavedProjectView& view) { calls.push_back("view " + view.title); },
                .onSaveCurrentView = [this] { calls.push_back("save view"); },
                .onApplyScenario = {},
                .onOpenSavedScenarioPreset = {},
            });
        window->set_child(*view);
        // The window has to be on screen before a test body runs: checks for mapped widgets and
        // pointer positions mean nothing without a laid-out window.
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void TearDown() override
    {
        // The window goes first, taking the view with it, while the stores still exist; the
        // fixture's members are destroyed only after TearDown has returned.
        window->destroy();
        delete window;
    }

    // The sample map loaded, "/analytics" shown and bookmarked, "/" pinned.
    void loadSample()
    {
        // The order matters: the map is loaded before a preview URL is set, and the URL before the
        // save, which bookmarks the current preview. Together the steps fill the bookmarked,
        // pinned and recent sections, so tests can expect four section headers.
        navigation.setProjectContext(temp.filePath("app"));
        navigation.beginProjectNavigatorLoad();
        navigation.setProjectNavigator(sampleManifest());
        navigation.setCurrentPreviewURL("http://localhost:3000/analytics");
        navigation.saveCurrentPreviewAsView();
        // The item is built afresh instead of being taken from the map; it has the same id,
        // "app/page", as the one loaded.
        navigation.togglePinnedProjectItem(route("app/page", "Home", "page", "/", true));
        settle();
    }

    // Lets frames pass so that changes reach the widgets before a test reads them. A fatal
    // assertion leaves just the function it stands in, so a failure here is recorded but the
    // calling test carries on.
    void settle() { ASSERT_TRUE(waitForFrames(*window)); }

    // The sample loaded and the blog post's parameter form open, as its
    // button opens it.
    ProjectNavigatorRow* openBlogParameters()
    {
        loadSample();
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A missing row is passed on as null, which the tests assert against.
        EXPECT_TRUE(view->setTreeRowExpanded("app", true));
        settle();
        auto* blog = view->routeRow("app/blog/[slug]");
        if (!blog)
            return nullptr;
        // The search starts at the blog row because the customer row is a dynamic route too and
        // may carry the same tooltip.
        click(*shownButtonWithTooltip(*blog, "Set route parameters"));
        settle();
        return blog;
    }

    // Pointer input in window coordinates (the surface's shadow included).
    std::pair<std::string, std::string> centreOf(Gtk::Widget& widget)
    {
        // Widget bounds are relative to the window widget, while the pointer is placed relative to
        // its surface, so the offset between the two is added. With an offset of 20, a widget at x
        // 10 and 100 wide has its centre at 20 + 10 + 50 = 80. The sums are rounded because
        // xdotool takes whole pixels.
        double surfaceX = 0, surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &surfaceX, &surfaceY);
        const auto bounds = boundsIn(widget, *window);
        return {std::to_string(std::lround(bounds.get_x() + surfaceX + bounds.get_width() / 2.0)),
                std::to_string(std::lround(bounds.get_y() + surfaceY + bounds.get_height() / 2.0))};
    }

    // Focuses `widget` with a real click.
    void clickAt(Gtk::Widget& widget, const char* button = "1")
    {
        // The pointer really moves and stays where it clicked, so hover effects last until the
        // next move. Button "1" is the left one and "3" the right one.
        const auto [x, y] = centreOf(widget);
        xdotool(*window, {"mousemove", "--window", "XID", x, y, "click", button});
    }

    // A real right click on `row`, then a real click on the menu's item `text`.
    void chooseFromMenu(Gtk::Widget& row, RowContextMenu& menu, const std::string& text)
    {
        clickAt(row, "3");
        auto& popover = menu.popover();
        // The click arrives through the X server, so the menu opens some time after the call
        // returns. Its labels have no usable position until it is mapped and laid out.
        ASSERT_TRUE(iterateUntil([&] { return popover.get_mapped(); }));
        settle();
        Gtk::Label* item = nullptr;
        for (auto* label : descendants<Gtk::Label>(popover))
            if (label->get_text().raw() == text)
                item = label;
        ASSERT_TRUE(item) << text;
        // A popover has a surface of its own, so offset, bounds and pointer target are all taken
        // relative to it and not to the main window.
        double x = 0, y = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(popover.gobj()), &x, &y);
        const auto bounds = boundsIn(*item, popover);
        // Aims 4 pixels inside the label's left edge and at half its height: a label at x 12 under
        // an offset of 10 is clicked at x 26.
        xdotool(popover, {"mousemove", "--window", "XID", std::to_string(std::lround(bounds.get_x() + x + 4)),
                          std::to_string(std::lround(bounds.get_y() + y + bounds.get_height() / 2.0)), "click", "1"});
    }

    bool focusIsIn(Gtk::Widget& widget)
    {
        // Walks up from the focused widget, because in a GTK entry the focus sits on an inner text
        // widget and not on the entry itself. With nothing focused the loop does not run and the
        // answer is false.
        for (auto* focus = window->get_focus(); focus; focus = focus->get_parent())
            if (focus == &widget)
                return true;
        return false;
    }

    TempDirectory temp;
    // Members are initialised in the order declared: the directory supplies this file's path, and
    // both stores below share this object. Keep the order when adding members.
    std::shared_ptr<UserDefaultsPreferencesStore> preferences
        = std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")));
    NavigationStore navigation {preferences};
    ScenarioLabStore lab {preferences};
    Gtk::Window* window = nullptr;
    ProjectNavigatorView* view = nullptr;
    // What the view asked its owner to open or save, oldest first.
    std::vector<std::string> calls;
};

TEST_F(ProjectNavigatorViewGuiTest, PlaceholdersStandInForTheWholeTab)
{
    using Content = ProjectNavigatorPresentation::Content;
    struct Case {
        std::function<void()> enter;
        Content content;
        std::string text;
    };
    // The steps run in sequence on one window and one store, so each starts from the state the one
    // before left. The first does nothing because a new store is already idle.
    const std::vector<Case> cases {
        {[] {}, Content::idle, "No routes loaded"},
        {[&] { navigation.beginProjectNavigatorLoad(); }, Content::loading, "Loading routes\u2026"},
        {[&] { navigation.failProjectNavigatorLoad("Route scan failed: app/ is unreadable"); }, Content::failed,
         "Route scan failed: app/ is unreadable"},
        {[&] { navigation.setProjectNavigator(ProjectNavigatorManifest {}); }, Content::empty, "No routes found"},
    };
    for (const auto& step : cases) {
        step.enter();
        settle();
        EXPECT_EQ(view->shownContent(), step.content) << step.text;
        const auto labels = shownLabelTexts(*view);
        EXPECT_TRUE(contains(labels, step.text)) << step.text;
        // A placeholder takes the place of the whole tab, so the search field and the Scenario Lab
        // section must be gone as well.
        EXPECT_FALSE(view->filterField().get_mapped()) << step.text;
        EXPECT_FALSE(contains(labels, "Scenario Lab")) << step.text;
        if (step.content == Content::failed) {
            EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-failed")));
        }
    }
    // The last step leaves the empty map on screen, so this picture can be taken after the loop;
    // the failed state is replaced by then and is captured inside it.
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-empty")));
}

TEST_F(ProjectNavigatorViewGuiTest, ShowsEverySectionAndRemembersExpandedBranches)
{
    loadSample();
    // ElementsAre checks order and number too, so an extra or misplaced section fails.
    EXPECT_THAT(view->sectionHeaders(), ElementsAre("Bookmarked Views", "Pinned Routes", "Recent Routes", "Routes"));
    EXPECT_TRUE(view->filterField().get_mapped());
    EXPECT_FALSE(view->clearButton().get_visible());
    EXPECT_TRUE(view->saveViewButton().get_sensitive());

    // The tree starts collapsed; opening its branches shows the group.
    EXPECT_FALSE(contains(shownLabelTexts(*view), "(dashboard-pages)"));
    // The outer branch has to be opened first: the group's row is not listed while "app" is
    // collapsed.
    ASSERT_TRUE(view->setTreeRowExpanded("app", true));
    ASSERT_TRUE(view->setTreeRowExpanded("app/(dashboard-pages)", true));
    settle();
    const auto labels = shownLabelTexts(*view);
    for (const char* shown : {"(dashboard-pages)", "Orders", "Blog Post", "Needs a value for [slug]", "/analytics"})
        EXPECT_TRUE(contains(labels, shown)) << shown;
    // The route shown is highlighted wherever it is listed.
    auto* analytics = view->routeRow("app/(dashboard-pages)/analytics");
    ASSERT_TRUE(analytics);
    EXPECT_TRUE(analytics->has_css_class("plivar-navigator-row-selected"));
    EXPECT_FALSE(view->routeRow("app/page")->has_css_class("plivar-navigator-row-selected"));
    EXPECT_TRUE(view->savedViewRow(navigation.savedProjectViews().front().id)
                    ->has_css_class("plivar-navigator-row-selected"));
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-sections")));

    // A reloaded map keeps the branches that were open.
    auto manifest = sampleManifest();
    // "Orders" still showing after the reload proves that both "app" and the group stayed open;
    // "Settings" proves that the new map, not the old one, is on screen.
    manifest.items.front().children.push_back(route("app/settings", "Settings", "page", "/settings", true));
    navigation.setProjectNavigator(manifest);
    settle();
    EXPECT_TRUE(contains(shownLabelTexts(*view), "Orders"));
    EXPECT_TRUE(contains(shownLabelTexts(*view), "Settings"));

    // Pinning from the tree adds the route to the pinned section.
    click(*shownButtonWithTooltip(*view->routeRow("app/(dashboard-pages)/orders"), "Pin route"));
    settle();
    // Home, pinned by loadSample(), and now Orders.
    EXPECT_EQ(navigation.pinnedProjectItemIDs().size(), 2u);
    EXPECT_TRUE(view->routeRow("app/(dashboard-pages)/orders"));
}

TEST_F(ProjectNavigatorViewGuiTest, TypingInTheFilterKeepsFocusAndShowsMatches)
{
    loadSample();
    clickAt(view->filterField());
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(view->filterField()); }));
    xdotool(*window, {"type", "--delay", "30", "ana"});
    // Keys arrive one by one through the X server, so the test waits for the store to hold the
    // full text before it looks at the view.
    ASSERT_TRUE(iterateUntil([&] { return navigation.projectNavigatorSearchText() == "ana"; }));
    settle();
    EXPECT_TRUE(focusIsIn(view->filterField()));
    // Three letters typed, so the caret is at 3. Writing the search text back into the field could
    // move it and scramble the next keys.
    EXPECT_EQ(view->filterField().get_position(), 3);
    EXPECT_TRUE(view->clearButton().get_visible());
    // The pinned and recent sections give way to results while a search is active.
    EXPECT_THAT(view->sectionHeaders(), ElementsAre("Matching Bookmarked Views", "Matching Routes"));
    EXPECT_TRUE(view->routeRow("app/(dashboard-pages)/analytics"));
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-search")));

    // Nothing matches: the note replaces the list, the field stays in use.
    xdotool(*window, {"type", "--delay", "30", "zz"});
    ASSERT_TRUE(iterateUntil([&] { return navigation.projectNavigatorSearchText() == "anazz"; }));
    settle();
    EXPECT_EQ(view->shownContent(), ProjectNavigatorPresentation::Content::noMatches);
    EXPECT_TRUE(contains(shownLabelTexts(*view), "No matching routes"));
    EXPECT_TRUE(focusIsIn(view->filterField()));
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-no-matches")));

    click(view->clearButton());
    settle();
    EXPECT_EQ(view->filterField().get_text(), "");
    EXPECT_THAT(view->sectionHeaders(), ElementsAre("Bookmarked Views", "Pinned Routes", "Recent Routes", "Routes"));
}

TEST_F(ProjectNavigatorViewGuiTest, KeystrokesAtThousandsOfRoutesKeepTheRowsOfRoutesStillListed)
{
    // loadSample() is left out on purpose of the list check: with no bookmarks, pins or recent
    // routes, the listed ids can be compared directly with the store's flat results.
    navigation.beginProjectNavigatorLoad();
    navigation.setProjectNavigator(generatedManifest(2000));
    settle();
    clickAt(view->filterField());
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(view->filterField()); }));
    xdotool(*window, {"type", "--delay", "30", "route-1"});
    ASSERT_TRUE(iterateUntil([&] { return navigation.projectNavigatorSearchText() == "route-1"; }));
    settle();
    ASSERT_EQ(view->listedItemIDs(), idsOf(navigation.flatFilteredProjectNavigatorItems()));

    // A route listed before and after the next keystroke keeps its row: the
    // row is neither destroyed nor given to another route.
    const std::string stays = "app/section-0/route-12";
    auto* row = view->routeRow(stays);
    ASSERT_TRUE(row);
    bool destroyed = false;
    // GObject calls this when the row is disposed. Comparing pointers alone would not do, since a
    // new row could be given the address of a destroyed one. Having no captures, the lambda
    // converts to the plain function pointer GLib needs, and the flag travels as user data.
    const GWeakNotify noteDestroyed = [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
    g_object_weak_ref(G_OBJECT(row->gobj()), noteDestroyed, &destroyed);
    xdotool(*window, {"type", "2"});
    ASSERT_TRUE(iterateUntil([&] { return navigation.projectNavigatorSearchText() == "route-12"; }));
    settle();
    // Fatal, because the lines below use the row and may not touch a destroyed one.
    ASSERT_FALSE(destroyed);
    EXPECT_EQ(view->routeRow(stays), row);
    // The same widget could have been reused for another route, so its item is checked as well as
    // its address.
    EXPECT_EQ(row->item().id, stays);
    // The notification must go while the row lives and before the local flag goes out of scope, or
    // the row's later disposal would write to a dead variable. Removal needs the same function and
    // data pointer as the registration.
    g_object_weak_unref(G_OBJECT(row->gobj()), noteDestroyed, &destroyed);
    EXPECT_TRUE(focusIsIn(view->filterField()));
    // The length of "route-12": the caret is still behind the last key.
    EXPECT_EQ(view->filterField().get_position(), 8);

    // Narrowing, widening, a query nothing matches, and back: the list shows
    // exactly the store's results each time, from a bounded set of rows.
    const auto madeBefore = view->listRowsMade();
    // Pairs of a key and the search text expected after it. They build on each other from
    // "route-12": BackSpace leaves "route-1", another leaves "route-", then "y" makes "route-y".
    // Inserting or dropping a step changes the texts that follow.
    const std::vector<std::pair<std::string, std::string>> keystrokes {
        {"BackSpace", "route-1"}, {"BackSpace", "route-"}, {"y", "route-y"}, {"BackSpace", "route-"},
        {"3", "route-3"}, {"BackSpace", "route-"}, {"BackSpace", "route"}, {"l", "routel"}, {"BackSpace", "route"},
    };
    for (const auto& [key, text] : keystrokes) {
        xdotool(*window, {"key", key});
        ASSERT_TRUE(iterateUntil([&] { return navigation.projectNavigatorSearchText() == text; })) << text;
        settle();
        // Both outcomes are tied to the store: a list must match its results id for id, and a
        // placeholder is accepted only if the store has no results either.
        if (view->shownContent() == ProjectNavigatorPresentation::Content::list)
            EXPECT_EQ(view->listedItemIDs(), idsOf(navigation.flatFilteredProjectNavigatorItems())) << text;
        else
            EXPECT_TRUE(navigation.flatFilteredProjectNavigatorItems().empty()) << text;
    }
    // The allowance covers all nine keystrokes together. One new row per result would exceed it at
    // once, as the wider queries match far more than 50 of the 2000 routes.
    EXPECT_LE(view->listRowsMade(), madeBefore + 50);
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-thousands")));

    // Clearing brings back the collapsed tree.
    click(view->clearButton());
    settle();
    EXPECT_EQ(view->listedItemIDs(), std::vector<std::string> {"app"});
}

TEST_F(ProjectNavigatorViewGuiTest, ARouteRowsMenuIsBuiltWhenItOpens)
{
    loadSample();
    ASSERT_TRUE(view->setTreeRowExpanded("app", true));
    settle();
    auto* home = view->routeRow("app/page");
    ASSERT_TRUE(home);
    // None of the listed rows may have its menu yet; otherwise the right click below would prove
    // nothing. An id without a row at the moment is skipped.
    for (const auto& id : view->listedItemIDs()) {
        if (auto* shown = view->routeRow(id)) {
            EXPECT_FALSE(shown->contextMenu().isBuilt()) << id;
        }
    }
    clickAt(*home, "3");
    auto& popover = home->contextMenu().popover();
    ASSERT_TRUE(iterateUntil([&] { return popover.get_mapped(); }));
    std::vector<std::string> entries;
    // Unmapped labels are left out, so the texts are those the user can see. "Unpin Route" is
    // expected because loadSample() pinned Home.
    for (auto* label : descendants<Gtk::Label>(popover))
        if (label->get_mapped())
            entries.push_back(label->get_text());
    EXPECT_TRUE(contains(entries, "Open Route"));
    EXPECT_TRUE(contains(entries, "Unpin Route"));
    popover.popdown();
}

TEST_F(ProjectNavigatorViewGuiTest, ParameterValuesResolveOpenAndBecomePresets)
{
    auto* blog = openBlogParameters();
    ASSERT_TRUE(blog);
    EXPECT_TRUE(contains(shownLabelTexts(*blog), "Enter each required parameter to resolve this route."));
    auto* field = blog->parameterField("[slug]");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->get_placeholder_text(), "[slug]");

    clickAt(*field);
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(*field); }));
    xdotool(*window, {"type", "--delay", "30", "hello"});
    // Waits for the resolved path and not the field's text, so the typed value is known to have
    // reached the store.
    ASSERT_TRUE(iterateUntil([&] { return navigation.resolvedParameterizedRoute(blog->item()) == "/blog/hello"; }));
    settle();
    // The field was never rebuilt: the caret is where typing left it.
    EXPECT_EQ(blog->parameterField("[slug]"), field);
    EXPECT_TRUE(focusIsIn(*field));
    EXPECT_EQ(field->get_position(), 5);

    click(*shownButtonLabelled(*blog, "Save Preset"));
    settle();
    // The first preset holds "hello"; a different value makes the second one distinct, giving two
    // in all.
    field->set_text("second");
    click(*shownButtonLabelled(*blog, "Save Preset"));
    settle();
    ASSERT_EQ(navigation.parameterizedRoutePresetsByItemID().at("app/blog/[slug]").size(), 2u);
    EXPECT_TRUE(contains(shownLabelTexts(*blog), "Saved Presets"));
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-parameters")));

    click(*shownButtonLabelled(*blog, "Open Resolved Route"));
    // A preset opens its own path whatever the field holds; "Fill" writes
    // its value into the field.
    const auto presets = descendants<Gtk::Button>(*blog);
    std::vector<Gtk::Button*> opens, fills;
    for (auto* button : presets) {
        if (buttonText(*button) == "Open")
            opens.push_back(button);
        if (buttonText(*button) == "Fill")
            fills.push_back(button);
    }
    // The newer preset comes first, so back() is the one for "hello". It is opened while the field
    // still says "second", which shows that a preset uses its own value; "Fill" then puts "hello"
    // into the field.
    ASSERT_EQ(opens.size(), 2u);
    click(*opens.back());
    click(*fills.back());
    settle();
    EXPECT_THAT(calls, ElementsAre("open app/blog/[slug] at /blog/second", "open app/blog/[slug] at /blog/hello"));
    EXPECT_EQ(field->get_text(), "hello");
}

// Return in a parameter field opens the route it resolves to, as the button
// below would; with a required value still blank there is nothing to open.
TEST_F(ProjectNavigatorViewGuiTest, ReturnInAParameterFieldOpensTheResolvedRoute)
{
    auto* blog = openBlogParameters();
    ASSERT_TRUE(blog);
    auto* field = blog->parameterField("[slug]");
    ASSERT_TRUE(field);
    clickAt(*field);
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(*field); }));
    // The field is still blank here, so Return must leave the log empty; settle() gives a wrong
    // call time to show up.
    xdotool(*window, {"key", "Return"});
    settle();
    EXPECT_TRUE(calls.empty());

    xdotool(*window, {"type", "--delay", "30", "hello"});
    ASSERT_TRUE(iterateUntil([&] { return navigation.resolvedParameterizedRoute(blog->item()) == "/blog/hello"; }));
    settle();
    xdotool(*window, {"key", "Return"});
    ASSERT_TRUE(iterateUntil([&] { return !calls.empty(); }));
    settle();
    EXPECT_THAT(calls, ElementsAre("open app/blog/[slug] at /blog/hello"));
}

// An optional catch-all matches its route without a segment: left empty, the
// route opens without it, and a value typed opens the route below it.
TEST_F(ProjectNavigatorViewGuiTest, AnOptionalCatchAllOpensLeftEmpty)
{
    auto docs = route("app/docs/[[...slug]]", "Docs", "dynamicRoute", "/docs/[[...slug]]", false);
    docs.reason = "Fill in the route parameters to open this page.";
    navigation.setProjectContext(temp.filePath("app"));
    navigation.beginProjectNavigatorLoad();
    navigation.setProjectNavigator(
        ProjectNavigatorManifest {.items = {route("app", "App Router", "appRouter", std::nullopt, false, {docs})}});
    settle();
    ASSERT_TRUE(view->setTreeRowExpanded("app", true));
    settle();
    auto* row = view->routeRow("app/docs/[[...slug]]");
    ASSERT_TRUE(row);
    click(*shownButtonWithTooltip(*row, "Set route parameters"));
    settle();
    ASSERT_TRUE(row->parameterField("[[...slug]]"));
    EXPECT_TRUE(contains(shownLabelTexts(*row), "slug (optional)"));
    // The optional segment is dropped from the path altogether, along with its slash.
    EXPECT_TRUE(contains(shownLabelTexts(*row), "/docs"));
    click(*shownButtonLabelled(*row, "Open Resolved Route"));

    auto* field = row->parameterField("[[...slug]]");
    clickAt(*field);
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(*field); }));
    // A catch-all takes several segments, so the slash typed must stay a separator: "/docs"
    // becomes "/docs/guides/intro".
    xdotool(*window, {"type", "--delay", "30", "guides/intro"});
    ASSERT_TRUE(iterateUntil([&] { return navigation.resolvedParameterizedRoute(row->item()) == "/docs/guides/intro"; }));
    settle();
    click(*shownButtonLabelled(*row, "Open Resolved Route"));
    settle();
    EXPECT_THAT(calls, ElementsAre("open app/docs/[[...slug]] at /docs",
                                   "open app/docs/[[...slug]] at /docs/guides/intro"));
}

// The sidebar keeps the width the user chose: the open parameter form, a
// long value and its preset wrap or shorten within the narrowest sidebar.
TEST_F(ProjectNavigatorViewGuiTest, TheParameterFormFitsTheNarrowestSidebar)
{
    loadSample();
    ASSERT_TRUE(view->setTreeRowExpanded("app", true));
    settle();
    auto* blog = view->routeRow("app/blog/[slug]");
    ASSERT_TRUE(blog);
    // The minimum width is what the view would force on its container, whatever size the user
    // picks. A height of -1 asks for it without a height limit; the natural width and baselines
    // are required by the call but not used.
    const auto minimumWidth = [&] {
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        view->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        return minimum;
    };
    // Checked before the form opens, so that a later failure can be blamed on the form.
    ASSERT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "closed";
    click(*shownButtonWithTooltip(*blog, "Set route parameters"));
    settle();
    auto* field = blog->parameterField("[slug]");
    ASSERT_TRUE(field);
    // The long value has no space, so wrapping at words cannot shorten it. "short" comes last and
    // stays in the field, which makes it the value the preset below is saved with.
    for (const char* value : {"", "a-rather-long-slug-that-has-no-space-to-break-at-anywhere", "short"}) {
        field->set_text(value);
        settle();
        EXPECT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "holding \"" << value << "\"";
    }
    click(*shownButtonLabelled(*blog, "Save Preset"));
    settle();
    EXPECT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "with a preset";
}

// At the sidebar's usual width the resolved route's buttons show their
// captions whole, the second under the first when they cannot share a line.
TEST_F(ProjectNavigatorViewGuiTest, TheResolvedRoutesButtonsReadWholeAtTheUsualSidebarWidth)
{
    window->set_default_size(MainWindowPresentation::sidebarIdealWidth, 720);
    auto* blog = openBlogParameters();
    ASSERT_TRUE(blog);
    blog->parameterField("[slug]")->set_text("hello-world");
    settle();
    // Fatal, because whether captions fit means nothing at any other width.
    ASSERT_EQ(window->get_width(), MainWindowPresentation::sidebarIdealWidth);
    for (const char* caption : {"Open Resolved Route", "Save Preset"}) {
        auto* button = shownButtonLabelled(*blog, caption);
        ASSERT_TRUE(button) << caption;
        for (auto* label : descendants<Gtk::Label>(*button))
            EXPECT_FALSE(label->get_layout()->is_ellipsized()) << caption << " is shortened";
        EXPECT_TRUE(showsWithin(*button, *window)) << caption;
    }
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-parameters-usual-width")));
}

TEST_F(ProjectNavigatorViewGuiTest, ReturnCommitsARenameOnceAndTheMenuMovesAView)
{
    loadSample();
    navigation.setCurrentPreviewURL("http://localhost:3000/orders");
    navigation.saveCurrentPreviewAsView();
    settle();
    ASSERT_EQ(navigation.savedProjectViews().size(), 2u);
    // Copies, so the ids stay valid when the store's list changes or is reordered below. The view
    // saved last stands first, which puts Orders at 0 and Analytics at 1.
    const auto orders = navigation.savedProjectViews()[0];
    const auto analytics = navigation.savedProjectViews()[1];

    // "Rename" from the row's menu turns the title into a field.
    view->savedViewRow(orders.id)->contextMenu().popup();
    settle();
    // Runs the action on the row directly, without a click on the menu item;
    // RenameFromTheMenuTakesTheKeysTypedNext covers the pointer.
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(view->savedViewRow(orders.id)->gobj()), "row.rename", nullptr));
    ASSERT_TRUE(iterateUntil([&] { return navigation.editingSavedViewID() == orders.id; }));
    settle();
    auto* field = view->savedViewRow(orders.id)->renameField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->get_text(), "Orders");

    // Counts change signals sent while no title is being edited, so drafts stored during typing
    // are left out. Return ends the edit and removes the field; if that removal committed again,
    // the count would be 2.
    int commits = 0;
    auto counting = navigation.savedViewsChanged.connect([&] {
        if (!navigation.editingSavedViewID())
            ++commits;
    });
    clickAt(*field);
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(*field); }));
    // End puts the caret behind "Orders" first, so the typed text is appended wherever the click
    // had placed it.
    xdotool(*window, {"key", "End", "type", "--delay", "30", " Weekly"});
    ASSERT_TRUE(iterateUntil([&] { return navigation.savedViewTitleDrafts().count(orders.id) && navigation.savedViewTitleDrafts().at(orders.id) == "Orders Weekly"; }));
    settle();
    EXPECT_TRUE(focusIsIn(*field));
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-rename")));
    xdotool(*window, {"key", "Return"});
    ASSERT_TRUE(iterateUntil([&] { return !navigation.editingSavedViewID(); }));
    settle();
    EXPECT_EQ(commits, 1);
    // The handler refers to a local counter and must not outlive it; the move below is not meant
    // to be counted either.
    counting.disconnect();
    EXPECT_EQ(navigation.savedProjectViews()[0].title, "Orders Weekly");
    EXPECT_FALSE(view->savedViewRow(orders.id)->renameField());

    // A right click opens the second row's menu; "Move Up" puts it first.
    auto* second = view->savedViewRow(analytics.id);
    clickAt(*second, "3");
    auto& popover = second->contextMenu().popover();
    ASSERT_TRUE(iterateUntil([&] { return popover.get_mapped(); }));
    settle();
    Gtk::Label* moveUp = nullptr;
    for (auto* label : descendants<Gtk::Label>(popover))
        if (label->get_text() == "Move Up")
            moveUp = label;
    ASSERT_TRUE(moveUp);
    double x = 0, y = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover.gobj()), &x, &y);
    const auto bounds = boundsIn(*moveUp, popover);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover.gobj()));
    // The popover has its own X window, and its id is what the pointer position is relative to.
    // This call needs GTK to run on X11.
    const auto xid = std::to_string(gdk_x11_surface_get_xid(surface));
    std::string why;
    ASSERT_TRUE(testing_support::runProgram(
        {"xdotool", "mousemove", "--window", xid, std::to_string(std::lround(bounds.get_x() + x + 4)),
         std::to_string(std::lround(bounds.get_y() + y + bounds.get_height() / 2.0)), "click", "1"},
        why))
        << why;
    ASSERT_TRUE(iterateUntil([&] { return navigation.savedProjectViews().front().id == analytics.id; }));
    settle();
    // Moving a view must change its place and nothing else.
    EXPECT_EQ(view->savedViewRow(analytics.id)->savedView().title, "Analytics");
}

// A route opened from Recent Routes goes to the section's top, but not
// while the pointer is over the list: the rows stay put under it, so a
// second click opens what it shows. The new order comes once it has left.
TEST_F(ProjectNavigatorViewGuiTest, RecentRoutesKeepTheirOrderUnderThePointer)
{
    loadSample();
    navigation.setCurrentPreviewURL("http://localhost:3000/orders");
    settle();
    const std::string analytics = "app/(dashboard-pages)/analytics";
    const std::string orders = "app/(dashboard-pages)/orders";
    ASSERT_EQ(navigation.recentProjectItemIDs(), (std::vector<std::string> {orders, analytics}));
    // Compares the rows' tops within the window. The tree stays collapsed in this test and Home is
    // the pinned route, so the rows found for these two ids are those under Recent Routes.
    const auto above = [&](const std::string& first, const std::string& second) {
        return boundsIn(*view->routeRow(first), *window).get_y() < boundsIn(*view->routeRow(second), *window).get_y();
    };
    ASSERT_TRUE(above(orders, analytics));

    // The position is taken once. The second click is sent without a move, so it lands on the same
    // spot whatever row is there by then.
    const auto [x, y] = centreOf(*view->routeRow(analytics));
    xdotool(*window, {"mousemove", "--window", "XID", x, y, "click", "1"});
    ASSERT_TRUE(iterateUntil([&] { return calls == std::vector<std::string> {"open " + analytics}; }));
    // The preview shows the route, as after a real navigation.
    navigation.setCurrentPreviewURL("http://localhost:3000/analytics");
    settle();
    EXPECT_TRUE(above(orders, analytics)) << "the rows moved under the pointer";
    xdotool(*window, {"click", "1"});
    ASSERT_TRUE(iterateUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.back(), "open " + analytics) << "the second click opened another route";

    // Off the list, the section shows the newest first.
    const auto [filterX, filterY] = centreOf(view->filterField());
    // A move without a click: the list is released for reordering, and the count below confirms
    // that nothing more was opened.
    xdotool(*window, {"mousemove", "--window", "XID", filterX, filterY});
    EXPECT_TRUE(iterateUntil([&] { return above(analytics, orders); }));
    EXPECT_EQ(calls.size(), 2u);
}

// "Rename" chosen from the row's menu with the pointer: the title becomes a
// field that shows as one and takes the keys typed next, with no click into
// it first.
TEST_F(ProjectNavigatorViewGuiTest, RenameFromTheMenuTakesTheKeysTypedNext)
{
    loadSample();
    const auto analytics = navigation.savedProjectViews().front();
    auto* row = view->savedViewRow(analytics.id);
    ASSERT_TRUE(row);
    chooseFromMenu(*row, row->contextMenu(), "Rename");
    ASSERT_TRUE(iterateUntil([&] { return navigation.editingSavedViewID() == analytics.id; }));
    // Looked up again by id, since the field exists only once the edit has begun.
    auto* field = view->savedViewRow(analytics.id)->renameField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->get_has_frame()) << "the field reads as the plain title it replaced";
    ASSERT_TRUE(iterateUntil([&] { return focusIsIn(*field); })) << "the keys typed next go nowhere";
    xdotool(*window, {"type", "--delay", "30", "Revenue"});
    EXPECT_TRUE(iterateUntil([&] {
        const auto& drafts = navigation.savedViewTitleDrafts();
        // The draft must be exactly "Revenue". Had the old title not been selected, the keys would
        // have been added to "Analytics". The count is tested first because at() throws for an id
        // without a draft.
        return drafts.count(analytics.id) && drafts.at(analytics.id) == "Revenue";
    })) << "typing replaces the selected title";
    settle();
    EXPECT_TRUE(savePng(*window, screenshotPath("project-navigator-rename-from-menu")));
    xdotool(*window, {"key", "Return"});
    ASSERT_TRUE(iterateUntil([&] { return !navigation.editingSavedViewID(); }));
    EXPECT_EQ(navigation.savedProjectViews().front().title, "Revenue");
}

} // namespace
} // namespace plivar
