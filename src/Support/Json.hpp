#pragma once
// Strict JSON decoding and encoding for the records exchanged with the engine,
// the canvas runtime and the files we keep.
//
// Decoding is strict on purpose: a required key that is missing or null, a
// value of the wrong JSON type, an integer given as a fraction or a Boolean, or
// an enumeration string outside its table fails the whole record with a
// `DecodingError` naming the key path ("elements[3].line: expected an
// integer"). An optional key that is missing or null decodes to no value; keys
// a record does not list are ignored. Record decoding nests at most
// `kMaxDecodingDepth` records deep so hostile input cannot exhaust the stack.
//
// A record type `R` takes part by declaring, in its own namespace,
//     void fromJson(const Json&, R&);     // use ObjectReader
//     Json toJson(const R&);              // use ObjectWriter
// and an enumeration `E` by specialising `EnumStrings<E>` with its table.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace plivar {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

class DecodingError : public std::runtime_error {
public:
    DecodingError(std::string path, std::string problem);

    const std::string& path() const { return path_; }
    const std::string& problem() const { return problem_; }

    // Returns the same error with `component` ("key" or "[3]") in front of its path.
    DecodingError prefixed(std::string_view component) const;

private:
    std::string path_;
    std::string problem_;
};

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each tree level costs two (the record and its child list): 512 allows 256 nested elements.
inline constexpr int kMaxDecodingDepth = 512;

// Enumerations are encoded as strings through one table per type. The table
// is the master list: `toString`, `parseEnum` and the round-trip test all walk it.
template <class E>
struct EnumStrings; // static constexpr std::array<std::pair<E, std::string_view>, N> entries;

template <class E>
concept StringEnum = std::is_enum_v<E> && requires { EnumStrings<E>::entries; };

template <StringEnum E>
constexpr std::string_view toString(E value)
{
    for (const auto& [candidate, text] : EnumStrings<E>::entries) {
        if (candidate == value)
            return text;
    }
    return {};
}

template <StringEnum E>
constexpr std::optional<E> parseEnum(std::string_view text)
{
    for (const auto& [candidate, name] : EnumStrings<E>::entries) {
        if (name == text)
            return candidate;
    }
    return std::nullopt;
}

namespace json_detail {

std::string_view typeName(const Json& value);
[[noreturn]] void fail(std::string problem);
[[noreturn]] void failType(std::string_view expected, const Json& value);

// Counts record nesting on this thread while a decode is running.
class DepthGuard {
public:
    DepthGuard();
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

} // namespace json_detail

// Decoding and encoding of one value of type T. Specialised below for the
// built-in kinds; records and enumerations go through the primary template.
template <class T>
struct JsonCodec {
    static T decode(const Json& value)
    {
        if constexpr (StringEnum<T>) {
            if (!value.is_string())
                json_detail::failType("a string", value);
            const auto& text = value.get_ref<const std::string&>();
            if (auto parsed = parseEnum<T>(text))
                return *parsed;
            json_detail::fail("unknown value \"" + text + "\"");
        } else {
            json_detail::DepthGuard guard;
            T result{};
            fromJson(value, result);
            return result;
        }
    }

    static Json encode(const T& value)
    {
        if constexpr (StringEnum<T>)
            return std::string(toString(value));
        else
            return toJson(value);
    }
};

template <>
struct JsonCodec<std::string> {
    static std::string decode(const Json& value);
    static Json encode(const std::string& value) { return value; }
};

template <>
struct JsonCodec<bool> {
    static bool decode(const Json& value);
    static Json encode(bool value) { return value; }
};

// Integers are signed 64-bit: a Boolean, a fraction or a number out of range fails.
template <>
struct JsonCodec<std::int64_t> {
    static std::int64_t decode(const Json& value);
    static Json encode(std::int64_t value) { return value; }
};

template <>
struct JsonCodec<int> {
    static int decode(const Json& value);
    static Json encode(int value) { return value; }
};

// Any JSON number reads as a double; a Boolean does not.
template <>
struct JsonCodec<double> {
    static double decode(const Json& value);
    static Json encode(double value);
};

// A free-form JSON value, kept as it came.
template <>
struct JsonCodec<Json> {
    static Json decode(const Json& value) { return value; }
    static Json encode(const Json& value) { return value; }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static std::vector<T> decode(const Json& value)
    {
        if (!value.is_array())
            json_detail::failType("an array", value);
        json_detail::DepthGuard guard;
        std::vector<T> result;
        result.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            try {
                result.push_back(JsonCodec<T>::decode(value[index]));
            } catch (const DecodingError& error) {
                throw error.prefixed("[" + std::to_string(index) + "]");
            }
        }
        return result;
    }

