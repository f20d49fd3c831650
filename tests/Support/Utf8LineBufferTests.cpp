/*
 * Checks that a byte stream is cut into valid UTF-8 lines no matter how it is split into chunks. A
 * helper feeds the chunks through append, then calls finish for an unterminated last line, and the
 * tests compare the collected result as one value.
 */
#include "Support/Utf8LineBuffer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {
namespace {

// In last, nullopt means that nothing was left over once the stream ended.
struct Outcome {
    std::vector<std::string> lines;
    std::optional<std::string> last;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << "lines {";
    for (const auto& line : outcome.lines)
        *out << " \"" << line << "\"";
    *out << " } last " << (outcome.last ? "\"" + *outcome.last + "\"" : "none");
}

Outcome feed(const std::vector<std::string>& chunks)
{
    Utf8LineBuffer buffer;
    Outcome outcome;
    for (const auto& chunk : chunks) {
        for (auto& line : buffer.append(chunk))
            outcome.lines.push_back(std::move(line));
    }
    // finish must come after the last chunk, because it gives up waiting for the rest of a line or
    // character.
    outcome.last = buffer.finish();
    return outcome;
}

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string replacement = "\xEF\xBF\xBD";

TEST(Utf8LineBufferTest, SplitsLinesAcrossChunks)
{
    // A sequence that starts well but is cut short, such as E2 82, becomes one replacement. In ED
    // A0 80 the second byte may not follow the first, so each of the three bytes gets its own.
    // Literals such as "\xFF" "b" are split because b would otherwise be read as another hex
    // digit. The NUL case passes its length, since a plain literal would end at the NUL.
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        Outcome expected;
    } cases[] = {
        {"3-byte character split", {"price: \xE2\x82", "\xAC 5\n"}, {{"price: \xE2\x82\xAC 5"}, std::nullopt}},
        {"4-byte character split thrice", {"\xF0", "\x9F\x98", "\x80!\n"}, {{"\xF0\x9F\x98\x80!"}, std::nullopt}},
        {"CRLF split", {"one\r", "\ntwo\r\n"}, {{"one", "two"}, std::nullopt}},
        {"empty lines", {"\n\r\n\n"}, {{"", "", ""}, std::nullopt}},
        {"lone CR kept", {"50%\r75%\n"}, {{"50%\r75%"}, std::nullopt}},
        {"final line without newline", {"ready\nlistening on 3000"}, {{"ready"}, "listening on 3000"}},
        {"final CR dropped", {"done\r"}, {{}, "done"}},
        {"nothing at all", {}, {{}, std::nullopt}},
        {"stream cut inside a character", {"end \xE2\x82"}, {{}, "end " + replacement}},
        {"stray bytes", {"a\xFF" "b\xC0\xAF" "c\n"}, {{"a" + replacement + "b" + replacement + replacement + "c"}, std::nullopt}},
        {"truncated sequence before newline", {"x\xE2\x82\ny\n"}, {{"x" + replacement, "y"}, std::nullopt}},
        {"surrogate", {"\xED\xA0\x80\n"}, {{replacement + replacement + replacement}, std::nullopt}},
        {"above U+10FFFF", {"\xF4\x90\x80\x80\n"}, {{replacement + replacement + replacement + replacement}, std::nullopt}},
        {"embedded NUL kept", {std::string("a\0b\n", 4)}, {{std::string("a\0b", 3)}, std::nullopt}},
    };
    for (const auto& example : cases)
        EXPECT_EQ(feed(example.chunks), example.expected) << example.name;
}

TEST(Utf8LineBufferTest, EverySplitPointGivesTheSameLines)
{
    const std::string stream = "h\xC3\xA9llo w\xC3\xB6rld\r\n\xE6\x97\xA5\xE6\x9C\xAC\n\xF0\x9F\x98\x80 bad\xFF tail";
    const Outcome whole = feed({stream});
    ASSERT_EQ(whole.lines.size(), 2u);
    // Both ends are included, so an empty first or last chunk is covered too.
    for (std::size_t split = 0; split <= stream.size(); ++split)
        EXPECT_EQ(feed({stream.substr(0, split), stream.substr(split)}), whole) << "split at " << split;

    // One byte per chunk splits every multi-byte character and the CRLF at all their inner
    // positions at once.
    std::vector<std::string> bytes;
    for (char byte : stream)
        bytes.emplace_back(1, byte);
    EXPECT_EQ(feed(bytes), whole);
}

TEST(Utf8LineBufferTest, FinishEmptiesTheBuffer)
{
    Utf8LineBuffer buffer;
    EXPECT_TRUE(buffer.append("partial").empty());
    // The size counts the bytes held back, here the 7 of "partial". The first finish hands them
    // over, so the second has nothing to return.
    EXPECT_EQ(buffer.pendingSize(), 7u);
    EXPECT_EQ(buffer.finish(), "partial");
    EXPECT_EQ(buffer.finish(), std::nullopt);
    EXPECT_EQ(buffer.pendingSize(), 0u);
}

} // namespace
} // namespace plivar
