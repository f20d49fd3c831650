/*
 * Exercises a logger that appends events as JSON lines to the file named by the
 * PLIVAR_UI_TEST_APP_LOG entry of an environment map. The fixture gives a test a temporary folder;
 * the test builds a logger from a map, records events, then reads the file back as bytes, splits
 * it at line feeds and decodes the lines into events. The target path is settled at construction,
 * so the map and the working directory have to be in place before the logger is created. Timestamp
 * formatting and the JSON form of an event are checked separately, without any file.
 */
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>
#include <thread>
#include <vector>

namespace plivar {
namespace {

namespace fs = std::filesystem;

// A new folder per test keeps line counts exact, since no log from another test can be found
// there.
class ChaosDiagnosticsLoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // afterwards the same string holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "plivar-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Reached only when the folder exists. If mkdtemp fails, the assertion leaves SetUp early
        // and this path stays empty, so TearDown has nothing to delete.
        directory_ = pattern;
    }

    void TearDown() override
    {
        // The error_code overload does not throw on file system errors, so a failed cleanup cannot
        // turn a passing test into a failing one.
        std::error_code error;
        fs::remove_all(directory_, error);
    }

    // Binary mode hands carriage returns and non-UTF-8 bytes to the assertions as they were
    // written. A file that cannot be opened gives an empty string, not an error.
    static std::string contents(const fs::path& path)
    {
        std::ifstream stream(path, std::ios::binary);
        std::stringstream buffer;
        buffer << stream.rdbuf();
        return buffer.str();
    }

    // Splits at line feeds and requires the text to end with one. "a\nb\n" gives "a" and "b" with
    // start at 4, the text's size; "a\nb" gives just "a" and fails the check, because start is 2
    // and the size is 3. Empty text gives no lines and passes.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "text after the last line feed";
        return result;
    }

    fs::path directory_;
};

// 2025-03-14T09:26:53.589Z
bool hasTimestampShape(std::string_view text)
{
    // A 'd' stands for one digit and other characters must match literally. This is a check of
    // shape, not of the calendar: month 99 would pass.
    constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd.dddZ";
    // Equal lengths are what make indexing both strings with one counter valid below.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        const bool matches = pattern[index] == 'd' ? (text[index] >= '0' && text[index] <= '9') : text[index] == pattern[index];
        if (!matches)
            return false;
    }
    return true;
}

TEST_F(ChaosDiagnosticsLoggerTest, StaysOffWithoutAUsableVariable)
{
    // Three ways of being unset: no entry, an empty value and a value made up of blanks. Each must
    // leave the logger without a path, and record must then do nothing.
    const Environment environments[] = {
        {},
        { { "PLIVAR_UI_TEST_APP_LOG", "" } },
        { { "PLIVAR_UI_TEST_APP_LOG", "  \n\t \r\n" } },
    };
    // Work inside the temporary folder so that a blank value mistaken for a
    // relative path would leave a file where this test looks.
    const auto previous = fs::current_path();
    fs::current_path(directory_);
    for (const auto& environment : environments) {
        ChaosDiagnosticsLogger logger(environment);
        EXPECT_FALSE(logger.fileURL());
        logger.record("app.test", "Nothing to see", { { "key", "value" } });
    }
    // The working directory belongs to the whole process, so it is put back before later tests run
    // and before TearDown deletes the folder.
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(directory_));
}

TEST_F(ChaosDiagnosticsLoggerTest, CreatesParentsAndAnEmptyFileBeforeAnyRecord)
{
    // None of the three parent folders exists yet, so the constructor has to create the whole
    // chain.
    const fs::path path = directory_ / "a" / "b" / "c" / "app.log";
    // Surrounding blanks and a trailing line break are not part of the path.
    ChaosDiagnosticsLogger logger({ { "PLIVAR_UI_TEST_APP_LOG", "  " + path.string() + "\n" } });
    EXPECT_EQ(logger.fileURL(), path.string());
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(ChaosDiagnosticsLoggerTest, ResolvesARelativePathWhenCreated)
{
    const auto previous = fs::current_path();
    fs::current_path(directory_);
    ChaosDiagnosticsLogger logger(Environment { { "PLIVAR_UI_TEST_APP_LOG", "logs/app.log" } });
    // Moving away before the first record is the point of the test: a logger that kept the
    // relative text and resolved it on writing would look under the previous directory instead.
    fs::current_path(previous);

    EXPECT_EQ(logger.fileURL(), (directory_ / "logs" / "app.log").string());
    logger.record("app.started", "Started");
    EXPECT_EQ(lines(contents(directory_ / "logs" / "app.log")).size(), 1u);
}

TEST_F(ChaosDiagnosticsLoggerTest, AppendsToAnExistingFile)
{
    const fs::path path = directory_ / "app.log";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the logger opens it.
    std::ofstream(path) << "earlier run\n";
    ChaosDiagnosticsLogger logger({ { "PLIVAR_UI_TEST_APP_LOG", path.string() } });
    // Construction alone must not truncate the log; the check comes before any record so that the
    // two effects cannot be confused.
    EXPECT_EQ(contents(path), "earlier run\n");
    logger.record("app.started", "Started");
    const auto all = lines(contents(path));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], "earlier run");
    EXPECT_EQ(decodeJsonText<ChaosDiagnosticEvent>(all[1]).category, "app.started");
}

