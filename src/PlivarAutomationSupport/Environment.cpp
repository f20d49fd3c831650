/*
 * Reads the process environment into a map, looks up values with surrounding white space removed,
 * and builds the environment meant for child processes. Trimming decodes UTF-8, so Unicode spaces
 * go as well as ASCII ones. Only `processEnvironment` reads the global `environ`; the lookups and
 * the filter work on the map they are given.
 */
#include "PlivarAutomationSupport/Environment.hpp"


extern char** environ;

namespace plivar {

namespace {

bool isWhitespaceOrNewline(char32_t codePoint)
{
    switch (codePoint) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return codePoint >= 0x2000 && codePoint <= 0x200A;
    }
}

// Decodes the code point that starts at `position`; its length in bytes goes
// to `length`. A malformed sequence decodes as U+FFFD, which is never trimmed.
char32_t decodeAt(std::string_view text, std::size_t position, std::size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t expected = 1;
    char32_t codePoint = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        codePoint = lead & 0x07;
    } else if (lead >= 0xE0) {
        expected = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0x80) {
        // Bytes 0x80 to 0xC1 cannot start a character, so one is consumed as malformed.
        length = 1;
        return 0xFFFD;
    }
    if (position + expected > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // Each continuation byte adds six bits: for E2 80 83 the value goes 0x2, 0x80, 0x2003, which
    // is a space.
    for (std::size_t offset = 1; offset < expected; ++offset) {
        const auto next = static_cast<unsigned char>(text[position + offset]);
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    length = expected;
    return codePoint;
}

} // namespace

Environment processEnvironment()
{
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Splits at the first `=`, so a value may contain more: `A=b=c` gives `b=c`.
        const auto separator = text.find('=');
        if (separator == std::string_view::npos)
            continue;
        environment.emplace(std::string(text.substr(0, separator)), std::string(text.substr(separator + 1)));
    }
    return environment;
}

std::optional<std::string> environmentValue(const Environment& environment, std::string_view name)
{
    const auto found = environment.find(std::string(name));
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

std::string trimWhitespaceAndNewlines(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t length = 0;
        if (!isWhitespaceOrNewline(decodeAt(text, start, length)))
            break;
        start += length;
    }

    std::size_t end = text.size();
    while (end > start) {
        // Step back to the first byte of the last code point.
        std::size_t begin = end - 1;
        // Goes back over continuation bytes, at most to a length of four, the longest UTF-8
        // sequence, and never past `start`.
        while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
            --begin;
        std::size_t length = 0;
        const char32_t codePoint = decodeAt(text, begin, length);
        // The character must end exactly at `end`. With `A`, 20, 80 the step back lands on the
        // space, whose length of 1 falls short of `end`, so trimming stops.
        if (begin + length != end || !isWhitespaceOrNewline(codePoint))
            break;
        end = begin;
    }
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> trimmedEnvironmentValue(const Environment& environment, std::string_view name)
{
    const auto value = environmentValue(environment, name);
    if (!value)
        return std::nullopt;
    auto trimmed = trimWhitespaceAndNewlines(*value);
    // A blank value becomes none, so callers need to test only for presence.
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

bool isWithheldFromChildProcesses(std::string_view name)
{
    if (name == "PLIVAR_UI_TEST_BRIDGE_REQUEST" || name == "PLIVAR_UI_TEST_BRIDGE_RESPONSE")
        return true;
    // Case matters and both parts are required: `PLIVAR_X_PASSWORD_FILE` is withheld, `X_PASSWORD`
    // is passed on.
    return name.starts_with("PLIVAR_") && name.find("PASSWORD") != std::string_view::npos;
}

Environment childProcessEnvironment(const Environment& environment)
{
    // Filters into a new map; the caller's environment stays unchanged.
    Environment result;
    for (const auto& [name, value] : environment) {
        if (!isWithheldFromChildProcesses(name))
            result.emplace(name, value);
    }
    return result;
}

} // namespace plivar
