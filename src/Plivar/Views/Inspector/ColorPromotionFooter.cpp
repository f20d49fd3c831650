/*
 * Builds the promotion text and the button row for a colour editor, which calls `show` and
 * `update` as its state changes and acts on the footer's signals. The footer stores neither token
 * nor edit: its labels, visibility and sensitivity follow the last `update` call.
 */
#include "Plivar/Views/Inspector/ColorPromotionFooter.hpp"

#include "Plivar/Services/Inspector/ColorPromotion.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"

namespace plivar {

ColorPromotionMessage::ColorPromotionMessage()
{
    add_css_class("caption");
    add_css_class("plivar-promotion-message");
    set_wrap(true);
    set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    set_xalign(0);
    set_hexpand(true);
    // Keeps the natural width tiny, so the text wraps at the width it is given instead of widening
    // the popover.
    set_max_width_chars(1);
    set_visible(false);
}

void ColorPromotionMessage::show(const std::optional<DesignToken>& token)
{
    set_visible(token.has_value());
    if (token)
        set_markup(ColorPromotion::messageMarkup(*token));
}

ColorPromotionFooter::ColorPromotionFooter(std::string_view propertyID)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , cancel_("Cancel")
    , promote_("Edit Shared Token")
    , local_("Save")
{
    set_hexpand(true);
    styleEditorButton(cancel_, false);
    styleEditorButton(promote_, false);
    styleEditorButton(local_, true);
    promote_.set_name(ColorPromotion::systemButtonIdentifier(propertyID));
    local_.set_name(ColorPromotion::localButtonIdentifier(propertyID));
    cancel_.signal_clicked().connect([this] { cancelled_.emit(); });
    promote_.signal_clicked().connect([this] {
        // A click emitted from code can still arrive while the button is disabled, so sensitivity
        // is checked again here.
        if (promote_.get_sensitive())
            promoted_.emit();
    });
    local_.signal_clicked().connect([this] {
        if (local_.get_sensitive())
            savedLocally_.emit();
    });
    append(cancel_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    append(*spacer);
    append(promote_);
    append(local_);
    // Starts with no token and no pending change, so neither writing button responds until the
    // editor calls `update`.
    update(false, false);
}

void ColorPromotionFooter::update(bool hasToken, bool hasPendingChange)
{
    promote_.set_visible(hasToken);
    promote_.set_sensitive(hasPendingChange);
    local_.set_label(std::string(ColorPromotion::localButtonTitle(hasToken)));
    local_.set_sensitive(hasPendingChange);
}

} // namespace plivar
