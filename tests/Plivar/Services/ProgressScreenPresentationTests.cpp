/*
 * Checks the wording and recovery buttons of the startup screen: stage sentences, error headlines,
 * action lists and the titles of the log disclosure. The functions are called without an object
 * and get their input as arguments, so the tests share no state and can run in any order. Actions
 * are asked for in two ways, by bare error kind and by a full error, and the second can add
 * buttons that the kind alone does not give. Expected lists are compared as whole vectors, so
 * button order, label and flag all count.
 */
#include "Plivar/Services/ProgressScreenPresentation.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Action = ProgressScreenPresentation::ErrorAction;

TEST(ProgressScreenPresentationTest, EveryPhaseHasItsOwnSentenceWithThreeFullStops)
{
    const std::pair<StartupPhase, const char*> cases[] = {
        { StartupPhase::detectingProject, "Detecting project..." },
        { StartupPhase::installingDependencies, "Installing dependencies..." },
        { StartupPhase::instrumenting, "Instrumenting source files..." },
        { StartupPhase::startingDevServer, "Starting dev server..." },
        { StartupPhase::loadingPreview, "Loading preview..." },
        { StartupPhase::configuringProject, "Configuring project..." },
    };
    for (const auto& [phase, sentence] : cases)
        EXPECT_EQ(ProgressScreenPresentation::stageSentence(phase), sentence);
}

TEST(ProgressScreenPresentationTest, HeadlineIsCouldntOpenAndTheNameWithNothingAfter)
{
    // The apostrophe is the typographic U+2019, so a plain ASCII one would fail the comparison.
    EXPECT_EQ(ProgressScreenPresentation::errorHeadline("shop"), "Couldn\u2019t open shop");
    // A full stop that belongs to the project name stays, and no second one is added.
    EXPECT_EQ(ProgressScreenPresentation::errorHeadline("my app."), "Couldn\u2019t open my app.");
}

// Where nothing failed, the headline does not say it did.
TEST(ProgressScreenPresentationTest, EachErrorHasItsHeadline)
{
    // The overload that takes an error picks the headline by case: the two engine failures give
    // the same text as the plain overload, while the two window cases start with the project name
    // instead.
    const std::pair<StartupError, const char*> cases[] = {
        { StartupError::engineStopped("x"), "Couldn\u2019t open shop" },
        { StartupError::engineStartFailed("x"), "Couldn\u2019t open shop" },
        { StartupError::takenOver(), "shop Moved to Another Window" },
        { StartupError::projectOpenElsewhere("x"), "shop Is Open in Another Window" },
    };
    for (const auto& [error, headline] : cases)
        EXPECT_EQ(ProgressScreenPresentation::errorHeadline("shop", error), headline) << error.what();
}

TEST(ProgressScreenPresentationTest, EachErrorCaseOffersItsRecoveryControls)
{
    // The last field is true for exactly one action in each expected list below. A label alone
    // therefore does not identify an action, and the same button appears in two variants.
    const Action selectFolder { Action::Kind::selectAnother, "Select Another Folder", true };
    const Action retry { Action::Kind::retry, "Retry", true };
    const Action openAnother { Action::Kind::selectAnother, "Open Another\u2026", false };
    const Action download { Action::Kind::openNodeDownload, "Download Node.js", true };
    const Action selectFolderBordered { Action::Kind::selectAnother, "Select Another Folder", false };

    // For takenOver the flag moves to the second button, so opening another folder leads there and
    // "Open Again" comes first without it.
    const std::pair<StartupError::Kind, std::vector<Action>> cases[] = {
        { StartupError::Kind::projectFolderUnavailable, { selectFolder } },
        { StartupError::Kind::notNextJsProject, { selectFolder } },
        { StartupError::Kind::nodeNotFound, { download, selectFolderBordered } },
        { StartupError::Kind::dependencyInstallFailed, { retry, openAnother } },
        { StartupError::Kind::engineStartFailed, { retry, openAnother } },
        { StartupError::Kind::engineStopped, { retry, openAnother } },
        { StartupError::Kind::devServerFailed, { retry, openAnother } },
        { StartupError::Kind::takenOver,
          { { Action::Kind::retry, "Open Again", false }, { Action::Kind::selectAnother, "Open Another\u2026", true } } },
    };
    for (const auto& [kind, expected] : cases) {
        // Adds the number of the kind to a failure message, since the loop would otherwise not
        // tell which row failed.
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(ProgressScreenPresentation::errorActions(kind), expected);
    }
}

TEST(ProgressScreenPresentationTest, AnErrorAddsTheWaysForwardItCarries)
{
    const Action npm { Action::Kind::installWithNpm, "Install with npm", true };
    const Action retry { Action::Kind::retry, "Retry", true };
    // Retry loses the flag when a more specific action leads the list, as with the npm install or
    // the other window.
    const Action retryBordered { Action::Kind::retry, "Retry", false };
    const Action openAnother { Action::Kind::selectAnother, "Open Another\u2026", false };
    const Action openLog { Action::Kind::openLog, "Open Log", false };

    // The full error can carry more than its kind: devServerExited with a log path gets "Open Log"
    // after the two buttons that devServerFailed has in the table above.
    const std::pair<StartupError, std::vector<Action>> cases[] = {
        { StartupError::dependencyInstallFailed("x"), { retry, openAnother } },
        { StartupError::packageManagerUnavailable("x"), { npm, retryBordered, openAnother } },
        { StartupError::engineStartFailed("x"), { retry, openAnother } },
        { StartupError::projectOpenElsewhere("x"),
          { { Action::Kind::showOtherWindow, "Show Other Window", true },
            { Action::Kind::takeOver, "Take Over Here", false },
            retryBordered,
            openAnother } },
        { StartupError::devServerExited("x", { "Error: boom" }, "/p/.plivar/engine/dev-server.log"),
          { retry, openAnother, openLog } },
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(error.what());
        EXPECT_EQ(ProgressScreenPresentation::errorActions(error), expected);
    }
    // The disclosure title depends on the error: installer output and dev server lines are headed
    // differently.
    EXPECT_EQ(ProgressScreenPresentation::disclosureTitle(StartupError::dependencyInstallFailed("x", "out")),
              "Installer Output");
    EXPECT_EQ(ProgressScreenPresentation::disclosureTitle(StartupError::devServerExited("x", { "line" }, "/log")),
              "Dev Server Log");
}

} // namespace
} // namespace plivar
