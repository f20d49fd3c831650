/*
 * Replaces the viewport's focus following with a handler on the window's focus-widget property.
 * The handler is connected while the scroller is realized, because only then is its window
 * settled, and it filters each new focus before scrolling.
 */
#include "Plivar/Views/OwnFocusScrolling.hpp"

#include "Plivar/Views/ScrollIntoView.hpp"

#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

namespace plivar {

OwnFocusScrolling::OwnFocusScrolling(Gtk::ScrolledWindow& scroller, Gtk::Widget& content)
    : scroller_(scroller), content_(content)
{
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller_.get_child()))
        viewport->set_scroll_to_focus(false);
    const auto watchFocus = [this] {
        // Dropping the old connection first keeps one handler at most.
        focusConnection_.disconnect();
        if (auto* window = dynamic_cast<Gtk::Window*>(scroller_.get_root()))
            focusConnection_ = window->property_focus_widget().signal_changed().connect(
                sigc::mem_fun(*this, &OwnFocusScrolling::followFocus));
    };
    realizeConnection_ = scroller_.signal_realize().connect(watchFocus);
    unrealizeConnection_ = scroller_.signal_unrealize().connect([this] { focusConnection_.disconnect(); });
    // An already realized scroller sends no realize signal now, so connect directly.
    if (scroller_.get_realized())
        watchFocus();
}

OwnFocusScrolling::~OwnFocusScrolling()
{
    // The lambdas capture a bare this, which sigc++ does not track, so they must be disconnected
    // here.
    realizeConnection_.disconnect();
    unrealizeConnection_.disconnect();
    focusConnection_.disconnect();
}

void OwnFocusScrolling::followFocus()
{
    auto* window = dynamic_cast<Gtk::Window*>(scroller_.get_root());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // A popover's controls descend from the content too; their different native gives them away.
    if (!focus || !focus->is_ancestor(content_) || focus->get_native() != scroller_.get_native())
        return;
    // A field's keyboard focus is on the text inside it; the field is what shows.
    if (GTK_IS_TEXT(focus->gobj()) && focus->get_parent())
        focus = focus->get_parent();
    scrollToShow(scroller_, content_, *focus);
}

} // namespace plivar
