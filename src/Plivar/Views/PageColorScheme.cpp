#include "Plivar/Views/PageColorScheme.hpp"

#include "Plivar/Platform/DesktopColorScheme.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

namespace plivar {

namespace {

constexpr const char* preferDarkProperty = "gtk-application-prefer-dark-theme";

struct PageColorScheme {
    GdkDisplay* display;
    DesktopColorScheme desktop;
};

void apply(PageColorScheme& scheme)
{
    GtkSettings* settings = gtk_settings_get_for_display(scheme.display);
    gboolean current = FALSE;
    g_object_get(settings, preferDarkProperty, &current, nullptr);
    const gboolean wanted = scheme.desktop.prefersDark() ? TRUE : FALSE;
    if (current == wanted)
        return;
    // libadwaita warns whenever someone else sets this setting; its style
    // does not depend on it, so its watcher is kept out of this one change.
    gpointer styleManager = adw_style_manager_get_for_display(scheme.display);
    g_signal_handlers_block_matched(settings, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, styleManager);
    g_object_set(settings, preferDarkProperty, wanted, nullptr);
    g_signal_handlers_unblock_matched(settings, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, styleManager);
}

} // namespace

void followDesktopColorSchemeInPages()
{
    static PageColorScheme* scheme = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (scheme || !display)
        return;
    // Lives as long as the display's settings: the whole run.
    scheme = new PageColorScheme {display, {}};
    scheme->desktop.changed.connect([] { apply(*scheme); });
    // libadwaita sets it again when its own style is refreshed (high contrast turned on or off).
    g_signal_connect(gtk_settings_get_for_display(display), "notify::gtk-application-prefer-dark-theme",
        G_CALLBACK(+[](GtkSettings*, GParamSpec*, gpointer data) { apply(*static_cast<PageColorScheme*>(data)); }),
        scheme);
    apply(*scheme);
}

} // namespace plivar
