#include "Plivar/Platform/SoupHttpTransport.hpp"

#include <utility>

namespace plivar {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using BytesPointer = std::unique_ptr<GBytes, BytesUnref>;

} // namespace

SoupHttpTransport::SoupHttpTransport(std::chrono::seconds defaultTimeout)
    : defaultTimeout_(defaultTimeout)
{
}

SoupHttpTransport::~SoupHttpTransport() = default;

std::shared_ptr<SoupSession> SoupHttpTransport::sessionWithTimeout(std::chrono::seconds timeout)
{
    auto& session = sessions_[timeout];
    if (!session) {
        const auto seconds = static_cast<guint>(std::max<std::chrono::seconds::rep>(timeout.count(), 0));
        session.reset(soup_session_new_with_options("timeout", seconds, "max-conns-per-host", maxConnectionsPerHost,
                                                    "max-conns", maxConnectionsPerHost, nullptr),
                      GObjectUnref());
    }
    return session;
}

std::shared_ptr<SoupSession> SoupHttpTransport::webSocketSession()
{
    return sessionWithTimeout(defaultTimeout_);
}

Task<HttpResponse> SoupHttpTransport::send(HttpRequest request)
{
    const char* method = request.method == HttpRequest::Method::post ? "POST" : "GET";
    std::unique_ptr<SoupMessage, GObjectUnref> message(soup_message_new(method, request.url.c_str()));
    if (!message)
        throw URLError::badURL();

    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (const auto& [name, value] : request.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (request.method == HttpRequest::Method::post) {
        BytesPointer body(g_bytes_new(request.body.data(), request.body.size()));
        // The content type comes with the headers above, as the caller set it.
        soup_message_set_request_body_from_bytes(message.get(), nullptr, body.get());
    }

    // Keeps the session alive for the whole exchange, even if the transport goes first.
    std::shared_ptr<SoupSession> session = sessionWithTimeout(request.timeout.value_or(defaultTimeout_));
    SoupMessage* rawMessage = message.get();
    auto start = [session, rawMessage](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        soup_session_send_and_read_async(session.get(), rawMessage, G_PRIORITY_DEFAULT, cancellable, callback, data);
    };
    auto finish = [session](GAsyncResult* result) {
        GError* error = nullptr;
        BytesPointer bytes(soup_session_send_and_read_finish(session.get(), result, &error));
        throwIfError(error);
        return bytes;
    };
    // Named, not a temporary of the co_await expression: the operation must
    // stay put in the frame while GIO holds a pointer into it.
    auto exchange = awaitGio(std::move(start), std::move(finish));
    BytesPointer body = co_await std::move(exchange);

    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(rawMessage));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
    if (data)
        response.body.assign(data, size);
    co_return response;
}

} // namespace plivar
