// The navigation store's routes, bookmarks and route presets over the real
// preferences file in a temporary directory, and its pure route texts.
#include "Plivar/Stores/NavigationStore.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace plivar {
namespace {

using Parameter = NavigationStore::DynamicRouteParameter;
using Strings = std::vector<std::string>;

// The id doubles as the title, so a title search in these tests matches on the id text. A path of
// std::nullopt makes a pure grouping node with nothing to open by path.
ProjectNavigatorItem route(std::string id, std::optional<std::string> path, bool openable = true,
                           std::vector<ProjectNavigatorItem> children = {})
{
    return ProjectNavigatorItem {.id = id, .title = id, .kind = "page", .file = std::nullopt,
                                 .urlPath = std::move(path), .openable = openable, .reason = std::nullopt,
                                 .children = std::move(children)};
}

// Reads one level only and keeps the order given; nested children have to be checked by a separate
// call on their parent's children.
Strings ids(const std::vector<ProjectNavigatorItem>& items)
{
    Strings result;
    for (const auto& item : items)
        result.push_back(item.id);
    return result;
}

TEST(NavigationStoreRouteTextTests, PathsAndLocations)
{
    // At most one trailing slash goes, and the root keeps its own: "/blog//" becomes "/blog/", not
    // "/blog". Nothing is trimmed and no leading slash is added, so " /a " and "blog" pass through
    // as they are.
    const std::vector<std::pair<std::optional<std::string>, std::string>> paths {
        {std::nullopt, "/"}, {"", "/"}, {"/", "/"}, {"/blog/", "/blog"}, {"/blog//", "/blog/"}, {"blog", "blog"},
        {" /a ", " /a "},
    };
    for (const auto& [path, normalized] : paths)
        EXPECT_EQ(NavigationStore::normalizeRoutePath(path), normalized) << path.value_or("(none)");

    // The slash is taken off the path part even when a query follows, and a "?" or "#" with
    // nothing after it is dropped. Escapes are decoded, while a malformed one such as "/50%" is
    // left alone instead of failing. A full URL loses its scheme and host.
    const std::vector<std::pair<std::string, std::string>> locations {
        {"/blog/?tab=2#top", "/blog?tab=2#top"}, {"/blog?", "/blog"}, {"/blog#", "/blog"},
        {"http://localhost:3000/", "/"}, {"/a%20b?q=x%20y", "/a b?q=x y"}, {"/search?q=a b", "/search?q=a b"},
        {"/50%", "/50%"},
    };
    for (const auto& [location, normalized] : locations)
        EXPECT_EQ(NavigationStore::normalizedRouteLocation(location), normalized) << location;
    EXPECT_EQ(NavigationStore::relativeRouteLocation(std::nullopt), "/");
    EXPECT_EQ(NavigationStore::relativeRouteLocation("http://localhost:3000/docs/intro/?v=1"), "/docs/intro?v=1");
}

TEST(NavigationStoreRouteTextTests, DynamicParametersAndTheirResolution)
{
    using Parameters = std::vector<Parameter>;
    // A parameter carries the whole bracketed token first, then the bare name, and ends with the
    // catch-all flag. Tokens are listed in the order they stand in the template.
    EXPECT_EQ(NavigationStore::dynamicRouteParameters("/shop/[category]/[[...slug]]"),
              (Parameters {{"[category]", "category", "[category]", false}, {"[[...slug]]", "slug", "[[...slug]]", true}}));
    EXPECT_EQ(NavigationStore::dynamicRouteParameters("[...path]"), (Parameters {{"[...path]", "path", "[...path]", true}}));
    // Double brackets alone do not make a catch-all; the dots do. With no name after the dots,
    // "[...]" is an ordinary parameter whose name is "...".
    EXPECT_EQ(NavigationStore::dynamicRouteParameters("[[id]]"), (Parameters {{"[[id]]", "id", "[[id]]", false}}));
    EXPECT_EQ(NavigationStore::dynamicRouteParameters("[...]"), (Parameters {{"[...]", "...", "[...]", false}}));
    // Unbalanced brackets still parse as a catch-all, but the last resolution case below shows
    // that this token does not count as optional: without a value there is no route.
    EXPECT_EQ(NavigationStore::dynamicRouteParameters("[[...slug]"),
              (Parameters {{"[[...slug]", "slug", "[[...slug]", true}}));
    for (const char* none : {"[]", "/(group)/@slot", "/plain"})
        EXPECT_TRUE(NavigationStore::dynamicRouteParameters(none).empty()) << none;

    // Drafts are keyed by the whole token, brackets included. An empty resolved value means that a
    // required parameter has no usable value, so there is no route at all.
    struct Case {
        std::string routeTemplate;
        std::map<std::string, std::string> drafts;
        std::optional<std::string> resolved;
    };
    // A value is trimmed as a whole and then escaped. For a single parameter a slash is data, so
    // "a/b" gives "a%2Fb"; for a catch-all it separates segments and empty ones vanish, so "a//b
    // c/" gives "a/b%20c". Segments are not trimmed one by one: "a / b" keeps both inner spaces as
    // "a%20/%20b". A catch-all of only slashes counts as blank, which refuses a required one and
    // drops an optional one.
    const std::vector<Case> cases {
        {"/blog/[slug]", {{"[slug]", "  Hello World  "}}, "/blog/Hello%20World"},
        {"/blog/[slug]", {{"[slug]", "   "}}, std::nullopt},
        {"/blog/[slug]", {}, std::nullopt},
        {"/docs/[...path]", {{"[...path]", "a//b c/"}}, "/docs/a/b%20c"},
        {"/docs/[...path]", {{"[...path]", "///"}}, std::nullopt},
        {"/docs/[...path]", {{"[...path]", "a / b"}}, "/docs/a%20/%20b"},
        {"/files/[name]", {{"[name]", "a/b"}}, "/files/a%2Fb"},
        {"/files/[name]", {{"[name]", "50%"}}, "/files/50%25"},
        {"/files/[name]", {{"[name]", "\u00e9"}}, "/files/%C3%A9"},
        {"/files/[name]", {{"[name]", "[x];~!$&'()*+,=:@"}}, "/files/%5Bx%5D%3B~!$&'()*+,=:@"},
        {"/[id]/compare/[id]", {{"[id]", "7"}}, "/7/compare/7"},
        {"/about", {}, "/about"},
        // An optional catch-all may be left empty: the route without it.
        {"/docs/[[...slug]]", {{"[[...slug]]", "a/b c"}}, "/docs/a/b%20c"},
        {"/docs/[[...slug]]", {{"[[...slug]]", "  "}}, "/docs"},
        {"/docs/[[...slug]]", {{"[[...slug]]", "///"}}, "/docs"},
        {"/docs/[[...slug]]", {}, "/docs"},
        {"/[[...slug]]", {}, "/"},
        {"/shop/[category]/[[...slug]]", {{"[category]", "hats"}}, "/shop/hats"},
        {"/shop/[category]/[[...slug]]", {{"[[...slug]]", "red"}}, std::nullopt},
        {"/docs/[...path]", {}, std::nullopt},
        {"/docs/[[...slug]", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NavigationStore::resolveParameterizedRoute(
                      c.routeTemplate, NavigationStore::dynamicRouteParameters(c.routeTemplate), c.drafts),
                  c.resolved)
            << c.routeTemplate;
}

TEST(NavigationStoreRouteTextTests, DefaultTitlesAndSearchOrder)
{
    // Segments are joined with " / ", hyphen runs become one space and words are capitalised, also
    // beyond ASCII. The query is left out but a fragment stays, as in "Docs#intro". The root with
    // a query is "Saved View", since "Home" would not tell it from the plain root.
    const std::vector<std::pair<std::string, std::string>> titles {
        {"/", "Home"}, {"/?tab=2", "Saved View"}, {"/blog/my-first-post?x=1", "Blog / My First Post"},
        {"/guides/getting--started/", "Guides / Getting Started"}, {"/docs#intro", "Docs#intro"},
        {"/\u00fcber-uns", "\u00dcber Uns"},
    };
    for (const auto& [location, title] : titles)
        EXPECT_EQ(NavigationStore::defaultSavedViewTitle(location), title) << location;
    // A title ending in "Copy" gets a 2, but one ending in "Copy 2" is not counted on to 3; it
    // gets a new " Copy". Blank titles start from "Saved View", and outer spaces are trimmed
    // first.
    for (const auto& [title, copy] : std::vector<std::pair<std::string, std::string>> {
             {"Pricing", "Pricing Copy"}, {"Pricing Copy", "Pricing Copy 2"}, {"Pricing Copy 2", "Pricing Copy 2 Copy"},
             {"  ", "Saved View Copy"}, {" Pricing ", "Pricing Copy"}})
        EXPECT_EQ(NavigationStore::duplicateSavedViewTitle(title), copy) << title;
    const auto item = route("post", "/blog/[slug]");
    // With no values the last path segment becomes the title, escapes included. A value that is
    // not blank wins over the path, and when neither gives anything the item's own name, "post",
    // is used.
    EXPECT_EQ(NavigationStore::defaultParameterizedRoutePresetTitle(item, "/blog/hello%20world", {}), "hello%20world");
    EXPECT_EQ(NavigationStore::defaultParameterizedRoutePresetTitle(item, "/", {{"[a]", "  intro "}}), "intro");
    EXPECT_EQ(NavigationStore::defaultParameterizedRoutePresetTitle(item, "/", {{"[a]", " "}}), "post");

    // Being openable outranks the path: "/z" comes before "/a" because the latter cannot be
    // opened.
    auto z = route("z", "/z");
    auto a = route("a", "/a", false);
    EXPECT_TRUE(NavigationStore::precedesInSearchResults(z, a));
    // Paths compare by character code, so upper case sorts first: "/B" precedes "/a". Ignoring
    // case would turn this round.
    EXPECT_TRUE(NavigationStore::precedesInSearchResults(route("B", "/B"), route("a", "/a")));
    // With equal paths the title decides, this time ignoring case; by character code "Beta" would
    // come before "alpha". The reversed check shows that the order is strict.
    auto alpha = route("x", "/same");
    alpha.title = "alpha";
    auto beta = route("y", "/same");
    beta.title = "Beta";
    EXPECT_TRUE(NavigationStore::precedesInSearchResults(alpha, beta));
    EXPECT_FALSE(NavigationStore::precedesInSearchResults(beta, alpha));
}

// Gives each test its own directory, preferences file and store, and counts the store's signals by
// group. Tests drive the store through its public calls and then look at its state, at the
// counters or at the text of the preferences.
class NavigationStoreTest : public ::testing::Test {
protected:
    NavigationStoreTest()
    {
        // The slots capture this and write into the signals map, so they must not outlive the
        // fixture's members.
        connections = {
            store.routesChanged.connect([this] { ++signals["routes"]; }),
            store.savedViewsChanged.connect([this] { ++signals["views"]; }),
            store.routeParametersChanged.connect([this] { ++signals["parameters"]; }),
            store.designSystemManifestChanged.connect([this] { ++signals["manifest"]; }),
            store.designTokensChanged.connect([this] { ++signals["tokens"]; }),
        };
    }
    ~NavigationStoreTest() override
    {
        // Members are destroyed in reverse order, the signals map before the store. Disconnecting
        // here, while both still exist, keeps a late signal from reaching a destroyed map.
        for (auto& connection : connections)
            connection.disconnect();
    }

    // Loads through a second file object on the same path, so the text shows what was written and
    // not what the store holds in memory. The searches for ":[]" and ":{}" rely on the dump having
    // no space after a colon.
    std::string preferencesText() const
    {
        return JsonPreferencesFile(temp.filePath("preferences.json")).load().dump();
    }

    // The location is appended to a fixed origin, so it should begin with a slash.
    void show(const std::string& location) { store.setCurrentPreviewURL("http://localhost:3000" + location); }

    // Must stay the first member: the project path and the preferences below are built from it
    // during construction, and it is destroyed after the store.
    TempDirectory temp;
    std::string project = temp.filePath("app");
    std::shared_ptr<UserDefaultsPreferencesStore> preferences
        = std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")));
    NavigationStore store {preferences};
    // A counter comes into being with its first signal, so a group that stayed silent has no
    // entry. That is why a silent step can be compared with an empty map.
    std::map<std::string, int> signals;
    std::vector<sigc::connection> connections;
};

TEST_F(NavigationStoreTest, TheTreeIsFilteredFlattenedAndMatchedToThePreview)
{
    store.setProjectNavigator(ProjectNavigatorManifest {{
        route("root", std::nullopt, false,
              {route("home", "/"), route("blog", "/blog", false, {route("post", "/blog/[slug]"), route("deep", "/blog/x")})}),
        route("about", "/about"),
    }});
    EXPECT_EQ(ids(store.filteredProjectNavigatorItems()), (Strings {"root", "about"}));
    // A blank query means two things: the tree is shown unfiltered, while the flat result list is
    // empty because there is no search.
    store.setProjectNavigatorSearchText("  ");
    EXPECT_EQ(ids(store.filteredProjectNavigatorItems()), (Strings {"root", "about"}));
    EXPECT_TRUE(store.flatFilteredProjectNavigatorItems().empty());

    store.setProjectNavigatorSearchText("BLOG");
    // The match ignores case. The root has no match of its own but stays as the way to "blog",
    // while "home" and "about" are gone.
    const auto filtered = store.filteredProjectNavigatorItems();
    ASSERT_EQ(ids(filtered), Strings {"root"});
    EXPECT_EQ(ids(filtered[0].children), Strings {"blog"});
    EXPECT_EQ(filtered[0].children[0].children.size(), 2u);
    // Openable first, then by path ("" for none): "/blog/[slug]" < "/blog/x", "" < "/blog".
    EXPECT_EQ(ids(store.flatFilteredProjectNavigatorItems()), (Strings {"post", "deep", "root", "blog"}));

    store.setProjectNavigatorSearchText("");
    // The trailing slash is dropped before matching, and the exact path selects "deep" although
    // "post", whose template "/blog/[slug]" could also describe it, stands earlier in the tree.
    show("/blog/x/");
    EXPECT_EQ(store.currentRoutePath(), "/blog/x");
    EXPECT_EQ(store.selectedProjectItemID(), "deep");
    show("/");
    EXPECT_EQ(store.selectedProjectItemID(), "home");
    // Having no preview URL is treated as showing the root, so "home" remains selected.
    store.setCurrentPreviewURL(std::nullopt);
    EXPECT_EQ(store.currentRouteLocation(), "/");
    EXPECT_EQ(store.selectedProjectItemID(), "home");
}

TEST_F(NavigationStoreTest, SearchResultsAreTheMapsOwnItemsAndFollowANewMap)
{
    store.setProjectNavigator(ProjectNavigatorManifest {{
        route("root", std::nullopt, false, {route("blog", "/blog", true, {route("post", "/blog/[slug]")})}),
        route("about", "/about"),
    }});
    const auto revision = store.projectNavigatorRevision();
    store.setProjectNavigatorSearchText("blog");
    // Both names refer into the stored map, which lets the pointer check compare addresses. They
    // are not used once a different map is stored; later checks start again from
    // projectNavigator().
    const auto& map = *store.projectNavigator();
    const auto& blog = map.items[0].children[0];
    // Not copies: the addresses of the stored items, in the results' order.
    EXPECT_EQ(store.flatFilteredProjectNavigatorItemPointers(),
              (std::vector<const ProjectNavigatorItem*> {&blog, &blog.children[0], &map.items[0]}));
    EXPECT_TRUE(store.hasFilteredProjectNavigatorItems());

    // An item held past a new map keeps what it said; the same map stored
    // again changes nothing.
    const auto held = store.retainedProjectNavigatorItem(blog);
    // The argument is a copy with equal content, so the revision stays only if maps are compared
    // by value and not by address.
    store.setProjectNavigator(ProjectNavigatorManifest {*store.projectNavigator()});
    EXPECT_EQ(store.projectNavigatorRevision(), revision);
    auto renamed = *store.projectNavigator();
    // The id stays "blog" while title and path change and the matching child goes. An empty result
    // for "blog" therefore shows both that the search ran again and that ids are not searched.
    renamed.items[0].children[0].title = "Journal";
    renamed.items[0].children[0].urlPath = "/journal";
    renamed.items[0].children[0].children.clear();
    store.setProjectNavigator(renamed);
    EXPECT_GT(store.projectNavigatorRevision(), revision);
    EXPECT_EQ(held->title, "blog");
    EXPECT_EQ(held->children.size(), 1u);

    // The same query over the new map: the old results do not linger.
    EXPECT_TRUE(store.flatFilteredProjectNavigatorItems().empty());
    store.setProjectNavigatorSearchText("journal");
    EXPECT_EQ(ids(store.flatFilteredProjectNavigatorItems()), (Strings {"blog", "root"}));
    EXPECT_EQ(store.flatFilteredProjectNavigatorItemPointers().front(), &store.projectNavigator()->items[0].children[0]);
    store.setProjectNavigatorSearchText("nothing");
    EXPECT_FALSE(store.hasFilteredProjectNavigatorItems());
    store.setProjectNavigatorSearchText(" ");
    EXPECT_TRUE(store.hasFilteredProjectNavigatorItems());
    EXPECT_TRUE(store.flatFilteredProjectNavigatorItemPointers().empty());
}

TEST_F(NavigationStoreTest, RecentsPinsAndPrefetchOrder)
{
    std::vector<ProjectNavigatorItem> items;
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g"})
        items.push_back(route(id, std::string("/") + id));
    store.setProjectContext(project);
    store.setProjectNavigator(ProjectNavigatorManifest {items});
    // Seven ids are recorded and then "c" once more. The list holds six, newest first: after "g"
    // it is g, f, e, d, c, b with "a" pushed out, and the repeated "c" moves to the front instead
    // of appearing twice.
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "c"})
        store.recordRecentProjectItem(id);
    EXPECT_EQ(store.recentProjectItemIDs(), (Strings {"c", "g", "f", "e", "d", "b"}));

