/*
 * Pins down how a design system manifest is read from JSON and written back. Tests decode one
 * shared fixture whole, or hand it with a single edit to `expectRejected`, which changes a copy,
 * so the tests can run in whatever order. Small inline texts cover the token defaults, the exact
 * encoded keys and a manifest that names no system. A rejection counts only if the error's key
 * path matches, so an edit that trips the decoder at another key fails the test.
 */
#include "Plivar/Models/DesignSystemManifest.hpp"

#include "DecodeExpectations.hpp"
#include "EnumRoundTrip.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// Positions in this text matter, since the edits further down reach tokens by index:
// "/groups/0/tokens/1" is `color-ink`, which carries just the four required keys. The first token
// fills the optional keys too and adds "comment", which no field receives and which must not stop
// the decoding.
const Json kManifest = Json::parse(R"json({
    "system": "tailwind-v4",
    "supportStatus": "supported",
    "groups": [
        { "id": "colors", "title": "Colours", "tokens": [
            { "id": "color-primary", "name": "--color-primary", "value": "oklch(0.6 0.2 250)",
              "sourceFile": "app/globals.css", "scopeTitle": "Light", "kind": "color", "editable": true,
              "line": 12, "previewHex": "#3366ff", "linkedVariableName": "--blue-600", "comment": "ignored" },
            { "id": "color-ink", "name": "--color-ink", "value": "#111", "sourceFile": "app/globals.css" }
        ] },
        { "id": "type", "title": "Type", "tokens": [
            { "id": "font-sans", "name": "--font-sans", "value": "Inter, sans-serif",
              "sourceFile": "app/globals.css", "kind": "fontFamily", "editable": false }
        ] }
    ]
})json");

TEST(DesignSystemManifest, DecodesTokensWithEveryField)
{
    const auto manifest = decodeJson<DesignSystemManifest>(kManifest);
    EXPECT_EQ(manifest.system, "tailwind-v4");
    EXPECT_EQ(manifest.supportStatus, "supported");
    // The fixture has no "reason" key, and its absence has to leave the field empty instead of
    // failing the decode.
    EXPECT_FALSE(manifest.reason);
    ASSERT_EQ(manifest.groups.size(), 2u);
    // The ASSERT forms end the test here, because indexing a shorter vector below would be
    // undefined behaviour.
    ASSERT_EQ(manifest.groups[0].tokens.size(), 2u);
    EXPECT_EQ(manifest.groups[0].tokens[0],
        (DesignToken { "color-primary", "--color-primary", "oklch(0.6 0.2 250)", "app/globals.css", "Light",
            DesignTokenKind::color, true, 12, "#3366ff", "--blue-600" }));
    EXPECT_EQ(manifest.groups[1].tokens[0].kind, DesignTokenKind::fontFamily);
    // The round trip starts from the decoded value, not from the fixture text, so the dropped
    // "comment" key plays no part in it.
    expectRoundTrips(manifest);
}

TEST(DesignSystemManifest, TokenDefaultsApplyToMissingAndNullKeysAlike)
{
    // "Global", `color` and `false` are the defaults under test; the line, the preview and the
    // linked variable have none and stay empty.
    const DesignToken expected { "t", "--t", "1rem", "a.css", "Global", DesignTokenKind::color, false,
        std::nullopt, std::nullopt, std::nullopt };
    // The first text leaves the six optional keys out and the second sets each of them to null.
    // Both must give the same token, so null counts as missing here, unlike for the required keys,
    // where the rejection test below expects null to fail.
    const char* inputs[] = {
        R"({"id":"t","name":"--t","value":"1rem","sourceFile":"a.css"})",
        R"({"id":"t","name":"--t","value":"1rem","sourceFile":"a.css","scopeTitle":null,"kind":null,
            "editable":null,"line":null,"previewHex":null,"linkedVariableName":null})",
    };
    for (const char* input : inputs)
        EXPECT_EQ(decodeJsonText<DesignToken>(input), expected) << input;
}

