#pragma once
// An absolute URL split into its parts, without resolving anything and
// without decoding: path, query and fragment keep their percent-encoding
// exactly as written, so "/a%2Fb" and "/a/b" stay different paths. An absent
// part differs from an empty one ("http://h/?" has an empty query, "http://h/"
// none). The port is absent unless written out; hosts keep their case and an
// IPv6 host loses its brackets ("[::1]" gives "::1").

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct URLComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // None for text that is not an absolute URL.
    static std::optional<URLComponents> parse(std::string_view url);

    // The origin as a browser serialises it ("http://127.0.0.1:3000",
    // "http://[::1]:3000"): lower-case scheme and host, the port only when
    // written and not the scheme's default. None without a scheme or host.
    std::optional<std::string> origin() const;

    // Path, then "?" and the query when there is one, then "#" and the
    // fragment when there is one; all still percent-encoded.
    std::string pathQueryAndFragment() const;

    bool operator==(const URLComponents&) const = default;
};

// Compares two host names the way DNS does (ASCII case-insensitively); two
// absent hosts do not count as the same host.
bool sameHost(const std::optional<std::string>& a, const std::optional<std::string>& b);

// "localhost", an IPv4 address in 127.0.0.0/8 or "::1": names under which a
// server listening on this computer's loopback interface is reached.
bool isLoopbackHost(const std::optional<std::string>& host);

// The same host (any port), or two loopback names with the same port: the
// development server answers under each of them, so a page linking to
// "localhost:3000" while the canvas loaded "127.0.0.1:3000" stays on the
// same server, while "localhost:4000" is another program.
bool sameLocalServer(const URLComponents& a, const URLComponents& b);

} // namespace plivar
