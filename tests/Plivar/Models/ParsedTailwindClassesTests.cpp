/*
 * Checks the decoding of the engine's answer about an element's Tailwind classes. The answer is
 * split into sections, with a nested description of the background, a raw list of all class tokens
 * and an optional list of variant classes in effect. One sample fills many fields and another
 * holds the least that is accepted; the other tests change one place in either of them. Sections
 * are required even when empty and their values are optional strings, while unknown enumeration
 * words and wrong JSON types fail the whole answer. The rest covers gradient stops: equality,
 * hash, identity and enumeration strings.
 */
#include "Plivar/Models/ParsedTailwindClasses.hpp"

#include "DecodeExpectations.hpp"
#include "EnumRoundTrip.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// What the engine answers for
// "flex flex-col items-center gap-4 mt-2 px-[13px] w-full max-w-screen-md text-lg font-semibold
//  bg-gradient-to-r from-blue-500 via-[#ff00aa]/50 to-cyan-400 text-white border rounded shadow
//  backdrop-blur opacity-90 hover:bg-red-500".
const Json kAnswer = Json::parse(R"({
    "layout": { "display": "flex", "direction": "col", "align": "center", "gap": "4" },
    "spacing": { "margin": { "top": "2" }, "padding": { "right": "[13px]", "left": "[13px]" } },
    "sizing": { "width": "full", "maxWidth": "screen-md" },
    "typography": { "fontSize": "lg", "fontWeight": "semibold" },
    "colors": {
        "text": "white",
        "backgroundInfo": {
            "kind": "gradient", "value": "gradient-to-r", "fullClass": "bg-gradient-to-r", "editable": true,
            "gradient": { "direction": "to-r", "directionClass": "bg-gradient-to-r", "stops": [
                { "role": "from", "kind": "namedSolid", "value": "blue-500", "fullClass": "from-blue-500", "editable": true },
                { "role": "via", "kind": "arbitrarySolid", "value": "[#ff00aa]/50", "fullClass": "via-[#ff00aa]/50",
                  "editable": true, "reason": null },
                { "role": "to", "kind": "unsupported", "value": "cyan-400", "fullClass": "to-cyan-400",
                  "editable": false, "reason": "Variant stop" }
            ] }
        }
    },
    "borders": { "width": "1", "radius": "DEFAULT" },
    "effects": { "shadow": "DEFAULT", "backdropBlur": "DEFAULT" },
    "visibility": { "opacity": "90" },
    "transforms": { "rotate": "45" },
    "raw": [ "flex", "flex-col", "items-center", "gap-4", "mt-2", "px-[13px]", "w-full", "max-w-screen-md", "text-lg",
             "font-semibold", "bg-gradient-to-r", "from-blue-500", "via-[#ff00aa]/50", "to-cyan-400", "text-white",
             "border", "rounded", "shadow", "backdrop-blur", "opacity-90", "hover:bg-red-500" ]
})");

// The smallest answer the engine can send: every section empty where allowed.
const Json kSmallestAnswer = Json::parse(R"({
    "layout": {}, "spacing": { "margin": {}, "padding": {} }, "sizing": {}, "typography": {},
    "colors": { "backgroundInfo": { "kind": "none", "editable": false } },
    "borders": {}, "effects": {}, "visibility": {}, "raw": []
})");

