/*
 * Each request is recorded before `respond` is called, so a responder that throws still leaves its
 * request in `requests`.
 */
#include "Fakes/FakeHttpTransport.hpp"

namespace plivar {

Task<HttpResponse> FakeHttpTransport::send(HttpRequest request)
{
    requests.push_back(request);
    co_return respond(requests.back());
}

void FakeHttpTransport::respondWith(int status, std::string body)
{
    respond = [status, body = std::move(body)](const HttpRequest&) { return HttpResponse { status, body }; };
}

} // namespace plivar
