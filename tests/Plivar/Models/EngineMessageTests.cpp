/*
 * Checks the message envelope, the error body and the engine error type. An envelope has a
 * required type and an optional payload object whose values may be any JSON, so these tests look
 * mainly at whether the kind of each payload value survives decoding and encoding. Failures are
 * expected to name the place of the bad value, in both directions. The error type is checked to
 * hand back its message unchanged through each of its accessors.
 */
#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Models/EngineMessage.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;

TEST(EngineMessage, DecodesEnvelopes)
{
    // A missing payload and a null one are the same to the reader: both give no payload, not an
    // empty one.
    for (const char* text : { R"({"type":"hmr:update"})", R"({"type":"hmr:update","payload":null})" }) {
        const auto message = decodeJsonText<EngineMessage>(text);
        EXPECT_EQ(message.type, "hmr:update");
        EXPECT_FALSE(message.payload) << text;
    }

    // The id and meta keys of the envelope are unknown and skipped, whereas inside the payload all
    // keys are kept.
    const auto message = decodeJsonText<EngineMessage>(
        R"({"type":"file:changed","id":7,"meta":{"x":[1]},"payload":{"file":"app/page.tsx","line":3,"ok":true,"at":1.5,
            "big":9223372036854775808,"nested":[0,{"gone":null}]}})");
    EXPECT_EQ(message.type, "file:changed");
    ASSERT_TRUE(message.payload);
    const auto& payload = *message.payload;
    EXPECT_EQ(payload.size(), 6u);
    EXPECT_TRUE(payload.at("ok").value().is_boolean());
    EXPECT_TRUE(payload.at("line").value().is_number_integer());
    EXPECT_TRUE(payload.at("at").value().is_number_float());
    // The number is 2^63, one more than a signed 64-bit integer can hold, so it is kept as a
    // floating-point value instead of wrapping to a negative one.
    EXPECT_TRUE(payload.at("big").value().is_number_float());
    // A null inside the payload stays a null entry under its key, unlike a null payload, which
    // reads as none.
    EXPECT_TRUE(payload.at("nested").value().at(1).at("gone").is_null());
}

TEST(EngineMessage, RejectsBadEnvelopes)
{
    // A string that contains JSON, such as "{}", is not parsed a second time and is no payload.
    // The empty path in the last row stands for the document itself.
    const test_support::RejectedText cases[] = {
        { "no type", R"({"payload":{}})", "type" },
        { "null type", R"({"type":null})", "type" },
        { "numeric type", R"({"type":3})", "type" },
        { "payload as a list", R"({"type":"x","payload":[1]})", "payload" },
        { "payload as text", R"({"type":"x","payload":"{}"})", "payload" },
        { "not an object", R"(["engine:ready"])", "" },
    };
    for (const auto& rejected : cases)
        expectRejected<EngineMessage>(rejected);
}

TEST(EngineMessage, EncodesPayloadOnlyWhenPresent)
{
    EXPECT_EQ(encodeJson(EngineMessage { "hmr:update", std::nullopt }), Json({ { "type", "hmr:update" } }));

    const Json original = Json::parse(R"({"type":"perf:trace","payload":{"on":true,"n":1,"f":2.5,"s":"t",
        "list":[false,{"z":null}],"empty":{}}})");
    // The sample mixes kinds on purpose: an empty object and a null inside a list must both come
    // back, not be dropped as unset fields are.
    const Json encoded = encodeJson(decodeJson<EngineMessage>(original));
    EXPECT_EQ(encoded.dump(), original.dump()); // dump keeps the kinds apart: 1 vs 1.0, true vs 1
    EXPECT_TRUE(encoded.at("payload").at("on").is_boolean());
}

TEST(EngineMessage, EncodingNamesWhereAPayloadValueIsUnsupported)
{
    // JSON text has no binary type, so this value cannot come from decoding and has to be built in
    // code.
    EngineMessage message { "x", std::map<std::string, AnyCodable> { { "blob", AnyCodable(Json::binary({ 1 })) } } };
    try {
        encodeJson(message);
        // Reached when nothing was thrown. The exception is caught by hand because its path is
        // checked too: the inner key "blob" must carry the outer key "payload" in front.
        ADD_FAILURE() << "encoded a binary value";
    } catch (const InvalidValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported value type");
        EXPECT_EQ(error.path(), "payload.blob");
    }
}

TEST(ErrorResponse, DecodesTheErrorBody)
{
    EXPECT_EQ(decodeJsonText<ErrorResponse>(R"({"error":"Element not found","code":404,"detail":{}})").error,
        "Element not found");
    // An empty message is accepted; what counts is that the key is there and holds a string.
    EXPECT_EQ(decodeJsonText<ErrorResponse>(R"({"error":""})").error, "");
    EXPECT_EQ(decodeJsonText<ErrorResponse>(R"({"error":"x","changedOutside":["a.tsx","b.tsx"]})").changedOutside,
        (std::vector<std::string> {"a.tsx", "b.tsx"}));
    const test_support::RejectedText cases[] = {
        { "empty object", "{}", "error" },
        { "null error", R"({"error":null})", "error" },
        { "error as an object", R"({"error":{"message":"x"}})", "error" },
    };
    for (const auto& rejected : cases)
        expectRejected<ErrorResponse>(rejected);
    // Without changed files the list is empty and its key is left out, so the output has the error
    // alone.
    EXPECT_EQ(encodeJson(ErrorResponse { "bad" }), Json({ { "error", "bad" } }));
    EXPECT_EQ(encodeJson(ErrorResponse { "bad", { "a.tsx" } }),
        Json({ { "error", "bad" }, { "changedOutside", Json::array({ "a.tsx" }) } }));
}

TEST(EngineError, DescribesItselfWithTheMessageUnchanged)
{
    // The empty text and the one with outer spaces, a line break and a non-ASCII quote would
    // reveal trimming, escaping or a default text put in place of nothing.
    for (const std::string message : { "Edit failed (HTTP 500)", "", "  spaced\nlines \u2019 " }) {
        const auto error = EngineError::apiError(message);
        EXPECT_EQ(error.message(), message);
        EXPECT_EQ(error.errorDescription(), message);
        EXPECT_EQ(std::string(error.what()), message);
    }
}

} // namespace
} // namespace plivar