TEST(ParsedTailwindClasses, DecodesEverySection)
{
    const auto parsed = decodeJson<ParsedTailwindClasses>(kAnswer);
    // The members are given by position, and the third is none because the sample has no key for
    // it.
    EXPECT_EQ(parsed.layout, (LayoutClasses { "flex", "col", std::nullopt, "center", "4" }));
    EXPECT_EQ(parsed.spacing.margin, (SpacingSides { "2", std::nullopt, std::nullopt, std::nullopt }));
    // The sides go clockwise from the top, so the single class px-[13px] fills the second and
    // fourth places, right and left. The brackets are part of the value.
    EXPECT_EQ(parsed.spacing.padding, (SpacingSides { std::nullopt, "[13px]", std::nullopt, "[13px]" }));
    EXPECT_EQ(parsed.sizing.width, "full");
    EXPECT_EQ(parsed.sizing.maxWidth, "screen-md");
    EXPECT_EQ(parsed.typography.fontWeight, "semibold");
    EXPECT_EQ(parsed.colors.text, "white");
    // The plain background field and backgroundInfo are independent: the sample describes a
    // gradient in the latter and leaves the former unset.
    EXPECT_FALSE(parsed.colors.background);
    // Bare utilities come under their fixed values.
    EXPECT_EQ(parsed.borders, (BorderClasses { "1", "DEFAULT", std::nullopt }));
    EXPECT_EQ(parsed.effects, (EffectsClasses { "DEFAULT", std::nullopt, "DEFAULT" }));
    EXPECT_EQ(parsed.visibility.opacity, "90");
    // The raw list keeps all 21 tokens, including hover:bg-red-500, which no section of the sample
    // mentions.
    EXPECT_EQ(parsed.raw.size(), 21u);
    EXPECT_EQ(parsed.raw.back(), "hover:bg-red-500");

    const auto& background = parsed.colors.backgroundInfo;
    EXPECT_EQ(background.kind, BackgroundKind::gradient);
    // The gradient is optional, so its presence must be settled before the checks below reach into
    // it.
    ASSERT_TRUE(background.gradient);
    EXPECT_EQ(background.gradient->direction, "to-r");
    ASSERT_EQ(background.gradient->stops.size(), 3u);
    // The sample sends a null reason for this stop, which reads as none, just as a missing one
    // does.
    EXPECT_EQ(background.gradient->stops[1],
        (ParsedGradientStop { GradientStopRole::via, GradientStopKind::arbitrarySolid, "[#ff00aa]/50",
            "via-[#ff00aa]/50", true, std::nullopt }));
    EXPECT_EQ(background.gradient->stops[2].reason, "Variant stop");
    expectRoundTrips(parsed);
}

// Decodes a copy of the answer changed at one JSON pointer; a std::nullopt replacement removes the
// key and a null Json stores a null. A changed answer that no longer fits makes the decoder throw,
// which one test relies on.
ParsedTailwindClasses applyChangeAndDecode(const Json& answer, const std::string& pointer, const std::optional<Json>& replacement)
{
    return decodeJson<ParsedTailwindClasses>(test_support::applyChange(answer, pointer, replacement));
}

TEST(ParsedTailwindClasses, SmallestAnswerDecodesWithNothingSet)
{
    const auto parsed = decodeJson<ParsedTailwindClasses>(kSmallestAnswer);
    // The defaults of the struct must equal the smallest answer: background kind none, not
    // editable, all optionals unset and all lists empty. Changing a default breaks this line.
    EXPECT_EQ(parsed, ParsedTailwindClasses {});
    EXPECT_EQ(parsed.colors.backgroundInfo, (ParsedBackgroundClass { BackgroundKind::none, {}, {}, false, {}, {} }));
    // Absent fields stay out of the encoding rather than being written as null.
    EXPECT_EQ(encodeJson(parsed), kSmallestAnswer);
}

