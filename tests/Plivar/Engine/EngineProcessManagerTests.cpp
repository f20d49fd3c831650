/*
 * Drives an engine process from launch through its port file to its end, and checks what the
 * manager reports at each stage: state, signals, the notice and the JSON log. A fixture test calls
 * makeManager with a script body, then beginStart or startUntilPort; the start runs as a coroutine
 * whose result lands in a shared StartOutcome. Child processes run in real time while the
 * manager's waits follow the manual clock, so tests wait for a visible sign from the script, move
 * the clock, then let queued events run before they look. The last tests check path lookup and
 * port parsing without any process.
 */
#include "Plivar/Engine/EngineProcessManager.hpp"

#include "Fakes/FakeEngineProcess.hpp"
#include "Plivar/Models/StartupError.hpp"
#include "ProcessTestSupport.hpp"
#include "Support/Paths.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <thread>

using namespace std::chrono_literals;

namespace plivar {
namespace {

using processtest::eventually;
using processtest::isDeadOrZombie;
using processtest::pumpUntil;
using processtest::readFile;
using processtest::writeShellScript;
using testing::ElementsAre;
using testing::HasSubstr;

// Shared by startInto, which fills it, and the test, which polls done. Once done is true exactly
// one of port and error is set; a start that was stopped midway counts as an error too.
struct StartOutcome {
    bool done = false;
    std::optional<int> port;
    std::exception_ptr error;

    // An exception_ptr cannot be read directly, so it is rethrown to reach what(). The result is
    // empty when no error is stored.
    std::string errorMessage() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            return caught.what();
        }
        return {};
    }
};

