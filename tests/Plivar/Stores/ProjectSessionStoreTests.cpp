/*
 * Drives a project session through its public calls and compares what readers see afterwards: the
 * getters, the change notifications, the event log and the stored list of recent projects. The
 * fixture's change counter carries over between calls within a test, so several tests set it to
 * zero after their preparation and count just the calls that follow. Expected log lines contain a
 * fixed time, 09:15:00 UTC, which holds until a test moves the fixture's clock. The order of calls
 * matters in the phase tests: engine readiness opens the configuring phase, and marking the
 * preview configured closes it.
 */
#include "SessionStoreFixture.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <vector>

namespace plivar {
namespace {

using testing::ElementsAre;
using Strings = std::vector<std::string>;

// Gives the suite its name; the store, the change counter, the clock, the preferences and the
// folder helpers come from the base. GoogleTest builds a new object for each test, so no state
// passes from one test to the next.
class ProjectSessionStoreTest : public test_support::SessionStoreFixture {};

// ---------------------------------------------------------------------------
// Startup activity

TEST_F(ProjectSessionStoreTest, StartupActivityKeepsTrimmedNonBlankLines)
{
    // One call carrying several lines counts as one change. The empty line and the blank end after
    // the last break are dropped, and the spaces around b are trimmed.
    store->appendStartupActivity("a\n\n  b  \r\n");
    EXPECT_THAT(store->startupActivityLines(), ElementsAre("a", "b"));
    EXPECT_EQ(changes, 1);

    // Text that is blank after trimming adds nothing, so readers are not told either.
    store->appendStartupActivity("   \t ");
    store->appendStartupActivity("\r\n\n");
    EXPECT_THAT(store->startupActivityLines(), ElementsAre("a", "b"));
    EXPECT_EQ(changes, 1);

    // Every line break splits, the Unicode separators included.
    store->appendStartupActivity("c\rd\ve\fg\xC2\x85h\xE2\x80\xA8i\xE2\x80\xA9j");
    // There is no "f" because \f in the input is the form feed escape, which splits "e" from "g".
    // The input also uses vertical tab, next line (C2 85) and the line and paragraph separators
    // (E2 80 A8 and E2 80 A9), all in UTF-8.
    EXPECT_THAT(store->startupActivityLines(), ElementsAre("a", "b", "c", "d", "e", "g", "h", "i", "j"));
}

TEST_F(ProjectSessionStoreTest, StartupActivityKeepsTheLast24Lines)
{
    std::string text;
    for (int line = 1; line <= 30; ++line)
        text += "line " + std::to_string(line) + "\n";
    store->appendStartupActivity(text);
    ASSERT_EQ(store->startupActivityLines().size(), 24u);
    EXPECT_EQ(store->startupActivityLines().front(), "line 7");
    EXPECT_EQ(store->startupActivityLines().back(), "line 30");

    // A full list drops its oldest line for the new one, so the window moves from 7..30 to 8..31.
    store->appendStartupActivity("line 31");
    ASSERT_EQ(store->startupActivityLines().size(), 24u);
    EXPECT_EQ(store->startupActivityLines().front(), "line 8");
    EXPECT_EQ(store->startupActivityLines().back(), "line 31");
}

// ---------------------------------------------------------------------------
// Configuring progress

TEST_F(ProjectSessionStoreTest, ConfiguringProgressOnlyRisesAndIgnoresFiguresThatAreNotFinite)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Step {
        double argument;
        double expected;
        bool notifies;
    };
    // The steps run in order on one store, so the expected value of a row is the starting point of
    // the next. A finite figure above the range is capped, 7 becoming 1.0, while positive infinity
    // is ignored rather than capped and leaves 0.5. Repeating 0.5 is no rise and stays silent.
    const std::vector<Step> steps = {
        {0.32, 0.32, true}, {0.5, 0.5, true}, {0.4, 0.5, false}, {-1, 0.5, false}, {nan, 0.5, false},
        {inf, 0.5, false},  {-inf, 0.5, false}, {0.5, 0.5, false}, {7, 1.0, true},  {nan, 1.0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.argument);
        // The counter is not reset between steps, so the difference is what belongs to this one.
        const int before = changes;
        store->advanceConfiguringProgress(step.argument);
        EXPECT_EQ(store->configuringProgressFraction(), step.expected);
        EXPECT_EQ(changes - before, step.notifies ? 1 : 0);
    }
}

TEST_F(ProjectSessionStoreTest, EngineReadyRestartsTheConfiguringPhase)
{
    store->prepareForProjectOpen(makeFolder("site"));
    store->setPhase(StartupPhase::loadingPreview);
    store->appendStartupActivity("Starting the engine");
    store->advanceConfiguringProgress(0.94);
    // Leaves a finished navigation and a second one still open, with a scenario application begun
    // in between. The restart below therefore has both old and unfinished preview work to deal
    // with.
    store->beginPreviewNavigation("http://localhost:3000/old", PreviewNavigationMode::forceFullLoad);
    store->beginScenarioApplication("s", std::nullopt, ScenarioApplyMode::fullLoad, "/x");
    store->finishPreviewNavigation("http://localhost:3000/old", PreviewCompletion::Path::fullLoad);
    store->beginPreviewNavigation("http://localhost:3000/next", PreviewNavigationMode::forceFullLoad);
    // A copy taken before the restart, to compare with the value after it.
    const auto completion = store->lastPreviewCompletion();

    changes = 0;
    store->handleEngineReady("http://localhost:3000", std::nullopt);
    // Many fields change in this call, yet readers are told once, after which they can read the
    // whole new state.
    EXPECT_EQ(changes, 1);
    // The rule that progress can just rise binds advanceConfiguringProgress(), not a restart: here
    // the value falls from 0.94 to 0.05.
    EXPECT_EQ(store->configuringProgressFraction(), 0.05);
    EXPECT_EQ(store->phase(), StartupPhase::configuringProject);
    EXPECT_EQ(store->configuringStage(), ConfiguringStage::preparingWorkspace);
    EXPECT_EQ(store->devServerURL(), "http://localhost:3000");
    // Without an initial preview address, the dev server address serves as both the requested and
    // the current one.
    EXPECT_EQ(store->requestedPreviewURL(), "http://localhost:3000");
    EXPECT_EQ(store->currentPreviewURL(), "http://localhost:3000");
    EXPECT_TRUE(store->isPreviewLoading());
    EXPECT_FALSE(store->isAwaitingPreviewRender());
    EXPECT_EQ(store->previewNavigationID(), std::nullopt);
    EXPECT_EQ(store->previewNavigationMode(), PreviewNavigationMode::automatic);
    EXPECT_EQ(store->activePreviewNavigationDiagnostics(), std::nullopt);
    EXPECT_EQ(store->lastPreviewNavigationDiagnostics(), std::nullopt);
    EXPECT_EQ(store->activeScenarioApplication(), std::nullopt);
    EXPECT_EQ(store->lastScenarioApplication(), std::nullopt);
    // The last completion outlives the restart, unlike the navigation diagnostics and scenario
    // applications checked above.
    EXPECT_EQ(store->lastPreviewCompletion(), completion);
    // The activity lines are kept here; they go when the preview is marked configured.
    EXPECT_THAT(store->startupActivityLines(), ElementsAre("Starting the engine"));
    EXPECT_EQ(store->previewEventLog().back(),
              "2026-03-01T09:15:00Z handleEngineReady: devServer=http://localhost:3000 initialPreview=nil");

    // The two addresses are handled separately. Text that does not parse as an address leaves the
    // dev server unset, but the valid initial preview is still used, and the log keeps the
    // rejected text as it was given.
    store->handleEngineReady("not a url", "http://localhost:3000/login");
    EXPECT_EQ(store->devServerURL(), std::nullopt);
    EXPECT_EQ(store->requestedPreviewURL(), "http://localhost:3000/login");
    EXPECT_EQ(store->currentPreviewURL(), "http://localhost:3000/login");
    EXPECT_EQ(store->previewEventLog().back(),
              "2026-03-01T09:15:00Z handleEngineReady: devServer=not a url initialPreview=http://localhost:3000/login");
}

TEST_F(ProjectSessionStoreTest, MarkPreviewConfiguredOnlyEndsTheConfiguringPhase)
{
    store->setPhase(StartupPhase::loadingPreview);
    store->appendStartupActivity("working");
    // A copy of the log, so that an entry added by the call below would show up as a difference.
    const auto log = store->previewEventLog();
    changes = 0;
    // Outside the configuring phase the call does nothing at all: no notification, no log entry
    // and no change of phase.
    store->markPreviewConfigured();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->previewEventLog(), log);
    EXPECT_EQ(store->phase(), StartupPhase::loadingPreview);