TEST(ParsedTailwindClasses, TheVariantClassesInEffectDecodeAndNameTheirFields)
{
    // The class px-4 sets two sides, so one entry names two field paths.
    const Json entry = Json::parse(R"({ "token": "sm:px-4", "variant": "sm:", "utility": "px-4",
        "fields": [ "spacing.padding.right", "spacing.padding.left" ] })");
    // The smallest answer has no such key, so this change adds one instead of replacing it.
    const auto parsed = applyChangeAndDecode(kSmallestAnswer, "/inEffectVariants", Json::array({ entry }));
    ASSERT_EQ(parsed.inEffectVariants.size(), 1u);
    EXPECT_EQ(parsed.inEffectVariants[0],
        (InEffectVariant { "sm:px-4", "sm:", "px-4", { "spacing.padding.right", "spacing.padding.left" } }));
    // The lookup returns a pointer that is null when no variant sets the field, so this must hold
    // before the next line dereferences it.
    ASSERT_NE(parsed.variantSetting("spacing.padding.left"), nullptr);
    EXPECT_EQ(parsed.variantSetting("spacing.padding.left")->token, "sm:px-4");
    // The path is the parent of both listed fields, and a prefix match would wrongly find the
    // entry.
    EXPECT_EQ(parsed.variantSetting("spacing.padding"), nullptr) << "whole paths only";
    expectRoundTrips(parsed);
    // An entry without its utility is no answer at all.
    Json broken = entry;
    // The list as a whole may be missing, but an incomplete entry inside it is not skipped: it
    // fails the entire answer.
    broken.erase("utility");
    EXPECT_THROW(applyChangeAndDecode(kSmallestAnswer, "/inEffectVariants", Json::array({ broken })), DecodingError);
}

TEST(ParsedTailwindClasses, NullGradientAndEmptyStopsDecode)
{
    // A null gradient and a missing one give equal records. The background kind still says
    // gradient in both, so code that reads the kind must check the gradient separately.
    const auto withNull = applyChangeAndDecode(kAnswer, "/colors/backgroundInfo/gradient", nullptr);
    const auto withoutKey = applyChangeAndDecode(kAnswer, "/colors/backgroundInfo/gradient", std::nullopt);
    EXPECT_FALSE(withNull.colors.backgroundInfo.gradient);
    EXPECT_EQ(withNull, withoutKey);

    // A gradient without stops is still a gradient, so having one does not mean that there is a
    // first stop to read.
    const auto noStops = applyChangeAndDecode(kAnswer, "/colors/backgroundInfo/gradient/stops", Json::array());
    ASSERT_TRUE(noStops.colors.backgroundInfo.gradient);
    EXPECT_TRUE(noStops.colors.backgroundInfo.gradient->stops.empty());

    // The third stop is the one whose reason is real text in the sample, so removing it shows a
    // change from set to none.
    const auto stopWithoutReason = applyChangeAndDecode(kAnswer, "/colors/backgroundInfo/gradient/stops/2/reason", std::nullopt);
    EXPECT_FALSE(stopWithoutReason.colors.backgroundInfo.gradient->stops[2].reason);
}

