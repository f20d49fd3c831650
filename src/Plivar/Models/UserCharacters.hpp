#pragma once
// Text measured the way a reader sees it. History labels, details and
// previews are cut to a number of user-perceived characters (grapheme
// clusters), so an accented letter written as a base and a combining mark, a
// flag or an emoji with a skin tone counts as one character and is never cut
// in half. The segmentation follows the extended grapheme cluster rules for
// everything these texts meet: CR LF, combining and spacing marks, joiners,
// variation selectors, emoji modifiers and tags, regional-indicator pairs,
// prepended concatenation marks and Hangul syllables. Bytes that are not
// valid UTF-8 count one character each and are kept as they are.
//
// "Whitespace and line breaks" are the characters with the Unicode
// White_Space property (space, tab, LF, VT, FF, CR, NEL, no-break space, the
// Unicode spaces and the line and paragraph separators).

#include <cstddef>
#include <string>
#include <string_view>

namespace plivar {

// True when `bytes` is well-formed UTF-8. NUL characters are allowed: they
// are valid UTF-8 and may occur in a text file.
bool isValidUtf8(std::string_view bytes);

// `text` without whitespace and line breaks at either end.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

std::size_t userCharacterCount(std::string_view text);

// The first `count` user-perceived characters of `text` (all of it when it
// has fewer).
std::string userCharacterPrefix(std::string_view text, std::size_t count);

// `text` itself when it has fewer than `limit` characters, otherwise its first
// `keep` characters followed by "...".
std::string shortenedText(std::string_view text, std::size_t limit, std::size_t keep);

} // namespace plivar
