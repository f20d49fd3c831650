/*
 * Exercises a JSON key-value store on real files in a temporary folder, together with the choice
 * of its default directory from environment variables. Writes go through setValue and removeValue,
 * which report success as a bool, and reads go back to the file, so two instances on one path
 * share their state through the disk alone. Several tests put text into the file behind the
 * store's back and then check both what it reads and which bytes remain.
 */
#include "Plivar/Services/JsonPreferencesFile.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plivar {
namespace {

// The order is the override, then XDG_CONFIG_HOME, then HOME. The override is trimmed and used as
// it is, while the other two get "plivar" appended: " /tmp/conf " gives "/tmp/conf", but "/x"
// gives "/x/plivar". A blank override or a relative XDG path counts as unset and falls through to
// the next choice.
TEST(JsonPreferencesFileTest, DefaultDirectoryPrefersTheOverrideThenAnAbsoluteXdgConfigHome)
{
    struct Case {
        const char* name;
        Environment environment;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"override wins", {{"PLIVAR_CONFIG_DIR", " /tmp/conf "}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/tmp/conf"},
        {"blank override ignored", {{"PLIVAR_CONFIG_DIR", "  "}, {"XDG_CONFIG_HOME", "/x"}}, "/x/plivar"},
        {"xdg", {{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/h"}}, "/x/cfg/plivar"},
        {"relative xdg ignored", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}}, "/h/.config/plivar"},
        {"home", {{"HOME", "/home/ada"}}, "/home/ada/.config/plivar"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(JsonPreferencesFile::defaultDirectory(testCase.environment), testCase.expected);
    }
}

class JsonPreferencesFileFileTest : public testing::Test {
protected:
    // Declared before path because members are initialized in order and path is built from it.
    TempDirectory directory;
    // A folder that does not exist yet: the first write creates it.
    std::string path = directory.filePath("config/plivar/preferences.json");
};

TEST_F(JsonPreferencesFileFileTest, ValuesPersistAcrossInstancesAndTypedReadsRefuseOtherShapes)
{
    JsonPreferencesFile writer(path);
    EXPECT_EQ(writer.value("missing"), std::nullopt);
    ASSERT_TRUE(writer.setValue("editorPreference", "code"));
    ASSERT_TRUE(writer.setValue("recentProjects", Json::array({"/a", "/b"})));
    ASSERT_TRUE(writer.setValue("mixed", Json::array({"/a", 3})));

    // No cache: a second instance on the same path sees every write, and its
    // own writes keep the first one's keys.
    JsonPreferencesFile reader(path);
    EXPECT_EQ(reader.stringValue("editorPreference"), "code");
    EXPECT_EQ(reader.stringArray("recentProjects"), (std::vector<std::string>{"/a", "/b"}));
    // A typed read of a value with another shape gives none; a single string is not wrapped into
    // an array of one.
    EXPECT_EQ(reader.stringArray("editorPreference"), std::nullopt);
    EXPECT_EQ(reader.stringValue("recentProjects"), std::nullopt);
    // One number among the strings refuses the whole array, so a caller never gets a shortened
    // list.
    EXPECT_EQ(reader.stringArray("mixed"), std::nullopt);

    ASSERT_TRUE(reader.setValue("fullScreenChromeColor", "#171A1E"));
    ASSERT_TRUE(writer.removeValue("mixed"));
    EXPECT_EQ(writer.stringValue("fullScreenChromeColor"), "#171A1E");
    EXPECT_EQ(reader.value("mixed"), std::nullopt);
    // The whole object is compared, which proves that writes from both instances were merged and
    // that the removed key left nothing behind, not even a null.
    EXPECT_EQ(reader.load(), (Json {{"editorPreference", "code"},
                                    {"fullScreenChromeColor", "#171A1E"},
                                    {"recentProjects", Json::array({"/a", "/b"})}}));
}

TEST_F(JsonPreferencesFileFileTest, AChangeThatChangesNothingDoesNotWrite)
{
    JsonPreferencesFile file(path);
    EXPECT_TRUE(file.removeValue("absent"));
    // Removing an absent key succeeds without creating the file, so a cleanup on a fresh setup
    // leaves no trace.
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));

    ASSERT_TRUE(file.setValue("key", "value"));
    // This exact text is put in place by hand so that a rewrite with other spacing or line ends
    // would show in the comparison below.
    writeFileAtomically(path, R"({"key":"value"})");
    EXPECT_TRUE(file.setValue("key", "value"));
    EXPECT_EQ(readTextFile(path), R"({"key":"value"})");
}

TEST_F(JsonPreferencesFileFileTest, ADamagedFileReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite)
{
    JsonPreferencesFile file(path);
    // This write makes the nested folder exist before the loop puts damaged text into it directly.
    ASSERT_TRUE(file.setValue("seed", 1));
    // The first text is cut off before its closing brace; the second is valid JSON, but its root
    // is an array and not an object. Both count as damaged.
    for (const std::string& damaged : {std::string("{\"editorPreference\": \"code\""), std::string("[1, 2]")}) {
        SCOPED_TRACE(damaged);
        writeFileAtomically(path, damaged);
        EXPECT_EQ(file.value("editorPreference"), std::nullopt);
        EXPECT_EQ(file.load(), Json::object());

        // Removing from an unreadable file changes nothing and writes nothing.
        EXPECT_TRUE(file.removeValue("editorPreference"));
        EXPECT_EQ(readTextFile(path), damaged);

        ASSERT_TRUE(file.setValue("editorPreference", "zed"));
        EXPECT_EQ(file.load(), (Json {{"editorPreference", "zed"}}));
        // The copy holds the damaged bytes unchanged. In the second round it must hold "[1, 2]",
        // so a newer damaged file replaces the copy kept from the round before.
        EXPECT_EQ(readTextFile(path + ".damaged"), damaged);
    }
}

TEST_F(JsonPreferencesFileFileTest, AFailedWriteIsReportedAndNeverThrows)
{
    // The file's folder is taken by a regular file.
    writeFileAtomically(directory.filePath("blocker"), "");
    // A path below a regular file can be neither created nor opened, which makes the write fail
    // whatever the user's permissions are.
    JsonPreferencesFile file(directory.filePath("blocker/preferences.json"));
    EXPECT_FALSE(file.setValue("key", "value"));
    EXPECT_EQ(file.value("key"), std::nullopt);
}

TEST_F(JsonPreferencesFileFileTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters)
{
    JsonPreferencesFile file(path);
    // The byte E9 begins a longer UTF-8 sequence, but the string ends there. It is stored as
    // U+FFFD, the bytes EF BF BD, and the text before it stays.
    ASSERT_TRUE(file.setValue("title", std::string("caf\xE9")));
    // This second write has to read the file back first, so it would lose the title if the first
    // one had left unreadable JSON.
    ASSERT_TRUE(file.setValue("other", "kept"));
    EXPECT_EQ(file.stringValue("title"), "caf\xEF\xBF\xBD");
    EXPECT_EQ(file.stringValue("other"), "kept");
}

} // namespace
} // namespace plivar