TEST(ParsedTailwindClasses, RejectsTheWholeAnswerForOneBadValue)
{
    // Each row breaks one place of the full sample, and the last column is the path that the error
    // must name, down to a list position such as stops[1]. A missing section is an error although
    // an empty one is accepted. Null is refused for backgroundInfo, unlike for the gradient inside
    // it. Enumeration words are case-sensitive, so "Gradient" fails where "gradient" passes.
    const test_support::RejectedChange changes[] = {
        { "colors without backgroundInfo", "/colors/backgroundInfo", std::nullopt, "colors.backgroundInfo" },
        { "null backgroundInfo", "/colors/backgroundInfo", nullptr, "colors.backgroundInfo" },
        { "no visibility section", "/visibility", std::nullopt, "visibility" },
        { "no raw list", "/raw", std::nullopt, "raw" },
        { "raw token not a string", "/raw/3", 4, "raw[3]" },
        { "spacing without padding", "/spacing/padding", std::nullopt, "spacing.padding" },
        { "spacing without margin", "/spacing/margin", std::nullopt, "spacing.margin" },
        { "section as a list", "/layout", Json::array(), "layout" },
        { "numeric section value", "/sizing/width", 100, "sizing.width" },
        { "Boolean section value", "/typography/fontSize", true, "typography.fontSize" },
        { "unknown background kind", "/colors/backgroundInfo/kind", "solid", "colors.backgroundInfo.kind" },
        { "background kind in another case", "/colors/backgroundInfo/kind", "Gradient", "colors.backgroundInfo.kind" },
        { "background without editable", "/colors/backgroundInfo/editable", std::nullopt, "colors.backgroundInfo.editable" },
        { "editable as text", "/colors/backgroundInfo/editable", "yes", "colors.backgroundInfo.editable" },
        { "gradient without directionClass", "/colors/backgroundInfo/gradient/directionClass", std::nullopt,
            "colors.backgroundInfo.gradient.directionClass" },
        { "gradient without stops", "/colors/backgroundInfo/gradient/stops", std::nullopt,
            "colors.backgroundInfo.gradient.stops" },
        { "unknown stop role", "/colors/backgroundInfo/gradient/stops/1/role", "middle",
            "colors.backgroundInfo.gradient.stops[1].role" },
        { "unknown stop kind", "/colors/backgroundInfo/gradient/stops/0/kind", "image",
            "colors.backgroundInfo.gradient.stops[0].kind" },
        { "stop without fullClass", "/colors/backgroundInfo/gradient/stops/0/fullClass", std::nullopt,
            "colors.backgroundInfo.gradient.stops[0].fullClass" },
        { "stop without editable", "/colors/backgroundInfo/gradient/stops/2/editable", std::nullopt,
            "colors.backgroundInfo.gradient.stops[2].editable" },
        { "stop without value", "/colors/backgroundInfo/gradient/stops/2/value", std::nullopt,
            "colors.backgroundInfo.gradient.stops[2].value" },
    };
    // The sample itself decodes, as the first test shows, so a rejection here is due to the row's
    // change.
    for (const auto& change : changes)
        expectRejected<ParsedTailwindClasses>(kAnswer, change);
}

TEST(ParsedTailwindClasses, GradientStopEqualityHashAndIdentity)
{
    const ParsedGradientStop absentReason { GradientStopRole::to, GradientStopKind::namedSolid, "red-500", "to-red-500", false, std::nullopt };
    // No reason and an empty reason are different values, and turning one into the other would
    // make these two stops equal.
    auto emptyReason = absentReason;
    emptyReason.reason = "";
    EXPECT_NE(absentReason, emptyReason);

    const std::hash<ParsedGradientStop> hash;
    // The empty reason must be written out as an empty string; if the encoder dropped it, the copy
    // would come back with none and be unequal.
    const auto copy = decodeJson<ParsedGradientStop>(encodeJson(emptyReason));
    EXPECT_EQ(copy, emptyReason);
    // Equal stops must have equal hashes. Different hashes for unequal stops are not demanded,
    // since collisions are allowed.
    EXPECT_EQ(hash(copy), hash(emptyReason));
    EXPECT_EQ(decodeJson<ParsedGradientStop>(encodeJson(absentReason)), absentReason);

    // The identity is the string of the role alone, so two stops with the same role would share
    // it, whatever their values.
    EXPECT_EQ(absentReason.identity(), "to");
    // Value and class are empty here, which shows that they play no part in the identity.
    EXPECT_EQ((ParsedGradientStop { GradientStopRole::via, GradientStopKind::namedSolid, "", "", false, std::nullopt }).identity(), "via");
}

TEST(ParsedTailwindClasses, EnumerationStringsRoundTrip)
{
    test_support::expectEnumRoundTrips<BackgroundKind>();
    test_support::expectEnumRoundTrips<GradientStopRole>();
    test_support::expectEnumRoundTrips<GradientStopKind>();
    // These words are close to real ones but not in the tables: "solid" is no background kind,
    // "From" has the wrong case, and the empty string cannot match because the table walk requires
    // non-empty entries.
    EXPECT_FALSE(parseEnum<BackgroundKind>("solid"));
    EXPECT_FALSE(parseEnum<GradientStopRole>("From"));
    EXPECT_FALSE(parseEnum<GradientStopKind>(""));
}

} // namespace
} // namespace plivar