TEST_F(ChaosDiagnosticsLoggerTest, WritesOneSortedCompactLinePerRecord)
{
    const fs::path path = directory_ / "app.log";
    ChaosDiagnosticsLogger logger({ { "PLIVAR_UI_TEST_APP_LOG", path.string() } });

    // The keys are given out of order and one has no value. The line must hold alpha, path and
    // zeta in that order, and "gone" must be left out instead of being written as null.
    logger.record("app.project.opened", "Opened project", { { "zeta", "1" }, { "path", "/tmp/p" }, { "alpha", "2" }, { "gone", std::nullopt } });
    logger.record("app.absent", "Only absent values", { { "project", std::nullopt } });
    logger.record("app.none", "No metadata");
    logger.record("app.multi-line", "first\nsecond\r\nthird", { { "detail", "a\nb" } });

    const auto all = lines(contents(path));
    ASSERT_EQ(all.size(), 4u);

    for (const auto& line : all) {
        // Re-encoding with sorted keys reproduces the line only when it is
        // compact and every object's keys are already in ascending order.
        const Json parsed = Json::parse(line);
        EXPECT_EQ(parsed.dump(), line);
        // The five members are timestamp, source, category, message and metadata. Metadata is
        // present even when the record had none or had only absent values, in which case it is an
        // empty object.
        EXPECT_EQ(parsed.size(), 5u) << line;
        const auto event = decodeJson<ChaosDiagnosticEvent>(parsed);
        EXPECT_TRUE(hasTimestampShape(event.timestamp)) << event.timestamp;
        EXPECT_EQ(event.source, "app");
        // A carriage return inside a message must appear as the two characters of its JSON escape,
        // so no raw one may remain in the line.
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    }

    EXPECT_NE(all[0].find(R"("metadata":{"alpha":"2","path":"/tmp/p","zeta":"1"})"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find(R"("metadata":{})"), std::string::npos) << all[1];
    EXPECT_NE(all[2].find(R"("metadata":{})"), std::string::npos) << all[2];
    // In a raw string literal \n is a backslash and an n, so this looks for the escaped text in
    // the file, not for real line breaks.
    EXPECT_NE(all[3].find(R"("message":"first\nsecond\r\nthird")"), std::string::npos) << all[3];

    const auto event = decodeJsonText<ChaosDiagnosticEvent>(all[3]);
    EXPECT_EQ(event.message, "first\nsecond\r\nthird");
    EXPECT_EQ(event.metadata, (std::map<std::string, std::string> { { "detail", "a\nb" } }));
    EXPECT_EQ(event.source, "app");
}

TEST_F(ChaosDiagnosticsLoggerTest, KeepsLinesWithBytesThatAreNotUtf8)
{
    const fs::path path = directory_ / "app.log";
    ChaosDiagnosticsLogger logger({ { "PLIVAR_UI_TEST_APP_LOG", path.string() } });
    // The byte E9 announces a longer UTF-8 sequence that never follows. The event is still
    // written, with that byte replaced by U+FFFD, whose UTF-8 form is EF BF BD.
    logger.record("app.project.opened", "Opened", { { "path", std::string("/tmp/caf\xE9") } });
    const auto all = lines(contents(path));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(decodeJsonText<ChaosDiagnosticEvent>(all[0]).metadata.at("path"), "/tmp/caf\xEF\xBF\xBD");
}

TEST_F(ChaosDiagnosticsLoggerTest, DoesNotRecreateADeletedFile)
{
    const fs::path path = directory_ / "logs" / "app.log";
    ChaosDiagnosticsLogger logger({ { "PLIVAR_UI_TEST_APP_LOG", path.string() } });
    logger.record("app.first", "First");
    // Asserting on the result also proves that the file was there to delete. The next record may
    // lose its event, but it must not bring the path back.
    ASSERT_TRUE(fs::remove(path));
    logger.record("app.second", "Second");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ChaosDiagnosticsLoggerTest, ConcurrentWritersNeverSplitOrOverwriteLines)
{
    // Two loggers on one file stand for two processes sharing a log: only
    // append-mode single writes keep every line whole and present.
    const fs::path path = directory_ / "shared.log";
    const Environment environment { { "PLIVAR_UI_TEST_APP_LOG", path.string() } };
    ChaosDiagnosticsLogger first(environment);
    ChaosDiagnosticsLogger second(environment);
    constexpr int perThread = 300;
    // Makes a line longer than 600 bytes, which gives a writer that emits a line in pieces more
    // chance to be interrupted by another.
    const std::string padding(600, 'x');

    // The name goes into the message, so lines can be counted per thread afterwards even though
    // two of the threads share a logger.
    auto writer = [&](ChaosDiagnosticsLogger& logger, const std::string& name) {
        for (int index = 0; index < perThread; ++index)
            logger.record("test.concurrent", name, { { "index", std::to_string(index) }, { "padding", padding } });
    };
    // std::thread copies its arguments, so std::ref is needed to pass the logger itself. Threads a
    // and c use the same logger and b uses the other, which covers sharing within one object as
    // well as between two.
    std::thread a(writer, std::ref(first), "first");
    std::thread b(writer, std::ref(second), "second");
    std::thread c(writer, std::ref(first), "third");
    a.join();
    b.join();
    c.join();

    const auto all = lines(contents(path));
    // Three threads with 300 records each must give 900 lines; a lost line lowers the number, and
    // a torn one fails to decode below.
    ASSERT_EQ(all.size(), 3u * perThread);
    std::map<std::string, int> counts;
    for (const auto& line : all) {
        const auto event = decodeJsonText<ChaosDiagnosticEvent>(line);
        ++counts[event.message];
    }
    EXPECT_EQ(counts, (std::map<std::string, int> { { "first", perThread }, { "second", perThread }, { "third", perThread } }));
}

TEST(ChaosDiagnosticsLoggerTimestamp, IsUtcWithThreeDigitMilliseconds)
{
    using namespace std::chrono;
    // The cases cover ordinary time, the epoch itself, a leap day with milliseconds padded from 7
    // to 007, and the last millisecond of a year, where rounding up would move the date into 2024.
    const struct {
        std::int64_t millisecondsSinceEpoch;
        const char* expected;
    } cases[] = {
        { 1741944413589, "2025-03-14T09:26:53.589Z" },
        { 0, "1970-01-01T00:00:00.000Z" },
        { 951782400007, "2000-02-29T00:00:00.007Z" },
        { 1704067199999, "2023-12-31T23:59:59.999Z" },
    };
    for (const auto& testCase : cases) {
        const system_clock::time_point time { milliseconds(testCase.millisecondsSinceEpoch) };
        EXPECT_EQ(ChaosDiagnosticsLogger::formatTimestamp(time), testCase.expected);
    }
}

TEST(ChaosDiagnosticEvent, DecodesOnlyCompleteEventsWithStringMetadata)
{
    const ChaosDiagnosticEvent event { "2025-03-14T09:26:53.589Z", "app", "app.ready", "Ready", { { "port", "24242" } } };
    EXPECT_EQ(decodeJson<ChaosDiagnosticEvent>(encodeJson(event)), event);
    // Keys come out alphabetically, although the event is built with its timestamp first.
    EXPECT_EQ(encodeJson(event).dump(),
        R"({"category":"app.ready","message":"Ready","metadata":{"port":"24242"},"source":"app","timestamp":"2025-03-14T09:26:53.589Z"})");

    // The first five texts each leave out one of the five members. The last three have metadata of
    // the wrong type: a number value, a null value and an array in place of the object.
    const char* rejected[] = {
        R"({"source":"app","category":"c","message":"m","metadata":{}})",
        R"({"timestamp":"t","category":"c","message":"m","metadata":{}})",
        R"({"timestamp":"t","source":"app","message":"m","metadata":{}})",
        R"({"timestamp":"t","source":"app","category":"c","metadata":{}})",
        R"({"timestamp":"t","source":"app","category":"c","message":"m"})",
        R"({"timestamp":"t","source":"app","category":"c","message":"m","metadata":{"port":24242}})",
        R"({"timestamp":"t","source":"app","category":"c","message":"m","metadata":{"port":null}})",
        R"({"timestamp":"t","source":"app","category":"c","message":"m","metadata":[]})",
    };
    for (const char* text : rejected)
        EXPECT_THROW(decodeJsonText<ChaosDiagnosticEvent>(text), DecodingError) << text;
}

} // namespace
} // namespace plivar
