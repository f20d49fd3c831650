/*
 * Pins down how a URL is split, how its origin is written and how two hosts are compared. Parsing
 * keeps percent escapes and the host's case as they were spelled; lower-casing and the dropping of
 * default ports show up in the origin. Absent parts are nullopt, which is kept apart from empty
 * ones.
 */
#include "Plivar/Canvas/URLComponents.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(URLComponents, KeepsPercentEncodingAndTellsAbsentFromEmpty)
{
    // %2F, %26 and %23 must stay escaped: decoded, they would read as a path separator, a query
    // separator and the start of a fragment.
    const auto parts = URLComponents::parse("http://LocalHost:3000/caf%C3%A9/a%2Fb?q=a%26b&r#frag%23x");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "http");
    EXPECT_EQ(parts->host, "LocalHost");
    EXPECT_EQ(parts->port, 3000);
    EXPECT_EQ(parts->path, "/caf%C3%A9/a%2Fb");
    EXPECT_EQ(parts->query, "q=a%26b&r");
    EXPECT_EQ(parts->fragment, "frag%23x");
    EXPECT_EQ(parts->pathQueryAndFragment(), "/caf%C3%A9/a%2Fb?q=a%26b&r#frag%23x");

    const auto emptyQuery = URLComponents::parse("http://h/?");
    const auto noQuery = URLComponents::parse("http://h/");
    ASSERT_TRUE(emptyQuery && noQuery);
    EXPECT_EQ(emptyQuery->query, "");
    EXPECT_EQ(noQuery->query, std::nullopt);
    EXPECT_EQ(noQuery->port, std::nullopt);
    EXPECT_EQ(noQuery->pathQueryAndFragment(), "/");
    EXPECT_EQ(URLComponents::parse("http://h/#")->pathQueryAndFragment(), "/#");

    EXPECT_FALSE(URLComponents::parse("/relative/path"));
    EXPECT_FALSE(URLComponents::parse(""));
}

TEST(URLComponents, OriginAsBrowsersSerialiseIt)
{
    // Port 80 is dropped for http and 443 for https, while 8443 stays. about:blank and the file
    // URL do parse, yet have no origin.
    const struct {
        const char* url;
        std::optional<std::string> origin;
    } cases[] = {
        { "http://127.0.0.1:3000/a?b#c", "http://127.0.0.1:3000" },
        { "HTTP://LocalHost:3000/", "http://localhost:3000" },
        { "http://[::1]:3000/", "http://[::1]:3000" },
        { "http://example.com:80/", "http://example.com" },
        { "https://example.com:443/", "https://example.com" },
        { "https://example.com:8443/", "https://example.com:8443" },
        { "about:blank", std::nullopt },
        { "file:///etc/passwd", std::nullopt },
    };
    for (const auto& c : cases) {
        const auto parts = URLComponents::parse(c.url);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->origin(), c.origin) << c.url;
    }
}

TEST(URLComponents, HostsCompareWithoutCaseAndNeverWhenAbsent)
{
    EXPECT_TRUE(sameHost("LOCALHOST", "localhost"));
    EXPECT_TRUE(sameHost("::1", "::1"));
    EXPECT_FALSE(sameHost("localhost", "127.0.0.1"));
    // Two absent hosts do not match, so two URLs without a host are not taken for the same place.
    EXPECT_FALSE(sameHost(std::nullopt, std::nullopt));
    EXPECT_FALSE(sameHost("localhost", std::nullopt));
}

} // namespace
} // namespace plivar
