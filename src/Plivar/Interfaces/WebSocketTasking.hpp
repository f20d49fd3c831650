#pragma once
// One WebSocket connection, as the engine client drives it: start it, read
// one message at a time, close it.
//
// - `start(didOpen)` begins the opening handshake; `didOpen` runs once if and
//   when the handshake succeeds, before any message is delivered.
// - `receive(callback)` asks for the next message. The callback runs once,
//   with the next text or binary frame, or with an error when the connection
//   failed or closed (every later `receive` then gets an error too). Messages
//   that arrive before anyone asks are kept in order.
// - `close(code, reason)` closes the connection (or abandons the handshake).
//
// Callbacks run on the main loop's thread (where the task was started), and
// may run inside the call that registered them; callers that must not be
// re-entered hand results on to a later loop turn themselves.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace plivar {

struct WebSocketMessage {
    enum class Kind {
        text,   // `data` is UTF-8 text
        binary, // `data` holds the frame's bytes
    };

    Kind kind = Kind::text;
    std::string data;

    bool operator==(const WebSocketMessage&) const = default;
};

using WebSocketReceiveResult = std::variant<WebSocketMessage, std::exception_ptr>;

class WebSocketTasking {
public:
    // Close codes the client uses.
    static constexpr std::uint16_t goingAway = 1001;

    WebSocketTasking() = default;
    WebSocketTasking(const WebSocketTasking&) = delete;
    WebSocketTasking& operator=(const WebSocketTasking&) = delete;
    virtual ~WebSocketTasking() = default;

    virtual void start(std::function<void()> didOpen) = 0;
    virtual void close(std::uint16_t code, std::optional<std::string> reason) = 0;
    virtual void receive(std::function<void(WebSocketReceiveResult)> callback) = 0;
};

} // namespace plivar
