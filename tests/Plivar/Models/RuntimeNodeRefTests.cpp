/*
 * Checks that a node reference is decoded from two required string keys, ignores extra keys, and
 * compares and encodes both fields. Each rejected text is paired with the path its error must
 * name.
 */
#include "Plivar/Models/RuntimeNodeRef.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(RuntimeNodeRef, DecodesBothRequiredKeys)
{
    EXPECT_EQ(decodeJsonText<RuntimeNodeRef>(R"({"domId":"dom-z","oid":"a1","extra":true})"),
        (RuntimeNodeRef { "dom-z", "a1" }));

    // An empty path stands for the root value itself, as when an array arrives in place of the
    // object.
    const test_support::RejectedText rejected[] = {
        { "missing oid", R"({"domId":"dom-z"})", "oid" },
        { "null oid", R"({"domId":"dom-z","oid":null})", "oid" },
        { "missing domId", R"({"oid":"a1"})", "domId" },
        { "numeric domId", R"({"domId":1,"oid":"a1"})", "domId" },
        { "array at the root", R"(["dom-z","a1"])", "" },
    };
    // The range expression is looked up before the loop variable comes into scope, so the name
    // means the array in the header and a single row in the body.
    for (const auto& rejected : rejected)
        test_support::expectRejected<RuntimeNodeRef>(rejected);
}

TEST(RuntimeNodeRef, RoundTripsAndComparesBothFields)
{
    const RuntimeNodeRef ref { "dom-1", "o" };
    EXPECT_EQ(encodeJson(ref), Json::parse(R"({"domId":"dom-1","oid":"o"})"));
    EXPECT_EQ(decodeJson<RuntimeNodeRef>(encodeJson(ref)), ref);
    EXPECT_NE(ref, (RuntimeNodeRef { "dom-2", "o" }));
    EXPECT_NE(ref, (RuntimeNodeRef { "dom-1", "p" }));
}

} // namespace
} // namespace plivar
