#include "AppStateTestHarness.hpp"

#include "Fakes/FakeCanvasScriptEvaluator.hpp"
#include "Fakes/FakeEngineProcess.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Services/ProgressScreenPresentation.hpp"
#include "Plivar/Stores/CodePeekStore.hpp"
#include "Plivar/Stores/InspectorStore.hpp"
#include "Support/AtomicFile.hpp"

#include <algorithm>
#include <filesystem>

namespace plivar {
namespace {

using namespace app_state_test;

// An executable script at `path`, its folders made.
void writeScript(const std::string& path, const std::string& text)
{
    // The order matters: the parent folder has to exist before the write, and the file before
    // std::filesystem::permissions, which fails on a missing path. Setting the mode last also
    // means that the write cannot undo it. The owner needs execute permission to start the script
    // and read permission for the shell to load it; owner_all gives both.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFileAtomically(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A stand-in Node.js at `path`: it answers only the version check, so it is the Node.js chosen.
void writeStandInNode(const std::string& path)
{
    // Called with `--version` the script prints v22.0.0 and exits 0. With another first argument,
    // or none, the bracket test fails, the braces are skipped and control falls through to `exit
    // 1`, so an attempt to run JavaScript through it fails at once instead of hanging.
    writeScript(path, "#!/bin/sh\n[ \"$1\" = --version ] && { echo v22.0.0; exit 0; }\nexit 1\n");
}

// A pnpm project (its lock file) whose dependencies are not installed yet.
std::string writePnpmProject(const std::string& project)
{
    // Creating `app` also creates the project folder above it, so the two writes that follow have
    // a place to go. No node_modules folder is made, which is what leaves the dependencies
    // uninstalled.
    std::filesystem::create_directories(project + "/app");
    writeFileAtomically(project + "/package.json", R"({"dependencies":{"next":"16.0.0"}})");
    // The npm test compares this exact text after its install to show that the lock file was left
    // alone, so a change here has to be made there too.
    writeFileAtomically(project + "/pnpm-lock.yaml", "lockfileVersion: '9.0'\n");
    return project;
}

// Runs a table of paths through the static preflight check, without opening a project. The same
// missing folder and the same plain file appear once as chosen and once as given on the command
// line, which shows that the origin changes the wording and leaves the kind of error as it was.
TEST_F(AppStateTest, PreflightNamesWhyAFolderCannotBeOpened)
{
    writeFileAtomically(temp.filePath("plain.txt"), "x");
    std::filesystem::create_directories(temp.filePath("empty"));
    using Origin = AppState::ProjectOrigin;
    struct Case {
        std::string path;
        // None means that preflight must accept the folder and return no error.
        std::optional<StartupError::Kind> kind;
        // None leaves the wording unchecked: the empty folder's row fixes the kind of error alone,
        // and the rows that pass have no wording to compare.
        std::optional<std::string> text;
        // Rows that leave this out are checked as a folder picked by the user; the two
        // command-line rows set it themselves.
        Origin origin = Origin::chosen;
    };
    // The last row reaches the fixture through `/src/../`, so a valid project must also be
    // accepted when its path is not written in its simplest form.
    const std::vector<Case> cases {
        {temp.filePath("gone"), StartupError::Kind::projectFolderUnavailable,
         "The selected folder no longer exists. If it was moved or deleted, choose it again from Open…"},
        {temp.filePath("plain.txt"), StartupError::Kind::projectFolderUnavailable,
         "The selected item isn’t a folder. Choose the local Next.js app folder instead."},
        // Given on the command line, nothing was selected and the path may be mistyped: it is named.
        {temp.filePath("gone"), StartupError::Kind::projectFolderUnavailable,
         "There is no folder at " + temp.filePath("gone") + ". Check the path given to plivar, or select another folder.",
         Origin::commandLine},
        {temp.filePath("plain.txt"), StartupError::Kind::projectFolderUnavailable,
         temp.filePath("plain.txt") + " isn’t a folder. Give plivar the folder of a local Next.js app instead.",
         Origin::commandLine},
        {temp.filePath("empty"), StartupError::Kind::notNextJsProject, std::nullopt},
        {PLIVAR_FIXTURE_WORKSPACE, std::nullopt, std::nullopt},
        {std::string(PLIVAR_FIXTURE_WORKSPACE) + "/src/../", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto error = AppState::preflightProjectOpenError(c.path, c.origin);
        // This has to be an ASSERT. Once both sides are known to agree on whether there is an
        // error, a present `error` proves that `c.kind` is present too, and the dereference below
        // is valid. A mismatch ends the test, so later rows are then not run.
        ASSERT_EQ(error.has_value(), c.kind.has_value());
        if (!error)
            continue;
        EXPECT_EQ(error->kind(), *c.kind);
        if (c.text) {
            EXPECT_EQ(error->errorDescription(), *c.text);
        }
    }
}

TEST_F(AppStateTest, PathsAreStandardisedBeforeUse)
{
    // `b` is cancelled by the `..` after it, and the `.` and the closing slash are dropped, which
    // leaves `/a/c`. The next line covers the doubled slash in the same way.
    EXPECT_EQ(AppState::normalizedProjectPath("/a/b/../c/./"), "/a/c");
    EXPECT_EQ(AppState::normalizedProjectPath("/a//b/"), "/a/b");
    // The folder that a relative path is joined to depends on where the test runs, so the check is
    // limited to the result being absolute.
    EXPECT_EQ(AppState::normalizedProjectPath("rel").front(), '/');
}

TEST_F(AppStateTest, AManagerCorepackCannotFetchIsNamedAndNpmInstallsOnlyOnTheUsersWord)
{
    // A stand-in Node.js whose Corepack fails to fetch pnpm the way it does offline.
    const auto node = temp.filePath("node/bin/node");
    writeStandInNode(node);
    writeScript(temp.filePath("node/bin/corepack"),
                "#!/bin/sh\n"
                "echo 'Internal Error: Error when performing the request to https://registry.npmjs.org/pnpm' >&2\n"
                "echo '    at fetch (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22882:11)' >&2\n"
                "exit 1\n");
    // npm beside it notes how it was asked, and fails, so the open stops there.
    const auto npmArguments = temp.filePath("npm-arguments");
    // `echo "$@"` joins the arguments with spaces and adds a newline, so the file holds the whole
    // command line as one line. The single quotes keep a temporary path with spaces in one piece;
    // a path holding a single quote would end the quoting early.
    writeScript(temp.filePath("node/bin/npm"), "#!/bin/sh\necho \"$@\" > '" + npmArguments + "'\nexit 1\n");
    const auto project = writePnpmProject(temp.filePath("site"));
    // No pnpm this machine may have installed is found: the test's folders are the only ones.
    environment = Environment {{"PLIVAR_NODE_PATH", node}, {"PATH", temp.filePath("empty")}, {"HOME", temp.filePath("home")},
                               {"PLIVAR_SYSTEM_TOOL_FOLDERS", ""}};

    app().openProject(project);
    // The flag falls when an open ends, whether it worked or not, so the outcome is read
    // afterwards from the session. The wait is bounded because real child processes run here, and
    // it is an ASSERT because the checks below mean nothing while the open is still going.
    ASSERT_TRUE(app_e2e::iterateFor([&] { return !app().isOpeningProject(); }, std::chrono::seconds(60)));
    // Used just up to the retry. The later checks ask the session again, because each retry brings
    // an error of its own.
    const auto& error = session().startupError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), StartupError::Kind::dependencyInstallFailed);
    EXPECT_EQ(error->errorDescription(),
              "Failed to install dependencies: pnpm-lock.yaml asks for pnpm, which is not available: Corepack could "
              "not download it.\n\nInstall pnpm on this computer and try again, or run \u201cpnpm install\u201d in "
              "the project folder yourself and open the project again.\n\nOr install with npm instead: npm ignores "
              "the project\u2019s lock file (it installs the newest versions package.json allows) and leaves the lock "
              "file as it is.");
    EXPECT_TRUE(error->offersNpmInstall());
    ASSERT_TRUE(error->output());
    EXPECT_NE(error->output()->find("corepack.cjs"), std::string::npos) << "the raw output is kept for the disclosure";
    EXPECT_FALSE(std::filesystem::exists(npmArguments)) << "no other manager runs without the user's word";

    // A plain retry asks pnpm again, not npm.
    app().retryOpenProject();
    // Waiting for an error as well as for the end of the opening makes sure that the retry has
    // failed in its turn. Without that, the missing npm file could simply mean that nothing had
    // been tried yet.
    ASSERT_TRUE(app_e2e::iterateFor([&] { return !app().isOpeningProject() && session().startupError(); },
                                    std::chrono::seconds(60)));
    EXPECT_FALSE(std::filesystem::exists(npmArguments));

    // "Install with npm": npm runs without reading or writing a lock file.
    app().retryOpenProjectInstallingWithNpm();
    ASSERT_TRUE(app_e2e::iterateFor([&] { return !app().isOpeningProject() && session().startupError(); },
                                    std::chrono::seconds(60)));
    ASSERT_TRUE(std::filesystem::exists(npmArguments));
    // Compares the whole file, so an extra argument or a missing `--no-package-lock` would show.
    // The newline at the end is echo's.
    EXPECT_EQ(readTextFile(npmArguments), "install --no-package-lock\n");
    EXPECT_EQ(readTextFile(project + "/pnpm-lock.yaml"), "lockfileVersion: '9.0'\n");
    EXPECT_EQ(session().startupError()->errorDescription(),
              "Failed to install dependencies: \u201cnpm install\u201d exited with code 1.");
    EXPECT_FALSE(session().startupError()->offersNpmInstall()) << "npm failing is not a reason to offer npm";
}

// Corepack's pnpm shim, run behind a proxy that re-signs TLS: the request it
// failed on comes first, the certificate's complaint last, a long stack
// trace between them.
constexpr const char* kCorepackTlsFailure = R"(/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22089
    throw new Error(
          ^

Error: Error when performing the request to https://registry.npmjs.org/pnpm/-/pnpm-9.15.0.tgz; for troubleshooting help, see https://github.com/nodejs/corepack#troubleshooting
    at fetch (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22089:11)
    at process.processTicksAndRejections (node:internal/process/task_queues:95:5)
    at async fetchUrlStream (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22117:20)
    ... 4 lines matching cause stack trace ...
    at async Object.runMain (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:23710:7) {
  [cause]: TypeError: fetch failed
      at node:internal/deps/undici/undici:13502:13
      at process.processTicksAndRejections (node:internal/process/task_queues:95:5)
      at async fetch (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22083:16)
      at async fetchUrlStream (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22117:20)
      at async download (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22244:18)
      at async installVersion (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22365:52)
      at async Engine.ensurePackageManager (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22899:32)
      at async Engine.executePackageManagerRequest (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:23010:25)
      at async Object.runMain (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:23710:7) {
    [cause]: Error: self-signed certificate in certificate chain
        at TLSSocket.onConnectSecure (node:_tls_wrap:1677:34)
        at TLSSocket.emit (node:events:519:28)
        at TLSSocket._finishInit (node:_tls_wrap:1076:8)
        at ssl.onhandshakedone (node:_tls_wrap:862:12)
        at TLSWrap.callbackTrampoline (node:internal/async_hooks:130:17) {
      code: 'SELF_SIGNED_CERT_IN_CHAIN'
    }
  }
}

Node.js v22.12.0
)";

// The same failure as in the test before, met by another route: here a pnpm command is found on
// PATH and it is the command itself that reports Corepack's trouble. The reason expected in
// brackets comes from the innermost `[cause]` near the end of the output, not from the first
// `Error:` line, so a reader of that output that stopped at the first error would fail here.
TEST_F(AppStateTest, AManagerCorepackCannotFetchThroughATlsProxyOffersNpmWithTheCertificatesComplaint)
{
    // Corepack's pnpm shim on PATH, failing as it does behind the proxy.
    const auto node = temp.filePath("node/bin/node");
    writeStandInNode(node);
    // Shell built-ins only: PATH holds nothing else.
    writeFileAtomically(temp.filePath("corepack-output"), kCorepackTlsFailure);
    // An empty IFS keeps the leading blanks of the stack lines and `-r` keeps backslashes, so the
    // text reaches stderr as the constant holds it. The loop ends when `read` fails, and `read`
    // also fails on a last line without a newline, so the constant must end in one, as it does.
    writeScript(temp.filePath("shims/pnpm"), "#!/bin/sh\nwhile IFS= read -r line; do printf '%s\\n' \"$line\" >&2; done < '"
                                                 + temp.filePath("corepack-output") + "'\nexit 1\n");
    const auto project = writePnpmProject(temp.filePath("site"));
    environment = Environment {{"PLIVAR_NODE_PATH", node}, {"PATH", temp.filePath("shims")}, {"HOME", temp.filePath("home")}};

    app().openProject(project);
    ASSERT_TRUE(app_e2e::iterateFor([&] { return !app().isOpeningProject(); }, std::chrono::seconds(60)));
    const auto& error = session().startupError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->offersNpmInstall()) << error->errorDescription();
    // Only the start is compared. It runs through the blank line after the first paragraph, which
    // fixes the bracketed reason and leaves the advice that follows free to change.
    EXPECT_TRUE(error->errorDescription().starts_with(
        "Failed to install dependencies: pnpm-lock.yaml asks for pnpm, which is not available: Corepack could not "
        "download it (self-signed certificate in certificate chain).\n\n"))
        << error->errorDescription();
    // The npm offer has to be the first action on the error screen, not merely one of them.
    EXPECT_EQ(ProgressScreenPresentation::errorActions(*error).front().title, "Install with npm");
}

// Contrasts two failed opens of recent projects. A folder that has gone is taken off the recents
// and, with nothing open, gets the full error screen. A folder that exists but is not a supported
// project stays on the list and, with that error screen already up, gets a banner.
TEST_F(AppStateTest, VanishedFolderWithNothingOpenShowsTheStartupErrorAndLeavesRecents)
{
    // The folder exists while it joins the recents and is removed afterwards, as when a project is
    // deleted after it was last opened.
    const auto gone = temp.filePath("gone");
    std::filesystem::create_directories(gone);
    session().addToRecentProjects(gone);
    std::filesystem::remove(gone);
    std::filesystem::create_directories(temp.filePath("empty"));
    session().addToRecentProjects(temp.filePath("empty"));

    // The slash at the end makes this path differ as text from the one added to the recents. The
    // entry must still be found and removed, so the comparison cannot rest on the spelling the
    // caller used.
    app().openProject(gone + "/");
    runUntil([&] { return !app().isOpeningProject(); }, clock);

    ASSERT_TRUE(session().startupError());
    EXPECT_EQ(session().startupError()->errorDescription(),
              "The selected folder no longer exists. If it was moved or deleted, choose it again from Open…");
    EXPECT_FALSE(session().phase());
    EXPECT_EQ(session().recentProjects(), std::vector<std::string> {temp.filePath("empty")});

    // A folder that is merely unsupported stays a recent project. The error
    // screen counts as a session, so this failure comes as a banner.
    app().openProject(temp.filePath("empty"));
    runUntil([&] { return !app().isOpeningProject(); }, clock);
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    // `rfind(text, 0) == 0` is a test for a prefix: the search may match at position 0 alone. The
    // rest of the message is left unchecked.
    EXPECT_EQ(app().windowUIStore().operationFeedback()->message.rfind(
                  "The selected folder doesn’t look like a supported Next.js project.", 0),
              0u);
    EXPECT_EQ(session().recentProjects(), std::vector<std::string> {temp.filePath("empty")});
}

// The counterpart with a project open: the same missing folder must now leave the session as it
// was, with no error screen, and be reported in a warning banner.
TEST_F(AppStateTest, PreflightFailureWhileAProjectIsShownKeepsItAndShowsABanner)
{
    enterLoadingPreview();
    sendEngineReady();
    // `auto` makes a copy here, so the comparison after the failed open is with the value from
    // before it, even if the session changed its own.
    const auto before = session().projectDir();

    app().openProject(temp.filePath("gone"));
    runUntil([&] { return !app().isOpeningProject(); }, clock);

    EXPECT_EQ(session().projectDir(), before);
    EXPECT_FALSE(session().startupError());
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Couldn’t Open Project");
    EXPECT_EQ(app().windowUIStore().operationFeedback()->tone, OperationFeedback::Tone::warning);
}

// Follows one normal start from the engine's ready report to the end of configuring. It fixes the
// order of the first engine requests and the outer steps of the progress bar; the steps in between
// are left to the late-timer test below.
TEST_F(AppStateTest, EngineReadyReloadsInOrderAndTheWarmupEndsConfiguring)
{
    enterLoadingPreview();
    std::vector<double> progress;
    // The signal may fire for changes other than progress, so a value equal to the last one is
    // skipped and the list holds the distinct steps in order. The listener is connected before the
    // engine reports ready, because 0.05 is expected as the first entry and would otherwise be
    // missed.
    session().changed.connect([&] {
        const double value = session().configuringProgressFraction();
        if (progress.empty() || progress.back() != value)
            progress.push_back(value);
    });

    sendEngineReady();
    EXPECT_EQ(session().phase(), StartupPhase::configuringProject);
    EXPECT_EQ(app().previewURL(), std::optional<std::string>(devServer));
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);

