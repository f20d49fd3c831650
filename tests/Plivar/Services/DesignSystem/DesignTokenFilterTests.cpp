/*
 * Checks the search over a design system's tokens against one small manifest. Each row of the
 * table runs DesignTokenFilter::filteredGroups with a search text, and the groups that come back
 * are flattened to a list of strings, so one comparison covers which groups stay, which tokens
 * stay and their order. The last check covers how the search text itself is normalised.
 */
#include "Plivar/Services/DesignSystem/DesignTokenFilter.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

DesignToken token(std::string id, std::string name, std::string value, std::string scope = "Light")
{
    DesignToken made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.value = std::move(value);
    made.scopeTitle = std::move(scope);
    made.sourceFile = "src/app/globals.css";
    return made;
}

DesignSystemManifest sample()
{
    // The preview is stored in capitals and appears in no other field of this token, so the search
    // "ffffff" can match it only through previewHex and only without regard to case.
    auto card = token("css#root#card", "card", "oklch(1 0 0)");
    card.previewHex = "#FFFFFF";
    auto alias = token("css#theme#color-card", "color-card", "var(--card)", "Theme");
    alias.linkedVariableName = "card";
    DesignSystemManifest manifest;
    manifest.supportStatus = "supported";
    // Radii has no tokens on purpose: it shows up while nothing is filtered and drops out with any
    // real search, even "globals", which matches the source file all tokens share.
    manifest.groups = {
        { "colors", "Colors", { card, alias, token("css#root#border", "border", "#e5e7eb") } },
        { "type", "Typography", { token("css#theme#font-sans", "font-sans", "Inter", "Theme") } },
        { "radii", "Radii", {} },
    };
    return manifest;
}

std::vector<std::string> shown(const std::vector<DesignTokenGroup>& groups)
{
    // Titles go in brackets to keep them apart from token names in the flat list.
    std::vector<std::string> result;
    for (const auto& group : groups) {
        result.push_back("[" + group.title + "]");
        for (const auto& each : group.tokens)
            result.push_back(each.name);
    }
    return result;
}

TEST(DesignTokenFilterTests, Filtering)
{
    const auto manifest = sample();
    const struct {
        const char* name;
        const char* search;
        std::vector<std::string> expected;
    } cases[] = {
        { "empty keeps empty groups", "",
            { "[Colors]", "card", "color-card", "border", "[Typography]", "font-sans", "[Radii]" } },
        { "spaces only filter nothing", "   ",
            { "[Colors]", "card", "color-card", "border", "[Typography]", "font-sans", "[Radii]" } },
        { "capitals", "CARD", { "[Colors]", "card", "color-card" } },
        { "a group title keeps every token", "typo", { "[Typography]", "font-sans" } },
        { "previewHex only, any case", "ffffff", { "[Colors]", "card" } },
        { "linked variable", "card", { "[Colors]", "card", "color-card" } },
        { "value", "e5e7", { "[Colors]", "border" } },
        { "scope", "theme", { "[Colors]", "color-card", "[Typography]", "font-sans" } },
        { "source file", "globals", { "[Colors]", "card", "color-card", "border", "[Typography]", "font-sans" } },
        { "id only: no match", "#root#", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(DesignTokenFilter::filteredGroups(manifest, c.search)), c.expected);
    }
    // Both ends are trimmed, the newline included, and the rest is lowered.
    EXPECT_EQ(DesignTokenFilter::query("  MiXed \n"), "mixed");
}

} // namespace
} // namespace plivar
