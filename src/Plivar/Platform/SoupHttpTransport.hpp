#pragma once
// The HTTP client behind HttpTransporting, over libsoup 3.
//
// Every request has an I/O timeout: the request's own, or the transport's
// default when it names none (GET requests of the engine client). A request
// fails with G_IO_ERROR_TIMED_OUT when no data moves for that long. libsoup
// applies timeouts per session, so the transport keeps one session per
// timeout value in use, created on first use.
//
// Runs on the main loop: answers arrive as GIO callbacks on the thread-default
// main context of the caller.
//
// Every request goes to the one local engine, and a selection asks it several
// things at once: a session keeps up to `maxConnectionsPerHost` requests in
// flight (libsoup's own default of two would queue the third lookup behind
// the answer to the first, read only when the main loop is next free).

#include "Plivar/Interfaces/HttpTransporting.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <map>
#include <memory>

namespace plivar {

class SoupHttpTransport final : public HttpTransporting {
public:
    static constexpr std::chrono::seconds defaultRequestTimeout { 60 };
    static constexpr int maxConnectionsPerHost = 8;

    explicit SoupHttpTransport(std::chrono::seconds defaultTimeout = defaultRequestTimeout);
    ~SoupHttpTransport() override;

    Task<HttpResponse> send(HttpRequest request) override;

    // The session WebSockets are opened from: the default timeout bounds the
    // handshake; libsoup does not apply it to a socket once it is open, so a
    // quiet engine connection stays up.
    std::shared_ptr<SoupSession> webSocketSession();

private:
    std::shared_ptr<SoupSession> sessionWithTimeout(std::chrono::seconds timeout);

    std::chrono::seconds defaultTimeout_;
    std::map<std::chrono::seconds, std::shared_ptr<SoupSession>> sessions_;
};

} // namespace plivar
