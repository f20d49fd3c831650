// What the project navigator shows, worked out from the store without widgets.
#include "Plivar/Services/ProjectNavigatorPresentation.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using namespace ProjectNavigatorPresentation;
using Kind = Section::Kind;

// Builds a navigator entry whose title equals its id and whose file is derived from the id, so the
// tests can predict captions. The path is optional because entries such as layouts have none.
ProjectNavigatorItem item(std::string id, std::string kind, std::optional<std::string> path, bool openable = true,
                          std::vector<ProjectNavigatorItem> children = {})
{
    return ProjectNavigatorItem {.id = id, .title = id, .kind = std::move(kind), .file = "app/" + id + "/page.tsx",
                                 .urlPath = std::move(path), .openable = openable, .reason = std::nullopt,
                                 .children = std::move(children)};
}

// Reduces the sections to kind and header, so one comparison covers which sections exist, their
// order and their headings.
std::vector<std::pair<Kind, std::string>> outline(const NavigationStore& store)
{
    std::vector<std::pair<Kind, std::string>> result;
    for (const auto& section : sections(store))
        result.emplace_back(section.kind, section.header);
    return result;
}

TEST(ProjectNavigatorPresentationTests, KindSymbolsAreExactWithAFallback)
{
    // The lookup is case sensitive: "appRouter" has its own symbol, while "AppRouter" and an empty
    // kind fall back to "doc".
    const std::vector<std::pair<std::string, std::string>> table {
        {"appRouter", "map"}, {"pagesRouter", "map"}, {"page", "doc.text"}, {"indexPage", "doc.text"},
        {"routeSegment", "doc.text"}, {"layout", "square.3.layers.3d"},
        {"template", "square.stack.3d.forward.dottedline"}, {"loading", "clock.arrow.circlepath"},
        {"error", "exclamationmark.triangle"}, {"not-found", "questionmark.folder"}, {"default", "square.on.square"},
        {"routeGroup", "folder.badge.minus"}, {"dynamicRoute", "curlybraces"}, {"slot", "square.split.2x1"},
        {"interceptedRoute", "arrowshape.turn.up.left"}, {"AppRouter", "doc"}, {"", "doc"},
    };
    for (const auto& [kind, symbol] : table)
        EXPECT_EQ(kindSymbol(item("x", kind, "/")), symbol) << kind;
    // An unknown kind with children falls back to "folder" instead of "doc".
    EXPECT_EQ(kindSymbol(item("x", "AppRouter", "/", true, {item("y", "page", "/y")})), "folder");
    // A leaf yields no list at all rather than an empty one, so callers must test the result
    // before reading it.
    EXPECT_FALSE(outlineChildren(item("x", "page", "/")));
    EXPECT_EQ(outlineChildren(item("x", "page", "/", true, {item("y", "page", "/y")}))->size(), 1u);
}

