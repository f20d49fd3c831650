#pragma once
// Real pointer and key input for GUI tests: xdotool's XTEST events reach GTK
// as a user's would. Kept apart from ViewTestSupport.hpp so the X11 headers
// (and their macros) reach only the tests that send input.

#include "Fakes/RunProgram.hpp"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

namespace plivar::view_test {

// Runs xdotool with `commands` (already split); every "XID" among them
// becomes `window`'s X window id.
inline void xdotool(Gtk::Window& window, std::vector<std::string> commands)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    ASSERT_TRUE(GDK_IS_X11_SURFACE(surface));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
    std::vector<std::string> args {"xdotool"};
    for (auto& command : commands)
        args.push_back(command == "XID" ? xid : std::move(command));
    std::string why;
    ASSERT_TRUE(testing_support::runProgram(std::move(args), why)) << why;
}

} // namespace plivar::view_test
