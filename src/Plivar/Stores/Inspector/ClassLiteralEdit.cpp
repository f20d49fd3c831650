/*
 * Works out which class tokens an edit removed and added, then applies that change to a class
 * string while leaving the rest of its text alone. `classTokenChange` produces the change, and the
 * three apply functions consume it: one for a plain literal, one for a component definition, and
 * one for the class list shown on the page. The latter two adjust the change and then hand it to
 * the plain one. Edits work on character offsets found by scanning for words, and the text is
 * scanned again after each edit because offsets go stale. Nothing is shared between calls.
 */
#include "Plivar/Stores/Inspector/ClassLiteralEdit.hpp"

#include <algorithm>

namespace plivar {

namespace {

// A fixed ASCII set that does not depend on the locale. It also accepts negative `char` values,
// such as bytes of UTF-8 text, which `std::isspace` does not allow.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One token and where it stands in the text.
struct Word {
    // Offsets are half-open: `end` is one past the last character. They hold only for the text
    // that was scanned, and any insertion or erasure before them makes them wrong.
    std::size_t begin;
    std::size_t end;
};

std::vector<Word> wordsOf(std::string_view text)
{
    std::vector<Word> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        const std::size_t begin = at;
        while (at < text.size() && !isSpace(text[at]))
            ++at;
        // After trailing white space the scan reaches the end with nothing collected, and this
        // check keeps an empty word out. "a  b " gives {0,1} and {3,4}.
        if (at > begin)
            words.push_back({begin, at});
    }
    return words;
}

std::vector<std::string> tokensOf(std::string_view text)
{
    std::vector<std::string> tokens;
    for (const auto& word : wordsOf(text))
        tokens.emplace_back(text.substr(word.begin, word.end - word.begin));
    return tokens;
}

bool contains(const std::vector<std::string>& tokens, std::string_view token)
{
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// `text` without every occurrence of `token`, each with the white space that
// separated it from the word before (or, for the first word, after it).
std::string withoutToken(std::string text, std::string_view token)
{
    // Each round removes one occurrence and scans again, because erasing shifts the offsets behind
    // it. The loop ends when no word equals the token.
    for (;;) {
        const auto words = wordsOf(text);
        const auto found = std::find_if(words.begin(), words.end(), [&](const Word& word) {
            return std::string_view(text).substr(word.begin, word.end - word.begin) == token;
        });
        if (found == words.end())
            return text;
        std::size_t begin = found->begin;
        std::size_t end = found->end;
        // Taking the gap on one side only keeps the neighbours apart. Removing `b` from "a b  c"
        // erases offsets 1 to 3 and leaves "a  c"; removing `a` from "a  b" erases 0 to 3 and
        // leaves "b". A sole word has no neighbour, so the white space around it stays.
        if (found != words.begin())
            begin = (found - 1)->end;
        else if (found + 1 != words.end())
            end = (found + 1)->begin;
        text.erase(begin, end - begin);
    }
}

// `text` with the first occurrence of `token` written as `replacement`.
std::string withTokenReplaced(std::string text, std::string_view token, std::string_view replacement)
{
    for (const auto& word : wordsOf(text)) {
        if (std::string_view(text).substr(word.begin, word.end - word.begin) == token) {
            text.replace(word.begin, word.end - word.begin, replacement);
            // Stopping here is required, not just quicker: the remaining offsets were measured
            // before the replacement changed the length.
            break;
        }
    }
    return text;
}

// What a class sets, near enough to pair an edit's old and new class: its
// variants and the first word of its utility (`md:px-4` gives `md:px`,
// `from-[oklch(…)]` gives `from`). Colons inside brackets are values, not
// variants.
std::string utilityKind(std::string_view token)
{
    std::size_t utilityBegin = 0;
    int depth = 0;
    for (std::size_t at = 0; at < token.size(); ++at) {
        // Bracket depth keeps the colon in `[&:hover]:p-2` from ending the variant early; the
        // result is `[&:hover]:p`. A stray closing bracket is ignored, so the depth cannot wrap
        // below zero.
        if (token[at] == '[')
            ++depth;
        else if (token[at] == ']' && depth > 0)
            --depth;
        else if (token[at] == ':' && depth == 0)
            utilityBegin = at + 1;
    }
    std::string_view utility = token.substr(utilityBegin);
    // Dropping a leading minus or `!` lets `-mt-2` pair with `mt-4`, since both give `mt`. A
    // utility without a dash, such as `flex`, is its own kind.
    while (!utility.empty() && (utility.front() == '-' || utility.front() == '!'))
        utility.remove_prefix(1);
    return std::string(token.substr(0, utilityBegin)) + std::string(utility.substr(0, utility.find('-')));
}

// The property a class sets, finer than `utilityKind` where one prefix sets
// several: `text-sm` (size) against `text-white` (colour), `font-medium`
// (weight) against `font-sans` (family).
std::string propertyKind(std::string_view token)
{
    const std::string kind = utilityKind(token);
    const std::size_t colon = kind.rfind(':');
    const std::size_t variantsEnd = colon == std::string::npos ? 0 : colon + 1;
    const std::string_view word = std::string_view(kind).substr(variantsEnd);
    std::string_view utility = token.substr(variantsEnd);
    while (!utility.empty() && (utility.front() == '-' || utility.front() == '!'))
        utility.remove_prefix(1);
    // The value is what follows the first word and its dash, or empty for a one-word utility. The
    // part after a slash is then cut, so `text-lg/7` is judged by `lg` and counts as a size.
    std::string_view value = utility.size() > word.size() ? utility.substr(word.size() + 1) : std::string_view();
    value = value.substr(0, value.find('/'));
    const auto in = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), value) != names.end();
    };
    // A bracketed value that starts with a digit is read as a measure: `text-[14px]` is a size,
    // while `text-[#fff]` falls through to colour.
    const bool arbitraryNumber = value.size() > 1 && value.front() == '[' && value[1] >= '0' && value[1] <= '9';
    if (word == "text") {
        if (arbitraryNumber || in({"xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl", "6xl", "7xl", "8xl", "9xl"}))
            return kind + "/size";
        if (in({"left", "center", "right", "justify", "start", "end"}))
            return kind + "/align";
        return kind + "/color";
    }
    if (word == "font") {
        if (arbitraryNumber || in({"thin", "extralight", "light", "normal", "medium", "semibold", "bold", "extrabold", "black"}))
            return kind + "/weight";
        return kind + "/family";
    }
    return kind;
}

