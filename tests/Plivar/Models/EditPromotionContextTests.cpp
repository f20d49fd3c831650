/*
 * Tests the value semantics of the edit promotion types: what makes two of them equal and which
 * texts name a layer. Two builders supply sample opportunities, and each test copies a value,
 * changes one detail and expects the copies to differ.
 */
#include "Plivar/Models/EditPromotionContext.hpp"

#include "EnumRoundTrip.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace plivar {
namespace {

// This sample fills both optional fields, the blast radius and the file, and its action carries a
// token name.
EditPromotionOpportunity tokenOpportunity()
{
    return { "token:background:color-primary", EditSystemLayer::designToken, "Use the primary token",
        "Bind the background to --color-primary.", EditPromotionOpportunityStatus::ready,
        EditBlastRadius { 3, "3 elements on this page" }, "app/globals.css",
        EditPromotionAction::revealDesignToken("color-primary") };
}

// The counterpart leaves both optional fields empty and uses an action without a token, so
// swapping it with the other sample is sure to show.
EditPromotionOpportunity definitionOpportunity()
{
    return { "definition:Card", EditSystemLayer::definition, "Edit the Card definition", "Every card changes.",
        EditPromotionOpportunityStatus::readOnly, std::nullopt, std::nullopt, EditPromotionAction::switchToDefinition() };
}

TEST(EditPromotionContext, ActionsCompareByCaseAndToken)
{
    EXPECT_NE(EditPromotionAction::revealDesignToken("a"), EditPromotionAction::revealDesignToken("b"));
    EXPECT_EQ(EditPromotionAction::revealDesignToken("a"), EditPromotionAction::revealDesignToken("a"));
    EXPECT_EQ(EditPromotionAction::switchToDefinition(), EditPromotionAction::switchToDefinition());
    EXPECT_NE(EditPromotionAction::switchToDefinition(), EditPromotionAction::none());
    // A default-constructed action must mean no action.
    EXPECT_EQ(EditPromotionAction {}, EditPromotionAction::none());
}

TEST(EditPromotionContext, AbsentIsNeverEqualToEmptyOrZero)
{
    // An unknown count and a known count of 0 are different statements, even under the same label.
    EXPECT_NE((EditBlastRadius { 0, "Only this page" }), (EditBlastRadius { std::nullopt, "Only this page" }));

    auto withoutRadius = tokenOpportunity();
    withoutRadius.blastRadius.reset();
    auto withEmptyRadius = tokenOpportunity();
    // This radius is present but holds nothing, which must still differ from having no radius at
    // all.
    withEmptyRadius.blastRadius = EditBlastRadius { std::nullopt, "" };
    EXPECT_NE(withoutRadius, withEmptyRadius);

    const EditPromotionContext noDetail { EditSystemLayer::instance, "Only this element changes.", std::nullopt, {}, {} };
    auto emptyDetail = noDetail;
    emptyDetail.currentLayerDetail = "";
    EXPECT_NE(noDetail, emptyDetail);
}

TEST(EditPromotionContext, ContextsCompareListsInOrder)
{
    const EditPromotionNote note { "definition.external", "External component", "Lives in a package.",
        EditPromotionNote::Tone::readOnly };
    const EditPromotionContext context { EditSystemLayer::sharedTemplate, "Every rendered copy changes.", "Route /blog",
        { tokenOpportunity(), definitionOpportunity() }, { note } };

    auto copy = context;
    EXPECT_EQ(copy, context);

    auto reordered = context;
    // The elements stay the same and only their positions change, so equality has to depend on
    // order.
    std::swap(reordered.opportunities[0], reordered.opportunities[1]);
    EXPECT_NE(reordered, context);

    auto retoned = context;
    retoned.notes[0].tone = EditPromotionNote::Tone::unsupported;
    EXPECT_NE(retoned, context);

    auto otherToken = context;
    // The action's case is unchanged; the difference lies in the token name, three levels down
    // from the context.
    otherToken.opportunities[0].action = EditPromotionAction::revealDesignToken("color-ink");
    EXPECT_NE(otherToken, context);
}

TEST(EditPromotionContext, LayersParseOnlyFromTheirExactRawText)
{
    test_support::expectEnumRoundTrips<EditSystemLayer>();
    for (const char* text : { "Instance", "design-token", "", "instance " })
        EXPECT_FALSE(parseEnum<EditSystemLayer>(text)) << text;

    // Hashed by case, so layers serve as set members.
    const std::unordered_set<EditSystemLayer> layers { EditSystemLayer::definition, EditSystemLayer::definition,
        EditSystemLayer::designToken };
    // Three layers go in, but `definition` is listed twice and counts once.
    EXPECT_EQ(layers.size(), 2u);
}

} // namespace
} // namespace plivar
