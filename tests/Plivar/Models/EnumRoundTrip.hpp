#pragma once
// Walks an enumeration's string table once: every enumerator encodes to its
// string, decodes back to itself, and no two enumerators share a string.

#include "Support/Json.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace plivar::test_support {

template <StringEnum E>
void expectEnumRoundTrips()
{
    std::set<std::string_view> seen;
    for (const auto& [value, text] : EnumStrings<E>::entries) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(seen.insert(text).second) << "duplicate string";
        EXPECT_EQ(toString(value), text);
        EXPECT_EQ(parseEnum<E>(text), value);
        EXPECT_EQ(encodeJson(value), Json(std::string(text)));
        EXPECT_EQ(decodeJson<E>(Json(std::string(text))), value);
    }
}

} // namespace plivar::test_support
