/*
 * Runs a native page load under a deadline. A load stops whatever is in progress, issues the
 * request and arms a one-shot timer; the load-changed handler disarms it at commit or finish, and
 * a timer that fires first stops the view. The view sits behind a GWeakRef, so each use takes a
 * strong reference that has to be dropped again. Scripts go to an evaluator that is held weakly
 * too.
 */
#include "Plivar/Platform/WebKitFullLoadDriver.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace plivar {

WebKitFullLoadDriver::WebKitFullLoadDriver(WebKitWebView* webView, std::weak_ptr<CanvasScriptEvaluating> evaluator)
    : evaluator_(std::move(evaluator))
{
    g_weak_ref_init(&webView_, webView);
    // Only "load-changed": the canvas view handles "load-failed" first and
    // stops its emission. A load that failed leaves the timer armed; it
    // then stops whatever has not committed by the deadline.
    loadChangedHandler_ = g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), this);
}

WebKitFullLoadDriver::~WebKitFullLoadDriver()
{
    cancelTimeout();
    // The handler's data is this raw pointer, so it must be disconnected while the view still
    // exists; a view that is already gone took its handlers with it.
    if (auto* view = strongWebView()) {
        g_signal_handler_disconnect(view, loadChangedHandler_);
        g_object_unref(view);
    }
    g_weak_ref_clear(&webView_);
}

std::string WebKitFullLoadDriver::webViewID() const
{
    // The identifier is the view's address in hexadecimal; a view that is gone gives "0".
    auto* view = strongWebView();
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(view));
    if (view)
        g_object_unref(view);
    return text;
}

std::optional<std::string> WebKitFullLoadDriver::currentURL() const
{
    auto* view = strongWebView();
    if (!view)
        return std::nullopt;
    std::optional<std::string> url;
    if (const char* uri = webkit_web_view_get_uri(view); uri && *uri)
        url = std::string(uri);
    g_object_unref(view);
    return url;
}

std::optional<CanvasNavigationHandle> WebKitFullLoadDriver::load(const std::string& url, std::chrono::seconds timeout)
{
    auto* view = strongWebView();
    if (!view)
        return std::nullopt;
    webkit_web_view_stop_loading(view);
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    webkit_web_view_load_request(view, request);
    g_object_unref(request);
    g_object_unref(view);
    armTimeout(timeout);
    // No handle is made here, so a started load and a missing view both return nullopt.
    return std::nullopt;
}

void WebKitFullLoadDriver::evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion)
{
    if (auto evaluator = evaluator_.lock()) {
        evaluator->evaluateJavaScript(script, std::move(completion));
        return;
    }
    // Posted instead of called, so the completion does not run inside the caller's own call.
    if (completion)
        postToMainContext([completion] { completion(CanvasScriptResult::failure("The canvas web view is gone")); });
}

WebKitWebView* WebKitFullLoadDriver::strongWebView() const
{
    return static_cast<WebKitWebView*>(g_weak_ref_get(&webView_));
}

void WebKitFullLoadDriver::armTimeout(std::chrono::seconds timeout)
{
    cancelTimeout();
    clock_ = &currentClock();
    clockLifetime_ = clock_->lifetime();
    std::weak_ptr<WebKitFullLoadDriver*> weak = lifetime_;
    timer_ = clock_->schedule(timeout, [weak] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        auto& self = **alive;
        // The id is spent once the timer fires. It is cleared before stopping, so a load signal
        // raised by the stop finds nothing to cancel.
        self.timer_.reset();
        if (auto* view = self.strongWebView()) {
            webkit_web_view_stop_loading(view);
            g_object_unref(view);
        }
    });
}

void WebKitFullLoadDriver::cancelTimeout()
{
    // The clock is a raw pointer; its lifetime token tells whether it may still be called.
    if (timer_ && !clockLifetime_.expired())
        clock_->cancel(*timer_);
    timer_.reset();
}

void WebKitFullLoadDriver::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        static_cast<WebKitFullLoadDriver*>(data)->cancelTimeout();
}

} // namespace plivar
