// The libsoup adapters end to end: the engine client over the real HTTP
// transport and WebSocket against a scripted libsoup server on 127.0.0.1 in
// this process.

#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace plivar {
namespace {

// Runs the main loop until `condition` holds; fails the test instead of
// hanging when it never does.
[[nodiscard]] bool waitFor(const std::function<bool()>& condition)
{
    // The timer's callback writes to this local through a pointer, so the source must not outlive
    // the call.
    bool gaveUp = false;
    const guint guard = g_timeout_add_seconds(
        20, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &gaveUp);
    runUntil([&] { return gaveUp || condition(); });
    // A timer that fired has already removed itself by returning G_SOURCE_REMOVE, and removing its
    // id again would draw a GLib warning. One that has not fired must go now, because it still
    // points at gaveUp.
    if (!gaveUp)
        g_source_remove(guard);
    return !gaveUp;
}

// Runs the task to its end and discards both its result and whatever it throws. It suits calls
// made only for the request they send, whose outcome does not matter to the test.
template <class T>
void failureOf(Task<T> task)
{
    try {
        runUntilComplete(std::move(task));
    } catch (...) {
    }
}

// A port on 127.0.0.1 that nothing listens on (taken and released at once).
int unusedPort()
{
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, so the number has to be read back from the bound
    // socket.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_socket_bind(socket, address, FALSE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(address);
    g_object_unref(loopback);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return port;
}

// Records the request line of each HTTP request exactly as it arrived and
// answers it with 200 and an element list. (libsoup's server hands its
// handlers decoded paths, so it cannot show what was sent.)
class RawRequestLineRecorder {
public:
    RawRequestLineRecorder()
    {
        // Two threads let two connections be served at once. Each handler blocks while it reads,
        // so a socket handshake and an API request need not wait for each other.
        service_ = g_threaded_socket_service_new(2);
        GError* error = nullptr;
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        } else {
            port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(address);
        g_object_unref(loopback);
        // The service's threads may still be serving a connection (the
        // client's socket reconnecting) after this object is gone: what they
        // write lives as long as the service, not as this object.
        g_signal_connect_data(service_, "run", G_CALLBACK(&RawRequestLineRecorder::onRun),
            new std::shared_ptr<Recorded>(recorded_),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Recorded>*>(data); }, GConnectFlags(0));
        g_socket_service_start(G_SOCKET_SERVICE(service_));
    }

    ~RawRequestLineRecorder()
    {
        // Stopping and closing only ends the accepting of new connections. A handler already
        // running on a service thread goes on, using its own share of the recorded data.
        g_socket_service_stop(G_SOCKET_SERVICE(service_));
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
    }

    // Returns a copy made under the lock, since a service thread may append while the test walks
    // through the result.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(recorded_->mutex);
        return recorded_->lines;
    }

    // Stays 0 when the constructor could not listen.
    int port = 0;

private:
    // Runs on the service's own thread.
    static gboolean onRun(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data)
    {
        // The data is a heap-allocated shared_ptr owned by the signal connection: the first
        // dereference yields the shared_ptr, the second the record. The handler never touches the
        // recorder itself, which may already be destroyed.
        auto& recorded = **static_cast<std::shared_ptr<Recorded>*>(data);
        GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        std::string head;
        char buffer[1024];
        // A read may return any part of the request, so the pieces are gathered until the blank
        // line that ends the headers. Searching the whole text each time also finds an end mark
        // split between two reads. A connection that closes or fails earlier leaves no line
        // behind.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const gssize count = g_input_stream_read(input, buffer, sizeof buffer, nullptr, nullptr);
            if (count <= 0)
                return TRUE;
            head.append(buffer, static_cast<std::size_t>(count));
        }
        {
            // The line is stored before the reply is written, so a client that has its answer is
            // sure to find its request in lines(). The lock is released before the write, so a
            // slow client cannot hold up a reader.
            std::lock_guard lock(recorded.mutex);
            // Keeps what precedes the first line break, such as "GET /api/resolve/a%2Fb HTTP/1.1".
            recorded.lines.push_back(head.substr(0, head.find("\r\n")));
        }
        // Every request gets this same answer, WebSocket handshakes included. Those need status
        // 101, so the 200 makes them fail and the client's socket never opens against this
        // recorder.
        const std::string body = R"({"file":"x","elements":[]})";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), reply.data(), reply.size(),
            nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }

    struct Recorded {
        std::mutex mutex;
        std::vector<std::string> lines;
    };

    // Both members have their initial values before the constructor's body runs, which is why it
    // can already copy recorded_ into the signal's data.
    GSocketService* service_ = nullptr;
    std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
};

