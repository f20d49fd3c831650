#pragma once
// Shared expectations for the model records' JSON tests.
//
// A rejection is checked against the reason expected: the decoding error's
// key path must name the offending key ("items[1].id"; "" for the root). A
// `RejectedChange` describes one edit of a valid fixture: the value at a JSON
// pointer replaced, or removed when the replacement is `std::nullopt`.

#include "Support/Json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace plivar::test_support {

struct RejectedChange {
    const char* label;
    const char* pointer; // JSON pointer into the fixture, "/items/0/id"
    std::optional<Json> replacement; // std::nullopt removes the value
    const char* expectedPath;
};

struct RejectedText {
    const char* label;
    const char* text;
    const char* expectedPath;
};

// Returns `base` with the value at `pointer` replaced, or removed when `replacement` is none.
inline Json applyChange(const Json& base, std::string_view pointer, const std::optional<Json>& replacement)
{
    Json changed = base;
    const Json::json_pointer location { std::string(pointer) };
    if (replacement) {
        changed[location] = *replacement;
        return changed;
    }
    Json& parent = changed.at(location.parent_pointer());
    if (parent.is_array())
        parent.erase(static_cast<std::size_t>(std::stoul(location.back())));
    else
        parent.erase(location.back());
    return changed;
}

template <class T>
void expectRejectedJson(const Json& json, std::string_view label, std::string_view expectedPath)
{
    SCOPED_TRACE(std::string(label));
    try {
        decodeJson<T>(json);
        ADD_FAILURE() << "decoded, expected a failure at \"" << expectedPath << "\"";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.path(), expectedPath) << error.what();
    }
}

template <class T>
void expectRejected(const Json& base, const RejectedChange& change)
{
    expectRejectedJson<T>(applyChange(base, change.pointer, change.replacement), change.label, change.expectedPath);
}

template <class T>
void expectRejected(const RejectedText& rejected)
{
    SCOPED_TRACE(rejected.text);
    Json json;
    try {
        json = parseJsonText(rejected.text);
    } catch (const DecodingError& error) {
        ADD_FAILURE() << "malformed fixture: " << error.what();
        return;
    }
    expectRejectedJson<T>(json, rejected.label, rejected.expectedPath);
}

// Encoding and decoding again gives back an equal value.
template <class T>
void expectRoundTrips(const T& value)
{
    const Json encoded = encodeJson(value);
    SCOPED_TRACE(encoded.dump());
    EXPECT_EQ(decodeJson<T>(encoded), value);
}

} // namespace plivar::test_support
