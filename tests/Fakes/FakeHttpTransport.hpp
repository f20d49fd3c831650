#pragma once
// An HttpTransporting that records every request and answers from a script.
// `respond` decides each answer (or throws, as a transport failure would);
// by default every request gets 200 with an empty JSON object.

#include "Plivar/Interfaces/HttpTransporting.hpp"

#include <functional>
#include <vector>

namespace plivar {

class FakeHttpTransport final : public HttpTransporting {
public:
    using Responder = std::function<HttpResponse(const HttpRequest&)>;

    Task<HttpResponse> send(HttpRequest request) override;

    // Answers every later request with `status` and `body`.
    void respondWith(int status, std::string body);

    Responder respond = [](const HttpRequest&) { return HttpResponse { 200, "{}" }; };
    std::vector<HttpRequest> requests;
};

} // namespace plivar
