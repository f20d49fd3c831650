// Times the navigation store's work over a generated route map of 5,000
// routes: filtering the tree, sorting the flat search results, ordering the
// routes to prefetch, and storing a new map. Prints the median of each.
//
//   build/bench/navigation-bench [routes]

#include "../Median.hpp"
#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace plivar;
using bench::medianMilliseconds;

// Keeps nothing: the bench measures the store, not the preferences file.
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
ProjectNavigatorManifest generatedMap(int routes)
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

} // namespace

int main(int argc, char** argv)
{
    const int routes = argc > 1 ? std::atoi(argv[1]) : 5000;
    const auto map = generatedMap(routes);
    NavigationStore store(std::make_shared<NoPreferences>());
    store.setProjectContext(std::string("/bench/app"));
    store.setProjectNavigator(map);
    for (int pin = 0; pin < 20; ++pin)
        store.togglePinnedProjectItem(NavigationStore::flattenedProjectNavigatorItems(map.items)[std::size_t(pin * 7 + 1)]);

    std::size_t sink = 0;
    const double rebuild = medianMilliseconds(15, [&] {
        auto copy = map;
        copy.items[0].title = std::to_string(sink++);
        store.setProjectNavigator(std::move(copy));
    });
    store.setProjectNavigatorSearchText("route-4");
    const double filter = medianMilliseconds(15, [&] { sink += store.filteredProjectNavigatorItems().size(); });
    const double sorted = medianMilliseconds(15, [&] { sink += store.flatFilteredProjectNavigatorItems().size(); });
    store.setProjectNavigatorSearchText("");
    const double prefetch
        = medianMilliseconds(15, [&] { sink += store.prioritizedProjectRoutePrefetchPaths("/section-0").size(); });

    std::printf("navigation store, %d routes (%zu items), median of 15 runs\n", routes,
                NavigationStore::flattenedProjectNavigatorItems(map.items).size());
    std::printf("  store a new route map      %8.2f ms\n", rebuild);
    std::printf("  filter the tree            %8.2f ms\n", filter);
    std::printf("  sort the search results    %8.2f ms\n", sorted);
    std::printf("  order routes to prefetch   %8.2f ms\n", prefetch);
    return sink == 0 ? 1 : 0;
}
