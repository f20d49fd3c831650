#pragma once
// WebSocket fakes the test drives by hand: FakeWebSocketFactory makes one
// FakeWebSocketTask per address and keeps them all, newest last. A test
// completes the handshake with `open()`, answers the pending `receive` with
// `deliverText`/`deliverBinary`/`fail`, and reads what the client did
// (`started`, `closeCodes`).

#include "Plivar/Interfaces/WebSocketTaskCreating.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class FakeWebSocketTask final : public WebSocketTasking {
public:
    FakeWebSocketTask(std::string url, std::vector<std::pair<std::string, std::string>> headers)
        : url(std::move(url)), headers(std::move(headers))
    {
    }

    void start(std::function<void()> didOpen) override;
    void close(std::uint16_t code, std::optional<std::string> reason) override;
    void receive(std::function<void(WebSocketReceiveResult)> callback) override;

    // Completes the handshake (calls the start callback).
    void open();
    bool hasPendingReceive() const { return static_cast<bool>(pendingReceive_); }
    // Answer the pending receive; fail the test when none is pending.
    void deliverText(std::string text);
    void deliverBinary(std::string bytes);
    void fail(std::string message = "connection lost");

    const std::string url;
    const std::vector<std::pair<std::string, std::string>> headers;
    bool started = false;
    std::vector<std::uint16_t> closeCodes;

private:
    void deliver(WebSocketReceiveResult result);

    std::function<void()> didOpen_;
    std::function<void(WebSocketReceiveResult)> pendingReceive_;
};

class FakeWebSocketFactory final : public WebSocketTaskCreating {
public:
    std::shared_ptr<WebSocketTasking> makeWebSocketTask(
        const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {}) override;

    FakeWebSocketTask& latest() const { return *tasks.back(); }

    std::vector<std::shared_ptr<FakeWebSocketTask>> tasks;
};

} // namespace plivar
