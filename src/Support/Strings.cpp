/*
 * Joins strings, lowers case and ranks how a name matches a search, each function standing alone
 * with no shared state.
 */
#include "Support/Strings.hpp"

#include <glib.h>

namespace plivar {

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index)
            text += separator;
        text += items[index];
    }
    return text;
}

std::string lowercased(std::string_view text)
{
    // An embedded NUL also fails this check, so the std::string built below from a C string cannot
    // cut valid text short.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        std::string ascii(text);
        for (char& c : ascii)
            c = g_ascii_tolower(c);
        return ascii;
    }
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

TextMatch textMatch(std::string_view name, std::string_view query)
{
    if (name == query)
        return TextMatch::exact;
    // An empty query lands here for a nonempty name.
    if (name.starts_with(query))
        return TextMatch::prefix;
    if (name.find(query) != std::string_view::npos)
        return TextMatch::contained;
    return TextMatch::none;
}

} // namespace plivar