    // Nothing is pinned for an item that is neither openable nor in the map.
    store.togglePinnedProjectItem(route("x", "/x", false));
    EXPECT_TRUE(store.pinnedProjectItemIDs().empty());
    store.togglePinnedProjectItem(items[0]);
    store.togglePinnedProjectItem(items[1]);
    store.togglePinnedProjectItem(items[1]);
    EXPECT_EQ(store.pinnedProjectItemIDs(), Strings {"a"});

    // A route briefly missing keeps its pin (only hidden), recents lose it.
    store.setProjectNavigator(ProjectNavigatorManifest {{items[1], items[2]}});
    EXPECT_EQ(store.pinnedProjectItemIDs(), Strings {"a"});
    EXPECT_TRUE(store.pinnedProjectItems().empty());
    EXPECT_EQ(store.recentProjectItemIDs(), (Strings {"c", "b"}));
    // A new pin goes in front of the older one. The second toggle below takes it out again, so
    // that "a" is the only pin in the steps that follow.
    store.togglePinnedProjectItem(items[2]);
    EXPECT_EQ(store.pinnedProjectItemIDs(), (Strings {"c", "a"}));
    store.togglePinnedProjectItem(items[2]);

    // Pins [A], a bookmark at P with a query, recents [B, A], routes A, B, C,
    // B excluded: A, P, C.
    store.setProjectNavigator(ProjectNavigatorManifest {{route("a", "/a"), route("b", "/b/"), route("c", "/c")}});
    show("/p/?q=1");
    store.saveCurrentPreviewAsView();
    store.recordRecentProjectItem("a");
    store.recordRecentProjectItem("b");
    // The excluded "/b" also covers the route written "/b/", and the bookmark "/p/?q=1" is reduced
    // to its path. "/a" is listed once although it is pinned, recent and in the map.
    EXPECT_EQ(store.prioritizedProjectRoutePrefetchPaths("/b"), (Strings {"/a", "/p", "/c"}));

