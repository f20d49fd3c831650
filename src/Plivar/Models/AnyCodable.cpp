/*
 * Converts between parsed JSON and `AnyCodable`, keeping every number and nested value within the
 * seven kinds the type allows. Decoding rebuilds the tree recursively through `readValue`, which
 * picks the number kind and extends an error's path while unwinding, and then hands the result to
 * the constructor. Encoding walks the held tree with `checkEncodable` first and copies it out only
 * when nothing in it is refused. The constructor's pass and the encoding check use explicit work
 * lists, because values built in code have not passed the decoder's depth guard.
 */
#include "Plivar/Models/AnyCodable.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace plivar {

namespace {

constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

Json fromUnsigned(std::uint64_t number)
{
    // 9223372036854775807 is the last value kept as an integer; 9223372036854775808 and above
    // become doubles, which lose low digits beyond 53 significant bits.
    if (number <= kInt64Max)
        return static_cast<std::int64_t>(number);
    return static_cast<double>(number);
}

// A whole number inside the signed 64-bit range reads as an integer, as it
// does for every integer field of a record.
Json fromFloat(double number)
{
    // The upper bound is strict because 2^63 itself does not fit, while -2^63 does. The range test
    // must come before the cast, since converting an out-of-range double is undefined. So 2.0
    // becomes 2, while 1.5 and 1e300 stay floating-point.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isfinite(number) && std::trunc(number) == number && number >= -limit && number < limit)
        return static_cast<std::int64_t>(number);
    return number;
}

Json readValue(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::null:
        return nullptr;
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return json.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return fromUnsigned(json.get<std::uint64_t>());
    case Json::value_t::number_float:
        return fromFloat(json.get<double>());
    case Json::value_t::string:
        return json;
    case Json::value_t::array: {
        // Counts one nesting level for as long as this block runs; scalars take none. The object
        // case does the same.
        json_detail::DepthGuard guard;
        Json result = Json::array();
        for (std::size_t index = 0; index < json.size(); ++index) {
            try {
                result.push_back(readValue(json[index]));
            } catch (const DecodingError& error) {
                // Each level puts its own component in front as the error passes outwards, so a
                // failure in the third element under "items" gathers "[2]" first and "items" after
                // it.
                throw error.prefixed("[" + std::to_string(index) + "]");
            }
        }
        return result;
    }
    case Json::value_t::object: {
        json_detail::DepthGuard guard;
        Json result = Json::object();
        for (const auto& [key, member] : json.items()) {
            try {
                result[key] = readValue(member);
            } catch (const DecodingError& error) {
                throw error.prefixed(key);
            }
        }
        return result;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    json_detail::fail("Unsupported JSON value");
}

// Puts a dot only before a key: "items" and "[2].size" give "items[2].size", "[2]" and "size" give
// "[2].size". An empty rest leaves the component alone.
std::string joinPath(std::string_view component, const std::string& rest)
{
    std::string path(component);
    if (!rest.empty()) {
        if (rest.front() != '[')
            path += '.';
        path += rest;
    }
    return path;
}

// Checks every nested value without recursion, so even a value built in code
// with absurd nesting cannot exhaust the stack here.
void checkEncodable(const Json& root)
{
    // The entries point into `root`, which must stay unchanged during the walk. Each carries its
    // own path, as there is no call stack to rebuild it from.
    std::vector<std::pair<const Json*, std::string>> pending { { &root, std::string() } };
    while (!pending.empty()) {
        // Moved out before the pop, which destroys the entry.
        auto [json, path] = std::move(pending.back());
        pending.pop_back();
        switch (json->type()) {
        case Json::value_t::null:
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::string:
            break;
        case Json::value_t::number_float:
            // JSON has no spelling for these; writing null would change the value.
            if (!std::isfinite(json->get<double>()))
                throw InvalidValueError(path, *json, "Non-finite number");
            break;
        case Json::value_t::array:
            // Pushed last to first so that elements are popped in index order: of two bad elements
            // in one array, the lower index is reported. The decrement inside the condition also
            // ends the loop at once for an empty array.
            for (std::size_t index = json->size(); index-- > 0;)
                pending.emplace_back(&(*json)[index], path + "[" + std::to_string(index) + "]");
            break;
        case Json::value_t::object:
            for (const auto& [key, member] : json->items())
                pending.emplace_back(&member, path.empty() ? key : path + "." + key);
            break;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw InvalidValueError(path, *json, "Unsupported value type");
        }
    }
}

// Brings unsigned integers into the signed kind, without recursion.
void normaliseNumbers(Json& root)
{
    // The pointers stay valid because a number is replaced in place and no container grows or
    // shrinks.
    std::vector<Json*> pending { &root };
    while (!pending.empty()) {
        Json* json = pending.back();
        pending.pop_back();
        if (json->is_number_unsigned()) {
            *json = fromUnsigned(json->get<std::uint64_t>());
        } else if (json->is_array() || json->is_object()) {
            for (auto& member : *json)
                pending.push_back(&member);
        }
    }
}

} // namespace

// Only unsigned numbers are converted here: a 2.0 passed in stays floating-point, whereas the same
// number decoded through `fromJson` becomes the integer 2.
AnyCodable::AnyCodable(Json value)
    : value_(std::move(value))
{
    normaliseNumbers(value_);
}

InvalidValueError::InvalidValueError(std::string path, Json value, const std::string& description)
    : EncodingError(description)
    , path_(std::move(path))
    , value_(std::move(value))
{
}

// Builds a new error and leaves this one as it was; the description is carried over without the
// path.
InvalidValueError InvalidValueError::prefixed(std::string_view component) const
{
    return InvalidValueError(joinPath(component, path_), value_, what());
}

// The whole tree is read before the assignment, so a decoding error leaves `value` as it was.
void fromJson(const Json& json, AnyCodable& value)
{
    value = AnyCodable(readValue(json));
}

Json toJson(const AnyCodable& value)
{
    checkEncodable(value.value());
    return value.value();
}

} // namespace plivar
