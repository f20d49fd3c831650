#pragma once
// The settings window's two plain settings, kept as texts in the user's
// preferences file rather than through the preferences store:
// "editorPreference" (which editor "Open in Editor" uses; read by the editor
// launcher) and "fullScreenChromeColor" (the chrome colour in full screen).
// A value never written reads as its default ("auto", balanced). Nothing is
// cached: every read goes to the file, so the window always shows what is
// stored, whoever wrote it.

#include "Plivar/Services/EditorLauncher.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Plivar/Theme/FullScreenChromeColorOption.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plivar::WorkspaceSettings {

struct EditorChoice {
    std::string_view label;
    EditorLauncher::Preference preference;
};

// The editor picker's entries, in order. "finder" is stored for the file
// manager choice, which the launcher understands.
inline constexpr std::array editorChoices {
    EditorChoice { "Auto-detect", EditorLauncher::Preference::auto_ },
    EditorChoice { "Cursor", EditorLauncher::Preference::cursor },
    EditorChoice { "VS Code", EditorLauncher::Preference::vscode },
    EditorChoice { "File Manager", EditorLauncher::Preference::finder },
};

// The picker entry of a stored text: the choice whose stored value equals it
// exactly; "Auto-detect" for none or any other text, which the launcher also
// treats as "auto".
std::size_t editorChoiceIndex(const std::optional<std::string>& storedValue);

// The stored text; none when never written or not text.
std::optional<std::string> editorPreference(const JsonPreferencesFile& preferences);
// Stores the choice's value; false when the file could not be written.
bool setEditorPreference(JsonPreferencesFile& preferences, EditorLauncher::Preference preference);

// The stored colour; balanced when none or unknown (compared case-sensitively).
FullScreenChromeColorOption fullScreenChromeColorSelection(const JsonPreferencesFile& preferences);
// Stores the option's raw value; false when the file could not be written.
bool setFullScreenChromeColorSelection(JsonPreferencesFile& preferences, FullScreenChromeColorOption option);

// The colour button's accessibility label: "Use #171A1E in full screen".
std::string fullScreenChromeColorAccessibilityLabel(FullScreenChromeColorOption option);

} // namespace plivar::WorkspaceSettings
