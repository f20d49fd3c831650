/*
 * Checks source locations: a single index entry with file, line, column and component, and a
 * response that lists the elements of one file. Elements keep the order in which they were sent,
 * and one bad element fails the whole response with its position in the error path. Unknown keys
 * are skipped at both levels.
 */
#include "Plivar/Models/IndexEntry.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;

TEST(IndexEntry, DecodesALocation)
{
    // The oid key is unknown to this record, though the elements of a file response further down
    // require one.
    const auto entry = decodeJsonText<IndexEntry>(
        R"({"file":"src/app/page.tsx","line":12,"col":5,"component":"Home","oid":"ignored","extra":null})");
    EXPECT_EQ(entry.file, "src/app/page.tsx");
    EXPECT_EQ(entry.line, 12);
    EXPECT_EQ(entry.col, 5);
    EXPECT_EQ(entry.component, "Home");

    const auto again = decodeJson<IndexEntry>(encodeJson(entry));
    // The two records are compared through their JSON, so a field that the encoder left out would
    // go unnoticed here; the checks above cover decoding alone.
    EXPECT_EQ(encodeJson(again), encodeJson(entry));

    const Json base = Json::parse(R"({"file":"src/app/page.tsx","line":12,"col":5,"component":"Home"})");
    // Lines and columns must be whole JSON numbers: "12", 5.5 and true are all refused, not
    // converted.
    const test_support::RejectedChange changes[] = {
        { "no component", "/component", std::nullopt, "component" },
        { "line as text", "/line", "12", "line" },
        { "column with a fraction", "/col", 5.5, "col" },
        { "line as a Boolean", "/line", true, "line" },
        { "null file", "/file", nullptr, "file" },
    };
    for (const auto& change : changes)
        expectRejected<IndexEntry>(base, change);
}

// The elements differ in oid, line and column but share file and component, so a mix-up of the two
// would show in the checks on the second element.
const Json kFileElements = Json::parse(R"({
    "file": "app/page.tsx",
    "elements": [
        { "oid": "a1", "file": "app/page.tsx", "line": 3, "col": 4, "component": "Home" },
        { "oid": "a2", "file": "app/page.tsx", "line": 9, "col": 6, "component": "Home", "extra": [] }
    ]
})");

TEST(FileElementsResponse, DecodesElementsInOrder)
{
    const auto response = decodeJson<FileElementsResponse>(kFileElements);
    EXPECT_EQ(response.file, "app/page.tsx");
    // Ends the test on a wrong size, before the indexing below could read past the end.
    ASSERT_EQ(response.elements.size(), 2u);
    EXPECT_EQ(response.elements[0].oid, "a1");
    EXPECT_EQ(response.elements[1].oid, "a2");
    EXPECT_EQ(response.elements[1].line, 9);
    EXPECT_EQ(response.elements[1].col, 6);

    EXPECT_TRUE(decodeJsonText<FileElementsResponse>(R"({"file":"x.tsx","elements":[]})").elements.empty());
    EXPECT_EQ(encodeJson(decodeJson<FileElementsResponse>(encodeJson(response))), encodeJson(response));
}

TEST(FileElementsResponse, OneBadElementFailsTheResponse)
{
    // The good first element does not save the response when the second is bad. An empty list was
    // accepted above, but a missing list or an object in its place is not.
    const test_support::RejectedChange changes[] = {
        { "second element without oid", "/elements/1/oid", std::nullopt, "elements[1].oid" },
        { "element without component", "/elements/0/component", std::nullopt, "elements[0].component" },
        { "element not an object", "/elements/1", "a2", "elements[1]" },
        { "no elements", "/elements", std::nullopt, "elements" },
        { "elements as an object", "/elements", Json::object(), "elements" },
    };
    for (const auto& change : changes)
        expectRejected<FileElementsResponse>(kFileElements, change);
}

} // namespace
} // namespace plivar