class ProjectNavigatorPresentationTest : public ::testing::Test {
protected:
    // Declared before the store, so the directory exists when the preferences file path is formed
    // and is destroyed after the store.
    TempDirectory temp;
    NavigationStore store {
        std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")))};
};

TEST_F(ProjectNavigatorPresentationTest, RouteRowsCaptionsButtonsAndMenus)
{
    // The id already begins with "app/", and the helper adds another "app/" in front, which is why
    // the caption below reads "app/app/blog/[slug]/page.tsx".
    auto openable = item("app/blog/[slug]", "dynamicRoute", "/blog/[[...slug]]");
    auto row = routeRow(store, openable);
    // Slashes and brackets each become an underscore: "/[" gives two, so "app/blog/[slug]" ends up
    // as "app_blog__slug_".
    EXPECT_EQ(row.identifier, "plivar.project.open.app_blog__slug_");
    EXPECT_EQ(row.caption, "app/app/blog/[slug]/page.tsx");
    EXPECT_EQ(row.trailing, RouteRow::Trailing::pin);
    EXPECT_EQ(row.trailingTooltip, "Pin route");
    // The blank entry between the route commands and the parameter command counts as a menu item,
    // so code that indexes the menu must allow for it.
    EXPECT_EQ(row.menu, (std::vector<MenuItem> {{"Open Route", "open"}, {"Pin Route", "pin"}, {"", ""},
                                                {"Show Parameters", "parameters"}}));

    auto closed = item("app/blog/[slug]", "dynamicRoute", "/blog/[slug]", false);
    // For an entry that cannot be opened, the reason takes the place of the file path as caption.
    closed.reason = "Needs a slug";
    row = routeRow(store, closed);
    // The identifier prefix changes from "open" to "row" when the entry cannot be opened, so a
    // lookup by identifier has to know which state it expects.
    EXPECT_EQ(row.identifier, "plivar.project.row.app_blog__slug_");
    EXPECT_EQ(row.caption, "Needs a slug");
    EXPECT_TRUE(row.isDimmed);
    EXPECT_EQ(row.trailing, RouteRow::Trailing::parameters);
    EXPECT_EQ(row.trailingSymbol, "slider.horizontal.below.rectangle");
    EXPECT_EQ(row.trailingTooltip, "Set route parameters");
    // Opening the parameter editor changes the trailing symbol and turns the menu label from Show
    // to Hide. The row is a snapshot and has to be built again to see it.
    store.toggleParameterEditor(closed);
    row = routeRow(store, closed);
    EXPECT_EQ(row.trailingSymbol, "slider.horizontal.3");
    EXPECT_EQ(row.menu, (std::vector<MenuItem> {{"Hide Parameters", "parameters"}}));

    // With neither a path nor parameters there is nothing to open, pin or edit, so the row has no
    // trailing button and an empty menu.
    const auto layout = item("layout", "layout", std::nullopt, false);
    row = routeRow(store, layout);
    EXPECT_EQ(row.trailing, RouteRow::Trailing::none);
    EXPECT_TRUE(row.menu.empty());

    store.togglePinnedProjectItem(openable);
    // Index 1 is the pin command, right after "Open Route". The menu label and the tooltip differ
    // in capitals.
    EXPECT_EQ(routeRow(store, openable).menu[1].label, "Unpin Route");
    EXPECT_EQ(routeRow(store, openable).trailingTooltip, "Unpin route");
}

TEST_F(ProjectNavigatorPresentationTest, ContentAndSectionsFollowTheStore)
{
    // The steps walk one store through its load states, so their order matters: each expectation
    // builds on the calls before it.
    EXPECT_EQ(content(store), Content::idle);
    store.beginProjectNavigatorLoad();
    EXPECT_EQ(content(store), Content::loading);
    store.failProjectNavigatorLoad("Engine stopped");
    EXPECT_EQ(content(store), Content::failed);
    // A manifest that arrives after a failure replaces the failed state, and one without items
    // counts as empty rather than as a list.
    store.setProjectNavigator(ProjectNavigatorManifest {});
    EXPECT_EQ(content(store), Content::empty);
    EXPECT_EQ(placeholderIdentifier(Content::empty), "plivar.project.state.empty");

    store.setProjectNavigator(ProjectNavigatorManifest {{item("blog", "page", "/blog"), item("about", "page", "/about")}});
    EXPECT_EQ(content(store), Content::list);
    // The scenario lab section comes first with no header. Bookmarks, pinned and recent routes are
    // left out while they have no entries.
    EXPECT_EQ(outline(store), (std::vector<std::pair<Kind, std::string>> {{Kind::scenarioLab, ""}, {Kind::routes, "Routes"}}));
    EXPECT_FALSE(canSaveCurrentView(store));

    // Saving a view needs a current preview address, so this call has to come before
    // saveCurrentPreviewAsView.
    store.setCurrentPreviewURL("http://localhost:3000/about");
    EXPECT_TRUE(canSaveCurrentView(store));
    store.saveCurrentPreviewAsView();
    store.togglePinnedProjectItem(item("about", "page", "/about"));
    // The recent section appears although no call here adds a recent route explicitly.
    EXPECT_EQ(outline(store),
              (std::vector<std::pair<Kind, std::string>> {{Kind::scenarioLab, ""}, {Kind::bookmarks, "Bookmarked Views"},
                                                          {Kind::pinned, "Pinned Routes"}, {Kind::recent, "Recent Routes"},
                                                          {Kind::routes, "Routes"}}));
    // Index 1 is the bookmarks section in the outline just checked. The copy keeps the following
    // checks on one snapshot.
    const auto bookmarks = sections(store)[1];
    // The saved view counts as selected because the preview still shows the address it was saved
    // from.
    EXPECT_TRUE(bookmarks.views[0].isSelected);
    EXPECT_EQ(bookmarks.views[0].identifier, "plivar.project.saved-view." + bookmarks.views[0].view.id);
    // Delete is the last entry and the one whose third field is set.
    EXPECT_EQ(bookmarks.views[0].menu.back(), (MenuItem {"Delete", "delete", true}));

    // Blanks count as searching, but the filters see no query.
    store.setProjectNavigatorSearchText("  ");
    EXPECT_EQ(outline(store), (std::vector<std::pair<Kind, std::string>> {
                                  {Kind::scenarioLab, ""}, {Kind::matchingBookmarks, "Matching Bookmarked Views"},
                                  {Kind::matchingRoutes, "Matching Routes"}}));
    // Index 2 holds the matching routes. Searching for blanks empties it, yet the content stays a
    // list and not the "no matches" state.
    EXPECT_TRUE(sections(store)[2].items.empty());
    EXPECT_EQ(content(store), Content::list);
    store.setProjectNavigatorSearchText("ABOUT");
    // Stops the test here if a section is missing, because the next line would index past the end.
    ASSERT_EQ(sections(store).size(), 3u);
    // Matching ignores case: "ABOUT" finds the item titled "about" and leaves out "blog".
    EXPECT_EQ(sections(store)[2].items.size(), 1u);
    store.setProjectNavigatorSearchText("nothing here");
    EXPECT_EQ(content(store), Content::noMatches);

    // A rename shows the value typed.
    store.setProjectNavigatorSearchText("");
    // Copied before editing starts, so the text "Team" expected below can only come from the draft
    // held by the store, not from the view passed in.
    const auto view = store.savedProjectViews().front();
    store.beginEditingSavedView(view);
    store.setSavedViewDraftTitle("Team", view);
    const auto renaming = savedViewRow(store, view);
    EXPECT_TRUE(renaming.isRenaming);
    EXPECT_EQ(renaming.fieldText, "Team");
}

} // namespace
} // namespace plivar