TEST(DesignSystemManifest, EncodingAlwaysWritesTheDefaultedKeys)
{
    const auto token = decodeJsonText<DesignToken>(R"({"id":"t","name":"--t","value":"4px","sourceFile":"a.css"})");
    // Comparing the whole object also shows what is left out: the empty line, preview and linked
    // variable must not appear, not even as null.
    EXPECT_EQ(encodeJson(token), Json::parse(R"({"id":"t","name":"--t","value":"4px","sourceFile":"a.css",
        "scopeTitle":"Global","kind":"color","editable":false})"));
}

TEST(DesignSystemManifest, RejectsTheWholeManifestForOneBadToken)
{
    // In the third column `std::nullopt` removes the value while `nullptr` puts a JSON null in its
    // place. For "/groups/0/tokens/1/id" the parent found is the second token of the first group,
    // "id" is erased from it, and the decoder must then report "groups[0].tokens[1].id".
    const test_support::RejectedChange changes[] = {
        { "no supportStatus", "/supportStatus", std::nullopt, "supportStatus" },
        { "null groups", "/groups", nullptr, "groups" },
        { "system not a string", "/system", true, "system" },
        { "group without tokens", "/groups/1/tokens", std::nullopt, "groups[1].tokens" },
        { "token without id", "/groups/0/tokens/1/id", std::nullopt, "groups[0].tokens[1].id" },
        { "token with null name", "/groups/0/tokens/1/name", nullptr, "groups[0].tokens[1].name" },
        { "token without value", "/groups/0/tokens/0/value", std::nullopt, "groups[0].tokens[0].value" },
        { "numeric value", "/groups/0/tokens/0/value", 4, "groups[0].tokens[0].value" },
        { "token without sourceFile", "/groups/1/tokens/0/sourceFile", std::nullopt, "groups[1].tokens[0].sourceFile" },
        { "unknown kind", "/groups/1/tokens/0/kind", "shadow", "groups[1].tokens[0].kind" },
        { "kind in another letter case", "/groups/0/tokens/1/kind", "Color", "groups[0].tokens[1].kind" },
        { "kind not a string", "/groups/0/tokens/1/kind", 0, "groups[0].tokens[1].kind" },
        { "editable as text", "/groups/0/tokens/0/editable", "true", "groups[0].tokens[0].editable" },
        { "editable as a number", "/groups/0/tokens/0/editable", 1, "groups[0].tokens[0].editable" },
        { "scopeTitle not a string", "/groups/0/tokens/0/scopeTitle", Json::object(), "groups[0].tokens[0].scopeTitle" },
        { "line with a fraction", "/groups/0/tokens/0/line", 12.5, "groups[0].tokens[0].line" },
        { "line as a Boolean", "/groups/0/tokens/0/line", false, "groups[0].tokens[0].line" },
        { "previewHex not a string", "/groups/0/tokens/0/previewHex", 3355647, "groups[0].tokens[0].previewHex" },
        { "linkedVariableName not a string", "/groups/0/tokens/0/linkedVariableName", Json::array(),
            "groups[0].tokens[0].linkedVariableName" },
        { "token not an object", "/groups/0/tokens/1", "--color-ink", "groups[0].tokens[1]" },
    };
    for (const auto& change : changes)
        expectRejected<DesignSystemManifest>(kManifest, change);
}

TEST(DesignSystemManifest, UnsupportedSystemWithoutGroupsDecodes)
{
    // The system may be missing, but the support status and the groups may not, so an unsupported
    // project still sends an empty array.
    const auto manifest = decodeJsonText<DesignSystemManifest>(
        R"({"supportStatus":"unsupported","reason":"No Tailwind theme found","groups":[]})");
    EXPECT_EQ(manifest, (DesignSystemManifest { std::nullopt, "unsupported", "No Tailwind theme found", {} }));
}

TEST(DesignSystemManifest, TokenKindStringsRoundTrip)
{
    test_support::expectEnumRoundTrips<DesignTokenKind>();
}

} // namespace
} // namespace plivar
