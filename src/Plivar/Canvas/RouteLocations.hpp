#pragma once
// The one set of rules by which route texts (the page the preview shows, a
// scenario's route, a replayed link) are brought to a form that can be
// compared. Pure functions, no state.

#include <optional>
#include <string>

namespace plivar {

class RouteLocations {
public:
    // A URL or relative reference split into its parts, decoded or as
    // written; an absent part differs from an empty one.
    struct Parts {
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    // None for text with a space, a control or non-ASCII byte, or (decoded)
    // an escape that is not one.
    static std::optional<Parts> splitReference(const std::string& text, bool decoded);

    // A route a scenario names, as the preview is sent to it: trimmed; an
    // http(s) URL gives its path ("/" when empty) and "?" query as written,
    // without host, port or fragment; "/" stays "/"; text beginning with "/"
    // stays as trimmed; other text gets a leading "/". Percent-escapes are
    // kept. None for absent or blank text.
    static std::optional<std::string> normalizedRoutePath(const std::optional<std::string>& text);

    // A location in the form two locations are compared in: without its
    // fragment and without one trailing "/" of its path (the root stays
    // "/"). A page never reports its fragment as part of where it is, and
    // "/docs/" and "/docs" are the same page.
    static std::string comparableLocation(const std::string& location);

    // A route path in its canonical form: absent, "" and "/" give "/";
    // otherwise one trailing "/" is dropped ("//" gives "/", "/a//" gives
    // "/a/"). Nothing is trimmed, added or decoded.
    static std::string normalizeRoutePath(const std::optional<std::string>& path);

    // A location (a path with query and fragment, or a whole URL; scheme and
    // host are ignored) in its canonical, decoded form: the normalised path,
    // then "?" query and "#" fragment when not empty. Text that is not a URL
    // reference (a space, a stray "%", a non-ASCII character) gives its
    // normalised path as a whole.
    static std::string normalizedRouteLocation(const std::string& location);

    // The same for the preview's address; "/" without one or for one that
    // cannot be split.
    static std::string relativeRouteLocation(const std::optional<std::string>& url);

    // The decoded path of a URL or relative reference; none for text that is
    // not a URL reference.
    static std::optional<std::string> decodedPath(const std::string& reference);

    // The location of a URL as written: its normalised, still encoded path,
    // then "?" query and "#" fragment when not empty; none for text that is
    // not a URL reference.
    static std::optional<std::string> encodedRouteLocation(const std::string& url);

    // `text` with every byte outside ASCII letters, digits and
    // "-._~!$&'()*+,=:@" written as "%" and two upper-case hex digits; text
    // that is not valid UTF-8 is returned as it is.
    static std::string percentEncodedPathSegment(const std::string& text);
};

} // namespace plivar
