// A page in a web view gets the desktop's colour scheme, as the user's
// browser shows it, and follows the desktop when it changes, while the window
// around it keeps its dark style. The desktop here is a settings portal on a
// private session bus, set up as the application starts.
#include "Plivar/Platform/WebViewTestSupport.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace plivar {
namespace {

using nlohmann::json;

constexpr const char* portalInterface = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// The desktop's settings portal: answers for org.freedesktop.appearance
// color-scheme (0 no preference, 1 dark, 2 light) and says when it changes.
// It answers from a thread of its own, as libadwaita asks the portal
// synchronously from the main thread while it starts.
class FakeSettingsPortal {
public:
    explicit FakeSettingsPortal(std::uint32_t scheme)
        : scheme_(scheme)
    {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Sets DBUS_SESSION_BUS_ADDRESS for this process, before anything asks
        // for the session bus; it also unsets DISPLAY, which the window needs.
        const std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        g_test_dbus_up(bus_);
        if (!display.empty())
            g_setenv("DISPLAY", display.c_str(), TRUE);

        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> serving;
        thread_ = std::thread([this, &serving] {
            g_main_context_push_thread_default(context_);
            serve();
            serving.set_value();
            g_main_loop_run(loop_);
            g_dbus_connection_unregister_object(connection_, registration_);
            g_object_unref(connection_);
            g_main_context_pop_thread_default(context_);
        });
        serving.get_future().wait();
    }

    ~FakeSettingsPortal()
    {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        // Only stopped, never taken down or released: either waits for this
        // process's session bus connection to go, which libadwaita and the
        // application hold for the whole run.
        g_test_dbus_stop(bus_);
    }

    // A real portal signals a change only.
    void set(std::uint32_t scheme)
    {
        if (scheme == scheme_.exchange(scheme))
            return;
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), nullptr);
    }

private:
    // On the portal's thread: connects, exports the settings and takes the portal's name.
    void serve()
    {
        connection_ = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(portalInterface, nullptr);
        static const GDBusInterfaceVTable vtable {onMethodCall, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
            node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }

    static void onMethodCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        const char* space = nullptr;
        const char* key = nullptr;
        g_variant_get(parameters, "(&s&s)", &space, &key);
        if (std::string(space) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
            return;
        }
        // Portals answer with the value wrapped in one variant more than the signature says.
        const std::uint32_t scheme = static_cast<FakeSettingsPortal*>(data)->scheme_;
        g_dbus_method_invocation_return_value(invocation,
            g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
    }

    GTestDBus* bus_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    std::atomic<std::uint32_t> scheme_;
};

// A card styled as Tailwind's `bg-white dark:bg-black` compiles.
constexpr const char* kPage = R"(<!doctype html>
<html><head><style>
  .card { background-color: #fff; }
  @media (prefers-color-scheme: dark) { .card { background-color: #000; } }
</style></head>
<body><div class="card">Card</div></body></html>)";

class PageColorSchemeGuiTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The desktop asks for light when the application starts.
        portal = new FakeSettingsPortal(2);
        // The private bus has no accessibility bus to offer; GTK need not ask it for one.
        g_setenv("GTK_A11Y", "none", TRUE);
        ASSERT_TRUE(view_test::initDarkGtk()) << "no display; run under scripts/with-xvfb";
    }

    static void TearDownTestSuite()
    {
        delete portal;
        portal = nullptr;
    }

    void TearDown() override
    {
        evaluator.reset();
        if (window)
            gtk_window_destroy(window);
        runPendingEvents();
    }

    CanvasScriptValue evaluate(const std::string& script) { return runUntilComplete(evaluator->evaluateJavaScript(script)); }

    static FakeSettingsPortal* portal;
    GtkWindow* window = nullptr;
    std::shared_ptr<WebKitScriptEvaluator> evaluator;
};

FakeSettingsPortal* PageColorSchemeGuiTests::portal = nullptr;

TEST_F(PageColorSchemeGuiTests, ThePageFollowsTheDesktopWhileTheWindowStaysDark)
{
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* label = gtk_label_new("Chrome");
    auto* webView = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_widget_set_vexpand(GTK_WIDGET(webView), TRUE);
    gtk_box_append(GTK_BOX(box), label);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(webView));
    gtk_window_set_child(window, box);
    gtk_window_present(window);
    evaluator = std::make_shared<WebKitScriptEvaluator>(webView);
    ASSERT_TRUE(webview_test::loadHtmlAndWait(webView, kPage, "http://localhost:3000/"));

    const std::string pageScheme = "matchMedia('(prefers-color-scheme: dark)').matches";
    const struct {
        const char* desktop;
        std::uint32_t portalValue;
        bool dark;
        const char* cardColor;
    } cases[] = {
        // As read when the application started; the rest arrive as changes.
        {"light", 2, false, "rgb(255, 255, 255)"},
        {"dark", 1, true, "rgb(0, 0, 0)"},
        {"without a preference", 0, false, "rgb(255, 255, 255)"},
        {"dark again", 1, true, "rgb(0, 0, 0)"},
        {"light again", 2, false, "rgb(255, 255, 255)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string("desktop ") + row.desktop);
        portal->set(row.portalValue);
        // A hang guard: the portal answers, and WebKit passes the change on, asynchronously.
        EXPECT_TRUE(view_test::iterateFor([&] { return evaluate(pageScheme) == json(row.dark); }, std::chrono::seconds(60)))
            << "the page's prefers-color-scheme stayed " << (row.dark ? "light" : "dark");
        EXPECT_EQ(evaluate("getComputedStyle(document.querySelector('.card')).backgroundColor"), json(row.cardColor));

        // The window's own text stays light on its dark style.
        GdkRGBA color {};
        gtk_style_context_get_color(gtk_widget_get_style_context(label), &color);
        EXPECT_GT(color.red + color.green + color.blue, 2.4) << "the window's text is no longer light";
    }
}

} // namespace
} // namespace plivar