    // The pins key goes with the last pin.
    store.togglePinnedProjectItem(route("a", "/a"));
    EXPECT_EQ(preferencesText().find("plivar.navigation.pinnedRoutes"), std::string::npos);
}

TEST_F(NavigationStoreTest, BookmarksKeepTheirEscapesAndTheirPlace)
{
    store.setProjectContext(project);
    // With no preview URL yet there is no location to save, so nothing is returned.
    EXPECT_FALSE(store.saveCurrentPreviewAsView());

    // The decoded location is for display and matching. Saving it would turn the single value
    // "a&b" into "a" plus a second parameter, which is why the bookmark keeps "%26".
    show("/search?q=a%26b");
    EXPECT_EQ(store.currentRouteLocation(), "/search?q=a&b");
    const auto search = *store.saveCurrentPreviewAsView();
    EXPECT_EQ(search.relativeURL, "/search?q=a%26b");
    EXPECT_EQ(search.title, "Search");
    // 36 characters is the length of a UUID in its usual hyphenated form.
    EXPECT_EQ(search.id.size(), 36u);
    show("/blog/hello%20world/");
    const auto post = *store.saveCurrentPreviewAsView("  First post ");
    EXPECT_EQ(post.relativeURL, "/blog/hello%20world");
    EXPECT_EQ(post.title, "First post");
    // Saving the same location again moves it to the front with the new title.
    show("/search/?q=a%26b");
    const auto again = *store.saveCurrentPreviewAsView();
    EXPECT_EQ(again.id, search.id);
    EXPECT_EQ(store.savedProjectViews().front().id, search.id);
    EXPECT_EQ(store.savedProjectViews().size(), 2u);
    // The selection follows the location shown, query included: the next step changes only the
    // query and no bookmark is selected.
    EXPECT_EQ(store.selectedSavedViewID(), search.id);
    show("/search?q=other");
    EXPECT_FALSE(store.selectedSavedViewID());

    // Rename, move, filter.
    store.beginEditingSavedView(post);
    // Committing a blank draft closes the editor but keeps the old title.
    store.setSavedViewDraftTitle("   ", post);
    store.commitSavedViewRename(post);
    EXPECT_FALSE(store.editingSavedViewID());
    EXPECT_EQ(store.savedProjectViews()[1].title, "First post");
    store.beginEditingSavedView(post);
    store.setSavedViewDraftTitle(" Launch ", post);
    store.commitSavedViewRename(post);
    EXPECT_EQ(store.savedProjectViews()[1].title, "Launch");
    store.moveSavedView(post, NavigationStore::MoveDirection::up);
    EXPECT_EQ(store.savedProjectViews().front().id, post.id);
    // The text is kept to show that moving the first bookmark up or the last one down changes
    // nothing in the file.
    const auto written = preferencesText();
    store.moveSavedView(post, NavigationStore::MoveDirection::up);
    store.moveSavedView(search, NavigationStore::MoveDirection::down);
    EXPECT_EQ(preferencesText(), written);
    // The query matches the decoded location, ignoring case: the stored "a%26b" is found as "A&B",
    // and the title "Search" does not contain it.
    store.setProjectNavigatorSearchText("A&B");
    ASSERT_EQ(store.filteredSavedProjectViews().size(), 1u);
    EXPECT_EQ(store.filteredSavedProjectViews()[0].id, search.id);

    // They come back with the project, escapes and all.
    store.setProjectContext(std::nullopt);
    store.clear();
    EXPECT_TRUE(store.savedProjectViews().empty());
    store.setProjectContext(project);
    ASSERT_EQ(store.savedProjectViews().size(), 2u);
    EXPECT_EQ(store.savedProjectViews()[1].relativeURL, "/search?q=a%26b");
}

