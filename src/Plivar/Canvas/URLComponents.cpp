/*
 * Splits absolute URLs with GLib and answers questions about their origin and server. parse copies
 * the parts out of a temporary GUri, so a URLComponents owns its text and depends on nothing else.
 * The host comparisons build on each other: sameLocalServer first tries sameHost, then falls back
 * to isLoopbackHost with effective ports.
 */
#include "Plivar/Canvas/URLComponents.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace plivar {

namespace {

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

std::optional<std::string> optionalText(const char* text)
{
    if (!text)
        return std::nullopt;
    return std::string(text);
}

std::string lowercased(std::string text)
{
    for (char& c : text)
        c = g_ascii_tolower(c);
    return text;
}

std::optional<int> defaultPort(const std::string& scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view url)
{
    // g_uri_parse needs a NUL-terminated string, which a string_view does not promise.
    const std::string text(url);
    // ENCODED keeps every percent-escape as written; without SCHEME_NORMALIZE
    // an unwritten port stays absent.
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri)
        return std::nullopt;
    URLComponents parts;
    parts.scheme = optionalText(g_uri_get_scheme(uri.get()));
    parts.host = optionalText(g_uri_get_host(uri.get()));
    // GLib reports an absent port as -1.
    if (const int port = g_uri_get_port(uri.get()); port >= 0)
        parts.port = port;
    parts.path = g_uri_get_path(uri.get());
    parts.query = optionalText(g_uri_get_query(uri.get()));
    parts.fragment = optionalText(g_uri_get_fragment(uri.get()));
    return parts;
}

std::optional<std::string> URLComponents::origin() const
{
    if (!scheme || !host || host->empty())
        return std::nullopt;
    const std::string lowerScheme = lowercased(*scheme);
    std::string result = lowerScheme + "://";
    const std::string lowerHost = lowercased(*host);
    // Only an IPv6 address has a colon in its host, and it needs its brackets back so that the
    // port can be told apart.
    if (lowerHost.find(':') != std::string::npos)
        result += "[" + lowerHost + "]";
    else
        result += lowerHost;
    if (port && port != defaultPort(lowerScheme))
        result += ":" + std::to_string(*port);
    return result;
}

std::string URLComponents::pathQueryAndFragment() const
{
    std::string result = path;
    if (query)
        result += "?" + *query;
    if (fragment)
        result += "#" + *fragment;
    return result;
}

bool sameHost(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a && b && g_ascii_strcasecmp(a->c_str(), b->c_str()) == 0;
}

bool isLoopbackHost(const std::optional<std::string>& host)
{
    if (!host)
        return false;
    if (g_ascii_strcasecmp(host->c_str(), "localhost") == 0 || *host == "::1")
        return true;
    // Four decimal octets, the first 127.
    int octets = 0;
    std::size_t at = 0;
    while (at <= host->size()) {
        const auto dot = std::min(host->find('.', at), host->size());
        const auto part = host->substr(at, dot - at);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos
            || std::stoi(part) > 255 || (octets == 0 && part != "127"))
            return false;
        ++octets;
        // Without a further dot this moves past the end and stops the loop.
        at = dot + 1;
    }
    return octets == 4;
}

bool sameLocalServer(const URLComponents& a, const URLComponents& b)
{
    if (sameHost(a.host, b.host))
        return true;
    const auto port = [](const URLComponents& url) {
        return url.port ? url.port : url.scheme ? defaultPort(lowercased(*url.scheme)) : std::nullopt;
    };
    return isLoopbackHost(a.host) && isLoopbackHost(b.host) && port(a) && port(a) == port(b);
}

} // namespace plivar
