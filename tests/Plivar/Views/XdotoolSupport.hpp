#pragma once
// Real pointer and key input for GUI tests: xdotool's XTEST events reach GTK
// as a user's would. Kept apart from ViewTestSupport.hpp so the X11 headers
// (and their macros) reach only the tests that send input.

#include "Fakes/RunProgram.hpp"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plivar::view_test {

// The command line that runs xdotool with `commands` (already split), every
// "XID" among them made the X window id of `native`'s surface (a window or a
// popover).
inline std::vector<std::string> xdotoolCommandLine(Gtk::Native& native, std::vector<std::string> commands)
{
    GdkSurface* surface = gtk_native_get_surface(native.gobj());
    EXPECT_TRUE(GDK_IS_X11_SURFACE(surface)) << "xdotool reaches X11 windows only";
    const std::string xid = GDK_IS_X11_SURFACE(surface) ? std::to_string(gdk_x11_surface_get_xid(surface)) : "";
    std::vector<std::string> args {"xdotool"};
    for (auto& command : commands)
        args.push_back(command == "XID" ? xid : std::move(command));
    return args;
}

// Runs xdotool with `commands`; every "XID" among them becomes the X window
// id of `native`'s surface.
inline void xdotool(Gtk::Native& native, std::vector<std::string> commands)
{
    std::string why;
    ASSERT_TRUE(testing_support::runProgram(xdotoolCommandLine(native, std::move(commands)), why)) << why;
}

// Runs xdotool with `commands` while the application goes on handling its
// events, as it does for a person's hand: the pointer's presses, moves and
// pauses reach the window when xdotool sends them, not in one batch after.
// Every "XID" among the commands becomes the window's X id; `eachTurn` runs
// after every turn of the main loop meanwhile.
inline void xdotoolWhileRunning(Gtk::Native& native, std::vector<std::string> commands,
                                const std::function<void()>& eachTurn = {})
{
    std::string why;
    ASSERT_TRUE(testing_support::runProgramWhileLoopTurns(xdotoolCommandLine(native, std::move(commands)), why,
                                                          eachTurn))
        << why;
}

// The xdotool arguments that move the pointer to (`x`, `y`) of `widget`
// (shown), to be sent to the surface that shows it: for chains of moves
// that must reach the window back to back.
inline std::vector<std::string> mousemoveTo(Gtk::Widget& widget, double x, double y)
{
    auto* native = widget.get_native();
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(native->gobj(), &surfaceX, &surfaceY);
    double left = 0, top = 0;
    widget.translate_coordinates(dynamic_cast<Gtk::Widget&>(*native), 0, 0, left, top);
    return {"mousemove", "--window", "XID", std::to_string(std::lround(left + surfaceX + x)),
            std::to_string(std::lround(top + surfaceY + y))};
}

// Moves the pointer over `widget`, `fractionX` of its width from its left
// and `y` below its top, on the surface that shows it.
inline void pointerTo(Gtk::Widget& widget, double fractionX, double y)
{
    auto* native = widget.get_native();
    ASSERT_NE(native, nullptr) << "the widget is not shown";
    xdotool(*native, mousemoveTo(widget, fractionX * widget.get_width(), y));
}

// Where `widget` shows in `window`'s coordinates, whether the window or a
// popover over it (a popup surface placed against the window's) shows it;
// empty when it is not shown there.
inline std::optional<Gdk::Rectangle> boundsInWindow(Gtk::Widget& widget, Gtk::Window& window)
{
    auto* native = widget.get_native();
    if (!native || !widget.get_mapped() || !window.get_mapped())
        return std::nullopt;
    double left = 0, top = 0;
    widget.translate_coordinates(dynamic_cast<Gtk::Widget&>(*native), 0, 0, left, top);
    // Into surface coordinates, then through the popups up to the window's surface.
    double x = 0, y = 0;
    gtk_native_get_surface_transform(native->gobj(), &x, &y);
    left += x;
    top += y;
    GdkSurface* surface = gtk_native_get_surface(native->gobj());
    GdkSurface* windowSurface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    while (surface && surface != windowSurface && GDK_IS_POPUP(surface)) {
        left += gdk_popup_get_position_x(GDK_POPUP(surface));
        top += gdk_popup_get_position_y(GDK_POPUP(surface));
        surface = gdk_popup_get_parent(GDK_POPUP(surface));
    }
    if (surface != windowSurface)
        return std::nullopt;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &x, &y);
    return Gdk::Rectangle(static_cast<int>(std::lround(left - x)), static_cast<int>(std::lround(top - y)),
                          widget.get_width(), widget.get_height());
}

// Whether `widget` shows whole within `window`'s bounds.
inline ::testing::AssertionResult showsWithin(Gtk::Widget& widget, Gtk::Window& window)
{
    const auto shown = boundsInWindow(widget, window);
    if (!shown)
        return ::testing::AssertionFailure() << "not shown over the window";
    if (shown->get_x() >= 0 && shown->get_y() >= 0 && shown->get_x() + shown->get_width() <= window.get_width()
        && shown->get_y() + shown->get_height() <= window.get_height())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown at " << shown->get_x() << "," << shown->get_y() << " "
                                         << shown->get_width() << "x" << shown->get_height() << " in a "
                                         << window.get_width() << "x" << window.get_height() << " window";
}

// A user's click of `button` in the middle of `widget`.
inline void clickOn(Gtk::Widget& widget, int button = 1)
{
    pointerTo(widget, 0.5, widget.get_height() / 2.0);
    auto* native = widget.get_native();
    ASSERT_NE(native, nullptr);
    xdotool(*native, {"click", std::to_string(button)});
}

} // namespace plivar::view_test