// Whether `kept`, written after `added` in the merge, sets every side
// `added` sets: the same property, or a spacing shorthand over one of its
// sides (`mx-3` over `mr-4`).
bool overrides(std::string_view kept, std::string_view added)
{
    const std::string keptKind = propertyKind(kept);
    const std::string addedKind = propertyKind(added);
    if (keptKind == addedKind)
        return true;
    const std::size_t keptColon = keptKind.rfind(':');
    const std::size_t addedColon = addedKind.rfind(':');
    const std::string keptVariants = keptColon == std::string::npos ? "" : keptKind.substr(0, keptColon + 1);
    const std::string addedVariants = addedColon == std::string::npos ? "" : addedKind.substr(0, addedColon + 1);
    // Classes under different variants are not compared further, so `md:mx-3` does not override a
    // plain `mr-4`.
    if (keptVariants != addedVariants)
        return false;
    const std::string k = keptKind.substr(keptVariants.size());
    const std::string a = addedKind.substr(addedVariants.size());
    // Past this point both kinds start with the same `m` or `p`, and `a` has exactly one letter
    // after it. A bare `m` or `p` covers them all, including `mx` and `py`.
    if (k.size() < 1 || a.size() != 2 || (k[0] != 'm' && k[0] != 'p') || a[0] != k[0])
        return false;
    if (k.size() == 1)
        return true;
    // The braces build a two-character string from a list, here `mx` or `px`.
    if (k == std::string {k[0], 'x'})
        return a[1] == 'l' || a[1] == 'r' || a[1] == 's' || a[1] == 'e';
    if (k == std::string {k[0], 'y'})
        return a[1] == 't' || a[1] == 'b';
    return false;
}

std::string withTokenAppended(std::string text, const std::string& token)
{
    std::size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    // Inserting before trailing white space keeps a closing line break last: "a b\n" plus `c`
    // gives "a b c\n". An empty or blank text gets the token at its start with no space.
    text.insert(end, end == 0 ? token : " " + token);
    return text;
}

} // namespace

ClassTokenChange classTokenChange(std::string_view before, std::string_view after)
{
    const auto beforeTokens = tokensOf(before);
    const auto afterTokens = tokensOf(after);
    ClassTokenChange change;
    // The second test in each loop drops repeats, so "a b b" changed to "a c" gives one removed
    // `b` and one added `c`.
    for (const auto& token : beforeTokens)
        if (!contains(afterTokens, token) && !contains(change.removed, token))
            change.removed.push_back(token);
    for (const auto& token : afterTokens)
        if (!contains(beforeTokens, token) && !contains(change.added, token))
            change.added.push_back(token);
    return change;
}

