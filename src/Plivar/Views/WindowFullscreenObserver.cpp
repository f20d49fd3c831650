/*
 * Mirrors the containing window's full-screen state into a getter and setter pair. Realizing,
 * unrealizing, `update` and `dismantle` all lead to `Coordinator::observe`, which swaps the signal
 * connections when the window changes, while `updateState` does the writing.
 */
#include "Plivar/Views/WindowFullscreenObserver.hpp"

namespace plivar {

WindowFullscreenObserver::Coordinator::Coordinator(Binding binding)
    : isFullScreen_(std::move(binding))
{
}

WindowFullscreenObserver::Coordinator::~Coordinator()
{
    // Disconnects directly: `observe(nullptr)` could write false through the binding.
    disconnectWindow();
}

void WindowFullscreenObserver::Coordinator::disconnectWindow()
{
    fullscreenChanged_.disconnect();
    windowDestroyed_.disconnect();
}

void WindowFullscreenObserver::Coordinator::observe(Gtk::Window* window)
{
    if (window == observedWindow_) {
        updateState(window);
        return;
    }
    disconnectWindow();
    // Stored before the state is written, so a setter that leads back here with the same window
    // takes the short branch above.
    observedWindow_ = window;
    updateState(window);
    if (!window)
        return;
    fullscreenChanged_ = window->property_fullscreened().signal_changed().connect(
        sigc::mem_fun(*this, &Coordinator::windowFullscreenStateChanged));
    // A window destroyed under us must not be read again.
    windowDestroyed_ = window->signal_destroy().connect(sigc::mem_fun(*this, &Coordinator::windowDestroyed));
    ++registrations_;
}

void WindowFullscreenObserver::Coordinator::updateState(Gtk::Window* window)
{
    // No window counts as not in full screen, so losing a full-screen window turns a true binding
    // false.
    const bool fullScreen = window && window->is_fullscreen();
    if (isFullScreen_.get && isFullScreen_.set && isFullScreen_.get() != fullScreen)
        isFullScreen_.set(fullScreen);
}

void WindowFullscreenObserver::Coordinator::windowFullscreenStateChanged()
{
    updateState(observedWindow_);
}

void WindowFullscreenObserver::Coordinator::windowDestroyed()
{
    // Forgets the pointer and cuts both connections, including the one whose handler is running.
    observe(nullptr);
}

WindowFullscreenObserver::WindowFullscreenObserver(Binding binding)
    : coordinator_(std::move(binding))
{
    set_can_target(false);
    set_can_focus(false);
    set_focusable(false);
    set_size_request(0, 0);
    realized_ = signal_realize().connect(sigc::mem_fun(*this, &WindowFullscreenObserver::realized));
    unrealized_ = signal_unrealize().connect(sigc::mem_fun(*this, &WindowFullscreenObserver::unrealized));
}

WindowFullscreenObserver::~WindowFullscreenObserver()
{
    realized_.disconnect();
    unrealized_.disconnect();
}

void WindowFullscreenObserver::realized()
{
    coordinator_.observe(currentWindow());
}

void WindowFullscreenObserver::unrealized()
{
    coordinator_.observe(nullptr);
}

void WindowFullscreenObserver::update(Binding binding)
{
    coordinator_.setBinding(std::move(binding));
    coordinator_.observe(currentWindow());
}

void WindowFullscreenObserver::dismantle()
{
    coordinator_.observe(nullptr);
}

Gtk::Window* WindowFullscreenObserver::currentWindow()
{
    // Until it is realized the widget counts as outside any window, even if it already has a root.
    if (!get_realized())
        return nullptr;
    return dynamic_cast<Gtk::Window*>(get_root());
}

} // namespace plivar
