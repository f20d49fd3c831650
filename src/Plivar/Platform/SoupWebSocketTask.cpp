/*
 * Runs a WebSocket over libsoup and hands what arrives to one receive() callback at a time.
 * Messages queue in messages_, while the first failure or close is kept in terminalError_.
 * deliver() joins the two sides: it runs when a message, an end or a receiver arrives, and gives
 * the waiting callback the oldest message, or the error once the queue is empty. The object must
 * be owned by a shared_ptr, because the connect callback and the signal handlers rely on
 * weak_from_this() and shared_from_this().
 */
#include "Plivar/Platform/SoupWebSocketTask.hpp"

#include "Plivar/Interfaces/HttpTransporting.hpp"
#include "Support/Async.hpp"

#include <utility>

namespace plivar {

namespace {

std::exception_ptr asException(const GError* error)
{
    return std::make_exception_ptr(GioError(error->domain, error->code, error->message ? error->message : ""));
}

} // namespace

SoupWebSocketTask::SoupWebSocketTask(std::shared_ptr<SoupSession> session, std::string url,
    std::uint64_t maxIncomingPayloadSize, std::vector<std::pair<std::string, std::string>> headers)
    : session_(std::move(session))
    , url_(std::move(url))
    , maxIncomingPayloadSize_(maxIncomingPayloadSize)
    , headers_(std::move(headers))
{
}

SoupWebSocketTask::~SoupWebSocketTask()
{
    // Cancelling ends a handshake still under way; its callback then finds the weak pointer
    // expired. The signal handlers go before the close, so none of them can run on an object being
    // destroyed.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (connection_) {
        g_signal_handlers_disconnect_by_data(connection_, this);
        if (soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(connection_, WebSocketTasking::goingAway, nullptr);
        g_object_unref(connection_);
    }
}

void SoupWebSocketTask::start(std::function<void()> didOpen)
{
    // A task opens once; a later call is ignored along with its callback.
    if (started_)
        return;
    started_ = true;
    didOpen_ = std::move(didOpen);

    SoupMessage* message = soup_message_new("GET", url_.c_str());
    if (!message) {
        fail(std::make_exception_ptr(URLError::badURL()));
        return;
    }
    SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
    for (const auto& [name, value] : headers_)
        soup_message_headers_append(requestHeaders, name.c_str(), value.c_str());
    // The pending handshake does not keep the task alive. onConnected takes over this heap copy
    // and frees it on every path.
    auto* weakSelf = new std::weak_ptr<SoupWebSocketTask>(weak_from_this());
    soup_session_websocket_connect_async(session_.get(), message, nullptr, nullptr, G_PRIORITY_DEFAULT,
        cancellable_, &SoupWebSocketTask::onConnected, weakSelf);
    g_object_unref(message);
}

void SoupWebSocketTask::onConnected(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<std::weak_ptr<SoupWebSocketTask>> weakSelf(static_cast<std::weak_ptr<SoupWebSocketTask>*>(data));
    GError* error = nullptr;
    SoupWebsocketConnection* connection
        = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    auto self = weakSelf->lock();
    // The task is gone, but the handshake may have succeeded all the same; that connection has no
    // other owner and is closed and released here.
    if (!self) {
        if (connection) {
            soup_websocket_connection_close(connection, WebSocketTasking::goingAway, nullptr);
            g_object_unref(connection);
        }
        g_clear_error(&error);
        return;
    }
    if (!connection) {
        auto failure = asException(error);
        g_error_free(error);
        self->fail(failure);
        return;
    }
    self->connected(connection);
}

void SoupWebSocketTask::connected(SoupWebsocketConnection* connection)
{
    // Takes over the reference the finish call returned; the destructor releases it.
    connection_ = connection;
    soup_websocket_connection_set_max_incoming_payload_size(connection_, maxIncomingPayloadSize_);
    g_signal_connect(connection_, "message", G_CALLBACK(&SoupWebSocketTask::onMessage), this);
    g_signal_connect(connection_, "error", G_CALLBACK(&SoupWebSocketTask::onError), this);
    g_signal_connect(connection_, "closed", G_CALLBACK(&SoupWebSocketTask::onClosed), this);
    // didOpen is not called in this case. The handlers are already connected, so the end still
    // reaches a receiver through onClosed.
    if (closeRequested_) {
        // close() came while the handshake was finishing.
        soup_websocket_connection_close(connection_, WebSocketTasking::goingAway, nullptr);
        return;
    }
    auto self = shared_from_this(); // didOpen may drop the last other owner
    if (auto didOpen = std::exchange(didOpen_, nullptr))
        didOpen();
    deliver();
}

void SoupWebSocketTask::onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data)
{
    auto* self = static_cast<SoupWebSocketTask*>(data);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    WebSocketMessage received;
    received.kind = type == SOUP_WEBSOCKET_DATA_BINARY ? WebSocketMessage::Kind::binary : WebSocketMessage::Kind::text;
    if (bytes)
        received.data.assign(bytes, size);
    self->messages_.push_back(std::move(received));
    // The receiver's callback may drop the last owner while deliver() is still looping.
    auto keepAlive = self->shared_from_this();
    self->deliver();
}

void SoupWebSocketTask::onError(SoupWebsocketConnection*, GError* error, gpointer data)
{
    auto* self = static_cast<SoupWebSocketTask*>(data);
    // Only recorded here: onClosed passes it on in place of the general close error, and the first
    // error wins.
    if (!self->connectionError_)
        self->connectionError_ = asException(error);
}

void SoupWebSocketTask::onClosed(SoupWebsocketConnection* connection, gpointer data)
{
    auto* self = static_cast<SoupWebSocketTask*>(data);
    auto keepAlive = self->shared_from_this();
    if (self->connectionError_) {
        self->fail(self->connectionError_);
        return;
    }
    const auto code = soup_websocket_connection_get_close_code(connection);
    self->fail(std::make_exception_ptr(GioError(
        G_IO_ERROR, G_IO_ERROR_CLOSED, "The WebSocket connection was closed (code " + std::to_string(code) + ")")));
}

void SoupWebSocketTask::close(std::uint16_t code, std::optional<std::string> reason)
{
    closeRequested_ = true;
    // With no connection yet, the code and reason go unused; the cancelled handshake reports its
    // error through onConnected.
    if (!connection_) {
        g_cancellable_cancel(cancellable_);
        return;
    }
    const auto state = soup_websocket_connection_get_state(connection_);
    if (state == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(connection_, code, reason ? reason->c_str() : nullptr);
}

void SoupWebSocketTask::receive(std::function<void(WebSocketReceiveResult)> callback)
{
    // There is one slot, so call again only after the previous callback has run. The callback may
    // run before this returns if a message or the error is already waiting.
    pendingReceive_ = std::move(callback);
    deliver();
}

void SoupWebSocketTask::fail(std::exception_ptr error)
{
    // The first error stays, and since it is never cleared, later receive() calls get it too.
    if (!terminalError_)
        terminalError_ = std::move(error);
    deliver();
}

void SoupWebSocketTask::deliver()
{
    // Each callback leaves its slot, and its message the queue, before the call, so it may call
    // receive() again from inside. With messages A and B queued before a close, such a receiver
    // gets A, B, then the error.
    while (pendingReceive_) {
        if (!messages_.empty()) {
            auto message = std::move(messages_.front());
            messages_.pop_front();
            std::exchange(pendingReceive_, nullptr)(std::move(message));
        } else if (terminalError_) {
            std::exchange(pendingReceive_, nullptr)(terminalError_);
        } else {
            return;
        }
    }
}

} // namespace plivar
