#pragma once
// A window manager (openbox) on the test's own display, for what a user meets
// only under one: full screen that fills the screen, the keyboard handed from
// window to window. Started by the test and ended with it.

#include "ViewTestSupport.hpp"
#include "XdotoolSupport.hpp"

#include <X11/Xatom.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

namespace plivar::view_test {

class WindowManager {
public:
    // Starts openbox and waits until it manages the screen.
    WindowManager()
    {
        gchar* program = g_find_program_in_path("openbox");
        if (!program) {
            why_ = "openbox is not installed (scripts/setup)";
            return;
        }
        gchar* argv[] = {program, const_cast<gchar*>("--sm-disable"), nullptr};
        GError* error = nullptr;
        const auto flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid_, &error)) {
            why_ = error->message;
            g_error_free(error);
            pid_ = 0;
        }
        g_free(program);
        if (pid_ && !iterateFor([] { return managesScreen(); }, std::chrono::seconds(30)))
            why_ = "openbox never took the screen";
    }

    ~WindowManager()
    {
        if (!pid_)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool available() const { return pid_ && why_.empty(); }
    // Why it is not available.
    const std::string& why() const { return why_; }

    // A window manager has announced itself on the default display's screen.
    static bool managesScreen()
    {
        auto* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display))
            return false;
        Display* xdisplay = gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(display));
        const Atom check = XInternAtom(xdisplay, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &items, &after, &data);
        const bool found = status == Success && type == XA_WINDOW && items == 1;
        if (data)
            XFree(data);
        return found;
    }

private:
    GPid pid_ = 0;
    std::string why_;
};

} // namespace plivar::view_test
