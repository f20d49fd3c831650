// Times the navigation store's work over a generated route map of 5,000
// routes: filtering the tree, sorting the flat search results, ordering the
// routes to prefetch, and storing a new map. Prints the median of each.
//
//   build/bench/navigation-bench [routes]

#include "../Median.hpp"
#include "GeneratedRouteMap.hpp"

#include "Plivar/Stores/NavigationStore.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace plivar;
using plivar::bench::medianMilliseconds;
using namespace plivar::navigation_bench;

int main(int argc, char** argv)
{
    const int routes = argc > 1 ? std::atoi(argv[1]) : 5000;
    const auto map = generatedMap(routes);
    NavigationStore store(std::make_shared<NoPreferences>());
    store.setProjectContext(std::string("/bench/app"));
    store.setProjectNavigator(map);
    // Pins the items at indices 1, 8, 15 and so on up to 134, so the map must flatten to at least
    // 135 items. The indices differ, so no toggle undoes an earlier one.
    for (int pin = 0; pin < 20; ++pin)
        store.togglePinnedProjectItem(NavigationStore::flattenedProjectNavigatorItems(map.items)[std::size_t(pin * 7 + 1)]);

    // Gathers a value from every measurement and feeds the exit status, so the compiler cannot
    // drop the timed calls.
    std::size_t sink = 0;
    // Each run gives the first item a new title, so the store never receives the map it already
    // holds. The time includes copying the whole map.
    const double rebuild = medianMilliseconds(15, [&] {
        auto copy = map;
        copy.items[0].title = std::to_string(sink++);
        store.setProjectNavigator(std::move(copy));
    });
    // Set outside the timings, so both measurements below start with the search in place. Of 5,000
    // routes, 1 + 10 + 100 + 1,000 = 1,111 have a path containing "route-4".
    store.setProjectNavigatorSearchText("route-4");
    const double filter = medianMilliseconds(15, [&] { sink += store.filteredProjectNavigatorItems().size(); });
    const double sorted = medianMilliseconds(15, [&] { sink += store.flatFilteredProjectNavigatorItems().size(); });
    // Cleared so that the prefetch order is measured without a search in force.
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