    // Comparing whole vectors fixes the order and also catches a request that is repeated or
    // added.
    EXPECT_EQ(engineOperations(), (std::vector<std::string> {"projectNavigator", "scenarioCatalog",
                                                             "designSystemManifest", "syntaxIssues"}));
    // Guards the index arithmetic below: `size() - 2` on an empty list would wrap round to a huge
    // unsigned number.
    ASSERT_GE(progress.size(), 5u);
    EXPECT_DOUBLE_EQ(progress[0], 0.05);
    EXPECT_DOUBLE_EQ(progress[1], 0.32);
    // The last entry but one is where the gradual climb stops, at 0.94. The jump to 1.0 belongs to
    // the end of configuring, so the bar is not full while there is still something to wait for.
    EXPECT_DOUBLE_EQ(progress[progress.size() - 2], 0.94);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(session().lastPreviewCompletion()->path, PreviewCompletion::Path::initialLoad);
}

// Timers that always fire a little late, as a busy main loop makes them.
class LateClock final : public Clock {
public:
    // Keeps a reference to the inner clock and does not own it, so the inner clock has to outlive
    // this wrapper.
    LateClock(ManualClock& inner, std::chrono::milliseconds lateness) : inner_(inner), lateness_(lateness) {}
    // The time is passed through unchanged. Code that compares now() with its own start therefore
    // sees how late a timer was, which is what allows it to make up for the delay.
    TimePoint now() const override { return inner_.now(); }
    TimerId schedule(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        // A timer asked for 100 ms with a lateness of 30 ms goes to the inner clock as 130 ms. The
        // id returned is the inner clock's own, which is why cancel can hand it straight back.
        return inner_.schedule(delay + lateness_, std::move(callback));
    }
    void cancel(TimerId id) override { inner_.cancel(id); }

private:
    ManualClock& inner_;
    std::chrono::milliseconds lateness_;
};

