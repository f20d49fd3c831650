#pragma once
// A window manager (openbox) on the test's own display, for what a user meets
// only under one: full screen that fills the screen, the keyboard handed from
// window to window, a maximized window. Started by the test and ended with it.

#include "ViewTestSupport.hpp"

#include "Fakes/RunProgram.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gdk/x11/gdkx.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace plivar::view_test {

// The part of the screen a window manager gives its windows, from the top
// left corner: a maximized window fills it, as it fills a screen that size.
struct WorkArea {
    int width = 0;
    int height = 0;
};

class WindowManager {
public:
    // Starts openbox and waits until it has finished starting. Openbox
    // announces itself on the screen before it has taken in the windows
    // already there, and a window mapped in between is never managed: it
    // stays unmapped at 1x1. So a window shown before openbox starts is
    // watched until openbox lists it as one of its clients. With `area`,
    // openbox keeps its windows within it (margins along the right and the
    // bottom of the screen).
    explicit WindowManager(std::optional<WorkArea> area = std::nullopt)
    {
        Gtk::Window probe;
        probe.set_default_size(8, 8);
        if (!presentAndSettle(probe)) {
            why_ = "a window to watch openbox start with did not show";
            return;
        }
        const auto probeId = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(probe.gobj())));
        gchar* program = g_find_program_in_path("openbox");
        if (!program) {
            why_ = "openbox is not installed (scripts/setup)";
            return;
        }
        std::vector<gchar*> argv {program, const_cast<gchar*>("--sm-disable")};
        std::string config;
        if (area) {
            config = configWithin(*area);
            if (config.empty()) {
                g_free(program);
                return;
            }
            argv.insert(argv.end(), {const_cast<gchar*>("--config-file"), config.data()});
        }
        argv.push_back(nullptr);
        GError* error = nullptr;
        const auto flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid_, &error)) {
            why_ = error->message;
            g_error_free(error);
            pid_ = 0;
        }
        g_free(program);
        if (pid_ && !iterateFor([&] { return managesScreen() && listsClient(probeId); }, std::chrono::seconds(30)))
            why_ = "openbox never took the screen";
        probe.hide();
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

    // A window manager has announced itself on the screen.
    static bool managesScreen()
    {
        return rootProperty("_NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    }

private:
    // Openbox's own configuration with margins that leave `area` of the
    // screen to the windows, written to a file of this manager's; empty (and
    // why_ said) when it cannot be made.
    std::string configWithin(const WorkArea& area)
    {
        const auto stock = readTextFileIfPresent("/etc/xdg/openbox/rc.xml");
        const auto start = stock ? stock->find("<margins>") : std::string::npos;
        const auto end = stock ? stock->find("</margins>", start) : std::string::npos;
        if (start == std::string::npos || end == std::string::npos) {
            why_ = "openbox's configuration (/etc/xdg/openbox/rc.xml) has no margins to set";
            return {};
        }
        const auto screen = screenSize();
        if (!screen || screen->width < area.width || screen->height < area.height) {
            why_ = "the screen is smaller than the window manager's area";
            return {};
        }
        const std::string margins = "<margins><top>0</top><bottom>" + std::to_string(screen->height - area.height)
            + "</bottom><left>0</left><right>" + std::to_string(screen->width - area.width) + "</right></margins>";
        configFolder_.emplace("plivar-openbox-XXXXXX");
        const auto path = configFolder_->filePath("rc.xml");
        writeFileAtomically(path, stock->substr(0, start) + margins + stock->substr(end + std::string("</margins>").size()));
        return path;
    }

    static std::optional<WorkArea> screenSize()
    {
        auto* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display))
            return std::nullopt;
        auto* screen = gdk_x11_display_get_xscreen(display);
        return WorkArea {WidthOfScreen(screen), HeightOfScreen(screen)};
    }

    // What xprop says of the root window's `property`; nothing when it cannot be asked.
    static std::string rootProperty(const std::string& property)
    {
        std::string why;
        std::string output;
        return testing_support::runProgram({"xprop", "-root", property}, why, &output) ? output : std::string();
    }

    // The root window's client list names `window`.
    static bool listsClient(unsigned long window)
    {
        // "_NET_CLIENT_LIST(WINDOW): window id # 0x20012a, 0x40000c": whole ids only.
        std::string list = rootProperty("_NET_CLIENT_LIST");
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream words(list);
        for (std::string word; words >> word;) {
            if (word.rfind("0x", 0) == 0 && std::strtoul(word.c_str(), nullptr, 16) == window)
                return true;
        }
        return false;
    }

    GPid pid_ = 0;
    std::string why_;
    std::optional<TempDirectory> configFolder_;
};

} // namespace plivar::view_test
