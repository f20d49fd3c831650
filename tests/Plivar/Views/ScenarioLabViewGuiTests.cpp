// The scenario lab in a real window with a sample catalogue: a manifest
// error, saved presets and scenarios with an applying, a failed and a
// not-ready row; the buttons reach the store and the host. The screenshot
// goes to the build directory's test-screenshots.
#include "Plivar/Views/ScenarioLabView.hpp"

#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Support/TempDirectory.hpp"
#include "ViewTestSupport.hpp"

#include <gmock/gmock.h>

namespace plivar {
namespace {

using namespace view_test;
using testing::ElementsAre;

// Availability and reason stay at their defaults, and the route is fixed to "/orders"; a test that
// needs another route or a not-ready scenario changes the returned value before it goes into a
// catalogue.
ScenarioDefinition scenario(std::string id, std::string title, ScenarioFamily family, ScenarioApplyMode mode)
{
    ScenarioDefinition definition;
    definition.id = std::move(id);
    definition.title = std::move(title);
    definition.family = family;
    definition.applyMode = mode;
    definition.routePath = "/orders";
    return definition;
}

class ScenarioLabViewGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb";
        auto notReady = scenario("seeded", "Seeded Orders", ScenarioFamily::seededData, ScenarioApplyMode::fullLoad);
        notReady.availability = ScenarioAvailability::incompleteConfiguration;
        notReady.reason = "Needs a seeded database.";
        store.setProjectContext(temp.filePath("app"));
        // The order of the scenarios matters: the tests address buttons by index, and the rows
        // follow this list as empty, modal, broken, then seeded.
        store.setCatalog(ScenarioCatalogManifest {
            .routeGroups = {RouteScenarioGroup {
                .routeItemID = std::nullopt,
                .routePath = "/orders",
                .routeTitle = "Orders",
                .scenarios = {scenario("empty", "Orders Empty State", ScenarioFamily::empty, ScenarioApplyMode::fullLoad),
                              scenario("modal", "Orders Modal", ScenarioFamily::modal,
                                       ScenarioApplyMode::interactiveReplay),
                              scenario("broken", "Orders Error", ScenarioFamily::error, ScenarioApplyMode::fullLoad),
                              notReady},
            }},
            .globalScenarios = {},
            .manifestError = "plivar.scenarios.json: Unexpected token } in JSON at position 120",
        });
        // Saving a preset of "empty" gives that scenario two rows, one under the saved presets and
        // one under the available scenarios. Both steps return something that has to be
        // dereferenced, so "empty" must already be in the catalogue.
        preset = *store.savePreset(*store.scenarioDefinition("empty"));

        window = new Gtk::Window();
        window->set_default_size(460, 620);
        // Both callbacks write to the same list, scenarios as their bare id and presets as "preset
        // " plus the title, so an entry also tells which callback ran. The view is managed, so the
        // window owns it after set_child.
        view = Gtk::make_managed<ScenarioLabView>(
            store, ScenarioLabView::Callbacks {
                       .onApplyScenario = [this](const ScenarioDefinition& s) { applied.push_back(s.id); },
                       .onApplyPreset = [this](const SavedScenarioPreset& p) { applied.push_back("preset " + p.title); },
                   });
        // The route has to equal the group's routePath for the four scenarios to be listed.
        view->setRoutePath(std::string("/orders"));
        window->set_child(*view);
        ASSERT_TRUE(presentAndSettle(*window));
    }

    void TearDown() override
    {
        // The window was made with plain new, so destroy() releases GTK's hold on the toplevel and
        // delete frees the C++ object. This happens while the store the view was built on still
        // exists.
        window->destroy();
        delete window;
    }

    // Declaration order counts: the preferences file lies inside temp, and the store is built from
    // the preferences.
    TempDirectory temp;
    std::shared_ptr<UserDefaultsPreferencesStore> preferences
        = std::make_shared<UserDefaultsPreferencesStore>(JsonPreferencesFile(temp.filePath("preferences.json")));
    ScenarioLabStore store {preferences};
    SavedScenarioPreset preset;
    Gtk::Window* window = nullptr;
    ScenarioLabView* view = nullptr;
    std::vector<std::string> applied;
};