// Checks that the warm-up aims its steps at fixed times counted from its start instead of adding
// one delay to the next. Were the delays added up, the lateness of every timer would add up as
// well.
TEST_F(AppStateTest, TheWarmupLastsItsDelayFromItsStartHoweverLateItsTimersFire)
{
    LateClock late(clock, std::chrono::milliseconds(30));
    // Declared after `late` and so destroyed before it, which leaves the wrapper alive for as long
    // as this object may refer to it.
    ScopedClock useLateClock(late);
    enterLoadingPreview();
    sendEngineReady();
    std::vector<double> progress;
    // Connected after the ready report, unlike in the test above, so the values seen before this
    // point are missing. The search for 0.32 below finds the start of the climb whatever came
    // first.
    session().changed.connect([&] {
        const double value = session().configuringProgressFraction();
        if (progress.empty() || progress.back() != value)
            progress.push_back(value);
    });
    renderFirstPage();
    // Read before runUntil moves the clock. That call advances the inner manual clock, the one the
    // lateness is added on top of.
    const auto warmupStarted = clock.now();
    runUntil([&] { return !session().phase(); }, clock);

    // Twenty steps of 100 ms whose timers each fire 30 ms late would take
    // 2.6 s one after another; counted from the start they end at 2 s plus
    // one timer's lateness.
    EXPECT_GE(clock.now() - warmupStarted, std::chrono::milliseconds(2000));
    // With steps aimed at 100, 200, 300 ms and so on, a step due at 200 ms that is asked for at
    // 130 ms has 70 ms left and fires 30 ms late, at 230 ms. The last step is due at 2000 ms and
    // so fires at 2030 ms at the latest.
    EXPECT_LE(clock.now() - warmupStarted, std::chrono::milliseconds(2030));
    // std::find compares doubles exactly, so the progress has to be the very value 0.32 at this
    // point and not a sum that comes close to it.
    const auto first = std::find(progress.begin(), progress.end(), 0.32);
    ASSERT_NE(first, progress.end());
    // Leaves out the 0.32 itself. The climb from 0.32 to 0.94 in twenty equal steps adds 0.62 / 20
    // = 0.031 each time, so index 0 holds 0.351, index 19 holds 0.94 and index 20 the closing 1.0.
    const std::vector<double> steps(first + 1, progress.end());
    ASSERT_EQ(steps.size(), 21u); // twenty steps, then 1.0
    // A tolerance is used because 0.351 is the result of arithmetic on fractions that binary
    // doubles cannot hold exactly.
    EXPECT_NEAR(steps[0], 0.351, 1e-9);
    EXPECT_DOUBLE_EQ(steps[19], 0.94);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

// Covers the order in which the page renders while the engine still owes its project navigator.
// The progress then stands at 0.18, between the 0.05 of the ready report and the 0.32 that starts
// the warm-up, and configuring goes on until the held reply arrives.
TEST_F(AppStateTest, FirstElementTreeRaisesTheProgressBeforeTheNavigatorAnswers)
{
    enterLoadingPreview();
    // The reply has to be held before the ready report, because that report is what makes the app
    // ask for the navigator.
    auto held = engine->projectNavigatorReplies.holdNext();
    sendEngineReady();
    renderFirstPage();
    EXPECT_DOUBLE_EQ(session().configuringProgressFraction(), 0.18);
    EXPECT_FALSE(session().isAwaitingPreviewRender());

    held.resolve({});
    runUntil([&] { return !session().phase(); }, clock);
    EXPECT_DOUBLE_EQ(session().configuringProgressFraction(), 1.0);
}

// The engine may report ready more than once in a session. The second report must refresh the data
// without bringing the configuring screen back or moving the user away from the page they went to.
TEST_F(AppStateTest, ARepeatedEngineReadyDoesNotReturnToConfiguring)
{
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    // Stands for the user having gone to another page, so that a return to the start address would
    // show as a changed URL.
    session().setCurrentPreviewURL("http://localhost:3000/about");

    sendEngineReady();
    EXPECT_FALSE(session().phase());
    EXPECT_EQ(session().currentPreviewURL(), std::optional<std::string>("http://localhost:3000/about"));
    // One syntaxIssues request belongs to each ready report, and it is the last of the four
    // requests that a start makes. Waiting for the second one shows that the repeated report did
    // reload the data.
    runUntil([&] { return engine->callsTo("syntaxIssues").size() == 2; }, clock);
}

// The page is deliberately not rendered here, so what ends configuring is its time limit as
// runUntil moves the clock. The progress is still filled to 1.0 and the banner explains the empty
// preview, then goes away by itself once the page reports in.
TEST_F(AppStateTest, ConfiguringEndsAtItsDeadlineWithANoticeThatGoesOnceThePageShows)
{
    enterLoadingPreview();
    sendEngineReady();
    runUntil([&] { return !session().phase(); }, clock);

    EXPECT_DOUBLE_EQ(session().configuringProgressFraction(), 1.0);
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Preview Still Loading");
    renderFirstPage();
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    EXPECT_FALSE(session().phase());
}

// The mirror image of the test above: the page has rendered and the engine's answer is what is
// missing. Configuring still ends at its limit, but a banner about a loading preview would be
// untrue, so none may appear.
TEST_F(AppStateTest, ConfiguringThatOutwaitsThePageShownSaysNothingOfLoading)
{
    // The route map is late, not the page.
    enterLoadingPreview();
    auto held = engine->projectNavigatorReplies.holdNext();
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);

    EXPECT_DOUBLE_EQ(session().configuringProgressFraction(), 1.0);
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    // The answer arrives after configuring has ended. It may be used, but it must not start the
    // configuring phase again.
    held.resolve({});
    runPendingEvents();
    EXPECT_FALSE(session().phase());
}

// One kind of signal, two ways of showing it. During startup the message gets the prefix `Failed
// to start engine: ` and fills the error screen; once the phase is over it goes into a banner word
// for word and the preview keeps its address.
TEST_F(AppStateTest, EngineErrorDuringStartupUsesTheErrorScreenAndAfterwardsABanner)
{
    enterLoadingPreview();
    engine->engineErrorSignal.emit(EngineErrorEvent {.message = "boom"});
    runPendingEvents();
    ASSERT_TRUE(session().startupError());
    EXPECT_EQ(session().startupError()->errorDescription(), "Failed to start engine: boom");

    // Clears the first failure by hand so that the same session can go on to a normal start.
    session().setStartupError(std::nullopt);
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    // Takes away whatever banner the start may have left, so the one found below can be put down
    // to the second error.
    app().windowUIStore().dismissOperationFeedback();

    engine->engineErrorSignal.emit(EngineErrorEvent {.message = "later"});
    runPendingEvents();
    EXPECT_FALSE(session().startupError());
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    EXPECT_EQ(app().windowUIStore().operationFeedback()->message, "later");
    EXPECT_TRUE(session().currentPreviewURL());
}

// Both events leave their kind unset and are found under one notice, `interrupted-change`. Their
// messages are joined with a space in the order they came, so the second does not push out the
// first. That differs from the font notice, where the newer message replaces the older.
TEST_F(AppStateTest, ANoticeOfAnInterruptedChangeStandsThroughStartup)
{
    // The engine sends it as the app connects, before the first page shows.
    enterLoadingPreview();
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "A change that was interrupted when the engine stopped was completed: src/a.tsx, src/b.tsx."});
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "A change that was interrupted when the engine stopped was taken back: src/c.tsx hold what they "
                   "held before it."});
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);

    EXPECT_FALSE(session().startupError());
    const auto* feedback = app().windowUIStore().standingNotice("interrupted-change");
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Interrupted Change Settled");
    EXPECT_EQ(feedback->message,
              "A change that was interrupted when the engine stopped was completed: src/a.tsx, src/b.tsx. A change "
              "that was interrupted when the engine stopped was taken back: src/c.tsx hold what they held before it.");
    EXPECT_EQ(feedback->tone, OperationFeedback::Tone::warning);
}

// The app shows the engine's message unchanged but picks the title from the list of fonts: one
// name gives `Google Font Not Downloaded`, two give `Google Fonts Not Downloaded`. Both events
// share a kind, so there is one notice to update and not a growing pile.
TEST_F(AppStateTest, AGoogleFontThePageReplacedIsNamedOnAStandingNotice)
{
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "The Google font Inter could not be downloaded, so the page uses a fallback font until it can be.",
        .kind = "font-fallback",
        .fonts = std::vector<std::string> {"Inter"}});
    runPendingEvents();
    const auto* feedback = app().windowUIStore().standingNotice("font-fallback");
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Google Font Not Downloaded");
    EXPECT_EQ(feedback->message,
              "The Google font Inter could not be downloaded, so the page uses a fallback font until it can be.");

    // The next names every font so far; it takes the place of the first.
    ASSERT_EQ(app().windowUIStore().standingNotices().size(), 1u);
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "The Google fonts Inter and Lora could not be downloaded, so the page uses a fallback font until "
                   "they can be.",
        .kind = "font-fallback",
        .fonts = std::vector<std::string> {"Inter", "Lora"}});
    runPendingEvents();
    // Looked up again because the first pointer refers to the notice that has since been replaced
    // and may no longer be valid.
    feedback = app().windowUIStore().standingNotice("font-fallback");
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Google Fonts Not Downloaded");
    EXPECT_EQ(feedback->message, "The Google fonts Inter and Lora could not be downloaded, so the page uses a fallback "
                                 "font until they can be.");
    EXPECT_EQ(feedback->tone, OperationFeedback::Tone::warning);
}