// An engine stand-in: answers HTTP from a script, accepts WebSockets on /ws,
// and records what arrived.
class ScriptedServer {
public:
    // One HTTP request as handed to respond and kept in requests. A header or body that did not
    // arrive leaves its string empty.
    struct Request {
        std::string method;
        std::string path; // as sent, still percent-encoded
        std::string contentType;
        std::string authorization;
        std::string body;
    };
    struct Reply {
        int status = 200;
        std::string body = "{}";
        bool never = false; // hold the request without ever answering
    };

    ScriptedServer()
    {
        server_ = soup_server_new(nullptr, nullptr);
        // A null path makes this the handler for all paths that have no more specific one.
        // Handshakes on /ws go to onWebSocket and so do not show up in requests.
        soup_server_add_handler(server_, nullptr, &ScriptedServer::onRequest, this, nullptr);
        soup_server_add_websocket_handler(server_, "/ws", nullptr, nullptr, &ScriptedServer::onWebSocket, this, nullptr);
        GError* error = nullptr;
        // Port 0 again asks for a free port. A failure is reported with ADD_FAILURE because
        // gtest's fatal assertions cannot be used in a constructor; port then stays 0.
        if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        // The server listens on a single IPv4 address, so the first URI is the one wanted. The
        // list and its URIs belong to the caller and are freed together.
        GSList* uris = soup_server_get_uris(server_);
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }

    ~ScriptedServer()
    {
        // Comes first so that the sockets' signal handlers, which point at this object, are gone
        // before anything else is torn down.
        stop();
        for (auto* message : held_)
            g_object_unref(message);
        g_object_unref(server_);
    }

    // Closes every connection and stops listening.
    void stop()
    {
        for (auto* socket : sockets) {
            // Another reference may keep the connection alive past the unref below, and its
            // "closed" signal would then call back with this object as owner. As a result,
            // closeCodesReceived no longer grows for these sockets once stop() has run.
            g_signal_handlers_disconnect_by_data(socket, this);
            g_object_unref(socket);
        }
        // Leaves nothing to release twice when the destructor calls stop() again after a test has
        // done so.
        sockets.clear();
        soup_server_disconnect(server_);
    }

    // Needs at least one accepted socket, because back() on an empty vector is undefined. Tests
    // therefore wait for the connection before they send.
    SoupWebsocketConnection* latestSocket() const { return sockets.back(); }
    void sendText(const std::string& text) { soup_websocket_connection_send_text(latestSocket(), text.c_str()); }
    void sendBinary(const std::string& bytes)
    {
        soup_websocket_connection_send_binary(latestSocket(), bytes.data(), bytes.size());
    }

    int port = 0;
    // Called for each HTTP request as it arrives. Tests assign their script before sending;
    // without one the answer is 200 with an empty JSON object.
    std::function<Reply(const Request&)> respond = [](const Request&) { return Reply {}; };
    std::vector<Request> requests;
    // Holds one reference per accepted socket, oldest first. Closed sockets stay in the list, so
    // its size counts the handshakes accepted since the start or the last stop().
    std::vector<SoupWebsocketConnection*> sockets;
    std::vector<bool> handshakesWithOrigin;
    // One entry per handshake, empty when the header was absent, so it stays in step with
    // handshakesWithOrigin.
    std::vector<std::string> handshakeAuthorizations;
    std::vector<int> closeCodesReceived;

private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<ScriptedServer*>(data);
        Request request;
        request.method = soup_server_message_get_method(message);
        request.path = g_uri_get_path(soup_server_message_get_uri(message));
        auto* headers = soup_server_message_get_request_headers(message);
        if (const char* type = soup_message_headers_get_one(headers, "Content-Type"))
            request.contentType = type;
        if (const char* authorization = soup_message_headers_get_one(headers, "Authorization"))
            request.authorization = authorization;
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        if (body && body->length > 0)
            request.body.assign(body->data, static_cast<std::size_t>(body->length));
        // Recorded before respond is asked, so requests that are never answered are counted too.
        self->requests.push_back(request);

        const Reply reply = self->respond(request);
        if (reply.never) {
            // Pausing keeps libsoup from sending a response once this handler returns. The extra
            // reference keeps the message valid until the destructor releases it.
            self->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
            soup_server_message_pause(message);
            return;
        }
        soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
        // The body must be copied, as reply is a local that is gone when the handler returns.
        soup_server_message_set_response(
            message, "application/json", SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
    }

