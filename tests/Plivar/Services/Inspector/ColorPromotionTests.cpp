/*
 * Checks how a colour utility is traced to a design token that can be edited in its place, and how
 * the new colour is then written. ColorPromotion::token() finds the token from a property, the
 * utility's value, an optional promotion context and the manifest. ColorPromotion::promotedEdit()
 * takes that token with the chosen colour and returns the token's id and new value in the notation
 * the token already uses. The last test covers the message markup, button titles and widget
 * identifiers.
 */
#include "Plivar/Services/Inspector/ColorPromotion.hpp"

#include "Plivar/Theme/TestManifests.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using test::makeManifest;

// Builds an opportunity that ties a property and a matched name to a token id; the id need not
// exist in the manifest.
EngineTokenPromotionOpportunity opportunity(std::string property, std::string tokenId, std::string matched)
{
    EngineTokenPromotionOpportunity made;
    made.property = std::move(property);
    made.tokenId = std::move(tokenId);
    // The assignment runs from right to left: the text is moved into matchedTokenName and then
    // copied to tokenName, so both hold the same name.
    made.tokenName = made.matchedTokenName = std::move(matched);
    return made;
}

TEST(ColorPromotionTests, WhichTokenIsOffered)
{
    const auto manifest = makeManifest({ {
        { .id = "primary-light", .name = "primary", .value = "oklch(0.5 0.2 260)", .scopeTitle = "Light",
            .editable = true },
        { .id = "card", .name = "card", .value = "#ffffff", .editable = true },
        { .id = "muted", .name = "muted", .value = "210 40% 96.1%", .editable = true },
        { .id = "brand", .name = "brand", .value = "hsl(200 50% 50%)", .editable = true },
    } });
    EnginePromotionContext context;
    // Both entries match the name "card" but lead elsewhere than a lookup by name would: one to an
    // id the manifest lacks, the other to "brand". That makes it visible which of the two ways was
    // taken.
    context.tokenOpportunities = { opportunity("background", "missing", "card"),
        opportunity("border", "brand", "card") };
    // For "primary/50" the suffix is dropped and "primary" is found by name, giving the id
    // "primary-light". With the context, "card" on a border gives "brand" through the opportunity,
    // and on a background gives nothing, as there is no fallback to the name. A ring has no
    // opportunity, so there the name decides and gives "card".
    const struct {
        const char* name;
        std::string property;
        std::optional<std::string> raw;
        const EnginePromotionContext* context;
        std::optional<std::string> expectedID;
    } cases[] = {
        { "by name without a context", "background", "primary", nullptr, "primary-light" },
        { "opacity suffix ignored", "border", "primary/50", nullptr, "primary-light" },
        { "literal", "background", "[#fff]", nullptr, std::nullopt },
        { "white", "background", "white", nullptr, std::nullopt },
        { "black", "ring", "black/10", nullptr, std::nullopt },
        { "transparent", "border", "transparent", nullptr, std::nullopt },
        { "absent", "ring", std::nullopt, nullptr, std::nullopt },
        { "empty", "ring", "", nullptr, std::nullopt },
        { "bare channels are never offered", "background", "muted", nullptr, std::nullopt },
        { "a matching opportunity decides, even without its token", "background", "card", &context, std::nullopt },
        { "an opportunity of the property", "border", "card", &context, "brand" },
        { "no opportunity for this property: by name", "ring", "card", &context, "card" },
        { "unknown name", "background", "blue-500", nullptr, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto token = ColorPromotion::token(c.property, c.raw, c.context, &manifest);
        // Ids are compared as optionals, so a missing token matches an expected none.
        EXPECT_EQ(token ? std::optional(token->id) : std::nullopt, c.expectedID);
    }
    // Without a manifest there is nothing to look the name up in.
    EXPECT_FALSE(ColorPromotion::token("background", "primary", nullptr, nullptr));
}

TEST(ColorPromotionTests, TheNewValueIsWrittenInTheTokensNotation)
{
    const auto manifest = makeManifest({ {
        { .id = "hsl", .name = "hsl", .value = "hsl(200deg 50% 50%)", .editable = true },
        { .id = "oklch", .name = "oklch", .value = "oklch(50% 0.2 260deg)", .editable = true },
        { .id = "translucent", .name = "translucent", .value = "rgb(0 0 0 / 40%)", .editable = true },
        { .id = "unreadable", .name = "unreadable", .value = "var(--somewhere)", .editable = true },
        { .id = "alias", .name = "alias", .value = "var(--hsl)", .linkedVariableName = "hsl", .editable = true },
    } });
    // The lookup goes by name, which is why the ids and names above are the same. The result is
    // dereferenced unchecked, so a new case has to use a token that is offered for "background".
    const auto tokenNamed = [&](const std::string& id) { return *ColorPromotion::token("background", id, nullptr, &manifest); };
    const RGBA red { 1, 0, 0, 1 };
    const RGBA halfRed { 1, 0, 0, 0.5 };
    // These differ from red on purpose, so the result shows whether the sliders or the colour were
    // used.
    const DesignTokenOKLCHComponents components { 0.6, 0.1, 30, 1 };
    const DesignTokenOKLCHComponents halfComponents { 0.6, 0.1, 30, 0.5 };
    const struct {
        const char* name;
        std::string token;
        RGBA color;
        // When present, these decide the value in place of the colour: red with a lightness of 0.6
        // becomes "oklch(60% 0.1 30deg)", with the percent sign and unit of the token's own text.
        std::optional<DesignTokenOKLCHComponents> components;
        // Whether the class carries its own opacity, as in "/50". The alpha then belongs to the
        // class, so the token keeps its own: half-transparent red on a token with 40% gives
        // "rgb(255 0 0 / 40%)".
        bool slash;
        const char* expected;
    } cases[] = {
        { "hsl stays hsl", "hsl", red, std::nullopt, false, "hsl(0deg 100% 50%)" },
        { "oklch with sliders keeps the token's style", "oklch", red, components, false, "oklch(60% 0.1 30deg)" },
        { "oklch without sliders from the colour", "oklch", { 0, 0, 0, 1 }, std::nullopt, false, "oklch(0% 0 0deg)" },
        { "unreadable token gets hex", "unreadable", red, std::nullopt, false, "#ff0000" },
        { "an alias is written in its source's notation", "alias", red, std::nullopt, false, "hsl(0deg 100% 50%)" },
        { "editor alpha without a suffix", "hsl", halfRed, std::nullopt, false, "hsl(0deg 100% 50% / 0.5)" },
        { "a slash opacity keeps the token opaque", "hsl", halfRed, std::nullopt, true, "hsl(0deg 100% 50%)" },
        { "a slash opacity keeps the token's own alpha", "translucent", halfRed, std::nullopt, true,
            "rgb(255 0 0 / 40%)" },
        { "sliders too", "oklch", red, halfComponents, true, "oklch(60% 0.1 30deg)" },
        { "unreadable token under a slash opacity is opaque", "unreadable", halfRed, std::nullopt, true, "#ff0000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = ColorPromotion::promotedEdit(tokenNamed(c.token), &manifest, c.color, c.components, c.slash);
        // For the alias this means that the edit goes to the alias itself and not to the token it
        // links to; the source lends just its notation.
        EXPECT_EQ(edit.tokenID, tokenNamed(c.token).id);
        EXPECT_EQ(edit.value, c.expected);
    }
}

TEST(ColorPromotionTests, MessageAndButtons)
{
    DesignToken token;
    // The name holds characters that are special in markup, so the message has to escape them to
    // show the name as written.
    token.name = "brand<&>";
    EXPECT_EQ(ColorPromotion::messageMarkup(token),
        "Edit Shared Token updates the shared <tt>brand&lt;&amp;&gt;</tt> token instead of writing a local class "
        "override.");
    EXPECT_EQ(ColorPromotion::localButtonTitle(true), "Apply Locally");
    EXPECT_EQ(ColorPromotion::localButtonTitle(false), "Save");
    EXPECT_EQ(ColorPromotion::systemButtonIdentifier("background"), "plivar.inspector.promote.system.background");
    EXPECT_EQ(ColorPromotion::localButtonIdentifier("ring"), "plivar.inspector.promote.local.ring");
    // A space in the property becomes an underscore in the identifier.
    EXPECT_EQ(ColorPromotion::localButtonIdentifier("a b"), "plivar.inspector.promote.local.a_b");
}

} // namespace
} // namespace plivar
