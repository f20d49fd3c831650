#pragma once
// One JSON value of any kind, as the engine puts it in a WebSocket payload.
//
// An `AnyCodable` holds exactly one of seven kinds: null, a Boolean, a signed
// 64-bit integer, a 64-bit floating-point number, a string, an array or an
// object. Members of arrays and objects are kept as plain JSON values of the
// same seven kinds, not as nested `AnyCodable`s, so a payload can be written
// back to text and decoded as the record its message type names.
//
// Kinds are kept apart: true and false are Booleans and never numbers; a
// number that reads as a signed 64-bit integer (1, -3, also 2.0) is an
// integer; any other number (1.5, 1e300, or an integer above INT64_MAX) is a
// floating-point number. Constructing from a plain value applies the same
// integer rule to unsigned numbers but leaves floating-point numbers as they are.
//
// nlohmann's binary and discarded values are the only values outside the seven
// kinds. JSON text never produces them, so "Unsupported JSON value" (decoding)
// and "Unsupported value type" (encoding) arise only for values built in code.
// Decoding nests at most `kMaxDecodingDepth` levels so hostile input cannot
// exhaust the stack. `AnyCodable` has no equality; compare `value()` instead.

#include "Support/Json.hpp"

#include <string>

namespace plivar {

class AnyCodable {
public:
    AnyCodable() = default; // the null value

    // Wraps a plain value; unsigned integers become signed ones where they fit.
    explicit AnyCodable(Json value);

    const Json& value() const { return value_; }

private:
    Json value_;
};

// Encoding a value that JSON cannot carry. `what()` is the description alone;
// `path()` names where inside the encoded value it sits ("items[2].size").
class InvalidValueError : public EncodingError {
public:
    InvalidValueError(std::string path, Json value, const std::string& description);

    const std::string& path() const { return path_; }
    const Json& value() const { return value_; }

    // Returns the same error with `component` ("key" or "[3]") in front of its path.
    InvalidValueError prefixed(std::string_view component) const;

private:
    std::string path_;
    Json value_;
};

void fromJson(const Json& json, AnyCodable& value);
Json toJson(const AnyCodable& value);

} // namespace plivar
