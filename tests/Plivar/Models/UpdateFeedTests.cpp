/*
 * Checks the two halves of finding an update: ordering version numbers and choosing a release from
 * a feed. The version tests settle which text parses and how parsed versions compare. The feed
 * tests rely on that order to pick the newest release after the current one, and they refuse a
 * feed as a whole when one of its releases is broken.
 */
#include "Plivar/Models/SoftwareVersion.hpp"
#include "Plivar/Models/UpdateFeed.hpp"

#include "Plivar/Models/DecodeExpectations.hpp"

#include <gtest/gtest.h>

#include <compare>

namespace plivar {
namespace {

using test_support::RejectedChange;

// Parses text that the test expects to be a version. A failed EXPECT does not stop the helper, so
// it falls back to version 0 and the caller still gets a value. The argument of value_or is
// evaluated on every call, so "0" itself has to parse.
SoftwareVersion version(const char* text)
{
    const auto parsed = SoftwareVersion::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*SoftwareVersion::parse("0"));
}

TEST(SoftwareVersionTest, OrdersReleasesAsPeopleReadThem)
{
    struct Case {
        const char* older;
        const char* newer;
    };
    const Case cases[] = {
        {"1.9", "1.10"},            // numbers, not text
        {"0.1.0", "0.2"},
        {"1.2.9", "1.3"},
        {"2.0.0-beta.2", "2.0.0-beta.10"},
        {"2.0.0-alpha", "2.0.0-beta"},
        {"2.0.0-beta", "2.0.0-beta.1"},
        {"2.0.0-1", "2.0.0-rc"},    // numeric labels before words
        {"2.0.0-rc.1", "2.0.0"},    // a release after its pre-releases
        {"1.99.99", "2.0.0-alpha"},
    };
    for (const auto& [older, newer] : cases) {
        SCOPED_TRACE(std::string(older) + " < " + newer);
        // Both directions are checked, so an operator that answers true for any pair fails.
        EXPECT_TRUE(version(older) < version(newer));
        EXPECT_TRUE(version(newer) > version(older));
    }

    // Missing parts count as zero, build text after "+" does not take part in the comparison, and
    // leading zeros do not matter.
    const std::pair<const char*, const char*> same[] = {{"1.4", "1.4.0"}, {"1.4.0", "1.4.0+build.7"}, {"01.2", "1.2"}};
    for (const auto& [a, b] : same)
        EXPECT_TRUE(version(a) == version(b)) << a << " = " << b;
}

TEST(SoftwareVersionTest, RefusesWhatIsNotAVersion)
{
    // Covers a leading "v", empty parts, empty labels after "-" or "+", blanks, an underscore in a
    // label and a number of 19 digits.
    for (const char* text : {"", "v1.2", "1.x", "1..2", "1.", ".1", "1.2-", "1.2-beta..1", "1.2+", "1 .2",
                             "1234567890123456789", "1.2-beta_1"})
        EXPECT_FALSE(SoftwareVersion::parse(text)) << '"' << text << '"';
}

// The newest release stands in the middle, so taking the first or last entry gives a wrong result.
// So does comparing as text, where "0.10.0" sorts before "0.2.0". It also has no notes.
Json feedFixture()
{
    return Json::parse(R"({"updates": [
        {"version": "0.3.0", "notes": "Faster.", "url": "https://example.org/p-0.3.0.deb", "signature": "c2ln"},
        {"version": "0.10.0", "url": "https://example.org/p-0.10.0.deb", "signature": "c2ln"},
        {"version": "0.2.0", "notes": "Old.", "url": "https://example.org/p-0.2.0.deb", "signature": "c2ln"}
    ]})");
}

TEST(UpdateFeedTest, OffersTheNewestReleaseAfterTheCurrentOne)
{
    const auto feed = decodeJson<UpdateFeed>(feedFixture());
    ASSERT_EQ(feed.updates.size(), 3u);
    // Missing notes decode to empty text and do not break the release.
    EXPECT_EQ(feed.updates[1].notes, "");

    struct Case {
        const char* current;
        std::optional<std::string> offered;
    };
    const Case cases[] = {
        {"0.1.0", "0.10.0"},
        {"0.9.9", "0.10.0"},
        {"0.10.0", std::nullopt}, // equal is not newer
        {"0.10", std::nullopt},
        {"0.11.0", std::nullopt},
        {"0.10.0-rc.1", "0.10.0"},
    };
    for (const auto& [current, offered] : cases) {
        const auto found = feed.newestAfter(version(current));
        // Only the version text is compared, with an empty optional for "nothing to offer". "0.10"
        // gets no offer because it equals 0.10.0.
        EXPECT_EQ(found ? std::optional(found->version) : std::nullopt, offered) << current;
    }
}

TEST(UpdateFeedTest, RefusesAFeedWithABrokenRelease)
{
    // Only the notes may be left out, yet when present they must be text. A version that is text
    // but does not parse, such as "latest", is refused during decoding, so newestAfter() does not
    // meet it.
    const RejectedChange changes[] = {
        {"no releases list", "/updates", std::nullopt, "updates"},
        {"version missing", "/updates/1/version", std::nullopt, "updates[1].version"},
        {"version not a version", "/updates/1/version", Json("latest"), "updates[1].version"},
        {"version a number", "/updates/0/version", Json(3), "updates[0].version"},
        {"address missing", "/updates/2/url", std::nullopt, "updates[2].url"},
        {"signature missing", "/updates/0/signature", std::nullopt, "updates[0].signature"},
        {"notes not text", "/updates/0/notes", Json::array(), "updates[0].notes"},
    };
    for (const auto& change : changes)
        test_support::expectRejected<UpdateFeed>(feedFixture(), change);
}

} // namespace
} // namespace plivar
