/*
 * Tests JSON decoding and encoding through a small recursive record with required fields, an
 * optional enum and a list of children. The record's own fromJson and toJson describe its fields,
 * and the tests go through decodeJson, decodeJsonText and encodeJson. Bad input must end in a
 * DecodingError whose message starts with the path to the faulty value.
 */
#include "Support/Json.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

enum class Shade { light, dark };

struct Swatch {
    std::string name;
    std::int64_t weight = 0;
    std::optional<Shade> shade;
    std::vector<Swatch> children;
    bool operator==(const Swatch&) const = default;
};

// A required field rejects both a missing key and null, while shade reads either as absent. A
// missing children key gives an empty list, and each child comes back through this same function.
void fromJson(const Json& value, Swatch& swatch)
{
    ObjectReader reader(value);
    swatch.name = reader.required<std::string>("name");
    swatch.weight = reader.required<std::int64_t>("weight");
    swatch.shade = reader.optional<Shade>("shade");
    swatch.children = reader.optional<std::vector<Swatch>>("children", {});
}

// An empty shade is handed over as it is; the writer leaves the key out instead of writing null.
Json toJson(const Swatch& swatch)
{
    return ObjectWriter()
        .set("name", swatch.name)
        .set("weight", swatch.weight)
        .set("shade", swatch.shade)
        .set("children", swatch.children)
        .take();
}

} // namespace

// A specialisation must be declared in a namespace that encloses the template, so the unnamed
// namespace is closed before it and reopened after.
template <>
struct EnumStrings<Shade> {
    static constexpr std::array entries {
        std::pair { Shade::light, std::string_view("light") },
        std::pair { Shade::dark, std::string_view("dark") },
    };
};

namespace {

TEST(Json, DecodesRecordsAndIgnoresUnknownKeys)
{
    // A weight of 3.0 passes as an integer because it has no fractional part, whereas 1.5 is
    // rejected in the next test.
    const auto swatch = decodeJsonText<Swatch>(R"({"name":"a","weight":3.0,"shade":null,"extra":[1],
        "children":[{"name":"b","weight":-2,"shade":"dark"}]})");
    EXPECT_EQ(swatch.name, "a");
    EXPECT_EQ(swatch.weight, 3);
    EXPECT_FALSE(swatch.shade);
    ASSERT_EQ(swatch.children.size(), 1u);
    EXPECT_EQ(swatch.children[0].shade, Shade::dark);
}

TEST(Json, RejectsWithKeyPath)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // A path joins keys and zero-based indexes, so the second child's weight is
    // children[1].weight; an error at the root has no prefix. 9223372036854775808 is 2^63, one
    // more than a signed 64-bit integer can hold.
    const Case cases[] = {
        { R"({"weight":1})", "name: missing required value" },
        { R"({"name":null,"weight":1})", "name: missing required value" },
        { R"({"name":1,"weight":1})", "name: expected a string, found an integer" },
        { R"({"name":"a","weight":1.5})", "weight: expected an integer, found 1.5" },
        { R"({"name":"a","weight":true})", "weight: expected an integer, found a Boolean" },
        { R"({"name":"a","weight":9223372036854775808})", "weight: integer out of range" },
        { R"({"name":"a","weight":1,"shade":"dim"})", "shade: unknown value \"dim\"" },
        { R"({"name":"a","weight":1,"children":[{"name":"b","weight":1},{"name":"c"}]})",
            "children[1].weight: missing required value" },
        { R"([])", "expected an object, found an array" },
    };
    for (const auto& testCase : cases) {
        try {
            decodeJsonText<Swatch>(testCase.text);
            ADD_FAILURE() << "accepted " << testCase.text;
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), testCase.message) << testCase.text;
        }
    }
}

TEST(Json, DoublesAcceptNumbersButNotBooleans)
{
    EXPECT_DOUBLE_EQ(decodeJson<double>(Json(2)), 2.0);
    EXPECT_DOUBLE_EQ(decodeJson<double>(Json(0.25)), 0.25);
    EXPECT_THROW(decodeJson<double>(Json(true)), DecodingError);
    // The separation holds both ways: true is not a number, and 1 is not a Boolean.
    EXPECT_THROW(decodeJson<bool>(Json(1)), DecodingError);
}

TEST(Json, EncodingOmitsAbsentOptionalsAndRoundTrips)
{
    // The parent has no shade and its child has one, so a single value covers both the omitted key
    // and the enum written by name.
    Swatch swatch { "a", 7, std::nullopt, { Swatch { "b", 1, Shade::light, {} } } };
    const Json encoded = encodeJson(swatch);
    EXPECT_FALSE(encoded.contains("shade"));
    EXPECT_EQ(encoded["children"][0]["shade"], "light");
    EXPECT_EQ(decodeJson<Swatch>(encoded), swatch);
}

TEST(Json, NestingIsCapped)
{
    std::string text;
    // Ten levels past the limit. Each pass opens one record and its children array, and the second
    // loop closes both, so the text is well formed and only its depth can be at fault.
    const int depth = kMaxDecodingDepth + 10;
    for (int i = 0; i < depth; ++i)
        text += R"({"name":"n","weight":1,"children":[)";
    text += R"({"name":"leaf","weight":1})";
    for (int i = 0; i < depth; ++i)
        text += "]}";
    try {
        decodeJsonText<Swatch>(text);
        FAIL() << "deep input accepted";
    } catch (const DecodingError& error) {
        EXPECT_NE(std::string(error.what()).find("nested deeper than"), std::string::npos);
    }
    // The guard unwinds: a shallow record decodes afterwards.
    EXPECT_NO_THROW(decodeJsonText<Swatch>(R"({"name":"a","weight":1})"));
}

TEST(Json, MalformedTextIsADecodingError)
{
    // A syntax error arrives as the same type as a wrong field, so a caller needs just one
    // handler.
    EXPECT_THROW(decodeJsonText<Swatch>("{"), DecodingError);
}

} // namespace
} // namespace plivar
