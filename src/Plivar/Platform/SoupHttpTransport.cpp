/*
 * Sends an HTTP request as a coroutine over libsoup and returns its status and body, plus the
 * Location header of a redirect. send() takes a session from the per-timeout cache, then either
 * lets libsoup collect the whole body or, when the request sets maxBodySize, reads it in pieces
 * against that bound. On both paths each GIO operation first registers its cancellable with one
 * ExchangeDeadline in the coroutine's frame, and its finish function turns a GError into an
 * exception through that same object.
 */
#include "Plivar/Platform/SoupHttpTransport.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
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

using StreamPointer = std::unique_ptr<GInputStream, GObjectUnref>;

// Bounds a whole exchange in time, which libsoup's own timeout (for a pause
// in the data) does not: when the deadline passes it cancels the operation
// in flight, and any started later, and remembers why so the failure can
// say so. Lives in the exchange's frame; each operation registers itself.
class ExchangeDeadline {
public:
    explicit ExchangeDeadline(std::optional<std::chrono::seconds> limit) : limit_(limit)
    {
        // A limit below one second is raised to 1, so 0 or a negative count cannot become a huge
        // unsigned interval. Without a limit no timer exists and passed_ stays false.
        if (limit_)
            timer_ = g_timeout_add_seconds(static_cast<guint>(std::max<std::chrono::seconds::rep>(limit_->count(), 1)),
                                           &ExchangeDeadline::onDeadline, this);
    }
    // The timer holds the address of this object, so it must not be copied or moved.
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;
    ~ExchangeDeadline()
    {
        // A pending timer would call back into a destroyed object. timer_ is 0 once it has fired,
        // so a source that is already gone is not removed again.
        if (timer_)
            g_source_remove(timer_);
        release();
    }

    // Must run before the operation starts: if the deadline has already passed, the operation then
    // begins with a cancelled cancellable and ends in an error instead of running on with no timer
    // left to stop it.
    void watch(GCancellable* operation)
    {
        release();
        current_ = G_CANCELLABLE(g_object_ref(operation));
        if (passed_)
            g_cancellable_cancel(current_);
    }

    void release()
    {
        if (current_)
            g_object_unref(std::exchange(current_, nullptr));
    }

    // Frees `error` and throws it, as the deadline's error when the deadline
    // caused it; does nothing for nullptr.
    void throwIfError(GError* error)
    {
        // The operation is over, so its cancellable is let go on success and on failure alike,
        // before anything can throw.
        release();
        // Once the deadline has passed, any error is reported as the timeout, since a bare
        // "cancelled" would not say why. An operation that still succeeded has no error here and
        // keeps its result.
        if (error && passed_) {
            g_error_free(error);
            throw GioError(G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                           "the answer did not arrive in full within " + std::to_string(limit_->count()) + " seconds");
        }
        plivar::throwIfError(error);
    }

private:
    static gboolean onDeadline(gpointer data)
    {
        auto& self = *static_cast<ExchangeDeadline*>(data);
        // The source ends with this call, so its id is forgotten for the destructor's sake.
        // passed_ is set before cancelling, so that the resulting error is already recognised as
        // the deadline's.
        self.timer_ = 0;
        self.passed_ = true;
        if (self.current_)
            g_cancellable_cancel(self.current_);
        return G_SOURCE_REMOVE;
    }

    std::optional<std::chrono::seconds> limit_;
    guint timer_ = 0;
    GCancellable* current_ = nullptr;
    bool passed_ = false;
};

GioError tooLarge(std::size_t limit)
{
    return GioError(G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE,
                    "the answer is larger than " + std::to_string(limit) + " bytes");
}

} // namespace

SoupHttpTransport::SoupHttpTransport(std::chrono::seconds defaultTimeout)
    : defaultTimeout_(defaultTimeout)
{
}

SoupHttpTransport::~SoupHttpTransport() = default;

std::shared_ptr<SoupSession> SoupHttpTransport::sessionWithTimeout(std::chrono::seconds timeout)
{
    // A timeout seen for the first time gets an empty entry here, which is filled below; later
    // requests with the same value share that session and its connections.
    auto& session = sessions_[timeout];
    if (!session) {
        // A negative timeout becomes 0, which libsoup takes as no timeout at all.
        const auto seconds = static_cast<guint>(std::max<std::chrono::seconds::rep>(timeout.count(), 0));
        session.reset(soup_session_new_with_options("timeout", seconds, "max-conns-per-host", maxConnectionsPerHost,
                                                    "max-conns", maxConnectionsPerHost, nullptr),
                      GObjectUnref());
    }
    return session;
}

std::shared_ptr<SoupSession> SoupHttpTransport::webSocketSession()
{
    // This is the same session send() uses for requests that name no timeout of their own.
    return sessionWithTimeout(defaultTimeout_);
}

