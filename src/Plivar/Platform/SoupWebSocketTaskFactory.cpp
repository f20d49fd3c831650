/*
 * Checks a WebSocket address before building a task for it, so a bad one throws at once instead of
 * failing later in the handshake; tasks share the session taken from the HTTP transport at
 * construction.
 */
#include "Plivar/Platform/SoupWebSocketTaskFactory.hpp"

#include "Plivar/Interfaces/HttpTransporting.hpp"
#include "Plivar/Platform/SoupHttpTransport.hpp"

namespace plivar {

SoupWebSocketTaskFactory::SoupWebSocketTaskFactory(SoupHttpTransport& transport, std::uint64_t maxIncomingPayloadSize)
    : session_(transport.webSocketSession()), maxIncomingPayloadSize_(maxIncomingPayloadSize)
{
}

std::shared_ptr<WebSocketTasking> SoupWebSocketTaskFactory::makeWebSocketTask(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers)
{
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri)
        throw URLError::badURL();
    const std::string scheme = g_uri_get_scheme(uri);
    const bool hasHost = g_uri_get_host(uri) && *g_uri_get_host(uri);
    g_uri_unref(uri);
    if ((scheme != "ws" && scheme != "wss") || !hasHost)
        throw URLError::badURL();
    return std::make_shared<SoupWebSocketTask>(session_, url, maxIncomingPayloadSize_, headers);
}

} // namespace plivar
