/*
 * Makes upper-case identifiers from GLib's lower-case random UUID text, and timestamps by rebasing
 * its microsecond wall clock onto the reference date.
 */
#include "Support/Identifiers.hpp"

#include <glib.h>

namespace plivar {

std::string randomUUID()
{
    gchar* text = g_uuid_string_random();
    gchar* upper = g_ascii_strup(text, -1);
    std::string result(upper);
    g_free(upper);
    g_free(text);
    return result;
}

double secondsSinceReferenceDate()
{
    return double(g_get_real_time()) / 1e6 - referenceDateUnixSeconds;
}

} // namespace plivar
