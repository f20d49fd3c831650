// What the scenario lab shows, worked out from the store without widgets.
#include "Plivar/Services/ScenarioLabPresentation.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using namespace ScenarioLabPresentation;
using Kind = Section::Kind;

// The title repeats the id and the route is fixed to "/orders", the same path that catalog() gives
// its group and outline() asks for by default.
ScenarioDefinition scenario(std::string id, ScenarioApplyMode mode = ScenarioApplyMode::fullLoad)
{
    ScenarioDefinition definition;
    definition.id = std::move(id);
    definition.title = definition.id;
    definition.applyMode = mode;
    definition.routePath = "/orders";
    return definition;
}

ScenarioCatalogManifest catalog(std::vector<ScenarioDefinition> orders, std::optional<std::string> error = {})
{
    ScenarioCatalogManifest result;
    // With no scenarios the manifest has no route group at all, rather than a group with an empty
    // list.
    if (!orders.empty())
        result.routeGroups.push_back(RouteScenarioGroup {.routeItemID = std::nullopt, .routePath = "/orders",
                                                         .routeTitle = "Orders", .scenarios = std::move(orders)});
    result.manifestError = std::move(error);
    return result;
}

class ScenarioLabPresentationTest : public ::testing::Test {
protected:
    // The constructor body runs after all members are initialised, so it can use the store and the
    // directory although both are declared further down.
    ScenarioLabPresentationTest() { store.setProjectContext(temp.filePath("app")); }

    std::vector<std::pair<Kind, std::string>> outline(const std::optional<std::string>& route = "/orders") const
    {
        std::vector<std::pair<Kind, std::string>> result;
        for (const auto& section : sections(store, route))
            result.emplace_back(section.kind, section.kind == Kind::note ? section.note : section.header);
        return result;
    }

