#pragma once
// Makes WebSocket connections for the engine client, one per address, not
// yet started. `headers` go with the opening handshake.

#include "Plivar/Interfaces/WebSocketTasking.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plivar {

class WebSocketTaskCreating {
public:
    WebSocketTaskCreating() = default;
    WebSocketTaskCreating(const WebSocketTaskCreating&) = delete;
    WebSocketTaskCreating& operator=(const WebSocketTaskCreating&) = delete;
    virtual ~WebSocketTaskCreating() = default;

    // `url` is a complete ws:// address. Fails with URLError when it is unusable.
    virtual std::shared_ptr<WebSocketTasking> makeWebSocketTask(
        const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {}) = 0;
};

} // namespace plivar
