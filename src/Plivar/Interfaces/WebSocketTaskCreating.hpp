#pragma once
// Makes WebSocket connections for the engine client, one per address, not
// yet started.

#include "Plivar/Interfaces/WebSocketTasking.hpp"

#include <memory>
#include <string>

namespace plivar {

class WebSocketTaskCreating {
public:
    WebSocketTaskCreating() = default;
    WebSocketTaskCreating(const WebSocketTaskCreating&) = delete;
    WebSocketTaskCreating& operator=(const WebSocketTaskCreating&) = delete;
    virtual ~WebSocketTaskCreating() = default;

    // `url` is a complete ws:// address. Fails with URLError when it is unusable.
    virtual std::shared_ptr<WebSocketTasking> makeWebSocketTask(const std::string& url) = 0;
};

} // namespace plivar
