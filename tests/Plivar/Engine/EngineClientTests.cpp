/*
 * Drives EngineClient with a fake HTTP transport, fake sockets and a hand-moved clock, to pin down
 * its connection states, reconnect timing, message decoding, requests and error mapping. The
 * fixture turns signals into lists of strings, flags and ports, and tests compare whole lists, so
 * an extra event fails as surely as a missing one. Socket tests act on the latest fake socket and
 * then run pending events, because the client handles socket results on the main loop. HTTP tests
 * connect first, since the port gives requests their address, then set the fake's answer and run
 * the operation's task to its end.
 */
#include "Plivar/Engine/EngineClient.hpp"

#include "Fakes/FakeHttpTransport.hpp"
#include "Fakes/FakeWebSocket.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/Strings.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace plivar {

// The two channels nothing outside the client subscribes to.
struct EngineClientProbe {
    // Returns a reference, so a handler connected through it sits on the client's own signal. The
    // struct stands outside the unnamed namespace, where a friend declaration in another file can
    // name it.
    static sigc::signal<void()>& hotReload(EngineClient& client) { return client.hotReload_; }
    static sigc::signal<void(const FileConflictEvent&)>& fileConflict(EngineClient& client)
    {
        return client.fileConflict_;
    }
};

namespace {

using Header = std::pair<std::string, std::string>;

// Drops the result type, so operations that return different records fit the one function type the
// tables below use. Failures still pass through the co_await. The task is taken by value and so
// lives in the coroutine's frame for as long as it runs.
template <class T>
Task<void> discard(Task<T> task)
{
    co_await std::move(task);
}

// Gives the exception itself, so a caller can rethrow it and tell error types apart, or null when
// the task succeeded. The task's value is dropped; a caller that needs it must store it from
// inside the task.
template <class T>
std::exception_ptr failureOf(Task<T> task)
{
    try {
        runUntilComplete(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The message of the EngineError `task` fails with; a test failure otherwise.
template <class T>
std::string engineErrorOf(Task<T> task)
{
    try {
        runUntilComplete(std::move(task));
        ADD_FAILURE() << "succeeded, expected an EngineError";
    } catch (const EngineError& error) {
        return error.message();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "failed with another error: " << error.what();
    }
    // Reached only after a failure has been recorded. A placeholder is returned instead of
    // throwing, so a loop over many cases carries on with the next one.
    return "<none>";
}

// For answers that arrived but do not hold the expected record. An EngineError or a transport
// error does not satisfy it, which keeps "unreadable answer" apart from "the engine refused".
template <class T>
void expectDecodingError(Task<T> task)
{
    EXPECT_THROW(runUntilComplete(std::move(task)), DecodingError);
}

// Holds one client with its fakes and records what it signals. Tests reach into the fakes
// directly: socket results through the factory's latest task, HTTP answers through the transport,
// time through the clock.
class EngineClientTest : public testing::Test {
protected:
    EngineClientTest()
    {
        client.engineReady().connect([this](const EngineReadyEvent& event) {
            events.push_back("ready " + event.devServerUrl + " " + std::to_string(event.enginePort));
        });
        client.engineError().connect([this](const EngineErrorEvent& event) { events.push_back("error " + event.message); });
        client.engineNotice().connect([this](const EngineNoticeEvent& event) {
            // The bracket after the message appears only when the notice has a kind, and lists the
            // fonts or, failing those, the scripts. For example, kind "font-fallback" with Inter
            // and Roboto Mono gives "notice Fonts. [font-fallback: Inter, Roboto Mono]". Commands
            // get a bracket of their own.
            std::string text = "notice " + event.message;
            if (event.kind)
                text += " [" + *event.kind + ": "
                    + joined(event.fonts.value_or(event.scripts.value_or(std::vector<std::string> {})), ", ") + "]";
            if (event.commands)
                text += " [commands: " + joined(*event.commands, "; ") + "]";
            events.push_back(text);
        });
        client.fileChanged().connect([this](const FileChangedEvent& event) {
            // A missing trace id is written as "-", so the expected strings show that it was
            // absent and not merely empty.
            events.push_back("changed " + event.file + " " + event.action + " " + event.traceId.value_or("-"));
        });
        client.indexUpdated().connect([this](const IndexUpdatedEvent& event) {
            events.push_back("index " + event.file + " " + event.traceId.value_or("-"));
        });
        client.perfTrace().connect([this](const PerfTraceEvent& event) {
            events.push_back("trace " + event.traceId + " " + std::to_string(event.stages.size()));
        });
        EngineClientProbe::fileConflict(client).connect(
            [this](const FileConflictEvent& event) { events.push_back("conflict " + event.file); });
        EngineClientProbe::hotReload(client).connect([this] { events.push_back("hot reload"); });
        // The state is read from the client inside the handler, so the list also proves that the
        // property already has its new value when the signal fires.
        client.isConnectedChanged.connect([this] { connectionChanges.push_back(client.isConnected()); });
        client.connectionGaveUp.connect([this](int port) { gaveUp.push_back(port); });
    }

    void TearDown() override
    {
        // Ends the connection while the lists, the fakes and the clock still exist. Running the
        // pending events afterwards lets a receive loop that was still waiting finish before the
        // members are destroyed.
        client.disconnect();
        runPendingEvents();
    }

    // Returns once the socket has been started, not once it is open. Tests that need the state
    // between the two use this and call open() themselves.
    void connect(int port) { runUntilComplete(client.connect(port, "s3cret")); }

    // Connects and completes the handshake.
    FakeWebSocketTask& connectAndOpen(int port)
    {
        // The reference stays usable after a later connect, because the factory keeps its earlier
        // tasks. Tests rely on that to make a replaced socket speak late.
        connect(port);
        sockets->latest().open();
        runPendingEvents();
        return sockets->latest();
    }

    std::chrono::milliseconds timeToNextTimer() const
    {
        const auto deadline = clock.nextDeadline();
        // With no timer pending the result is -1ms. No expected delay has that value, so a missing
        // reconnect shows up as a plain mismatch.
        if (!deadline)
            return -1ms;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock.now());
    }

    std::vector<Json> logLines() const
    {
        std::vector<Json> lines;
        // A log file that was never written reads as empty text and gives no lines, so a test can
        // check the number of entries before it looks at one.
        std::istringstream text(readTextFileIfPresent(logPath).value_or(""));
        for (std::string line; std::getline(text, line);)
            lines.push_back(Json::parse(line));
        return lines;
    }

    // Declaration order matters here. The manual clock is in place before the client is built and
    // outlives it, the log path needs the directory, and the logger needs the path. The result
    // lists come after the client and are destroyed before it, which is why TearDown disconnects
    // first.
    ManualClock clock;
    ScopedClock useManualClock { clock };
    TempDirectory directory;
    std::string logPath = directory.filePath("diagnostics.jsonl");
    ChaosDiagnosticsLogger logger { Environment { { "PLIVAR_UI_TEST_APP_LOG", logPath } } };
    std::shared_ptr<FakeHttpTransport> http = std::make_shared<FakeHttpTransport>();
    std::shared_ptr<FakeWebSocketFactory> sockets = std::make_shared<FakeWebSocketFactory>();
    // Uses the production delay rule, so the reconnect tests below measure the real one, two and
    // four second waits against the manual clock.
    EngineClient client { http, sockets, EngineClient::defaultReconnectDelay, &logger };

    std::vector<std::string> events;
    std::vector<bool> connectionChanges;
    std::vector<int> gaveUp;
};

// ---------------------------------------------------------------------------
// Connection

TEST_F(EngineClientTest, IsConnectedOnlyOnceTheHandshakeHasSucceeded)
{
    // Starting the socket and issuing its first receive both happen during connect(). Running
    // events before open() shows that time on the loop alone does not make the client count as
    // connected.
    connect(4100);
    ASSERT_EQ(sockets->tasks.size(), 1u);
    auto& socket = sockets->latest();
    EXPECT_EQ(socket.url, "ws://localhost:4100/ws");
    EXPECT_TRUE(socket.started);
    EXPECT_TRUE(socket.hasPendingReceive());
    EXPECT_EQ(client.currentPort(), 4100);

    runPendingEvents();
    EXPECT_FALSE(client.isConnected());

    socket.open();
    EXPECT_FALSE(client.isConnected()) << "the handshake result is handled on the main loop";
    runPendingEvents();
    EXPECT_TRUE(client.isConnected());
    EXPECT_THAT(connectionChanges, ElementsAre(true));
}

TEST_F(EngineClientTest, AFailedHandshakeNeverCountsAsConnected)
{
    connect(4100);
    sockets->latest().fail("connection refused");
    runPendingEvents();

    EXPECT_FALSE(client.isConnected());
    // The client was not connected before the attempt either, so there is no change to report; a
    // signal here would tell listeners about a loss that never happened.
    EXPECT_THAT(connectionChanges, IsEmpty());
    EXPECT_EQ(timeToNextTimer(), 1000ms) << "the failure still schedules a reconnect";
}

TEST_F(EngineClientTest, ConnectingAgainClosesTheOldSocketAndIgnoresItsLateResults)
{
    auto& first = connectAndOpen(4100);
    connect(4200);
    auto& second = sockets->latest();
    // 1001 is the WebSocket status code for "going away". It is sent by the client's own closing,
    // here because another connect replaced the socket.
    EXPECT_THAT(first.closeCodes, ElementsAre(1001));
    EXPECT_EQ(second.url, "ws://localhost:4200/ws");
    EXPECT_FALSE(client.isConnected()) << "the new socket has not finished its handshake";

    // The connection has to be up on the new socket before the old one speaks, so that a stray
    // event could only come from the old socket's receive.
    second.open();
    runPendingEvents();
    ASSERT_TRUE(client.isConnected());

    // The old socket's last receive is still out; whatever it says now is ignored.
    first.deliverText(R"({"type":"engine:ready","payload":{"devServerUrl":"http://old","enginePort":4100}})");
    runPendingEvents();
    EXPECT_THAT(events, IsEmpty());
    EXPECT_FALSE(first.hasPendingReceive()) << "the old socket's loop ended";

    connect(4300);
    auto& third = sockets->latest();
    connect(4400);
    // Both results are set before the loop runs, so the client meets them only after the switch to
    // 4400. Neither may touch the new connection: the open must not mark it connected and the
    // failure must not schedule a retry.
    third.open(); // a handshake that completes after its socket was replaced
    third.fail();
    runPendingEvents();
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(clock.pendingTimerCount(), 0u) << "an old socket's failure starts no reconnect";
    EXPECT_EQ(client.currentPort(), 4400);
}

TEST_F(EngineClientTest, DisconnectClosesTheSocketForgetsThePortAndIgnoresLateResults)
{
    auto& socket = connectAndOpen(4100);
    client.disconnect();

    EXPECT_THAT(socket.closeCodes, ElementsAre(1001));
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.currentPort());
    EXPECT_THAT(connectionChanges, ElementsAre(true, false));

    // The closed socket reports its failure only now. It must lead neither to a reconnect timer
    // nor to a second "false" in the list of changes.
    socket.fail();
    runPendingEvents();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    EXPECT_THAT(connectionChanges, ElementsAre(true, false));
    // Forgetting the port also stops HTTP operations: without it there is no address to build, so
    // the call fails before the transport sees a request.
    EXPECT_THROW(runUntilComplete(client.resolve("abc")), URLError);
    EXPECT_THAT(http->requests, IsEmpty());
}

TEST_F(EngineClientTest, APortThatMakesNoAddressFailsWithTheBadURLError)
{
    connectAndOpen(4100);
    try {
        // Port numbers end at 65535, so 70000 gives no valid address. The old socket is closed all
        // the same, so a failed connect leaves the client disconnected and not attached to the
        // previous engine.
        connect(70000);
        ADD_FAILURE() << "connected to port 70000";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::badURL);
    }
    EXPECT_EQ(sockets->tasks.size(), 1u) << "no socket is made";
    EXPECT_THAT(sockets->latest().closeCodes, ElementsAre(1001));
    EXPECT_FALSE(client.isConnected()) << "the old socket was closed";
}

// ---------------------------------------------------------------------------
// Reconnect

TEST(EngineClientReconnectDelay, DoublesFromOneSecond)
{
    // Attempts count from 1 and the delay is in nanoseconds: 1'000'000'000 is one second. Each
    // further attempt doubles it, so the third waits four seconds.
    EXPECT_EQ(EngineClient::defaultReconnectDelay(1), 1'000'000'000u);
    EXPECT_EQ(EngineClient::defaultReconnectDelay(2), 2'000'000'000u);
    EXPECT_EQ(EngineClient::defaultReconnectDelay(3), 4'000'000'000u);
}

TEST_F(EngineClientTest, ReconnectsAfterOneTwoAndFourSecondsThenGivesUpAndSaysSo)
{
    connectAndOpen(4100).fail();
    runPendingEvents();
    EXPECT_FALSE(client.isConnected());

    // One entry for each attempt allowed after the first loss. The loop steps to one millisecond
    // before the deadline and then onto it: for the first attempt there is still one socket at 999
    // ms and there are two at 1000 ms.
    const std::chrono::milliseconds expectedDelays[] = { 1000ms, 2000ms, 4000ms };
    for (std::size_t attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        ASSERT_EQ(timeToNextTimer(), expectedDelays[attempt]);
        clock.advance(expectedDelays[attempt] - 1ms);
        EXPECT_EQ(sockets->tasks.size(), attempt + 1) << "not re-opened early";
        clock.advance(1ms);
        ASSERT_EQ(sockets->tasks.size(), attempt + 2);
        EXPECT_EQ(sockets->latest().url, "ws://localhost:4100/ws");
        // A reconnect has to present the same secret as the first connect, so the client must keep
        // it together with the port for as long as it retries.
        EXPECT_THAT(sockets->latest().headers, ElementsAre(Header("Authorization", "Bearer s3cret")));
        EXPECT_TRUE(gaveUp.empty());

        // Fails without opening or delivering anything, so nothing resets the attempt count and
        // the next delay is the longer one.
        sockets->latest().fail(); // the engine is still gone
        runPendingEvents();
    }

    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    clock.advance(1h);
    runPendingEvents();
    // The original socket and three reconnects make four. An hour of clock time adds no more, and
    // the give-up signal has fired once with the port that was lost.
    EXPECT_EQ(sockets->tasks.size(), 4u);
    EXPECT_FALSE(client.isConnected());
    EXPECT_THAT(gaveUp, ElementsAre(4100));

    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["category"], "app.engine.connection-lost");
    // Port and attempts are logged as strings, not numbers, and the comparison covers the whole
    // object, so an added metadata key fails here too.
    EXPECT_EQ(lines[0]["metadata"], Json({ { "port", "4100" }, { "attempts", "3" } }));

    // Opening the project again starts afresh.
    connect(4100);
    // An explicit connect clears the count left by the three failures. Without that, this failure
    // would give up at once instead of waiting one second.
    sockets->latest().fail();
    runPendingEvents();
    EXPECT_EQ(timeToNextTimer(), 1000ms);
}

TEST_F(EngineClientTest, AReceivedMessageResetsTheAttemptCount)
{
    connectAndOpen(4100).fail();
    runPendingEvents();
    clock.advance(1000ms);
    sockets->latest().fail();
    runPendingEvents();
    // Two failures in a row have raised the delay to two seconds. This is the state the message
    // below has to undo; without the reset the last failure would wait four seconds.
    ASSERT_EQ(timeToNextTimer(), 2000ms);
    clock.advance(2000ms);

    auto& reopened = sockets->latest();
    reopened.open();
    // Any readable event would serve; what counts is that the engine has spoken on the reopened
    // socket before it fails again.
    reopened.deliverText(R"({"type":"index:updated","payload":{"file":"a.tsx"}})");
    runPendingEvents();
    EXPECT_TRUE(client.isConnected());

    reopened.fail();
    runPendingEvents();
    EXPECT_EQ(timeToNextTimer(), 1000ms);
}

TEST_F(EngineClientTest, APendingAttemptNeverFiresAfterDisconnectOrConnect)
{
    connectAndOpen(4100).fail();
    runPendingEvents();
    ASSERT_EQ(clock.pendingTimerCount(), 1u);
    // The timer is already scheduled at this point, so disconnect has to make that attempt void;
    // preventing later ones is not enough. The hour is far beyond the longest delay and would set
    // off a timer that was left behind.
    client.disconnect();
    runPendingEvents();
    clock.advance(1h);
    runPendingEvents();
    EXPECT_EQ(sockets->tasks.size(), 1u);
    EXPECT_FALSE(client.isConnected());

    connectAndOpen(4100).fail();
    runPendingEvents();
    connect(4200);
    runPendingEvents();
    clock.advance(1h);
    runPendingEvents();
    // Two sockets to port 4100 and one to 4200. A fourth would mean that the attempt pending for
    // the old port had fired after the new connect.
    ASSERT_EQ(sockets->tasks.size(), 3u);
    EXPECT_EQ(sockets->latest().url, "ws://localhost:4200/ws");
    EXPECT_THAT(gaveUp, IsEmpty());
}

TEST_F(EngineClientTest, AsksTheDelayRuleForEachAttemptAndNeverCutsItShort)
{
    std::vector<std::int64_t> attempts;
    // A second client on the same fakes. The fixture's client is never connected in this test, so
    // the latest socket and the pending timer belong to this one.
    EngineClient custom(
        http, sockets,
        [&attempts](std::int64_t attempt) -> std::uint64_t {
            attempts.push_back(attempt);
            // The delay does not fall on a whole millisecond. The timer must be set to 2 ms,
            // rounded up, because 1 ms would fire before the requested time had passed.
            return 1'500'000; // 1.5 ms
        },
        &logger);
    runUntilComplete(custom.connect(4100, "s3cret"));
    // Four failures but three questions: the first three each ask for a delay, with 1, 2 and 3,
    // and the fourth gives up without asking.
    for (int failure = 0; failure < 4; ++failure) {
        sockets->latest().fail();
        runPendingEvents();
        if (failure < 3) {
            ASSERT_EQ(timeToNextTimer(), 2ms);
            clock.advance(2ms);
        }
    }
    EXPECT_THAT(attempts, ElementsAre(1, 2, 3));
    EXPECT_EQ(sockets->tasks.size(), 4u);
    // TearDown disconnects only the fixture's client, so this one is shut down here, while the
    // list its delay rule writes to still exists.
    custom.disconnect();
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(EngineClientTest, TurnsEachMessageTypeIntoItsEventFromTextAndBinaryFrames)
{
    // Pairs a raw frame with the string the fixture records for it. Some frames carry keys the
    // event does not use, such as "line" or "extra", to show that additions by the engine do no
    // harm; the index:updated frame has no trace id and so ends in "-".
    struct Case {
        const char* frame;
        const char* event;
    };
    const Case cases[] = {
        { R"({"type":"engine:ready","payload":{"devServerUrl":"http://127.0.0.1:3000","enginePort":24242}})",
            "ready http://127.0.0.1:3000 24242" },
        { R"({"type":"engine:error","payload":{"message":"dev server exited"}})", "error dev server exited" },
        { R"({"type":"engine:notice","payload":{"message":"A change was completed: a.tsx, b.tsx."}})",
            "notice A change was completed: a.tsx, b.tsx." },
        { R"({"type":"engine:notice","payload":{"kind":"font-fallback","fonts":["Inter","Roboto Mono"],"message":"Fonts."}})",
            "notice Fonts. [font-fallback: Inter, Roboto Mono]" },
        { R"({"type":"engine:notice","payload":{"kind":"dev-companions","scripts":["db-server:file"],"commands":["npx json-server db.json"],"message":"Beside."}})",
            "notice Beside. [dev-companions: db-server:file] [commands: npx json-server db.json]" },
        { R"({"type":"file:changed","payload":{"file":"app/page.tsx","action":"edit","traceId":"t1","line":3}})",
            "changed app/page.tsx edit t1" },
        { R"({"type":"file:conflict","payload":{"file":"app/page.tsx"}})", "conflict app/page.tsx" },
        { R"({"type":"index:updated","payload":{"file":"app/page.tsx"},"extra":1})", "index app/page.tsx -" },
        { R"({"type":"hmr:update","payload":{}})", "hot reload" },
        { R"({"type":"perf:trace","payload":{"traceId":"m-1","kind":"move","stages":[{"name":"a","timestampMs":1}]}})",
            "trace m-1 1" },
    };
    // One socket serves all the frames, so the check for a pending receive before each delivery
    // also shows that the loop asked for the next message after handling the last one.
    auto& socket = connectAndOpen(4100);
    for (const auto& testCase : cases) {
        for (const bool binary : { false, true }) {
            SCOPED_TRACE(std::string(binary ? "binary " : "text ") + testCase.frame);
            events.clear();
            ASSERT_TRUE(socket.hasPendingReceive());
            if (binary)
                socket.deliverBinary(testCase.frame);
            else
                socket.deliverText(testCase.frame);
            runPendingEvents();
            EXPECT_THAT(events, ElementsAre(testCase.event));
        }
    }
}

TEST_F(EngineClientTest, DropsMessagesItCannotUseAndReadsOn)
{
    // The frames fail at different stages: not a JSON object, a missing or non-string type, a
    // payload that is absent or no object, a missing or mistyped field, an unknown type, and bytes
    // that are not UTF-8. Type names are case-sensitive. Even hmr:update needs a payload, although
    // its event carries nothing.
    const char* dropped[] = {
        "not json",
        "[1,2]",
        R"({"payload":{"file":"a"}})",
        R"({"type":7,"payload":{}})",
        R"({"type":"index:updated"})",
        R"({"type":"index:updated","payload":null})",
        R"({"type":"index:updated","payload":"a.tsx"})",
        R"({"type":"hmr:update"})",
        R"({"type":"engine:ready","payload":{"devServerUrl":"http://127.0.0.1:3000"}})",
        R"({"type":"file:changed","payload":{"file":"a.tsx","action":"edit","line":"3"}})",
        R"({"type":"Engine:Ready","payload":{"devServerUrl":"x","enginePort":1}})",
        R"({"type":"engine:notice","payload":{"text":"no message"}})",
        R"({"type":"something:new","payload":{"a":1}})",
        "{\"type\":\"engine:error\",\"payload\":{\"message\":\"\xff\xfe\"}}",
    };
    auto& socket = connectAndOpen(4100);
    for (const char* frame : dropped) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(socket.hasPendingReceive());
        // WebSocket text frames must be valid UTF-8, so the last entry could only come as binary.
        // All entries are sent that way to take the same path.
        socket.deliverBinary(frame);
        runPendingEvents();
    }
    EXPECT_THAT(events, IsEmpty());
    EXPECT_TRUE(client.isConnected());

    // Shows that the silence above came from dropping the messages and not from a receive loop
    // that had ended.
    socket.deliverText(R"({"type":"engine:error","payload":{"message":"still listening"}})");
    runPendingEvents();
    EXPECT_THAT(events, ElementsAre("error still listening"));
}

TEST_F(EngineClientTest, ASubscriberHearsOnlyLaterEvents)
{
    auto& socket = connectAndOpen(4100);
    socket.deliverText(R"({"type":"engine:error","payload":{"message":"first"}})");
    runPendingEvents();

    std::vector<std::string> late;
    // Joins after the first error was handled and gets only the second. Code that depends on an
    // event such as engine:ready must therefore subscribe before it connects.
    client.engineError().connect([&late](const EngineErrorEvent& event) { late.push_back(event.message); });
    socket.deliverText(R"({"type":"engine:error","payload":{"message":"second"}})");
    runPendingEvents();
    EXPECT_THAT(late, ElementsAre("second"));
}

// ---------------------------------------------------------------------------
// HTTP operations

struct Call {
    // The name labels failures in the loops below. The client is passed in at call time, so a
    // table can be built once and run against a client in any state, with or without a port.
    const char* name;
    std::function<Task<void>(EngineClient&)> run;
};

// Every endpoint operation, with the request it must send.
struct RequestCase {
    Call call;
    HttpRequest::Method method;
    const char* path;
    // Compared as text and not as parsed JSON, so the order of keys and the omission of absent
    // fields are part of what is checked. It is null for GET.
    const char* body; // POST only
};

std::vector<RequestCase> requestCases()
{
    using M = HttpRequest::Method;
    // A typed empty optional for the arguments left out. The lambdas capture it by value because
    // they run after this function has returned and its locals are gone.
    const std::optional<std::string> none;
    // The expected paths fix the escaping. In a file path the slash becomes %2F, so the whole path
    // stays one segment, while parentheses, ":" and "@" are kept; "é" is escaped as its two UTF-8
    // bytes, %C3%A9. In the "rendered" query ":" and the brackets are escaped as well. Absent
    // optional arguments leave their key out, while empty strings are sent.
    return {
        { { "resolve", [](EngineClient& c) { return discard(c.resolve("Ab9_-x")); } }, M::get, "/api/resolve/Ab9_-x",
            nullptr },
        { { "template context", [](EngineClient& c) { return discard(c.resolveTemplateContext("o1")); } }, M::get,
            "/api/template-context/o1", nullptr },
        { { "promotion context", [](EngineClient& c) { return discard(c.promotionContext("o1", std::nullopt)); } },
            M::get, "/api/promotion-context/o1", nullptr },
        { { "promotion context with the page's classes",
              [](EngineClient& c) { return discard(c.promotionContext("o1", "px-2 md:bg-[#fff]")); } },
            M::get, "/api/promotion-context/o1?rendered=px-2%20md%3Abg-%5B%23fff%5D", nullptr },
        { { "template scopes, none", [](EngineClient& c) { return discard(c.resolveTemplateScopes({})); } }, M::post,
            "/api/template-scopes", R"({"oids":[]})" },
        { { "template scopes, repeats kept",
              [](EngineClient& c) { return discard(c.resolveTemplateScopes({ "b", "a", "b" })); } },
            M::post, "/api/template-scopes", R"({"oids":["b","a","b"]})" },
        { { "file with a route group", [](EngineClient& c) { return discard(c.elements("app/(marketing)/page.tsx")); } },
            M::get, "/api/file/app%2F(marketing)%2Fpage.tsx", nullptr },
        { { "file with odd characters",
              [](EngineClient& c) { return discard(c.elements("src/a b;c%d?e#f~!$&'*+,=:@-é.tsx")); } },
            M::get, "/api/file/src%2Fa%20b%3Bc%25d%3Fe%23f~!$&'*+,=:@-%C3%A9.tsx", nullptr },
        { { "parse classes, empty", [](EngineClient& c) { return discard(c.parseClasses("")); } }, M::post,
            "/api/parse-classes", R"({"className":""})" },
        { { "project navigator", [](EngineClient& c) { return discard(c.projectNavigator()); } }, M::get,
            "/api/project-navigator", nullptr },
        { { "scenario catalog", [](EngineClient& c) { return discard(c.scenarioCatalog()); } }, M::get,
            "/api/scenario-lab", nullptr },
        { { "design system", [](EngineClient& c) { return discard(c.designSystemManifest()); } }, M::get,
            "/api/design-system", nullptr },
        { { "google fonts", [](EngineClient& c) { return discard(c.googleFontCatalog("font-sans")); } }, M::post,
            "/api/design-system/google-fonts", R"({"tokenId":"font-sans"})" },
        { { "syntax issues", [](EngineClient& c) { return discard(c.syntaxIssues()); } }, M::get, "/api/syntax-issues",
            nullptr },
        { { "class target", [](EngineClient& c) { return discard(c.classEditTarget("o1")); } }, M::get,
            "/api/class-edit-target/o1", nullptr },
        { { "class target with the page's classes",
              [](EngineClient& c) { return discard(c.classEditTarget("o1", "p-4 md:bg-[#fff]/50")); } },
            M::get, "/api/class-edit-target/o1?rendered=p-4%20md%3Abg-%5B%23fff%5D%2F50", nullptr },
        { { "text target", [](EngineClient& c) { return discard(c.textEditTarget("o1")); } }, M::get,
            "/api/text-edit-target/o1", nullptr },
        { { "image target", [](EngineClient& c) { return discard(c.imageEditTarget("o1")); } }, M::get,
            "/api/image-edit-target/o1", nullptr },
        { { "icon target", [](EngineClient& c) { return discard(c.iconEditTarget("o1")); } }, M::get,
            "/api/icon-edit-target/o1", nullptr },
        { { "icon catalog", [](EngineClient& c) { return discard(c.iconCatalog(IconProvider::lucideReact)); } }, M::get,
            "/api/icon-catalog/lucide-react", nullptr },
        { { "design token", [](EngineClient& c) { return discard(c.updateDesignToken("color-primary", "#fff")); } },
            M::post, "/api/design-system/token", R"({"tokenId":"color-primary","value":"#fff"})" },
        { { "move, bare", [none](EngineClient& c) { return discard(c.moveElement("a", "p", none, none)); } }, M::post,
            "/api/move", R"({"oid":"a","targetParentOid":"p"})" },
        { { "move, full", [](EngineClient& c) { return discard(c.moveElement("a", "p", "b", "t-1")); } }, M::post,
            "/api/move", R"({"oid":"a","targetParentOid":"p","insertBeforeOid":"b","traceId":"t-1"})" },
        { { "move, with the versions the page's oids come from",
              [none](EngineClient& c) {
                  // Only a reference with a file and a version becomes an origin. The one for "p"
                  // has neither and is left out, so a single entry with the role "element" is
                  // sent. The domId is not part of the request.
                  return discard(c.moveElement("a", "p", none, none,
                      {RuntimeNodeRef {.domId = "d1", .oid = "a", .file = "app/page.tsx", .version = "v1"},
                          RuntimeNodeRef {.domId = "d2", .oid = "p"}}));
              } },
            M::post, "/api/move",
            R"({"oid":"a","targetParentOid":"p","origins":[{"oid":"a","file":"app/page.tsx","version":"v1","role":"element"}]})" },
        { { "preflight, with versions",
              [none](EngineClient& c) {
                  // The expected roles follow the order of the references: element, target parent,
                  // insert-before. The first has no file or version and is dropped, yet the others
                  // keep their roles; the third is sent as "insertBefore" although its oid equals
                  // that of the moved element.
                  return discard(c.preflightMoveElement("a", "p", "a",
                      {RuntimeNodeRef {.domId = "d1", .oid = "a"},
                          RuntimeNodeRef {.domId = "d2", .oid = "p", .file = "app/page.tsx", .version = "v2"},
                          RuntimeNodeRef {.domId = "d3", .oid = "a", .file = "app/page.tsx", .version = "v1"}}));
              } },
            M::post, "/api/move-preflight",
            R"({"oid":"a","targetParentOid":"p","insertBeforeOid":"a","origins":[{"oid":"p","file":"app/page.tsx","version":"v2","role":"targetParent"},{"oid":"a","file":"app/page.tsx","version":"v1","role":"insertBefore"}]})" },
        { { "preflight, bare", [none](EngineClient& c) { return discard(c.preflightMoveElement("a", "p", none)); } },
            M::post, "/api/move-preflight", R"({"oid":"a","targetParentOid":"p"})" },
        { { "preflight, full", [](EngineClient& c) { return discard(c.preflightMoveElement("a", "p", "b")); } }, M::post,
            "/api/move-preflight", R"({"oid":"a","targetParentOid":"p","insertBeforeOid":"b"})" },
        { { "class edit", [](EngineClient& c) { return discard(c.applyEdit("a", "p-4 \"x\"")); } }, M::post,
            "/api/edit", R"({"oid":"a","className":"p-4 \"x\""})" },
        { { "class edit with the page's classes", [](EngineClient& c) { return discard(c.applyEdit("a", "p-4", "p-2")); } },
            M::post, "/api/edit", R"({"oid":"a","className":"p-4","renderedClassName":"p-2"})" },
        { { "text edit, empty", [](EngineClient& c) { return discard(c.applyTextEdit("a", "")); } }, M::post,
            "/api/edit-text", R"({"oid":"a","text":""})" },
        { { "image swap", [](EngineClient& c) { return discard(c.swapImage("a", "public/b.png")); } }, M::post,
            "/api/swap-image", R"({"oid":"a","projectAssetPath":"public/b.png"})" },
        { { "icon swap", [](EngineClient& c) { return discard(c.swapIcon("a", "ArrowRight")); } }, M::post,
            "/api/swap-icon", R"({"oid":"a","iconName":"ArrowRight"})" },
        { { "delete", [](EngineClient& c) { return discard(c.deleteElement("a")); } }, M::post, "/api/delete",
            R"({"oid":"a"})" },
        { { "insert, bare", [none](EngineClient& c) { return discard(c.insertElement("div", "p", none, none)); } },
            M::post, "/api/insert", R"({"targetParentOid":"p","tagName":"div"})" },
        { { "insert, full", [](EngineClient& c) { return discard(c.insertElement("div", "p", "b", "flex")); } }, M::post,
            "/api/insert", R"({"targetParentOid":"p","insertBeforeOid":"b","tagName":"div","className":"flex"})" },
        { { "copy-paste, bare",
              [none](EngineClient& c) { return discard(c.copyPasteElement("s", "p", none, "div", none, none)); } },
            M::post, "/api/copy-paste", R"({"sourceOid":"s","targetParentOid":"p","fallbackTagName":"div"})" },
        { { "copy-paste, full",
              [](EngineClient& c) { return discard(c.copyPasteElement("s", "p", "b", "div", "", "Hi")); } },
            M::post, "/api/copy-paste",
            R"({"sourceOid":"s","targetParentOid":"p","insertBeforeOid":"b","fallbackTagName":"div","fallbackClassName":"","fallbackTextContent":"Hi"})" },
        { { "restore, nothing", [none](EngineClient& c) { return discard(c.restoreFiles({}, none)); } }, M::post,
            "/api/history/restore", R"({"files":[]})" },
        { { "restore, two files",
              [](EngineClient& c) {
                  // Files are sent in the order given. The empty content of b.tsx goes out as "",
                  // because restoring a file to nothing differs from leaving it out.
                  return discard(c.restoreFiles({ { "app/page.tsx", "a\n" }, { "b.tsx", "" } }, "t-2"));
              } },
            M::post, "/api/history/restore",
            R"({"files":[{"file":"app/page.tsx","content":"a\n"},{"file":"b.tsx","content":""}],"traceId":"t-2"})" },
    };
}

TEST_F(EngineClientTest, WithoutAPortEveryOperationFailsWithTheBadURLErrorAndSendsNothing)
{
    for (const auto& testCase : requestCases()) {
        SCOPED_TRACE(testCase.call.name);
        // The fixture's client has not been connected here. The URLError has to come out of the
        // task itself, whichever operation is called, with no request reaching the transport.
        EXPECT_THROW(runUntilComplete(testCase.call.run(client)), URLError);
    }
    EXPECT_THAT(http->requests, IsEmpty());
}

TEST_F(EngineClientTest, SendsEachOperationAsItsExactRequest)
{
    // The socket is never opened in this test: HTTP operations need the port and the secret from
    // connect(), not a finished handshake.
    connect(4100);
    std::set<std::string> requestIds;
    for (const auto& testCase : requestCases()) {
        SCOPED_TRACE(testCase.call.name);
        http->requests.clear();
        failureOf(testCase.call.run(client)); // the answer does not matter here
        ASSERT_EQ(http->requests.size(), 1u);
        // A copy, because the two extra headers are cut off below once they have been checked.
        auto request = http->requests[0];
        EXPECT_EQ(request.url, std::string("http://localhost:4100") + testCase.path);
        EXPECT_EQ(request.method, testCase.method);
        if (testCase.method == HttpRequest::Method::post) {
            EXPECT_EQ(request.body, testCase.body);
            // These four POST endpoints only ask a question, and their requests must carry exactly
            // the two common headers. A new POST operation in the table counts as changing files
            // unless its path is added here.
            const bool changesFiles = std::string_view(testCase.path) != "/api/template-scopes"
                && std::string_view(testCase.path) != "/api/parse-classes"
                && std::string_view(testCase.path) != "/api/move-preflight"
                && std::string_view(testCase.path) != "/api/design-system/google-fonts";
            if (changesFiles) {
                // A fresh id and a deadline a post timeout from now, in wall-clock milliseconds.
                ASSERT_EQ(request.headers.size(), 4u);
                EXPECT_EQ(request.headers[2].first, "Plivar-Request-Id");
                // 36 characters of hexadecimal digits and dashes is the length and alphabet of a
                // UUID in text form; the regex does not check where the dashes stand.
                EXPECT_TRUE(std::regex_match(request.headers[2].second, std::regex("[0-9a-f-]{36}")));
                EXPECT_TRUE(requestIds.insert(request.headers[2].second).second) << "ids are never reused";
                EXPECT_EQ(request.headers[3].first, "Plivar-Request-Deadline");
                // Read after the request was made, so a deadline of send time plus 60 s cannot lie
                // more than 60 s ahead of it. The lower bound of 55 s leaves a slow machine five
                // seconds between the two.
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch());
                const auto deadline = std::chrono::milliseconds(std::stoll(request.headers[3].second));
                EXPECT_GT(deadline, now + 55s);
                EXPECT_LE(deadline, now + 60s);
                // Cuts the list back to the two common headers, so that the same exact comparison
                // serves both kinds of POST.
                request.headers.resize(2);
            }
            EXPECT_THAT(request.headers, ElementsAre(Header("Authorization", "Bearer s3cret"), Header("Content-Type", "application/json")));
            EXPECT_EQ(request.timeout, 60s);
        } else {
            EXPECT_THAT(request.headers, ElementsAre(Header("Authorization", "Bearer s3cret")));
            EXPECT_FALSE(request.timeout) << "GET takes the transport's own timeout";
        }
    }
}

// An edit whose answer is lost is not called failed before the engine has
// said what became of it; only a lost answer is asked about.
TEST_F(EngineClientTest, AnEditWhoseAnswerIsLostIsSettledBeforeItCountsAsFailed)
{
    // One way the follow-up question can turn out, and what the caller of the edit must then see.
    // With neither a file nor an error set, the original transport failure has to come through.
    struct SettleCase {
        const char* name;
        std::optional<HttpResponse> settled; // nothing: the question is lost too
        std::optional<std::string> file;     // success
        std::optional<std::string> error;    // EngineError message; neither: the transport's error
    };
    // Only a "completed" outcome replaces the lost answer, and its inner status and body are
    // treated as if they had come directly: the inner 408 becomes an EngineError saying "too late"
    // although the outer status is 200. An abandoned request, a 404 and a second timeout all leave
    // the first error standing.
    const SettleCase cases[] = {
        { "applied", HttpResponse { 200, R"({"requestId":"x","state":"completed","status":200,"body":{"ok":true,"file":"a.tsx","noop":false}})" }, "a.tsx", std::nullopt },
        { "refused as it was", HttpResponse { 200, R"({"requestId":"x","state":"completed","status":408,"body":{"error":"too late"}})" }, std::nullopt, "too late" },
        { "never arrived", HttpResponse { 200, R"({"requestId":"x","state":"abandoned"})" }, std::nullopt, std::nullopt },
        { "an engine without the question", HttpResponse { 404, R"({"error":"no such endpoint"})" }, std::nullopt, std::nullopt },
        { "no answer to the question either", std::nullopt, std::nullopt, std::nullopt },
    };
    connect(4100);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        http->requests.clear();
        // The edit itself always times out here. The question is answered only when the case
        // provides an outcome; otherwise it falls through to the same timeout.
        http->respond = [&](const HttpRequest& request) -> HttpResponse {
            if (request.url.ends_with("/api/request-outcome") && test.settled)
                return *test.settled;
            throw GioError(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Socket I/O timed out");
        };
        std::optional<EditResult> result;
        // The lambda takes the client and the result slot as parameters and captures nothing,
        // because a coroutine's frame keeps its parameters but not the captures of its lambda
        // object. The slot is needed since failureOf drops the task's value.
        const auto failure = failureOf([](EngineClient& c, std::optional<EditResult>& out) -> Task<void> {
            out = co_await c.applyEdit("a", "p-4");
        }(client, result));
        // Exactly one edit and one question: the edit must not be sent again, because the engine
        // may already have applied it.
        ASSERT_EQ(http->requests.size(), 2u);
        const auto& question = http->requests[1];
        EXPECT_EQ(question.url, "http://localhost:4100/api/request-outcome");
        // The question repeats the id from the edit's third header, which is how the engine can
        // tell which request is meant.
        EXPECT_EQ(question.body, R"({"requestId":")" + http->requests[0].headers[2].second + R"("})");
        EXPECT_EQ(question.timeout, EngineClient::settleTimeout);
        EXPECT_THAT(question.headers, ElementsAre(Header("Authorization", "Bearer s3cret"), Header("Content-Type", "application/json")));
        if (test.file) {
            EXPECT_FALSE(failure);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->file, test.file);
            continue;
        }
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EngineError& error) {
            // Compares an optional with a string, so an EngineError in a case that expects the
            // transport's error fails here instead of slipping through.
            EXPECT_EQ(test.error, error.message());
        } catch (const GioError& error) {
            EXPECT_FALSE(test.error);
            EXPECT_STREQ(error.what(), "Socket I/O timed out");
        }
    }

    // An answer that arrived, failing or not, is never questioned.
    http->requests.clear();
    // A 500 is still an answer. Its text is reported directly and the request count stays at one,
    // so no outcome question follows.
    http->respondWith(500, R"({"error":"disk full"})");
    EXPECT_EQ(engineErrorOf(client.applyEdit("a", "p-4")), "disk full");
    EXPECT_EQ(http->requests.size(), 1u);
}

TEST_F(EngineClientTest, EncodesOidsSoTheyStayOnePathSegment)
{
    connect(4100);
    // A slash, "?" or "#" left bare would change which endpoint or query is addressed, and ".."
    // could be resolved away as a path step, so its dots become %2E. The percent sign is escaped
    // too: "x%2F" goes out as "x%252F" and decodes back to the same oid. An empty oid leaves the
    // segment empty.
    const std::pair<const char*, const char*> cases[] = {
        { "a/b?c#d e", "/api/class-edit-target/a%2Fb%3Fc%23d%20e" },
        { "..", "/api/class-edit-target/%2E%2E" },
        { "x%2F", "/api/class-edit-target/x%252F" },
        { "", "/api/class-edit-target/" },
    };
    for (const auto& [oid, path] : cases) {
        SCOPED_TRACE(oid);
        http->requests.clear();
        failureOf(client.classEditTarget(oid));
        ASSERT_EQ(http->requests.size(), 1u);
        EXPECT_EQ(http->requests[0].url, std::string("http://localhost:4100") + path);
    }
}

TEST_F(EngineClientTest, RefusesWhatCannotBeSentBeforeSendingIt)
{
    connect(4100);
    // The byte 0xff never occurs in UTF-8, and 0xc3 begins a two-byte character that is cut off
    // here. The first breaks the address and the second the JSON body, hence the two error types.
    EXPECT_THROW(runUntilComplete(client.elements("app/\xff.tsx")), URLError);
    EXPECT_THROW(runUntilComplete(client.applyEdit("a", "p-4 \xc3")), EncodingError);
    EXPECT_THAT(http->requests, IsEmpty());
}

TEST_F(EngineClientTest, LookupsAbsentOn404AreEmptyOn404AndDecodedOtherwise)
{
    connect(4100);
    // The body is deliberately not JSON: for these three lookups a 404 alone means "nothing
    // there", so the body must not be decoded first.
    http->respondWith(404, "<html>Not found</html>");
    EXPECT_FALSE(runUntilComplete(client.resolve("a")));
    EXPECT_FALSE(runUntilComplete(client.resolveTemplateContext("a")));
    EXPECT_FALSE(runUntilComplete(client.promotionContext("a", std::nullopt)));

    // Other failing statuses are not taken as absence. These lookups do not read the error text
    // either, so the body is decoded as an entry and fails for lack of its fields.
    http->respondWith(500, R"({"error":"index not ready"})");
    expectDecodingError(client.resolve("a"));

    http->respondWith(200, R"({"file":"app/page.tsx","line":4,"col":2,"component":"Home"})");
    const auto entry = runUntilComplete(client.resolve("a"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->file, "app/page.tsx");
    EXPECT_EQ(entry->line, 4);
}

TEST_F(EngineClientTest, EngineErrorsFrom400UpCarryTheEnginesTextOrTheLabel)
{
    connect(4100);
    // The label stops at "(HTTP " so that the status can be appended: a move answered with an
    // empty 503 must report "Move failed (HTTP 503)".
    const std::pair<Call, const char*> operations[] = {
        { { "class target", [](EngineClient& c) { return discard(c.classEditTarget("a")); } },
            "Class edit target lookup failed (HTTP " },
        { { "text target", [](EngineClient& c) { return discard(c.textEditTarget("a")); } },
            "Text edit target lookup failed (HTTP " },
        { { "image target", [](EngineClient& c) { return discard(c.imageEditTarget("a")); } },
            "Image target lookup failed (HTTP " },
        { { "icon target", [](EngineClient& c) { return discard(c.iconEditTarget("a")); } },
            "Icon target lookup failed (HTTP " },
        { { "icon catalog", [](EngineClient& c) { return discard(c.iconCatalog(IconProvider::lucideReact)); } },
            "Icon catalog lookup failed (HTTP " },
        { { "template scopes", [](EngineClient& c) { return discard(c.resolveTemplateScopes({ "a" })); } },
            "Template scope lookup failed (HTTP " },
        { { "google fonts", [](EngineClient& c) { return discard(c.googleFontCatalog("f")); } },
            "Google Fonts catalog lookup failed (HTTP " },
        { { "design token", [](EngineClient& c) { return discard(c.updateDesignToken("t", "v")); } },
            "Design token update failed (HTTP " },
        { { "preflight", [](EngineClient& c) { return discard(c.preflightMoveElement("a", "p", std::nullopt)); } },
            "Move preflight failed (HTTP " },
        { { "move", [](EngineClient& c) { return discard(c.moveElement("a", "p", std::nullopt, std::nullopt)); } },
            "Move failed (HTTP " },
        { { "class edit", [](EngineClient& c) { return discard(c.applyEdit("a", "p-2")); } }, "Edit failed (HTTP " },
        { { "text edit", [](EngineClient& c) { return discard(c.applyTextEdit("a", "Hi")); } },
            "Text edit failed (HTTP " },
        { { "image swap", [](EngineClient& c) { return discard(c.swapImage("a", "b.png")); } },
            "Image swap failed (HTTP " },
        { { "icon swap", [](EngineClient& c) { return discard(c.swapIcon("a", "X")); } }, "Icon swap failed (HTTP " },
        { { "delete", [](EngineClient& c) { return discard(c.deleteElement("a")); } }, "Delete failed (HTTP " },
        { { "insert", [](EngineClient& c) { return discard(c.insertElement("div", "p", std::nullopt, std::nullopt)); } },
            "Insert failed (HTTP " },
        { { "copy-paste",
              [](EngineClient& c) {
                  return discard(c.copyPasteElement("s", "p", std::nullopt, "div", std::nullopt, std::nullopt));
              } },
            "Copy-paste failed (HTTP " },
        { { "restore", [](EngineClient& c) { return discard(c.restoreFiles({}, std::nullopt)); } },
            "Restore failed (HTTP " },
    };
    struct Reply {
        int status;
        const char* body;
        // Optional so that an empty text stays distinct from no text: {"error":""} must be
        // reported as an empty message, not replaced by the label.
        std::optional<std::string> message; // none: the label, the status and ")"
    };
    // The engine's text is used only if the body is JSON with a string under "error". An empty
    // body, HTML, a missing key and a null all lead to the label with the status.
    const Reply replies[] = {
        { 422, R"({"error":"The class is computed"})", "The class is computed" },
        { 404, R"({"error":"Unknown element","code":7})", "Unknown element" },
        { 422, R"({"error":""})", "" },
        { 404, "", std::nullopt },
        { 503, "", std::nullopt },
        { 500, "<html>Internal error</html>", std::nullopt },
        { 400, R"({"message":"no error key"})", std::nullopt },
        { 409, R"({"error":null})", std::nullopt },
    };
    for (const auto& [call, label] : operations) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(call.name) + ", " + std::to_string(reply.status) + " " + reply.body);
            http->respondWith(reply.status, reply.body);
            EXPECT_EQ(engineErrorOf(call.run(client)),
                reply.message.value_or(std::string(label) + std::to_string(reply.status) + ")"));
        }
    }
}

