/*
 * Exercises a store that keeps the recent projects and several per-project values in one JSON
 * file, where per-project keys end in the normalised project path. Tests either save through the
 * store or plant raw values through the file object, then inspect the file to see which keys
 * exist. A key built from the path exactly as given is the legacy form: a load falls back to it
 * and moves a readable value, and a save removes it. Text lists vanish from the file when empty,
 * while JSON-coded values stay as empty containers.
 */
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace plivar {
namespace {

using Strings = std::vector<std::string>;

TEST(UserDefaultsPreferencesStoreTest, NormalizedProjectPath)
{
    const std::string home = g_get_home_dir();
    struct Case {
        std::string input;
        std::string expected;
    };
    // In the fourth case the double slash collapses, "." disappears, "pages/.." cancels out and
    // the trailing slash goes, which leaves /p/site. The root is the exception that keeps its
    // slash, and blank input stays empty instead of turning into the root or the current folder.
    const std::vector<Case> cases = {
        {"/p/site", "/p/site"},
        {"/p/site/", "/p/site"},
        {" \t/p/site/\n", "/p/site"},
        {"/p//site/./pages/../", "/p/site"},
        {"/", "/"},
        {"//", "/"},
        {"~/work", home + "/work"},
        {"", ""},
        {" \n ", ""},
    };
    for (const auto& testCase : cases) {
        // The quotes make blank inputs such as " \n " visible in a failure message.
        SCOPED_TRACE("\"" + testCase.input + "\"");
        EXPECT_EQ(UserDefaultsPreferencesStore::normalizedProjectPath(testCase.input), testCase.expected);
    }
}

// Gives each test its own preferences file and a separate folder tree for project paths, so
// nothing touches the user's real settings.
class PreferencesStoreTest : public testing::Test {
protected:
    // Creates a, b and c as folders and notes.txt as a plain file. The name "gone", used by some
    // tests, is deliberately left out here so that it stands for a missing folder.
    PreferencesStoreTest()
    {
        for (const char* name : {"a", "b", "c"})
            g_mkdir(folder(name).c_str(), 0700);
        writeFileAtomically(folder("notes.txt"), "notes");
    }

    // Only builds the path and creates nothing, so it also works for names that do not exist.
    std::string folder(const std::string& name) const { return projects.filePath(name); }

    // A missing key comes back as a null Json, which looks the same as a stored null. Use has()
    // where the absence of the key is the point.
    Json stored(const std::string& key) const
    {
        const Json object = file.load();
        return object.contains(key) ? object.at(key) : Json();
    }
    bool has(const std::string& key) const { return file.load().contains(key); }

    // Declaration order matters: file takes its path from config, and store is built from file, so
    // both must come after what they use.
    TempDirectory config;
    TempDirectory projects;
    JsonPreferencesFile file {config.filePath("preferences.json")};
    UserDefaultsPreferencesStore store {file};
};

// ---------------------------------------------------------------------------
// Recent projects

TEST_F(PreferencesStoreTest, LoadingRecentProjectsNormalisesButKeepsFoldersThatAreMissingNow)
{
    // An unmounted drive or a folder that is a file right now may be back
    // tomorrow: loading must not delete it from the stored list.
    file.setValue("recentProjects",
                  Json::array({folder("a") + "/", "  " + folder("a"), folder("gone"), folder("notes.txt"), "   ",
                               folder("b")}));
    // Six entries become four: the two spellings of a collapse into one at the first position, and
    // the blank entry is dropped.
    const Strings expected = {folder("a"), folder("gone"), folder("notes.txt"), folder("b")};
    EXPECT_EQ(store.loadRecentProjects(), expected);
    // The load also wrote the tidied list back, so the file now matches what was returned.
    EXPECT_EQ(stored("recentProjects"), Json(expected));
}

TEST_F(PreferencesStoreTest, AnAlreadyNormalisedListIsNotRewritten)
{
    const std::string compact = "{\"recentProjects\":[\"" + folder("b") + "\",\"" + folder("a") + "\"]}";
    writeFileAtomically(file.path(), compact);
    EXPECT_EQ(store.loadRecentProjects(), (Strings {folder("b"), folder("a")}));
    // Compares the raw text instead of parsed JSON, so even a rewrite that changed only the layout
    // would be noticed.
    EXPECT_EQ(readTextFile(file.path()), compact);
}

TEST_F(PreferencesStoreTest, RecentProjectsOfTheWrongShapeReadAsEmpty)
{
    // Covers a value that is no list, a list whose items are not text, and an object. Each must
    // read as an empty list instead of throwing.
    for (const Json& value : {Json("just text"), Json::array({1, 2}), Json::object()}) {
        file.setValue("recentProjects", value);
        EXPECT_EQ(store.loadRecentProjects(), Strings {});
    }
}

TEST_F(PreferencesStoreTest, SavingRecentProjectsDropsBlanksAndRepeatsAndRemovesTheKeyWhenNothingIsLeft)
{
    // The third entry, c with "/./" at the end, normalises to c and is dropped as a repeat. The
    // first occurrence fixes the position, giving c, a, gone, and the missing folder is kept.
    store.saveRecentProjects({folder("c"), folder("a") + "/", folder("c") + "/./", folder("gone")});
    EXPECT_EQ(stored("recentProjects"), Json(Strings {folder("c"), folder("a"), folder("gone")}));

    store.saveRecentProjects({" ", "\n"});
    EXPECT_FALSE(has("recentProjects"));
    // Puts the key back first, so that the empty save below has something to remove.
    store.saveRecentProjects({folder("a")});
    store.saveRecentProjects({});
    EXPECT_FALSE(has("recentProjects"));
}

TEST_F(PreferencesStoreTest, RecentProjectsExpandTheHomeFolderAndKeepTheRoot)
{
    // If the root lost its slash like other paths do, it would become empty and be dropped as a
    // blank.
    store.saveRecentProjects({"~/somewhere/", "/"});
    EXPECT_EQ(store.loadRecentProjects(), (Strings {std::string(g_get_home_dir()) + "/somewhere", "/"}));
}

// ---------------------------------------------------------------------------
// Pinned item ids (lists of text)

TEST_F(PreferencesStoreTest, PinnedIdsAreKeyedByTheNormalisedPath)
{
    // Saving with "/p/site/" and loading with " /p/site" must meet at one key, the prefix followed
    // by /p/site.
    store.savePinnedProjectItemIDs({"route:/", "route:/about"}, "/p/site/");
    EXPECT_EQ(stored("plivar.navigation.pinnedRoutes./p/site"), Json(Strings {"route:/", "route:/about"}));
    EXPECT_EQ(store.loadPinnedProjectItemIDs(" /p/site"), (Strings {"route:/", "route:/about"}));

    store.savePinnedProjectItemIDs({}, "/p/site");
    EXPECT_FALSE(has("plivar.navigation.pinnedRoutes./p/site"));
    EXPECT_EQ(store.loadPinnedProjectItemIDs("/p/site"), Strings {});
}

TEST_F(PreferencesStoreTest, LegacyPinnedIdsMoveToTheNormalisedKeyOnFirstRead)
{
    // Planted through the file, because a save through the store would go to the normalised key.
    // The first load moves the value there, and the second load has to find it with the legacy key
    // already gone.
    file.setValue("plivar.navigation.pinnedRoutes./p/site/", Json(Strings {"route:/blog"}));
    EXPECT_EQ(store.loadPinnedProjectItemIDs("/p/site/"), Strings {"route:/blog"});
    EXPECT_EQ(stored("plivar.navigation.pinnedRoutes./p/site"), Json(Strings {"route:/blog"}));
    EXPECT_FALSE(has("plivar.navigation.pinnedRoutes./p/site/"));
    EXPECT_EQ(store.loadPinnedProjectItemIDs("/p/site/"), Strings {"route:/blog"});
}

TEST_F(PreferencesStoreTest, AnEmptyLegacyListRemovesBothKeys)
{
    file.setValue("plivar.navigation.pinnedRoutes./p/site/", Json::array());
    EXPECT_EQ(store.loadPinnedProjectItemIDs("/p/site/"), Strings {});
    // An empty file object shows that the legacy key was removed and that no empty list was
    // written under the normalised key.
    EXPECT_EQ(file.load(), Json::object());
}

TEST_F(PreferencesStoreTest, TheNormalisedKeyWinsOverTheLegacyKeyAndEverySaveRemovesTheLegacyKey)
{
    file.setValue("plivar.navigation.pinnedRoutes./p/site", Json(Strings {"new"}));
    file.setValue("plivar.navigation.pinnedRoutes./p/site/", Json(Strings {"old"}));
    EXPECT_EQ(store.loadPinnedProjectItemIDs("/p/site/"), Strings {"new"});
    // When the normalised key exists, a load does not touch the legacy one. The stale "old" value
    // goes only with the next save that is given the same unnormalised path.
    EXPECT_TRUE(has("plivar.navigation.pinnedRoutes./p/site/"));

    store.savePinnedProjectItemIDs({"newer"}, "/p/site/");
    EXPECT_FALSE(has("plivar.navigation.pinnedRoutes./p/site/"));
    EXPECT_EQ(stored("plivar.navigation.pinnedRoutes./p/site"), Json(Strings {"newer"}));
}

TEST_F(PreferencesStoreTest, ANormalisedPathHasNoSeparateLegacyKey)
{
    file.setValue("plivar.navigation.pinnedRoutes./p/other", Json(Strings {"untouched"}));
    // Here the given path equals its normalised form, so both keys are the same string. Dropping
    // the "legacy" key after such a save would delete the value just written.
    store.savePinnedProjectItemIDs({"x"}, "/p/site");
    EXPECT_EQ(file.load(), (Json {{"plivar.navigation.pinnedRoutes./p/other", Strings {"untouched"}},
                                  {"plivar.navigation.pinnedRoutes./p/site", Strings {"x"}}}));
}

TEST_F(PreferencesStoreTest, ABlankProjectPathGivesAKeyEndingInTheDot)
{
    // Three spaces normalise to an empty path, so the key is just the prefix, and a load with ""
    // reaches the same entry.
    store.savePinnedProjectItemIDs({"x"}, "   ");
    EXPECT_EQ(stored("plivar.navigation.pinnedRoutes."), Json(Strings {"x"}));
    EXPECT_EQ(store.loadPinnedProjectItemIDs(""), Strings {"x"});
}

// ---------------------------------------------------------------------------
// JSON-coded values

SavedProjectView view(const std::string& id, double createdAt = 700000000.25)
{
    // Only the id and the time vary, so tests can tell views apart by id. The default time has a
    // fraction of .25, which a double holds exactly, so it also shows that fractions survive the
    // file.
    return {id, "Title " + id, "/dashboard?tab=2#top", createdAt};
}

TEST_F(PreferencesStoreTest, JsonValuesRoundTripAndEmptyOnesAreStoredNotRemoved)
{
    const std::vector<SavedProjectView> views = {view("A"), view("B")};
    store.saveSavedProjectViews(views, "/p/site/");
    EXPECT_EQ(store.loadSavedProjectViews("/p/site"), views);
    // Pins the field names and value types in the file. Renaming one would leave lists that users
    // have already saved unreadable.
    EXPECT_EQ(stored("plivar.navigation.savedViews./p/site")[0],
              (Json {{"id", "A"}, {"title", "Title A"}, {"relativeURL", "/dashboard?tab=2#top"},
                     {"createdAt", 700000000.25}}));

    const PreferencesStoring::RoutePresetsByItemID presets = {
        {"route:/blog/[slug]", {{"P1", "First", "/blog/hello", {{"[slug]", "hello"}}, 1.5}}}};
    store.saveParameterizedRoutePresets(presets, "/p/site");
    EXPECT_EQ(store.loadParameterizedRoutePresets("/p/site"), presets);

    const std::vector<SavedScenarioPreset> scenarioPresets = {{"S1", "Empty inbox", "inbox.empty", std::nullopt, 2.0},
                                                              {"S2", "Slow", "inbox.loading", "/inbox", 3.0}};
    store.saveSavedScenarioPresets(scenarioPresets, "/p/site");
    EXPECT_EQ(store.loadSavedScenarioPresets("/p/site/"), scenarioPresets);
    // S1 has no route path, and the field must be left out of the object, not written as null.
    EXPECT_FALSE(stored("plivar.scenario.savedPresets./p/site")[0].contains("routePath"));

    // Unlike pinned ids, an empty JSON-coded value keeps its key: the lists become [] and the
    // presets by item become {}.
    store.saveSavedProjectViews({}, "/p/site");
    store.saveParameterizedRoutePresets({}, "/p/site");
    store.saveSavedScenarioPresets({}, "/p/site");
    EXPECT_EQ(stored("plivar.navigation.savedViews./p/site"), Json::array());
    EXPECT_EQ(stored("plivar.navigation.parameterPresets./p/site"), Json::object());
    EXPECT_EQ(stored("plivar.scenario.savedPresets./p/site"), Json::array());
}

TEST_F(PreferencesStoreTest, DamagedJsonReadsAsEmptyAndStaysUntilTheNextSave)
{
    // The entry lacks relativeURL and createdAt, so it cannot be turned into a view.
    const Json damaged = Json::array({{{"id", "A"}, {"title", "no url"}}});
    file.setValue("plivar.navigation.savedViews./p/site", damaged);
    file.setValue("plivar.navigation.parameterPresets./p/site", "not an object");
    file.setValue("plivar.scenario.savedPresets./p/site", Json::array({42}));

    EXPECT_EQ(store.loadSavedProjectViews("/p/site"), std::vector<SavedProjectView> {});
    EXPECT_EQ(store.loadParameterizedRoutePresets("/p/site"), PreferencesStoring::RoutePresetsByItemID {});
    EXPECT_EQ(store.loadSavedScenarioPresets("/p/site"), std::vector<SavedScenarioPreset> {});
    // Reading the damaged value as empty must not overwrite it; the stored text is still what was
    // planted.
    EXPECT_EQ(stored("plivar.navigation.savedViews./p/site"), damaged);

    store.saveSavedProjectViews({view("A")}, "/p/site");
    EXPECT_EQ(store.loadSavedProjectViews("/p/site"), std::vector<SavedProjectView> {view("A")});
}

TEST_F(PreferencesStoreTest, LegacyJsonValuesMoveToTheNormalisedKey)
{
    // Same move as for pinned ids: the value is found under the path with the slash, written under
    // the one without it, and the old key is removed.
    file.setValue("plivar.navigation.savedViews./p/site/", Json::array({toJson(view("L"))}));
    EXPECT_EQ(store.loadSavedProjectViews("/p/site/"), std::vector<SavedProjectView> {view("L")});
    EXPECT_FALSE(has("plivar.navigation.savedViews./p/site/"));
    EXPECT_EQ(stored("plivar.navigation.savedViews./p/site"), Json::array({toJson(view("L"))}));

    // A damaged legacy value is not migrated and not removed by a load.
    file.setValue("plivar.scenario.savedPresets./p/site/", "garbage");
    EXPECT_EQ(store.loadSavedScenarioPresets("/p/site/"), std::vector<SavedScenarioPreset> {});
    EXPECT_EQ(stored("plivar.scenario.savedPresets./p/site/"), Json("garbage"));
    EXPECT_FALSE(has("plivar.scenario.savedPresets./p/site"));
}

TEST_F(PreferencesStoreTest, AValueThatCannotBeEncodedWritesNothingButStillDropsTheLegacyKey)
{
    store.saveSavedProjectViews({view("A")}, "/p/site");
    // Planted so that the removal of the legacy key can be seen even though the save below fails
    // to encode.
    file.setValue("plivar.navigation.savedViews./p/site/", Json::array());

    // JSON has no way to write NaN. The save must leave the earlier list with A in place instead
    // of replacing it with a broken or empty one.
    store.saveSavedProjectViews({view("NaN", std::numeric_limits<double>::quiet_NaN())}, "/p/site/");
    EXPECT_EQ(store.loadSavedProjectViews("/p/site"), std::vector<SavedProjectView> {view("A")});
    EXPECT_FALSE(has("plivar.navigation.savedViews./p/site/"));
}

TEST_F(PreferencesStoreTest, EverythingSurvivesARestartOfTheStore)
{
    {
        // The inner scope destroys this store before the second is built, so what the second one
        // returns can only come from the file.
        UserDefaultsPreferencesStore first(JsonPreferencesFile(file.path()));
        first.saveRecentProjects({folder("b"), folder("a")});
        first.savePinnedProjectItemIDs({"route:/"}, folder("a"));
        first.saveSavedProjectViews({view("A")}, folder("a"));
        // An item with an empty preset list is still an entry, and it must come back as one.
        first.saveParameterizedRoutePresets({{"item", {}}}, folder("a"));
        first.saveSavedScenarioPresets({{"S", "T", "base", "/", 4.0}}, folder("a"));
    }
    UserDefaultsPreferencesStore second(JsonPreferencesFile(file.path()));
    EXPECT_EQ(second.loadRecentProjects(), (Strings {folder("b"), folder("a")}));
    EXPECT_EQ(second.loadPinnedProjectItemIDs(folder("a") + "/"), Strings {"route:/"});
    EXPECT_EQ(second.loadSavedProjectViews(folder("a")), std::vector<SavedProjectView> {view("A")});
    EXPECT_EQ(second.loadParameterizedRoutePresets(folder("a")),
              (PreferencesStoring::RoutePresetsByItemID {{"item", {}}}));
    EXPECT_EQ(second.loadSavedScenarioPresets(folder("a")),
              (std::vector<SavedScenarioPreset> {{"S", "T", "base", "/", 4.0}}));
}

} // namespace
} // namespace plivar
