/*
 * Turns route texts and URLs into forms that can be stored, shown or compared. Most of the URL
 * handling goes through splitReference, which rejects unsuitable text before GLib splits it;
 * joined then puts the parts back together with the path normalised. normalizedRoutePath and
 * comparableLocation work without that split, on the text itself or on a parsed absolute URL. The
 * functions share no state and can be called in any order.
 */
#include "Plivar/Canvas/RouteLocations.hpp"

#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Models/UserCharacters.hpp"

#include <glib.h>

namespace plivar {

namespace {

// An empty query or fragment loses its mark here, so "/a/?#" comes out as "/a".
std::string joined(const RouteLocations::Parts& parts)
{
    std::string location = RouteLocations::normalizeRoutePath(parts.path);
    if (parts.query && !parts.query->empty()) {
        location += '?';
        location += *parts.query;
    }
    if (parts.fragment && !parts.fragment->empty()) {
        location += '#';
        location += *parts.fragment;
    }
    return location;
}

} // namespace

std::optional<RouteLocations::Parts> RouteLocations::splitReference(const std::string& text, bool decoded)
{
    // The unsigned cast matters: where char is signed, a non-ASCII byte would be negative and the
    // upper bound would miss it.
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte <= 0x20 || byte >= 0x7F)
            return std::nullopt;
    }
    gchar* path = nullptr;
    gchar* query = nullptr;
    gchar* fragment = nullptr;
    if (!g_uri_split(text.c_str(), decoded ? G_URI_FLAGS_NONE : G_URI_FLAGS_ENCODED, nullptr, nullptr, nullptr,
                     nullptr, &path, &query, &fragment, nullptr))
        return std::nullopt;
    // GLib leaves absent parts null. Query and fragment keep that difference as an empty optional,
    // while a missing path becomes "".
    Parts parts {path ? path : "", {}, {}};
    if (query)
        parts.query = std::string(query);
    if (fragment)
        parts.fragment = std::string(fragment);
    g_free(path);
    g_free(query);
    g_free(fragment);
    return parts;
}

std::optional<std::string> RouteLocations::normalizedRoutePath(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string trimmed = trimmedWhitespaceAndNewlines(*text);
    if (trimmed.empty())
        return std::nullopt;
    if (const auto url = URLComponents::parse(trimmed); url && (url->scheme == "http" || url->scheme == "https")) {
        std::string location = url->path.empty() ? "/" : url->path;
        if (url->query) {
            location += '?';
            location += *url->query;
        }
        return location;
    }
    if (trimmed.front() == '/')
        return trimmed;
    // Appended rather than concatenated: GCC 12 warns falsely on "/" + text.
    std::string rooted = "/";
    rooted += trimmed;
    return rooted;
}

// Takes "/docs/?a=1#top" to "/docs?a=1". The fragment goes first, so that a "?" inside it is not
// taken for the start of a query: "/a#b?c" gives "/a".
std::string RouteLocations::comparableLocation(const std::string& location)
{
    const std::string text = location.substr(0, location.find('#'));
    const auto queryStart = text.find('?');
    std::string comparable = text.substr(0, queryStart);
    if (comparable.size() > 1 && comparable.back() == '/')
        comparable.pop_back();
    // A location that is only a query gets the root as its path: "?a=1" becomes "/?a=1".
    if (comparable.empty())
        comparable.push_back('/');
    if (queryStart != std::string::npos)
        comparable.append(text, queryStart, std::string::npos);
    return comparable;
}

std::string RouteLocations::normalizeRoutePath(const std::optional<std::string>& path)
{
    if (!path || path->empty() || *path == "/")
        return "/";
    if (path->back() == '/')
        return path->substr(0, path->size() - 1);
    return *path;
}

std::string RouteLocations::normalizedRouteLocation(const std::string& location)
{
    const auto parts = splitReference(location, true);
    return parts ? joined(*parts) : normalizeRoutePath(location);
}

std::string RouteLocations::relativeRouteLocation(const std::optional<std::string>& url)
{
    const auto parts = url ? splitReference(*url, true) : std::nullopt;
    return parts ? joined(*parts) : "/";
}

std::optional<std::string> RouteLocations::decodedPath(const std::string& reference)
{
    const auto parts = splitReference(reference, true);
    if (!parts)
        return std::nullopt;
    return parts->path;
}

std::optional<std::string> RouteLocations::encodedRouteLocation(const std::string& url)
{
    const auto parts = splitReference(url, false);
    if (!parts)
        return std::nullopt;
    return joined(*parts);
}

// A "/" is not among the kept characters, so the result stays one segment: "a/b c" gives
// "a%2Fb%20c". Encoding goes byte by byte, so a two-byte character such as U+00E9 gives "%C3%A9".
std::string RouteLocations::percentEncodedPathSegment(const std::string& text)
{
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
        return text;
    static constexpr std::string_view kept = "-._~!$&'()*+,=:@";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (g_ascii_isalnum(character) || kept.find(character) != std::string_view::npos) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace plivar
