#pragma once
// What the navigation benches share: a generated route map and preferences
// that keep nothing, so the figures are the store's and the view's alone.

#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace plivar::navigation_bench {

// Keeps nothing: the benches measure the store and the view, not the
// preferences file.
class NoPreferences final : public PreferencesStoring {
public:
    std::vector<std::string> loadRecentProjects() override { return {}; }
    void saveRecentProjects(const std::vector<std::string>&) override {}
    std::vector<std::string> loadPinnedProjectItemIDs(const std::string&) override { return {}; }
    void savePinnedProjectItemIDs(const std::vector<std::string>&, const std::string&) override {}
    std::vector<SavedProjectView> loadSavedProjectViews(const std::string&) override { return {}; }
    void saveSavedProjectViews(const std::vector<SavedProjectView>&, const std::string&) override {}
    RoutePresetsByItemID loadParameterizedRoutePresets(const std::string&) override { return {}; }
    void saveParameterizedRoutePresets(const RoutePresetsByItemID&, const std::string&) override {}
    std::vector<SavedScenarioPreset> loadSavedScenarioPresets(const std::string&) override { return {}; }
    void saveSavedScenarioPresets(const std::vector<SavedScenarioPreset>&, const std::string&) override {}
};

// Sections of 50 routes each, every route with a layout and a page below it.
inline ProjectNavigatorManifest generatedMap(int routes)
{
    ProjectNavigatorManifest map;
    ProjectNavigatorItem app {.id = "app", .title = "app", .kind = "appRouter", .openable = false};
    for (int section = 0; section * 50 < routes; ++section) {
        const auto name = "section-" + std::to_string(section);
        ProjectNavigatorItem group {.id = "app/" + name, .title = name, .kind = "routeSegment",
                                    .urlPath = "/" + name, .openable = true};
        for (int index = section * 50; index < std::min(routes, (section + 1) * 50); ++index) {
            const auto route = "/" + name + "/route-" + std::to_string(index);
            group.children.push_back(ProjectNavigatorItem {
                .id = "app" + route, .title = "Route " + std::to_string(index), .kind = "page",
                .file = "app" + route + "/page.tsx", .urlPath = route, .openable = true,
                .children = {ProjectNavigatorItem {.id = "app" + route + "/layout", .title = "layout",
                                                   .kind = "layout", .file = "app" + route + "/layout.tsx"}}});
        }
        app.children.push_back(std::move(group));
    }
    map.items.push_back(std::move(app));
    return map;
}

} // namespace plivar::navigation_bench
