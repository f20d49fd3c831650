/*
 * Covers two records decoded from JSON, the result of an edit and the verdict given before a move.
 * Each has a complete fixture that is decoded, round-tripped and then spoiled one value at a time,
 * with the failing key path checked. They differ in strictness: an edit result needs nothing but
 * its flag, while the verdict requires its lists and texts and lets just the reason be absent.
 */
#include "Plivar/Models/EditResult.hpp"
#include "Plivar/Models/MovePreflightResult.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;
using test_support::expectRoundTrips;

// Each field of the record has a value here, so edits can spoil them one by one. "diagnostics"
// matches no field and must be skipped, nested content included.
const Json kCopyResult = Json::parse(R"({
    "ok": true, "file": "app/about/page.tsx", "oldClassName": "p-2", "newClassName": "p-4", "noop": false,
    "redirected": false, "llmAssisted": false, "traceId": "t-9", "copyMode": "fallback",
    "fallbackReason": "The element uses local state.", "targetLine": 40, "sourceFile": "app/page.tsx",
    "sourceLine": 12, "transferredImports": ["Link"], "unresolvedReferences": ["count", "setCount"],
    "diagnostics": { "nested": [1, 2] }
})");

TEST(EditResult, DecodesEveryField)
{
    const auto result = decodeJson<EditResult>(kCopyResult);
    // Values follow the order in which the fields are declared, so moving a field means reordering
    // this list. The two lists are spelled out as vectors because those fields are optional.
    const EditResult expected { true, "app/about/page.tsx", "p-2", "p-4", false, false, false, "t-9", "fallback",
        "The element uses local state.", 40, "app/page.tsx", 12, std::vector<std::string> { "Link" },
        std::vector<std::string> { "count", "setCount" } };
    EXPECT_EQ(result, expected);
    expectRoundTrips(result);
}

TEST(EditResult, OnlyOkIsRequired)
{
    const auto bare = decodeJsonText<EditResult>(R"({"ok":true})");
    // The fourteen empty braces stand for the optional fields, all of them unset.
    EXPECT_EQ(bare, (EditResult { true, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} }));
    // Unset fields are omitted, not written as null. The doubled braces make an object with one
    // key.
    EXPECT_EQ(encodeJson(bare), Json({ { "ok", true } }));

    // A false flag is still a decoded answer; failures come with the HTTP status.
    const auto notOk = decodeJsonText<EditResult>(R"({"ok":false,"file":"a.tsx"})");
    EXPECT_FALSE(notOk.ok);
    EXPECT_EQ(notOk.file, "a.tsx");

    // Null is accepted for an optional number and reads as absent.
    EXPECT_FALSE(decodeJsonText<EditResult>(R"({"ok":true,"targetLine":null})").targetLine);
    const auto emptyImports = decodeJsonText<EditResult>(R"({"ok":true,"transferredImports":[]})");
    // An empty array is a present list with no entries, unlike a missing key. The ASSERT keeps the
    // next line from dereferencing an empty optional.
    ASSERT_TRUE(emptyImports.transferredImports);
    EXPECT_TRUE(emptyImports.transferredImports->empty());
}

TEST(EditResult, RejectsTheWholeRecordForOneBadValue)
{
    // Being optional does not excuse a wrong type: a text "40" for the line or 0 for a flag fails
    // the whole record instead of being converted or dropped.
    const test_support::RejectedChange changes[] = {
        { "no ok", "/ok", std::nullopt, "ok" },
        { "null ok", "/ok", nullptr, "ok" },
        { "ok as text", "/ok", "true", "ok" },
        { "ok as a number", "/ok", 1, "ok" },
        { "targetLine as text", "/targetLine", "40", "targetLine" },
        { "sourceLine with a fraction", "/sourceLine", 12.5, "sourceLine" },
        { "noop as a number", "/noop", 0, "noop" },
        { "copyMode as a Boolean", "/copyMode", true, "copyMode" },
        { "import that is not text", "/transferredImports/0", 7, "transferredImports[0]" },
        { "references as text", "/unresolvedReferences", "count", "unresolvedReferences" },
    };
    for (const auto& change : changes)
        expectRejected<EditResult>(kCopyResult, change);
}

const Json kPreflight = Json::parse(R"({
    "allowed": false, "sourceFile": "app/page.tsx", "targetFile": "components/Footer.tsx",
    "fallbackRecommendation": "copy", "reason": "References local state",
    "transferableImports": ["Link"], "unresolvableLocals": ["count"], "extra": { "a": null }
})");

TEST(MovePreflightResult, DecodesTheVerdict)
{
    const auto verdict = decodeJson<MovePreflightResult>(kPreflight);
    // The lists are plain vectors here, so there is no absent state for them, and the rejections
    // below expect a missing or null list to fail.
    EXPECT_EQ(verdict, (MovePreflightResult { false, "app/page.tsx", "components/Footer.tsx", "copy",
                           "References local state", { "Link" }, { "count" } }));
    expectRoundTrips(verdict);

    const auto allowed = decodeJsonText<MovePreflightResult>(R"({"allowed":true,"sourceFile":"a","targetFile":"a",
        "fallbackRecommendation":"none","reason":null,"transferableImports":[],"unresolvableLocals":[]})");
    EXPECT_TRUE(allowed.allowed);
    EXPECT_FALSE(allowed.reason);
    // A reason may be null, as in the text above, or missing altogether; both leave the field
    // empty.
    EXPECT_FALSE(decodeJson<MovePreflightResult>(test_support::applyChange(kPreflight, "/reason", std::nullopt)).reason);
}

TEST(MovePreflightResult, RejectsTheWholeRecordForOneBadValue)
{
    // For "/unresolvableLocals/0" the only entry is replaced by an object, and the error must name
    // the entry, "unresolvableLocals[0]", not just the list.
    const test_support::RejectedChange changes[] = {
        { "no fallbackRecommendation", "/fallbackRecommendation", std::nullopt, "fallbackRecommendation" },
        { "null unresolvableLocals", "/unresolvableLocals", nullptr, "unresolvableLocals" },
        { "no transferableImports", "/transferableImports", std::nullopt, "transferableImports" },
        { "allowed as text", "/allowed", "false", "allowed" },
        { "no targetFile", "/targetFile", std::nullopt, "targetFile" },
        { "local that is not text", "/unresolvableLocals/0", Json::object(), "unresolvableLocals[0]" },
        { "reason as a number", "/reason", 3, "reason" },
    };
    for (const auto& change : changes)
        expectRejected<MovePreflightResult>(kPreflight, change);
}

} // namespace
} // namespace plivar
