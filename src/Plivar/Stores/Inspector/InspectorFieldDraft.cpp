#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <glib.h>

namespace plivar {

namespace {

bool isAsciiSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f'
        || character == '\v';
}

// Trims Unicode white space (a non-breaking space pasted from a browser
// counts) from both ends.
std::string_view trimmed(std::string_view text)
{
    auto isSpaceAt = [&](std::size_t index, std::size_t& length) -> bool {
        const char* start = text.data() + index;
        if (isAsciiSpace(*start)) {
            length = 1;
            return true;
        }
        const gunichar character = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - index));
        if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2))
            return false;
        length = static_cast<std::size_t>(g_utf8_next_char(start) - start);
        return g_unichar_isspace(character);
    };
    std::size_t length = 0;
    while (!text.empty() && isSpaceAt(0, length))
        text.remove_prefix(length);
    // From the end: step back over whole characters.
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!isSpaceAt(start, length) || start + length != text.size())
            break;
        text.remove_suffix(length);
    }
    return text;
}

bool containsForbidden(std::string_view text)
{
    for (std::size_t index = 0; index < text.size();) {
        const char character = text[index];
        switch (character) {
        case '"':
        case '\'':
        case '`':
        case '\\':
        case '{':
        case '}':
        case '<':
        case '>':
            return true;
        default:
            break;
        }
        if (isAsciiSpace(character) || static_cast<unsigned char>(character) < 0x20 || character == 0x7F)
            return true;
        if (static_cast<unsigned char>(character) < 0x80) {
            ++index;
            continue;
        }
        const gunichar unicode = g_utf8_get_char_validated(text.data() + index, static_cast<gssize>(text.size() - index));
        if (unicode == static_cast<gunichar>(-1) || unicode == static_cast<gunichar>(-2))
            return true; // not UTF-8: nothing a class name should hold
        if (g_unichar_isspace(unicode) || g_unichar_iscntrl(unicode))
            return true;
        index += static_cast<std::size_t>(g_utf8_next_char(text.data() + index) - (text.data() + index));
    }
    return false;
}

} // namespace

InspectorFreeTextValue InspectorFreeTextValue::from(std::string_view typed)
{
    const std::string_view text = trimmed(typed);
    if (text.empty())
        return { Kind::removal, {} };
    if (containsForbidden(text))
        return { Kind::refused, {} };
    return { Kind::value, std::string(text) };
}

bool InspectorFieldDraft::seed(std::string_view oid, const std::optional<std::string>& parsedValue)
{
    if (hasSeed_ && seededOid_ == oid && seededValue_ == parsedValue)
        return false;
    hasSeed_ = true;
    seededOid_ = std::string(oid);
    seededValue_ = parsedValue;
    text_ = parsedValue.value_or("");
    return true;
}

std::optional<std::vector<std::string>> InspectorFieldDraft::submittedTokens(const std::vector<std::string>& raw,
    std::string_view prefix) const
{
    const InspectorFreeTextValue typed = InspectorFreeTextValue::from(text_);
    std::optional<std::string> chosen;
    switch (typed.kind) {
    case InspectorFreeTextValue::Kind::refused:
        return std::nullopt;
    case InspectorFreeTextValue::Kind::removal:
        break;
    case InspectorFreeTextValue::Kind::value:
        chosen = typed.value;
        break;
    }
    // Submitting the value already there would only move the token to the
    // end of the list: a source rewrite and an undo step for nothing.
    if (utilityClass(prefix, seededValue_) == utilityClass(prefix, chosen))
        return std::nullopt;
    std::vector<std::string> tokens = replaceUtility(raw, prefix, seededValue_, chosen);
    if (tokens == raw)
        return std::nullopt;
    return tokens;
}

std::optional<double> parseFiniteInspectorNumber(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace plivar
