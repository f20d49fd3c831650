/*
 * Holds the state of the inspector section that offers to move an edit to another layer, and
 * supplies its wording and colours. `setContext` installs the opportunities, and `confirm` later
 * looks one up by id and hands its action back to the caller, which has to carry it out. The
 * remaining functions map a layer, status, action or note to display values and do not touch the
 * section's state.
 */
#include "Plivar/Stores/Inspector/EditPromotionSectionState.hpp"

#include <algorithm>
#include <variant>

namespace plivar {

// Returns whether anything changed. An equal context leaves the pending confirmation and the
// expanded section as they are, so repeated refreshes do not disturb the user; a different one
// resets both, since the pending id refers to the old list.
bool EditPromotionSectionState::setContext(EditPromotionContext context)
{
    if (context == context_)
        return false;
    context_ = std::move(context);
    pendingOpportunityID_.reset();
    isExpanded_ = false;
    return true;
}

// The pending confirmation is cleared first, so it is gone even when nothing is returned. That
// happens for an id the current context does not hold and for an opportunity that offers no
// action.
std::optional<EditPromotionAction> EditPromotionSectionState::confirm(const std::string& opportunityID)
{
    pendingOpportunityID_.reset();
    const auto found = std::find_if(context_.opportunities.begin(), context_.opportunities.end(),
        [&](const EditPromotionOpportunity& opportunity) { return opportunity.id == opportunityID; });
    if (found == context_.opportunities.end() || !offersAction(*found))
        return std::nullopt;
    return found->action;
}

std::string_view EditPromotionSectionState::badgeText(EditSystemLayer layer)
{
    switch (layer) {
    case EditSystemLayer::instance:
        return "Local Selection";
    case EditSystemLayer::sharedTemplate:
        return "Shared on Route";
    case EditSystemLayer::definition:
        return "Definition";
    case EditSystemLayer::designToken:
        return "Design Token";
    }
    // Reached only for a value outside the named layers; the badge is then empty. The views
    // returned above point at string literals, so they stay valid for the life of the program.
    return {};
}

EditPromotionTint EditPromotionSectionState::layerTint(EditSystemLayer layer)
{
    switch (layer) {
    case EditSystemLayer::instance:
        return EditPromotionTint::secondary;
    case EditSystemLayer::sharedTemplate:
        return EditPromotionTint::instanceAccent;
    case EditSystemLayer::definition:
        return EditPromotionTint::accent;
    case EditSystemLayer::designToken:
        return EditPromotionTint::blue;
    }
    return EditPromotionTint::secondary;
}

// Status decides before layer: unsupported and read-only opportunities get their own tint whatever
// they target, and only ready ones take the colour of the target layer.
EditPromotionTint EditPromotionSectionState::opportunityTint(const EditPromotionOpportunity& opportunity)
{
    switch (opportunity.status) {
    case EditPromotionOpportunityStatus::unsupported:
        return EditPromotionTint::orange;
    case EditPromotionOpportunityStatus::readOnly:
        return EditPromotionTint::secondary;
    case EditPromotionOpportunityStatus::ready:
        break;
    }
    return layerTint(opportunity.targetLayer);
}

bool EditPromotionSectionState::offersAction(const EditPromotionOpportunity& opportunity)
{
    // Being ready is not enough, as a ready opportunity may still carry the empty action, which
    // leaves nothing to confirm.
    return opportunity.status == EditPromotionOpportunityStatus::ready
        && !std::holds_alternative<EditPromotionAction::None>(opportunity.action.value);
}

// Actions other than these two, the empty one included, have no label. `explanation` covers the
// same two, so a new action needs an entry in both.
std::optional<std::string_view> EditPromotionSectionState::confirmLabel(const EditPromotionAction& action)
{
    if (std::holds_alternative<EditPromotionAction::SwitchToDefinition>(action.value))
        return "Edit Definition";
    if (std::holds_alternative<EditPromotionAction::RevealDesignToken>(action.value))
        return "Open Token";
    return std::nullopt;
}

std::optional<std::string_view> EditPromotionSectionState::explanation(const EditPromotionAction& action)
{
    if (std::holds_alternative<EditPromotionAction::SwitchToDefinition>(action.value))
        return "Switch the inspector into definition scope so the next edit lands on the shared component, not "
               "just this instance.";
    if (std::holds_alternative<EditPromotionAction::RevealDesignToken>(action.value))
        return "Open the shared token editor so the next change lands in the design system instead of the local "
               "utility.";
    return std::nullopt;
}

EditorCapabilityMessage EditPromotionSectionState::noteMessage(const EditPromotionNote& note)
{
    // The tone also completes the title: "Color" becomes "Color Is Read-Only" or "Color Is Not
    // Editable", while an informational note keeps its title unchanged.
    switch (note.tone) {
    case EditPromotionNote::Tone::info:
        return { note.title, note.detail, EditorCapabilityTone::linked };
    case EditPromotionNote::Tone::readOnly:
        return { note.title + " Is Read-Only", note.detail, EditorCapabilityTone::readOnly };
    case EditPromotionNote::Tone::unsupported:
        return { note.title + " Is Not Editable", note.detail, EditorCapabilityTone::unsupported };
    }
    return { note.title, note.detail, EditorCapabilityTone::linked };
}

} // namespace plivar
