#pragma once
// What the inspector's "Classes" section shows and writes: every class token
// of the element as a removable pill, in the element's order, and an
// "Add Class" menu of ready-made utilities grouped by property.
//
// A group is offered only for a property the element does not set yet, and
// within it only the suggestions not already among the tokens (exact,
// case-sensitive comparison); a group left empty is dropped. "Layout" and
// "Direction" exclude each other: no display offers "Layout", a display of
// exactly "flex" without a direction offers "Direction", any other display
// neither. "Ring Width" looks at the tokens through the ring rules, since
// the parsed classes carry no ring record.
//
// Unlike the other sections this one edits the list directly: adding appends
// one token, removing drops the one token at its position (an equal token
// elsewhere stays).

#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

struct ClassSuggestion {
    std::string className; // the complete class to add; its identity

    bool operator==(const ClassSuggestion&) const = default;
};

struct ClassSuggestionGroup {
    std::string title; // its identity
    std::vector<ClassSuggestion> suggestions;

    bool operator==(const ClassSuggestionGroup&) const = default;
};

namespace RawClassesSectionModel {

inline constexpr std::string_view title = "Classes";
inline constexpr std::string_view emptyText = "No classes applied";
inline constexpr std::string_view addLabel = "Add Class";
inline constexpr std::string_view addPlaceholder = "Add Class\u2026";
inline constexpr std::string_view addIdentifier = "plivar.inspector.raw-classes.add";
// The pill's remove button: an "x" mark.
inline constexpr std::string_view removeIconName = requiredSymbolicIconName("xmark");

// The menu's groups for an element, in order, after both filters.
std::vector<ClassSuggestionGroup> suggestionGroups(const ParsedTailwindClasses& classes, const std::vector<std::string>& raw);

// `raw` with `className` appended; none for an empty class (the placeholder)
// or one already among the tokens.
std::optional<std::vector<std::string>> adding(const std::vector<std::string>& raw, std::string_view className);

// `raw` without the token at `index`; none for an index past the end.
std::optional<std::vector<std::string>> removing(const std::vector<std::string>& raw, std::size_t index);

} // namespace RawClassesSectionModel

} // namespace plivar
