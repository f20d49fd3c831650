#pragma once
// The one class-list edit every inspector section makes: take one utility out
// of the element's token list and put another in its place.
//
// A section builds the old utility from its parsed value and the new one from
// the chosen value (`utilityClass`), and hands the list `replaceClass` returns
// to the panel. Tokens are compared as whole strings, exactly as the engine
// listed them, so "text-lg" never takes "text-red-500" with it. A token is
// never listed twice: when the new utility is already in the list (and was not
// the one removed) the list keeps its one copy where it stands.
//
// All functions are pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// `tokens` without every token equal to `oldToken`, then `newToken` appended
// unless it is absent, empty or already present. An absent or empty
// `newToken` only removes; an absent `oldToken` only adds.
std::vector<std::string> replaceClass(const std::vector<std::string>& tokens,
    const std::optional<std::string>& oldToken, const std::optional<std::string>& newToken);

// The utility a section writes for a value: `prefix` + "-" + `value`; the
// value "DEFAULT" stands for the bare prefix; an empty prefix gives the value
// itself (display utilities are whole words). None for an absent or empty
// value ("Not Set").
std::optional<std::string> utilityClass(std::string_view prefix, const std::optional<std::string>& value);

// `replaceClass` of the utilities for the current and the chosen value.
std::vector<std::string> replaceUtility(const std::vector<std::string>& tokens, std::string_view prefix,
    const std::optional<std::string>& currentValue, const std::optional<std::string>& chosenValue);

// The class string of a token list: the tokens joined by single spaces; the
// empty list gives the empty string.
std::string joinedClassName(const std::vector<std::string>& tokens);

} // namespace plivar
