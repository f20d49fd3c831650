/*
 * Checks how the editor choice and the full-screen chrome colour are kept as plain texts in the
 * preferences file. The setters write the text of an option, and the readers turn it back into an
 * option or a picker index. Text that matches no option falls back to auto-detect for the editor
 * and to balanced for the colour.
 */
#include "Plivar/Services/WorkspaceSettings.hpp"

#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using EditorLauncher::Preference;

class WorkspaceSettingsTest : public testing::Test {
protected:
    TempDirectory directory;
    // Depends on directory being declared first, and preferences below depends on this. Tests use
    // it to open a second reader or to write the file by hand.
    std::string path = directory.filePath("preferences.json");
    JsonPreferencesFile preferences { path };
};

TEST_F(WorkspaceSettingsTest, NothingStoredReadsAsAutoAndBalanced)
{
    EXPECT_EQ(WorkspaceSettings::editorPreference(preferences), std::nullopt);
    EXPECT_EQ(WorkspaceSettings::editorChoiceIndex(std::nullopt), 0u);
    EXPECT_EQ(WorkspaceSettings::editorChoices[0].label, "Auto-detect");
    EXPECT_EQ(WorkspaceSettings::fullScreenChromeColorSelection(preferences), FullScreenChromeColorOption::balanced);
}

TEST_F(WorkspaceSettingsTest, EditorPickerEntriesMatchTheirStoredValuesAndOthersShowAuto)
{
    // Matching is exact and case-sensitive: "cursor" gives 1 but "Cursor" gives 0. Index 0
    // therefore stands both for a stored "auto" and for text the picker does not know.
    const std::pair<const char*, std::size_t> cases[] = {
        { "auto", 0 }, { "cursor", 1 }, { "vscode", 2 }, { "finder", 3 },
        { "code", 0 }, { "Cursor", 0 }, { "", 0 },
    };
    for (const auto& [stored, index] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(WorkspaceSettings::editorChoiceIndex(std::string(stored)), index);
    }
    EXPECT_EQ(WorkspaceSettings::editorChoices[3].label, "File Manager");
}

TEST_F(WorkspaceSettingsTest, ChoicesAreStoredAsTextsThatAFreshReaderSees)
{
    // The setters report whether the write worked, and the reads below mean nothing if it did not.
    ASSERT_TRUE(WorkspaceSettings::setEditorPreference(preferences, Preference::vscode));
    ASSERT_TRUE(WorkspaceSettings::setFullScreenChromeColorSelection(preferences, FullScreenChromeColorOption::deep));

    // A separate object on the same path shows that the choices reached the file and not just the
    // first object's memory.
    JsonPreferencesFile reader(path);
    EXPECT_EQ(reader.stringValue("editorPreference"), "vscode");
    EXPECT_EQ(reader.stringValue("fullScreenChromeColor"), "#111418");
    EXPECT_EQ(WorkspaceSettings::editorChoiceIndex(WorkspaceSettings::editorPreference(reader)), 2u);
    EXPECT_EQ(WorkspaceSettings::fullScreenChromeColorSelection(reader), FullScreenChromeColorOption::deep);
}

TEST_F(WorkspaceSettingsTest, AColourSpelledInOtherLettersReadsAsBalancedUntilAnOptionIsPicked)
{
    writeFileAtomically(path, R"({"fullScreenChromeColor": "#171a1e", "other": 1})");
    EXPECT_EQ(WorkspaceSettings::fullScreenChromeColorSelection(preferences), FullScreenChromeColorOption::balanced);

    // Picking an option replaces the hand-written text with the option's own upper-case spelling.
    ASSERT_TRUE(WorkspaceSettings::setFullScreenChromeColorSelection(preferences, FullScreenChromeColorOption::lifted));
    EXPECT_EQ(preferences.stringValue("fullScreenChromeColor"), "#1D2023");
    EXPECT_EQ(preferences.value("other"), Json(1)) << "other settings are kept";
}

TEST(WorkspaceSettingsLabelTest, ColourButtonsAreLabelledWithTheirValue)
{
    // The label contains the stored colour value itself, so changing an option's colour changes
    // its label too.
    EXPECT_EQ(WorkspaceSettings::fullScreenChromeColorAccessibilityLabel(FullScreenChromeColorOption::balanced),
              "Use #171A1E in full screen");
    EXPECT_EQ(WorkspaceSettings::fullScreenChromeColorAccessibilityLabel(FullScreenChromeColorOption::deep),
              "Use #111418 in full screen");
}

} // namespace
} // namespace plivar
