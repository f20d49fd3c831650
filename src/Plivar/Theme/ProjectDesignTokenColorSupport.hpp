#pragma once
// Colours of the project's design tokens. A utility such as bg-primary names a
// token, not a colour; these rules say which concrete colour a token name (or
// a given token) stands for, following `linkedVariableName` aliases, and to
// which token an edit of that colour belongs (the source at the end of the
// alias chain).
//
// Only colour tokens take part, in manifest order. Among tokens of one name
// the scopes rank "Light", "Dark", "Global", "Base", then any other, and at
// equal rank the lower id wins. A link prefers a target of the linking
// token's own scope, then "Light", then the first of that name. Chains are cut
// after five links, so circular aliases end. Nothing here fails: a missing
// manifest, name or readable value gives no colour.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

struct ProjectDesignTokenColorSupport {
    // The colour of the best colour token of that name; a manifest is needed.
    static std::optional<DesignTokenColorValue> resolvedColorValue(
        std::string_view name, const DesignSystemManifest* manifest);

    // The text `resolvedColorValue(name, …)` read its colour from (a token's
    // value or preview), for editors that keep an oklch() value's own
    // channels.
    static std::optional<std::string> resolvedColorText(std::string_view name, const DesignSystemManifest* manifest);

    // The colour of a given token. Without a manifest its own value is read,
    // then its preview; with one, its aliases are followed as well.
    static std::optional<DesignTokenColorValue> resolvedColorValue(
        const DesignToken& token, const DesignSystemManifest* manifest);

    // The token an edit of the named colour should be written to: the first
    // preferred token of that name, followed through read-only aliases. The
    // result need not be editable (a chain may end at a read-only token, a
    // missing target or the depth limit).
    static std::optional<DesignToken> promotionToken(std::string_view name, const DesignSystemManifest* manifest);

    // The colour of a Tailwind CSS 3 project's own colour utility
    // (`brand-500`), as its config's theme gives it. Not a token: the name
    // stands for its colour as a palette name does, and nothing is promoted.
    static std::optional<DesignTokenColorValue> themeColorValue(
        std::string_view name, const DesignSystemManifest* manifest);
};

} // namespace plivar
