#pragma once
// The HTTP client the engine client talks through: one request to a complete
// address, one complete answer. The address is already percent-encoded; the
// client sends it as it stands.
//
// `send` completes with the status and the whole body of any HTTP answer,
// whatever its status. It fails with `URLError` (code `badURL`) when the
// address is unusable, before anything is sent, and with the transport's own
// error (a `GioError` from the platform client) when no answer arrives:
// connection refused, dropped connection, timeout, cancellation.
//
// A request's `timeout` bounds how long the exchange may go without any data
// arriving; without one the client's own default applies. Its `deadline`
// bounds the whole exchange however slowly data keeps arriving (failing with
// G_IO_ERROR_TIMED_OUT), and `maxBodySize` the answer's body (failing with
// G_IO_ERROR_MESSAGE_TOO_LARGE as soon as more arrives). A request that does
// not follow redirects gets a 3xx answer as it is, with its Location.

#include "Support/Async.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plivar {

// The HTTP layer's error for an address it cannot use. It carries nothing
// but its code.
class URLError : public std::runtime_error {
public:
    enum class Code {
        badURL,
    };

    explicit URLError(Code code) : std::runtime_error("bad URL"), code_(code) {}
    static URLError badURL() { return URLError(Code::badURL); }

    Code code() const noexcept { return code_; }

private:
    Code code_;
};

struct HttpRequest {
    enum class Method {
        get,
        post,
    };

    Method method = Method::get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // sent with POST only
    std::optional<std::chrono::seconds> timeout;
    bool followsRedirects = true;
    std::optional<std::chrono::seconds> deadline;
    std::optional<std::size_t> maxBodySize;

    bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
    int status = 0;
    std::string body;
    // The Location header of a redirect the request did not follow.
    std::optional<std::string> location;

    bool operator==(const HttpResponse&) const = default;
};

class HttpTransporting {
public:
    HttpTransporting() = default;
    HttpTransporting(const HttpTransporting&) = delete;
    HttpTransporting& operator=(const HttpTransporting&) = delete;
    virtual ~HttpTransporting() = default;

    virtual Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace plivar