// Unlike the font notice, this text is put together by the app from `scripts` and `commands`, and
// the engine's own message is not shown. The two events cover one missing command and several,
// which changes the title, the verbs and the instruction about terminals.
TEST_F(AppStateTest, WhatTheDevScriptRunsBesideNextDevIsNamedOnANoticeWithTheCommandsToStartIt)
{
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);

    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "The dev script also runs db-server:file beside next dev; the engine starts only next dev.",
        .kind = "dev-companions",
        .scripts = std::vector<std::string> {"db-server:file"},
        .commands = std::vector<std::string> {}});
    runPendingEvents();
    const auto* feedback = app().windowUIStore().standingNotice("dev-companions");
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Dev Command Not Started");
    EXPECT_EQ(feedback->message,
              "The project\u2019s dev script also runs \u201cdb-server:file\u201d, which Plivar doesn\u2019t start, so pages "
              "that need it may fail. To start it, run this in a terminal in the project folder:\nnpm run db-server:file");
    EXPECT_EQ(feedback->tone, OperationFeedback::Tone::warning);
    // The remedy is a command to type in a terminal, so the notice has no button to press.
    EXPECT_FALSE(feedback->action);

    // Scripts run through the project's package manager; other commands as they are.
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "The dev script also runs db, queue and npx json-server db.json beside next dev.",
        .kind = "dev-companions",
        .scripts = std::vector<std::string> {"db", "queue"},
        .commands = std::vector<std::string> {"npx json-server db.json"}});
    runPendingEvents();
    // The new notice takes the place of the first, so it is looked up again. The names are listed
    // with the scripts first and the other commands after them, and the lines to run follow the
    // same order: db, queue, then the npx command without `npm run` before it.
    feedback = app().windowUIStore().standingNotice("dev-companions");
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Dev Commands Not Started");
    EXPECT_EQ(feedback->message,
              "The project\u2019s dev script also runs \u201cdb\u201d, \u201cqueue\u201d and \u201cnpx json-server db.json\u201d, "
              "which Plivar doesn\u2019t start, so pages that need them may fail. To start them, run each of these in a "
              "terminal of its own in the project folder:\nnpm run db\nnpm run queue\nnpx json-server db.json");
}

// The engine tells these while the workspace is still configuring; the
// banners of loading that follow (the configuring deadline's, the page's
// error, a refused edit) come and go, and the notices must still be there
// when the user gets to read them.
TEST_F(AppStateTest, NoticesToldWhileConfiguringOutlastTheBannersThatFollowUntilTheUserClosesThem)
{
    // The two notices are told on either side of the ready report, the dev commands before it and
    // the font after it. The titles expected below are in that same order.
    enterLoadingPreview();
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "The dev script also runs db-server:file and dev:spotlight beside next dev.",
        .kind = "dev-companions",
        .scripts = std::vector<std::string> {"db-server:file", "dev:spotlight"},
        .commands = std::vector<std::string> {}});
    sendEngineReady();
    engine->engineNoticeSignal.emit(EngineNoticeEvent {
        .message = "The Google font Inter could not be downloaded, so the page uses a fallback font until it can be.",
        .kind = "font-fallback",
        .fonts = std::vector<std::string> {"Inter"}});
    // The page has not rendered, so configuring runs into its time limit. That puts up the first
    // of the passing banners the notices have to outlast.
    runUntil([&] { return !session().phase(); }, clock);
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Preview Still Loading");

    renderFirstPage();
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    // The last argument is how long the banner stays, 4 seconds. The clock is then moved on by 5,
    // so the banner is past its time and has to be gone, while the notices, which have no such
    // limit, remain.
    app().windowUIStore().showOperationFeedback(
        OperationFeedback {"Class Editing Isn't Available Here", "No.", OperationFeedback::Tone::warning, std::nullopt}, 4.0);
    runPendingEvents();
    clock.advance(std::chrono::seconds(5));
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback());

    // Reads the store afresh at each call, so one helper can show the list before and after each
    // dismissal.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (const auto& notice : app().windowUIStore().standingNotices())
            shown.push_back(notice.feedback.title);
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string> {"Dev Commands Not Started", "Google Font Not Downloaded"}));

    // Closed by the user, one by one; the other stays.
    app().windowUIStore().dismissStandingNotice("dev-companions");
    EXPECT_EQ(titles(), (std::vector<std::string> {"Google Font Not Downloaded"}));

    // About the project: its close takes the rest away.
    auto close = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close), clock));
    EXPECT_TRUE(titles().empty());
}

// An error of kind `dev-server-exited` brings a button along with the message. Pressing it must
// send a request to the engine, and when the engine refuses, its reason has to reach the user in a
// new banner.
TEST_F(AppStateTest, ADeadDevServerIsReportedWithARestartThatAsksTheEngine)
{
    enterLoadingPreview();
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    app().windowUIStore().dismissOperationFeedback();

    engine->engineErrorSignal.emit(EngineErrorEvent {.message = "The development server was ended by SIGKILL.", .kind = "dev-server-exited"});
    runPendingEvents();
    // A copy, not a reference: its action is carried out below, and carrying it out replaces the
    // banner it came from.
    const auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->message, "The development server was ended by SIGKILL.");
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Restart Dev Server");

    // Fails just the next restart request. It is set before the button is pressed, because that is
    // when the request goes out.
    engine->restartDevServerReplies.failNext(EngineError::apiError("This engine runs no development server."));
    app().performOperationFeedbackAction(*feedback->action);
    runPendingEvents();
    EXPECT_EQ(engine->operations().back(), "restartDevServer");
    ASSERT_TRUE(app().windowUIStore().operationFeedback());
    EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Couldn\u2019t Restart Dev Server");
    EXPECT_EQ(app().windowUIStore().operationFeedback()->message, "This engine runs no development server.");

    // Other engine errors offer no restart.
    engine->engineErrorSignal.emit(EngineErrorEvent {.message = "other"});
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback()->action);
}

// Sends one and the same exit report twice, during startup and in the editor, and checks that the
// log lines and the way to open the log survive in both places. On the error screen they are the
// output and the last action; on the banner they are the details and the secondary action, since
// the first action is already taken by the restart.
TEST_F(AppStateTest, ADevServerThatExitsShowsItsLogsLastLinesAndOpensTheLog)
{
    const std::string logPath = std::string(PLIVAR_FIXTURE_WORKSPACE) + "/.plivar/engine/dev-server.log";
    const EngineErrorEvent exited {
        .message = "The development server exited with code 1. It reported: Error: Missing AUTH_SECRET See "
                   ".plivar/engine/dev-server.log.",
        .kind = "dev-server-exited",
        .logTail = std::vector<std::string> {"\u25b2 Next.js 14.2.3", "Error: Missing AUTH_SECRET", "    at next.config.js:3:9"},
        .logPath = logPath,
    };
    std::vector<std::string> opened;
    // Records the file alone, because a log is opened as a whole and its line and column do not
    // matter here. The opener refers to a local vector, so it must not be called once this test's
    // body has ended.
    app().setEditorOpener([&](const std::string& file, std::int64_t, std::int64_t) { opened.push_back(file); });

    // While opening: the error screen, the lines folded, the log one click away.
    enterLoadingPreview();
    engine->engineErrorSignal.emit(exited);
    runPendingEvents();
    const auto error = session().startupError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Failed to start engine: " + exited.message);
    // The lines are joined with newlines and their blanks are kept, so the indented stack line
    // still looks like one.
    EXPECT_EQ(error->output(), "\u25b2 Next.js 14.2.3\nError: Missing AUTH_SECRET\n    at next.config.js:3:9");
    EXPECT_EQ(error->logPath(), logPath);
    const auto actions = ProgressScreenPresentation::errorActions(*error);
    ASSERT_FALSE(actions.empty());
    // Opening the log has to come last, behind the actions that try to get the project open.
    EXPECT_EQ(actions.back().kind, ProgressScreenPresentation::ErrorAction::Kind::openLog);

    // In the editor: the banner keeps the restart, and adds the lines and the log.
    session().setStartupError(std::nullopt);
    sendEngineReady();
    renderFirstPage();
    runUntil([&] { return !session().phase(); }, clock);
    app().windowUIStore().dismissOperationFeedback();
    engine->engineErrorSignal.emit(exited);
    runPendingEvents();
    const auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Restart Dev Server");
    // `error` is a copy, so it still holds the error screen's text after the session's own error
    // was cleared. Comparing with it shows that both places give the same lines.
    EXPECT_EQ(feedback->details, error->output());
    ASSERT_TRUE(feedback->secondaryAction);
    EXPECT_EQ(feedback->secondaryAction->title, "Open Log");
    app().performOperationFeedbackAction(*feedback->secondaryAction);
    EXPECT_EQ(opened, std::vector<std::string> {logPath});

    // An error without a log has neither.
    engine->engineErrorSignal.emit(EngineErrorEvent {.message = "other"});
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback()->details);
    EXPECT_FALSE(app().windowUIStore().operationFeedback()->secondaryAction);
}

// Closing with nothing open counts as a success and must not fail. The main part then closes a
// project whose navigator reply is still owed and delivers that reply afterwards, when there is no
// session left to receive it.
TEST_F(AppStateTest, ClosingEndsTheSessionAndDropsLateReloads)
{
    EXPECT_FALSE(app().hasProjectSessionToClose());
    auto first = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(first), clock));

    enterLoadingPreview();
    auto held = engine->projectNavigatorReplies.holdNext();
    sendEngineReady();
    EXPECT_TRUE(app().hasProjectSessionToClose());
    const auto recents = session().recentProjects();
    // Forgets the calls of the start, so the single `disconnect` counted below must come from the
    // close.
    engine->clearCalls();

    auto close = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(close), clock));
    EXPECT_FALSE(app().hasProjectSessionToClose());
    EXPECT_EQ(session().recentProjects(), recents);
    EXPECT_EQ(engine->callsTo("disconnect").size(), 1u);

    // The cancelled reload of the closed session touches nothing any more.
    held.resolve({});
    runPendingEvents();
    // Had the late reply been used, the navigator would count as loaded and the progress would
    // have left zero, and the next project would start from the state of the closed one.
    EXPECT_FALSE(app().hasResolvedInitialProjectNavigatorLoad());
    EXPECT_DOUBLE_EQ(session().configuringProgressFraction(), 0.0);
}


