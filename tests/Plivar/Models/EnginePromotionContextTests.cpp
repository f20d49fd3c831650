/*
 * Checks the decoding and encoding of the promotion context: an element's id with an optional
 * definition opportunity, a list of token opportunities and a list of reasons why something is
 * unsupported. Two tests decode the full sample and minimal texts, and the rejection test changes
 * the sample in one place per row. Both lists are required even when empty, while the definition
 * may be absent or null. One bad value fails the whole context, so a caller does not receive a
 * partly filled one. The last test covers the identity of token opportunities, which is narrower
 * than equality.
 */
#include "Plivar/Models/EnginePromotionContext.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// The first token opportunity carries a usage count and a detail and the second has neither, so
// filled and empty optionals are both tested. Unknown keys sit at three places: engineVersion at
// the top, and an extra key inside the definition and the first token. Tests refer to list entries
// by position, so new entries belong at the end.
const Json kFullContext = Json::parse(R"({
    "oid": "oid-card",
    "engineVersion": 3,
    "definitionOpportunity": {
        "symbolName": "Card", "file": "components/Card.tsx", "rootOid": "oid-root",
        "resolution": "local import", "projectUsageCount": 4, "extra": true
    },
    "tokenOpportunities": [
        { "property": "background", "tokenId": "color-primary", "tokenName": "--color-primary",
          "matchedTokenName": "primary", "sourceFile": "app/globals.css",
          "projectUsageCount": 12, "detail": "Used by 12 elements", "extra": null },
        { "property": "text", "tokenId": "color-ink", "tokenName": "--color-ink",
          "matchedTokenName": "ink", "sourceFile": "app/globals.css" }
    ],
    "unsupportedReasons": [
        { "id": "definition.external", "title": "External component", "detail": "Lives in node_modules", "tone": "readOnly" },
        { "id": "token.none", "title": "No token", "detail": "Nothing matches", "tone": "blocked" }
    ]
})");

TEST(EnginePromotionContext, DecodesEveryFieldAndIgnoresUnknownKeys)
{
    const auto context = decodeJson<EnginePromotionContext>(kFullContext);
    EXPECT_EQ(context.oid, "oid-card");
    // The assertion ends the test when there is no definition, since the next check dereferences
    // it.
    ASSERT_TRUE(context.definitionOpportunity);
    EXPECT_EQ(*context.definitionOpportunity,
        (EngineDefinitionPromotionOpportunity { "Card", "components/Card.tsx", "oid-root", "local import", 4 }));
    ASSERT_EQ(context.tokenOpportunities.size(), 2u);
    EXPECT_EQ(context.tokenOpportunities[0],
        (EngineTokenPromotionOpportunity { "background", "color-primary", "--color-primary", "primary",
            "app/globals.css", 12, "Used by 12 elements" }));
    // The second token opportunity left these keys out, and its count must read as none, not as 0.
    EXPECT_FALSE(context.tokenOpportunities[1].projectUsageCount);
    EXPECT_FALSE(context.tokenOpportunities[1].detail);
    // Any tone text is kept as sent; only readers tell "readOnly" apart.
    ASSERT_EQ(context.unsupportedReasons.size(), 2u);
    EXPECT_EQ(context.unsupportedReasons[0].tone, "readOnly");
    EXPECT_EQ(context.unsupportedReasons[1].tone, "blocked");
    expectRoundTrips(context);
}

