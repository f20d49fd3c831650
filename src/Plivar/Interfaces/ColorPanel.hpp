#pragma once
// The application's one shared colour window: a non-modal picker with an
// alpha control that reports every change of its colour.
//
// An editor presents the window on a starting colour and names a receiver;
// from then on every colour the user picks reaches that receiver, and only
// it: the last presenter wins, whichever editor (inspector or design-system
// tab) it belongs to. Setting the starting colour reports nothing. The
// window stays open when the presenting popover closes, and its picks keep
// reaching the last receiver.
//
// `present` returns a `ColorPanelSubscription` that owns the receiver.
// Dropping or revoking it (the editor's state is reset, its view destroyed)
// silences the window for that receiver, so no pick ever reaches a destroyed
// editor. The panel holds the receiver weakly and may outlive or die before
// any subscription.
//
// Revoking the subscription that receives the picks now (the editor saved,
// or its state was reset) also closes the window: left open it would serve
// nobody, and a pick there would do nothing. A subscription merely dropped
// (a list rebuilt under an editor that presents again) leaves it open.
//
// `changed` is emitted when the window is shown or hidden and when another
// receiver takes over; popovers follow it to keep themselves open while the
// window serves their editor. Main loop only.
//
// Implementations: Views/ColorChooserPanel (a GTK colour chooser window) and
// tests/Fakes/FakeColorPanel. They supply `showColor` and `hideWindow` and
// call `deliver`.

#include "Plivar/Theme/RGBA.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace plivar {

class ColorPanel;

class ColorPanelSubscription {
public:
    ColorPanelSubscription() = default;
    ColorPanelSubscription(ColorPanelSubscription&&) noexcept = default;
    ColorPanelSubscription& operator=(ColorPanelSubscription&&) noexcept = default;
    ColorPanelSubscription(const ColorPanelSubscription&) = delete;
    ColorPanelSubscription& operator=(const ColorPanelSubscription&) = delete;

    // No further picks reach the receiver; the window closes if they were
    // reaching it.
    void revoke();
    // Whether it still owns a receiver (which may have been superseded).
    bool holdsReceiver() const { return receiver_ != nullptr; }

private:
    friend class ColorPanel;
    using Receiver = std::function<void(const RGBA&)>;
    ColorPanelSubscription(std::shared_ptr<Receiver> receiver, ColorPanel& panel, std::weak_ptr<void> panelAlive)
        : receiver_(std::move(receiver)), panel_(&panel), panelAlive_(std::move(panelAlive))
    {
    }

    std::shared_ptr<Receiver> receiver_;
    ColorPanel* panel_ = nullptr;
    // Expires with the panel, which may go first.
    std::weak_ptr<void> panelAlive_;
};

class ColorPanel {
public:
    ColorPanel() = default;
    ColorPanel(const ColorPanel&) = delete;
    ColorPanel& operator=(const ColorPanel&) = delete;
    virtual ~ColorPanel() = default;

    // Shows the window on `color` (reporting nothing for it) and makes
    // `onChange` the receiver of every later change.
    [[nodiscard]] ColorPanelSubscription present(const RGBA& color, std::function<void(const RGBA&)> onChange)
    {
        auto receiver = std::make_shared<ColorPanelSubscription::Receiver>(std::move(onChange));
        receiver_ = receiver;
        ++presentationCount_;
        showColor(color);
        changed.emit();
        return ColorPanelSubscription(std::move(receiver), *this, lifetime_);
    }

    // Whether picks reach `subscription` now.
    bool isCurrent(const ColorPanelSubscription& subscription) const
    {
        return subscription.receiver_ != nullptr && receiver_.lock() == subscription.receiver_;
    }

    virtual bool isShown() const = 0;

    // How many times the window was presented; a presenter that remembers
    // the count after its own `present` knows whether it is still the last.
    std::uint64_t presentationCount() const { return presentationCount_; }

    sigc::signal<void()> changed;

protected:
    // Sets the window's colour without reporting it and brings it to the front.
    virtual void showColor(const RGBA& color) = 0;
    // Closes the window (it stays for the next `present`).
    virtual void hideWindow() = 0;

    // A colour the user picked; reaches the current receiver, if any.
    void deliver(const RGBA& color)
    {
        // Held for the call: the receiver may present again or drop its
        // subscription while it runs.
        if (const auto receiver = receiver_.lock())
            (*receiver)(color);
    }

private:
    friend class ColorPanelSubscription;

    std::weak_ptr<ColorPanelSubscription::Receiver> receiver_;
    std::uint64_t presentationCount_ = 0;
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

inline void ColorPanelSubscription::revoke()
{
    const bool wasCurrent = !panelAlive_.expired() && panel_->isCurrent(*this);
    receiver_.reset();
    if (wasCurrent && panel_->isShown())
        panel_->hideWindow();
}

} // namespace plivar
