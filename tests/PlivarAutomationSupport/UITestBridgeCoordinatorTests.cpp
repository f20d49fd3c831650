/*
 * Drives a file-based command bridge through real files in a temporary directory, under a clock
 * the tests move by hand. A test starts the coordinator, writes a JSON request, advances the time
 * to the next poll, and then checks the response file, the commands the fake executor recorded and
 * the failures in the log. The fake executor's state is shared between the fixture and the running
 * commands, so a test can hold a command in flight or make it throw. Posted work has to be run
 * after a step before its effects can be checked.
 */
#include "PlivarAutomationSupport/UITestBridgeCoordinator.hpp"

#include "PlivarAutomationSupport/RecordedEvents.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace plivar {
namespace {

namespace fs = std::filesystem;
using test_support::recordedEvents;

// The executor the root object would pass: it records each command and
// answers it, optionally holding it in flight until the test releases it.
struct FakeExecutor {
    std::vector<UITestBridgeCommandEnvelope> commands;
    // Unset means commands finish without waiting. When set, a command stays in flight until the
    // test resolves this completion or cancels the bridge.
    std::optional<Completion<void>> gate;
    std::optional<std::string> failWith;
};

// Takes its state and command by value, because a coroutine's parameters are kept in its frame.
// The lambda that calls it may be gone while the command is still suspended.
Task<UITestBridgeResponseEnvelope> execute(std::shared_ptr<FakeExecutor> state, UITestBridgeCommandEnvelope command)
{
    // Recorded before the wait, so a test can see that a held command has begun.
    state->commands.push_back(command);
    if (state->gate) {
        // Waits on a local copy, since a test may put a new gate into the shared state while this
        // command is suspended on the old one.
        const Completion<void> gate = *state->gate;
        co_await gate;
    }
    if (state->failWith)
        throw std::runtime_error(*state->failWith);
    co_return UITestBridgeResponseEnvelope { .id = command.id, .ok = true, .matchedLabel = "Save" };
}

// Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
// directly with values such as 0600. If stat fails, the expectation reports the path and the
// zeroed struct gives 0.
mode_t permissions(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class UITestBridgeCoordinatorTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The cancelled loop unwinds on posted work; let it finish while the
        // clock and the logger still exist.
        coordinator.reset();
        runPendingEvents();
    }

    // Running the posted work here brings the loop to its first wait, so a request written
    // afterwards is found by a later poll. A failed ASSERT leaves this helper but not the test
    // that called it.
    void start()
    {
        coordinator = std::make_unique<UITestBridgeCoordinator>(
            UITestBridgeConfiguration { requestPath, responsePath }, startFlag, logger);
        ASSERT_TRUE(coordinator->startIfConfigured(executor()));
        runPendingEvents();
    }

    // The lambda holds its own reference to the executor state, so changes a test makes to gate or
    // failWith after the start still reach later commands.
    UITestBridgeCommandExecutor executor()
    {
        return [state = executorState](UITestBridgeCommandEnvelope command) { return execute(state, std::move(command)); };
    }

    // The driver writes its request whole, as the bridge expects.
    void writeRequest(const std::string& text) { writeFileAtomically(requestPath, text); }

    void advance(std::chrono::milliseconds step)
    {
        clock.advance(step);
        runPendingEvents();
    }

    // Empty while no response file exists. A file that does not decode throws and so fails the
    // test.
    std::optional<UITestBridgeResponseEnvelope> response() const
    {
        const auto text = readTextFileIfPresent(responsePath);
        if (!text)
            return std::nullopt;
        return decodeJsonText<UITestBridgeResponseEnvelope>(*text);
    }

    std::vector<std::string> executedIds() const
    {
        std::vector<std::string> ids;
        for (const auto& command : executorState->commands)
            ids.push_back(command.id);
        return ids;
    }

    // Counts from the start of the test, as the log is read again in full on each call. Tests with
    // several steps compare with an earlier count.
    std::size_t failureCount() const { return recordedEvents(logPath, "ui-test.bridge.failed").size(); }

