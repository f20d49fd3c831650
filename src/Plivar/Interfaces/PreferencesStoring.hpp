#pragma once
// What the stores keep for the next run: the recent project folders and, per
// project folder, the navigator's pinned items, saved views and route
// parameter presets and the scenario lab's saved presets.
//
// Every operation is synchronous, runs on the main thread and never fails:
// a load returns an empty value when nothing usable is stored, a save that
// cannot be written is dropped. Project-scoped values are keyed by the
// normalised project folder (trimmed, standardised, no trailing "/"), so
// "/p/site/" and "/p/site" share their values.
//
// Recent projects: `saveRecentProjects` keeps the list normalised and
// without duplicates, in the caller's order, and never drops a folder
// because it is missing right now (a drive may be unmounted);
// `loadRecentProjects` returns that stored list. Hiding folders that are not
// there is for whoever shows the list. Saving an empty list clears it.

#include "Plivar/Models/ParameterizedRoutePreset.hpp"
#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Models/SavedScenarioPreset.hpp"

#include <map>
#include <string>
#include <vector>

namespace plivar {

class PreferencesStoring {
public:
    PreferencesStoring() = default;
    PreferencesStoring(const PreferencesStoring&) = delete;
    PreferencesStoring& operator=(const PreferencesStoring&) = delete;
    virtual ~PreferencesStoring() = default;

    using RoutePresetsByItemID = std::map<std::string, std::vector<ParameterizedRoutePreset>>;

    virtual std::vector<std::string> loadRecentProjects() = 0;
    virtual void saveRecentProjects(const std::vector<std::string>& paths) = 0;

    virtual std::vector<std::string> loadPinnedProjectItemIDs(const std::string& projectPath) = 0;
    virtual void savePinnedProjectItemIDs(const std::vector<std::string>& ids, const std::string& projectPath) = 0;

    virtual std::vector<SavedProjectView> loadSavedProjectViews(const std::string& projectPath) = 0;
    virtual void saveSavedProjectViews(const std::vector<SavedProjectView>& views, const std::string& projectPath) = 0;

    virtual RoutePresetsByItemID loadParameterizedRoutePresets(const std::string& projectPath) = 0;
    virtual void saveParameterizedRoutePresets(const RoutePresetsByItemID& presets, const std::string& projectPath) = 0;

    virtual std::vector<SavedScenarioPreset> loadSavedScenarioPresets(const std::string& projectPath) = 0;
    virtual void saveSavedScenarioPresets(const std::vector<SavedScenarioPreset>& presets,
                                          const std::string& projectPath) = 0;
};

} // namespace plivar
