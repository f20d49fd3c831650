// The browser side of the launch bench's reference: what a user without the
// editor waits for after starting `next dev` is a browser showing the page
// with its client code run. This opens one address in a WebKit view (the
// same WebKitGTK the application uses, in a window on the display given,
// e.g. Xvfb's), retries while the server does not answer yet, and
// prints the wall-clock time (ms since the epoch) at which the page was
// ready: its `load` event fired and React's root had committed.
//
// React's commit is read from Next.js's app router, which marks the history
// entry it writes in its first commit with `__NA`; pages without the app
// router count as committed with their `load` event.
//
// Usage: page-load-probe URL [timeout-seconds]   (needs a display)
// Output: "ready <epoch-ms> attempts <n>", or "timeout" and exit status 1.
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Installed at the start of every document, before the page's own scripts.
constexpr const char* kMarkerScript = R"JS(
(function () {
  var committed = false;
  var loaded = false;
  var sent = false;
  function report() {
    if (sent || !loaded) return;
    var appRouter = window.next && window.next.appDir === true;
    if (appRouter && !committed) return;
    sent = true;
    window.webkit.messageHandlers.probe.postMessage('ready');
  }
  ['pushState', 'replaceState'].forEach(function (name) {
    var original = window.history[name];
    window.history[name] = function (state) {
      var result = original.apply(this, arguments);
      if (state && state.__NA === true) {
        committed = true;
        report();
      }
      return result;
    };
  });
  window.addEventListener('load', function () {
    loaded = true;
    report();
    // A page whose router appears only after `load` is asked again briefly.
    var tries = 0;
    var timer = setInterval(function () {
      report();
      if (sent || ++tries > 400) clearInterval(timer);
    }, 25);
  });
})();
)JS";

struct Probe {
    std::string url;
    GMainLoop* loop = nullptr;
    WebKitWebView* view = nullptr;
    int attempts = 0;
    bool ready = false;
};

long long epochMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void load(Probe& probe)
{
    ++probe.attempts;
    webkit_web_view_load_uri(probe.view, probe.url.c_str());
}

gboolean retry(gpointer data)
{
    load(*static_cast<Probe*>(data));
    return G_SOURCE_REMOVE;
}

// The server is not listening yet: ask again shortly, as a user reloading would.
gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data)
{
    auto& probe = *static_cast<Probe*>(data);
    if (!probe.ready && !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        g_timeout_add(25, retry, &probe);
    return TRUE;
}

void onMessage(WebKitUserContentManager*, JSCValue*, gpointer data)
{
    auto& probe = *static_cast<Probe*>(data);
    if (probe.ready)
        return;
    probe.ready = true;
    std::printf("ready %lld attempts %d\n", epochMilliseconds(), probe.attempts);
    std::fflush(stdout);
    g_main_loop_quit(probe.loop);
}

gboolean onTimeout(gpointer data)
{
    auto& probe = *static_cast<Probe*>(data);
    std::printf("timeout\n");
    std::fflush(stdout);
    g_main_loop_quit(probe.loop);
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [timeout-seconds]\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "page-load-probe: no display\n");
        return 2;
    }
    Probe probe;
    probe.url = argv[1];
    const unsigned timeoutSeconds = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 300;
    probe.loop = g_main_loop_new(nullptr, FALSE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(kMarkerScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(onMessage), &probe);
    webkit_user_content_manager_register_script_message_handler(content, "probe", nullptr);

    // A fresh ephemeral session, as a cold browser tab: nothing cached.
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    probe.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                              "network-session", session, nullptr));
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(probe.view));
    // Presented like a browser window: WebKit throttles pages it thinks hidden.
    gtk_window_present(GTK_WINDOW(window));

    g_signal_connect(probe.view, "load-failed", G_CALLBACK(onLoadFailed), &probe);
    g_timeout_add_seconds(timeoutSeconds, onTimeout, &probe);
    load(probe);
    g_main_loop_run(probe.loop);

    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(session);
    g_object_unref(content);
    g_main_loop_unref(probe.loop);
    return probe.ready ? 0 : 1;
}
