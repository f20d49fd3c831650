/*
 * Turns the text of a size field into a Tailwind value, or a refusal with its reason, and from
 * there into a new class token list. `InspectorFreeTextValue::from` runs a chain of tests
 * (function, brackets, fraction, keyword, number) in which the first match decides, so their order
 * is part of the rules. The draft keeps the oid and value of its last seed. `submittedTokens`
 * classifies the current text and swaps the seeded value's utility for the typed one, so `seed`
 * has to run first for it to replace the right class.
 */
#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"

#include "Plivar/Stores/Inspector/ReplaceClass.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <glib.h>

namespace plivar {

namespace {

// A fixed set rather than std::isspace, so the answer depends neither on the locale nor on the
// sign of char. Bytes of a multi-byte UTF-8 character never match.
bool isAsciiSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f'
        || character == '\v';
}

// Trims Unicode white space (a non-breaking space pasted from a browser
// counts) from both ends.
std::string_view trimmed(std::string_view text)
{
    // Sets `length` to the byte length of the character when it is a space, for the loops below to
    // cut off. The result is a view into the caller's text, which has to outlive it.
    auto isSpaceAt = [&](std::size_t index, std::size_t& length) -> bool {
        const char* start = text.data() + index;
        if (isAsciiSpace(*start)) {
            length = 1;
            return true;
        }
        const gunichar character = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - index));
        // GLib returns -1 for invalid and -2 for incomplete UTF-8. Such bytes are no space, so
        // trimming stops there and leaves them for containsForbidden to refuse.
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
        // UTF-8 continuation bytes have the form 10xxxxxx. A trailing non-breaking space (C2 A0)
        // is thus tested from C2, not from A0.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        // The character has to end exactly where the text does. With stray continuation bytes
        // behind a valid space, removing `length` bytes would cut the wrong ones.
        if (!isSpaceAt(start, length) || start + length != text.size())
            break;
        text.remove_suffix(length);
    }
    return text;
}

// Parentheses, square brackets, "%", "/" and "_" pass, since accepted values need them. The scan
// goes character by character, so a space outside ASCII is found as well.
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
        // Control bytes, NUL among them, are dealt with here, before GLib sees the text.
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

bool isAsciiDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool isAsciiLetter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// The length of the unsigned decimal number `text` starts with ("12", "1.5",
// ".5"); 0 when it starts with none.
std::size_t numberLength(std::string_view text)
{
    // A point counts only with a digit behind it: "1.5" gives 3 and ".5" gives 2, but "12." gives
    // 2 and leaves the point to be judged as a unit, which refuses it.
    std::size_t index = 0;
    while (index < text.size() && isAsciiDigit(text[index]))
        ++index;
    const std::size_t whole = index;
    if (index < text.size() && text[index] == '.') {
        std::size_t fraction = index + 1;
        while (fraction < text.size() && isAsciiDigit(text[fraction]))
            ++fraction;
        if (fraction > index + 1)
            return fraction;
    }
    return whole;
}

// The CSS units a typed length may carry, lower case.
constexpr std::string_view kLengthUnits[] = { "px", "rem", "em", "%", "vh", "vw", "dvh", "dvw", "svh", "svw", "lvh",
    "lvw", "vmin", "vmax", "ch", "ex", "lh", "rlh", "cqw", "cqh", "cqi", "cqb", "cqmin", "cqmax", "pt", "pc", "cm",
    "mm", "in", "q", "fr" };

bool isLengthUnit(std::string_view unit)
{
    std::string lower;
    // The cast matters: std::tolower is undefined for a negative char. Only the comparison is in
    // lower case, so "200PX" is accepted and written as "[200PX]".
    for (const char character : unit)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
    return std::find(std::begin(kLengthUnits), std::end(kLengthUnits), lower) != std::end(kLengthUnits);
}

