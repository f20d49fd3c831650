/*
 * Checks two walks over the links between design tokens, both starting from a name or a token.
 * Colour resolution follows links until it has a readable colour and can fall back on a token's
 * preview. Promotion looks for the token an edit should go to, so it doesn't need a readable
 * colour and stops at an editable token. The two walks also end at different depths, which the
 * circular and long chains below pin down. The helpers reduce each result to a colour or an id, so
 * a failed lookup compares as an empty optional.
 */
#include "Plivar/Theme/ProjectDesignTokenColorSupport.hpp"

#include "Plivar/Theme/TestManifests.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using Support = ProjectDesignTokenColorSupport;
using test::makeManifest;
using test::makeToken;
using test::TokenFields;

// Unpacks 0xRRGGBB into opaque channels from 0 to 1: 0x123456 gives 18/255, 52/255 and 86/255.
RGBA hexColor(unsigned hex)
{
    return { ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, 1 };
}

std::optional<RGBA> resolved(std::string_view name, const DesignSystemManifest* manifest)
{
    const auto value = Support::resolvedColorValue(name, manifest);
    return value ? std::optional<RGBA>(value->color) : std::nullopt;
}

std::optional<std::string> promotedId(std::string_view name, const DesignSystemManifest* manifest)
{
    const auto token = Support::promotionToken(name, manifest);
    return token ? std::optional<std::string>(token->id) : std::nullopt;
}

TEST(ProjectDesignTokenColorSupportTests, ScopesAreTriedLightFirstThenById)
{
    // The listing order works against the expected answers: the dark group comes before the light
    // one, and brand-b before brand-a. Taking the first match in the manifest would fail both
    // halves of the test.
    const auto manifest = makeManifest({
        { { "dark", "primary", "#000001", "Dark" } },
        { { "light", "primary", "#000002", "Light" }, { "brand-b", "accent", "#000003", "Brand" },
            { "brand-a", "accent", "#000004", "Brand" } },
    });
    EXPECT_EQ(resolved("primary", &manifest), hexColor(0x000002));
    EXPECT_EQ(promotedId("primary", &manifest), "light");
    EXPECT_EQ(resolved("accent", &manifest), hexColor(0x000004));
    EXPECT_EQ(promotedId("accent", &manifest), "brand-a");
}

TEST(ProjectDesignTokenColorSupportTests, UnreadableLightTokenIsPassedOverForColourButNotForPromotion)
{
    // The light token has neither a link nor a preview to fall back on, so it yields no colour and
    // the dark one supplies it. Promotion still picks the light token.
    const auto manifest = makeManifest({ {
        { "light", "primary", "var(--nothing)", "Light" },
        { "dark", "primary", "#123456", "Dark" },
    } });
    EXPECT_EQ(resolved("primary", &manifest), hexColor(0x123456));
    EXPECT_EQ(promotedId("primary", &manifest), "light");
}

TEST(ProjectDesignTokenColorSupportTests, LinksPreferTheSameScopeThenLightThenFirst)
{
    // The alias is in the Dark scope and links by token name, so several tokens called "base"
    // compete as its target. The cases remove the better choices one at a time: a Dark target
    // beats an earlier Light one, Light beats an earlier Base one, and with neither present
    // b-base, the first, is taken.
    const TokenFields alias { "alias", "surface", "var(--base)", "Dark", "base" };
    const struct {
        std::vector<TokenFields> targets;
        unsigned expected;
    } cases[] = {
        { { { "b-light", "base", "#000001", "Light" }, { "b-dark", "base", "#000002", "Dark" } }, 0x000002 },
        { { { "b-base", "base", "#000003", "Base" }, { "b-light", "base", "#000001", "Light" } }, 0x000001 },
        { { { "b-base", "base", "#000003", "Base" }, { "b-brand", "base", "#000005", "Brand" } }, 0x000003 },
    };
    for (const auto& c : cases) {
        auto tokens = c.targets;
        tokens.push_back(alias);
        const auto manifest = makeManifest({ tokens });
        EXPECT_EQ(resolved("surface", &manifest), hexColor(c.expected));
    }
}

TEST(ProjectDesignTokenColorSupportTests, CircularLinksEndAtTheDepthLimit)
{
    const auto bothPreviews = makeManifest({ {
        { "a", "a", "var(--b)", "Global", "b", "#000001" },
        { "b", "b", "var(--a)", "Global", "a", "#000002" },
    } });
    // a(0) b(1) a(2) b(3) a(4) b(5, not read): the preview of a at depth 4 wins.
    EXPECT_EQ(resolved("a", &bothPreviews), hexColor(0x000001));
    // Promotion reaches b at depth 5 and stops there.
    EXPECT_EQ(promotedId("a", &bothPreviews), "b");

    // With no preview on a, the end of the walk at depth 4 gives nothing, and the preview of b at
    // depth 3 is used instead.
    const auto onlyB = makeManifest({ {
        { "a", "a", "var(--b)", "Global", "b" },
        { "b", "b", "var(--a)", "Global", "a", "#000002" },
    } });
    EXPECT_EQ(resolved("a", &onlyB), hexColor(0x000002));

    const auto none = makeManifest({ {
        { "a", "a", "var(--b)", "Global", "b" },
        { "b", "b", "var(--a)", "Global", "a" },
    } });
    EXPECT_FALSE(resolved("a", &none).has_value());
}