    static Json encode(const std::vector<T>& values)
    {
        Json result = Json::array();
        for (const auto& element : values)
            result.push_back(JsonCodec<T>::encode(element));
        return result;
    }
};

template <class T>
struct JsonCodec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& value)
    {
        if (!value.is_object())
            json_detail::failType("an object", value);
        json_detail::DepthGuard guard;
        std::map<std::string, T> result;
        for (const auto& [key, member] : value.items()) {
            try {
                result.emplace(key, JsonCodec<T>::decode(member));
            } catch (const DecodingError& error) {
                throw error.prefixed(key);
            }
        }
        return result;
    }

    static Json encode(const std::map<std::string, T>& values)
    {
        Json result = Json::object();
        for (const auto& [key, element] : values)
            result[key] = JsonCodec<T>::encode(element);
        return result;
    }
};

// Decodes a whole value, e.g. a reply body: `decodeJson<FileElementsResponse>(body)`.
template <class T>
T decodeJson(const Json& value)
{
    return JsonCodec<T>::decode(value);
}

// Parses text and decodes it; malformed text is a DecodingError at the root.
template <class T>
T decodeJsonText(std::string_view text);

Json parseJsonText(std::string_view text);

template <class T>
T decodeJsonText(std::string_view text)
{
    return decodeJson<T>(parseJsonText(text));
}

template <class T>
Json encodeJson(const T& value)
{
    return JsonCodec<T>::encode(value);
}

// Reads the members of one JSON object. Construction fails unless `value` is an object.
class ObjectReader {
public:
    explicit ObjectReader(const Json& value);

    bool has(std::string_view key) const; // present and not null

    template <class T>
    T required(std::string_view key) const
    {
        const Json* member = find(key);
        if (!member)
            throw DecodingError(std::string(key), "missing required value");
        return decodeMember<T>(key, *member);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const
    {
        const Json* member = find(key);
        if (!member)
            return std::nullopt;
        return decodeMember<T>(key, *member);
    }

    template <class T>
    T optional(std::string_view key, T fallback) const
    {
        if (auto value = optional<T>(key))
            return std::move(*value);
        return fallback;
    }

    const Json& object() const { return object_; }

private:
    const Json* find(std::string_view key) const; // null when missing or null

    template <class T>
    static T decodeMember(std::string_view key, const Json& member)
    {
        try {
            return JsonCodec<T>::decode(member);
        } catch (const DecodingError& error) {
            throw error.prefixed(key);
        }
    }

    const Json& object_;
};

// Free forms of the reader for one-off lookups.
template <class T>
T required(const Json& object, std::string_view key)
{
    return ObjectReader(object).required<T>(key);
}

template <class T>
std::optional<T> optional(const Json& object, std::string_view key)
{
    return ObjectReader(object).optional<T>(key);
}

// Builds one JSON object; absent optionals are left out.
class ObjectWriter {
public:
    template <class T>
    ObjectWriter& set(std::string_view key, const T& value)
    {
        if constexpr (json_detail::IsOptional<T>::value) {
            if (value)
                object_[std::string(key)] = JsonCodec<typename T::value_type>::encode(*value);
        } else {
            object_[std::string(key)] = JsonCodec<T>::encode(value);
        }
        return *this;
    }

    // A string literal is a string, not a Boolean.
    ObjectWriter& set(std::string_view key, const char* value)
    {
        object_[std::string(key)] = std::string(value);
        return *this;
    }

    Json take() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

} // namespace plivar