// "calc(…)", "min(…)", "var(--gutter)": a CSS function spanning the whole
// text with balanced parentheses.
bool isCssFunction(std::string_view text)
{
    // The name may be any run of letters and hyphens; it is not checked against the functions CSS
    // has.
    std::size_t index = 0;
    while (index < text.size() && (isAsciiLetter(text[index]) || text[index] == '-'))
        ++index;
    if (index == 0 || index >= text.size() || text[index] != '(' || text.back() != ')')
        return false;
    int depth = 0;
    for (std::size_t at = index; at < text.size(); ++at) {
        // Depth may return to 0 only at the last character. "calc(1px)+(2px)" reaches 0 after
        // "1px)" and fails, although its parentheses balance.
        if (text[at] == '(')
            ++depth;
        else if (text[at] == ')' && --depth == 0 && at + 1 != text.size())
            return false;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

// A utility value written as a word: "full", "screen", "md", "2xl", "px".
bool isKeyword(std::string_view text)
{
    // Sizes such as "2xl" start with a digit, so the letter test below would miss them. "200px"
    // fails both tests and goes on to the unit rules.
    const std::size_t digits = numberLength(text);
    if (digits > 0 && text.substr(digits) == "xl")
        return true;
    if (text.empty() || !isAsciiLetter(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(),
        [](char character) { return isAsciiLetter(character) || isAsciiDigit(character) || character == '-'; });
}

// "1/2", "3/4": a fraction of the parent, with a denominator that is not 0.
bool isFraction(std::string_view text)
{
    // Only the first slash splits, so "1/2/3" fails on its denominator "2/3". A zero denominator
    // such as "1/0" fails too and ends in the general refusal of `from`.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size())
        return false;
    const std::string_view numerator = text.substr(0, slash);
    const std::string_view denominator = text.substr(slash + 1);
    auto digitsOnly = [](std::string_view part) { return std::all_of(part.begin(), part.end(), isAsciiDigit); };
    return digitsOnly(numerator) && digitsOnly(denominator)
        && denominator.find_first_not_of('0') != std::string_view::npos;
}

// What a size's brackets may hold: a length or number ("200px", "50%",
// ".5rem", "0"), a CSS function ("calc(100%_-_2rem)", "var(--gutter)"), or a
// value with its type named ("length:var(--x)").
bool isBracketedLength(std::string_view inner)
{
    // With the type named, what follows the colon is not parsed; it only has to hold something
    // other than blanks.
    if (inner.rfind("length:", 0) == 0 || inner.rfind("percentage:", 0) == 0)
        return inner.find_first_not_of(' ', inner.find(':') + 1) != std::string_view::npos;
    if (isCssFunction(inner))
        return true;
    // numberLength takes no sign, so "-1rem" in brackets is refused. A bare number passes, as in
    // "[0]".
    const std::size_t digits = numberLength(inner);
    if (digits == 0)
        return false;
    const std::string_view unit = inner.substr(digits);
    return unit.empty() || unit == "%" || isLengthUnit(unit);
}

// Each run of ASCII white space becomes one "_", and runs at either end vanish: "calc(100%  -
// 2rem)" gives "calc(100%_-_2rem)". Other Unicode spaces stay, and containsForbidden then refuses
// the text.
std::string withoutSpaces(std::string_view text)
{
    std::string out;
    bool inSpace = false;
    for (const char character : text) {
        if (isAsciiSpace(character)) {
            inSpace = true;
            continue;
        }
        if (inSpace && !out.empty())
            out.push_back('_');
        inSpace = false;
        out.push_back(character);
    }
    return out;
}

// Fills the struct by position, as scaleValue does, so the order of the fields in
// InspectorFreeTextValue matters to both.
InspectorFreeTextValue refusal(std::string reason)
{
    return { InspectorFreeTextValue::Kind::refused, {}, std::move(reason), std::nullopt };
}

// A value of a scale, for the project to confirm.
InspectorFreeTextValue scaleValue(std::string value, bool standard, std::optional<double> pixels = std::nullopt)
{
    return { InspectorFreeTextValue::Kind::value, std::move(value), {}, pixels, true, standard };
}

// Covers words alone: "2xl" or "gutter" is still a keyword but not standard, so it depends on the
// project's confirmation.
bool isStandardKeyword(std::string_view word)
{
    constexpr std::string_view kWords[] = { "auto", "full", "screen", "min", "max", "fit", "px", "none" };
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

} // namespace

// From here on the text is not empty, which the front() and back() calls below rely on.
InspectorFreeTextValue InspectorFreeTextValue::from(std::string_view typed)
{
    const std::string_view text = trimmed(typed);
    if (text.empty())
        return { Kind::removal, {} };
    // Tailwind CSS reads "_" in an arbitrary value as a space, which is how a
    // spaced calc(…) fits in one class.
    const std::string spaced = isCssFunction(text) ? withoutSpaces(text) : std::string(text);
    // Runs after the spaces of a function have become "_" and before any value is accepted, so no
    // branch below can return a forbidden character.
    if (containsForbidden(spaced))
        return refusal(kRefusalReason);
    if (isCssFunction(spaced))
        return { Kind::value, "[" + spaced + "]" };
    // The size test keeps "[]" out, which then ends in the general refusal.
    if (spaced.front() == '[' && spaced.back() == ']' && spaced.size() > 2) {
        if (!isBracketedLength(std::string_view(spaced).substr(1, spaced.size() - 2)))
            return refusal("Brackets hold a length, as in [200px], [50%] or [calc(100%_-_2rem)].");
        return { Kind::value, spaced };
    }
    if (isFraction(spaced))
        return scaleValue(spaced, true);
    // Has to come before the number rules: "2xl" would otherwise be read as 2 with the unknown
    // unit "xl".
    if (isKeyword(spaced))
        return scaleValue(spaced, isStandardKeyword(spaced));

    // The sign is split off so that "-5" gets the refusal about negative sizes, while "-" or
    // "-abc", with no number behind the sign, gets the general one.
    const bool negative = spaced.front() == '-';
    const std::string_view unsignedText = std::string_view(spaced).substr(negative ? 1 : 0);
    const std::size_t digits = numberLength(unsignedText);
    const std::string_view unit = unsignedText.substr(digits);
    const bool unitLike = !unit.empty() && std::all_of(unit.begin(), unit.end(), isAsciiLetter);
    if (digits == 0 || (!unit.empty() && !unitLike && unit != "%"))
        return refusal("Enter a scale step (64), a length (200px, 50%), a calc(…) or a keyword (full, screen).");
    if (negative)
        return refusal("A size can't be negative.");
    // A unit makes the value arbitrary: "50%" becomes "[50%]" and needs no check by the project.
    if (!unit.empty()) {
        if (!isLengthUnit(unit))
            return refusal("“" + std::string(unit) + "” is no CSS unit: use px, rem, em, % or vh, as in 200px.");
        return { Kind::value, "[" + spaced + "]" };
    }
    // No unit is left, so the whole text is a number. It can still fail to parse when it is too
    // large for a double. Four times a quarter step is whole: 13.25 gives 53 and passes, 13.1
    // gives 52.4 and is refused.
    const auto steps = parseFiniteInspectorNumber(spaced);
    if (!steps || std::fmod(*steps * 4, 1.0) != 0)
        return refusal("The spacing scale goes in steps of 0.25 (13, 13.25, 13.5); type "
            + spaced + "px for an exact size.");
    // One spelling per step: "08" and "2.50" write what Tailwind CSS reads.
    std::string step = std::to_string(*steps);
    // std::to_string writes six decimals, enough for any quarter step. "08" goes "8.000000", "8.",
    // "8", and "2.50" ends as "2.5". The point stops the search, so the zeros of "100" survive.
    step.erase(step.find_last_not_of('0') + 1);
    if (step.back() == '.')
        step.pop_back();
    // One step is a quarter rem, 4 px at a 16 px rem, so step 8 shows 32 px.
    return scaleValue(step, true, *steps * 4);
}

// Only words the message; the caller finds out whether the project knows the class.
std::string InspectorFreeTextValue::unknownClassReason(std::string_view utilityClass)
{
    return std::string(utilityClass) + " is no class of this project’s Tailwind CSS. Type a scale step (64), "
        "a length (200px) or a keyword (full).";
}

// `hasSeed_` tells a draft never seeded from one seeded with an empty oid and no value. After
// markSubmitted the comparison is skipped, so the next call replaces the text even for the same
// element and value.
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

// Changes nothing in the draft, so a refused text stays as typed. `needsProjectCheck` is not
// consulted here; a caller reads it from InspectorFreeTextValue::from.
std::optional<std::vector<std::string>> InspectorFieldDraft::submittedTokens(const std::vector<std::string>& raw,
    std::string_view prefix) const
{
    const InspectorFreeTextValue typed = InspectorFreeTextValue::from(text_);
    std::optional<std::string> chosen;
    switch (typed.kind) {
    case InspectorFreeTextValue::Kind::refused:
        return std::nullopt;
    // `chosen` stays empty, which asks replaceUtility for a removal.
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

// Unlike the size rules, this accepts negative numbers such as "-0.5".
std::optional<double> parseFiniteInspectorNumber(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    // std::from_chars takes no leading plus, so it is removed here. Without the test for a minus,
    // "+-5" would then be read as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    // The fixed format stops at the "e" of "1e3", and the test for the end then rejects it. "inf"
    // and "nan" do parse, hence the isfinite test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace plivar