// Follows the Open in Editor action from a path relative to the project to the call that the
// editor receives. It covers the missing project, positions that are out of range, a file outside
// the project, and web links, which take a different way out.
TEST_F(AppStateTest, OpenInEditorOpensTheFileAtItsLineAndColumn)
{
    struct Opened {
        std::string file;
        std::int64_t line;
        std::int64_t column;
        // The defaulted comparison lets whole vectors of calls be compared, so an extra call fails
        // the test as surely as a wrong one.
        bool operator==(const Opened&) const = default;
    };
    std::vector<Opened> opened;
    app().setEditorOpener([&](const std::string& file, std::int64_t line, std::int64_t column) {
        opened.push_back({file, line, column});
    });
    const auto openFile = [this](std::string file, std::int64_t line, std::int64_t column) {
        app().performOperationFeedbackAction(OperationFeedback::Action {
            .title = "Open in Editor",
            .kind = OperationFeedback::Action::OpenFile {.file = std::move(file), .line = line, .column = column},
        });
    };

    // Without a project no path names a file of it.
    openFile("src/app/page.tsx", 12, 5);
    openFile("/srv/site/app/page.tsx", 0, 0);
    // Covers both calls above: the relative path has no project to start from, and the absolute
    // one cannot be shown to lie within one.
    EXPECT_TRUE(opened.empty());

    enterLoadingPreview();
    // The opener is expected to receive the path with symbolic links resolved. The comparison is
    // made as text, so the expected path is resolved in the same way; canonical throws if the
    // folder does not exist.
    const auto projectDir = std::filesystem::canonical(*session().projectDir()).string();
    openFile("src/app/page.tsx", 12, 5);
    // Lines and columns count from 1, so 0 and -2 are both raised to 1, as the second expected
    // entry shows.
    openFile("src/app/page.tsx", 0, -2);
    // A file outside the project never reaches the editor.
    openFile("/srv/site/app/page.tsx", 3, 4);
    EXPECT_EQ(opened, (std::vector<Opened> {{projectDir + "/src/app/page.tsx", 12, 5},
                                            {projectDir + "/src/app/page.tsx", 1, 1}}));

    // Links still go to the system, and files never do.
    app().performOperationFeedbackAction(OperationFeedback::Action {
        .title = "Learn More", .kind = OperationFeedback::Action::OpenURL {.url = "https://example.com/help"}});
    // The cast confirms that the app is using the test's fake opener. The ASSERT after it stops a
    // null pointer from being read.
    const auto* urls = dynamic_cast<FakeURLOpener*>(app().urlOpener().get());
    ASSERT_NE(urls, nullptr);
    EXPECT_EQ(urls->opened, std::vector<std::string> {"https://example.com/help"});
    // Still the two calls from before, so the link was not passed to the editor as well.
    EXPECT_EQ(opened.size(), 2u);
}

// Page messages are believed just as far as the last reported tree bears them out. A selection
// needs a DOM id and an oid that belong together in that tree, and of the messages that claim an
// edit, just the text edit of a known element ends up in the queue.
TEST_F(AppStateEditingTest, CanvasMessagesReachTheStoresOnlyForElementsOfTheReportedTree)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    auto& selection = app().selectionStore();

    // Before any tree, and for ids the tree does not hold, a selection is dropped.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-2", "p1"));
    EXPECT_FALSE(selection.selectedDomId());
    app().handleBridgeMessage(pageTree());
    // Three selections that must be dropped: `dom-9` is not in the tree, `dom-2` is there but
    // belongs to p1 and not s1, and the last names no DOM id at all.
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-9", "p1"));
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-2", "s1"));
    app().handleBridgeMessage(elementMessage("elementSelected", std::nullopt, "p1"));
    EXPECT_FALSE(selection.selectedDomId());

    app().handleBridgeMessage(elementMessage("elementSelected", "dom-2", "p1"));
    runPendingEvents();
    EXPECT_EQ(selection.selectedDomId(), "dom-2");
    ASSERT_TRUE(selection.selectedElement());
    EXPECT_EQ(selection.selectedElement()->file, "src/app/page.tsx");
    EXPECT_EQ(selection.selectedElement()->line, 7);
    EXPECT_TRUE(engine->callsTo("resolve").empty()) << "the tree already named the position";
    ASSERT_TRUE(selection.inspectorStore().snapshot().selection);

    // Hovering changes nothing; only the runtime's own actions are queued.
    app().handleBridgeMessage(elementMessage("elementHovered", "dom-1", "s1"));
    EXPECT_EQ(selection.selectedDomId(), "dom-2");
    // The next three messages must leave the queue empty. The class edit and the move name a real
    // element but are not changes the app accepts from the page, and the text edit is of an
    // accepted kind but names an element that the tree does not hold.
    auto classEdit = elementMessage("actionApplied", "dom-2", "p1");
    classEdit.actionType = "classEdit";
    classEdit.newClassName = "hidden";
    app().handleBridgeMessage(classEdit);
    auto moved = elementMessage("elementMoved", "dom-2", "p1");
    moved.targetParentOid = "s1";
    app().handleBridgeMessage(moved);
    auto strangerText = elementMessage("actionApplied", "dom-7", "x9");
    strangerText.actionType = "textEdit";
    strangerText.newText = "Injected";
    app().handleBridgeMessage(strangerText);
    EXPECT_EQ(queued(), 0u);

    auto textEdit = elementMessage("actionApplied", "dom-2", "p1");
    textEdit.actionType = "textEdit";
    textEdit.oldText = "Hello";
    textEdit.newText = "Hello there";
    app().handleBridgeMessage(textEdit);
    ASSERT_EQ(queued(), 1u);
    // getIf yields a null pointer when the queued edit is of another kind, so the ASSERT below
    // checks the kind and protects the reads after it.
    const auto* queuedText = app().editingStore().actionQueue().pending().front().getIf<EditAction::TextEdit>();
    ASSERT_TRUE(queuedText);
    EXPECT_EQ(queuedText->elementOid, "p1");
    EXPECT_EQ(queuedText->newText, "Hello there");

    // A deselection names no element, and unlike a selection it is accepted without one.
    app().handleBridgeMessage(elementMessage("elementDeselected", std::nullopt, std::nullopt));
    EXPECT_FALSE(selection.selectedDomId());
    EXPECT_FALSE(selection.inspectorStore().snapshot().selection);
}

// A new tree decides whether the selection stands. The element has to be there with the same DOM
// id and the same oid; if not, the selection, the inspector's snapshot and the code peek are all
// cleared together.
TEST_F(AppStateEditingTest, ANewTreeWithoutTheSelectedElementClearsTheSelection)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    auto& selection = app().selectionStore();
    // These trees carry no page address, so the selection cannot be carried over to another
    // element by its place, which is what the next test covers.
    const auto treeWith = [](std::vector<DomTreeNode> nodes) {
        BridgeMessage message;
        message.type = "domTree";
        message.tree = std::move(nodes);
        return message;
    };
    // The same id and oid as the section in the harness's page tree, so it can stand for an
    // element that two pages share.
    const DomTreeNode header {.domId = "dom-1", .oid = "s1", .tag = "section"};

    // A tree that still holds the element (a shared header, a re-render) keeps it.
    selectParagraph();
    app().handleBridgeMessage(pageTree());
    runPendingEvents();
    EXPECT_EQ(selection.selectedDomId(), "dom-2");

    // In the second row the DOM id matches and the oid does not. Looking at the id alone would
    // keep the selection and let the next edit land on a heading in place of the paragraph.
    const struct {
        const char* name;
        BridgeMessage tree;
    } gone[] = {
        {"another route", treeWith({header})},
        {"a reload reusing the id for another element",
         treeWith({DomTreeNode {.domId = "dom-2", .oid = "h1", .tag = "h1"}})},
        {"an empty page", treeWith({})},
    };
    for (const auto& c : gone) {
        SCOPED_TRACE(c.name);
        selectParagraph();
        ASSERT_EQ(selection.selectedDomId(), "dom-2");
        // The revision is a running count, so it is compared with its value from just before the
        // new tree and not with a fixed number.
        const auto peekRevision = app().codePeekStore().loadRevision();
        app().handleBridgeMessage(c.tree);
        runPendingEvents();
        EXPECT_FALSE(selection.selectedDomId());
        EXPECT_FALSE(selection.inspectorStore().snapshot().selection);
        EXPECT_GT(app().codePeekStore().loadRevision(), peekRevision) << "code peek cleared too";
    }

    // A selected shared element stays across the navigation.
    app().handleBridgeMessage(pageTree());
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-1", "s1"));
    runPendingEvents();
    app().handleBridgeMessage(treeWith({header}));
    runPendingEvents();
    EXPECT_EQ(selection.selectedDomId(), "dom-1");
}

