/*
 * Resolves a token name to a colour, or to the token an edit should go to, by searching a
 * manifest. Each lookup with a manifest first collects pointers to its colour tokens, then ranks
 * those of the wanted name or starts from a given token, and follows links recursively with a
 * depth count. The colour walk and the promotion walk share the link rule but stop for different
 * reasons. Theme colours bypass all this with a direct map lookup.
 */
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace plivar {

namespace {

// A token at this depth (links followed from the token asked about) is not read.
constexpr int kMaxDepth = 4;

using TokenList = std::vector<const DesignToken*>;

// The list points into the manifest, which must outlive it and stay unchanged while it is used.
TokenList colorTokens(const DesignSystemManifest& manifest)
{
    TokenList tokens;
    for (const DesignTokenGroup& group : manifest.groups) {
        for (const DesignToken& token : group.tokens) {
            if (token.kind == DesignTokenKind::color)
                tokens.push_back(&token);
        }
    }
    return tokens;
}

int scopeRank(const std::string& scope)
{
    static constexpr std::array<std::string_view, 4> kPreferred { "Light", "Dark", "Global", "Base" };
    for (std::size_t rank = 0; rank < kPreferred.size(); ++rank) {
        if (scope == kPreferred[rank])
            return static_cast<int>(rank);
    }
    // Every other scope shares rank 4, behind "Base" at 3, so only the id orders those tokens.
    return static_cast<int>(kPreferred.size());
}

TokenList preferredMatches(std::string_view name, const TokenList& tokens)
{
    TokenList matches;
    for (const DesignToken* token : tokens) {
        if (token->name == name)
            matches.push_back(token);
    }
    std::stable_sort(matches.begin(), matches.end(), [](const DesignToken* a, const DesignToken* b) {
        const int rankA = scopeRank(a->scopeTitle);
        const int rankB = scopeRank(b->scopeTitle);
        if (rankA != rankB)
            return rankA < rankB;
        return a->id < b->id;
    });
    return matches;
}

// Picks one target by scope without checking that it has a readable colour. A "Dark" token linked
// to "primary" gets the "Dark" primary if there is one, then the "Light" one, then the first in
// manifest order.
const DesignToken* linkTarget(const DesignToken& token, const TokenList& tokens)
{
    if (!token.linkedVariableName)
        return nullptr;
    const std::string& target = *token.linkedVariableName;
    const auto firstWhere = [&](auto predicate) -> const DesignToken* {
        const auto found = std::find_if(tokens.begin(), tokens.end(),
            [&](const DesignToken* candidate) { return candidate->name == target && predicate(*candidate); });
        return found == tokens.end() ? nullptr : *found;
    };
    if (const DesignToken* sameScope = firstWhere([&](const DesignToken& t) { return t.scopeTitle == token.scopeTitle; }))
        return sameScope;
    if (const DesignToken* light = firstWhere([](const DesignToken& t) { return t.scopeTitle == "Light"; }))
        return light;
    return firstWhere([](const DesignToken&) { return true; });
}

// A token's colour and the text it was read from.
struct ResolvedColor {
    DesignTokenColorValue value;
    std::string text;
};

// The token's own literal wins over its link, and its preview is the last resort. A linked token's
// preview therefore comes before this token's own.
std::optional<ResolvedColor> resolveColor(const DesignToken& token, const TokenList& tokens, int depth)
{
    // Depths 0 to 4 are read, five tokens at most. In a circle the walk ends here, and the
    // previews are then tried from the deepest token back to the first.
    if (depth > kMaxDepth)
        return std::nullopt;
    if (auto value = DesignTokenColorValue::parse(token.value))
        return ResolvedColor { *value, token.value };
    if (const DesignToken* target = linkTarget(token, tokens)) {
        if (auto resolved = resolveColor(*target, tokens, depth + 1))
            return resolved;
    }
    if (token.previewHex) {
        if (auto value = DesignTokenColorValue::parse(*token.previewHex))
            return ResolvedColor { *value, *token.previewHex };
    }
    return std::nullopt;
}

std::optional<ResolvedColor> resolveNamed(std::string_view name, const DesignSystemManifest* manifest)
{
    if (manifest == nullptr)
        return std::nullopt;
    const TokenList tokens = colorTokens(*manifest);
    for (const DesignToken* match : preferredMatches(name, tokens)) {
        // A match without a readable colour is passed over, so a lower-ranked scope can still
        // supply one.
        if (auto resolved = resolveColor(*match, tokens, 0))
            return resolved;
    }
    return std::nullopt;
}

// Stops at the first editable token, even if that token is itself a link. The result refers to the
// argument or to a token in the manifest, not to a copy.
const DesignToken& promotionSourceToken(const DesignToken& token, const TokenList& tokens, int depth)
{
    if (depth > kMaxDepth || token.editable || !token.linkedVariableName)
        return token;
    const DesignToken* target = linkTarget(token, tokens);
    if (target == nullptr)
        return token;
    return promotionSourceToken(*target, tokens, depth + 1);
}

} // namespace

std::optional<DesignTokenColorValue> ProjectDesignTokenColorSupport::resolvedColorValue(
    std::string_view name, const DesignSystemManifest* manifest)
{
    if (auto resolved = resolveNamed(name, manifest))
        return resolved->value;
    return std::nullopt;
}

std::optional<std::string> ProjectDesignTokenColorSupport::resolvedColorText(
    std::string_view name, const DesignSystemManifest* manifest)
{
    if (auto resolved = resolveNamed(name, manifest))
        return resolved->text;
    return std::nullopt;
}

std::optional<DesignTokenColorValue> ProjectDesignTokenColorSupport::resolvedColorValue(
    const DesignToken& token, const DesignSystemManifest* manifest)
{
    if (manifest != nullptr) {
        // The given token is not checked for its kind or for being in the manifest; only link
        // targets must be colour tokens.
        if (auto resolved = resolveColor(token, colorTokens(*manifest), 0))
            return resolved->value;
        return std::nullopt;
    }
    if (auto value = DesignTokenColorValue::parse(token.value))
        return value;
    if (token.previewHex)
        return DesignTokenColorValue::parse(*token.previewHex);
    return std::nullopt;
}

std::optional<DesignToken> ProjectDesignTokenColorSupport::promotionToken(
    std::string_view name, const DesignSystemManifest* manifest)
{
    if (manifest == nullptr)
        return std::nullopt;
    const TokenList tokens = colorTokens(*manifest);
    const TokenList matches = preferredMatches(name, tokens);
    if (matches.empty())
        return std::nullopt;
    // Only the best-ranked match is followed, whether or not its colour can be read. The token is
    // copied into the result, so the caller does not depend on the manifest's lifetime.
    return promotionSourceToken(*matches.front(), tokens, 0);
}

std::optional<DesignTokenColorValue> ProjectDesignTokenColorSupport::themeColorValue(
    std::string_view name, const DesignSystemManifest* manifest)
{
    if (manifest == nullptr)
        return std::nullopt;
    const auto found = manifest->themeColors.find(std::string(name));
    if (found == manifest->themeColors.end())
        return std::nullopt;
    return DesignTokenColorValue::parse(found->second);
}

} // namespace plivar
