/*
 * Lists the spellings a secret can take and replaces each in turn with one fixed marker.
 */
#include "Plivar/Automation/Redaction.hpp"

#include "Plivar/Automation/UITestPageScripts.hpp"

#include <glib.h>

#include <string_view>

namespace plivar {

namespace {

constexpr std::string_view kRedacted = "[redacted]";

void replaceAll(std::string& text, const std::string& pattern, std::string_view replacement)
{
    // An empty pattern matches at every position, so the loop below would keep inserting and never
    // end.
    if (pattern.empty())
        return;
    // The search resumes behind the inserted marker, so a pattern that occurs in the marker itself
    // cannot loop.
    for (auto position = text.find(pattern); position != std::string::npos;
         position = text.find(pattern, position + replacement.size()))
        text.replace(position, pattern.size(), replacement);
}

} // namespace

std::string redacted(std::string text, const std::optional<std::string>& secret)
{
    if (!secret || secret->empty())
        return text;
    std::vector<std::string> spellings {*secret};
    const auto json = UITestPageScripts::literal(*secret);
    // Drops the enclosing quotes, so the secret is also found in the middle of a longer JSON
    // string.
    spellings.push_back(json.substr(1, json.size() - 2));
    if (gchar* escaped = g_uri_escape_string(secret->c_str(), nullptr, FALSE)) {
        std::string percent(escaped);
        g_free(escaped);
        std::string form = percent;
        // Form encoding writes a space as "+": "a b" is looked for as "a%20b" and as "a+b".
        replaceAll(form, "%20", "+");
        spellings.push_back(std::move(percent));
        spellings.push_back(std::move(form));
    }
    for (const auto& spelling : spellings)
        replaceAll(text, spelling, kRedacted);
    return text;
}

std::string redacted(std::string text, const std::vector<std::string>& secrets)
{
    for (const auto& secret : secrets)
        text = redacted(std::move(text), std::optional<std::string>(secret));
    return text;
}

} // namespace plivar