// When the DOM ids change, the successor is found by its place among the elements with the same
// oid. The paragraphs were dom-2, dom-4 and dom-6 with the second selected; in the new tree they
// are dom-b, dom-d and dom-f, so the second, dom-d, takes over. This holds just for the same page
// address and the same tag and component.
TEST_F(AppStateEditingTest, ASelectedElementTheSamePageRendersAgainUnderANewIdStaysSelected)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    auto canvas = std::make_shared<FakeCanvasScriptEvaluator>();
    // There is no web view, so the evaluator stands in for the page. It records the scripts sent,
    // which is how the test sees what the page was asked to do.
    app().setCanvasWebView(nullptr, canvas);
    auto& selection = app().selectionStore();
    // `tag` and `component`: what the card's first child at the paragraph's
    // source position renders.
    const auto card = [](std::string domId, std::string paragraphId, std::string tag = "p",
                          std::optional<std::string> component = std::nullopt) {
        return DomTreeNode {.domId = std::move(domId), .oid = "c1", .tag = "article", .file = "src/app/page.tsx",
                            .line = 6, .col = 7,
                            .children = {DomTreeNode {.domId = std::move(paragraphId), .oid = "p1",
                                                      .tag = std::move(tag), .component = std::move(component),
                                                      .file = "src/app/page.tsx", .line = 7, .col = 9}}};
    };
    // Three cards of one source element; the second card's paragraph is selected.
    const auto page = [&](std::string url, std::vector<DomTreeNode> cards) {
        BridgeMessage message;
        message.type = "domTree";
        message.pageURL = std::move(url);
        message.tree = std::move(cards);
        return message;
    };
    const std::string here = "http://localhost:3000/cards";
    // An ASSERT inside a lambda leaves just the lambda, not the test. It also requires the lambda
    // to return void, as this one does.
    const auto selectSecond = [&] {
        app().handleBridgeMessage(page(here, {card("dom-1", "dom-2"), card("dom-3", "dom-4"), card("dom-5", "dom-6")}));
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-4", "p1"));
        runPendingEvents();
        ASSERT_EQ(selection.selectedDomId(), "dom-4");
    };

    // A hot update remounts every card: the selection moves to the second
    // card's new paragraph, and the page is asked to select it.
    selectSecond();
    // Drops the scripts sent for the first selection, so what is found below was sent because of
    // the remount.
    canvas->clearEvaluations();
    app().handleBridgeMessage(page(here, {card("dom-a", "dom-b"), card("dom-c", "dom-d"), card("dom-e", "dom-f")}));
    runPendingEvents();
    EXPECT_EQ(selection.selectedDomId(), "dom-d");
    EXPECT_EQ(selection.selectedOid(), "p1");
    ASSERT_TRUE(selection.selectedElement());
    EXPECT_EQ(selection.selectedElement()->domId, "dom-d");
    EXPECT_EQ(selection.selectedElement()->file, "src/app/page.tsx");
    const auto scripts = canvas->scripts();
    // Searches the list instead of comparing all of it, because other scripts may be sent along
    // with this one.
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), CanvasCommand::selectElement("dom-d").script()), scripts.end())
        << "the page draws the selection again";

    // Each row breaks one condition for carrying the selection over. With a single card there is
    // no second paragraph to move to, and falling back to the first would select an element the
    // user did not choose.
    const struct {
        const char* name;
        BridgeMessage tree;
    } cleared[] = {
        {"another page holding the same source element", page("http://localhost:3000/other", {card("dom-a", "dom-b"),
                                                          card("dom-c", "dom-d"), card("dom-e", "dom-f")})},
        {"the same page with fewer cards than the selected place",
         page(here, {card("dom-a", "dom-b")})},
        // An undo or redo gives a source position (an oid) to another
        // element: what stands at the selected place now is not its successor.
        {"another tag at the selected place",
         page(here, {card("dom-a", "dom-b", "h2"), card("dom-c", "dom-d", "h2"), card("dom-e", "dom-f", "h2")})},
        {"another component at the selected place",
         page(here, {card("dom-a", "dom-b", "p", "Lead"), card("dom-c", "dom-d", "p", "Lead"),
                     card("dom-e", "dom-f", "p", "Lead")})},
        {"a report without its page address", [&] {
             // The message is built in full and then loses its address. Without one there is no
             // telling whether this is still the same page, and the selection is cleared although
             // the cards match.
             auto message = page(here, {card("dom-a", "dom-b"), card("dom-c", "dom-d"), card("dom-e", "dom-f")});
             message.pageURL.reset();
             return message;
         }()},
    };
    for (const auto& c : cleared) {
        SCOPED_TRACE(c.name);
        selectSecond();
        app().handleBridgeMessage(c.tree);
        runPendingEvents();
        EXPECT_FALSE(selection.selectedDomId());
    }

    // The page may also keep the selected element, under both its ids, and
    // render another source element into it (icons of one library share one
    // `svg`): that is not the selected element either, and the page drops
    // its box around it.
    const std::string deselect = CanvasCommand::deselect().script();
    // Here dom-4 and p1 both stay and the component alone changes, so a check of the two ids would
    // keep the selection. The second row goes from no component to one, which has to count as a
    // change too.
    const struct {
        const char* name;
        std::optional<std::string> before, after; // the selected place's component
    } rewritten[] = {
        {"one icon in place of another", "MessageSquareText", "FolderKanban"},
        {"a component in place of a plain element", std::nullopt, "Lead"},
    };
    for (const auto& c : rewritten) {
        SCOPED_TRACE(c.name);
        const auto cards = [&](const std::optional<std::string>& component) {
            return page(here, {card("dom-1", "dom-2"), card("dom-3", "dom-4", "p", component), card("dom-5", "dom-6")});
        };
        app().handleBridgeMessage(cards(c.before));
        app().handleBridgeMessage(elementMessage("elementSelected", "dom-4", "p1"));
        runPendingEvents();
        ASSERT_EQ(selection.selectedDomId(), "dom-4");
        // Cleared after the selection is made, so a deselect script found below can only be the
        // answer to the second tree.
        canvas->clearEvaluations();
        app().handleBridgeMessage(cards(c.after));
        runPendingEvents();
        EXPECT_FALSE(selection.selectedDomId());
        EXPECT_FALSE(selection.inspectorStore().snapshot().selection);
        const auto sent = canvas->scripts();
        EXPECT_NE(std::find(sent.begin(), sent.end(), deselect), sent.end()) << "the page keeps its selection box";
    }
    // The same element drawn again under its ids stays selected.
    selectSecond();
    // Same ids, same address and same content. This guards the rules above against being too
    // strict, since pages report their tree again without anything having changed.
    app().handleBridgeMessage(page(here, {card("dom-1", "dom-2"), card("dom-3", "dom-4"), card("dom-5", "dom-6")}));
    runPendingEvents();
    EXPECT_EQ(selection.selectedDomId(), "dom-4");
}

// An icon swap remounts the icon as another component at the same place:
// the new icon is the selected one, whether the page shows it before the
// engine answers the swap or after.
TEST_F(AppStateEditingTest, ASwappedIconStaysSelected)
{
    // The remount test clears the selection when the component at its place changes. A swap made
    // by the app itself is the exception: it expects just that change, and the new icon must
    // inherit the selection.
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    engine->iconEditTargetReplies.answer(IconEditTarget {.kind = IconEditTargetKind::supportedImport,
        .editable = true, .provider = IconProvider::lucideReact, .currentIconName = "FolderKanban",
        .localName = "FolderKanban"});
    auto canvas = std::make_shared<FakeCanvasScriptEvaluator>();
    app().setCanvasWebView(nullptr, canvas);
    auto& selection = app().selectionStore();
    const std::string here = "http://localhost:3000/";
    const auto page = [&](std::string iconId, std::string component) {
        BridgeMessage message;
        message.type = "domTree";
        message.pageURL = here;
        message.tree = std::vector<DomTreeNode> {DomTreeNode {.domId = "dom-1", .oid = "c1", .tag = "article",
            .file = "src/app/page.tsx", .line = 6, .col = 7,
            .children = {DomTreeNode {.domId = std::move(iconId), .oid = "i1", .tag = "svg",
                .component = std::move(component), .file = "src/app/page.tsx", .line = 7, .col = 9}}}};
        return message;
    };
    // The second round repeats the first with the two answers crossed, so the expected change has
    // to be remembered both while the swap is waiting and after the engine has confirmed it.
    for (const bool pageFirst : {true, false}) {
        SCOPED_TRACE(pageFirst ? "the page's update before the engine's answer" : "the engine's answer first");
        // Without this, the second round's wait for a `swapIcon` call would be satisfied at once
        // by the call left from the first.
        engine->clearCalls();
        app().handleBridgeMessage(page("dom-2", "FolderKanban"));
        auto selected = elementMessage("elementSelected", "dom-2", "i1");
        selected.tagName = "svg";
        app().handleBridgeMessage(selected);
        // The icon's edit target arrives after the selection itself, so the swap waits until the
        // inspector holds it.
        runUntil([&] { return selection.inspectorStore().snapshot().iconEditTarget.has_value(); }, clock);
        ASSERT_EQ(selection.selectedDomId(), "dom-2");

        // Holding the reply lets the test choose which comes first, the page's new tree or the
        // engine's answer. saveNow then sends the swap without waiting for the auto-save delay.
        auto held = engine->swapIconReplies.holdNext();
        app().swapSelectedIcon("MessageSquareText");
        app().saveNow();
        runUntil([&] { return !engine->callsTo("swapIcon").empty(); }, clock);
        if (pageFirst) {
            app().handleBridgeMessage(page("dom-3", "MessageSquareText"));
            runPendingEvents();
            held.resolve(EditResult {.ok = true});
            runUntil([&] { return queued() == 0; }, clock);
        } else {
            held.resolve(EditResult {.ok = true});
            runUntil([&] { return queued() == 0; }, clock);
            app().handleBridgeMessage(page("dom-3", "MessageSquareText"));
        }
        runPendingEvents();
        EXPECT_EQ(selection.selectedDomId(), "dom-3");
        EXPECT_EQ(selection.selectedOid(), "i1");
        // Back to the first icon for the next round.
        engine->iconEditTargetReplies.answer(IconEditTarget {.kind = IconEditTargetKind::supportedImport,
            .editable = true, .provider = IconProvider::lucideReact, .currentIconName = "FolderKanban",
            .localName = "FolderKanban"});
        // The next round begins with a tree in which the icon is dom-2 again. Clearing first keeps
        // that tree from being judged against the selection of this round.
        selection.clearSelection();
    }
}

