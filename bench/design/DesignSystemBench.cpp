// Times the design-system tab's two loops over whole lists, with real GTK
// widgets (run under a display, e.g. scripts/with-xvfb):
//   - one keystroke in the font picker's search over a catalogue of 1,800
//     families (the list model refiltered, the shown rows updated);
//   - rebuilding the token list for a manifest of 300 tokens.
// Prints the median and 95th percentile of each.
//
//   scripts/with-xvfb build/bench/design-system-bench

#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Views/ApplicationStylesheet.hpp"
#include "Plivar/Views/DesignSystem/DesignSystemSidebarView.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenEditors.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenRowView.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace plivar;

// Empty overrides and a constant false let the colour controller below be built without any panel
// being shown.
class NoColorPanel final : public ColorPanel {
public:
    bool isShown() const override { return false; }

private:
    void showColor(const RGBA&) override { }
    void hideWindow() override { }
};

// Sorts its own copy of the samples and takes the nearest rank, without interpolating. For 140
// samples, 0.95 gives 0.95 * 139 + 0.5 = 132.55, so index 132. The list must not be empty, because
// size() - 1 is unsigned and would wrap.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// Counts only what runs before work() returns. Anything the work leaves to the main loop falls
// outside the figure.
double millisecondsOf(const std::function<void()>& work)
{
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// Dispatches whatever is ready and returns at the first pass that finds nothing, without blocking.
// A timer that is not yet due is not waited for.
void settle()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

// Each family name is unique: 18 stems and 10 tails give 180 pairs, and the number rises after
// each full set. Index 199 gives stem 1, tail 11 % 10 = 1 and number 2, hence "Roboto Serif 2".
GoogleFontCatalog bigCatalog()
{
    static const char* const stems[] = { "Noto", "Roboto", "Open", "Source", "IBM Plex", "Fira", "Work", "Libre",
        "Playfair", "Merri", "Nunito", "Raleway", "Inter", "Lato", "Mont", "Oswald", "Poppins", "Rubik" };
    static const char* const tails[] = { "Sans", "Serif", "Mono", "Display", "Text", "Condensed", "Slab", "Rounded",
        "Grotesk", "Script" };
    GoogleFontCatalog catalog;
    catalog.tokenId = "font-sans";
    catalog.currentFamily = "Inter";
    for (int index = 0; catalog.fonts.size() < 1800; ++index) {
        const std::string family = std::string(stems[index % 18]) + " " + tails[(index / 18) % 10] + " "
            + std::to_string(index / 180 + 1);
        catalog.fonts.push_back({ family, family });
    }
    return catalog;
}

// index % 4 picks both the kind and the group, so each group holds a single kind; 300 tokens make
// 75 per group. The kinds array and the group count must stay the same length.
DesignSystemManifest manifestOf(int tokens)
{
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    const DesignTokenKind kinds[] = { DesignTokenKind::color, DesignTokenKind::fontSize, DesignTokenKind::radius,
        DesignTokenKind::spacing };
    for (int group = 0; group < 4; ++group)
        manifest.groups.push_back({ "group-" + std::to_string(group), "Group " + std::to_string(group), {} });
    for (int index = 0; index < tokens; ++index) {
        DesignToken token;
        token.id = "src/app/globals.css#light#token-" + std::to_string(index);
        token.name = "token-" + std::to_string(index);
        token.kind = kinds[index % 4];
        // Token 4 is a colour, "oklch(0.7 0.1 4)", and token 42 is a radius, "2px".
        token.value = token.kind == DesignTokenKind::color ? "oklch(0.7 0.1 " + std::to_string(index % 360) + ")"
                                                           : std::to_string(index % 40) + "px";
        token.sourceFile = "src/app/globals.css";
        token.editable = true;
        manifest.groups[static_cast<std::size_t>(index % 4)].tokens.push_back(std::move(token));
    }
    return manifest;
}

} // namespace