TEST(EnginePromotionContext, DecodesTheSmallestContexts)
{
    const auto empty = decodeJsonText<EnginePromotionContext>(
        R"({"oid":"x","tokenOpportunities":[],"unsupportedReasons":[],"definitionOpportunity":null})");
    // A null definition gives the same record as one that was never sent, and the two empty lists
    // stay empty lists.
    EXPECT_EQ(empty, (EnginePromotionContext { "x", std::nullopt, {}, {} }));

    const auto bareDefinition = decodeJsonText<EnginePromotionContext>(
        R"({"oid":"x","definitionOpportunity":{"symbolName":"Hero"},"tokenOpportunities":[],"unsupportedReasons":[]})");
    // The symbol name is the single required key of a definition; the other four fields may be
    // missing.
    EXPECT_EQ(bareDefinition.definitionOpportunity, (EngineDefinitionPromotionOpportunity { "Hero", std::nullopt, std::nullopt, std::nullopt, std::nullopt }));

    // Absent optionals are left out, not written as null.
    const Json encoded = encodeJson(bareDefinition);
    // The index operator on a constant Json does not insert a missing key, so the key must exist
    // for this line to be valid.
    EXPECT_EQ(encoded["definitionOpportunity"], Json::parse(R"({"symbolName":"Hero"})"));
    EXPECT_FALSE(encodeJson(empty).contains("definitionOpportunity"));
}

TEST(EnginePromotionContext, RejectsTheWholeContextForOneBadValue)
{
    // The rows cover three depths: top-level keys, keys of the nested definition and keys of list
    // entries, each with the full path in the last column. std::nullopt removes the key and
    // nullptr stores a null. Null is refused for required fields such as tokenOpportunities and a
    // reason's detail, although a null definition is fine.
    const test_support::RejectedChange changes[] = {
        { "missing oid", "/oid", std::nullopt, "oid" },
        { "oid not a string", "/oid", 7, "oid" },
        { "missing unsupportedReasons", "/unsupportedReasons", std::nullopt, "unsupportedReasons" },
        { "null tokenOpportunities", "/tokenOpportunities", nullptr, "tokenOpportunities" },
        { "tokenOpportunities not a list", "/tokenOpportunities", Json::object(), "tokenOpportunities" },
        { "definition not an object", "/definitionOpportunity", "Card", "definitionOpportunity" },
        { "definition without symbolName", "/definitionOpportunity/symbolName", std::nullopt,
            "definitionOpportunity.symbolName" },
        { "usage count with a fraction", "/definitionOpportunity/projectUsageCount", 1.5,
            "definitionOpportunity.projectUsageCount" },
        { "usage count as a Boolean", "/tokenOpportunities/0/projectUsageCount", true,
            "tokenOpportunities[0].projectUsageCount" },
        { "token opportunity without matchedTokenName", "/tokenOpportunities/1/matchedTokenName", std::nullopt,
            "tokenOpportunities[1].matchedTokenName" },
        { "token opportunity with a numeric detail", "/tokenOpportunities/1/detail", 3,
            "tokenOpportunities[1].detail" },
        { "list element not an object", "/unsupportedReasons/1", "definition.external", "unsupportedReasons[1]" },
        { "reason without tone", "/unsupportedReasons/0/tone", std::nullopt, "unsupportedReasons[0].tone" },
        { "reason with null detail", "/unsupportedReasons/1/detail", nullptr, "unsupportedReasons[1].detail" },
    };
    // Every row starts again from the untouched sample, so a failure can be traced to that row's
    // change alone.
    for (const auto& change : changes)
        expectRejected<EnginePromotionContext>(kFullContext, change);
}

TEST(EnginePromotionContext, TokenOpportunityIdentityIsPropertyAndTokenId)
{
    // The two records share property and token id and differ in every other field. They must have
    // the same identity and still be unequal, so identity cannot stand in for a comparison of
    // content.
    const EngineTokenPromotionOpportunity first { "border", "color-line", "--a", "line", "a.css", 1, "one" };
    const EngineTokenPromotionOpportunity second { "border", "color-line", "--b", "other", "b.css", std::nullopt, {} };
    // The identity is the property, a colon and the token id: "border" and "color-line" give
    // "border:color-line".
    EXPECT_EQ(first.identity(), "border:color-line");
    EXPECT_EQ(first.identity(), second.identity());
    EXPECT_NE(first, second);
    // Here the token id and the rest match the first record and the property alone differs, which
    // shows that the token id is not enough on its own.
    EXPECT_NE(first.identity(), (EngineTokenPromotionOpportunity { "ring", "color-line", "--a", "line", "a.css", 1, "one" }).identity());
}

} // namespace
} // namespace plivar