// Tries one class edit against four states of the selection. A refusal queues nothing and shows a
// banner with the engine's reason, or a general one if it gave none; the accepted edit is queued
// without a banner.
TEST_F(AppStateEditingTest, ClassEditsAreRefusedWithABannerUnlessTheTargetIsEditable)
{
    const std::string defaultMessage = "This selection does not support source-backed class editing here yet.";
    struct Case {
        const char* name;
        std::optional<ClassEditTarget> target; // none: nothing selected
        std::optional<std::string> message;    // none: accepted
    };
    const std::vector<Case> cases {
        {"nothing selected", std::nullopt, defaultMessage},
        {"not editable, no reason", ClassEditTarget {.editable = false}, defaultMessage},
        {"not editable, reason", ClassEditTarget {.editable = false, .reason = "Built by a helper."},
         "Built by a helper."},
        {"editable", ClassEditTarget {.editable = true}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row an app of its own, so neither a queued edit nor a banner is carried over.
        // The events run next so that work left behind by the old app is done before the new one
        // is used.
        appState.reset();
        runPendingEvents();
        if (c.target) {
            engine->classEditTargetReplies.answer(*c.target);
            selectParagraph();
        }
        app().applyInspectorEdit("text-sm font-bold");
        const auto& feedback = app().windowUIStore().operationFeedback();
        if (!c.message) {
            EXPECT_FALSE(feedback);
            ASSERT_EQ(queued(), 1u);
            const auto* edit = app().editingStore().actionQueue().pending().front().getIf<EditAction::ClassEdit>();
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->elementOid, "p1");
            EXPECT_EQ(edit->oldClassName, "text-sm");
            EXPECT_EQ(edit->newClassName, "text-sm font-bold");
            continue;
        }
        EXPECT_EQ(queued(), 0u);
        ASSERT_TRUE(feedback);
        EXPECT_EQ(feedback->title, "Class Editing Isn't Available Here");
        EXPECT_EQ(feedback->message, *c.message);
        EXPECT_EQ(feedback->tone, OperationFeedback::Tone::warning);
        // With nothing selected there is no source position, so the banner has no file to offer.
        if (!c.target) {
            EXPECT_FALSE(feedback->action);
            continue;
        }
        ASSERT_TRUE(feedback->action);
        EXPECT_EQ(feedback->action->title, "Open in Editor");
        // The action's kind is a variant that can also hold a link. get_if gives a null pointer
        // for another alternative, and the ASSERT catches that before the file and line are read.
        const auto* open = std::get_if<OperationFeedback::Action::OpenFile>(&feedback->action->kind);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->file, "src/app/page.tsx");
        EXPECT_EQ(open->line, 7);
    }
}

// The project is closed twice with the same unsaved edit. The first close is refused and keeps
// both project and edit; the second has an agreeing answer waiting, so it discards the edit and
// goes through.
TEST_F(AppStateEditingTest, ClosingWithEditsTheDeadEngineCannotSaveAsksBeforeDiscarding)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true});
    // Makes every save in this test fail, not just the next one, so that the second close meets
    // the same failure as the first.
    engine->applyEditReplies.fail(EngineError::apiError("engine gone"));
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    selectParagraph();
    app().applyInspectorEdit("font-bold");
    ASSERT_EQ(queued(), 1u);

    // No engine process runs, so a failed save cannot be retried: ask.
    auto refused = app().closeProject(true);
    EXPECT_FALSE(runUntilComplete(std::move(refused), clock));
    ASSERT_EQ(dialogs->confirmations.size(), 1u);
    EXPECT_EQ(dialogs->confirmations[0].title, "Discard 1 unsaved edit?");
    EXPECT_EQ(dialogs->confirmations[0].confirmLabel, "Discard");
    EXPECT_TRUE(session().projectDir());

    // The failed save's error is shown once, through the dialogs.
    ASSERT_TRUE(app().editingStore().editError());
    // Copied before it is shown, because showing it clears the store's own error, as the last
    // check of this block confirms.
    const auto error = *app().editingStore().editError();
    app().presentPendingEditErrorIfNeeded();
    runPendingEvents();
    EXPECT_EQ(dialogs->presentedErrors, std::vector<std::string> {error});
    EXPECT_FALSE(app().editingStore().editError());

    // The answer has to be waiting before the close begins, because the dialog takes it from this
    // list when it asks.
    dialogs->confirmAnswers.push_back(true);
    auto accepted = app().closeProject(true);
    EXPECT_TRUE(runUntilComplete(std::move(accepted), clock));
    EXPECT_FALSE(session().projectDir());
    EXPECT_EQ(queued(), 0u);
}

// The engine stops while it saves an edit: the app reports the save as failed
// and offers Restart Engine. The restarted engine's page shows the files
// without that edit, so it is dropped at the restart (and said so), and the
// next edit, of any element, is the only change written.
TEST_F(AppStateEditingTest, AnEditWhoseSaveTheEngineDiedInIsDroppedAtTheRestartAndNeverWrittenLater)
{
    // A stand-in Node.js whose "engine" publishes its port and waits.
    const auto node = temp.filePath("node/bin/node");
    // The third argument is taken as the project folder, and the port file is made inside it. It
    // is written under a name with the process id and then moved into place, so a reader finds a
    // complete file or none. `exec` replaces the shell with `sleep`, so the process the app
    // started is the very one that it later has to stop.
    writeScript(node, "#!/bin/sh\n[ \"$1\" = --version ] && { echo v22.0.0; exit 0; }\n"
                      "mkdir -p \"$3/.plivar/engine\"; echo 4321 > \"$3/.plivar/engine/engine.port.$$\"\n"
                      "mv \"$3/.plivar/engine/engine.port.$$\" \"$3/.plivar/engine/engine.port\"\n"
                      "exec sleep 600\n");
    environment = Environment {{"PLIVAR_NODE_PATH", node}, {"PATH", temp.filePath("empty")},
                               {"HOME", temp.filePath("home")}, {"PLIVAR_SYSTEM_TOOL_FOLDERS", ""}};
    const auto project = temp.filePath("site");
    std::filesystem::create_directories(project + "/src/app");
    writeFileAtomically(project + "/package.json", R"({"dependencies":{"next":"16.0.0"}})");

    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true, .value = "text-sm"});
    engine->applyEditReplies.answer(EditResult {.ok = true});
    // Set after the general answer: the first save fails with a lost connection and later ones
    // succeed. An edit wrongly kept in the queue would therefore be written by the next save and
    // show up below.
    engine->applyEditReplies.failNext(
        GioError(G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "Connection terminated unexpectedly"));
    session().prepareForProjectOpen(project);
    selectParagraph();
    app().applyInspectorEdit("text-sm font-bold");
    // Moves the clock on by just the auto-save delay, so the save starts by itself as it would
    // while the user pauses.
    clock.advance(EditingStore::autoSaveDelay);
    runUntil([&] { return app().editingStore().failedEdit().has_value(); }, clock);
    EXPECT_EQ(app().editingStore().editError(), "Auto-save failed: Connection terminated unexpectedly");
    // A failed edit stays in the queue. It is the restart that drops it, not the failure.
    ASSERT_EQ(queued(), 1u);

    app().restartEngine();
    ASSERT_TRUE(testing_support::driveEngineStartOnManualClock(clock, app().engineProcess(), project,
                                                               [&] { return !app().isRestartingEngine(); }));
    runPendingEvents();
    EXPECT_EQ(queued(), 0u) << "the failed edit was kept for a later save";
    EXPECT_FALSE(app().editingStore().sessionHistory().hasPendingEntries());
    const auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Unsaved Edit Dropped");
    EXPECT_EQ(feedback->message,
              "1 edit that the stopped engine did not save was dropped. The preview shows the files as they are.");

    // Forgets the failed save, so the list collected below starts after the restart.
    engine->clearCalls();
    selectParagraph();
    app().applyInspectorEdit("text-sm italic");
    clock.advance(EditingStore::autoSaveDelay);
    runUntil([&] { return queued() == 0; }, clock);
    std::vector<std::string> written;
    // The second recorded argument, at index 1, is the new class text. Collecting it from every
    // call shows both that the new edit was written and that `font-bold` was not.
    for (const auto& call : engine->callsTo("applyEdit"))
        written.push_back(call.arguments.at(1));
    EXPECT_EQ(written, std::vector<std::string> {"text-sm italic"});
    app().engineProcess().stop();
}

// A class edit of the paragraph that the engine refuses with `refusal`, run
// until the store holds it as failed; the banner then shown.
class AppStateRefusedEditTest : public AppStateEditingTest {
protected:
    // Takes the edit from selection through auto-save to refusal. The fake keeps refusing, so a
    // close that tries the save again fails as well. The banner is returned by value and can still
    // be used, action included, after the store has moved on to another.
    std::optional<OperationFeedback> refuseEdit(EngineError refusal)
    {
        engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true, .value = "text-sm"});
        engine->applyEditReplies.fail(std::move(refusal));
        session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
        selectParagraph();
        app().applyInspectorEdit("text-sm font-bold");
        clock.advance(EditingStore::autoSaveDelay);
        runUntil([&] { return app().editingStore().failedEdit().has_value(); }, clock);
        return app().windowUIStore().operationFeedback();
    }
};

// The app keeps the engine's own wording and adds what the user can do about it. The title differs
// from an ordinary refusal's, while the button is the same Discard Edit.
TEST_F(AppStateRefusedEditTest, AnEditRefusedBecauseAnotherProgramSavedTheFileSaysSo)
{
    const std::string refusal = "app/page.tsx changed outside Plivar while this edit was being saved, and the edit "
                                "no longer applies to the new content; no file was changed.";
    auto feedback = refuseEdit(EngineError::filesChangedOutside(refusal, {"app/page.tsx"}));
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Files Changed Outside Plivar");
    EXPECT_EQ(feedback->message,
        refusal + " Discard the edit to see their new content; later edits wait until it is discarded.");
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Discard Edit");
}

