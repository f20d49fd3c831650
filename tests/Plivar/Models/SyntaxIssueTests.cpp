/*
 * Checks how a list of syntax issues is read from JSON, how strictly it is read, and what makes
 * two issues the same. A good answer is decoded and round-tripped, then a valid two-issue answer
 * is damaged one value at a time, and every damaged form must be refused as a whole with the path
 * of the bad value. The last test fixes the identity string, which leaves out message and
 * position.
 */
#include "Plivar/Models/SyntaxIssue.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace plivar {
namespace {

using test_support::expectRejected;

TEST(SyntaxIssue, DecodesTheAnswerList)
{
    // No issues is a valid answer and differs from a missing list.
    EXPECT_TRUE(decodeJsonText<std::vector<SyntaxIssue>>("[]").empty());

    const auto issues = decodeJsonText<std::vector<SyntaxIssue>>(R"([
        {"file":"app/page.tsx","kind":"instrument","message":"Failed to instrument app/page.tsx: Unexpected token",
         "line":4,"col":0,"severity":"error"},
        {"file":"app/layout.tsx","kind":"parse","message":"Unterminated string","line":null}
    ])");
    ASSERT_EQ(issues.size(), 2u);
    // A column of 0 is a real value and must not turn into "no column". The unknown key "severity"
    // is ignored.
    EXPECT_EQ(issues[0], (SyntaxIssue { "app/page.tsx", "instrument",
                             "Failed to instrument app/page.tsx: Unexpected token", 4, 0 }));
    // A null line and an absent col both decode to nullopt.
    EXPECT_EQ(issues[1], (SyntaxIssue { "app/layout.tsx", "parse", "Unterminated string", std::nullopt, std::nullopt }));
    for (const auto& issue : issues)
        test_support::expectRoundTrips(issue);
}

TEST(SyntaxIssue, RejectsTheWholeAnswerForOneBadIssue)
{
    const Json answer = Json::parse(R"([
        {"file":"a.tsx","kind":"parse","message":"m","line":1,"col":2},
        {"file":"b.tsx","kind":"parse","message":"m"}
    ])");
    // A row gives a label, a JSON pointer into the answer, the new value and the path the error
    // must name. std::nullopt removes the key, whereas nullptr sets it to null.
    const test_support::RejectedChange changes[] = {
        { "issue without message", "/1/message", std::nullopt, "[1].message" },
        { "issue with null kind", "/0/kind", nullptr, "[0].kind" },
        { "numeric file", "/1/file", 3, "[1].file" },
        { "column with a fraction", "/0/col", 0.5, "[0].col" },
        { "line as text", "/0/line", "1", "[0].line" },
        { "issue not an object", "/1", "b.tsx", "[1]" },
    };
    for (const auto& change : changes)
        expectRejected<std::vector<SyntaxIssue>>(answer, change);
    // The fault is the root value itself, so the expected path is empty.
    expectRejected<std::vector<SyntaxIssue>>({ "an object instead of a list", R"({"issues":[]})", "" });
}

TEST(SyntaxIssue, IdentityIsKindAndFile)
{
    const SyntaxIssue first { "app/page.tsx", "parse", "Unexpected token", 3, 1 };
    // Same file and kind as the first but another message, line and column, so only the identity
    // can make the two match.
    const SyntaxIssue second { "app/page.tsx", "parse", "Missing brace", 9, std::nullopt };
    EXPECT_EQ(first.identity(), "parse:app/page.tsx");
    EXPECT_EQ(first.identity(), second.identity());
    EXPECT_NE(first.identity(), (SyntaxIssue { "app/page.tsx", "instrument", "x", std::nullopt, std::nullopt }).identity());
}

} // namespace
} // namespace plivar
