/*
 * Wraps GLib's UUID generator, copying the text so callers free nothing.
 */
#include "Support/Uuid.hpp"

#include <glib.h>

namespace plivar {

std::string randomUuid()
{
    gchar* text = g_uuid_string_random();
    std::string uuid(text);
    g_free(text);
    return uuid;
}

} // namespace plivar
