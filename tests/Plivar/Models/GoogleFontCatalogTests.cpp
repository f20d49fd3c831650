/*
 * Checks that a font catalog decodes from JSON, survives an encode and decode trip, and is refused
 * as a whole when one value is missing or has the wrong type. Both tests work from one sample,
 * which they change through a JSON pointer.
 */
#include "Plivar/Models/GoogleFontCatalog.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;

// The raw string needs its own delimiter because the sample contains a closing parenthesis
// followed by a quote, in var(--font-inter), which would end a plain raw string early.
const Json kCatalog = Json::parse(R"json({
    "tokenId": "font-sans", "currentFamily": "Inter", "currentValue": "var(--font-inter)",
    "fonts": [ { "family": "Inter", "exportName": "Inter" }, { "family": "Roboto Mono", "exportName": "Roboto_Mono" } ]
})json");

TEST(GoogleFontCatalog, DecodesAndRoundTrips)
{
    const auto catalog = decodeJson<GoogleFontCatalog>(kCatalog);
    EXPECT_EQ(catalog, (GoogleFontCatalog { "font-sans", "Inter", "var(--font-inter)",
                           { { "Inter", "Inter" }, { "Roboto Mono", "Roboto_Mono" } } }));
    test_support::expectRoundTrips(catalog);

    // The current family is the optional key: without it the catalog still decodes, and the
    // encoder leaves the key out.
    const auto withoutFamily = decodeJson<GoogleFontCatalog>(test_support::applyChange(kCatalog, "/currentFamily", std::nullopt));
    EXPECT_FALSE(withoutFamily.currentFamily);
    EXPECT_FALSE(encodeJson(withoutFamily).contains("currentFamily"));
}

TEST(GoogleFontCatalog, RejectsTheWholeCatalogForOneBadValue)
{
    // The fourth row shows that the optional family must still be a string when present.
    const test_support::RejectedChange changes[] = {
        { "no currentValue", "/currentValue", std::nullopt, "currentValue" },
        { "null tokenId", "/tokenId", nullptr, "tokenId" },
        { "no fonts", "/fonts", std::nullopt, "fonts" },
        { "currentFamily not a string", "/currentFamily", 1, "currentFamily" },
        { "font without exportName", "/fonts/1/exportName", std::nullopt, "fonts[1].exportName" },
        { "font as a bare name", "/fonts/0", "Inter", "fonts[0]" },
    };
    for (const auto& change : changes)
        expectRejected<GoogleFontCatalog>(kCatalog, change);
}

} // namespace
} // namespace plivar