ClassLiteralEdit applyClassTokenChange(std::string_view literal, const ClassTokenChange& change)
{
    ClassLiteralEdit edit {std::string(literal), {}};
    // Added tokens that already took a removed one's place. Each may do so once: with `text-sm`
    // and `text-white` removed and `text-lg` added, `text-lg` replaces the first and the second
    // simply leaves.
    std::vector<std::string> placed;
    for (const auto& token : change.removed) {
        if (!contains(tokensOf(edit.literal), token)) {
            edit.keptTokens.push_back(token);
            continue;
        }
        // A new class of the removed one's kind takes its place, so the
        // source differs by that one word.
        const auto replacement = std::find_if(change.added.begin(), change.added.end(), [&](const std::string& added) {
            return !contains(placed, added) && !contains(tokensOf(edit.literal), added)
                && utilityKind(added) == utilityKind(token);
        });
        if (replacement != change.added.end()) {
            edit.literal = withTokenReplaced(std::move(edit.literal), token, *replacement);
            placed.push_back(*replacement);
        }
        // Runs after a replacement too, because that rewrites only the first occurrence. With
        // `p-4` changed to `p-6`, "p-4 flex p-4" becomes "p-6 flex p-4" and then "p-6 flex".
        edit.literal = withoutToken(std::move(edit.literal), token);
    }
    // Added tokens that were placed above, or that the literal held from the start, are found here
    // and not written twice.
    for (const auto& token : change.added)
        if (!contains(tokensOf(edit.literal), token))
            edit.literal = withTokenAppended(std::move(edit.literal), token);
    return edit;
}

DefinitionLiteralEdit applyDefinitionTokenChange(std::string_view literal, const ClassTokenChange& change)
{
    DefinitionLiteralEdit result;
    const auto literalTokens = tokensOf(literal);
    // The part of the change that goes through the ordinary path. It receives only removed tokens
    // the literal holds; the others are reported as kept at the end.
    ClassTokenChange rest;
    std::vector<std::pair<std::string, std::string>> replacing; // literal token → added token
    for (const auto& token : change.removed)
        if (contains(literalTokens, token))
            rest.removed.push_back(token);
    for (const auto& added : change.added) {
        // Looks for a removed token that belongs to the instance and outranks the added one. For
        // the literal "rounded font-medium", with `font-bold` removed and `font-light` added,
        // `font-bold` is missing from the literal and sets the same weight, so `font-light` is
        // recorded as hidden.
        const auto by = std::find_if(change.removed.begin(), change.removed.end(), [&](const std::string& removed) {
            return !contains(literalTokens, removed) && overrides(removed, added);
        });
        if (by == change.removed.end() || contains(literalTokens, added)) {
            rest.added.push_back(added);
            continue;
        }
        result.hiddenTokens.emplace_back(added, *by);
        // The definition's own class for the property gives way to the new one.
        const auto own = std::find_if(literalTokens.begin(), literalTokens.end(), [&](const std::string& token) {
            // Tokens being removed are skipped because the ordinary path takes them out, and a
            // token already claimed by another added one cannot be claimed again. In the same
            // example `font-medium` is picked, giving "rounded font-light".
            return !contains(change.removed, token) && propertyKind(token) == propertyKind(added)
                && std::none_of(replacing.begin(), replacing.end(), [&](const auto& r) { return r.first == token; });
        });
        if (own != literalTokens.end())
            replacing.emplace_back(*own, added);
        else
            rest.added.push_back(added);
    }
    result.edit = applyClassTokenChange(literal, rest);
    // Done after the ordinary path, which leaves these tokens in place since they are not in its
    // removed list.
    for (const auto& [own, added] : replacing)
        result.edit.literal = withTokenReplaced(std::move(result.edit.literal), own, added);
    for (const auto& token : change.removed)
        if (!contains(literalTokens, token))
            result.edit.keptTokens.push_back(token);
    return result;
}

std::string renderedClassNameAfter(std::string_view className, const ClassTokenChange& change,
    const std::vector<std::string>& keptTokens)
{
    ClassTokenChange shown = change;
    // Without the kept tokens in the removed list they are neither erased nor replaced. "px-2
    // font-bold" with `font-bold` kept and `font-light` added becomes "px-2 font-bold font-light".
    std::erase_if(shown.removed, [&](const std::string& token) { return contains(keptTokens, token); });
    return applyClassTokenChange(className, shown).literal;
}

} // namespace plivar
