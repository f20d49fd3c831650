/*
 * Checks how a catalogue of scenarios, grouped by route or global, is read from JSON, written back
 * and rejected. One large JSON sample drives the decoding, step id and rejection tests, and the
 * last test walks the enumeration tables that translate between values and their JSON text. Group
 * and step positions in the sample are used both in the expected ids and in the rejection paths,
 * so its order matters.
 */
#include "Plivar/Models/ScenarioCatalogManifest.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// The steps are chosen for how their ids come out: one padded id, one blank id and five with none.
// The second route group leaves out routeItemID to exercise the fallback in identity(). Inside the
// raw string, \n is still a JSON escape, so the parser turns it into a real newline.
const Json kCatalog = Json::parse(R"({
    "routeGroups": [{
        "routeItemID": "app:/dashboard",
        "routePath": "/dashboard",
        "routeTitle": "Dashboard",
        "scenarios": [{
            "id": "dashboard-empty", "title": "No projects yet", "family": "empty", "source": "declared",
            "routePath": "/dashboard", "applyMode": "interactiveReplay", "availability": "ready", "tags": ["data"],
            "recipe": {
                "initialPath": "/dashboard",
                "steps": [
                    { "id": "  open-menu \n", "type": "click", "labels": ["Menu"] },
                    { "type": "click", "labels": ["Sign in", "Log in"], "timeoutSeconds": 5 },
                    { "type": "login", "email": "a@b.c", "password": "" },
                    { "type": "waitForElement", "labels": [] },
                    { "type": "chooseOption", "labels": ["Plan"], "optionLabels": ["Pro", "Team"] },
                    { "id": "   ", "type": "setText", "selector": "#q", "value": "a;b|c", "timeoutSeconds": 0.5 },
                    { "type": "teleport", "path": "/x", "selector": null }
                ]
            },
            "owner": { "ignored": true }
        }]
    }, {
        "routePath": "/settings", "routeTitle": "Settings", "scenarios": []
    }],
    "globalScenarios": [{
        "id": "offline", "title": "Offline", "family": "error", "source": "derived", "applyMode": "fullLoad",
        "availability": "incompleteConfiguration", "reason": "Needs a mock server", "tags": [], "recipe": null
    }],
    "manifestError": "scenarios.json: line 4: unexpected comma"
})");

TEST(ScenarioCatalogManifest, DecodesTheWholeCatalogue)
{
    const auto catalog = decodeJson<ScenarioCatalogManifest>(kCatalog);
    ASSERT_EQ(catalog.routeGroups.size(), 2u);
    const auto& dashboard = catalog.routeGroups[0];
    // identity() gives routeItemID when the group has one and otherwise its routePath, which is
    // why the second group answers "/settings".
    EXPECT_EQ(dashboard.identity(), "app:/dashboard");
    EXPECT_EQ(catalog.routeGroups[1].identity(), "/settings");
    ASSERT_EQ(dashboard.scenarios.size(), 1u);
    const auto& scenario = dashboard.scenarios[0];
    EXPECT_EQ(scenario.family, ScenarioFamily::empty);
    EXPECT_EQ(scenario.source, ScenarioSource::declared);
    EXPECT_EQ(scenario.applyMode, ScenarioApplyMode::interactiveReplay);
    EXPECT_EQ(scenario.availability, ScenarioAvailability::ready);
    EXPECT_EQ(scenario.tags, std::vector<std::string> { "data" });
    ASSERT_TRUE(scenario.recipe);
    EXPECT_EQ(scenario.recipe->initialPath, "/dashboard");

    ASSERT_EQ(catalog.globalScenarios.size(), 1u);
    EXPECT_EQ(catalog.globalScenarios[0].availability, ScenarioAvailability::incompleteConfiguration);
    EXPECT_EQ(catalog.globalScenarios[0].reason, "Needs a mock server");
    // A recipe sent as null decodes to an empty optional, so code that replays a scenario has to
    // test for it before reading steps.
    EXPECT_FALSE(catalog.globalScenarios[0].recipe);
    EXPECT_EQ(catalog.manifestError, "scenarios.json: line 4: unexpected comma");
    expectRoundTrips(catalog);
}