TEST_F(NavigationStoreTest, TheListHoldsTwelveAndACopyThatWouldNotFitIsRefused)
{
    store.setProjectContext(project);
    // Thirteen saves go into twelve places, newest first, so "/page-0" falls off and "/page-1" is
    // last.
    for (int i = 0; i < 13; ++i) {
        show("/page-" + std::to_string(i));
        store.saveCurrentPreviewAsView();
    }
    ASSERT_EQ(store.savedProjectViews().size(), 12u);
    EXPECT_EQ(store.savedProjectViews().back().relativeURL, "/page-1");
    const auto before = store.savedProjectViews();
    signals.clear();
    // A copy is placed right after its source. After the last entry that would be a thirteenth
    // place, so the call is refused without a signal.
    EXPECT_FALSE(store.duplicateSavedView(before.back()));
    EXPECT_EQ(store.savedProjectViews(), before);
    EXPECT_TRUE(signals.empty());

    // Index 10 is "/page-2"; its copy takes index 11, where "/page-1" was. The copy becomes the
    // selected view although the preview shows "/page-12".
    const auto copy = store.duplicateSavedView(before[10]);
    ASSERT_TRUE(copy);
    EXPECT_EQ(store.savedProjectViews()[11].id, copy->id);
    EXPECT_EQ(store.selectedSavedViewID(), copy->id);

    // Deleting the selected view selects another at the location shown.
    show("/page-12");
    // Held by value, because the entry is removed from the list by the next call.
    const auto shown = store.savedProjectViews().front();
    store.deleteSavedView(shown);
    EXPECT_FALSE(store.selectedSavedViewID());
    while (!store.savedProjectViews().empty())
        store.deleteSavedView(store.savedProjectViews().front());
    // An emptied bookmark list stays in the file as "[]" under the project's key, unlike the pins,
    // whose key is removed.
    EXPECT_NE(preferencesText().find("\"plivar.navigation.savedViews." + project + "\":[]"), std::string::npos);
}

