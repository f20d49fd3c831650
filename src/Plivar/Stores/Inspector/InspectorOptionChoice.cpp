/*
 * Builds picker entries by deriving a label from each Tailwind value, which itself stays
 * unchanged. `inspectorChoices` calls `inspectorChoiceLabel` for each value, and that picks the
 * title-case or the token rule by style. Case mapping goes through GLib, which expects valid
 * UTF-8, so the label rules check for it first and show an invalid value as it is.
 */
#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include "Support/Strings.hpp"

#include <glib.h>

namespace plivar {

namespace {

// Unicode-aware case mapping of UTF-8 text through GLib, so values outside
// ASCII are not cut in the middle of a character.
std::string upperCased(std::string_view text)
{
    // The length is passed because a view need not end in NUL. GLib returns a new string, which is
    // copied and then freed here. The text has to be valid UTF-8; the callers see to that.
    gchar* mapped = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string result(mapped);
    g_free(mapped);
    return result;
}

bool isValidUtf8(std::string_view text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The first character upper-cased, the rest lower-cased.
std::string capitalizedWord(std::string_view part)
{
    // The first character may take several bytes, so the cut is made at the next character, not
    // after one byte.
    const std::string lower = lowercased(part);
    if (lower.empty())
        return lower;
    const char* start = lower.c_str();
    const char* next = g_utf8_next_char(start);
    const auto firstLength = static_cast<std::size_t>(next - start);
    return upperCased(std::string_view(lower).substr(0, firstLength)) + lower.substr(firstLength);
}

} // namespace

// Splitting at the hyphen byte can't break a character, since UTF-8 uses no ASCII byte inside a
// longer one. "row--reverse" gives "Row Reverse", and a value of hyphens alone gives an empty
// label.
std::string titleCasedInspectorWords(std::string_view value)
{
    if (!isValidUtf8(value))
        return std::string(value);
    std::string label;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find('-', start);
        if (end == std::string_view::npos)
            end = value.size();
        // `end` is the size of the value for the last part, so `start` then passes the size and
        // the loop ends.
        const std::string_view part = value.substr(start, end - start);
        if (!part.empty()) {
            if (!label.empty())
                label += ' ';
            label += capitalizedWord(part);
        }
        start = end + 1;
    }
    return label;
}

// For "2xl" the cursor stops at "x": the prefix "2" is copied and "xl" becomes "XL". A value of
// numbers alone comes back unchanged.
std::string uppercasedInspectorToken(std::string_view value)
{
    if (!isValidUtf8(value))
        return std::string(value);
    const char* const begin = value.data();
    const char* const end = begin + value.size();
    const char* cursor = begin;
    while (cursor < end) {
        const gunichar character = g_utf8_get_char(cursor);
        // Any character with a numeric value counts as a number, not only
        // ASCII digits.
        const GUnicodeType type = g_unichar_type(character);
        const bool isNumber = type == G_UNICODE_DECIMAL_NUMBER || type == G_UNICODE_LETTER_NUMBER
            || type == G_UNICODE_OTHER_NUMBER;
        if (!isNumber)
            break;
        cursor = g_utf8_next_char(cursor);
    }
    const auto prefixLength = static_cast<std::size_t>(cursor - begin);
    return std::string(value.substr(0, prefixLength)) + upperCased(value.substr(prefixLength));
}

std::string inspectorChoiceLabel(std::string_view value, InspectorOptionLabelStyle style)
{
    // Comes before the styles because uppercasedToken would leave "DEFAULT" in capitals. The match
    // is exact, so "default" goes by its style.
    if (value == "DEFAULT")
        return "Default";
    switch (style) {
    case InspectorOptionLabelStyle::titleCased:
        return titleCasedInspectorWords(value);
    case InspectorOptionLabelStyle::uppercasedToken:
        return uppercasedInspectorToken(value);
    case InspectorOptionLabelStyle::sizeScale:
        // Counts characters, not bytes, so a single two-byte character is not taken for a size
        // like "sm". The check for valid UTF-8 has to come first, as both GLib calls rely on it.
        if (isValidUtf8(value) && g_utf8_strlen(value.data(), static_cast<gssize>(value.size())) == 2)
            return upperCased(value);
        // Catches the longer sizes: "3xl" gives "3XL". Other words are title-cased, so "base"
        // reads "Base" here but "BASE" as a token.
        if (value.size() >= 2 && value.substr(value.size() - 2) == "xl")
            return uppercasedInspectorToken(value);
        return titleCasedInspectorWords(value);
    }
    return std::string(value);
}

// Keeps order and length: a duplicate value gives a duplicate entry.
std::vector<InspectorOptionChoice> inspectorChoices(const std::vector<std::string>& values,
    InspectorOptionLabelStyle style)
{
    std::vector<InspectorOptionChoice> choices;
    choices.reserve(values.size());
    for (const std::string& value : values)
        choices.push_back({ value, inspectorChoiceLabel(value, style) });
    return choices;
}

// The empty value marks this entry, so no other entry of the same picker should have one.
InspectorOptionChoice notSetInspectorChoice()
{
    return { "", "Not Set" };
}

} // namespace plivar
