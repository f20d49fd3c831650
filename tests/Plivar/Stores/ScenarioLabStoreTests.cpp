// The scenario lab store over the real preferences file in a temporary
// directory: the catalogue, the application state, presets hidden and
// shown again, and how often the store tells its readers.
#include "Plivar/Stores/ScenarioLabStore.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using ApplicationState = ScenarioLabStore::ApplicationState;
using LoadState = ScenarioLabStore::LoadState;

// Builds a scenario on the "/orders" route by default; passing std::nullopt makes one without a
// route, as the global scenarios in these tests are.
ScenarioDefinition scenario(std::string id, std::optional<std::string> routePath = "/orders")
{
    ScenarioDefinition definition;
    definition.id = std::move(id);
    // Reads the id from the definition because the parameter has already been moved from.
    definition.title = "Title of " + definition.id;
    definition.routePath = std::move(routePath);
    return definition;
}

// Wraps the scenarios in a manifest that has one "/orders" group even when the list is empty.
// catalog({}) therefore means a known route without scenarios, not a missing route.
ScenarioCatalogManifest catalog(std::vector<ScenarioDefinition> orders, std::vector<ScenarioDefinition> global = {})
{
    return ScenarioCatalogManifest {
        .routeGroups = {RouteScenarioGroup {.routeItemID = std::nullopt, .routePath = "/orders", .routeTitle = "Orders",
                                            .scenarios = std::move(orders)}},
        .globalScenarios = std::move(global),
        .manifestError = std::nullopt,
    };
}

// Returns the titles in list order. Titles can be written out in an expectation, while the ids are
// created when a preset is saved.
std::vector<std::string> ids(const std::vector<SavedScenarioPreset>& presets)
{
    std::vector<std::string> result;
    for (const auto& preset : presets)
        result.push_back(preset.title);
    return result;
}

// Members are built in the order they are declared, and that order matters: the paths need the
// temporary directory, the preferences need a path and the store needs the preferences.
class ScenarioLabStoreTest : public ::testing::Test {
protected:
    // Connected after the members are built, so the count covers what happens to a finished store.
    ScenarioLabStoreTest() { connection = store.changed.connect([this] { ++emissions; }); }
    // The handler captures this fixture, so it is disconnected before the members go away.
    ~ScenarioLabStoreTest() override { connection.disconnect(); }

    // Reads the presets from the preferences, not from the store, so a test can tell what is
    // stored from what is shown.
    std::vector<SavedScenarioPreset> persisted() { return preferences->loadSavedScenarioPresets(project); }

    TempDirectory temp;
    std::string project = temp.filePath("app");
    std::shared_ptr<UserDefaultsPreferencesStore> preferences
        = std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")));
    ScenarioLabStore store {preferences};
    int emissions = 0;
    sigc::connection connection;
};

TEST_F(ScenarioLabStoreTest, DuplicateTitles)
{
    // Blank titles fall back to "Saved Scenario", and others are trimmed first. A title ending in
    // " Copy" gets " 2" added; "Checkout Copy 2" no longer ends that way, so it gets a new "
    // Copy". The match is case-sensitive, which is why "Checkout copy" is treated as an ordinary
    // title.
    const std::vector<std::pair<std::string, std::string>> cases {
        {"", "Saved Scenario Copy"},           {"   ", "Saved Scenario Copy"},
        {"  Checkout  ", "Checkout Copy"},     {"Checkout Copy", "Checkout Copy 2"},
        {"Checkout Copy 2", "Checkout Copy 2 Copy"}, {"Checkout copy", "Checkout copy Copy"},
    };
    for (const auto& [title, copy] : cases)
        EXPECT_EQ(ScenarioLabStore::duplicatePresetTitle(title), copy) << title;
}

TEST_F(ScenarioLabStoreTest, LookupsPreferRouteGroupsAndMatchPathsExactly)
{
    auto inGroup = scenario("shared");
    inGroup.title = "group";
    auto global = scenario("shared", std::nullopt);
    global.title = "global";
    // The id "shared" stands in both the route group and the global list, so the title reveals
    // which one a lookup returned.
    store.setCatalog(catalog({inGroup}, {global, scenario("only-global", std::nullopt)}));

    EXPECT_EQ(store.scenarioDefinition("shared")->title, "group");
    EXPECT_TRUE(store.scenarioDefinition("only-global"));
    EXPECT_FALSE(store.scenarioDefinition("missing"));
    EXPECT_TRUE(store.routeGroup(std::string("/orders")));
    // Paths are compared as they are, so a trailing slash makes a different route.
    EXPECT_FALSE(store.routeGroup(std::string("/orders/")));
    EXPECT_FALSE(store.routeGroup(std::nullopt));

    // A store that was given no catalogue answers a lookup with nothing instead of failing.
    ScenarioLabStore empty {preferences};
    EXPECT_FALSE(empty.scenarioDefinition("shared"));
}