Task<HttpResponse> SoupHttpTransport::send(HttpRequest request)
{
    const char* method = request.method == HttpRequest::Method::post ? "POST" : "GET";
    std::unique_ptr<SoupMessage, GObjectUnref> message(soup_message_new(method, request.url.c_str()));
    // libsoup returns null for an address it cannot parse.
    if (!message)
        throw URLError::badURL();

    // With this flag a 3xx answer is itself the response, and the caller decides whether to go on
    // to its location.
    if (!request.followsRedirects)
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    // Appending keeps repeated names as separate headers instead of replacing the earlier value.
    for (const auto& [name, value] : request.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // A body set on a GET request is not sent.
    if (request.method == HttpRequest::Method::post) {
        BytesPointer body(g_bytes_new(request.body.data(), request.body.size()));
        // The content type comes with the headers above, as the caller set it.
        soup_message_set_request_body_from_bytes(message.get(), nullptr, body.get());
    }

    // Keeps the session alive for the whole exchange, even if the transport goes first.
    std::shared_ptr<SoupSession> session = sessionWithTimeout(request.timeout.value_or(defaultTimeout_));
    SoupMessage* rawMessage = message.get();
    // One deadline spans sending and every read of the body. With a limit of 60 seconds and
    // headers that take 40, the body has 20 left.
    ExchangeDeadline deadline(request.deadline);
    std::string received;
    if (!request.maxBodySize) {
        auto start = [session, rawMessage, &deadline](GCancellable* cancellable, GAsyncReadyCallback callback,
                                                      gpointer data) {
            deadline.watch(cancellable);
            soup_session_send_and_read_async(session.get(), rawMessage, G_PRIORITY_DEFAULT, cancellable, callback,
                                             data);
        };
        auto finish = [session, &deadline](GAsyncResult* result) {
            GError* error = nullptr;
            BytesPointer bytes(soup_session_send_and_read_finish(session.get(), result, &error));
            deadline.throwIfError(error);
            return bytes;
        };
        // Named, not a temporary of the co_await expression: the operation must
        // stay put in the frame while GIO holds a pointer into it.
        auto exchange = awaitGio(std::move(start), std::move(finish));
        BytesPointer body = co_await std::move(exchange);
        gsize size = 0;
        // An empty body may come as a null pointer, which leaves `received` empty.
        if (const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size)))
            received.assign(data, size);
    } else {
        // A bounded body is read piece by piece, so that no more than the
        // bound is ever held.
        const std::size_t limit = *request.maxBodySize;
        auto startSending = [session, rawMessage, &deadline](GCancellable* cancellable, GAsyncReadyCallback callback,
                                                             gpointer data) {
            deadline.watch(cancellable);
            soup_session_send_async(session.get(), rawMessage, G_PRIORITY_DEFAULT, cancellable, callback, data);
        };
        auto finishSending = [session, &deadline](GAsyncResult* result) {
            GError* error = nullptr;
            StreamPointer stream(soup_session_send_finish(session.get(), result, &error));
            deadline.throwIfError(error);
            return stream;
        };
        auto sending = awaitGio(std::move(startSending), std::move(finishSending));
        // Resumes when the status and headers are in; the body is still to be read from the
        // stream.
        StreamPointer stream = co_await std::move(sending);
        SoupMessageHeaders* responseHeaders = soup_message_get_response_headers(rawMessage);
        // A declared length above the limit is refused before any of the body is read; one equal
        // to it passes. An answer without a declared length, such as a chunked one, is held to the
        // limit by the running total below.
        if (soup_message_headers_get_encoding(responseHeaders) == SOUP_ENCODING_CONTENT_LENGTH
            && static_cast<std::uint64_t>(soup_message_headers_get_content_length(responseHeaders)) > limit)
            throw tooLarge(limit);
        while (true) {
            GInputStream* rawStream = stream.get();
            auto startReading = [rawStream, &deadline](GCancellable* cancellable, GAsyncReadyCallback callback,
                                                       gpointer data) {
                deadline.watch(cancellable);
                g_input_stream_read_bytes_async(rawStream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, callback, data);
            };
            auto finishReading = [rawStream, &deadline](GAsyncResult* result) {
                GError* error = nullptr;
                BytesPointer bytes(g_input_stream_read_bytes_finish(rawStream, result, &error));
                deadline.throwIfError(error);
                return bytes;
            };
            auto reading = awaitGio(std::move(startReading), std::move(finishReading));
            BytesPointer chunk = co_await std::move(reading);
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
            // Errors have already thrown in finishReading, so zero bytes can only mean the end of
            // the body.
            if (size == 0)
                break;
            // Checked before appending, so `received` never outgrows the limit. With a limit of
            // 100000, a first piece of 65536 bytes is kept, and a second of 40000 would make
            // 105536 and throws.
            if (received.size() + size > limit)
                throw tooLarge(limit);
            received.append(data, size);
        }
    }

    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(rawMessage));
    // Other answers may carry a Location too, such as 201 Created; it is passed on only for a 3xx
    // status.
    if (const char* location = soup_message_headers_get_one(soup_message_get_response_headers(rawMessage), "Location");
        location && SOUP_STATUS_IS_REDIRECTION(response.status))
        response.location = location;
    response.body = std::move(received);
    co_return response;
}

} // namespace plivar
