#pragma once
// The view state and wording of the promotion card ("More About Scope"): a
// disclosure group, closed at first, that explains the layer the next edit
// lands in and offers to move it to a wider one.
//
// State: the `id` of the one opportunity awaiting confirmation, and whether
// the group is open. "Review" on a card makes it the pending one (replacing
// any other), "Cancel" clears it, the confirm button clears it and yields the
// opportunity's action exactly once. A changed context (compared as a whole)
// clears the pending id and closes the group, without any action.
//
// Tints are named, not coloured: the view maps them onto the style's colours.

#include "Plivar/Models/EditPromotionContext.hpp"
#include "Plivar/Theme/EditorCapabilityMessage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace plivar {

enum class EditPromotionTint {
    secondary, // the dimmed foreground
    instanceAccent, // plivarInstanceAccent
    accent, // the system accent colour
    blue,
    orange,
};

class EditPromotionSectionState {
public:
    static constexpr const char* kDisclosureTitle = "More About Scope";

    explicit EditPromotionSectionState(EditPromotionContext context)
        : context_(std::move(context))
    {
    }

    const EditPromotionContext& context() const { return context_; }
    const std::optional<std::string>& pendingOpportunityID() const { return pendingOpportunityID_; }
    bool isExpanded() const { return isExpanded_; }

    // A new context; a different one resets the state. True when it differed.
    bool setContext(EditPromotionContext context);
    void setExpanded(bool expanded) { isExpanded_ = expanded; }
    void review(const std::string& opportunityID) { pendingOpportunityID_ = opportunityID; }
    void cancel() { pendingOpportunityID_.reset(); }
    // Clears the pending id; the action to perform when `opportunityID` names
    // a ready opportunity of the context with an action, else none.
    std::optional<EditPromotionAction> confirm(const std::string& opportunityID);

    // -- Wording
    static std::string_view badgeText(EditSystemLayer layer);
    static EditPromotionTint layerTint(EditSystemLayer layer);
    // orange when unsupported, secondary when read-only, else the target
    // layer's tint.
    static EditPromotionTint opportunityTint(const EditPromotionOpportunity& opportunity);
    // Ready with an action other than `none`.
    static bool offersAction(const EditPromotionOpportunity& opportunity);
    // None for `none`.
    static std::optional<std::string_view> confirmLabel(const EditPromotionAction& action);
    static std::optional<std::string_view> explanation(const EditPromotionAction& action);
    static EditorCapabilityMessage noteMessage(const EditPromotionNote& note);
    // The current-layer card is shown for every layer but `instance`.
    static bool showsCurrentLayerCard(const EditPromotionContext& context)
    {
        return context.currentLayer != EditSystemLayer::instance;
    }

private:
    EditPromotionContext context_;
    std::optional<std::string> pendingOpportunityID_;
    bool isExpanded_ = false;
};

} // namespace plivar
