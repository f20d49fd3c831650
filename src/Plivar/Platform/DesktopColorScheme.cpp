/*
 * Settles whether the desktop asks for a dark look and keeps the answer in prefersDark_. The
 * constructor answers at once from the sources it can read directly, then starts an asynchronous
 * chain: session bus, portal subscription, one Read call. Portal values pass through
 * takePortalValue and GSettings changes through onGSettingsChanged, and both end in update(),
 * which applies the order of precedence again. The callbacks hold a plain pointer to the object,
 * so the destructor has to cancel or disconnect what the constructor and onSessionBus set up.
 */
#include "Plivar/Platform/DesktopColorScheme.hpp"

#include <string_view>

namespace plivar {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalSettings = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";
constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
// A portal that does not answer within this leaves the decision to the other sources.
constexpr int portalTimeoutMs = 5000;

// "default" is an answer (not dark), while an unset variable or an unknown word gives nullopt and
// leaves the choice to the live sources.
std::optional<bool> debugOverride()
{
    const char* value = g_getenv("ADW_DEBUG_COLOR_SCHEME");
    if (!value)
        return std::nullopt;
    const std::string_view scheme(value);
    if (scheme == "prefer-dark")
        return true;
    if (scheme == "prefer-light" || scheme == "default")
        return false;
    return std::nullopt;
}

// Portals wrap the value of Read in one variant more than its signature says.
GVariant* unwrapped(GVariant* value)
{
    // The extra reference lets every turn of the loop release what it holds without touching the
    // caller's value; the caller must unref the result. A Read value of variant(uint32 1) takes
    // one turn, a plain uint32 1 from the signal takes none.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    return inner;
}

} // namespace

DesktopColorScheme::DesktopColorScheme()
    : fixed_(debugOverride())
{
    if (!fixed_) {
        if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
            // g_settings_new aborts the program when the schema is not installed, and so does
            // reading a key it lacks, hence both lookups first.
            if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, interfaceSchema, TRUE)) {
                if (g_settings_schema_has_key(schema, colorSchemeKey)) {
                    interfaceSettings_ = g_settings_new(interfaceSchema);
                    g_signal_connect(interfaceSettings_, "changed::color-scheme", G_CALLBACK(onGSettingsChanged), this);
                }
                g_settings_schema_unref(schema);
            }
        }
        cancellable_ = g_cancellable_new();
        g_bus_get(G_BUS_TYPE_SESSION, cancellable_, onSessionBus, this);
    }
    // This must come after the signal is connected: GSettings reports changes of a key only once
    // it has been read with a handler in place, and fallbackPrefersDark() does that reading.
    prefersDark_ = fixed_ ? *fixed_ : fallbackPrefersDark();
}

DesktopColorScheme::~DesktopColorScheme()
{
    // A pending bus request or Read call still runs its callback after this, but with an error,
    // and the callback then returns before using the destroyed object.
    if (cancellable_) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (bus_) {
        if (portalSubscription_)
            g_dbus_connection_signal_unsubscribe(bus_, portalSubscription_);
        g_object_unref(bus_);
    }
    if (interfaceSettings_) {
        g_signal_handlers_disconnect_by_data(interfaceSettings_, this);
        g_object_unref(interfaceSettings_);
    }
}

bool DesktopColorScheme::prefersDark() const
{
    return prefersDark_;
}

bool DesktopColorScheme::fallbackPrefersDark() const
{
    if (interfaceSettings_) {
        gchar* scheme = g_settings_get_string(interfaceSettings_, colorSchemeKey);
        const bool dark = std::string_view(scheme) == "prefer-dark";
        g_free(scheme);
        // Any other scheme does not end the search; GTK_THEME can still ask for dark, as
        // "Adwaita:dark" does.
        if (dark)
            return true;
    }
    const char* theme = g_getenv("GTK_THEME");
    return theme && g_str_has_suffix(theme, ":dark");
}

void DesktopColorScheme::update()
{
    // Once the portal has answered, its value outranks the fallback even when it is false.
    const bool dark = fixed_ ? *fixed_ : portal_ ? *portal_ : fallbackPrefersDark();
    if (dark == prefersDark_)
        return;
    // Stored before the signal goes out, so a handler that calls prefersDark() reads the new
    // value.
    prefersDark_ = dark;
    changed.emit();
}

void DesktopColorScheme::takePortalValue(GVariant* value)
{
    GVariant* inner = unwrapped(value);
    // A value of another type leaves portal_ as it was.
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
        portal_ = g_variant_get_uint32(inner) == 1;
    g_variant_unref(inner);
    update();
}

void DesktopColorScheme::onSessionBus(GObject*, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        // No session bus (cancelled with us, or none in this session): the other sources decide.
        g_error_free(error);
        return;
    }
    // Cast only after the error check, because a cancelled request may arrive when the object is
    // already gone.
    auto* self = static_cast<DesktopColorScheme*>(data);
    self->bus_ = bus;
    // Subscribed before the first read, so a change between the two is not lost.
    self->portalSubscription_ = g_dbus_connection_signal_subscribe(bus, portalName, portalSettings, "SettingChanged",
        portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE, onPortalSettingChanged, self, nullptr);
    g_dbus_connection_call(bus, portalName, portalPath, portalSettings, "Read",
        g_variant_new("(ss)", appearanceNamespace, colorSchemeKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        portalTimeoutMs, self->cancellable_, onPortalRead, self);
}

void DesktopColorScheme::onPortalRead(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // No portal, or one without the appearance settings: the other sources decide.
        g_error_free(error);
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    static_cast<DesktopColorScheme*>(data)->takePortalValue(value);
    g_variant_unref(value);
    g_variant_unref(reply);
}

void DesktopColorScheme::onPortalSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                                GVariant* parameters, gpointer data)
{
    // g_variant_get needs a format that fits the value, so the type is checked first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    const char* space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The two strings are borrowed from `parameters`; only `value` is a new reference to release.
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (std::string_view(space) == appearanceNamespace && std::string_view(key) == colorSchemeKey)
        static_cast<DesktopColorScheme*>(data)->takePortalValue(value);
    g_variant_unref(value);
}

void DesktopColorScheme::onGSettingsChanged(GSettings*, const char*, gpointer data)
{
    // The signal brings no value, so update() reads the key again through the fallback.
    static_cast<DesktopColorScheme*>(data)->update();
}

} // namespace plivar
