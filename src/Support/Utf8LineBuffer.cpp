/*
 * Cuts a byte stream into lines and repairs the UTF-8 of each. append() adds bytes to pending_,
 * cuts out the complete lines and leaves the unfinished rest for the next call; finish() hands
 * over that rest once the stream ends. Both pass a line through lineFrom(), so decoding sees whole
 * lines and a character split between chunks is not mistaken for a broken one.
 */
#include "Support/Utf8LineBuffer.hpp"

namespace plivar {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

std::string lineFrom(std::string_view raw)
{
    // One "\r" goes, so "a\r\r\n" yields "a\r".
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    return Utf8LineBuffer::toValidUtf8(raw);
}

} // namespace

std::vector<std::string> Utf8LineBuffer::append(std::string_view bytes)
{
    std::vector<std::string> lines;
    // Only the new bytes can hold a newline; earlier ones were searched.
    std::size_t searchFrom = pending_.size();
    pending_.append(bytes);
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t newline = pending_.find('\n', searchFrom);
        if (newline == std::string::npos)
            break;
        lines.push_back(lineFrom(std::string_view(pending_).substr(lineStart, newline - lineStart)));
        lineStart = searchFrom = newline + 1;
    }
    // Erasing once, after the loop, keeps the offsets valid: with "ab" pending, appending "c\nd"
    // searches from 2, finds the newline at 3, returns "abc" and leaves "d".
    pending_.erase(0, lineStart);
    return lines;
}

std::optional<std::string> Utf8LineBuffer::finish()
{
    if (pending_.empty())
        return std::nullopt;
    std::string line = lineFrom(pending_);
    pending_.clear();
    return line;
}

std::string Utf8LineBuffer::toValidUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, which is what
        // excludes overlongs, surrogates and code points past U+10FFFF.
        std::size_t trailing = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead == 0xE0) {
            trailing = 2, low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            trailing = 2;
        } else if (lead == 0xED) {
            trailing = 2, high = 0x9F;
        } else if (lead == 0xF0) {
            trailing = 3, low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            trailing = 3;
        } else if (lead == 0xF4) {
            trailing = 3, high = 0x8F;
        } else {
            // A stray continuation byte, C0, C1, or F5 and above: one U+FFFD for each byte.
            out += replacementCharacter;
            ++i;
            continue;
        }
        // Stops at the first byte that does not fit, which is then read again as a possible lead:
        // E2 82 41 gives one U+FFFD, then "A".
        std::size_t end = i + 1;
        for (std::size_t k = 0; k < trailing && end < size; ++k, ++end) {
            const auto byte = static_cast<unsigned char>(bytes[end]);
            if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF))
                break;
        }
        if (end - i == trailing + 1)
            out.append(bytes.substr(i, trailing + 1));
        else
            out += replacementCharacter;  // the valid prefix counts as one bad character
        i = end;
    }
    return out;
}

} // namespace plivar
