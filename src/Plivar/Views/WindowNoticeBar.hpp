#pragma once
// The main window's one notice bar: a tone-coloured symbol, a title, a
// message that wraps in full, optional raw details folded under it, an
// optional link-style action (and a second one after it) and a dismiss
// button at the trailing edge, on a rounded card outlined in the tone colour
// (success green, info the accent colour, warning orange). The bar takes the
// whole width it is offered; a long message makes it taller while the
// symbol and the dismiss button stay at the top.
//
// It keeps no state: the owner builds it from its values and rebuilds it
// when they change. The action button exists only with both a caption and
// an action. The dismiss button carries `dismissAccessibilityID` as its
// widget name when one is given, and no name otherwise. Callbacks run on the
// main loop, once per press.

#include "Plivar/Services/PreviewNoticePresentation.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>

namespace plivar {

class WindowNoticeBar : public Gtk::Box {
public:
    using Content = PreviewNoticePresentation::NoticeBarContent;

    // `onSecondaryAction` answers the second button, shown only with its caption.
    WindowNoticeBar(Content content, std::function<void()> onAction, std::function<void()> onDismiss,
                    std::function<void()> onSecondaryAction = {});

    const Content& content() const { return content_; }
    // None when the bar shows no action.
    Gtk::Button* actionButton() const { return actionButton_; }
    Gtk::Button* secondaryActionButton() const { return secondaryActionButton_; }
    Gtk::Button& dismissButton() const { return *dismissButton_; }

private:
    Content content_;
    std::function<void()> onAction_;
    std::function<void()> onDismiss_;
    std::function<void()> onSecondaryAction_;
    Gtk::Button* actionButton_ = nullptr;
    Gtk::Button* secondaryActionButton_ = nullptr;
    Gtk::Button* dismissButton_ = nullptr;
};

} // namespace plivar
