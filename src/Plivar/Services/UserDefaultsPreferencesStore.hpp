#pragma once
// `PreferencesStoring` over the user's preferences file (`JsonPreferencesFile`).
//
// Keys: "recentProjects" (a list of folder paths, most recent first) and,
// per project, a fixed prefix, "." and the normalised project path:
//   "plivar.navigation.pinnedRoutes.<path>"     list of item ids (an empty list removes the key)
//   "plivar.navigation.savedViews.<path>"       JSON array of SavedProjectView ("[]" when empty)
//   "plivar.navigation.parameterPresets.<path>" JSON object item id → array of ParameterizedRoutePreset
//   "plivar.scenario.savedPresets.<path>"       JSON array of SavedScenarioPreset
//
// Earlier versions keyed a project's values by the path exactly as the caller
// passed it (the legacy key). A value found only there is moved to the
// normalised key when first read, and every save removes the legacy key.
//
// Nothing is cached: each load reads the file and each save writes it. A
// value of the wrong shape or one that does not decode reads as missing and
// stays in the file until the next save of that value replaces it. A value
// that cannot be encoded (a non-finite date) is not written; the save still
// removes the legacy key.

#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class UserDefaultsPreferencesStore final : public PreferencesStoring {
public:
    static constexpr std::string_view recentProjectsKey = "recentProjects";
    static constexpr std::string_view pinnedRoutesPrefix = "plivar.navigation.pinnedRoutes";
    static constexpr std::string_view savedViewsPrefix = "plivar.navigation.savedViews";
    static constexpr std::string_view parameterPresetsPrefix = "plivar.navigation.parameterPresets";
    static constexpr std::string_view scenarioPresetsPrefix = "plivar.scenario.savedPresets";

    // The standard preferences file of this user.
    UserDefaultsPreferencesStore();
    explicit UserDefaultsPreferencesStore(JsonPreferencesFile userDefaults);

    // Trims white space and line breaks, standardises the path (a leading "~"
    // expanded, "//" and "." collapsed, ".." resolved; falls back to the
    // trimmed text if that gives nothing) and drops one trailing "/" unless
    // the result is "/". Blank text gives "". Touches no disk.
    static std::string normalizedProjectPath(std::string_view path);

    // Each path normalised; blank ones and repeats (after normalising) dropped;
    // order kept, the first occurrence wins.
    static std::vector<std::string> normalizedProjectPaths(const std::vector<std::string>& paths);

    // The stored list, normalised; a list that normalising changes is written
    // back. Folders missing right now are kept.
    std::vector<std::string> loadRecentProjects() override;
    // Stores the normalised list, or removes the key when that is empty.
    void saveRecentProjects(const std::vector<std::string>& paths) override;

    std::vector<std::string> loadPinnedProjectItemIDs(const std::string& projectPath) override;
    void savePinnedProjectItemIDs(const std::vector<std::string>& ids, const std::string& projectPath) override;

    std::vector<SavedProjectView> loadSavedProjectViews(const std::string& projectPath) override;
    void saveSavedProjectViews(const std::vector<SavedProjectView>& views, const std::string& projectPath) override;

    RoutePresetsByItemID loadParameterizedRoutePresets(const std::string& projectPath) override;
    void saveParameterizedRoutePresets(const RoutePresetsByItemID& presets, const std::string& projectPath) override;

    std::vector<SavedScenarioPreset> loadSavedScenarioPresets(const std::string& projectPath) override;
    void saveSavedScenarioPresets(const std::vector<SavedScenarioPreset>& presets,
                                  const std::string& projectPath) override;

    const JsonPreferencesFile& userDefaults() const { return userDefaults_; }

private:
    std::optional<std::vector<std::string>> loadProjectScopedStringArray(std::string_view prefix,
                                                                         const std::string& projectPath);
    void saveProjectScopedStringArray(const std::vector<std::string>& strings, std::string_view prefix,
                                      const std::string& projectPath);

    template <class T>
    std::optional<T> loadProjectScopedJSONValue(std::string_view prefix, const std::string& projectPath);
    template <class T>
    void saveProjectScopedJSONValue(const T& value, std::string_view prefix, const std::string& projectPath);

    // Runs `persist` with the normalised key, then removes the legacy key.
    void saveProjectScopedValue(std::string_view prefix, const std::string& projectPath,
                                const std::function<void(Json& object, const std::string& key)>& persist);

    JsonPreferencesFile userDefaults_;
};

} // namespace plivar