    static void onWebSocket(
        SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* connection, gpointer data)
    {
        auto* self = static_cast<ScriptedServer*>(data);
        auto* headers = soup_server_message_get_request_headers(message);
        self->handshakesWithOrigin.push_back(soup_message_headers_get_one(headers, "Origin") != nullptr);
        const char* authorization = soup_message_headers_get_one(headers, "Authorization");
        self->handshakeAuthorizations.push_back(authorization ? authorization : "");
        // Takes a reference of its own so that the connection outlives this handler; stop() gives
        // it back.
        self->sockets.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
        // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can
        // cast. Passing self as the data is also what lets stop() find and disconnect this
        // handler.
        g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer owner) {
            static_cast<ScriptedServer*>(owner)->closeCodesReceived.push_back(
                soup_websocket_connection_get_close_code(closed));
        }), self);
    }

    SoupServer* server_ = nullptr;
    std::vector<SoupServerMessage*> held_;
};

class SoupEngineTransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Events are flattened to short strings so that tests can compare the whole sequence,
        // order included. For an index update only the file's length is kept, which keeps a
        // failure readable when the file is megabytes long.
        client.engineReady().connect([this](const EngineReadyEvent& event) { events.push_back("ready " + event.devServerUrl); });
        client.indexUpdated().connect([this](const IndexUpdatedEvent& event) {
            events.push_back("index " + std::to_string(event.file.size()) + " bytes");
        });
        client.connectionGaveUp.connect([this](int port) { gaveUp.push_back(port); });
    }

    void TearDown() override
    {
        // The callbacks above write to events and gaveUp, which are destroyed before the client.
        // Disconnecting and then draining the main loop lets pending work finish while they still
        // exist.
        client.disconnect();
        runPendingEvents();
    }

    void connectAndWait()
    {
        // The connect task can finish before the socket is open, as it does in the tests where no
        // socket ever opens, so the open state is awaited separately.
        runUntilComplete(client.connect(server.port, "s3cret"));
        ASSERT_TRUE(waitFor([this] { return client.isConnected(); }));
    }

    // Members are destroyed in reverse order, so the server declared first outlives the client,
    // and the client goes before the logger, transport and socket factory it was given.
    ScriptedServer server;
    ChaosDiagnosticsLogger logger { Environment {} };
    std::shared_ptr<SoupHttpTransport> transport = std::make_shared<SoupHttpTransport>();
    std::shared_ptr<SoupWebSocketTaskFactory> sockets = std::make_shared<SoupWebSocketTaskFactory>(*transport);
    // A short reconnect delay keeps the tests quick; the schedule itself is
    // covered with manual time in the client's own tests.
    EngineClient client { transport, sockets, [](std::int64_t) -> std::uint64_t { return 10'000'000; }, &logger };
    std::vector<std::string> events;
    std::vector<int> gaveUp;
};

TEST_F(SoupEngineTransportTest, PostsExactJsonAndReadsTheAnswer)
{
    connectAndWait();
    server.respond = [](const ScriptedServer::Request&) {
        return ScriptedServer::Reply { 200, R"({"ok":true,"file":"app/page.tsx"})" };
    };
    // The nullopt argument must leave no key at all in the JSON, not a null; the exact body
    // compared below would show either.
    const auto result = runUntilComplete(client.insertElement("section", "p1", std::nullopt, "grid gap-2"));
    EXPECT_EQ(result.file, "app/page.tsx");

    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].path, "/api/insert");
    EXPECT_EQ(server.requests[0].contentType, "application/json");
    EXPECT_EQ(server.requests[0].authorization, "Bearer s3cret");
    EXPECT_EQ(server.requests[0].body, R"({"targetParentOid":"p1","tagName":"section","className":"grid gap-2"})");
    EXPECT_THAT(server.handshakeAuthorizations, ElementsAre("Bearer s3cret")) << "the socket's handshake carries the secret too";
}

TEST_F(SoupEngineTransportTest, DeliversTheStatusAndBodyOfEveryAnswer)
{
    connectAndWait();
    server.respond = [](const ScriptedServer::Request& request) {
        if (request.path.starts_with("/api/resolve/"))
            return ScriptedServer::Reply { 404, R"({"error":"Unknown oid"})" };
        return ScriptedServer::Reply { 422, R"({"error":"Not a static class"})" };
    };
    // For resolve a 404 is an ordinary answer meaning there is no result, so nothing is thrown.
    // The 422 below must instead surface as an EngineError carrying the server's own text.
    EXPECT_FALSE(runUntilComplete(client.resolve("a")));
    try {
        runUntilComplete(client.classEditTarget("o1"));
        // Reached only if nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        ADD_FAILURE() << "succeeded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.message(), "Not a static class");
    }
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[1].path, "/api/class-edit-target/o1");
}