TEST_F(ScenarioLabStoreTest, PresetsArePersistedNewestFirstAndComeBackWithTheProject)
{
    store.setProjectContext(project);
    store.setCatalog(catalog({scenario("empty"), scenario("error")}));
    // A scenario outside the catalogue is refused before anything reaches storage.
    EXPECT_FALSE(store.savePreset(scenario("not-in-catalogue")));
    EXPECT_TRUE(persisted().empty());

    // Saving the same scenario twice gives two presets, told apart by their 36-character ids.
    const auto first = store.savePreset(scenario("empty"));
    const auto second = store.savePreset(scenario("empty"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->id.size(), 36u);
    EXPECT_EQ(first->routePath, "/orders");
    const auto copy = store.duplicatePreset(*first);
    EXPECT_EQ(copy.title, "Title of empty Copy");
    EXPECT_EQ(store.savedPresets().front(), copy);
    EXPECT_EQ(persisted(), store.savedPresets());
    // The two saved presets and the copy all carry "/orders", so asking without a route finds none
    // of them.
    EXPECT_EQ(store.savedPresets(std::string("/orders")).size(), 3u);
    EXPECT_TRUE(store.savedPresets(std::nullopt).empty());

    // Deleting the active preset must also clear the active id, which would otherwise point at a
    // preset that no longer exists.
    store.markActive("empty", first->id);
    store.deletePreset(*first);
    EXPECT_FALSE(store.activePresetID());
    EXPECT_EQ(store.savedPresets().size(), 2u);
    EXPECT_EQ(persisted(), store.savedPresets());

    store.setProjectContext(std::nullopt);
    store.clear();
    EXPECT_TRUE(store.savedPresets().empty());
    EXPECT_EQ(store.state(), LoadState {});
    // Without a project nothing is written.
    EXPECT_FALSE(store.savePreset(scenario("empty")));
    // Made while no project is open, so this copy must not turn up when the project is opened
    // again.
    store.duplicatePreset(copy);
    store.setProjectContext(project);
    // The list comes from storage: the first preset was deleted, which leaves the copy in front of
    // the second one. No catalogue has been set since clear(), and the presets are shown all the
    // same.
    EXPECT_EQ(ids(store.savedPresets()), (std::vector<std::string> {"Title of empty Copy", "Title of empty"}));
}

TEST_F(ScenarioLabStoreTest, APresetWhoseScenarioIsGoneIsHiddenNotDeleted)
{
    store.setProjectContext(project);
    store.setCatalog(catalog({scenario("empty"), scenario("error")}));
    const auto routed = *store.savePreset(scenario("empty"));
    auto unrouted = scenario("error", std::nullopt);
    // Moves "error" out of the route group into the global list, so the preset saved next has no
    // route while the earlier one has "/orders".
    store.setCatalog(catalog({scenario("empty")}, {unrouted}));
    const auto global = *store.savePreset(unrouted);
    const auto stored = persisted();

    // A half-edited declaration file: the route's scenarios are gone.
    store.setCatalog(catalog({}));
    // The routed preset is hidden because its route no longer lists the scenario. The preset
    // without a route stays visible, although this catalogue has no global scenarios either.
    EXPECT_EQ(store.savedPresets(), std::vector<SavedScenarioPreset> {global});
    EXPECT_EQ(persisted(), stored);

    // A preset saved meanwhile keeps the hidden one in storage.
    store.setCatalog(catalog({}, {unrouted}));
    // Deleting rewrites the stored list while the routed preset is hidden. Writing back just the
    // visible presets would erase it.
    store.deletePreset(global);
    EXPECT_EQ(persisted(), std::vector<SavedScenarioPreset> {routed});

    // Once the scenario returns to its route, the preset shows again without being saved anew.
    store.setCatalog(catalog({scenario("empty")}));
    EXPECT_EQ(store.savedPresets(), std::vector<SavedScenarioPreset> {routed});
}

TEST_F(ScenarioLabStoreTest, ANewCatalogueCorrectsSelectionAndApplication)
{
    store.setProjectContext(project);
    store.setCatalog(catalog({scenario("x"), scenario("y")}));
    const auto preset = *store.savePreset(scenario("x"));

    struct Case {
        ApplicationState before;
        ScenarioCatalogManifest next;
        ApplicationState after;
    };
    // A scenario that is still listed keeps its application, whether applying or failed. An
    // unknown preset id, "gone", is dropped on its own and the application goes on without it.
    // When the scenario itself is missing, the whole state returns to its default, even though the
    // preset is still stored.
    const std::vector<Case> cases {
        {ApplicationState::applying("x", preset.id), catalog({scenario("x")}), ApplicationState::applying("x", preset.id)},
        {ApplicationState::applying("x", "gone"), catalog({scenario("x")}), ApplicationState::applying("x", std::nullopt)},
        {ApplicationState::applying("x", preset.id), catalog({scenario("y")}), ApplicationState {}},
        {ApplicationState::failed("y", "m"), catalog({scenario("y")}), ApplicationState::failed("y", "m")},
        {ApplicationState::failed("y", "m"), catalog({scenario("x")}), ApplicationState {}},
    };
    for (const auto& testCase : cases) {
        if (testCase.before.phase == ApplicationState::Phase::applying)
            store.markApplying(testCase.before.scenarioID, testCase.before.presetID);
        else
            store.markFailed(testCase.before.scenarioID, testCase.before.message);
        store.setCatalog(testCase.next);
        EXPECT_EQ(store.applicationState(), testCase.after) << testCase.before.scenarioID;
        // Puts both scenarios back, so the next case starts from a catalogue that holds x and y.
        store.setCatalog(catalog({scenario("x"), scenario("y")}));
    }

    store.markActive("x", preset.id);
    store.selectScenario(scenario("x"));
    // Removing x clears the selection and the active scenario but leaves the active preset id in
    // place.
    store.setCatalog(catalog({scenario("y")}));
    EXPECT_FALSE(store.selectedScenarioID());
    EXPECT_FALSE(store.activeScenarioID());
    EXPECT_EQ(store.activePresetID(), preset.id);

    // Setting the same project again does clear the active preset id, while the load state stays
    // loaded.
    store.setProjectContext(project);
    EXPECT_FALSE(store.activePresetID());
    EXPECT_EQ(store.state().phase, LoadState::Phase::loaded);
}

TEST_F(ScenarioLabStoreTest, ReadersAreToldOncePerRealChange)
{
    struct Step {
        std::string name;
        std::function<void()> operation;
        int emissions;
    };
    const auto full = catalog({scenario("x")});
    // The steps share one store and depend on their order, each starting from the state the one
    // before left. Repeating a call with equal values is silent. So is markIdle() after
    // markActive(), because success has already ended the application. clear() drops several
    // things at once but tells readers a single time.
    const std::vector<Step> steps {
        {"open", [&] { store.setProjectContext(project); }, 1},
        {"open again", [&] { store.setProjectContext(project); }, 0},
        {"begin", [&] { store.beginLoad(); }, 1},
        {"begin again", [&] { store.beginLoad(); }, 0},
        {"fail", [&] { store.failLoad("bad"); }, 1},
        {"fail alike", [&] { store.failLoad("bad"); }, 0},
        {"catalogue", [&] { store.setCatalog(full); }, 1},
        {"same catalogue", [&] { store.setCatalog(full); }, 0},
        {"save", [&] { store.savePreset(scenario("x")); }, 1},
        {"apply", [&] { store.markApplying("x", std::nullopt); }, 1},
        {"apply again", [&] { store.markApplying("x", std::nullopt); }, 0},
        {"succeed", [&] { store.markActive("x", std::nullopt); }, 1},
        {"idle", [&] { store.markIdle(); }, 0},
        {"clear", [&] { store.clear(); }, 1},
        {"clear again", [&] { store.clear(); }, 0},
    };
    for (const auto& step : steps) {
        // Reset for each step, so the expected figures are per operation and not running totals.
        emissions = 0;
        step.operation();
        EXPECT_EQ(emissions, step.emissions) << step.name;
    }
}

} // namespace
} // namespace plivar
