#pragma once
// Receives what the canvas page posts on the "plivar" channel
// (window.webkit.messageHandlers.plivar.postMessage) and hands every message
// that decodes as a BridgeMessage to `onMessage`, at once, on the main loop.
// A posted value that is not a plain object (an array, a string, a number),
// or whose JSON does not decode (no `type` string, a key of the wrong type),
// is dropped without a report. Whether the sender may post at all is decided
// before a message gets here (WebKitCanvasWebView checks the page's origin).

#include "Plivar/Models/BridgeMessage.hpp"

#include <jsc/jsc.h>

#include <functional>
#include <optional>
#include <string_view>

namespace plivar {

class PlivarScriptMessageHandler {
public:
    using MessageCallback = std::function<void(const BridgeMessage&)>;

    explicit PlivarScriptMessageHandler(MessageCallback onMessage);

    void receive(JSCValue* body) const;

    // The message a posted value's JSON text stands for, if any.
    static std::optional<BridgeMessage> decode(std::string_view json);

private:
    MessageCallback onMessage_;
};

} // namespace plivar
