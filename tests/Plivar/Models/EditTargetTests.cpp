/*
 * Checks how the class, text, image and icon edit targets and the icon catalog are read from JSON
 * text and written back. Accepted samples are compared with expected records or fields, and most
 * tests also send a record through an encode and decode trip. Rejected samples are rows of a
 * label, the JSON text and the key that holds the missing or bad value, so a new case needs just a
 * new row. Optional keys may be left out, but an unknown word or a wrong JSON type fails the
 * record.
 */
#include "Plivar/Models/ClassEditTarget.hpp"
#include "Plivar/Models/IconCatalog.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Models/TextEditTarget.hpp"

#include "DecodeExpectations.hpp"
#include "EnumRoundTrip.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

TEST(EditTargets, EnumerationTablesRoundTrip)
{
    // The helper walks the whole string table of its type, so an enumerator added to a table is
    // covered here without a change.
    test_support::expectEnumRoundTrips<TextEditTargetType>();
    test_support::expectEnumRoundTrips<ImageEditTargetKind>();
    test_support::expectEnumRoundTrips<IconEditTargetKind>();
    test_support::expectEnumRoundTrips<IconProvider>();
    // Matching is exact: "lucide" is just the start of "lucide-react", and "jsxText" is the C++
    // name of the enumerator whose string is "jsx-text".
    EXPECT_FALSE(parseEnum<IconProvider>("lucide"));
    EXPECT_FALSE(parseEnum<TextEditTargetType>("jsxText"));
}