// Turns a failed start into data the test can inspect instead of an exception leaving the task.
// The strings and the shared outcome are taken by value because the coroutine frame outlives the
// caller's expression; the manager is a reference and has to outlive the start.
Task<void> startInto(EngineProcessManager& manager, std::string projectDir, std::string nodePath,
                     EngineProcessManager::OutputHandler onOutput, std::shared_ptr<StartOutcome> outcome)
{
    auto starting = manager.start(std::move(projectDir), std::move(nodePath), std::move(onOutput));
    try {
        outcome->port = co_await starting;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set after either branch, so a test that sees done can read port or error straight away.
    outcome->done = true;
}

struct LogEvent {
    std::string category;
    nlohmann::json metadata;
};

// The fake engine is a shell script run by a fake `node`, so every test sees
// the real command line, working directory and environment. Time is manual:
// the port wait, the stop grace period and the stale-engine wait move only
// when a test says so.
class EngineProcessManagerTest : public testing::Test {
protected:
    // The manager runs `node script start project`; this node replaces itself with /bin/sh on the
    // same arguments. In an engine body $0 is therefore the script, $1 the command and $2 the
    // project directory. Because exec keeps the process id, $$ in the body is also the pid the
    // manager launched.
    EngineProcessManagerTest()
    {
        std::filesystem::create_directories(project());
        writeShellScript(nodePath(), "exec /bin/sh \"$@\"\n");
    }

    // Destroys the manager while the clock, the logger and the vectors its handlers write to are
    // alive, then runs what it left queued.
    void TearDown() override
    {
        manager.reset();
        runPendingEvents();
    }

    std::string project() const { return tree.filePath("project"); }
    std::string nodePath() const { return tree.filePath("node/bin/node"); }
    std::string engineScript() const { return tree.filePath("engine/dist/cli/index.js"); }

    // Has to come before beginStart, which dereferences manager. The body is written to the one
    // script path, and a second call would replace both script and manager.
    EngineProcessManager& makeManager(const std::string& engineBody, Environment extra = {})
    {
        writeShellScript(engineScript(), engineBody);
        Environment environment {{"PATH", "/usr/bin:/bin"}, {"PLIVAR_ENGINE_PATH", engineScript()}};
        // merge keeps keys that are already there, so extra can add variables but cannot change
        // PATH or PLIVAR_ENGINE_PATH.
        environment.merge(extra);
        manager = std::make_unique<EngineProcessManager>(logger, environment);
        manager->changed.connect([this] { ++changeCount; });
        manager->unexpectedExitReported.connect([this](const std::string& notice) { notices.push_back(notice); });
        return *manager;
    }

    // Returns without waiting for the start. The test holds one reference to the outcome and the
    // coroutine another, so it can be polled while the start is pending.
    std::shared_ptr<StartOutcome> beginStart()
    {
        auto outcome = std::make_shared<StartOutcome>();
        startTask.start(startInto(*manager, project(), nodePath(),
                                  [this](const std::string& line) { output.push_back(line); }, outcome));
        return outcome;
    }

    // Starts an engine that writes its port file, moving manual time on
    // until the port wait has read it.
    int startUntilPort()
    {
        // Only the new engine's file may end the wait below (the start's own
        // cleanup deletes an old one too, but later).
        std::filesystem::remove(portFile());
        auto outcome = beginStart();
        EXPECT_TRUE(testing_support::driveEngineStartOnManualClock(clock, *manager, project(),
                                                                   [&] { return outcome->done; }));
        EXPECT_FALSE(outcome->error) << outcome->errorMessage();
        // 0 means the start gave no port. It cannot be mistaken for a real one, since parsePort
        // accepts nothing below 1.
        return outcome->port.value_or(0);
    }

    std::string portFile() const { return project() + "/.plivar/engine/engine.port"; }

    // Reads the whole log afresh on every call, so it shows what has been written so far. A
    // missing file gives no events; a line that is not JSON, or lacks either key, throws and fails
    // the test.
    std::vector<LogEvent> logEvents() const
    {
        std::vector<LogEvent> events;
        std::istringstream lines(readFile(tree.filePath("log.jsonl")).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            const auto event = nlohmann::json::parse(line);
            events.push_back({event.at("category"), event.at("metadata")});
        }
        return events;
    }

    std::vector<std::string> logCategories() const
    {
        std::vector<std::string> categories;
        for (const auto& event : logEvents())
            categories.push_back(event.category);
        return categories;
    }

    // Later matches overwrite earlier ones, so the newest event wins. Tests also compare the
    // result with nullopt to show that an event was not logged.
    std::optional<LogEvent> lastEvent(const std::string& category) const
    {
        std::optional<LogEvent> found;
        for (auto& event : logEvents()) {
            if (event.category == category)
                found = event;
        }
        return found;
    }

    std::string logLines(const std::string& prefix, int first, int last) const
    {
        std::string joined;
        for (int index = first; index <= last; ++index)
            joined += (joined.empty() ? "" : "\n") + prefix + std::to_string(index);
        return joined;
    }

    // Declaration order matters here: the logger's path needs tree, and useManualClock refers to
    // clock. Members are destroyed in reverse, so the manager would go before the logger it was
    // given.
    TempDirectory tree;
    ManualClock clock;
    ScopedClock useManualClock {clock};
    ChaosDiagnosticsLogger logger {Environment {{"PLIVAR_UI_TEST_APP_LOG", tree.filePath("log.jsonl")}}};
    std::unique_ptr<EngineProcessManager> manager;
    TaskHandle startTask;
    std::vector<std::string> output;
    std::vector<std::string> notices;
    // Counts the changed signal from construction on. Tests set it to 0 after the start when they
    // want the effect of a later event alone.
    int changeCount = 0;
};

// Shell text placed in front of or between other commands, so that a body can publish its port and
// carry on. A body that should stay up has to follow it with something that blocks, such as a
// sleep.
const std::string writePort = testing_support::publishEnginePortCommand("4321");

TEST_F(EngineProcessManagerTest, LaunchesNodeWithTheScriptInTheProjectAndAPrivateFreeEnvironment)
{
    // `${NAME-unset}` prints "unset" only if the variable does not exist; one passed on as an
    // empty string would print nothing and fail the comparison. The three PLIVAR_ values are set
    // here to prove that the first two are dropped and the inherited engine secret is replaced.
    makeManager(std::string("echo \"args:$0|$1|$2\"; echo \"cwd:$(pwd)\"; echo \"path:$PATH\"\n"
                            "echo \"secret:${PLIVAR_AUTOMATION_AUTH_PASSWORD-unset}|${PLIVAR_UI_TEST_BRIDGE_RESPONSE-unset}|$KEPT\"\n"
                            "echo \"engine secret:$PLIVAR_ENGINE_SECRET\"\n")
                    + writePort + "exec sleep 600\n",
                {{"PLIVAR_AUTOMATION_AUTH_PASSWORD", "hunter2"},
                 {"PLIVAR_UI_TEST_BRIDGE_RESPONSE", "/tmp/response"},
                 {"PLIVAR_ENGINE_SECRET", "inherited"},
                 {"KEPT", "kept"}});
    EXPECT_EQ(startUntilPort(), 4321);
    // Output comes through pipes and the port through a file, so the start can finish before the
    // five lines have been read.
    runUntil([&] { return output.size() >= 5; });
    // A fresh secret per start, handed over in the environment only.
    const std::string secret = manager->secret();
    EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}"))) << secret;
    // The directory of the chosen node is put in front of PATH, so programs the engine starts find
    // that node first.
    EXPECT_THAT(output, ElementsAre("args:" + engineScript() + "|start|" + project(), "cwd:" + project(),
                                    "path:" + tree.filePath("node/bin") + ":/usr/bin:/bin", "secret:unset|unset|kept",
                                    "engine secret:" + secret));
    EXPECT_EQ(readFile(tree.filePath("log.jsonl")).value_or("").find(secret), std::string::npos) << "never logged";
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), 4321);
    EXPECT_THAT(logCategories(), ElementsAre("engine.start.requested", "engine.start.launched", "engine.start.port-ready"));
    // The whole object is compared, so a field added to this event fails here until the test lists
    // it.
    EXPECT_EQ(lastEvent("engine.start.requested")->metadata,
              (nlohmann::json {{"projectDir", project()},
                               {"nodePath", nodePath()},
                               {"engineScript", engineScript()},
                               // The build's, found beside the resources as an installed one is.
                               {"swapInTool", EngineProcessManager::findSwapInTool(resourcesDirectory()).value_or("")},
                               {"currentDirectory", project()}}));
    EXPECT_EQ(lastEvent("engine.start.launched")->metadata["pid"], std::to_string(*manager->processIdentifier()));
    EXPECT_EQ(lastEvent("engine.start.port-ready")->metadata["port"], "4321");
    manager->stop();
    EXPECT_EQ(manager->secret(), "") << "forgotten with the engine";
}

