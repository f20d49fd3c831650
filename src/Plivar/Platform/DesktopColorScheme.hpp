#pragma once
// Whether the desktop asks applications for a dark look, as the user's
// browser reads it, and when that changes.
//
// The answer comes from the first of:
//   - ADW_DEBUG_COLOR_SCHEME ("prefer-dark", "prefer-light", "default"):
//     libadwaita's own stand-in for the system's scheme, fixed for the run;
//   - the settings portal (org.freedesktop.appearance color-scheme on the
//     session bus), followed through its SettingChanged signal;
//   - GNOME's org.gnome.desktop.interface color-scheme, when its schema is
//     installed, followed through GSettings;
//   - a GTK_THEME naming a ":dark" variant.
// The portal is asked asynchronously: until it answers (or when there is
// none) the later sources decide. `changed` is emitted only when
// prefersDark() turns.

#include <gio/gio.h>
#include <sigc++/signal.h>

#include <optional>

namespace plivar {

class DesktopColorScheme {
public:
    DesktopColorScheme();
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    bool prefersDark() const;

    sigc::signal<void()> changed;

private:
    static void onSessionBus(GObject* source, GAsyncResult* result, gpointer self);
    static void onPortalRead(GObject* source, GAsyncResult* result, gpointer self);
    static void onPortalSettingChanged(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                       const char* signal, GVariant* parameters, gpointer self);
    static void onGSettingsChanged(GSettings*, const char* key, gpointer self);

    // The portal's color-scheme value: 1 asks for dark, 2 for light, 0 says nothing.
    void takePortalValue(GVariant* value);
    bool fallbackPrefersDark() const;
    void update();

    std::optional<bool> fixed_;
    std::optional<bool> portal_;
    GSettings* interfaceSettings_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    guint portalSubscription_ = 0;
    bool prefersDark_ = false;
};

} // namespace plivar