    // Declared before the store, whose preferences file lies in this directory, so the directory
    // is built first and destroyed last.
    TempDirectory temp;
    ScenarioLabStore store {
        std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")))};
};

TEST_F(ScenarioLabPresentationTest, SectionsFollowTheLoadStateAndTheRoute)
{
    using Outline = std::vector<std::pair<Kind, std::string>>;
    // Before a catalogue arrives there are no sections, and starting the first load adds none,
    // with or without a route.
    EXPECT_EQ(outline(), Outline {});
    store.beginLoad();
    EXPECT_EQ(outline(), Outline {});
    EXPECT_EQ(outline(std::nullopt), Outline {});

    // A manifest can carry an error and no scenarios. The error section then comes first and the
    // note for the route still follows.
    store.setCatalog(catalog({}, "Unexpected token"));
    const auto noScenarios = std::pair {Kind::note, std::string("No scenarios are declared for the current route yet.")};
    EXPECT_EQ(outline(), (Outline {{Kind::manifestError, "Scenario Lab"}, noScenarios}));
    // Without a route the note asks for one to be opened instead of saying that the route has no
    // scenarios.
    EXPECT_EQ(outline(std::nullopt), (Outline {{Kind::manifestError, "Scenario Lab"},
                                               {Kind::note, "Open a route to explore route-specific scenarios."}}));

    store.setCatalog(catalog({scenario("a")}));
    // The preset is saved while "a" is in the catalogue, and the next line replaces that catalogue
    // with one that lacks "a".
    store.savePreset(scenario("a"));
    store.setCatalog(catalog({scenario("b")}, std::nullopt));
    // The preset of "a" is hidden with its scenario.
    EXPECT_EQ(outline(), (Outline {{Kind::scenarios, "Available Scenarios"}}));
    // Another route gets the note alone: the scenarios belong to "/orders".
    EXPECT_EQ(outline(std::string("/elsewhere")), Outline {noScenarios});

    // The preset was hidden, not deleted: once "a" is back in the catalogue its section returns,
    // ahead of the scenarios.
    store.setCatalog(catalog({scenario("a")}));
    EXPECT_EQ(outline(), (Outline {{Kind::savedPresets, "Saved Scenarios"}, {Kind::scenarios, "Available Scenarios"}}));
    // A failed reload keeps showing the last catalogue and adds no message.
    store.failLoad("engine down");
    EXPECT_EQ(outline(), (Outline {{Kind::savedPresets, "Saved Scenarios"}, {Kind::scenarios, "Available Scenarios"}}));
}

TEST_F(ScenarioLabPresentationTest, RowsShowTheApplicationOfTheirOwnScenarioOrPreset)
{
    // Keeps the default fullLoad mode, so its detail and label are those of a normal scenario and
    // only the availability blocks applying.
    auto unsupported = scenario("u");
    unsupported.availability = ScenarioAvailability::unsupported;
    store.setCatalog(catalog({scenario("x", ScenarioApplyMode::interactiveReplay), unsupported}));
    // The copies of both presets belong to the same scenario "x" but have different ids, which
    // lets the checks below tell a match by preset from a match by scenario.
    const auto first = *store.savePreset(scenario("x", ScenarioApplyMode::interactiveReplay));
    const auto second = store.duplicatePreset(first);

    auto row = scenarioRow(store, *store.scenarioDefinition("u"));
    EXPECT_EQ(row.detail, "Opens a concrete route variant.");
    EXPECT_EQ(row.applyLabel, "Open");
    EXPECT_FALSE(row.canApply);

    row = scenarioRow(store, *store.scenarioDefinition("x"));
    EXPECT_EQ(row.applyLabel, "Replay");
    EXPECT_EQ(row.detail, "Requires interactive replay.");
    // The preset of a replay scenario is labelled "Open", while the row of the scenario itself
    // says "Replay".
    EXPECT_EQ(presetRow(store, first).applyLabel, "Open");

    // Both ids are recorded, so the scenario row and the first preset react. The second preset
    // stays enabled although it shares the scenario.
    store.markApplying("x", first.id);
    row = scenarioRow(store, *store.scenarioDefinition("x"));
    EXPECT_TRUE(row.isApplying);
    EXPECT_EQ(row.applyLabel, "Applying\u2026");
    EXPECT_FALSE(row.canApply);
    EXPECT_FALSE(presetRow(store, first).isEnabled);
    EXPECT_TRUE(presetRow(store, second).isEnabled);

    // Rows are built from the store on each call, so the same preset value now gives an active
    // row.
    store.markActive("x", first.id);
    EXPECT_TRUE(scenarioRow(store, *store.scenarioDefinition("x")).isActive);
    EXPECT_TRUE(presetRow(store, first).isActive);
    EXPECT_FALSE(presetRow(store, second).isActive);

    // The failure message replaces the usual detail text of "x" and sets the error tone, while "u"
    // keeps the secondary tone.
    store.markFailed("x", "Timed out waiting for preview to settle.");
    row = scenarioRow(store, *store.scenarioDefinition("x"));
    EXPECT_EQ(row.detail, "Timed out waiting for preview to settle.");
    EXPECT_EQ(row.detailTone, DetailTone::error);
    EXPECT_EQ(scenarioRow(store, *store.scenarioDefinition("u")).detailTone, DetailTone::secondary);
}

TEST(ScenarioLabFamilyLabels, EveryFamilyHasItsLabel)
{
    const std::vector<std::pair<ScenarioFamily, std::string>> labels {
        {ScenarioFamily::loading, "Loading"}, {ScenarioFamily::empty, "Empty"},  {ScenarioFamily::error, "Error"},
        {ScenarioFamily::auth, "Auth"},       {ScenarioFamily::modal, "Modal"}, {ScenarioFamily::seededData, "Seeded Data"},
    };
    // Ties the table to the enum: a family added to EnumStrings fails here until it gets a row,
    // which the loop alone would not notice.
    ASSERT_EQ(labels.size(), EnumStrings<ScenarioFamily>::entries.size());
    for (const auto& [family, label] : labels)
        EXPECT_EQ(familyLabel(family), label);
}

} // namespace
} // namespace plivar
