// The windowed backdrop: its settings become style classes on the same
// widget, in place, while it is shown.
#include "Plivar/Views/VisualEffectBackground.hpp"

#include "Support/Async.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

namespace plivar {
namespace {

TEST(VisualEffectBackgroundGui, SettingsRestyleTheShownWidgetInPlace)
{
    ASSERT_TRUE(gtk_init_check()) << "no display; run under scripts/with-xvfb";
    Gtk::init_gtkmm_internals();

    auto* window = new Gtk::Window();
    window->set_default_size(200, 120);
    VisualEffectBackground background;
    window->set_child(background);
    window->present();
    // Mapping and size allocation happen as the main loop turns, after present() has returned, so
    // the checks wait for both.
    runUntil([&] { return background.get_mapped() && background.get_width() > 0; });

    // No settings have been applied yet, so these classes come from the default-constructed
    // background.
    for (const char* name : {"background", "visual-effect", "material-under-window", "blending-behind-window",
                             "state-active", "emphasized"})
        EXPECT_TRUE(background.has_css_class(name)) << name;
    EXPECT_FALSE(background.get_can_target());
    EXPECT_FALSE(background.get_can_focus());

    // Three fields differ from the defaults: blendingMode and state each swap one class for
    // another, while clearing emphasized only removes one.
    VisualEffectBackground::Settings changed;
    changed.blendingMode = VisualEffectBackground::BlendingMode::withinWindow;
    changed.state = VisualEffectBackground::State::followsWindowActiveState;
    changed.emphasized = false;
    background.setSettings(changed);

    // No main loop turn separates setSettings from these checks, so the classes must change within
    // the call itself.
    EXPECT_EQ(background.settings(), changed);
    EXPECT_TRUE(background.get_mapped());
    EXPECT_TRUE(background.has_css_class("blending-within-window"));
    EXPECT_TRUE(background.has_css_class("state-follows-window"));
    // Adding the new classes is not enough: a stale one left beside its replacement would keep
    // matching its style rules.
    EXPECT_FALSE(background.has_css_class("blending-behind-window"));
    EXPECT_FALSE(background.has_css_class("state-active"));
    EXPECT_FALSE(background.has_css_class("emphasized"));
    EXPECT_TRUE(background.has_css_class("background"));

    // The background is a local that outlives the window, so it is detached before the window is
    // destroyed and deleted.
    window->unset_child();
    window->destroy();
    delete window;
    runPendingEvents();
}

} // namespace
} // namespace plivar