TEST_F(SoupEngineTransportTest, SendsEncodedPathsAsTheyStand)
{
    RawRequestLineRecorder recorder;
    runUntilComplete(client.connect(recorder.port, "s3cret"));
    EXPECT_TRUE(runUntilComplete(client.elements("app/(marketing)/page one;x%.tsx")).empty());
    // The recorder answers with an element list, which is no use to resolve, so its outcome is
    // ignored and only the request line counts.
    failureOf(client.resolve("a/b"));
    std::vector<std::string> apiLines;
    for (const auto& line : recorder.lines()) {
        if (line.starts_with("GET /api/")) // the socket's handshakes come here too
            apiLines.push_back(line);
    }
    // The order is fixed because each call finishes before the next begins. The slash inside an
    // argument becomes %2F and so stays within one path segment, and the literal percent sign
    // becomes %25, while the parentheses go out unchanged.
    EXPECT_THAT(apiLines,
        ElementsAre("GET /api/file/app%2F(marketing)%2Fpage%20one%3Bx%25.tsx HTTP/1.1", "GET /api/resolve/a%2Fb HTTP/1.1"));
}

TEST_F(SoupEngineTransportTest, FailsWithTheTransportErrorWhenNothingListens)
{
    // Connecting to a dead port does not throw by itself; the refusal shows up in the request that
    // follows.
    runUntilComplete(client.connect(unusedPort(), "s3cret"));
    try {
        runUntilComplete(client.projectNavigator());
        ADD_FAILURE() << "succeeded";
    } catch (const GioError& error) {
        EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) << error.what();
    }
}

TEST_F(SoupEngineTransportTest, RefusesAnAddressItCannotUse)
{
    HttpRequest request;
    // The port is above 65535, the highest there is.
    request.url = "http://localhost:99999/api/x";
    EXPECT_THROW(runUntilComplete(transport->send(request)), URLError);
    request.url = "not a url";
    EXPECT_THROW(runUntilComplete(transport->send(request)), URLError);
    // Here the port is in range but the scheme is http, not ws. The error comes from the call
    // itself, so there is no task to run.
    EXPECT_THROW(sockets->makeWebSocketTask("http://localhost:4100/ws"), URLError);
}

TEST_F(SoupEngineTransportTest, RequestsToTheEngineAreInFlightTogether)
{
    // A selection's lookups go out at once: none may wait for another's answer.
    server.respond = [](const ScriptedServer::Request&) { return ScriptedServer::Reply { .never = true }; };
    std::vector<TaskHandle> lookups(4);
    for (std::size_t index = 0; index < lookups.size(); ++index) {
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(server.port) + "/api/lookup/" + std::to_string(index);
        // The transport and request are passed as parameters because a coroutine keeps those in
        // its own frame. Captures would live in the lambda object, a temporary that is gone after
        // this statement while the task is still suspended.
        lookups[index].start([](std::shared_ptr<SoupHttpTransport> transport, HttpRequest request) -> Task<void> {
            co_await transport->send(std::move(request));
        }(transport, std::move(request)));
    }
    EXPECT_TRUE(waitFor([this] { return server.requests.size() == 4; })) << server.requests.size() << " arrived";
    // The server holds these requests for good, so the tasks would never finish by themselves.
    for (auto& lookup : lookups)
        lookup.cancel();
}

