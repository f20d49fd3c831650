/*
 * Tests the cutting of a window of source lines around a target line. The excerpt cases work on
 * text in memory and cover clipping, line endings and extreme numbers, while the last test goes
 * through a real temporary file and the asynchronous loadSnippet. Results pass through view, which
 * also checks the tokens of each line before flattening it for comparison.
 */
#include "Plivar/Services/DiskFileLoader.hpp"
#include "Plivar/Services/FileSnippetLoader.hpp"

#include "Support/Async.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace plivar {
namespace {

struct LineView {
    std::int64_t number;
    std::string text;
    bool isTarget;
    bool operator==(const LineView&) const = default;
};

std::vector<LineView> view(const std::vector<SourceLine>& lines)
{
    std::vector<LineView> result;
    for (const auto& line : lines) {
        // This has to be EXPECT, since a fatal ASSERT cannot be used in a function that returns a
        // value. The empty check below therefore guards the index.
        EXPECT_EQ(line.tokens.size(), 1u);
        if (!line.tokens.empty()) {
            EXPECT_EQ(line.tokens[0].text, line.text);
            EXPECT_EQ(line.tokens[0].type, TokenType::plain);
        }
        result.push_back({line.number, line.text, line.isTarget});
    }
    return result;
}

TEST(FileSnippetLoader, ExcerptIsAWindowAroundTheTargetClippedToTheFile)
{
    const std::string source = "one\ntwo\r\nthree\nfour\nfive\n";
    struct Case {
        std::int64_t line;
        std::int64_t context;
        std::vector<LineView> expected;
    };
    const std::vector<Case> cases{
        {3, 1, {{2, "two", false}, {3, "three", true}, {4, "four", false}}},
        {1, 2, {{1, "one", true}, {2, "two", false}, {3, "three", false}}},
        {5, 2, {{3, "three", false}, {4, "four", false}, {5, "five", true}}},
        {2, 0, {{2, "two", true}}},
        // The final line break starts no sixth line.
        {6, 1, {{5, "five", false}}},
        {9, 2, {}},
        {0, 1, {{1, "one", false}}},
        {-3, 1, {}},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         {{1, "one", false}, {2, "two", false}, {3, "three", false}, {4, "four", false}, {5, "five", false}}},
        {std::numeric_limits<std::int64_t>::min(), 3, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "line " << testCase.line << " context " << testCase.context);
        EXPECT_EQ(view(FileSnippetLoader::excerpt(source, testCase.line, testCase.context)), testCase.expected);
    }
}

TEST(FileSnippetLoader, ExcerptKeepsTheLastUnterminatedLineAndRepairsUtf8)
{
    // The byte 0xFF cannot occur in UTF-8, so it comes back as U+FFFD.
    EXPECT_EQ(view(FileSnippetLoader::excerpt("a\nb\xff", 2, 0)), (std::vector<LineView>{{2, "b\uFFFD", true}}));
    EXPECT_EQ(view(FileSnippetLoader::excerpt("", 1, 3)), std::vector<LineView>{});
}

TEST(FileSnippetLoader, LoadsFromDiskAndReportsAMissingFile)
{
    TempDirectory root;
    const auto path = root.filePath("page.tsx");
    writeFileAtomically(path, "a\nb\nc\n");
    const FileSnippetLoader loader{std::make_shared<DiskFileLoader>()};

    EXPECT_EQ(view(runUntilComplete(loader.loadSnippet(path, 2, 1))),
              (std::vector<LineView>{{1, "a", false}, {2, "b", true}, {3, "c", false}}));

    try {
        runUntilComplete(loader.loadSnippet(root.filePath("missing.tsx"), 1, 1));
        FAIL() << "a missing file must throw";
    } catch (const GioError& error) {
        // The error must keep its GIO code and also name the file.
        EXPECT_TRUE(error.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
        EXPECT_THAT(error.what(), testing::HasSubstr("missing.tsx"));
    }
}

} // namespace
} // namespace plivar