    // Members are built in this order and destroyed in reverse: the scoped clock needs the clock,
    // logPath needs the directory, and the logger needs logPath. Keep the coordinator last so that
    // it goes first.
    ManualClock clock;
    ScopedClock useManualClock { clock };
    TempDirectory directory;
    std::string logPath = directory.filePath("app.log");
    ChaosDiagnosticsLogger logger { Environment { { "PLIVAR_UI_TEST_APP_LOG", logPath } } };
    // Request and response get separate parents that do not exist yet, so the start has to create
    // both.
    std::string requestPath = directory.filePath("driver/in/request.json");
    std::string responsePath = directory.filePath("driver/out/response.json");
    // A fresh flag for each test. With the process-wide flag, the first test to start a bridge
    // would keep the later ones from starting.
    std::shared_ptr<OnceFlag> startFlag = OnceFlag::make();
    std::shared_ptr<FakeExecutor> executorState = std::make_shared<FakeExecutor>();
    std::unique_ptr<UITestBridgeCoordinator> coordinator;
};

TEST_F(UITestBridgeCoordinatorTest, AnswersARequestAndRemovesIt)
{
    start();
    EXPECT_TRUE(coordinator->isRunning());
    const auto started = recordedEvents(logPath, "ui-test.bridge.started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].message, "Starting UI test bridge");
    EXPECT_EQ(started[0].metadata,
        (std::map<std::string, std::string> { { "requestPath", requestPath }, { "responsePath", responsePath } }));

    // Missing parents are made at once, owner-only, so the driver can write there.
    for (const auto& path : { requestPath, responsePath }) {
        const auto parent = fs::path(path).parent_path().string();
        ASSERT_TRUE(fs::is_directory(parent)) << parent;
        EXPECT_EQ(permissions(parent), 0700u) << parent;
    }

    writeRequest(R"({"id":"c1","type":"select","labels":["Save","Submit"]})");
    // The file is there, but no time has passed on the manual clock, so the loop is still waiting.
    EXPECT_TRUE(executorState->commands.empty()) << "nothing happens before the next poll";
    advance(UITestBridgeCoordinator::kPollInterval);

    ASSERT_EQ(executorState->commands.size(), 1u);
    EXPECT_EQ(executorState->commands[0],
        (UITestBridgeCommandEnvelope {
            .id = "c1", .type = UITestBridgeCommandType::select, .labels = std::vector<std::string> { "Save", "Submit" } }));
    // Compact JSON, absent fields left out.
    EXPECT_EQ(Json::parse(readTextFile(responsePath)), Json::parse(R"({"id":"c1","ok":true,"matchedLabel":"Save"})"));
    // Neither the id nor the label contains a space, so one found here could only come from
    // formatting.
    EXPECT_EQ(readTextFile(responsePath).find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(permissions(responsePath), 0600u);
    EXPECT_FALSE(fs::exists(requestPath));
    // A request may wait under its own name or under the claimed name, so both must be gone once
    // it is answered.
    EXPECT_FALSE(fs::exists(requestPath + ".claimed"));
    EXPECT_EQ(failureCount(), 0u);
}

TEST_F(UITestBridgeCoordinatorTest, ReplacesTheResponseAtomicallyAndOwnerOnly)
{
    // An earlier run's response, readable by everyone, that a reader still has open.
    fs::create_directories(fs::path(responsePath).parent_path());
    writeFileAtomically(responsePath, R"({"id":"old","ok":true})");
    // The old file gets a wider mode on purpose. If the new response took over that mode, the 0600
    // check below would fail.
    ASSERT_EQ(::chmod(responsePath.c_str(), 0644), 0);
    const std::string heldOpen = directory.filePath("held");
    // A hard link stands in for the open reader. Both names lead to the same file, so writing in
    // place would change what "held" shows, while a rename leaves it alone. It lies outside the
    // response directory and so stays out of the listing below.
    ASSERT_EQ(::link(responsePath.c_str(), heldOpen.c_str()), 0);

    start();
    writeRequest(R"({"id":"new","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);

    EXPECT_EQ(response()->id, "new");
    EXPECT_EQ(permissions(responsePath), 0600u);
    // Replaced by a rename, not rewritten in place: whoever held the old file
    // still reads it whole.
    EXPECT_EQ(readTextFile(heldOpen), R"({"id":"old","ok":true})");
    // No temporary file is left next to it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(responsePath).parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre("response.json"));
}

// Repeats are recognised by id alone, against the last id handled. Here the requests a, a, b, a
// run as a, b, a: the second is skipped, and the last runs because b has replaced a as the
// remembered id.
TEST_F(UITestBridgeCoordinatorTest, RunsARepeatedIdOnceAndRemembersOnlyTheLastId)
{
    start();
    writeRequest(R"({"id":"a","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    ASSERT_THAT(executedIds(), ElementsAre("a"));

    // The same command again stays in place, unexecuted and unanswered.
    writeRequest(R"({"id":"a","type":"click","labels":["Again"]})");
    // Several polls, to show that the skipped request is neither run nor removed by a later look.
    // The different type and labels do not make it new.
    for (int poll = 0; poll < 5; ++poll)
        advance(UITestBridgeCoordinator::kPollInterval);
    EXPECT_THAT(executedIds(), ElementsAre("a"));
    EXPECT_TRUE(fs::exists(requestPath));
    EXPECT_EQ(response()->id, "a");

    writeRequest(R"({"id":"b","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    EXPECT_THAT(executedIds(), ElementsAre("a", "b"));

    // An id from two steps back counts as new.
    writeRequest(R"({"id":"a","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    EXPECT_THAT(executedIds(), ElementsAre("a", "b", "a"));
    EXPECT_FALSE(fs::exists(requestPath));
}

TEST_F(UITestBridgeCoordinatorTest, ClaimsARequestSoANewerOneWrittenMeanwhileSurvives)
{
    start();
    // The gate must be in place before the poll, or the command would finish within the same step.
    executorState->gate = Completion<void>();
    writeRequest(R"({"id":"1","type":"navigate","path":"/slow"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    ASSERT_THAT(executedIds(), ElementsAre("1"));

    // While "1" runs its request path is free; an impatient driver writes "2" there.
    EXPECT_FALSE(fs::exists(requestPath));
    writeRequest(R"({"id":"2","type":"snapshot"})");

    auto first = *executorState->gate;
    // The new gate goes in before the old one is resolved, because "2" is taken up during the same
    // run of pending work. With the resolved gate still there, "2" could finish too and replace
    // the answer to "1" before it is checked.
    executorState->gate = Completion<void>();
    first.resolve();
    runPendingEvents();

    // "1" was answered and "2" taken up at once, without waiting for a poll.
    EXPECT_EQ(response()->id, "1");
    EXPECT_THAT(executedIds(), ElementsAre("1", "2"));

    // Releases "2", which has been waiting on the second gate.
    executorState->gate->resolve();
    runPendingEvents();
    EXPECT_EQ(response()->id, "2");
    EXPECT_FALSE(fs::exists(requestPath));
    EXPECT_FALSE(fs::exists(requestPath + ".claimed"));
}

TEST_F(UITestBridgeCoordinatorTest, AnswersAMalformedCommandWithAReadableIdOnce)
{
    start();
    struct Case {
        const char* request;
        // Text the error must contain: the name of the field that made the command unusable.
        const char* errorMentions;
    };
    // The id is a string in each case, so an answer can be addressed. The faults are a type in the
    // wrong case, an unknown type, a missing type, labels that are not a list, and a timeout that
    // is not a number.
    const Case cases[] = {
        { R"({"id":"bad-1","type":"Snapshot"})", "type" },
        { R"({"id":"bad-2","type":"dance"})", "type" },
        { R"({"id":"bad-3"})", "type" },
        { R"({"id":"bad-4","type":"select","labels":"Save"})", "labels" },
        { R"({"id":"bad-5","type":"navigate","timeoutSeconds":"soon"})", "timeoutSeconds" },
    };
    std::size_t failures = 0;
    for (const auto& [request, errorMentions] : cases) {
        SCOPED_TRACE(request);
        writeRequest(request);
        advance(UITestBridgeCoordinator::kPollInterval);

        const auto answer = response();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->id, Json::parse(request)["id"]);
        EXPECT_FALSE(answer->ok);
        ASSERT_TRUE(answer->error);
        EXPECT_THAT(*answer->error, HasSubstr(errorMentions));
        EXPECT_FALSE(fs::exists(requestPath)) << "answered, so not retried";
        // One logged failure per case, so the expected count runs from 1 to 5.
        EXPECT_EQ(failureCount(), ++failures);

        // Nothing more happens for it.
        advance(UITestBridgeCoordinator::kRetryDelay);
        // The wait is as long as the retry delay, so a second attempt would show up here as one
        // failure more.
        EXPECT_EQ(failureCount(), failures);
    }
    // Commands that fail to decode are answered without reaching the executor.
    EXPECT_TRUE(executorState->commands.empty());

    writeRequest(R"({"id":"good","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    EXPECT_THAT(executedIds(), ElementsAre("good"));
    EXPECT_TRUE(response()->ok);
}

TEST_F(UITestBridgeCoordinatorTest, RetriesARequestWithoutAReadableIdUntilItIsComplete)
{
    start();
    // A truncated object, an empty file, an array and a numeric id: none gives a string id to
    // answer to, so the bridge can only log and look again.
    const char* unreadable[] = {
        R"({"id":"c1","type":"sel)", // still being written
        "",
        R"(["c1","snapshot"])",
        R"({"id":7,"type":"snapshot"})",
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        // Failures add up over the cases, two for each: the first goes from 0 to 2, the second
        // from 2 to 4.
        const std::size_t before = failureCount();
        writeRequest(text);
        // Up to 200 ms until the next look: a poll, or the retry after the previous case.
        advance(UITestBridgeCoordinator::kRetryDelay);
        EXPECT_EQ(failureCount(), before + 1);
        // Looked at again after 200 ms, and failing again.
        advance(UITestBridgeCoordinator::kRetryDelay);
        EXPECT_EQ(failureCount(), before + 2);
        EXPECT_TRUE(fs::exists(requestPath)) << "left in place for the driver to finish";
        EXPECT_FALSE(fs::exists(responsePath));
    }

    writeRequest(R"({"id":"c1","type":"select","labels":["Save"]})");
    advance(UITestBridgeCoordinator::kRetryDelay);
    // The first unreadable text already contained "c1". The command still runs, so a failed read
    // does not mark its id as handled.
    EXPECT_THAT(executedIds(), ElementsAre("c1"));
    EXPECT_EQ(response()->id, "c1");
}

TEST_F(UITestBridgeCoordinatorTest, AnswersAnExecutorThatThrows)
{
    executorState->failWith = "Preview is not ready";
    start();
    writeRequest(R"({"id":"c1","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    // The exception's text becomes the error. An empty optional is unequal to any envelope, so a
    // missing response fails here too.
    EXPECT_EQ(response(), (UITestBridgeResponseEnvelope { .id = "c1", .ok = false, .error = "Preview is not ready" }));
    EXPECT_FALSE(fs::exists(requestPath));
}

TEST_F(UITestBridgeCoordinatorTest, RunsACommandAgainWhenItsResponseCouldNotBeWritten)
{
    start();
    // A directory where the response should go makes every write fail.
    fs::create_directories(responsePath);
    writeRequest(R"({"id":"c1","type":"snapshot"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    EXPECT_THAT(executedIds(), ElementsAre("c1"));
    EXPECT_EQ(failureCount(), 1u);
    EXPECT_TRUE(fs::exists(requestPath)) << "put back for another try";

    advance(UITestBridgeCoordinator::kRetryDelay);
    // The same id runs again although repeats are normally skipped: a command counts as done once
    // its answer is written, not once it has run. Commands can therefore be executed more than
    // once.
    EXPECT_THAT(executedIds(), ElementsAre("c1", "c1"));

    // This removes the directory only if it is empty, so the failed writes must have left nothing
    // inside. The next retry can then write its response.
    fs::remove(responsePath);
    advance(UITestBridgeCoordinator::kRetryDelay);
    EXPECT_THAT(executedIds(), ElementsAre("c1", "c1", "c1"));
    EXPECT_EQ(response()->id, "c1");
    EXPECT_FALSE(fs::exists(requestPath));
    EXPECT_FALSE(fs::exists(requestPath + ".claimed"));
}

TEST_F(UITestBridgeCoordinatorTest, CancelStopsTheLoopAfterAnsweringTheCommandInFlight)
{
    start();
    executorState->gate = Completion<void>();
    writeRequest(R"({"id":"c1","type":"navigate","path":"/slow"})");
    advance(UITestBridgeCoordinator::kPollInterval);
    ASSERT_THAT(executedIds(), ElementsAre("c1"));

    coordinator->cancel();
    // Reports stopped as soon as cancel is called, before the loop has unwound. The answer below
    // comes out of the pending work run afterwards.
    EXPECT_FALSE(coordinator->isRunning());
    // The gate is never resolved, so it is the cancellation that ends the command's wait.
    runPendingEvents();

    // The cancellation reached the command; it was still answered and cleared.
    EXPECT_EQ(response(), (UITestBridgeResponseEnvelope { .id = "c1", .ok = false, .error = "Task cancelled" }));
    EXPECT_FALSE(fs::exists(requestPath + ".claimed"));

    writeRequest(R"({"id":"c2","type":"snapshot"})");
    // Ten intervals leave ample time for a poll if the loop were still alive. The absent timer
    // below shows that no wait is left behind either.
    advance(10 * UITestBridgeCoordinator::kPollInterval);
    EXPECT_THAT(executedIds(), ElementsAre("c1"));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    // Never started again.
    EXPECT_FALSE(coordinator->startIfConfigured(executor()));
    EXPECT_FALSE(coordinator->isRunning());
}

// Cancelling during the wait between polls is logged under the same category as a failed request,
// so the expected count is 1 even though no request was written.
TEST_F(UITestBridgeCoordinatorTest, CancellingAnIdleLoopLogsTheCutShortWaitOnce)
{
    start();
    coordinator->cancel();
    runPendingEvents();
    EXPECT_EQ(failureCount(), 1u);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(UITestBridgeCoordinatorTest, StartsAtMostOncePerProcessAndOnlyWhenConfigured)
{
    {
        UITestBridgeCoordinator unconfigured(std::nullopt, startFlag, logger);
        EXPECT_FALSE(unconfigured.startIfConfigured(executor()));
        EXPECT_FALSE(unconfigured.isRunning());
        // The flag must stay unset here, because the configured start further down uses the same
        // one.
        EXPECT_FALSE(startFlag->isSet()) << "an unconfigured bridge uses up nothing";
    }
    EXPECT_TRUE(recordedEvents(logPath).empty());
    EXPECT_FALSE(fs::exists(directory.filePath("driver")));

    start();
    EXPECT_FALSE(coordinator->startIfConfigured(executor()));
    // A second coordinator in the same process shares the flag.
    UITestBridgeCoordinator another(UITestBridgeConfiguration { requestPath, responsePath }, startFlag, logger);
    // Refused because the first coordinator has set the flag, although this one has a valid
    // configuration. Refused starts add no started event, so the count stays at 1.
    EXPECT_FALSE(another.startIfConfigured(executor()));
    EXPECT_EQ(recordedEvents(logPath, "ui-test.bridge.started").size(), 1u);

    EXPECT_EQ(UITestBridgeCoordinator::processStartFlag(), UITestBridgeCoordinator::processStartFlag());
}

// The answer carries the command's own id, so the driver can match it to its request.
TEST(UITestBridgeCoordinator, AnswersForALostAppState)
{
    const UITestBridgeCommandEnvelope command { .id = "c9", .type = UITestBridgeCommandType::click };
    EXPECT_EQ(UITestBridgeCoordinator::lostAppStateResponse(command),
        (UITestBridgeResponseEnvelope { .id = "c9", .ok = false, .error = "UI test bridge lost its app state" }));
}

} // namespace
} // namespace plivar
