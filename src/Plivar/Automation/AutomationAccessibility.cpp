/*
 * Walks UTF-8 text one scalar at a time with GLib, copying what isAllowed accepts and writing "_"
 * for the rest, malformed bytes included.
 */
#include "Plivar/Automation/AutomationAccessibility.hpp"

#include <glib.h>

namespace plivar::AutomationAccessibility {

namespace {

bool isAllowed(gunichar scalar)
{
    if (scalar == '-' || scalar == '_')
        return true;
    switch (g_unichar_type(scalar)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

} // namespace

// For example, "/app/blog/[slug]" becomes "_app_blog__slug_".
std::string sanitize(std::string_view text)
{
    std::string result;
    // Enough for any input, since a replacement is one byte and stands for at least one.
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const char* start = text.data() + position;
        const auto remaining = static_cast<gssize>(text.size() - position);
        const gunichar scalar = g_utf8_get_char_validated(start, remaining);
        // GLib returns -1 for an invalid sequence and -2 for one cut short by the end. Moving on a
        // single byte lets decoding pick up at the next valid character.
        if (scalar == static_cast<gunichar>(-1) || scalar == static_cast<gunichar>(-2)) {
            result += '_';
            ++position;
            continue;
        }
        const auto length = static_cast<std::size_t>(g_utf8_next_char(start) - start);
        if (isAllowed(scalar))
            result.append(start, length);
        else
            result += '_';
        position += length;
    }
    return result;
}

} // namespace plivar::AutomationAccessibility