TEST(ProjectDesignTokenColorSupportTests, ASixthLinkIsNeverRead)
{
    // Builds t0 -> t1 -> ... -> t5, where t5 alone holds a literal colour. From t0 it sits at
    // depth 5, which colour resolution doesn't read; from t1 it is at depth 4 and is found.
    // Promotion from t0 still arrives at t5.
    std::vector<TokenFields> chain;
    for (int index = 0; index < 6; ++index) {
        const std::string name = "t" + std::to_string(index);
        const bool last = index == 5;
        chain.push_back({ name, name, last ? "#ff0000" : "var(--x)", "Global",
            last ? std::nullopt : std::optional<std::string>("t" + std::to_string(index + 1)) });
    }
    const auto manifest = makeManifest({ chain });
    EXPECT_FALSE(resolved("t0", &manifest).has_value());
    EXPECT_EQ(resolved("t1", &manifest), hexColor(0xff0000));
    EXPECT_EQ(promotedId("t0", &manifest), "t5");
}

TEST(ProjectDesignTokenColorSupportTests, PromotionStopsAtAnEditableTokenOrAMissingTarget)
{
    // The trailing true makes mid editable. Promotion from alias therefore ends there, while
    // colour resolution goes on to root for #ff0000. A link to a missing token leaves promotion at
    // the token that holds the link.
    const auto manifest = makeManifest({ {
        { "alias", "alias", "var(--mid)", "Global", "mid" },
        { "mid", "mid", "var(--root)", "Global", "root", std::nullopt, true },
        { "root", "root", "#ff0000" },
        { "dangling", "dangling", "var(--gone)", "Global", "gone" },
    } });
    EXPECT_EQ(promotedId("alias", &manifest), "mid");
    EXPECT_EQ(promotedId("dangling", &manifest), "dangling");
    EXPECT_FALSE(promotedId("unknown", &manifest).has_value());
    EXPECT_EQ(resolved("alias", &manifest), hexColor(0xff0000));
}

TEST(ProjectDesignTokenColorSupportTests, OnlyColourTokensTakePart)
{
    // The font size token has a colour-like value, the Light scope and the editable flag, so it
    // would win both lookups if its kind were ignored. The alias must skip it too, although it
    // shares the alias's scope.
    const auto manifest = makeManifest({ {
        { "size", "primary", "#00ff00", "Light", std::nullopt, std::nullopt, true, DesignTokenKind::fontSize },
        { "alias", "accent", "var(--primary)", "Light", "primary" },
        { "color", "primary", "#0000ff", "Dark" },
    } });
    EXPECT_EQ(resolved("primary", &manifest), hexColor(0x0000ff));
    EXPECT_EQ(promotedId("primary", &manifest), "color");
    EXPECT_EQ(resolved("accent", &manifest), hexColor(0x0000ff));
}

TEST(ProjectDesignTokenColorSupportTests, WithoutAManifest)
{
    EXPECT_FALSE(resolved("primary", nullptr).has_value());
    EXPECT_FALSE(promotedId("primary", nullptr).has_value());
    // A token passed in directly needs no manifest for its own literal value.
    const auto own = Support::resolvedColorValue(makeToken({ "t", "primary", "#abcdef" }), nullptr);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->color, hexColor(0xabcdef));
    // The link can't be followed without a manifest, so the preview stands in for it.
    const auto preview = Support::resolvedColorValue(
        makeToken({ "t", "primary", "var(--x)", "Global", "x", "#010203" }), nullptr);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->color, hexColor(0x010203));
    EXPECT_FALSE(Support::resolvedColorValue(makeToken({ "t", "primary", "var(--x)" }), nullptr).has_value());

    // With a manifest the given token's links are followed, even when the
    // token itself is not in the manifest.
    const auto manifest = makeManifest({ { { "x", "x", "#00ff00" } } });
    const auto linked = Support::resolvedColorValue(
        makeToken({ "t", "primary", "var(--x)", "Global", "x", "#010203" }), &manifest);
    ASSERT_TRUE(linked.has_value());
    // The linked colour beats the token's own preview, #010203, which is just a fallback.
    EXPECT_EQ(linked->color, hexColor(0x00ff00));
}

} // namespace
} // namespace plivar
