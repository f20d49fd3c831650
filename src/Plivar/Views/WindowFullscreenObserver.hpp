#pragma once
// An invisible, zero-size widget that keeps a Boolean binding equal to
// whether the window containing it is in full screen. The main window puts
// it in its content and binds it to `WindowUIStore::isFullScreenWindow`.
//
// The observer watches at most one window: the one it is realised in. Moving
// into another window drops the old window's notifications before the new
// window's are connected; leaving a window (or `dismantle`) observes no
// window and writes false. Entering a window that is already in full screen
// writes true at once. The binding is written only when its value differs.
// `update` (called by the owner whenever it redraws) takes a new binding and
// re-checks the current window; repeated updates in the same window neither
// add nor drop connections. Destroying the observer writes nothing: the
// binding's owner may already be gone by then.

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include <functional>

namespace plivar {

class WindowFullscreenObserver : public Gtk::Widget {
public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    // Follows one window at a time and writes the binding.
    class Coordinator : public sigc::trackable {
    public:
        explicit Coordinator(Binding binding);
        ~Coordinator();
        Coordinator(const Coordinator&) = delete;
        Coordinator& operator=(const Coordinator&) = delete;

        void setBinding(Binding binding) { isFullScreen_ = std::move(binding); }
        // Same window (none and none included): only re-reads its state.
        // Otherwise drops the old window, adopts `window`, writes its state
        // and connects to its full-screen changes.
        void observe(Gtk::Window* window);
        void updateState(Gtk::Window* window);

        Gtk::Window* observedWindow() const { return observedWindow_; }
        // How many times a window's notifications were connected (for tests).
        int registrationCount() const { return registrations_; }

    private:
        void windowFullscreenStateChanged();
        void windowDestroyed();
        void disconnectWindow();

        Binding isFullScreen_;
        Gtk::Window* observedWindow_ = nullptr;
        sigc::connection fullscreenChanged_;
        sigc::connection windowDestroyed_;
        int registrations_ = 0;
    };

    explicit WindowFullscreenObserver(Binding binding);
    ~WindowFullscreenObserver() override;

    void update(Binding binding);
    // Observes no window (and so writes false).
    void dismantle();

    Coordinator& coordinator() { return coordinator_; }

private:
    Gtk::Window* currentWindow();

    void realized();
    void unrealized();

    Coordinator coordinator_;
    // Cut in the destructor: GTK unrealizes the widget after this part of it is gone.
    sigc::connection realized_;
    sigc::connection unrealized_;
};

} // namespace plivar
