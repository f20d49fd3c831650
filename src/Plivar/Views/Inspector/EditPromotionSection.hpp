#pragma once
// The promotion card below the inspector header: a disclosure group "More
// About Scope", closed at first, that explains where the next edit lands and
// offers to move it to a wider layer. Inside: the current layer's card
// (unless the layer is the instance), one card per opportunity, one
// capability notice per note.
//
// A ready opportunity with an action shows "Review"; pressing it turns the
// card into a confirmation (the action's explanation, "Cancel" and the
// confirm button). Confirming calls `onPerformAction` once with the
// opportunity's action. At most one card confirms at a time. A changed
// context (`setContext`) cancels any confirmation and closes the group.
//
// The cards keep both action rows and switch between them, so no button is
// destroyed while its own click is being handled.

#include "Plivar/Models/EditPromotionContext.hpp"
#include "Plivar/Stores/Inspector/EditPromotionSectionState.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"

#include <gtkmm/button.h>
#include <gtkmm/expander.h>

#include <functional>
#include <string>
#include <vector>

namespace plivar {

class EditPromotionSection : public InspectorSection {
public:
    EditPromotionSection(EditPromotionContext context, std::function<void(const EditPromotionAction&)> onPerformAction);

    // Rebuilds and resets only when `context` differs from the one shown.
    void setContext(EditPromotionContext context);

    const EditPromotionSectionState& state() const { return state_; }
    Gtk::Expander& disclosure() { return disclosure_; }

private:
    struct CardActions {
        std::string opportunityID;
        Gtk::Box* reviewRow = nullptr;
        Gtk::Box* confirmArea = nullptr;
    };

    void rebuild();
    Gtk::Widget* makeCurrentLayerCard();
    Gtk::Widget* makeOpportunityCard(const EditPromotionOpportunity& opportunity);
    void showPendingState();

    EditPromotionSectionState state_;
    std::function<void(const EditPromotionAction&)> onPerformAction_;
    Gtk::Expander disclosure_;
    Gtk::Box body_;
    std::vector<CardActions> cardActions_;
    bool syncingExpansion_ = false;
};

// The CSS class of a tint ("plivar-tint-accent", …).
const char* editPromotionTintClass(EditPromotionTint tint);

} // namespace plivar