TEST(ClassEditTarget, DecodesAndEncodes)
{
    struct Case {
        const char* text;
        ClassEditTarget expected;
    };
    // The first two rows show that an absent reason and a null one give the same record. The third
    // keeps the spaces of " p-4  flex " untouched and drops the unknown key. The fourth keeps an
    // empty value as text, which differs from no value.
    const Case cases[] = {
        { R"({"editable":false})", { false, std::nullopt, std::nullopt } },
        { R"({"editable":false,"reason":null})", { false, std::nullopt, std::nullopt } },
        { R"({"editable":true,"value":" p-4  flex ","extra":{"a":1}})", { true, " p-4  flex ", std::nullopt } },
        { R"({"editable":false,"value":"","reason":"Class is computed at runtime"})",
            { false, "", "Class is computed at runtime" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(decodeJsonText<ClassEditTarget>(testCase.text), testCase.expected);
        // The record makes the trip, not the text, because the text may hold nulls and unknown
        // keys for which the record has no place.
        expectRoundTrips(testCase.expected);
    }
    // Unset optionals must leave no key behind; a null value or reason in the output would make
    // this comparison fail.
    EXPECT_EQ(encodeJson(ClassEditTarget { true, std::nullopt, std::nullopt }), Json({ { "editable", true } }));

    // JSON types are not converted: 1 and "true" do not pass for a Boolean, nor 4 for text.
    const test_support::RejectedText rejected[] = {
        { "value without editable", R"({"value":"p-4"})", "editable" },
        { "editable as a number", R"({"editable":1})", "editable" },
        { "editable as text", R"({"editable":"true"})", "editable" },
        { "value as a number", R"({"editable":true,"value":4})", "value" },
    };
    for (const auto& rejection : rejected)
        expectRejected<ClassEditTarget>(rejection);
}

TEST(TextEditTarget, DecodesItsType)
{
    EXPECT_EQ(decodeJsonText<TextEditTarget>(R"({"editable":true,"value":"Hello","type":"jsx-text"})"),
        (TextEditTarget { true, "Hello", TextEditTargetType::jsxText, std::nullopt }));
    // A missing type reads as none, not as a default enumerator.
    EXPECT_EQ(decodeJsonText<TextEditTarget>(R"({"editable":true,"value":"Hi"})").type, std::nullopt);
    EXPECT_EQ(decodeJsonText<TextEditTarget>(R"({"editable":true,"type":"template-literal-expression"})").type,
        TextEditTargetType::templateLiteralExpression);
    expectRoundTrips(TextEditTarget { false, "x", TextEditTargetType::stringLiteralExpression, "Mixed content" });

    // An unknown type fails the record even though the key is optional.
    expectRejected<TextEditTarget>({ "unknown type", R"({"editable":true,"type":"jsx"})", "type" });
    // Types travel as strings, so 0 is not taken for the number of an enumerator.
    expectRejected<TextEditTarget>({ "type as a number", R"({"editable":true,"type":0})", "type" });
}

TEST(ImageEditTarget, DecodesKindAndAsset)
{
    const auto target = decodeJsonText<ImageEditTarget>(
        R"({"kind":"supported-import","editable":true,"currentAssetPath":"public/hero.png","localName":"hero"})");
    EXPECT_EQ(target, (ImageEditTarget { ImageEditTargetKind::supportedImport, true, "public/hero.png", "hero", std::nullopt }));
    expectRoundTrips(target);
    EXPECT_EQ(decodeJsonText<ImageEditTarget>(R"({"kind":"not-image","editable":false})").kind, ImageEditTargetKind::notImage);

    // Both keys are required whatever the other one says: editable being false does not excuse a
    // missing kind, and a known kind does not imply a value for editable.
    const test_support::RejectedText rejected[] = {
        { "no kind", R"({"editable":false})", "kind" },
        { "unknown kind", R"({"kind":"svg","editable":false})", "kind" },
        { "no editable", R"({"kind":"literal-source"})", "editable" },
    };
    for (const auto& rejection : rejected)
        expectRejected<ImageEditTarget>(rejection);
}

TEST(IconEditTarget, ProviderIsOptionalButStrict)
{
    // A record with just a kind, the flag and a reason is complete; the provider and both names
    // stay none.
    EXPECT_EQ(decodeJsonText<IconEditTarget>(R"({"kind":"inline-svg","editable":false,"reason":"Inline SVG"})"),
        (IconEditTarget { IconEditTargetKind::inlineSvg, false, std::nullopt, std::nullopt, std::nullopt, "Inline SVG" }));
    const auto lucide = decodeJsonText<IconEditTarget>(
        R"({"kind":"supported-import","editable":true,"provider":"lucide-react","currentIconName":"House","localName":"Home"})");
    EXPECT_EQ(lucide.provider, IconProvider::lucideReact);
    EXPECT_EQ(lucide.currentIconName, "House");
    EXPECT_EQ(lucide.localName, "Home");
    expectRoundTrips(lucide);

    // Leaving the provider out is allowed, but an empty string is not the same as leaving it out
    // and fails like any unknown provider.
    const test_support::RejectedText rejected[] = {
        { "other provider", R"({"kind":"supported-import","editable":true,"provider":"heroicons"})", "provider" },
        { "empty provider", R"({"kind":"supported-import","editable":true,"provider":""})", "provider" },
        { "unknown kind", R"({"kind":"emoji","editable":false})", "kind" },
        { "no kind", R"({"editable":false})", "kind" },
    };
    for (const auto& rejection : rejected)
        expectRejected<IconEditTarget>(rejection);

    // The copy differs in its reason alone, so this fails if the reason is ever dropped from the
    // comparison.
    auto otherReason = lucide;
    otherReason.reason = "x";
    EXPECT_NE(lucide, otherReason);
}

TEST(IconCatalog, DecodesIconsInOrder)
{
    // The version key is not part of the record and must be skipped without an error.
    const auto catalog = decodeJsonText<IconCatalog>(R"({"provider":"lucide-react","icons":["House","Star"],"version":"1"})");
    EXPECT_EQ(catalog, (IconCatalog { IconProvider::lucideReact, { "House", "Star" } }));
    // The same two names in another order make a different catalog, so the list must not be sorted
    // or compared as a set.
    EXPECT_NE(catalog, (IconCatalog { IconProvider::lucideReact, { "Star", "House" } }));
    expectRoundTrips(catalog);
    EXPECT_TRUE(decodeJsonText<IconCatalog>(R"({"provider":"lucide-react","icons":[]})").icons.empty());

    // An empty icon list was accepted above, yet a missing one is an error. Positions in paths
    // count from zero, so the 3 after "House" is reported at icons[1].
    const test_support::RejectedText rejected[] = {
        { "no icons", R"({"provider":"lucide-react"})", "icons" },
        { "no provider", R"({"icons":[]})", "provider" },
        { "numeric icon", R"({"provider":"lucide-react","icons":["House",3]})", "icons[1]" },
    };
    for (const auto& rejection : rejected)
        expectRejected<IconCatalog>(rejection);
}

} // namespace
} // namespace plivar
