/*
 * Translates the two settings between their stored text and the typed choices the window works
 * with. Reads take the preferences object's optional text and turn it into a picker index or a
 * colour; writes turn the choice into text and hand back what setValue reports.
 */
#include "Plivar/Services/WorkspaceSettings.hpp"

namespace plivar::WorkspaceSettings {

std::size_t editorChoiceIndex(const std::optional<std::string>& storedValue)
{
    if (storedValue) {
        for (std::size_t index = 0; index < editorChoices.size(); ++index) {
            // Compares the preference's own text, not the label the picker shows.
            if (toString(editorChoices[index].preference) == *storedValue)
                return index;
        }
    }
    // Index 0 is the "Auto-detect" entry, so that entry has to stay first in editorChoices.
    return 0;
}

std::optional<std::string> editorPreference(const JsonPreferencesFile& preferences)
{
    return preferences.stringValue(EditorLauncher::preferenceKey);
}

bool setEditorPreference(JsonPreferencesFile& preferences, EditorLauncher::Preference preference)
{
    return preferences.setValue(EditorLauncher::preferenceKey, std::string(toString(preference)));
}

FullScreenChromeColorOption fullScreenChromeColorSelection(const JsonPreferencesFile& preferences)
{
    return FullScreenChromeColor::selection(preferences.stringValue(FullScreenChromeColor::settingsKey));
}

bool setFullScreenChromeColorSelection(JsonPreferencesFile& preferences, FullScreenChromeColorOption option)
{
    return preferences.setValue(FullScreenChromeColor::settingsKey,
                                std::string(FullScreenChromeColor::rawValue(option)));
}

std::string fullScreenChromeColorAccessibilityLabel(FullScreenChromeColorOption option)
{
    return "Use " + std::string(FullScreenChromeColor::rawValue(option)) + " in full screen";
}

} // namespace plivar::WorkspaceSettings