TEST_F(EngineClientTest, AChangeRefusedAsChangedOutsideNamesItsFiles)
{
    connect(4100);
    // Same status as the plain refusal further down. What sets the two apart is the
    // "changedOutside" list in the body, not the 409.
    http->respondWith(409,
        R"({"error":"app/page.tsx changed outside Plivar while this edit was being saved","changedOutside":["app/page.tsx"]})");
    try {
        runUntilComplete(client.applyEdit("a", "p-4"));
        ADD_FAILURE() << "succeeded, expected an EngineError";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.message(), "app/page.tsx changed outside Plivar while this edit was being saved");
        EXPECT_EQ(error.changedOutside(), std::vector<std::string> {"app/page.tsx"});
    }
    // Any other refusal names none.
    http->respondWith(409, R"({"error":"The element moved"})");
    try {
        runUntilComplete(client.applyEdit("a", "p-4"));
        ADD_FAILURE() << "succeeded, expected an EngineError";
    } catch (const EngineError& error) {
        // A refusal without the list gives an empty one and not a leftover from the previous
        // answer, so callers can test for emptiness to tell the two kinds apart.
        EXPECT_TRUE(error.changedOutside().empty());
    }
}

TEST_F(EngineClientTest, BelowStatus400TheBodyMustBeTheRecord)
{
    connect(4100);
    http->respondWith(200, R"({"editable":true,"value":"p-4"})");
    // "editable" and "value" are enough for this record; the third field is absent from the body
    // and has to compare as empty.
    EXPECT_EQ(runUntilComplete(client.classEditTarget("a")), (ClassEditTarget { true, "p-4", std::nullopt }));

    http->respondWith(200, R"({"file":"a.tsx"})");
    expectDecodingError(client.applyEdit("a", "p-4")); // no "ok"
    // Success without a body is not enough: a delete must return its record, so an empty 204
    // counts as unreadable.
    http->respondWith(204, "");
    expectDecodingError(client.deleteElement("a"));
    // The dividing line is 400, not 200. A 302 is therefore decoded like a success, and fails here
    // because "editable" is missing.
    http->respondWith(302, R"({"value":"p-4"})");
    expectDecodingError(client.classEditTarget("a"));

    http->respondWith(200, R"({"ok":true,"file":"app/page.tsx","noop":false})");
    const auto result = runUntilComplete(client.applyEdit("a", "p-4"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.file, "app/page.tsx");
}

TEST_F(EngineClientTest, AnEditResultThatIsNotOkIsAFailure)
{
    connect(4100);
    // These answers have status 200 but say "ok": false. A non-empty string under "error" becomes
    // the message; a missing, empty or non-string one gives "Edit failed". That differs from
    // statuses of 400 and up, where an empty text is kept and the label names the operation.
    const std::pair<const char*, const char*> cases[] = {
        { R"({"ok":false,"error":"The element moved"})", "The element moved" },
        { R"({"ok":false,"file":"a.tsx"})", "Edit failed" },
        { R"({"ok":false,"error":""})", "Edit failed" },
        { R"({"ok":false,"error":42})", "Edit failed" },
    };
    for (const auto& [body, message] : cases) {
        SCOPED_TRACE(body);
        http->respondWith(200, body);
        EXPECT_EQ(engineErrorOf(client.applyEdit("a", "p-4")), message);
        // Restore and move share the rule, including its wording: their fallback is also "Edit
        // failed", not a label of their own.
        EXPECT_EQ(engineErrorOf(client.restoreFiles({ { "a.tsx", "x" } }, std::nullopt)), message);
        EXPECT_EQ(engineErrorOf(client.moveElement("a", "p", std::nullopt, "t")), message);
    }
    // Records that carry no success flag are untouched by this rule.
    http->respondWith(200, R"({"allowed":false,"sourceFile":"a","targetFile":"b","fallbackRecommendation":"copy",
        "transferableImports":[],"unresolvableLocals":["x"]})");
    // "allowed": false is a valid answer to the question asked, so it comes back as a record and
    // does not throw.
    EXPECT_FALSE(runUntilComplete(client.preflightMoveElement("a", "p", std::nullopt)).allowed);
}

