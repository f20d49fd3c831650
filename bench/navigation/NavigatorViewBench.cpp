// Times the Project tab redrawing over a generated route map of 5,000
// routes, from the store's change to the first frame painted after it:
// a new map under a collapsed tree, the app router expanded, and then the
// filter typed and erased one keystroke at a time, as a person types it
// (each keystroke timed alone, from the text before it). Prints the median
// of each. Needs a display:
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
using plivar::bench::medianOf;
using plivar::bench::millisecondsOf;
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
    // Typing "route-45" and erasing it again, one keystroke at a time. The
    // first letters match every route and leave the results as they are;
    // "4" and "5" narrow them, the erasures widen them again.
    const std::vector<std::string> keystrokes {"r", "ro", "rou", "rout", "route", "route-", "route-4", "route-45",
                                               "route-4", "route-", "route", ""};
    std::vector<std::vector<double>> times(keystrokes.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t step = 0; step < keystrokes.size(); ++step)
            times[step].push_back(millisecondsOf(
                [&] { changeAndPaint(*window, [&] { store.setProjectNavigatorSearchText(keystrokes[step]); }); }));
    }

    std::printf("project tab, %d routes (%zu items), store change to painted frame, median of %d runs\n", routes,
                NavigationStore::flattenedProjectNavigatorItems(map.items).size(), runs);
    std::printf("  new map, tree collapsed            %8.1f ms\n", collapsed);
    std::printf("  app router collapsed + expanded    %8.1f ms\n", expand);
    std::printf("  new map, app router expanded       %8.1f ms\n", expandedMap);
    std::printf("one keystroke in the filter:\n");
    std::string previous;
    for (std::size_t step = 0; step < keystrokes.size(); ++step) {
        store.setProjectNavigatorSearchText(keystrokes[step]);
        const auto rows = store.flatFilteredProjectNavigatorItemPointers().size();
        std::printf("  %-10s -> %-10s %6zu rows %8.1f ms\n", ("\"" + previous + "\"").c_str(),
                    ("\"" + keystrokes[step] + "\"").c_str(), rows, medianOf(times[step]));
        previous = keystrokes[step];
    }
    window->destroy();
    delete window;
    return 0;
}