    // Engine readiness moves the store from loadingPreview to configuringProject, the phase in
    // which the next call takes effect.
    store->handleEngineReady("http://localhost:3000", std::nullopt);
    store->advanceConfiguringProgress(0.5);
    changes = 0;
    store->markPreviewConfigured();
    EXPECT_EQ(changes, 1);
    // Progress goes straight from 0.5 to 1.0, whatever had been reached, while stage, phase and
    // activity lines are cleared in the same single change.
    EXPECT_EQ(store->configuringProgressFraction(), 1.0);
    EXPECT_EQ(store->configuringStage(), std::nullopt);
    EXPECT_EQ(store->phase(), std::nullopt);
    EXPECT_TRUE(store->startupActivityLines().empty());
    EXPECT_EQ(store->previewEventLog().back(), "2026-03-01T09:15:00Z markPreviewConfigured");
}

// ---------------------------------------------------------------------------
// Opening and closing

TEST_F(ProjectSessionStoreTest, PrepareForProjectOpenStartsAFreshSession)
{
    const std::string site = makeFolder("my-site");
    // Leftovers of an earlier session, which the opening below has to replace.
    store->setPhase(StartupPhase::detectingProject);
    store->setStartupError(StartupError::nodeNotFound());
    store->setExternalChangeFile("app/page.tsx");
    store->recordPreviewEvent("old");
    store->appendStartupActivity("old line");

    changes = 0;
    // The trailing slash tells three uses of the path apart: the project directory keeps it as
    // given, the name is still "my-site", and the recent list holds the path without it.
    store->prepareForProjectOpen(site + "/");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->projectDir(), site + "/");
    EXPECT_EQ(store->projectName(), "my-site");
    EXPECT_EQ(store->phase(), StartupPhase::detectingProject);
    EXPECT_EQ(store->startupError(), std::nullopt);
    EXPECT_EQ(store->externalChangeFile(), std::nullopt);
    EXPECT_TRUE(store->startupActivityLines().empty());
    // A single entry means that the old log is emptied before the opening is recorded; the other
    // order would lose this line.
    EXPECT_THAT(store->previewEventLog(), ElementsAre("2026-03-01T09:15:00Z prepareForProjectOpen: " + site + "/"));
    EXPECT_THAT(store->recentProjects(), ElementsAre(site));
}

