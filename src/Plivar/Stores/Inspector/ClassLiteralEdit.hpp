#pragma once
// How an inspector edit reaches the source. The sections show and edit the
// element's rendered class list, which for a component instance is far more
// than the caller wrote: the component's base and variant classes merged with
// the instance's own `className`. Writing that list back would copy the
// component's classes into the caller. So a section's edit is taken as a
// change (the tokens it removed and the tokens it added) and that change is
// applied to the class literal of the chosen scope as written in source:
// an added token of a removed one's kind (`from-red-500` for
// `from-blue-500`, `sm:text-xs` for `sm:text-4xl`) takes its place, another
// removed token leaves the literal, another added one is appended to it, and
// every other character of the literal stays as it is. A removed token the
// literal does not hold is kept (the component itself renders it); the edit
// reports it so the user can be told.
//
// Tokens are whole whitespace-separated words compared exactly. All
// functions are pure.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

struct ClassTokenChange {
    // In the order of the list they came from; each token once.
    std::vector<std::string> removed;
    std::vector<std::string> added;

    bool isEmpty() const { return removed.empty() && added.empty(); }
    bool operator==(const ClassTokenChange&) const = default;
};

// The tokens of `before` that `after` lacks, and those of `after` that
// `before` lacks. Reordering alone is no change.
ClassTokenChange classTokenChange(std::string_view before, std::string_view after);

struct ClassLiteralEdit {
    // The literal with the change applied.
    std::string literal;
    // Removed tokens the literal did not hold: they stay rendered.
    std::vector<std::string> keptTokens;

    bool operator==(const ClassLiteralEdit&) const = default;
};

// Applies `change` to `literal` keeping its spacing and line breaks: an
// added token not already there takes the place of the first removed token
// of its kind (same variants, same first word of the utility); any other
// removed token goes with the white space before it (after it, at the
// start); any other added token is appended after one space, before any
// trailing white space.
ClassLiteralEdit applyClassTokenChange(std::string_view literal, const ClassTokenChange& change);

// The change applied to a component definition's literal while the
// selected element is an instance of it that adds classes of its own. A
// removed token the definition lacks is the instance's (kept). An added
// token of the property a kept token sets stays hidden on this instance,
// whose own class comes later in the merge and keeps its value there; in the
// definition it takes the place of the definition's class for that property
// (one font weight, one right margin), or is appended when there is none.
// Every other token is applied as `applyClassTokenChange` does.
struct DefinitionLiteralEdit {
    ClassLiteralEdit edit;
    // Added tokens the instance's own classes override here, each with the
    // kept token that does.
    std::vector<std::pair<std::string, std::string>> hiddenTokens;

    bool operator==(const DefinitionLiteralEdit&) const = default;
};
DefinitionLiteralEdit applyDefinitionTokenChange(std::string_view literal, const ClassTokenChange& change);

// `className` with the change applied the same way, except that the kept
// tokens stay: what the page shows until the source edit has re-rendered it.
std::string renderedClassNameAfter(std::string_view className, const ClassTokenChange& change,
    const std::vector<std::string>& keptTokens);

} // namespace plivar
