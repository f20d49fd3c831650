#pragma once
// Makes libsoup WebSocket connections from the application's HTTP transport.

#include "Plivar/Interfaces/WebSocketTaskCreating.hpp"
#include "Plivar/Platform/SoupWebSocketTask.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>

namespace plivar {

class SoupHttpTransport;

class SoupWebSocketTaskFactory final : public WebSocketTaskCreating {
public:
    explicit SoupWebSocketTaskFactory(SoupHttpTransport& transport,
        std::uint64_t maxIncomingPayloadSize = SoupWebSocketTask::defaultMaxIncomingPayloadSize);

    // Fails with URLError unless `url` is a usable ws:// or wss:// address.
    std::shared_ptr<WebSocketTasking> makeWebSocketTask(
        const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {}) override;

private:
    std::shared_ptr<SoupSession> session_;
    std::uint64_t maxIncomingPayloadSize_;
};

} // namespace plivar
