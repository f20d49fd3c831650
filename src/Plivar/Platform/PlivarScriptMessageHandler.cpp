/*
 * Converts a posted JavaScript value to JSON text and then to a BridgeMessage, giving up quietly
 * at whichever step fails.
 */
#include "Plivar/Platform/PlivarScriptMessageHandler.hpp"

#include <memory>
#include <utility>

namespace plivar {

PlivarScriptMessageHandler::PlivarScriptMessageHandler(MessageCallback onMessage)
    : onMessage_(std::move(onMessage))
{
}

void PlivarScriptMessageHandler::receive(JSCValue* body) const
{
    if (!body || !jsc_value_is_object(body) || jsc_value_is_array(body) || jsc_value_is_function(body))
        return;
    char* text = jsc_value_to_json(body, 0);
    if (!text) {
        // A failed conversion, such as that of a cyclic object, can leave an exception pending on
        // the context, which is cleared here.
        if (JSCContext* context = jsc_value_get_context(body))
            jsc_context_clear_exception(context);
        return;
    }
    std::unique_ptr<char, decltype(&g_free)> owned(text, &g_free);
    if (auto message = decode(owned.get()); message && onMessage_)
        onMessage_(*message);
}

std::optional<BridgeMessage> PlivarScriptMessageHandler::decode(std::string_view json)
{
    // Parsing and decoding report bad input by throwing; both end as nullopt.
    try {
        const Json value = parseJsonText(json);
        if (!value.is_object())
            return std::nullopt;
        return decodeJson<BridgeMessage>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace plivar
