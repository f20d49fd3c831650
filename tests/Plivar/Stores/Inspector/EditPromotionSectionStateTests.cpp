/*
 * Covers the state behind the promotion section: whether it is open, which offer awaits
 * confirmation, and the words and tints it shows. Reviewing an offer makes it the pending one, and
 * confirming hands its action back to the caller and empties the pending slot. Giving the section
 * a different context closes it and drops the pending offer, while an equal context changes
 * nothing. Labels, tints and messages come from static functions that depend only on their
 * arguments.
 */
#include "Plivar/Stores/Inspector/EditPromotionSectionState.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plivar {
namespace {

// Title and summary are fixed, so two calls with the same arguments give equal opportunities. The
// test that passes an equal context a second time relies on this.
EditPromotionOpportunity opportunity(std::string id, EditPromotionOpportunityStatus status, EditPromotionAction action,
    EditSystemLayer target = EditSystemLayer::definition)
{
    EditPromotionOpportunity result;
    result.id = std::move(id);
    result.targetLayer = target;
    result.title = "Shared Definition";
    result.summary = "summary";
    result.status = status;
    result.action = std::move(action);
    return result;
}

// Two ready offers on different layers, each with an action of its own, so a test can tell which
// one was confirmed. A new value is built on each call, which lets a test alter one copy and
// compare it with another.
EditPromotionContext twoOffers()
{
    EditPromotionContext context;
    context.currentLayer = EditSystemLayer::sharedTemplate;
    context.currentLayerSummary = "shared";
    context.opportunities = {
        opportunity("definition", EditPromotionOpportunityStatus::ready, EditPromotionAction::switchToDefinition()),
        opportunity("token", EditPromotionOpportunityStatus::ready, EditPromotionAction::revealDesignToken("primary"),
            EditSystemLayer::designToken),
    };
    return context;
}

TEST(EditPromotionSectionStateTest, ReviewCancelAndConfirm)
{
    EditPromotionSectionState state(twoOffers());
    EXPECT_FALSE(state.isExpanded());
    EXPECT_EQ(state.pendingOpportunityID(), std::nullopt);

    state.review("definition");
    // There is one pending slot: a second review replaces the first without a cancel in between.
    state.review("token");
    EXPECT_EQ(state.pendingOpportunityID(), "token");
    state.cancel();
    EXPECT_EQ(state.pendingOpportunityID(), std::nullopt);

    state.review("token");
    // The action comes back with its argument, here the token name "primary", and the slot is
    // empty afterwards.
    EXPECT_EQ(state.confirm("token"), EditPromotionAction::revealDesignToken("primary"));
    EXPECT_EQ(state.pendingOpportunityID(), std::nullopt);
}

TEST(EditPromotionSectionStateTest, ANewContextCancelsTheConfirmationAndCloses)
{
    EditPromotionSectionState state(twoOffers());
    state.setExpanded(true);
    state.review("definition");
    // The return value tells whether the context differed. An equal one must leave the open
    // section and the pending offer alone, or a mere refresh would take the confirmation away from
    // under the user.
    EXPECT_FALSE(state.setContext(twoOffers()));
    EXPECT_TRUE(state.isExpanded());
    EXPECT_EQ(state.pendingOpportunityID(), "definition");

    EditPromotionContext changed = twoOffers();
    // One changed summary is enough to reset everything. The "definition" offer is still in the
    // list, yet its confirmation is dropped because it was asked under another context.
    changed.currentLayerSummary = "another";
    EXPECT_TRUE(state.setContext(changed));
    EXPECT_FALSE(state.isExpanded());
    EXPECT_EQ(state.pendingOpportunityID(), std::nullopt);
}

TEST(EditPromotionSectionStateTest, OnlyReadyOpportunitiesWithAnActionOfferButtons)
{
    using Status = EditPromotionOpportunityStatus;
    const auto ready = opportunity("a", Status::ready, EditPromotionAction::switchToDefinition());
    const auto readOnly = opportunity("b", Status::readOnly, EditPromotionAction::switchToDefinition());
    const auto unsupported = opportunity("c", Status::unsupported, EditPromotionAction::switchToDefinition());
    // Ready, but with nothing to carry out: status alone does not earn a button.
    const auto nothing = opportunity("d", Status::ready, EditPromotionAction::none(), EditSystemLayer::sharedTemplate);
    EXPECT_TRUE(EditPromotionSectionState::offersAction(ready));
    EXPECT_FALSE(EditPromotionSectionState::offersAction(readOnly));
    EXPECT_FALSE(EditPromotionSectionState::offersAction(unsupported));
    EXPECT_FALSE(EditPromotionSectionState::offersAction(nothing));
    // The first three share a target layer and an action, so their different tints come from the
    // status alone.
    EXPECT_EQ(EditPromotionSectionState::opportunityTint(ready), EditPromotionTint::accent);
    EXPECT_EQ(EditPromotionSectionState::opportunityTint(readOnly), EditPromotionTint::secondary);
    EXPECT_EQ(EditPromotionSectionState::opportunityTint(unsupported), EditPromotionTint::orange);
    EXPECT_EQ(EditPromotionSectionState::opportunityTint(nothing), EditPromotionTint::instanceAccent);

    EditPromotionContext context;
    // Neither entry offers a button, and "missing" is not in the context, so confirm has no action
    // to give for these ids and answers nullopt.
    context.opportunities = { readOnly, nothing };
    EditPromotionSectionState state(context);
    EXPECT_EQ(state.confirm("b"), std::nullopt);
    EXPECT_EQ(state.confirm("d"), std::nullopt);
    EXPECT_EQ(state.confirm("missing"), std::nullopt);
}

TEST(EditPromotionSectionStateTest, Wording)
{
    using S = EditPromotionSectionState;
    EXPECT_EQ(S::badgeText(EditSystemLayer::instance), "Local Selection");
    EXPECT_EQ(S::badgeText(EditSystemLayer::sharedTemplate), "Shared on Route");
    EXPECT_EQ(S::badgeText(EditSystemLayer::definition), "Definition");
    EXPECT_EQ(S::badgeText(EditSystemLayer::designToken), "Design Token");
    EXPECT_EQ(S::layerTint(EditSystemLayer::designToken), EditPromotionTint::blue);
    EXPECT_EQ(S::confirmLabel(EditPromotionAction::switchToDefinition()), "Edit Definition");
    EXPECT_EQ(S::confirmLabel(EditPromotionAction::revealDesignToken("x")), "Open Token");
    // The none action has neither a label nor an explanation. Both results are optional, so a
    // caller has to check before drawing them.
    EXPECT_EQ(S::confirmLabel(EditPromotionAction::none()), std::nullopt);
    EXPECT_EQ(S::explanation(EditPromotionAction::none()), std::nullopt);

    // The tone decides the wording. An info note keeps its title and becomes linked, while a
    // read-only one gains " Is Read-Only" and an unsupported one " Is Not Editable". The suffix is
    // added whatever the title already says, and the detail passes through unchanged.
    const EditPromotionNote info { "definition.info", "Linked", "detail", EditPromotionNote::Tone::info };
    const EditPromotionNote readOnly { "definition.external", "Definition promotion unavailable", "outside",
        EditPromotionNote::Tone::readOnly };
    const EditPromotionNote unsupported { "definition.ambiguous", "System boundary is ambiguous", "why",
        EditPromotionNote::Tone::unsupported };
    EXPECT_EQ(S::noteMessage(info), (EditorCapabilityMessage { "Linked", "detail", EditorCapabilityTone::linked }));
    EXPECT_EQ(S::noteMessage(readOnly), (EditorCapabilityMessage { "Definition promotion unavailable Is Read-Only",
                                            "outside", EditorCapabilityTone::readOnly }));
    EXPECT_EQ(S::noteMessage(unsupported), (EditorCapabilityMessage { "System boundary is ambiguous Is Not Editable",
                                               "why", EditorCapabilityTone::unsupported }));
    // A context left at its defaults needs no card for the current layer; the one from twoOffers,
    // on the shared template layer, does.
    EditPromotionContext instance;
    EXPECT_FALSE(S::showsCurrentLayerCard(instance));
    EXPECT_TRUE(S::showsCurrentLayerCard(twoOffers()));
}

} // namespace
} // namespace plivar
