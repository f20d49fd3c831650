// Times the Project tab redrawing over a generated route map of 5,000
// routes, from the store's change to the first frame painted after it:
// a new map under a collapsed tree, the app router expanded, a filter that
// matches a fifth of the routes, a filter that matches every route, and the
// filter cleared. Prints the median of each. Needs a display:
//
//   scripts/with-xvfb build/bench/navigator-view-bench [routes]

#include "../Median.hpp"
#include "GeneratedRouteMap.hpp"

#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Views/ApplicationStylesheet.hpp"
#include "Plivar/Views/ProjectNavigatorView.hpp"

#include <adwaita.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace plivar;
using plivar::bench::medianMilliseconds;
using namespace plivar::navigation_bench;

namespace {

void runPending()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Makes the change, then runs the main loop until a frame has been painted
// after the view's redraw (which runs on an idle ahead of the frame). The
// handler is connected after the window's own, so it runs once the window
// has laid out and drawn the frame.
void changeAndPaint(Gtk::Window& window, const std::function<void()>& change)
{
    int painted = 0;
    auto clock = window.get_frame_clock();
    auto connection = clock->signal_paint().connect([&] { ++painted; });
    change();
    window.queue_draw();
    while (painted < 1)
        g_main_context_iteration(nullptr, TRUE);
    connection.disconnect();
}

} // namespace

int main(int argc, char** argv)
{
    if (!gtk_init_check()) {
        std::fprintf(stderr, "navigator-view-bench: no display (run it under scripts/with-xvfb)\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    adw_init();
    installApplicationStylesheet();

    const int routes = argc > 1 ? std::atoi(argv[1]) : 5000;
    const auto map = generatedMap(routes);
    auto preferences = std::make_shared<NoPreferences>();
    NavigationStore store(preferences);
    ScenarioLabStore lab(preferences);
    store.setProjectContext(std::string("/bench/app"));
    store.setProjectNavigator(map);

    auto* window = new Gtk::Window();
    window->set_default_size(320, 900);
    auto* view = Gtk::make_managed<ProjectNavigatorView>(
        ProjectSidebarWiring {.navigationStore = store, .scenarioLabStore = lab});
    window->set_child(*view);
    window->present();
    while (!window->get_mapped())
        g_main_context_iteration(nullptr, TRUE);
    runPending();

    std::size_t generation = 0;
    const auto newMap = [&] {
        auto copy = map;
        copy.items[0].title = "app " + std::to_string(generation++);
        store.setProjectNavigator(std::move(copy));
    };
    const int runs = 5;
    const double collapsed = medianMilliseconds(runs, [&] { changeAndPaint(*window, newMap); });
    const double expand = medianMilliseconds(runs, [&] {
        changeAndPaint(*window, [&] { view->setTreeRowExpanded("app", false); });
        changeAndPaint(*window, [&] { view->setTreeRowExpanded("app", true); });
    });
    const double expandedMap = medianMilliseconds(runs, [&] { changeAndPaint(*window, newMap); });
    const auto filtered = [&](const std::string& text) {
        return medianMilliseconds(runs, [&] {
            changeAndPaint(*window, [&] { store.setProjectNavigatorSearchText(""); });
            changeAndPaint(*window, [&] { store.setProjectNavigatorSearchText(text); });
        });
    };
    const double fifth = filtered("route-4");
    const double every = filtered("route");
    const double cleared = medianMilliseconds(runs, [&] {
        changeAndPaint(*window, [&] { store.setProjectNavigatorSearchText("route-4"); });
        changeAndPaint(*window, [&] { store.setProjectNavigatorSearchText(""); });
    });

    store.setProjectNavigatorSearchText("route-4");
    const auto fifthRows = store.flatFilteredProjectNavigatorItems().size();
    store.setProjectNavigatorSearchText("route");
    const auto everyRows = store.flatFilteredProjectNavigatorItems().size();

    std::printf("project tab, %d routes (%zu items), store change to painted frame, median of %d runs\n", routes,
                NavigationStore::flattenedProjectNavigatorItems(map.items).size(), runs);
    std::printf("  new map, tree collapsed            %8.1f ms\n", collapsed);
    std::printf("  app router collapsed + expanded    %8.1f ms\n", expand);
    std::printf("  new map, app router expanded       %8.1f ms\n", expandedMap);
    std::printf("  filter to %5zu rows (cleared + typed) %5.1f ms\n", fifthRows, fifth);
    std::printf("  filter to %5zu rows (cleared + typed) %5.1f ms\n", everyRows, every);
    std::printf("  filter cleared (typed + cleared)   %8.1f ms\n", cleared);
    window->destroy();
    delete window;
    return 0;
}