TEST_F(NavigationStoreTest, RouteValuesAndPresets)
{
    store.setProjectContext(project);
    const auto post = route("post", "/blog/[slug]/[tab]");
    const auto parameters = NavigationStore::dynamicRouteParameters(post);
    // Setting one value creates entries for all tokens of the route, so "[tab]" is there as an
    // empty string. That blank is what leaves the route unresolved and the preset unsaved.
    store.setParameterizedRouteDraft("hello", post, parameters[0]);
    EXPECT_EQ(store.parameterizedRouteDrafts().at("post"),
              (std::map<std::string, std::string> {{"[slug]", "hello"}, {"[tab]", ""}}));
    EXPECT_FALSE(store.resolvedParameterizedRoute(post));
    EXPECT_FALSE(store.saveParameterizedRoutePreset(post));
    store.setParameterizedRouteDraft("comments", post, parameters[1]);
    EXPECT_EQ(store.resolvedParameterizedRoute(post), "/blog/hello/comments");

    const auto first = *store.saveParameterizedRoutePreset(post);
    EXPECT_EQ(first.title, "comments");
    store.saveParameterizedRoutePreset(post);
    EXPECT_EQ(store.parameterizedRoutePresetsByItemID().at("post").size(), 1u);
    // The same values again add no preset, but " hello " does, although trimming makes it resolve
    // to the same route. Presets are compared by their values as typed, not by the resolved route.
    store.setParameterizedRouteDraft(" hello ", post, parameters[0]);
    store.saveParameterizedRoutePreset(post);
    EXPECT_EQ(store.parameterizedRoutePresetsByItemID().at("post").size(), 2u);
    // Eight more on top of two would make ten; the list for one item stops at eight.
    for (int i = 0; i < 8; ++i) {
        store.setParameterizedRouteDraft("v" + std::to_string(i), post, parameters[1]);
        store.saveParameterizedRoutePreset(post);
    }
    EXPECT_EQ(store.parameterizedRoutePresetsByItemID().at("post").size(), 8u);

    // Applying opens the editor with the preset's values; the editor toggles.
    const auto oldest = store.parameterizedRoutePresetsByItemID().at("post").back();
    store.applyParameterizedRoutePreset(oldest, post);
    EXPECT_EQ(store.expandedParameterizedRouteID(), "post");
    EXPECT_EQ(store.parameterizedRouteDrafts().at("post"), oldest.parameterValues);
    // Applying left the editor open, so this toggle closes it. The values stay and are there when
    // it opens again.
    store.toggleParameterEditor(post);
    EXPECT_FALSE(store.expandedParameterizedRouteID());
    EXPECT_EQ(store.parameterizedRouteDrafts().at("post"), oldest.parameterValues);

    // A template naming one token twice has one value for it.
    const auto compare = route("compare", "/[id]/compare/[id]");
    store.toggleParameterEditor(compare);
    EXPECT_EQ(store.parameterizedRouteDrafts().at("compare"), (std::map<std::string, std::string> {{"[id]", ""}}));

    // Presets come back with the project; deleting the last removes the item.
    store.setProjectContext(std::nullopt);
    store.clear();
    store.setProjectContext(project);
    ASSERT_EQ(store.parameterizedRoutePresetsByItemID().at("post").size(), 8u);
    // A copy, since deleting inside the loop changes the store's own list.
    const auto saved = store.parameterizedRoutePresetsByItemID().at("post");
    for (const auto& preset : saved)
        store.deleteParameterizedRoutePreset(preset, post);
    // The item's entry goes with its last preset, but the project's key stays in the file with an
    // empty object.
    EXPECT_FALSE(store.parameterizedRoutePresetsByItemID().contains("post"));
    EXPECT_NE(preferencesText().find("\"plivar.navigation.parameterPresets." + project + "\":{}"), std::string::npos);
}

