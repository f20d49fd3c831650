/*
 * Checks that a text is a URI, then has GIO launch its default handler and logs a failed launch
 * once the answer arrives.
 */
#include "Plivar/Platform/WorkspaceURLOpener.hpp"

#include <gio/gio.h>

namespace plivar {

namespace {

void onLaunched(GObject*, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        g_message("Could not open an address: %s", error->message);
        g_error_free(error);
    }
}

} // namespace

void WorkspaceURLOpener::openURL(const std::string& url)
{
    // GLib wants a scheme, so a relative path such as "docs/a.html" is turned away here.
    if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        g_message("Not opening \"%s\": not a URI", url.c_str());
        return;
    }
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, onLaunched, nullptr);
}

} // namespace plivar