TEST_F(SoupEngineTransportTest, TimesOutGetAndPostWhenNoAnswerComes)
{
    server.respond = [](const ScriptedServer::Request&) { return ScriptedServer::Reply { .never = true }; };
    // The GET has no timeout of its own and relies on this transport's one second. The POST goes
    // through the fixture's transport and brings its own, so the two ways of setting a limit are
    // tested apart.
    SoupHttpTransport quick(1s);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port) + "/api/slow";

    HttpRequest get;
    get.url = address;
    HttpRequest post;
    post.method = HttpRequest::Method::post;
    post.url = address;
    post.body = "{}";
    post.headers = { { "Content-Type", "application/json" } };
    post.timeout = 1s;

    for (auto* request : { &get, &post }) {
        SCOPED_TRACE(request == &get ? "GET, transport default" : "POST, own timeout");
        try {
            runUntilComplete((request == &get ? quick : *transport).send(*request));
            ADD_FAILURE() << "answered";
        } catch (const GioError& error) {
            EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) << error.what();
        }
    }
    // One arrival for each request shows that a timed-out one is not sent again, which matters for
    // a POST that changes something.
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST_F(SoupEngineTransportTest, AQuietSocketOutlivesTheRequestTimeout)
{
    // The socket factory is built on this same transport, so a one-second limit that also applied
    // to sockets would cut the idle connection.
    auto quick = std::make_shared<SoupHttpTransport>(1s);
    EngineClient quiet(quick, std::make_shared<SoupWebSocketTaskFactory>(*quick), EngineClient::defaultReconnectDelay,
        &logger);
    runUntilComplete(quiet.connect(server.port, "s3cret"));
    ASSERT_TRUE(waitFor([&] { return quiet.isConnected(); }));

    bool waited = false;
    // At 2.5 seconds the silence lasts more than twice the request timeout. The wait ends early if
    // the connection drops.
    g_timeout_add(2500, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &waited);
    ASSERT_TRUE(waitFor([&] { return waited || !quiet.isConnected(); }));
    EXPECT_TRUE(quiet.isConnected());
    // A second socket would mean that the first had dropped and been replaced between two checks
    // of isConnected.
    EXPECT_EQ(server.sockets.size(), 1u);
    // TearDown disconnects only the fixture's client, so this one has to be closed here.
    quiet.disconnect();
}

TEST_F(SoupEngineTransportTest, ReadsTextAndBinaryFramesLargeOnesIncluded)
{
    connectAndWait();
    EXPECT_THAT(server.handshakesWithOrigin, ElementsAre(false)) << "the engine refuses browser origins";

    // This is 3 * 1024 * 1024 = 3145728 bytes, the number expected in the event below. It is far
    // above libsoup's default limit of 128 KiB for an incoming message.
    const std::string bigFile(3 * 1024 * 1024, 'a');
    // The first three frames must be skipped without an event and without closing the socket.
    // Frames arrive in order, so once the two valid ones have been reported, these have been
    // handled too.
    server.sendText(R"({"type":"engine:ready"})");                                   // no payload
    server.sendText(R"({"type":"engine:ready","payload":{"devServerUrl":"http://x"}})"); // not the record
    server.sendText("garbage");
    server.sendText(R"({"type":"engine:ready","payload":{"devServerUrl":"http://127.0.0.1:3001","enginePort":1}})");
    // The same kind of JSON envelope in a binary frame must be decoded just like text.
    server.sendBinary(R"({"type":"index:updated","payload":{"file":")" + bigFile + R"("}})");
    ASSERT_TRUE(waitFor([this] { return events.size() >= 2; }));
    EXPECT_THAT(events, ElementsAre("ready http://127.0.0.1:3001", "index 3145728 bytes"));
    EXPECT_TRUE(client.isConnected());
}

TEST_F(SoupEngineTransportTest, ClosesWithGoingAwayOnDisconnect)
{
    connectAndWait();
    client.disconnect();
    // The code becomes known only when the server's side of the socket closes, so the main loop
    // has to run first. 1001 is the WebSocket code for going away.
    ASSERT_TRUE(waitFor([this] { return !server.closeCodesReceived.empty(); }));
    EXPECT_THAT(server.closeCodesReceived, ElementsAre(1001));
}

TEST_F(SoupEngineTransportTest, ReconnectsWhenTheEngineDropsTheSocketAndGivesUpWhenItIsGone)
{
    connectAndWait();
    soup_websocket_connection_close(server.latestSocket(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    // Seeing the drop first makes sure that the next wait observes a new connection and not the
    // old one.
    ASSERT_TRUE(waitFor([this] { return !client.isConnected(); }));
    // The closed socket stays in the list, so the reconnected one is the second. The client is
    // checked too, since the server may accept the handshake before the client knows of it.
    ASSERT_TRUE(waitFor([this] { return server.sockets.size() == 2 && client.isConnected(); }));

    // Goes out on the new socket and shows that handlers connected before the drop still receive
    // events after it.
    server.sendText(R"({"type":"engine:ready","payload":{"devServerUrl":"http://again","enginePort":1}})");
    ASSERT_TRUE(waitFor([this] { return !events.empty(); }));
    EXPECT_THAT(events, ElementsAre("ready http://again"));

    // Ends the listening as well as the connections, so each further attempt to reconnect fails
    // until the client gives up.
    server.stop();
    ASSERT_TRUE(waitFor([this] { return !gaveUp.empty(); }));
    EXPECT_THAT(gaveUp, ElementsAre(server.port));
    EXPECT_FALSE(client.isConnected());
    // stop() emptied the list, so zero means that no socket was accepted afterwards.
    EXPECT_EQ(server.sockets.size(), 0u);
}

} // namespace
} // namespace plivar
