/*
 * Turns JSON values into C++ values and refuses those of the wrong kind or range. A failing check
 * throws a DecodingError with an empty path, because the value being decoded does not know where
 * it sits; callers that hold the key or index put it in front as the error travels up. A
 * per-thread counter, raised and lowered by DepthGuard, bounds the recursion of nested decodes.
 */
#include "Support/Json.hpp"

#include <cmath>
#include <limits>

namespace plivar {

namespace {

std::string describe(const std::string& path, const std::string& problem)
{
    return path.empty() ? problem : path + ": " + problem;
}

thread_local int decodingDepth = 0;

} // namespace

// The base class is initialised before the members, so describe reads both strings before they are
// moved from.
DecodingError::DecodingError(std::string path, std::string problem)
    : std::runtime_error(describe(path, problem))
    , path_(std::move(path))
    , problem_(std::move(problem))
{
}

// Paths grow from the inside out: "line" prefixed with "[3]" gives "[3].line", and that prefixed
// with "elements" gives "elements[3].line", since an index takes no dot before it.
DecodingError DecodingError::prefixed(std::string_view component) const
{
    std::string path(component);
    if (!path_.empty()) {
        if (path_.front() != '[')
            path += '.';
        path += path_;
    }
    return DecodingError(std::move(path), problem_);
}

namespace json_detail {

std::string_view typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    default:
        return "an unsupported value";
    }
}

void fail(std::string problem)
{
    throw DecodingError({}, std::move(problem));
}

void failType(std::string_view expected, const Json& value)
{
    fail("expected " + std::string(expected) + ", found " + std::string(typeName(value)));
}

DepthGuard::DepthGuard()
{
    if (++decodingDepth > kMaxDecodingDepth) {
        // The destructor does not run for a constructor that throws, so the level is given back
        // here; otherwise each refusal would leave this thread one level short.
        --decodingDepth;
        fail("nested deeper than " + std::to_string(kMaxDecodingDepth) + " levels");
    }
}

DepthGuard::~DepthGuard()
{
    --decodingDepth;
}

} // namespace json_detail

std::string JsonCodec<std::string>::decode(const Json& value)
{
    if (!value.is_string())
        json_detail::failType("a string", value);
    return value.get<std::string>();
}

bool JsonCodec<bool>::decode(const Json& value)
{
    if (!value.is_boolean())
        json_detail::failType("a Boolean", value);
    return value.get<bool>();
}

std::int64_t JsonCodec<std::int64_t>::decode(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        // Values up to 9223372036854775807 fit; one more would turn negative in the cast below.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            json_detail::fail("integer out of range");
        return static_cast<std::int64_t>(unsignedValue);
    }
    case Json::value_t::number_float: {
        // 3.0 is an integer written with a fraction part; 1.5 is not.
        const double number = value.get<double>();
        // The largest int64 has no exact double but 2^63 has, so the upper bound is exclusive,
        // while -2^63, itself a valid int64, is allowed.
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (std::isfinite(number) && std::trunc(number) == number && number >= -limit && number < limit)
            return static_cast<std::int64_t>(number);
        json_detail::fail("expected an integer, found " + value.dump());
    }
    default:
        json_detail::failType("an integer", value);
    }
}

int JsonCodec<int>::decode(const Json& value)
{
    // Going through the 64-bit decoder means 3.0 is accepted here too. With a 32-bit int,
    // 2147483648 passes that step and fails the range check.
    const auto wide = JsonCodec<std::int64_t>::decode(value);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        json_detail::fail("integer out of range");
    return static_cast<int>(wide);
}

double JsonCodec<double>::decode(const Json& value)
{
    if (!value.is_number())
        json_detail::failType("a number", value);
    return value.get<double>();
}

Json JsonCodec<double>::encode(double value)
{
    if (!std::isfinite(value))
        throw EncodingError("cannot encode a non-finite number");
    return value;
}

Json parseJsonText(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw DecodingError({}, std::string("malformed JSON: ") + error.what());
    }
}

// Keeps a reference, not a copy, so the value must outlive the reader.
ObjectReader::ObjectReader(const Json& value)
    : object_(value)
{
    if (!value.is_object())
        json_detail::failType("an object", value);
}

const Json* ObjectReader::find(std::string_view key) const
{
    const auto found = object_.find(key);
    if (found == object_.end() || found->is_null())
        return nullptr;
    return &*found;
}

bool ObjectReader::has(std::string_view key) const
{
    return find(key) != nullptr;
}

} // namespace plivar
