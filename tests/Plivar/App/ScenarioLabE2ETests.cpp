// The scenario lab end to end: the fixture's declared scenarios reach the
// lab hosted in the main window's sidebar, "Open" and "Replay" drive the
// real canvas, a saved preset outlives the session and a broken declaration
// file, and no password reaches the diagnostic log.
#include "AppStateTestHarness.hpp"

#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Views/ScenarioLabView.hpp"
#include "Support/AtomicFile.hpp"

#include <gtkmm/scrolledwindow.h>

namespace plivar {
namespace {

using app_e2e::iterateFor;
using app_e2e::pageText;
using namespace std::chrono_literals;

// The diagnostic log is on only when its variable is set before first use.
const std::string& diagnosticLog()
{
    static const std::string path = [] {
        static TempDirectory directory;
        const std::string file = directory.filePath("app.log");
        g_setenv("PLIVAR_UI_TEST_APP_LOG", file.c_str(), TRUE);
        return file;
    }();
    return path;
}
[[maybe_unused]] const auto& diagnosticLogPath = diagnosticLog();

// What the page and the preview went through, to say where a replay stopped.
std::string replayDiagnostics(AppState& app)
{
    std::string text = "page text: " + pageText(app).substr(0, 300) + "\npreview events:\n";
    for (const auto& line : app.projectSessionStore().previewEventLog())
        text += line + "\n";
    return text;
}

// The button labelled `label` (or the icon button with `tooltip`) in the
// scenario row titled `title`.
Gtk::Button* rowButton(Gtk::Widget& lab, const std::string& title, const std::string& label,
                       const std::string& tooltip = {})
{
    for (auto* row : view_test::descendants<ScenarioDefinitionRow>(lab)) {
        const auto labels = view_test::shownLabelTexts(*row);
        if (std::find(labels.begin(), labels.end(), title) == labels.end())
            continue;
        for (auto* button : view_test::descendants<Gtk::Button>(*row))
            if ((!label.empty() && button->get_label().raw() == label)
                || (!tooltip.empty() && button->get_tooltip_text().raw() == tooltip))
                return button;
    }
    return nullptr;
}

TEST(ScenarioLabE2E, DeclaredScenariosOpenReplayAndKeepTheirPresets)
{
    app_e2e::LiveEditor editor;
    if (const auto reason = editor.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(editor.openProject());
    auto& app = *editor.appState;
    auto& lab = app.scenarioLabStore();

    // The sidebar hosts the lab for the route the preview shows.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    auto* view = Gtk::make_managed<ScenarioLabView>(
        lab, ScenarioLabView::Callbacks {
                 .onApplyScenario = [&app](const ScenarioDefinition& scenario) { app.applyScenario(scenario); },
                 .onApplyPreset = [&app](const SavedScenarioPreset& preset) { app.openSavedScenarioPreset(preset); },
             });
    scroller->set_child(*view);
    scroller->set_vexpand(true);
    editor.mainWindow->setSidebarContent(*scroller);
    auto following = app.navigationStore().routesChanged.connect(
        [&] { view->setRoutePath(app.navigationStore().currentRoutePath()); });

    ASSERT_TRUE(iterateFor([&] { return lab.state().phase == ScenarioLabStore::LoadState::Phase::loaded; }, 120s));
    for (const char* id : {"orders-empty", "login-screen", "dashboard-authenticated", "orders-modal-preview"})
        EXPECT_TRUE(lab.scenarioDefinition(id)) << id;

    // "Open": a full load of the scenario's route.
    ASSERT_TRUE(editor.navigate("/orders"));
    ASSERT_TRUE(iterateFor([&] { return rowButton(*view, "Orders empty state", "Open") != nullptr; }, 90s));
    view_test::click(*rowButton(*view, "Orders empty state", "Open"));
    ASSERT_TRUE(iterateFor(
        [&] {
            const auto labels = view_test::shownLabelTexts(*view);
            return lab.activeScenarioID() == "orders-empty"
                && std::find(labels.begin(), labels.end(), "Active") != labels.end();
        },
        120s));
    ASSERT_TRUE(iterateFor([&] { return pageText(app).find("Orders Empty State") != std::string::npos; },
                           60s));
    view_test::waitForFrames(*view);
    view_test::savePng(*editor.mainWindow, view_test::screenshotPath("scenario-lab-e2e"));

    // Saved as a preset.
    view_test::click(*rowButton(*view, "Orders empty state", {}, "Save preset"));
    ASSERT_EQ(lab.savedPresets(std::string("/orders")).size(), 1u);
    const auto preset = lab.savedPresets().front();

    // "Replay": signs in through the login form and lands on the dashboard.
    ASSERT_TRUE(editor.navigate("/dashboard"));
    ASSERT_TRUE(iterateFor([&] { return rowButton(*view, "Signed-in dashboard", "Replay") != nullptr; }, 90s));
    view_test::click(*rowButton(*view, "Signed-in dashboard", "Replay"));
    ASSERT_TRUE(iterateFor([&] { return !app.isScenarioReplayRunning(); }, 180s));
    const auto& banner = app.windowUIStore().operationFeedback();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->title, "Scenario Applied") << banner->message << "\n" << replayDiagnostics(app);
    EXPECT_EQ(lab.activeScenarioID(), "dashboard-authenticated");
    // The navigator follows the page's own report of its client-side move.
    EXPECT_TRUE(iterateFor([&] { return app.navigationStore().currentRoutePath() == "/dashboard"; }, 90s));

    // The preset comes back with the project.
    ASSERT_TRUE(runUntilComplete(app.closeProject(false)));
    EXPECT_TRUE(lab.savedPresets().empty());
    ASSERT_TRUE(editor.reopenProject());
    ASSERT_TRUE(iterateFor([&] { return lab.state().phase == ScenarioLabStore::LoadState::Phase::loaded; }, 120s));
    EXPECT_EQ(lab.savedPresets(), std::vector<SavedScenarioPreset> {preset});

    // A broken declaration file: its error shows and the preset is kept.
    writeFileAtomically(editor.project + "/plivar.scenarios.json", "{ \"version\": 1, \"scenarios\": [ ");
    ASSERT_TRUE(iterateFor([&] { return lab.catalog() && lab.catalog()->manifestError; }, 120s));
    ASSERT_TRUE(editor.navigate("/orders"));
    ASSERT_TRUE(iterateFor(
        [&] {
            for (const auto& text : view_test::shownLabelTexts(*view))
                if (text == *lab.catalog()->manifestError)
                    return true;
            return false;
        },
        90s));
    view_test::savePng(*editor.mainWindow, view_test::screenshotPath("scenario-lab-e2e-broken"));
    UserDefaultsPreferencesStore stored(JsonPreferencesFile(editor.temp.filePath("preferences.json")));
    EXPECT_EQ(stored.loadSavedScenarioPresets(editor.project), std::vector<SavedScenarioPreset> {preset});

    following.disconnect();
    editor.close();
    const auto log = readTextFileIfPresent(diagnosticLog()).value_or("");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find("harbor-preview"), std::string::npos);
}

} // namespace
} // namespace plivar
