// The full-screen observer in real windows on a private X display. Without a
// window manager a window can only start in full screen (GDK then reports it
// at once) and cannot leave it, so the windows here are made full screen
// before they are shown.
#include "Plivar/Views/WindowFullscreenObserver.hpp"

#include "ViewTestSupport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace plivar {
namespace {

using namespace view_test;

class WindowFullscreenObserverGuiTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initDarkGtk()) << "no display; run under scripts/with-xvfb"; }

    void TearDown() override
    {
        for (auto* window : windows)
            gtk_window_destroy(window->gobj());
        iterateUntil([] { return !g_main_context_pending(nullptr); });
    }

    WindowFullscreenObserver::Binding binding()
    {
        return { [this] { return flag; },
                 [this](bool value) {
                     flag = value;
                     ++writes;
                 } };
    }

    Gtk::Window& makeWindow(bool fullScreen)
    {
        auto* window = new Gtk::Window();
        window->set_default_size(320, 200);
        if (fullScreen)
            window->fullscreen();
        windows.push_back(window);
        return *window;
    }

    // Puts `observer` into `window` and shows it.
    // The window's handlers of "notify": each found is blocked so the next
    // search finds another, then all are unblocked again.
    static std::size_t notifyHandlers(Gtk::Window& window)
    {
        const guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
        const auto mask = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
        std::vector<gulong> found;
        while (const gulong id = g_signal_handler_find(window.gobj(), mask, notify, 0, nullptr, nullptr, nullptr)) {
            g_signal_handler_block(window.gobj(), id);
            found.push_back(id);
        }
        for (const gulong id : found)
            g_signal_handler_unblock(window.gobj(), id);
        return found.size();
    }

    void showIn(Gtk::Window& window, Gtk::Widget& observer)
    {
        auto* box = Gtk::make_managed<Gtk::Box>();
        box->append(observer);
        window.set_child(*box);
        ASSERT_TRUE(presentAndSettle(window));
    }

    bool flag = false;
    int writes = 0;
    std::vector<Gtk::Window*> windows;
};

TEST_F(WindowFullscreenObserverGuiTest, OutsideAWindowTheFlagIsFalseAndNothingIsObserved)
{
    flag = true;
    WindowFullscreenObserver observer(binding());
    EXPECT_TRUE(flag) << "building it writes nothing";
    observer.update(binding());
    EXPECT_FALSE(flag);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(observer.coordinator().observedWindow(), nullptr);
    EXPECT_EQ(observer.coordinator().registrationCount(), 0);
    // Written only when it differs.
    observer.update(binding());
    EXPECT_EQ(writes, 1);
}

TEST_F(WindowFullscreenObserverGuiTest, EnteringAFullScreenWindowSetsTheFlagAtOnce)
{
    Gtk::Window& window = makeWindow(true);
    auto* observer = Gtk::make_managed<WindowFullscreenObserver>(binding());
    showIn(window, *observer);
    ASSERT_TRUE(window.is_fullscreen());
    EXPECT_TRUE(flag);
    EXPECT_EQ(observer->coordinator().observedWindow(), &window);
    EXPECT_EQ(observer->get_width(), 0);

    // Updates in the same window neither add nor drop connections.
    for (int i = 0; i < 3; ++i)
        observer->update(binding());
    EXPECT_EQ(observer->coordinator().registrationCount(), 1);
    EXPECT_EQ(writes, 1);

    // Dismantling in full screen leaves the flag false.
    observer->dismantle();
    EXPECT_FALSE(flag);
    EXPECT_EQ(observer->coordinator().observedWindow(), nullptr);
}

TEST_F(WindowFullscreenObserverGuiTest, MovingToAnotherWindowFollowsTheNewOne)
{
    Gtk::Window& fullScreen = makeWindow(true);
    Gtk::Window& windowed = makeWindow(false);
    auto* observer = Gtk::make_managed<WindowFullscreenObserver>(binding());
    showIn(fullScreen, *observer);
    ASSERT_TRUE(flag);
    const std::size_t handlersWhileObserved = notifyHandlers(fullScreen);

    // Out of the first window (it is unrealized there) and into the second.
    observer->reference();
    static_cast<Gtk::Box*>(observer->get_parent())->remove(*observer);
    EXPECT_FALSE(flag);
    EXPECT_EQ(observer->coordinator().observedWindow(), nullptr);
    showIn(windowed, *observer);
    EXPECT_EQ(observer->coordinator().observedWindow(), &windowed);
    EXPECT_EQ(observer->coordinator().registrationCount(), 2);
    EXPECT_FALSE(flag);
    observer->unreference();

    // The first window keeps no connection to the observer, so its changes
    // no longer reach the flag.
    EXPECT_EQ(notifyHandlers(fullScreen), handlersWhileObserved - 1);
    const int writesBefore = writes;
    g_object_notify(G_OBJECT(fullScreen.gobj()), "fullscreened");
    EXPECT_FALSE(flag);
    EXPECT_EQ(writes, writesBefore);
}

TEST_F(WindowFullscreenObserverGuiTest, DestroyingTheObserverWritesNothing)
{
    Gtk::Window& window = makeWindow(true);
    auto* observer = new WindowFullscreenObserver(binding());
    auto* box = Gtk::make_managed<Gtk::Box>();
    box->append(*observer);
    window.set_child(*box);
    ASSERT_TRUE(presentAndSettle(window));
    ASSERT_TRUE(flag);
    const int writesBefore = writes;
    delete observer;
    EXPECT_EQ(writes, writesBefore);
}

} // namespace
} // namespace plivar
