/*
 * Builds the cards of a disclosure group from the context held in `state_` and switches each
 * actionable card between its review row and its confirmation. A changed context rebuilds the
 * cards from scratch, while a button click only changes `state_` and then calls
 * `showPendingState`, which copies the pending ID into widget visibility. The state object
 * therefore decides what is pending, and the widgets just follow it. `cardActions_` links the two
 * with raw pointers that hold only until the next rebuild.
 */
#include "Plivar/Views/Inspector/EditPromotionSection.hpp"

#include "Plivar/Views/EditorCapabilityNotice.hpp"

#include <gtkmm/label.h>

namespace plivar {

namespace {

// The label is managed, so the container it is appended to owns it. Filling the width with
// `xalign` 0 keeps wrapped lines flush left across the card.
Gtk::Label* wrappingCaption(const std::string& text, const char* colorClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    // WORD_CHAR lets a word longer than the line break inside itself, so it can't force the panel
    // wider. The natural width is still measured with breaks between words only.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    label->set_hexpand(true);
    label->add_css_class("caption");
    label->add_css_class(colorClass);
    return label;
}

Gtk::Button* smallButton(const std::string& label, bool prominent)
{
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    if (prominent)
        button->add_css_class("suggested-action");
    button->add_css_class("caption");
    return button;
}

} // namespace

const char* editPromotionTintClass(EditPromotionTint tint)
{
    switch (tint) {
    case EditPromotionTint::secondary: return "plivar-tint-secondary";
    case EditPromotionTint::instanceAccent: return "plivar-tint-instance-accent";
    case EditPromotionTint::accent: return "plivar-tint-accent";
    case EditPromotionTint::blue: return "plivar-tint-blue";
    case EditPromotionTint::orange: return "plivar-tint-orange";
    }
    // Reached only by a value outside the enumerators above, which then gets the secondary tint.
    return "plivar-tint-secondary";
}

EditPromotionSection::EditPromotionSection(EditPromotionContext context,
    std::function<void(const EditPromotionAction&)> onPerformAction)
    : InspectorSection("")
    , state_(std::move(context))
    , onPerformAction_(std::move(onPerformAction))
    , body_(Gtk::Orientation::VERTICAL, 10)
{
    disclosure_.set_label(EditPromotionSectionState::kDisclosureTitle);
    disclosure_.set_expanded(false);
    body_.set_margin_top(8);
    disclosure_.set_child(body_);
    // Connected after the initial `set_expanded(false)`, so only later changes reach the state.
    // The flag filters out those that `setContext` makes itself.
    disclosure_.property_expanded().signal_changed().connect([this] {
        if (!syncingExpansion_)
            state_.setExpanded(disclosure_.get_expanded());
    });
    appendRow(disclosure_);
    rebuild();
}

void EditPromotionSection::setContext(EditPromotionContext context)
{
    // When the state reports no change, the widgets stay as they are, so an open confirmation
    // survives a repeated update with the same context.
    if (!state_.setContext(std::move(context)))
        return;
    // `set_expanded` emits the property change synchronously. The flag must surround it, or the
    // handler would write the value back into the state it was just read from.
    syncingExpansion_ = true;
    disclosure_.set_expanded(state_.isExpanded());
    syncingExpansion_ = false;
    rebuild();
}

void EditPromotionSection::rebuild()
{
    while (Gtk::Widget* child = body_.get_first_child())
        body_.remove(*child);
    // These entries point into the cards just removed, so they must go before `showPendingState`
    // walks the list again.
    cardActions_.clear();

    const EditPromotionContext& context = state_.context();
    if (EditPromotionSectionState::showsCurrentLayerCard(context))
        body_.append(*makeCurrentLayerCard());
    for (const EditPromotionOpportunity& opportunity : context.opportunities)
        body_.append(*makeOpportunityCard(opportunity));
    for (const EditPromotionNote& note : context.notes)
        body_.append(*Gtk::make_managed<EditorCapabilityNotice>(EditPromotionSectionState::noteMessage(note)));
    // GTK 4 widgets start out visible, so without this call a new card would show its review row
    // and its confirmation together.
    showPendingState();
}

Gtk::Widget* EditPromotionSection::makeCurrentLayerCard()
{
    const EditPromotionContext& context = state_.context();
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    card->add_css_class("plivar-promotion-card");
    card->add_css_class(editPromotionTintClass(EditPromotionSectionState::layerTint(context.currentLayer)));

    auto* badge = Gtk::make_managed<Gtk::Label>(std::string(EditPromotionSectionState::badgeText(context.currentLayer)));
    badge->add_css_class("caption");
    badge->add_css_class("plivar-promotion-badge");
    badge->set_halign(Gtk::Align::START);
    card->append(*badge);
    card->append(*wrappingCaption(context.currentLayerSummary, "plivar-promotion-primary"));
    if (context.currentLayerDetail)
        card->append(*wrappingCaption(*context.currentLayerDetail, "plivar-promotion-secondary"));
    return card;
}

Gtk::Widget* EditPromotionSection::makeOpportunityCard(const EditPromotionOpportunity& opportunity)
{
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    card->add_css_class("plivar-promotion-card");
    card->add_css_class(editPromotionTintClass(EditPromotionSectionState::opportunityTint(opportunity)));

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>(opportunity.title);
    title->add_css_class("caption");
    title->add_css_class("plivar-promotion-tinted-title");
    title->set_xalign(0);
    title->set_hexpand(true);
    // Centred rather than baseline-aligned: GTK 4.8 measures baseline rows
    // inconsistently (one pixel apart) once a wrapping label sits below them.
    title->set_valign(Gtk::Align::CENTER);
    header->append(*title);
    auto* layer = Gtk::make_managed<Gtk::Label>(std::string(EditPromotionSectionState::badgeText(opportunity.targetLayer)));
    layer->add_css_class("plivar-promotion-layer-label");
    layer->set_valign(Gtk::Align::CENTER);
    header->append(*layer);
    card->append(*header);

    card->append(*wrappingCaption(opportunity.summary, "plivar-promotion-primary"));
    if (opportunity.detail)
        card->append(*wrappingCaption(*opportunity.detail, "plivar-promotion-secondary"));
    if (opportunity.blastRadius)
        card->append(*wrappingCaption(opportunity.blastRadius->description, "plivar-promotion-secondary"));

    // A card without an action ends here and never enters `cardActions_`, so `showPendingState`
    // has nothing to switch on it.
    if (!EditPromotionSectionState::offersAction(opportunity))
        return card;

    CardActions actions;
    actions.opportunityID = opportunity.id;

    actions.reviewRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    actions.reviewRow->set_halign(Gtk::Align::END);
    auto* review = smallButton("Review", true);
    // The ID is captured by value because `opportunity` refers into the context, which a later
    // `setContext` can replace while the handler still exists.
    review->signal_clicked().connect([this, id = opportunity.id] {
        state_.review(id);
        showPendingState();
    });
    actions.reviewRow->append(*review);
    card->append(*actions.reviewRow);

    actions.confirmArea = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    actions.confirmArea->append(*wrappingCaption(
        std::string(EditPromotionSectionState::explanation(opportunity.action).value_or("")), "plivar-promotion-secondary"));
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    auto* cancel = smallButton("Cancel", false);
    cancel->signal_clicked().connect([this] {
        state_.cancel();
        showPendingState();
    });
    buttons->append(*cancel);
    auto* confirm = smallButton(std::string(EditPromotionSectionState::confirmLabel(opportunity.action).value_or("")), true);
    confirm->signal_clicked().connect([this, id = opportunity.id] {
        const auto action = state_.confirm(id);
        // The display is brought up to date before the callback runs, and the handler touches
        // nothing of the section afterwards. If `confirm` yields no action, the callback is
        // skipped.
        showPendingState();
        if (action && onPerformAction_)
            onPerformAction_(*action);
    });
    buttons->append(*confirm);
    actions.confirmArea->append(*buttons);
    card->append(*actions.confirmArea);

    cardActions_.push_back(actions);
    return card;
}

// Compares each card's ID with the pending one. With cards "a" and "b" and "b" pending, "a" shows
// its review row and "b" its confirmation. IDs need to differ within a context, since cards
// sharing one would switch together.
void EditPromotionSection::showPendingState()
{
    for (const CardActions& actions : cardActions_) {
        const bool confirming = state_.pendingOpportunityID() == actions.opportunityID;
        actions.reviewRow->set_visible(!confirming);
        actions.confirmArea->set_visible(confirming);
    }
}

} // namespace plivar