TEST(ScenarioCatalogManifest, GivesEveryStepAnId)
{
    const auto catalog = decodeJson<ScenarioCatalogManifest>(kCatalog);
    std::vector<std::string> ids;
    for (const auto& step : catalog.routeGroups[0].scenarios[0].recipe->steps)
        ids.push_back(step.id);
    // A declared id is trimmed, so the padded one becomes "open-menu". A missing or blank id is
    // built from the step's own fields as key=value parts joined by semicolons, with list entries
    // joined by bars. An absent or null field adds no part, but an empty labels list still gives
    // "labels=". The timeout 5 is written as 5.0, and a password shows up as "present", even when
    // empty, so its text never enters the id.
    EXPECT_EQ(ids,
        (std::vector<std::string> {
            "open-menu",
            "type=click;labels=Sign in|Log in;timeout=5.0",
            "type=login;email=a@b.c;password=present",
            "type=waitForElement;labels=",
            "type=chooseOption;labels=Plan;options=Pro|Team",
            "type=setText;selector=#q;value=a;b|c;timeout=0.5",
            "type=teleport;path=/x",
        }));

    // Steps declared alike are the same step.
    const auto first = decodeJsonText<ScenarioRecipeStep>(R"({"type":"click","selector":"#a"})");
    // The two texts differ in key order, and the second has a null id. Both must yield the same
    // derived id, since equality covers the whole step.
    const auto second = decodeJsonText<ScenarioRecipeStep>(R"({"selector":"#a","type":"click","id":null})");
    EXPECT_EQ(first, second);
    // A declared id is written back and read again as it stands.
    expectRoundTrips(first);
}

TEST(ScenarioCatalogManifest, AnEmptyCatalogueIsACatalogue)
{
    const auto catalog = decodeJsonText<ScenarioCatalogManifest>(R"({"routeGroups":[],"globalScenarios":[]})");
    // Both lists are required but may be empty. The absent manifestError stays absent when
    // encoded, rather than being written as null.
    EXPECT_EQ(catalog, ScenarioCatalogManifest {});
    EXPECT_EQ(encodeJson(catalog), Json::parse(R"({"routeGroups":[],"globalScenarios":[]})"));
}

TEST(ScenarioCatalogManifest, OneBadValueAnywhereRejectsTheWholeCatalogue)
{
    // Enumeration text must match exactly: "Error" with a capital and "ready " with a trailing
    // blank are both refused, with no trimming as there is for step ids. Errors inside lists carry
    // the index down to the element, so a bad first tag is reported as globalScenarios[0].tags[0].
    // Rows with nullopt delete the key they point at.
    const test_support::RejectedChange changes[] = {
        { "no route groups", "/routeGroups", std::nullopt, "routeGroups" },
        { "null global scenarios", "/globalScenarios", nullptr, "globalScenarios" },
        { "manifest error as a number", "/manifestError", 3, "manifestError" },
        { "group without a title", "/routeGroups/1/routeTitle", std::nullopt, "routeGroups[1].routeTitle" },
        { "group without scenarios", "/routeGroups/1/scenarios", std::nullopt, "routeGroups[1].scenarios" },
        { "family in another case", "/globalScenarios/0/family", "Error", "globalScenarios[0].family" },
        { "availability with a blank", "/globalScenarios/0/availability", "ready ", "globalScenarios[0].availability" },
        { "unknown source", "/globalScenarios/0/source", "imported", "globalScenarios[0].source" },
        { "unknown apply mode", "/globalScenarios/0/applyMode", "replay", "globalScenarios[0].applyMode" },
        { "no tags", "/globalScenarios/0/tags", std::nullopt, "globalScenarios[0].tags" },
        { "tag that is not text", "/globalScenarios/0/tags", Json::array({ 1 }), "globalScenarios[0].tags[0]" },
        { "no id", "/globalScenarios/0/id", std::nullopt, "globalScenarios[0].id" },
        { "recipe without steps", "/routeGroups/0/scenarios/0/recipe/steps", std::nullopt,
            "routeGroups[0].scenarios[0].recipe.steps" },
        { "step without a type", "/routeGroups/0/scenarios/0/recipe/steps/3/type", std::nullopt,
            "routeGroups[0].scenarios[0].recipe.steps[3].type" },
        { "timeout as text", "/routeGroups/0/scenarios/0/recipe/steps/1/timeoutSeconds", "5",
            "routeGroups[0].scenarios[0].recipe.steps[1].timeoutSeconds" },
        { "label that is a number", "/routeGroups/0/scenarios/0/recipe/steps/0/labels/0", 2,
            "routeGroups[0].scenarios[0].recipe.steps[0].labels[0]" },
    };
    for (const auto& change : changes)
        expectRejected<ScenarioCatalogManifest>(kCatalog, change);
}

// Takes every row of the enumeration's table through text, parsing and JSON. Two rows sharing one
// text would fail, because parsing that text can return just one of the two values. A value left
// out of the table is not noticed here.
template <class E>
void expectEveryCaseRoundTrips()
{
    for (const auto& [value, text] : EnumStrings<E>::entries) {
        EXPECT_EQ(toString(value), text);
        EXPECT_EQ(parseEnum<E>(text), value);
        EXPECT_EQ(decodeJson<E>(encodeJson(value)), value);
    }
}

TEST(ScenarioCatalogManifest, EnumerationTablesRoundTrip)
{
    expectEveryCaseRoundTrips<ScenarioFamily>();
    expectEveryCaseRoundTrips<ScenarioSource>();
    expectEveryCaseRoundTrips<ScenarioAvailability>();
    expectEveryCaseRoundTrips<ScenarioApplyMode>();
    // The loop above compares the table with itself, so a misspelt text would still pass. These
    // literals pin two of the spellings independently.
    EXPECT_EQ(toString(ScenarioFamily::seededData), "seededData");
    EXPECT_EQ(toString(ScenarioAvailability::incompleteConfiguration), "incompleteConfiguration");
}

} // namespace
} // namespace plivar