// One way for an engine to end by itself. lineCount is how many lines the script prints, from
// which the test works out the log tail; status is an exit code when reason is "exit" and a signal
// number when it is "uncaught-signal".
struct ExitCase {
    const char* name;
    const char* script;
    int lineCount;
    std::string noticeHead;
    const char* reason;
    int status;
};

class EngineExitTest : public EngineProcessManagerTest, public testing::WithParamInterface<ExitCase> {};

// An engine that ends before writing its port fails the start at once (not
// after 30 s) with the same notice it leaves in `unexpectedExit`.
TEST_P(EngineExitTest, AnUnrequestedExitEndsTheWaitAndIsReported)
{
    const auto& test = GetParam();
    makeManager(test.script);
    auto outcome = beginStart();
    runUntil([&] { return outcome->done; }, clock);

    const int shown = std::min(test.lineCount, 20);
    const std::string notice
        = test.noticeHead + ". Recent logs:\n" + logLines("line ", test.lineCount - shown + 1, test.lineCount);
    ASSERT_TRUE(outcome->error);
    // Any other exception type is not caught here and fails the test, so this also checks the type
    // of the error.
    try {
        std::rethrow_exception(outcome->error);
    } catch (const StartupError& error) {
        EXPECT_EQ(error.kind(), StartupError::Kind::engineStartFailed);
        EXPECT_EQ(error.message(), notice);
    }
    EXPECT_EQ(manager->unexpectedExit(), notice);
    EXPECT_THAT(notices, ElementsAre(notice));
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    EXPECT_EQ(manager->processIdentifier(), std::nullopt);

    const auto terminated = lastEvent("engine.process.terminated");
    ASSERT_TRUE(terminated);
    EXPECT_EQ(terminated->metadata["terminationReason"], test.reason);
    EXPECT_EQ(terminated->metadata["terminationStatus"], std::to_string(test.status));
    // Shows that the exit ended the wait, not the port timeout.
    EXPECT_EQ(lastEvent("engine.start.timeout"), std::nullopt);

    const auto expectedSize = static_cast<std::size_t>(std::min(test.lineCount, 500));
    ASSERT_EQ(manager->logBuffer().size(), expectedSize);
    EXPECT_EQ(manager->logBuffer().front(), "line " + std::to_string(test.lineCount - int(expectedSize) + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineExitTest,
    testing::Values(
        ExitCase {"ExitStatusOne", "i=1; while [ $i -le 10 ]; do echo \"line $i\"; i=$((i+1)); done; exit 1\n", 10,
                  "Engine exited with code 1", "exit", 1},
        // Status 0 is no success: the engine is meant to run until stopped.
        ExitCase {"ExitStatusZeroAfterManyLines",
                  "i=1; while [ $i -le 505 ]; do echo \"line $i\"; i=$((i+1)); done; exit 0\n", 505,
                  "Engine exited with code 0", "exit", 0},
        ExitCase {"KilledBySignal", "echo 'line 1'; echo 'line 2'; sleep 0.1; echo 'line 3'; kill -KILL $$\n", 3,
                  "Engine was terminated by signal 9 (SIGKILL)", "uncaught-signal", 9}),
    [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

TEST_F(EngineProcessManagerTest, AnEngineThatDiesAfterStartingIsReportedOnceAndForgotten)
{
    // The octal bytes 342 200 250 are the UTF-8 form of U+2028, the Unicode line separator.
    // Together with \r\n and the blank line they separate the two ways of splitting. The loop then
    // holds the engine open until the test creates the file go.
    makeManager(std::string("printf 'a\\r\\n\\r\\nb\\n'; printf 'c\\342\\200\\250d\\n'\n") + writePort
                + "while [ ! -e \"$2/go\" ]; do sleep 0.02; done\necho bye\nexit 1\n");
    EXPECT_EQ(startUntilPort(), 4321);
    // The expected string below is written as two literals because a d directly after \xA8 would
    // be read as another hex digit.
    runUntil([&] { return output.size() >= 4; });
    // The handler sees the lines as written; the log splits every line break
    // and keeps no empty line.
    EXPECT_THAT(output, ElementsAre("a", "", "b", "c\xE2\x80\xA8" "d"));
    EXPECT_THAT(manager->logBuffer(), ElementsAre("a", "b", "c", "d"));
    changeCount = 0;

    processtest::writeFile(project() + "/go", "");
    runUntil([&] { return manager->unexpectedExit().has_value(); });
    // "bye" is printed just before the exit, so the notice can contain it only if the remaining
    // output is read before the end is reported.
    EXPECT_EQ(manager->unexpectedExit(), "Engine exited with code 1. Recent logs:\na\nb\nc\nd\nbye");
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    // Losing the process and losing the port are announced together, with one signal.
    EXPECT_EQ(changeCount, 1);
    EXPECT_EQ(notices.size(), 1u);
}

// Exit status 4 after a successful start is how the engine says it gave the project up. The
// manager forgets the process and port as after any other end, but emits takenOver in place of a
// notice.
TEST_F(EngineProcessManagerTest, AnEngineThatGaveItsProjectUpToAnotherWindowIsNoUnexpectedExit)
{
    makeManager(writePort + "while [ ! -e \"$2/go\" ]; do sleep 0.02; done\nexit 4\n");
    int takenOver = 0;
    manager->takenOver.connect([&] { ++takenOver; });
    EXPECT_EQ(startUntilPort(), 4321);
    changeCount = 0;

    processtest::writeFile(project() + "/go", "");
    runUntil([&] { return takenOver > 0; });
    EXPECT_EQ(takenOver, 1);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(changeCount, 1);
}

// The fake engine script answers the other-window commands as the real one
// does: its first argument is the command, its second the project.
TEST_F(EngineProcessManagerTest, ATakeOverAsksTheOtherWindowFirstForThatStartAloneAndItsRefusalFailsTheStart)
{
    // Each request appends a line to asked, so a second one would show as "asked\nasked\n". The
    // request succeeds unless the file refuse exists; any other command falls through to the
    // normal engine.
    makeManager("if [ \"$1\" = take-over ]; then echo asked >> \"$2/asked\"; [ -e \"$2/refuse\" ] || exit 0\n"
                "  echo 'The other window did not let go.' >&2; exit 1; fi\n"
                + writePort + "while :; do sleep 1; done\n");
    const auto asked = [&] { return readFile(project() + "/asked").value_or(""); };

    manager->takeOverOnNextStart(project());
    EXPECT_EQ(startUntilPort(), 4321);
    EXPECT_EQ(asked(), "asked\n");
    EXPECT_TRUE(manager->isRunning());

    // The next start is a plain one.
    EXPECT_EQ(startUntilPort(), 4321);
    // The file has not grown, so the request was used up by the first start.
    EXPECT_EQ(asked(), "asked\n");

    manager->stop();
    processtest::writeFile(project() + "/refuse", "");
    manager->takeOverOnNextStart(project());
    // beginStart does not clear the port file as startUntilPort does, and the earlier engine wrote
    // one here.
    std::filesystem::remove(portFile());
    auto outcome = beginStart();
    runUntil([&] { return outcome->done; });
    // What the refused command wrote to stderr becomes the text of the error.
    EXPECT_EQ(outcome->errorMessage(), "Failed to start engine: The other window did not let go.");
    EXPECT_FALSE(manager->isRunning());
}

TEST_F(EngineProcessManagerTest, NoPortWithinThirtySecondsFailsWithTheRecentLogsAndStopsTheEngine)
{
    makeManager("echo one; echo two; echo three >&2\n"
                "echo $$ > \"$2/pid\"\n"
                // Let go of the pipes, so only the port wait is pending.
                "exec > /dev/null 2>&1\n"
                "exec sleep 600\n");
    auto outcome = beginStart();
    // The script runs in real time, so the clock may not move until all three lines are read and
    // the pid file shows that the script got past its output.
    ASSERT_TRUE(pumpUntil([&] { return manager->logBuffer().size() == 3 && std::filesystem::exists(project() + "/pid"); }));
    // Taken now, because the manager forgets the process when the wait fails.
    const auto pid = *manager->processIdentifier();

    // 29 s and then 1 s pin the limit to 30 s. Queued events run in between, so a wait that ended
    // too early would already show in done.
    clock.advance(29s);
    runPendingEvents();
    EXPECT_FALSE(outcome->done);
    clock.advance(1s);
    runUntil([&] { return outcome->done; });

    ASSERT_TRUE(outcome->error);
    // stdout and stderr are separate pipes, so "three" may arrive before, between or after the
    // other two. The expected text follows the order the manager saw.
    const std::string logs = manager->logBuffer()[0] + "\n" + manager->logBuffer()[1] + "\n" + manager->logBuffer()[2];
    EXPECT_EQ(outcome->errorMessage(),
              "Failed to start engine: Engine did not write port file within 30 seconds. Recent logs:\n" + logs);
    EXPECT_FALSE(manager->isRunning());
    const auto timeout = lastEvent("engine.start.timeout");
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->metadata,
              (nlohmann::json {{"projectDir", project()}, {"pid", std::to_string(pid)}, {"recentLogs", logs}}));
    // The engine was asked to stop (the sleep ends with the group's SIGTERM).
    EXPECT_TRUE(eventually([&] { return isDeadOrZombie(pid); }));
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
}

// An engine that ended while something it started still holds its output
// open cannot be reported as ended yet (the report waits for the pipes): when
// the wait gives up it says how the engine ended, not that it never wrote.
TEST_F(EngineProcessManagerTest, AnEngineThatEndedUnreportedFailsTheWaitWithItsExitStatus)
{
    // The background sleep inherits the output pipes and keeps them open after the shell has
    // exited with 3. Both lines go to stderr, which fixes their order.
    makeManager("echo 'first' >&2; echo 'no project here' >&2\n"
                "sleep 600 &\n"
                "exit 3\n");
    auto outcome = beginStart();
    // The pid is still there although the process has ended: the manager lets go of it only once
    // the end is reported or the wait gives up.
    ASSERT_TRUE(pumpUntil([&] {
        const auto pid = manager->processIdentifier();
        return pid && isDeadOrZombie(*pid) && manager->logBuffer().size() == 2;
    }));
    EXPECT_FALSE(outcome->done);

    clock.advance(EngineProcessManager::portTimeout);
    runUntil([&] { return outcome->done; });
    EXPECT_EQ(outcome->errorMessage(),
              "Failed to start engine: Engine exited with code 3 before writing its port file. Recent logs:\n"
              "first\nno project here");
    EXPECT_FALSE(manager->isRunning());
}

TEST_F(EngineProcessManagerTest, StopEscalatesToSigkillForAnEngineThatIgnoresSigterm)
{
    // An ignored signal stays ignored in child processes, so neither the shell nor its sleep ends
    // on SIGTERM.
    makeManager(std::string("trap '' TERM\necho $$ > \"$2/pid\"\n") + writePort
                + "while :; do sleep 1; done\n");
    EXPECT_EQ(startUntilPort(), 4321);
    const pid_t pid = *manager->processIdentifier();
    changeCount = 0;

    // stop does not wait for the process. The manager counts as stopped at once, with one changed
    // signal, while the process itself is still alive below.
    manager->stop();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    EXPECT_EQ(changeCount, 1);
    // Real time, because signal delivery does not follow the manual clock: a process that did
    // react to SIGTERM gets 200 ms to die and fail the next check.
    std::this_thread::sleep_for(200ms);
    runPendingEvents();
    EXPECT_FALSE(isDeadOrZombie(pid)) << "SIGTERM is ignored";

    // One millisecond short of the grace period nothing may happen yet, which pins the moment of
    // the SIGKILL.
    clock.advance(EngineProcessManager::stopGracePeriod - 1ms);
    EXPECT_FALSE(isDeadOrZombie(pid));
    clock.advance(1ms);
    // Checked with no events run in between, so the kill has to have taken effect by the time
    // advance returns.
    EXPECT_TRUE(isDeadOrZombie(pid));
    runPendingEvents();
    // A requested stop is never an unexpected exit.
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(lastEvent("engine.process.terminated"), std::nullopt);
}

TEST_F(EngineProcessManagerTest, ShutDownRunsThePendingEscalationAtQuit)
{
    makeManager(std::string("trap '' TERM\n") + writePort + "while :; do sleep 1; done\n");
    startUntilPort();
    const pid_t pid = *manager->processIdentifier();
    manager->stop();
    // Most of the grace period has passed when the application quits.
    clock.advance(EngineProcessManager::stopGracePeriod - 50ms);
    // 50 ms of grace are left and nobody moves the clock again, so shutDown has to carry the
    // escalation through itself before it returns.
    manager->shutDown();
    EXPECT_TRUE(isDeadOrZombie(pid));
}

// Once another window took the project over, the dev server running in it
// is that window's: quitting the window that gave the project up ends what
// its own engines left behind, and nothing of the new owner's.
TEST_F(EngineProcessManagerTest, QuittingAfterATakeOverEndsOnlyWhatThisWindowsEnginesLeft)
{
    // The engine's dev server leaves a process in a session of its own, as
    // one that outlived its group; then the engine gives the project up.
    makeManager(writePort
                + "PLIVAR_ENGINE_PROJECT_ROOT=\"$(pwd -P)\" setsid sh -c 'echo $$ > left.pid; exec sleep 600' </dev/null >/dev/null 2>&1 &\n"
                  "while [ ! -e \"$2/go\" ]; do sleep 0.02; done\nexit 4\n");
    int takenOver = 0;
    manager->takenOver.connect([&] { ++takenOver; });
    EXPECT_EQ(startUntilPort(), 4321);
    std::optional<std::string> leftPid;
    // The shell creates left.pid before echo fills it. Waiting for the final newline makes sure
    // that the whole number is there and not an empty or partial file.
    ASSERT_TRUE(eventually([&] { return (leftPid = readFile(project() + "/left.pid")) && leftPid->ends_with("\n"); }));
    const pid_t left = std::stoi(*leftPid);

    // The new owner's dev server: this project's, started by another window's engine.
    const std::string realProject = std::filesystem::canonical(project()).string();
    // Carries the same project root as the process left behind but a launch value of its own, so a
    // shutdown that went by the project alone would end it too.
    auto theirs = processtest::spawnProcess({"/usr/bin/env", "PLIVAR_ENGINE_PROJECT_ROOT=" + realProject,
                                             "PLIVAR_ENGINE_LAUNCH=another-window", "sleep", "600"},
                                            project());
    processtest::writeFile(project() + "/go", "");
    runUntil([&] { return takenOver > 0; });

    manager->shutDown();
    EXPECT_FALSE(theirs.poll()) << "the new owner's dev server was stopped";
    EXPECT_TRUE(eventually([&] { return isDeadOrZombie(left); })) << "this window's engine left its dev server running";
    // Both processes sleep for 600 s, so they are ended here even when a check above has failed.
    theirs.kill();
    ::kill(left, SIGKILL);
}

TEST_F(EngineProcessManagerTest, StartingAgainStopsTheOwnedEngineWhoseEndChangesNothing)
{
    // The script counts its runs in a file in the project, so the first engine publishes 4001 and
    // the second 4002, and the port tells which of them the manager is following.
    makeManager(std::string("n=$(cat \"$2/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$2/count\"\n"
                            "echo $$ > \"$2/pid$n\"\n")
                + testing_support::publishEnginePortCommand("$((4000+n))") + "exec sleep 600\n");
    EXPECT_EQ(startUntilPort(), 4001);
    const pid_t first = *manager->processIdentifier();
    EXPECT_EQ(startUntilPort(), 4002);
    EXPECT_TRUE(eventually([&] { return isDeadOrZombie(first); }));
    // Gives the first engine's end the chance to be handled. It must not clear the state that now
    // belongs to the second, nor count as an unexpected exit.
    runPendingEvents();
    EXPECT_TRUE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), 4002);
    EXPECT_NE(manager->processIdentifier(), first);
    EXPECT_EQ(manager->unexpectedExit(), std::nullopt);
    EXPECT_EQ(lastEvent("engine.process.terminated"), std::nullopt);
    manager->stop();
}

TEST_F(EngineProcessManagerTest, StoppingWhileTheStartWaitsEndsThatStartAsCancelled)
{
    makeManager("echo $$ > \"$2/pid\"\nexec sleep 600\n");
    auto outcome = beginStart();
    // The pid file proves that the script is running, so the stop below hits a start that is
    // waiting for a port and not one still launching.
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(project() + "/pid"); }));
    const pid_t pid = *manager->processIdentifier();
    manager->stop();
    // A port file appearing now belongs to no engine of ours.
    processtest::writeFile(portFile(), "4321\n");
    // One poll interval wakes the waiting start. It has to notice that its engine is gone before
    // it accepts the port file.
    clock.advance(EngineProcessManager::portPollInterval);
    runUntil([&] { return outcome->done; });
    ASSERT_TRUE(outcome->error);
    // Cancellation has its own type, so callers can tell a stop they asked for from a failed
    // start.
    EXPECT_THROW(std::rethrow_exception(outcome->error), TaskCancelled);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(manager->enginePort(), std::nullopt);
    EXPECT_TRUE(eventually([&] { return isDeadOrZombie(pid); }));
}

