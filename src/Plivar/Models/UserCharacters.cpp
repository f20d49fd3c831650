/*
 * Counts, cuts and trims text by what a reader sees as one character, not by bytes, and checks
 * bytes for valid UTF-8. Text is first decoded into code points with byte ranges; each is then
 * given a break class, and a single pass over neighbouring classes decides where a character
 * starts. Counting, prefixes and shortening rest on those boundaries, while trimming needs only
 * the code points. Results are cut from the original bytes, so invalid bytes that are kept come
 * through unchanged.
 */
#include "Plivar/Models/UserCharacters.hpp"

#include <glib.h>

#include <vector>

namespace plivar {

namespace {

struct CodePoint {
    gunichar value = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    bool valid = true;
};

// Decodes `text` into code points with their byte ranges; an invalid byte
// becomes a code point of its own, marked invalid.
std::vector<CodePoint> decode(std::string_view text)
{
    std::vector<CodePoint> points;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char* start = text.data() + offset;
        const auto remaining = static_cast<gssize>(text.size() - offset);
        const gunichar value = g_utf8_get_char_validated(start, remaining);
        // GLib returns -1 for an invalid sequence and -2 for one cut off by the end of the text.
        // Both advance by one byte, so the loop always ends and decoding resumes at the next byte.
        if (value == static_cast<gunichar>(-1) || value == static_cast<gunichar>(-2)) {
            points.push_back({0xFFFD, offset, 1, false});
            offset += 1;
            continue;
        }
        // A NUL byte decodes as U+0000 of length 1.
        const std::size_t length = value == 0 ? 1 : static_cast<std::size_t>(g_utf8_next_char(start) - start);
        points.push_back({value, offset, length, true});
        offset += length;
    }
    return points;
}

bool isWhiteSpace(gunichar c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

enum class Break {
    cr,
    lf,
    control,
    extend,
    zwj,
    spacingMark,
    prepend,
    regionalIndicator,
    hangulL,
    hangulV,
    hangulT,
    hangulLV,
    hangulLVT,
    pictographic,
    other,
};

bool isPrepend(gunichar c)
{
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891
        || c == 0x08E2 || c == 0x110BD || c == 0x110CD;
}

// Extended_Pictographic, closely enough for emoji sequences joined by ZWJ.
bool isPictographic(gunichar c)
{
    return c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139
        || (c >= 0x2194 && c <= 0x21AA) || (c >= 0x231A && c <= 0x23FF) || c == 0x24C2
        || (c >= 0x25AA && c <= 0x25FE) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2934 && c <= 0x2935)
        || (c >= 0x2B05 && c <= 0x2B55) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299
        || (c >= 0x1F000 && c <= 0x1F1E5) || (c >= 0x1F200 && c <= 0x1F3FA) || (c >= 0x1F400 && c <= 0x1FAFF)
        || (c >= 0x1FC00 && c <= 0x1FFFD);
}

// The order of the tests matters. The joiner, tag characters and prepended signs are format
// characters to GLib, so they must be picked out before the general category turns them into
// control, which would split the sequences they belong to.
Break classify(const CodePoint& point)
{
    // Control breaks on both sides, so every invalid byte counts as a character of its own.
    if (!point.valid)
        return Break::control;
    const gunichar c = point.value;
    if (c == 0x0D)
        return Break::cr;
    if (c == 0x0A)
        return Break::lf;
    if (c == 0x200D)
        return Break::zwj;
    if (c == 0x200C || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
        return Break::extend;
    if (c >= 0x1F1E6 && c <= 0x1F1FF)
        return Break::regionalIndicator;
    if (isPrepend(c))
        return Break::prepend;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        return Break::hangulL;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        return Break::hangulV;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        return Break::hangulT;
    // Precomposed syllables come in blocks of 28, the first without a final consonant: U+AC00 is
    // LV, U+AC01 to U+AC1B are LVT.
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? Break::hangulLV : Break::hangulLVT;
    switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
        return Break::extend;
    case G_UNICODE_SPACING_MARK:
        return Break::spacingMark;
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SURROGATE:
        return Break::control;
    default:
        break;
    }
    return isPictographic(c) ? Break::pictographic : Break::other;
}

// Byte offsets where each user-perceived character starts, plus the end.
std::vector<std::size_t> clusterBoundaries(std::string_view text)
{
    const auto points = decode(text);
    std::vector<std::size_t> boundaries;
    // Empty text gets a single boundary, so that the count, boundaries minus one, is 0.
    if (points.empty()) {
        boundaries.push_back(0);
        return boundaries;
    }
    boundaries.push_back(0);
    Break previous = classify(points[0]);
    bool pictographicRun = previous == Break::pictographic; // ExtPict Extend* so far
    bool pictographicZwj = false;                           // ... followed by ZWJ
    // Flags are pairs of regional indicators, so an odd run joins the next one: with four in a
    // row, the run is 1, 2 and 3 before the second, third and fourth, which gives join, break,
    // join and so two flags.
    std::size_t regionalRun = previous == Break::regionalIndicator ? 1 : 0;
    for (std::size_t index = 1; index < points.size(); ++index) {
        const Break current = classify(points[index]);
        bool joins = false;
        // The first matching rule decides, so line breaks and controls come before the other
        // joining rules: a combining mark after a newline starts its own character, while CR LF
        // stays one.
        if (previous == Break::cr && current == Break::lf)
            joins = true;
        else if (previous == Break::cr || previous == Break::lf || previous == Break::control)
            joins = false;
        else if (current == Break::cr || current == Break::lf || current == Break::control)
            joins = false;
        else if (previous == Break::hangulL
                 && (current == Break::hangulL || current == Break::hangulV || current == Break::hangulLV
                     || current == Break::hangulLVT))
            joins = true;
        else if ((previous == Break::hangulLV || previous == Break::hangulV)
                 && (current == Break::hangulV || current == Break::hangulT))
            joins = true;
        else if ((previous == Break::hangulLVT || previous == Break::hangulT) && current == Break::hangulT)
            joins = true;
        else if (current == Break::extend || current == Break::zwj || current == Break::spacingMark)
            joins = true;
        else if (previous == Break::prepend)
            joins = true;
        else if (pictographicZwj && current == Break::pictographic)
            joins = true;
        else if (previous == Break::regionalIndicator && current == Break::regionalIndicator)
            joins = regionalRun % 2 == 1;

        if (!joins)
            boundaries.push_back(points[index].offset);

        // State for the emoji-sequence and flag rules.
        if (current == Break::pictographic) {
            pictographicRun = true;
            pictographicZwj = false;
        } else if (current == Break::extend && pictographicRun && !pictographicZwj) {
            // stays in the run
        } else if (current == Break::zwj && pictographicRun && !pictographicZwj) {
            // Only a joiner that follows an emoji run arms the rule: emoji, ZWJ, emoji is one
            // character, but letter, ZWJ, emoji is two.
            pictographicZwj = true;
        } else {
            pictographicRun = false;
            pictographicZwj = false;
        }
        // Updated only after the join is decided, since the flag rule needs the run that ended at
        // the previous code point.
        regionalRun = current == Break::regionalIndicator ? regionalRun + 1 : 0;
        previous = current;
    }
    boundaries.push_back(text.size());
    return boundaries;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    // g_utf8_validate_len treats NUL as invalid, so validate between NULs.
    std::size_t start = 0;
    // With <=, bytes ending in NUL get one more round on an empty stretch, where the search finds
    // nothing and the loop ends. "a\0b" is checked as "a" and "b".
    while (start <= bytes.size()) {
        const std::size_t nul = bytes.find('\0', start);
        const std::size_t end = nul == std::string_view::npos ? bytes.size() : nul;
        if (end > start && !g_utf8_validate_len(bytes.data() + start, end - start, nullptr))
            return false;
        if (nul == std::string_view::npos)
            break;
        start = nul + 1;
    }
    return true;
}

std::string trimmedWhitespaceAndNewlines(std::string_view text)
{
    const auto points = decode(text);
    std::size_t first = 0;
    // Trimming stops at the first code point that is not white space, invalid bytes included;
    // white space inside the text stays.
    while (first < points.size() && points[first].valid && isWhiteSpace(points[first].value))
        ++first;
    std::size_t last = points.size();
    while (last > first && points[last - 1].valid && isWhiteSpace(points[last - 1].value))
        --last;
    if (first == last)
        return {};
    const std::size_t begin = points[first].offset;
    const std::size_t end = points[last - 1].offset + points[last - 1].length;
    return std::string(text.substr(begin, end - begin));
}

std::size_t userCharacterCount(std::string_view text)
{
    return clusterBoundaries(text).size() - 1;
}

std::string userCharacterPrefix(std::string_view text, std::size_t count)
{
    const auto boundaries = clusterBoundaries(text);
    // "abc" has the boundaries 0, 1, 2, 3: a count of 3 returns it whole, a count of 2 cuts at
    // byte 2.
    if (count + 1 >= boundaries.size())
        return std::string(text);
    return std::string(text.substr(0, boundaries[count]));
}

std::string shortenedText(std::string_view text, std::size_t limit, std::size_t keep)
{
    // Text of exactly limit characters is already shortened: with limit 5 and keep 3, "abcd" stays
    // and "abcde" becomes "abc...". The dots come on top of keep.
    if (userCharacterCount(text) < limit)
        return std::string(text);
    return userCharacterPrefix(text, keep) + "...";
}

} // namespace plivar