TEST_F(NavigationStoreTest, ContextAndSignalsPerGroup)
{
    // Without a project nothing is read or written.
    store.setProjectContext(std::nullopt);
    show("/a");
    store.saveCurrentPreviewAsView();
    store.togglePinnedProjectItem(route("a", "/a"));
    EXPECT_FALSE(std::filesystem::exists(temp.filePath("preferences.json")));

    const ProjectNavigatorManifest map {{route("a", "/a"), route("b", "/b")}};
    struct Step {
        std::string name;
        std::function<void()> operation;
        std::map<std::string, int> expected;
    };
    // The steps share one store and build on each other, so their order matters: "same map" is
    // silent only because "map" ran before it. Groups not named in a step must stay silent,
    // because the whole counter map is compared. Closing reports parameters since a value was
    // entered, but not tokens, although one was highlighted.
    const std::vector<Step> steps {
        {"open", [&] { store.setProjectContext(project); }, {{"routes", 1}, {"views", 1}}},
        {"begin", [&] { store.beginProjectNavigatorLoad(); }, {{"routes", 1}}},
        {"map", [&] { store.setProjectNavigator(map); }, {{"routes", 1}}},
        {"same map", [&] { store.setProjectNavigator(map); }, {}},
        {"filter", [&] { store.setProjectNavigatorSearchText("a"); }, {{"routes", 1}}},
        {"same filter", [&] { store.setProjectNavigatorSearchText("a"); }, {}},
        {"preview", [&] { show("/b"); }, {{"routes", 1}}},
        {"same preview", [&] { show("/b"); }, {}},
        {"bookmark", [&] { store.saveCurrentPreviewAsView(); }, {{"views", 1}}},
        {"value", [&] { store.setParameterizedRouteDraft("1", route("p", "/[id]"), {"[id]", "id", "[id]", false}); },
         {{"parameters", 1}}},
        {"token", [&] { store.highlightDesignToken(std::string("t")); }, {{"tokens", 1}}},
        {"close", [&] { store.clear(); }, {{"routes", 1}, {"views", 1}, {"parameters", 1}}},
    };
    for (const auto& step : steps) {
        // Counters are reset for each step, so a step is judged by its own signals alone.
        signals.clear();
        step.operation();
        EXPECT_EQ(signals, step.expected) << step.name;
    }
}

} // namespace
} // namespace plivar
