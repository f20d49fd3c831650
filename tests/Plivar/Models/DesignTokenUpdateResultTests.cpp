/*
 * Checks decoding of the record returned for a design token update, including its nested list of
 * changed files. One valid fixture feeds both tests: the first decodes it and then copies with one
 * harmless edit, the second copies with one edit that must be refused at a known key path.
 */
#include "Plivar/Models/DesignTokenUpdateResult.hpp"

#include "DecodeExpectations.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test_support::expectRejected;

const Json kResult = Json::parse(R"({
    "tokenId": "color-primary", "file": "app/globals.css", "line": 12, "value": "#ff0000",
    "changedFiles": [ { "file": "app/globals.css", "beforeContent": "a {}\n", "afterContent": "b {}\n" } ]
})");

TEST(DesignTokenUpdateResult, DecodesAndRoundTrips)
{
    const auto result = decodeJson<DesignTokenUpdateResult>(kResult);
    // The innermost braces build one changed file from its path, the content before and the
    // content after.
    EXPECT_EQ(result, (DesignTokenUpdateResult { "color-primary", "app/globals.css", 12, "#ff0000",
                          { { "app/globals.css", "a {}\n", "b {}\n" } } }));
    test_support::expectRoundTrips(result);

    // A missing line is accepted and stays empty. The list of files may be empty too, but its key
    // must be there, as the first rejection below shows.
    const auto withoutLine = decodeJson<DesignTokenUpdateResult>(test_support::applyChange(kResult, "/line", std::nullopt));
    EXPECT_FALSE(withoutLine.line);
    const auto noFiles = decodeJson<DesignTokenUpdateResult>(test_support::applyChange(kResult, "/changedFiles", Json::array()));
    EXPECT_TRUE(noFiles.changedFiles.empty());
}

TEST(DesignTokenUpdateResult, RejectsTheWholeResultForOneBadValue)
{
    // Paths count from the root of the result, so a fault in the first changed file reads
    // "changedFiles[0].afterContent".
    const test_support::RejectedChange changes[] = {
        { "no changedFiles", "/changedFiles", std::nullopt, "changedFiles" },
        { "null file", "/file", nullptr, "file" },
        { "no value", "/value", std::nullopt, "value" },
        { "line with a fraction", "/line", 1.5, "line" },
        { "line as a Boolean", "/line", true, "line" },
        { "changed file without afterContent", "/changedFiles/0/afterContent", std::nullopt,
            "changedFiles[0].afterContent" },
        { "changed file with null beforeContent", "/changedFiles/0/beforeContent", nullptr,
            "changedFiles[0].beforeContent" },
    };
    for (const auto& change : changes)
        expectRejected<DesignTokenUpdateResult>(kResult, change);
}

} // namespace
} // namespace plivar