TEST_F(EngineClientTest, UncheckedLookupsDecodeWhateverComesBack)
{
    connect(4100);
    // For these operations a 404 is neither "absent" nor an EngineError. The status is ignored,
    // and the HTML simply fails to decode.
    http->respondWith(404, "<html>Not found</html>");
    expectDecodingError(client.projectNavigator());
    expectDecodingError(client.syntaxIssues());

    // The other side of the same rule: a body of the right shape is accepted even with status 500.
    // The outer "file" does not match the one asked for and is not compared with it.
    http->respondWith(500, R"({"file":"whatever.tsx","elements":[{"oid":"a","file":"app/page.tsx","line":1,"col":0,
        "component":"Home"},{"oid":"b","file":"app/page.tsx","line":2,"col":4,"component":"Home"}]})");
    const auto elements = runUntilComplete(client.elements("app/page.tsx"));
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].oid, "b");

    // The second issue has no message. The good first one is not returned alone, so a caller gets
    // either the complete list or an error.
    http->respondWith(200, R"([{"file":"a.tsx","kind":"syntax","message":"Unexpected token","line":3,"col":1},
        {"file":"b.tsx","kind":"syntax"}])");
    expectDecodingError(client.syntaxIssues()); // one bad element fails the list

    http->respondWith(200, R"({"routeGroups":[],"globalScenarios":[{"id":"s","title":"S","family":"Loading",
        "source":"declared","applyMode":"fullLoad","availability":"ready","tags":[]}]})");
    expectDecodingError(client.scenarioCatalog());
}

TEST_F(EngineClientTest, TransportFailuresPassUnchangedAndChangeNothing)
{
    auto& socket = connectAndOpen(4100);
    // Every request is refused at the transport, so a follow-up question about the edit would meet
    // the same error and could not change the outcome.
    http->respond = [](const HttpRequest&) -> HttpResponse {
        throw GioError(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect: Connection refused");
    };
    try {
        runUntilComplete(client.applyEdit("a", "p-4"));
        ADD_FAILURE() << "succeeded";
    } catch (const GioError& error) {
        // Checks domain and code, not just the type: the caller gets the transport's own error,
        // not one wrapped in an EngineError.
        EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED));
    }
    // A failed HTTP call says nothing about the socket. The connection, the port and the reconnect
    // timer stay as they were; only the socket's own failure starts a reconnect.
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(client.currentPort(), 4100);
    EXPECT_THAT(socket.closeCodes, IsEmpty());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace plivar