TEST_F(ProjectSessionStoreTest, ResetKeepsRecentProjectsAndClearsEverythingElse)
{
    const std::string site = makeFolder("site");
    store->prepareForProjectOpen(site);
    store->setPhase(StartupPhase::configuringProject);
    store->handleEngineReady("http://localhost:3000", std::nullopt);
    store->beginPreviewNavigation("http://localhost:3000/a", PreviewNavigationMode::forceFullLoad);

    // A reset in the middle of a navigation also ends the loading state and returns the navigation
    // mode to automatic.
    store->resetProjectState();
    EXPECT_EQ(store->projectDir(), std::nullopt);
    EXPECT_EQ(store->projectName(), std::nullopt);
    EXPECT_EQ(store->phase(), std::nullopt);
    EXPECT_EQ(store->devServerURL(), std::nullopt);
    EXPECT_EQ(store->configuringProgressFraction(), 0.0);
    EXPECT_FALSE(store->isPreviewLoading());
    EXPECT_EQ(store->previewNavigationMode(), PreviewNavigationMode::automatic);
    EXPECT_EQ(store->activePreviewNavigationDiagnostics(), std::nullopt);
    EXPECT_TRUE(store->previewEventLog().empty());
    EXPECT_THAT(store->recentProjects(), ElementsAre(site));

    changes = 0;
    // A second reset finds nothing left to clear, so it stays silent.
    store->resetProjectState();
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------------------
// Event log

TEST_F(ProjectSessionStoreTest, EventLogLinesCarryTheUtcTimeAndKeepTheLast120)
{
    store->recordPreviewEvent("first", "detail");
    store->recordPreviewEvent("noDetail");
    store->recordPreviewEvent("emptyDetail", std::string());
    // 61.999 seconds after 09:15:00 is 09:16:01.999. The expected stamp ends in 01 because
    // fractions of a second are cut off, not rounded up to 02. An empty detail is written like a
    // missing one, without the colon.
    now += std::chrono::milliseconds(61'999);
    store->recordPreviewEvent("later");
    EXPECT_THAT(store->previewEventLog(),
                ElementsAre("2026-03-01T09:15:00Z first: detail", "2026-03-01T09:15:00Z noDetail",
                            "2026-03-01T09:15:00Z emptyDetail", "2026-03-01T09:16:01Z later"));

    // Events 5 to 121 are 117 entries; with the four above that makes 121, one over the limit.
    // Just "first" is dropped, so "noDetail" becomes the oldest.
    for (int event = 5; event <= 121; ++event)
        store->recordPreviewEvent("event" + std::to_string(event));
    ASSERT_EQ(store->previewEventLog().size(), 120u);
    EXPECT_EQ(store->previewEventLog().front(), "2026-03-01T09:15:00Z noDetail");
    EXPECT_EQ(store->previewEventLog().back(), "2026-03-01T09:16:01Z event121");
}

// ---------------------------------------------------------------------------
// Recent projects

TEST_F(ProjectSessionStoreTest, AddingARecentProjectMovesItToTheFrontAndKeepsTen)
{
    std::vector<std::string> folders;
    for (int index = 0; index < 11; ++index)
        folders.push_back(makeFolder("p" + std::to_string(index)));

    // Ten additions fill the list with p9 at the front and p0 at the end. Adding p3 again moves it
    // instead of duplicating it, so the size stays at ten.
    for (int index = 0; index < 10; ++index)
        store->addToRecentProjects(folders[index]);
    store->addToRecentProjects(folders[3]);
    ASSERT_EQ(store->recentProjects().size(), 10u);
    EXPECT_EQ(store->recentProjects().front(), folders[3]);
    EXPECT_EQ(std::count(store->recentProjects().begin(), store->recentProjects().end(), folders[3]), 1);

    // An eleventh folder pushes out the one at the end, p0.
    store->addToRecentProjects(folders[10]);
    ASSERT_EQ(store->recentProjects().size(), 10u);
    EXPECT_EQ(store->recentProjects().front(), folders[10]);
    EXPECT_EQ(std::find(store->recentProjects().begin(), store->recentProjects().end(), folders[0]),
              store->recentProjects().end());
    // The shown and stored lists agree here because all the folders exist; they differ once one is
    // missing, as the next test shows.
    EXPECT_EQ(preferences->loadRecentProjects(), store->recentProjects());
}

TEST_F(ProjectSessionStoreTest, AMissingFolderIsHiddenButNeverDeletedFromTheStoredList)
{
    const std::string drive = makeFolder("drive/site");
    const std::string local = makeFolder("local");
    store->addToRecentProjects(drive);
    store->addToRecentProjects(local);

    // The drive goes away; the next run must not forget it.
    ASSERT_TRUE(removeRecursively(folder("drive")));
    restartStore();
    EXPECT_THAT(store->recentProjects(), ElementsAre(local));
    EXPECT_EQ(preferences->loadRecentProjects(), (Strings {local, drive}));

    // Opening another project while it is away keeps it too.
    const std::string other = makeFolder("other");
    // Opening a project rewrites the stored list. The hidden entry must be merged back in at that
    // point, since writing just the shown list would lose it.
    store->prepareForProjectOpen(other);
    EXPECT_THAT(store->recentProjects(), ElementsAre(other, local));
    EXPECT_EQ(preferences->loadRecentProjects(), (Strings {other, local, drive}));

    // The drive comes back.
    makeFolder("drive/site");
    restartStore();
    EXPECT_THAT(store->recentProjects(), ElementsAre(other, local, drive));

    // Removing it on purpose does delete it.
    store->removeRecentProject(drive);
    EXPECT_THAT(store->recentProjects(), ElementsAre(other, local));
    EXPECT_EQ(preferences->loadRecentProjects(), (Strings {other, local}));
}

TEST_F(ProjectSessionStoreTest, AddingAFolderThatDoesNotExistLeavesItOutOfTheShownList)
{
    const std::string site = makeFolder("site");
    store->addToRecentProjects(site);
    changes = 0;
    // No folder was made for this path, so the shown list stays as it was and readers hear
    // nothing.
    store->addToRecentProjects(folder("deleted"));
    EXPECT_THAT(store->recentProjects(), ElementsAre(site));
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------------------
// Change notification

TEST_F(ProjectSessionStoreTest, SettersNotifyOnlyOnARealChangeButAnErrorAlways)
{
    store->setPhase(StartupPhase::instrumenting);
    store->setPhase(StartupPhase::instrumenting);
    store->setConfiguringStage(ConfiguringStage::warmingLikelyRoutes);
    store->setConfiguringStage(ConfiguringStage::warmingLikelyRoutes);
    store->setExternalChangeFile("a.tsx");
    store->setExternalChangeFile("a.tsx");
    store->setCurrentPreviewURL("http://localhost:3000/");
    store->setCurrentPreviewURL("http://localhost:3000/");
    store->setRecentProjects({});
    // Four setters are called twice with equal values and count once each. Setting an empty recent
    // list on a store that has none adds nothing.
    EXPECT_EQ(changes, 4);

    store->setStartupError(StartupError::nodeNotFound());
    // An equal error is announced again, so the count goes from 4 to 6.
    store->setStartupError(StartupError::nodeNotFound());
    EXPECT_EQ(changes, 6);
}

} // namespace
} // namespace plivar