TEST_F(ScenarioLabViewGuiTest, ShowsEverySectionAndItsStates)
{
    // One application state at a time: first a failure, then an application.
    store.markActive("modal", std::nullopt);
    // The failure of "broken" leaves the active mark on "modal" alone; the "Active" label is still
    // expected further down.
    store.markFailed("broken", "Scenario expected /orders?state=error, but preview settled at /login.");
    ASSERT_TRUE(waitForFrames(*window));
    EXPECT_TRUE(savePng(*window, screenshotPath("scenario-lab-failed")));
    // Without this flag the loop would pass even if no label showed the failure.
    bool sawFailure = false;
    for (auto* label : descendants<Gtk::Label>(*view))
        if (label->get_text().raw().starts_with("Scenario expected")) {
            sawFailure = true;
            EXPECT_TRUE(label->has_css_class("error"));
        }
    EXPECT_TRUE(sawFailure);

    // Passing the preset's id as well puts both rows of "empty" into the applying state, which is
    // why "Applying…" is expected twice among the buttons.
    store.markApplying("empty", preset.id);
    ASSERT_TRUE(waitForFrames(*window));
    EXPECT_TRUE(savePng(*window, screenshotPath("scenario-lab")));

    const auto labels = shownLabelTexts(*view);
    for (const char* expected : {"Scenario Lab", "Saved Scenarios", "Available Scenarios", "Empty", "Modal", "Active",
                                 "Applying", "Needs a seeded database.", "Requires interactive replay.",
                                 "Seeded Data"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
    // The first three buttons belong to the preset: duplicate, delete, open. After them come two
    // for each scenario, an unlabelled one and the one that applies it, so "modal" has 5 and 6 and
    // its "Replay" is button 6. The checks below use the same indexes.
    EXPECT_THAT(shownButtonLabels(*view),
                ElementsAre("", "", "Applying\u2026", "", "Applying\u2026", "", "Replay", "", "Open", "", "Open"));

    // The applying preset and scenario are disabled, as is the scenario that
    // is not ready; the others stay usable.
    auto buttons = descendants<Gtk::Button>(*view);
    EXPECT_FALSE(buttons[2]->get_sensitive());
    EXPECT_FALSE(buttons[4]->get_sensitive());
    EXPECT_TRUE(buttons[6]->get_sensitive());
    EXPECT_TRUE(buttons[8]->get_sensitive());
    // The row that is not ready loses its unlabelled button too, not just "Open".
    EXPECT_FALSE(buttons[9]->get_sensitive());
    EXPECT_FALSE(buttons[10]->get_sensitive());
}

TEST_F(ScenarioLabViewGuiTest, ButtonsReachTheStoreAndTheHost)
{
    // Among the sample scenarios "modal" alone uses interactive replay, so the text is enough to
    // find its button.
    click(*shownButton(*view, "Replay"));
    EXPECT_EQ(applied, std::vector<std::string> {"modal"});

    auto presetButtons = descendants<Gtk::Button>(*view);
    click(*presetButtons[0]); // duplicate
    ASSERT_TRUE(waitForFrames(*window));
    EXPECT_EQ(store.savedPresets().size(), 2u);
    // The copy goes to the front of the list, so its row comes first and buttons 0 to 2 are now
    // the copy's.
    EXPECT_EQ(store.savedPresets().front().title, "Orders Empty State Copy");
    // The buttons are looked up again after a store change, because the rows may have been rebuilt
    // and old pointers may no longer be valid.
    click(*descendants<Gtk::Button>(*view)[1]); // delete the copy
    ASSERT_TRUE(waitForFrames(*window));
    // Comparing the whole preset shows that the original survived unchanged and that the copy was
    // the one removed.
    EXPECT_EQ(store.savedPresets(), std::vector<SavedScenarioPreset> {preset});

    // With the copy gone, index 2 is the original's open button again. The list already holds
    // "modal" from the replay, hence back().
    click(*descendants<Gtk::Button>(*view)[2]); // open the preset
    EXPECT_EQ(applied.back(), "preset Orders Empty State");

    view->setRoutePath(std::nullopt);
    ASSERT_TRUE(waitForFrames(*window));
    EXPECT_THAT(shownLabelTexts(*view), testing::Contains("Open a route to explore route-specific scenarios."));
}

// The sidebar keeps the width the user chose: a long title, a route path
// without spaces, a failure naming it and the state badges shorten or wrap
// within the narrowest sidebar, in every state of a row.
TEST_F(ScenarioLabViewGuiTest, EveryRowFitsTheNarrowestSidebar)
{
    const std::string route = "/workspaces/acme-corporation-international/projects/quarterly-planning-review/orders";
    auto seeded = scenario("long", "Orders With Every Optional Column Filled In", ScenarioFamily::seededData,
                           ScenarioApplyMode::interactiveReplay);
    // The helper set "/orders"; the scenario's own route has to agree with the group it is put in.
    seeded.routePath = route;
    auto failing = scenario("failing", "Orders Error", ScenarioFamily::error, ScenarioApplyMode::fullLoad);
    failing.routePath = route;
    // This replaces the catalogue from SetUp, including its manifest error.
    store.setCatalog(ScenarioCatalogManifest {
        .routeGroups = {RouteScenarioGroup {
            .routeItemID = std::nullopt, .routePath = route, .routeTitle = "Orders", .scenarios = {seeded, failing}}},
        .globalScenarios = {},
        .manifestError = std::nullopt,
    });
    // The preset makes the long title appear in a saved row as well, and its id lets the applying
    // and active states reach that row.
    const auto saved = *store.savePreset(seeded);
    view->setRoutePath(route);
    // A height of -1 asks for the width without a height constraint. The natural width is ignored,
    // since text may want more room as long as it can shrink. The frames are checked with EXPECT
    // because ASSERT cannot be used in a lambda that returns a value.
    const auto minimumWidth = [&] {
        EXPECT_TRUE(waitForFrames(*window));
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        view->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        return minimum;
    };
    EXPECT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "listed";
    store.markApplying("long", saved.id);
    EXPECT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "applying";
    store.markActive("long", saved.id);
    EXPECT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "active";
    // The message contains the long route, so the failure text itself has to break or shorten
    // inside an unbroken path.
    store.markFailed("failing", "Scenario expected " + route + "?state=error, but the preview settled at /login.");
    EXPECT_LE(minimumWidth(), MainWindowPresentation::sidebarMinimumWidth) << "failed";
    EXPECT_TRUE(savePng(*window, screenshotPath("scenario-lab-long-route")));
}

} // namespace
} // namespace plivar
