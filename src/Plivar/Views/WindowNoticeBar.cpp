/*
 * Builds the whole notice row in the constructor: the icon, a growing column of texts and buttons,
 * then the dismiss button. Content and callbacks move into members first and the widgets are
 * filled from those members, as the constructor's parameters are empty or unspecified after the
 * move. The click handlers call the stored callbacks. The child widgets are managed, so their
 * containers own them and the button pointers kept as members do not.
 */
#include "Plivar/Views/WindowNoticeBar.hpp"

#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <string>

namespace plivar {

WindowNoticeBar::WindowNoticeBar(Content content, std::function<void()> onAction, std::function<void()> onDismiss,
                                 std::function<void()> onSecondaryAction)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12)
    , content_(std::move(content))
    , onAction_(std::move(onAction))
    , onDismiss_(std::move(onDismiss))
    , onSecondaryAction_(std::move(onSecondaryAction))
{
    add_css_class("plivar-notice-bar");
    // Prefixed: the theme's own "success" and "warning" classes recolour all text.
    add_css_class("tone-" + std::string(PreviewNoticePresentation::toneStyleClass(content_.tone)));
    set_hexpand(true);
    set_valign(Gtk::Align::START);

    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(content_.iconName);
    icon->add_css_class("plivar-notice-icon");
    icon->set_valign(Gtk::Align::START);
    append(*icon);

    // Expands, so the dismiss button sits at the trailing edge, at least the
    // row's spacing (12) away from the text.
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    texts->set_valign(Gtk::Align::START);
    texts->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(content_.title);
    title->add_css_class("plivar-notice-title");
    title->set_xalign(0);
    title->set_wrap(true);
    // Breaks between words where possible, and inside a word only when it is wider than the line,
    // as a long path can be.
    title->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    texts->append(*title);

    auto* message = Gtk::make_managed<Gtk::Label>(content_.message);
    message->add_css_class("plivar-notice-message");
    message->set_xalign(0);
    // Wraps onto as many lines as it needs; never cut short.
    message->set_wrap(true);
    message->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The natural width is measured with breaks between words only; the minimum width may still
    // split a word.
    message->set_natural_wrap_mode(Gtk::NaturalWrapMode::WORD);
    message->set_selectable(true);
    message->set_focus_on_click(false);
    texts->append(*message);

    // Missing and empty details are treated alike: no expander is built.
    if (content_.details && !content_.details->empty()) {
        auto* raw = Gtk::make_managed<Gtk::Label>(*content_.details);
        raw->add_css_class("monospace");
        raw->add_css_class("caption");
        raw->set_xalign(0);
        raw->set_selectable(true);
        raw->set_wrap(true);
        raw->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        auto* folded = Gtk::make_managed<Gtk::Expander>("Details");
        folded->set_child(*raw);
        texts->append(*folded);
    }

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    // Appends a button when `showsActionButton` accepts the caption and the presence of a
    // callback, and returns null otherwise, which the button accessors pass on. Reading `*title`
    // below relies on that check refusing a missing caption.
    const auto addAction = [buttons](const std::optional<std::string>& title, std::function<void()>& callback) {
        if (!PreviewNoticePresentation::showsActionButton(title, static_cast<bool>(callback)))
            return static_cast<Gtk::Button*>(nullptr);
        auto* button = Gtk::make_managed<Gtk::Button>(*title);
        button->add_css_class("plivar-notice-action");
        button->set_halign(Gtk::Align::START);
        // The captured reference reaches the member passed in, not a local, so it stays valid
        // after the constructor returns, for as long as the bar exists.
        button->signal_clicked().connect([&callback] {
            if (callback)
                callback();
        });
        buttons->append(*button);
        return button;
    };
    actionButton_ = addAction(content_.actionTitle, onAction_);
    secondaryActionButton_ = addAction(content_.secondaryActionTitle, onSecondaryAction_);
    // An empty row would still take up the column's spacing of 4, so it is added only with a
    // button in it.
    if (buttons->get_first_child())
        texts->append(*buttons);
    append(*texts);

    dismissButton_ = Gtk::make_managed<Gtk::Button>();
    dismissButton_->set_icon_name(std::string(PreviewNoticePresentation::dismissIconName));
    dismissButton_->add_css_class("flat");
    dismissButton_->add_css_class("plivar-notice-dismiss");
    dismissButton_->set_valign(Gtk::Align::START);
    dismissButton_->set_halign(Gtk::Align::END);
    // An icon alone gives a screen reader no text, so the button gets a label; -1 ends the
    // argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(dismissButton_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Dismiss", -1);
    if (content_.dismissAccessibilityID)
        dismissButton_->set_name(*content_.dismissAccessibilityID);
    dismissButton_->signal_clicked().connect([this] {
        if (onDismiss_)
            onDismiss_();
    });
    append(*dismissButton_);
}

} // namespace plivar