int main()
{
    if (!gtk_init_check()) {
        std::fprintf(stderr, "design-system-bench needs a display (run it under scripts/with-xvfb)\n");
        return 1;
    }
    // GTK was started through its C call, so gtkmm's type wrappers must be registered here, before
    // the first Gtk:: object is made.
    Gtk::init_gtkmm_internals();
    installApplicationStylesheet();
    NoColorPanel panel;
    DesignTokenColorPanelController controller(panel);
    NavigationStore navigation(nullptr);

    // Font search: one keystroke refilters the catalogue.
    {
        const GoogleFontCatalog catalog = bigCatalog();
        DesignToken font;
        font.id = "font-sans";
        font.name = "font-sans";
        font.value = "Inter";
        font.kind = DesignTokenKind::fontFamily;
        font.editable = true;
        DesignSystemManifest manifest;
        manifest.groups.push_back({ "type", "Typography", { font } });
        navigation.setDesignSystemManifest(manifest);
        // The loader answers from a copy held in memory, so no network time enters the bench.
        DesignTokenRowModel model(navigation, font, controller,
            [catalog]() -> Task<GoogleFontCatalog> { co_return catalog; }, [] { });
        Gtk::Window window;
        Gtk::Button anchor("font");
        window.set_child(anchor);
        window.present();
        DesignTokenValueEditor editor(model);
        // Attached by hand rather than as the button's child, so it must also be detached by hand
        // before the button is destroyed.
        editor.set_parent(anchor);
        model.openValueEditor();
        editor.popup();
        // Sleeps between events until the catalogue has arrived. The refresh and settle that
        // follow keep first-time work out of the first keystroke's sample.
        while (model.catalogState() != DesignTokenRowModel::CatalogState::loaded)
            g_main_context_iteration(nullptr, TRUE);
        editor.refresh();
        settle();
        // Two words grow letter by letter, and each ends in an empty search that brings back the
        // full list. Ending on "" makes every round start from the same state.
        const char* const queries[] = { "r", "ro", "rob", "robo", "robot", "roboto", "roboto ", "roboto s", "", "n",
            "no", "not", "noto", "" };
        std::vector<double> keystrokes;
        for (int round = 0; round < 10; ++round) {
            // The main loop does not run between keystrokes, so a sample holds what set_text
            // triggers directly, not layout or painting.
            for (const char* query : queries)
                keystrokes.push_back(millisecondsOf([&] { editor.fontSearchField()->set_text(query); }));
        }
        std::printf("Font search keystroke over %zu families: p50 %.2f ms   p95 %.2f ms\n", catalog.fonts.size(),
            percentile(keystrokes, 0.5), percentile(keystrokes, 0.95));
        editor.popdown();
        editor.unparent();
    }

    // Token list: a manifest of 300 tokens rebuilt.
    {
        Gtk::Window window;
        window.set_default_size(320, 800);
        DesignSystemSidebarView view(DesignSystemSidebarWiring {.navigationStore = navigation}, controller);
        window.set_child(view);
        window.present();
        settle();
        const DesignSystemManifest manifest = manifestOf(300);
        std::vector<double> rebuilds;
        for (int round = 0; round < 15; ++round) {
            navigation.beginDesignSystemLoad();
            // Only the store call is timed. The settle after it runs deferred work so that it
            // cannot leak into the next round's sample.
            rebuilds.push_back(millisecondsOf([&] { navigation.setDesignSystemManifest(manifest); }));
            settle();
        }
        // With 15 samples, p50 is index 7 and p95 is index 13, the second slowest.
        std::printf("Token list rebuild, 300 tokens: p50 %.1f ms   p95 %.1f ms\n", percentile(rebuilds, 0.5),
            percentile(rebuilds, 0.95));
        // The view is destroyed before the window, being declared later, so it is detached first.
        window.unset_child();
    }
    return 0;
}
