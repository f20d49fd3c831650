/*
 * Checks how AnyCodable carries arbitrary JSON: which kind each value decodes to, how deep values
 * may nest, and what decoding and encoding refuse. Results are compared through sameKinds, because
 * plain equality would let an integer pass for a floating-point number. The tests for refused
 * values run through a table and check both the error's text and the path to the bad value; a call
 * that does not throw reaches ADD_FAILURE.
 */
#include "Plivar/Models/AnyCodable.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plivar {
namespace {

// nlohmann compares 1 and 1.0 as equal; the kinds must match too.
bool sameKinds(const Json& left, const Json& right)
{
    // Needed at each level, not just at the top, so arrays and objects are walked member by member
    // below instead of being compared as a whole.
    if (left.type() != right.type())
        return false;
    if (left.is_array()) {
        if (left.size() != right.size())
            return false;
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (!sameKinds(left[index], right[index]))
                return false;
        }
        return true;
    }
    if (left.is_object()) {
        // With equal sizes, finding each left key on the right is enough to prove that both have
        // the same keys.
        if (left.size() != right.size())
            return false;
        for (const auto& [key, member] : left.items()) {
            if (!right.contains(key) || !sameKinds(member, right.at(key)))
                return false;
        }
        return true;
    }
    return left == right;
}

// Wraps the number 1 in the given number of arrays: nested(0) is 1 and nested(2) is [[1]].
Json nested(int depth)
{
    Json value = 1;
    for (int level = 0; level < depth; ++level)
        value = Json::array({ std::move(value) });
    return value;
}

TEST(AnyCodable, DecodingKeepsTheKinds)
{
    struct Case {
        const char* text;
        Json expected;
    };
    // The expected integers are spelled as int64_t to fix the signed kind. 9223372036854775807
    // still fits it; one more does not, and is expected as a double. 18446744073709551615 has no
    // exact double and rounds to 2 to the power 64 on both sides.
    const Case cases[] = {
        { "null", nullptr },
        { "true", true },
        { "false", false },
        { "1", std::int64_t { 1 } },
        { "-7", std::int64_t { -7 } },
        { "0", std::int64_t { 0 } },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        // One above the largest signed integer no longer reads as one.
        { "9223372036854775808", 9223372036854775808.0 },
        { "18446744073709551615", 18446744073709551615.0 },
        { "1.5", 1.5 },
        { "-0.25", -0.25 },
        { "1e300", 1e300 },
        // A whole number reads as an integer, as it does in every integer field.
        { "2.0", std::int64_t { 2 } },
        { "\"text\"", "text" },
        { "\"\"", "" },
        { "[]", Json::array() },
        { "{}", Json::object() },
        { "[true, 1, 1.5, \"1\", null]", Json::array({ true, std::int64_t { 1 }, 1.5, "1", nullptr }) },
        { R"({"flag": false, "count": 3, "ratio": 0.5})",
            Json { { "flag", false }, { "count", std::int64_t { 3 } }, { "ratio", 0.5 } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const auto decoded = decodeJsonText<AnyCodable>(testCase.text);
        EXPECT_TRUE(sameKinds(decoded.value(), testCase.expected))
            << decoded.value().dump() << " is " << decoded.value().type_name();
        // nlohmann's parser stores non-negative integers as unsigned, so this shows that decoding
        // has converted them.
        EXPECT_FALSE(decoded.value().is_number_unsigned());
        // What was decoded encodes to the same kinds.
        EXPECT_TRUE(sameKinds(encodeJson(decoded), decoded.value()));
    }
}

TEST(AnyCodable, KeepsNestingUnwrapped)
{
    const auto decoded = decodeJsonText<AnyCodable>(R"({"list": [1, {"inner": null, "on": true}]})");
    // Members are reached as plain Json at each level, with no AnyCodable wrapper in between.
    const Json& inner = decoded.value().at("list").at(1);
    ASSERT_TRUE(inner.is_object());
    EXPECT_TRUE(inner.at("inner").is_null());
    EXPECT_TRUE(inner.at("on").is_boolean());
    EXPECT_TRUE(decoded.value().at("list").at(0).is_number_integer());
}

TEST(AnyCodable, RejectsValuesJsonTextCannotHold)
{
    // Binary values only come from values built in code (or binary formats).
    struct Case {
        Json value;
        const char* path;
    };
    // The path names the innermost bad value: an index in brackets, keys joined by dots, and empty
    // when the root itself is bad.
    const Case cases[] = {
        { Json::binary({ 1, 2 }), "" },
        { Json::array({ 1, Json::binary({ 1 }) }), "[1]" },
        { Json { { "a", Json { { "b", Json::binary({}) } } } }, "a.b" },
    };
    for (const auto& testCase : cases) {
        try {
            decodeJson<AnyCodable>(testCase.value);
            ADD_FAILURE() << "decoded " << testCase.path;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.problem(), "Unsupported JSON value");
            EXPECT_EQ(error.path(), testCase.path);
        }
    }
}

TEST(AnyCodable, DecodingStopsAtTheNestingCap)
{
    // The two depths lie on either side of the cap; the depth exactly at the cap is not tested
    // here.
    EXPECT_NO_THROW(decodeJson<AnyCodable>(nested(kMaxDecodingDepth - 2)));
    EXPECT_THROW(decodeJson<AnyCodable>(nested(kMaxDecodingDepth + 1)), DecodingError);
    // Far past the cap the error still arrives instead of a stack overflow.
    EXPECT_THROW(decodeJsonText<AnyCodable>(std::string(200000, '[') + std::string(200000, ']')), DecodingError);
}

TEST(AnyCodable, ConstructsFromPlainValues)
{
    EXPECT_TRUE(AnyCodable().value().is_null());
    EXPECT_TRUE(AnyCodable(true).value().is_boolean());
    EXPECT_TRUE(AnyCodable("x").value().is_string());
    EXPECT_TRUE(AnyCodable(2.0).value().is_number_float()); // a double built in code stays one

    // Unsigned numbers join the signed kind, or become floating point past its range.
    const AnyCodable numbers(Json::array({ 5u, std::numeric_limits<std::uint64_t>::max() }));
    // 5u becomes a signed 5, while the largest uint64_t does not fit int64_t and becomes a double.
    EXPECT_TRUE(sameKinds(numbers.value(), Json::array({ std::int64_t { 5 }, 18446744073709551615.0 })));
}

TEST(AnyCodable, EncodingRefusesValuesJsonCannotCarry)
{
    struct Case {
        AnyCodable value;
        const char* path;
        const char* description;
    };
    // These values can be constructed without an error and are refused on encoding. JSON has no
    // spelling for NaN or infinity, and the path leads to the exact element, as in list[1].
    const Case cases[] = {
        { AnyCodable(Json::binary({ 1 })), "", "Unsupported value type" },
        { AnyCodable(Json { { "list", Json::array({ 1, Json::binary({}) }) } }), "list[1]", "Unsupported value type" },
        { AnyCodable(Json::array({ std::nan("") })), "[0]", "Non-finite number" },
        { AnyCodable(Json { { "x", std::numeric_limits<double>::infinity() } }), "x", "Non-finite number" },
    };
    for (const auto& testCase : cases) {
        try {
            encodeJson(testCase.value);
            ADD_FAILURE() << "encoded " << testCase.path;
        } catch (const InvalidValueError& error) {
            EXPECT_STREQ(error.what(), testCase.description);
            EXPECT_EQ(error.path(), testCase.path);
        }
    }
}

} // namespace
} // namespace plivar