TEST_F(EngineProcessManagerTest, ALaunchFailureLeavesNothingOwned)
{
    makeManager("exit 0\n");
    auto outcome = std::make_shared<StartOutcome>();
    // Goes round beginStart to pass a node that does not exist. The output handler is empty, since
    // no line can arrive.
    startTask.start(startInto(*manager, project(), tree.filePath("missing/node"), nullptr, outcome));
    runUntil([&] { return outcome->done; }, clock);
    // Only the start of the message is fixed, as the rest depends on the cause. The last check
    // ties that rest to the error in the log.
    EXPECT_THAT(outcome->errorMessage(),
                testing::StartsWith("Failed to start engine: Failed to launch engine process: "));
    EXPECT_FALSE(manager->isRunning());
    const auto failed = lastEvent("engine.start.launch-failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->metadata["nodePath"], tree.filePath("missing/node"));
    EXPECT_THAT(outcome->errorMessage(), HasSubstr(failed->metadata["error"].get<std::string>()));
}

// The path in PLIVAR_ENGINE_PATH comes first, but only if a file is there; a wrong one falls back
// to engine/dist/cli/index.js under the resources. With neither, or with no resources directory,
// the result is nullopt.
TEST(EngineScriptTest, TheFirstExistingCandidateWins)
{
    TempDirectory tree;
    processtest::writeFile(tree.filePath("explicit.js"), "");
    processtest::writeFile(tree.filePath("resources/engine/dist/cli/index.js"), "");
    const auto resources = tree.filePath("resources");

    EXPECT_EQ(EngineProcessManager::findEngineScript({{"PLIVAR_ENGINE_PATH", tree.filePath("explicit.js")}}, resources),
              tree.filePath("explicit.js"));
    EXPECT_EQ(EngineProcessManager::findEngineScript({{"PLIVAR_ENGINE_PATH", tree.filePath("missing.js")}}, resources),
              tree.filePath("resources/engine/dist/cli/index.js"));
    EXPECT_EQ(EngineProcessManager::findEngineScript({}, tree.filePath("no-resources")), std::nullopt);
    EXPECT_EQ(EngineProcessManager::findEngineScript({}, std::nullopt), std::nullopt);
}

// The tool is looked up relative to the resources: from prefix/share/plivar two levels up, then
// libexec/plivar. The file alone is not enough; it counts once the owner's execute bit is set.
// Resources under another prefix do not find it.
TEST(EngineScriptTest, TheSwapInToolIsTheOneBesideTheResourcesWhenItCanRun)
{
    TempDirectory tree;
    const auto tool = tree.filePath("prefix/libexec/plivar/plivar-swap-in");
    processtest::writeFile(tool, "");
    const auto resources = tree.filePath("prefix/share/plivar");
    std::filesystem::create_directories(resources);

    EXPECT_EQ(EngineProcessManager::findSwapInTool(resources), std::nullopt) << "not executable";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_EQ(EngineProcessManager::findSwapInTool(resources), tool);
    EXPECT_EQ(EngineProcessManager::findSwapInTool(tree.filePath("elsewhere/share/plivar")), std::nullopt);
    EXPECT_EQ(EngineProcessManager::findSwapInTool(std::nullopt), std::nullopt);
}

TEST(EnginePortFileTest, OnlyAPortNumberCounts)
{
    // Surrounding white space and a leading plus are accepted, but the rest has to be one whole
    // number from 1 to 65535, so "3001x" and "30 01" give nothing. The last case is too large for
    // any integer type and must also give nullopt instead of throwing or wrapping round.
    const std::vector<std::pair<std::string, std::optional<int>>> cases {
        {" 3001\n", 3001}, {"+80", 80},          {"65535", 65535},  {"1", 1},
        {"0", std::nullopt}, {"-3001", std::nullopt}, {"65536", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt},  {"30 01", std::nullopt}, {"3001x", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(EngineProcessManager::parsePort(text), expected) << "\"" << text << "\"";
}

} // namespace
} // namespace plivar