// A refused edit fails again however often it is saved, so there must be another way out. The test
// goes through both: the question asked at a close, here answered with no, and the banner's
// button, after which the close has nothing left to ask.
TEST_F(AppStateRefusedEditTest, ARefusedEditCanBeDiscardedFromItsBannerAndNeverTrapsAClose)
{
    // The refusal's banner carries the way out.
    auto feedback = refuseEdit(EngineError::apiError("The element moved; reload the page."));
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Edit Not Saved");
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Discard Edit");

    // A close asks instead of refusing; keeping the edit keeps the project.
    dialogs->confirmAnswers.push_back(false);
    EXPECT_FALSE(runUntilComplete(app().closeProject(true), clock));
    ASSERT_EQ(dialogs->confirmations.size(), 1u);
    EXPECT_EQ(dialogs->confirmations[0].title, "Discard 1 unsaved edit?");
    EXPECT_EQ(dialogs->confirmations[0].message,
              "Auto-save failed: The element moved; reload the page. Closing discards them.");
    EXPECT_EQ(dialogs->confirmations[0].confirmLabel, "Discard");
    EXPECT_TRUE(session().projectDir());

    // "Discard Edit" drops it: the queue empties, the banner goes, and a
    // close no longer has anything to ask.
    app().performOperationFeedbackAction(*feedback->action);
    runUntil([&] { return queued() == 0; }, clock);
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    EXPECT_TRUE(runUntilComplete(app().closeProject(true), clock));
    // Still the one question from the first close, which shows that the second went through
    // without asking.
    EXPECT_EQ(dialogs->confirmations.size(), 1u);
    EXPECT_FALSE(session().projectDir());
}

// The engine neither saves nor refuses, so the close cannot finish by itself. The notice about
// waiting offers a discard; choosing it must let the close go through without a second question in
// a dialog.
TEST_F(AppStateEditingTest, AnEngineThatDoesNotAnswerIsSaidAndCanBeLeftWithoutItsEdits)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true, .value = "text-sm"});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    selectParagraph();
    auto held = engine->applyEditReplies.holdNext();
    app().applyInspectorEdit("text-sm font-bold");

    auto closing = app().closeProject(true);
    TaskHandle closeTask;
    bool closed = false;
    // The wrapper runs the close in the background so that the test can deal with the notice
    // meanwhile. The task and the flag are passed as parameters and not captured: a coroutine
    // keeps its parameters, but the lambda object with its captures is gone at the end of this
    // statement.
    closeTask.start([](Task<bool> closing, bool& closed) -> Task<void> { closed = co_await std::move(closing); }(
        std::move(closing), closed));
    // A failed ASSERT inside the helper leaves just the helper. This wrapper makes it end the test
    // too, which would otherwise wait for a close that nobody has released.
    ASSERT_NO_FATAL_FAILURE(discardAtTheEngineWaitNotice());
    runUntil([&] { return !closeTask.isRunning(); }, clock);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(dialogs->confirmations.empty()) << "Discard was the answer";
    EXPECT_FALSE(session().projectDir());
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    // Answers the held save after the project has closed, to show that a late reply can arrive
    // without a session to go to.
    held.resolve(EditResult {});
    runPendingEvents();
}

// The same wait, begun by a save and not by a close. Discarding must empty the queue and the
// session history but leave the project open, and the engine's late answer must not bring the edit
// back.
TEST_F(AppStateEditingTest, AManualSaveWaitingOnTheEngineCanDiscardTheEditsAndKeepsTheProject)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true, .value = "text-sm"});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    selectParagraph();
    auto held = engine->applyEditReplies.holdNext();
    app().applyInspectorEdit("text-sm font-bold");
    app().saveNow();
    ASSERT_NO_FATAL_FAILURE(discardAtTheEngineWaitNotice());
    runUntil([&] { return queued() == 0; }, clock);
    runPendingEvents();
    EXPECT_FALSE(app().windowUIStore().operationFeedback());
    EXPECT_TRUE(app().editingStore().sessionHistory().entries().empty());
    EXPECT_TRUE(session().projectDir()) << "a save is no close";
    EXPECT_TRUE(dialogs->confirmations.empty());
    held.resolve(EditResult {});
    runPendingEvents();
    EXPECT_EQ(queued(), 0u);
}

// At shutdown nobody may be there to answer a dialog, so the wait for the engine has to end by
// itself. The save is held for good here, so the call returns exactly at its limit of 3000 ms and
// without a question.
TEST_F(AppStateEditingTest, TerminationSavesWithinItsLimitAndNeverAsks)
{
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true, .value = "text-sm"});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    selectParagraph();
    auto held = engine->applyEditReplies.holdNext();
    app().applyInspectorEdit("text-sm font-bold");
    const auto before = clock.now();
    runUntilComplete(app().saveBeforeTermination(std::chrono::milliseconds(3000)), clock);
    EXPECT_EQ(clock.now() - before, std::chrono::milliseconds(3000));
    EXPECT_TRUE(dialogs->confirmations.empty());
    held.resolve(EditResult {});
    runPendingEvents();
}

// Follows a lost connection from its announcement through the waiting state to a restart that
// fails. The session stays open the whole time, while selections and edits are turned away, since
// there is no engine to look them up or save them.
TEST_F(AppStateEditingTest, ALostEngineIsSaidRefusesEditsAndARestartThatFailsSaysWhy)
{
    // A Node.js that passes the version check and then fails to run the engine.
    const auto node = temp.filePath("node");
    writeFileAtomically(node, "#!/bin/sh\n[ \"$1\" = --version ] && { echo v22.0.0; exit 0; }\nexit 1\n");
    std::filesystem::permissions(node, std::filesystem::perms::owner_all);
    environment = Environment {{"PLIVAR_NODE_PATH", node}};
    engine->classEditTargetReplies.answer(ClassEditTarget {.editable = true, .value = "text-sm"});
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    selectParagraph();
    ASSERT_TRUE(app().selectionStore().selectedDomId());

    app().engineClient().connectionGaveUp.emit(24242);
    runPendingEvents();
    EXPECT_TRUE(session().isEngineConnectionLost());
    auto feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Lost connection to the project engine.");
    ASSERT_TRUE(feedback->action);
    EXPECT_EQ(feedback->action->title, "Restart Engine");
    EXPECT_FALSE(app().selectionStore().selectedDomId()) << "no selection shows lookups failing";
    EXPECT_TRUE(session().projectDir()) << "the session stays";

    // Selections and edits wait for the engine; the banner says so again.
    app().windowUIStore().dismissOperationFeedback();
    app().handleBridgeMessage(elementMessage("elementSelected", "dom-2", "p1"));
    runPendingEvents();
    EXPECT_FALSE(app().selectionStore().selectedDomId());
    EXPECT_EQ(app().windowUIStore().operationFeedback()->title, "Lost connection to the project engine.");
    app().applyInspectorEdit("font-bold");
    // The edit is refused outright and not queued for later, so nothing waits to be saved when the
    // engine returns.
    EXPECT_EQ(queued(), 0u);

    // A restart whose engine cannot start says why and offers it again.
    app().performOperationFeedbackAction(*feedback->action);
    runUntil([&] { return !app().isRestartingEngine(); }, clock);
    feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->title, "Lost connection to the project engine.");
    // Compares just the start of the message, because the reason after it comes from the failed
    // launch.
    EXPECT_EQ(feedback->message.rfind("The engine could not be restarted: ", 0), 0u) << feedback->message;
    EXPECT_TRUE(session().isEngineConnectionLost());
}

// The engine's process ending is reported by another signal than a lost connection, but it has to
// lead to the same state: the editor stays, and edits wait for a restart.
TEST_F(AppStateEditingTest, AnEngineThatEndsInTheEditorLeavesTheSessionWithARestart)
{
    session().prepareForProjectOpen(PLIVAR_FIXTURE_WORKSPACE);
    // Makes sure that startup is over. During startup the same report could belong on the error
    // screen, and the check below would not mean what it says.
    ASSERT_FALSE(session().phase());
    app().engineProcess().unexpectedExitReported.emit("Engine was terminated by signal 9 (SIGKILL). Recent logs:\nx");
    runPendingEvents();
    EXPECT_FALSE(session().startupError()) << "the editor stays";
    EXPECT_TRUE(session().isEngineConnectionLost());
    const auto& feedback = app().windowUIStore().operationFeedback();
    ASSERT_TRUE(feedback);
    // The report's last part, the recent logs after the signal name, is left out of the banner,
    // and a sentence about paused edits takes its place.
    EXPECT_EQ(feedback->message, "The project engine stopped unexpectedly. Engine was terminated by signal 9 "
                                 "(SIGKILL). Edits are paused until it runs again.");
}

// An index update that carries a trace id starts a latency trace and sets up the fallback for a
// tree that does not arrive. An update without an id is handled too, but has nothing to measure.
TEST_F(AppStateEditingTest, ATracedIndexUpdateAsksForTheTreeAndArmsTheFallback)
{
    // Called for its effect alone: the app has to exist before the signal is emitted, because a
    // signal reaches just the listeners connected at that moment.
    app();
    engine->indexUpdatedSignal.emit(IndexUpdatedEvent {.file = "src/app/page.tsx", .traceId = "trace-1"});
    runPendingEvents();
    EXPECT_TRUE(app().editingStore().moveLatencyStore().hasTrace("trace-1"));
    EXPECT_TRUE(app().editingStore().hasTracedDomTreeFallback("trace-1"));

    engine->indexUpdatedSignal.emit(IndexUpdatedEvent {.file = "src/app/page.tsx"});
    runPendingEvents();
    EXPECT_FALSE(app().editingStore().moveLatencyStore().hasTrace(""));
}

} // namespace
} // namespace plivar
