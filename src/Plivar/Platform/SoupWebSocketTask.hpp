#pragma once
// One WebSocket connection over libsoup 3, behind WebSocketTasking.
//
// libsoup pushes frames through signals; this adapter queues them and hands
// them out one per `receive`. When the handshake fails, the connection
// reports an error or closes (from either side), every pending and later
// `receive` gets an error: the handshake's or connection's GError as a
// GioError, or, for a plain close, a GioError of G_IO_ERROR_CLOSED naming the
// close code. Frames queued before the close are handed out first.
//
// Incoming messages may be up to `maxIncomingPayloadSize` bytes (libsoup's
// default of 128 KiB is far too small for element trees). No Origin header is
// sent; `headers` go with the handshake request. Callbacks run on the main loop that started the task.
//
// Create with std::make_shared: callbacks hold the task weakly.

#include "Plivar/Interfaces/WebSocketTasking.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plivar {

class SoupWebSocketTask final : public WebSocketTasking, public std::enable_shared_from_this<SoupWebSocketTask> {
public:
    static constexpr std::uint64_t defaultMaxIncomingPayloadSize = 64ULL * 1024 * 1024;

    // `url` must be a usable ws:// or wss:// address (see SoupWebSocketTaskFactory).
    SoupWebSocketTask(std::shared_ptr<SoupSession> session, std::string url,
        std::uint64_t maxIncomingPayloadSize = defaultMaxIncomingPayloadSize,
        std::vector<std::pair<std::string, std::string>> headers = {});
    ~SoupWebSocketTask() override;

    void start(std::function<void()> didOpen) override;
    void close(std::uint16_t code, std::optional<std::string> reason) override;
    void receive(std::function<void(WebSocketReceiveResult)> callback) override;

private:
    static void onConnected(GObject* source, GAsyncResult* result, gpointer data);
    static void onMessage(SoupWebsocketConnection* connection, gint type, GBytes* message, gpointer data);
    static void onError(SoupWebsocketConnection* connection, GError* error, gpointer data);
    static void onClosed(SoupWebsocketConnection* connection, gpointer data);

    void connected(SoupWebsocketConnection* connection);
    void fail(std::exception_ptr error);
    void deliver();

    std::shared_ptr<SoupSession> session_;
    std::string url_;
    std::uint64_t maxIncomingPayloadSize_;
    std::vector<std::pair<std::string, std::string>> headers_;
    GCancellable* cancellable_ = g_cancellable_new();
    SoupWebsocketConnection* connection_ = nullptr;
    bool started_ = false;
    bool closeRequested_ = false;

    std::function<void()> didOpen_;
    std::deque<WebSocketMessage> messages_;
    std::exception_ptr connectionError_; // reported by the "error" signal, told at close
    std::exception_ptr terminalError_;   // once set, every receive ends with it
    std::function<void(WebSocketReceiveResult)> pendingReceive_;
};

} // namespace plivar
