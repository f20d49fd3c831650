/*
 * Wraps a WebKitGTK web view as the canvas: it starts loads, tells a delegate how they go, and
 * runs the page scripts for one trusted origin. A load or history step reserves a handle, which
 * the load-changed and load-failed signals then claim, so the caller can match later delegate
 * calls to its request. Messages from the page are heard only while the committed document has the
 * trusted origin. Key presses are counted on their way to WebKit so that a page can ask how many
 * it should have received. After dismantle the signals are disconnected and the delegate is gone,
 * while the widget lives on until destruction.
 */
#include "Plivar/Platform/WebKitCanvasWebView.hpp"

#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Canvas/RuntimeScripts.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Platform/WebKitScriptEvaluator.hpp"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

namespace plivar {

namespace {

// The same name is spelled out in the "script-message-received::plivar" signal and in the page
// scripts' handler lookup, so a change here needs the signal changed with it.
constexpr const char* kMessageChannel = "plivar";
// The WebKitCanvasWebView a web view belongs to, on the web view.
constexpr const char* kCanvasKey = "plivar-canvas-web-view";
constexpr const char* kTimedOutDescription = "The request timed out.";

NavigationType navigationType(WebKitNavigationType type)
{
    // There is no default case, so compilers that check enum switches can point out a type added
    // by WebKit; until it is handled it maps to other.
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::formResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationType::other;
}

std::optional<std::string> optionalText(const char* text)
{
    // WebKit may answer with a null pointer or an empty string; callers see both as no value.
    if (!text || !*text)
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> originOf(const std::optional<std::string>& url)
{
    // No URL, one that does not parse and one without an origin all give none, which
    // onScriptMessage treats as not trusted.
    const auto parts = url ? URLComponents::parse(*url) : std::nullopt;
    return parts ? parts->origin() : std::nullopt;
}

bool hasRenderNode()
{
    // Linux lists GPU render nodes here under names such as renderD128. A missing or unreadable
    // directory counts as having no GPU.
    GDir* devices = g_dir_open("/dev/dri", 0, nullptr);
    if (!devices)
        return false;
    bool found = false;
    while (const char* name = g_dir_read_name(devices)) {
        if (g_str_has_prefix(name, "renderD")) {
            found = true;
            break;
        }
    }
    g_dir_close(devices);
    return found;
}

} // namespace

void WebKitCanvasWebView::preferCpuPaintingWithoutAGpu()
{
    // Runs once per process, however many views are built. The variables help only if they are set
    // before GTK and WebKit read them, so a call ahead of opening the display does more than the
    // one in the constructor.
    static std::once_flag once;
    std::call_once(once, [] {
        if (hasRenderNode())
            return;
        // The final FALSE keeps a value that is already in the environment, so a user's own
        // setting wins over these.
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
        g_setenv("GSK_RENDERER", "cairo", FALSE);
        // Cairo alone is not enough: GDK still probes EGL and GLX when it
        // opens the display, which loads the software driver and its LLVM
        // (about a fifth of the application's CPU time up to its window).
        g_setenv("GDK_DEBUG", "gl-disable", FALSE);
    });
}

WebKitCanvasWebView::WebKitCanvasWebView(PlivarScriptMessageHandler::MessageCallback onMessage)
    : messageHandler_([this, onMessage = std::move(onMessage)](const BridgeMessage& message) {
        // Answered right here and not passed on, since only this class knows the count.
        if (message.type == "keyCountRequested") {
            answerKeyCount();
            return;
        }
        // Focus messages are noted for widgetHasPageTextFocus and still reach the callback below,
        // which sees the flag already updated.
        if (message.type == "textFocusEntered" || message.type == "textFocusLeft")
            pageTextFocus_ = message.type == "textFocusEntered";
        onMessage(message);
    })
    , lifetime_(std::make_shared<WebKitCanvasWebView*>(this))
{
    // Has to come before the first WebKit object is created.
    preferCpuPaintingWithoutAGpu();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // Every page the canvas opens is asked of the development server: a page
    // kept from before (a history step back to a page that failed, a response
    // held in a cache) would show what the server no longer answers.
    webkit_settings_set_enable_page_cache(settings, FALSE);

    contentManager_ = webkit_user_content_manager_new();
    // Connect before registering so no message can slip through unheard.
    signalHandlers_.emplace_back(contentManager_,
                                 g_signal_connect(contentManager_, "script-message-received::plivar",
                                                  G_CALLBACK(&WebKitCanvasWebView::onScriptMessage), this));
    webkit_user_content_manager_register_script_message_handler(contentManager_, kMessageChannel, nullptr);

    // The content manager can only be given at construction, which is why the view is made with
    // g_object_new and properties.
    webView_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", contentManager_, nullptr));
    // A new widget has a floating reference. Sinking it makes this object an owner, so the view
    // survives being removed from its parent until the destructor lets go.
    g_object_ref_sink(webView_);
    g_object_unref(settings);
    // The cache model belongs to the web context, so it also applies to other web views that share
    // this context.
    webkit_web_context_set_cache_model(webkit_web_view_get_context(webView_), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Lets widgetHasPageTextFocus get from a bare widget back to this object. The pointer is not
    // owning, so dismantle clears it.
    g_object_set_data(G_OBJECT(webView_), kCanvasKey, this);

    signalHandlers_.emplace_back(webView_, g_signal_connect(webView_, "decide-policy",
                                                            G_CALLBACK(&WebKitCanvasWebView::onDecidePolicy), this));
    signalHandlers_.emplace_back(webView_, g_signal_connect(webView_, "load-changed",
                                                            G_CALLBACK(&WebKitCanvasWebView::onLoadChanged), this));
    signalHandlers_.emplace_back(webView_, g_signal_connect(webView_, "load-failed",
                                                            G_CALLBACK(&WebKitCanvasWebView::onLoadFailed), this));

    // The canvas is a design surface, not a browser: the engine's menu would
    // offer Back, Forward and Reload behind the application's navigation,
    // and page items (Open Link, Inspect Element) nothing here asks for.
    g_signal_connect(webView_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) -> gboolean {
                         // Returning TRUE suppresses the menu. This handler uses no object data
                         // and is left out of signalHandlers_, so it stays in force after
                         // dismantle.
                         return TRUE;
                     }),
                     nullptr);

    // Capture phase on the web view itself: after every control of the
    // window had its chance to take the key, before WebKit sends it on.
    GtkEventController* keys = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    signalHandlers_.emplace_back(keys, g_signal_connect(keys, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
        // Only presses count, not releases. Returning FALSE below lets the event travel on to
        // WebKit; TRUE would swallow the key.
        if (gdk_event_get_event_type(event) == GDK_KEY_PRESS)
            static_cast<WebKitCanvasWebView*>(data)->keysHanded_ += 1;
        return FALSE;
    }), this));
    // The widget takes ownership of the controller. The pointer kept in signalHandlers_ is
    // borrowed, so the handlers must be disconnected while the web view still exists.
    gtk_widget_add_controller(GTK_WIDGET(webView_), keys);

    evaluator_ = std::make_shared<WebKitScriptEvaluator>(webView_);
}

WebKitCanvasWebView::~WebKitCanvasWebView()
{
    // Comes first because disconnecting needs the web view, its key controller and the content
    // manager alive.
    dismantle();
    evaluator_.reset();
    g_object_unref(webView_);
    g_object_unref(contentManager_);
}

void WebKitCanvasWebView::dismantle()
{
    // May be called early by an owner and again by the destructor; the second call does nothing.
    if (dismantled_)
        return;
    dismantled_ = true;
    pageTextFocus_ = false;
    g_object_set_data(G_OBJECT(webView_), kCanvasKey, nullptr);
    webkit_user_content_manager_unregister_script_message_handler(contentManager_, kMessageChannel, nullptr);
    for (const auto& [instance, id] : signalHandlers_)
        g_signal_handler_disconnect(instance, id);
    signalHandlers_.clear();
    cancelTimeout();
    // From here on the navigation handlers have no one to report to, even if one is still on the
    // call stack and reads the delegate again.
    delegate_ = nullptr;
}

bool WebKitCanvasWebView::widgetHasPageTextFocus(GtkWidget* widget)
{
    if (!widget || !WEBKIT_IS_WEB_VIEW(widget))
        return false;
    // The data is null for a web view that is not a canvas and for a dismantled canvas; both count
    // as having no text focus.
    const auto* canvas = static_cast<const WebKitCanvasWebView*>(g_object_get_data(G_OBJECT(widget), kCanvasKey));
    return canvas && canvas->hasPageTextFocus();
}

// ---------------------------------------------------------------------------
// What the web view shows

std::string WebKitCanvasWebView::webViewID() const
{
    // Two hexadecimal digits for each byte of a pointer and one place for the terminator: 17
    // characters with 8-byte pointers. The id is unique only among views alive at the same time.
    char text[2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(text, sizeof text, "%jx", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(webView_)));
    return text;
}

std::optional<std::string> WebKitCanvasWebView::currentURL() const
{
    return optionalText(webkit_web_view_get_uri(webView_));
}

std::optional<std::string> WebKitCanvasWebView::backItemURL() const
{
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(webView_));
    return item ? optionalText(webkit_back_forward_list_item_get_uri(item)) : std::nullopt;
}

std::optional<std::string> WebKitCanvasWebView::forwardItemURL() const
{
    WebKitBackForwardListItem* item
        = webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(webView_));
    return item ? optionalText(webkit_back_forward_list_item_get_uri(item)) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Loads

CanvasNavigationHandle WebKitCanvasWebView::reserveHandle()
{
    // The caller gets its handle before WebKit reports the start, and onLoadChanged claims it
    // then. With nextHandle_ at 5, load returns 5, its start claims 5, and a link clicked later
    // starts as 6. A second reservation before that start replaces the first.
    const CanvasNavigationHandle handle = nextHandle_++;
    reservedHandle_ = handle;
    return handle;
}

std::optional<CanvasNavigationHandle> WebKitCanvasWebView::load(const std::string& url, std::chrono::seconds timeout)
{
    const CanvasNavigationHandle handle = reserveHandle();
    // Armed before the request goes out, so a failure reported during the call already finds the
    // timer to cancel.
    armTimeout(handle, timeout);
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    webkit_web_view_load_request(webView_, request);
    g_object_unref(request);
    return handle;
}

std::optional<CanvasNavigationHandle> WebKitCanvasWebView::goBack()
{
    // Checked before reserving: a handle left over from a step that never starts would be claimed
    // by the next unrelated load.
    if (!webkit_web_view_can_go_back(webView_))
        return std::nullopt;
    const CanvasNavigationHandle handle = reserveHandle();
    webkit_web_view_go_back(webView_);
    return handle;
}

std::optional<CanvasNavigationHandle> WebKitCanvasWebView::goForward()
{
    if (!webkit_web_view_can_go_forward(webView_))
        return std::nullopt;
    const CanvasNavigationHandle handle = reserveHandle();
    webkit_web_view_go_forward(webView_);
    return handle;
}

void WebKitCanvasWebView::armTimeout(CanvasNavigationHandle handle, std::chrono::seconds timeout)
{
    // One timer serves the whole view, so a new load replaces the time limit of the one before.
    cancelTimeout();
    timeoutHandle_ = handle;
    // The clock is remembered along with a token of its lifetime, because the timer must be
    // cancelled on the clock that scheduled it, even if currentClock gives another one by then.
    timeoutClock_ = &currentClock();
    timeoutClockLifetime_ = timeoutClock_->lifetime();
    std::weak_ptr<WebKitCanvasWebView*> weak = lifetime_;
    timeoutTimer_ = timeoutClock_->schedule(timeout, [weak, handle] {
        // The timer can outlive the view. The weak pointer fails to lock once the view is
        // destroyed, so the object is not touched after that.
        const auto alive = weak.lock();
        if (!alive)
            return;
        WebKitCanvasWebView& self = **alive;
        // The timer has fired, so it is forgotten before anything else; otherwise cancelTimeout
        // would later cancel a spent timer.
        self.timeoutTimer_.reset();
        self.timeoutHandle_.reset();
        // Does nothing for a navigation that has been replaced. The reserved handle counts too,
        // since the load may not have reported its start yet.
        if (self.dismantled_ || (self.currentHandle_ != handle && self.reservedHandle_ != handle))
            return;
        // WebKit reports the stop as a cancellation; it is reported as what it is.
        self.timedOutHandle_ = handle;
        // The mark must be set before this call, because onLoadFailed may run inside it and reads
        // the mark to tell a timeout from a cancellation.
        webkit_web_view_stop_loading(self.webView_);
    });
}

void WebKitCanvasWebView::cancelTimeout()
{
    // An expired token means the clock is gone and its pointer must not be used; its timers need
    // no cancelling then.
    if (timeoutTimer_ && !timeoutClockLifetime_.expired())
        timeoutClock_->cancel(*timeoutTimer_);
    timeoutTimer_.reset();
    timeoutHandle_.reset();
}

void WebKitCanvasWebView::evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion)
{
    evaluator_->evaluateJavaScript(script, std::move(completion));
}

// ---------------------------------------------------------------------------
// Page scripts and messages

void WebKitCanvasWebView::answerKeyCount()
{
    // Sends only the keys that belong to the current document: with 15 handed over in total and a
    // base of 12, the page is told 3.
    evaluator_->evaluateJavaScript(CanvasCommand::keysHandedOver(keysHanded_ - documentKeysBase_).script(), {});
}

std::optional<std::string> WebKitCanvasWebView::allowListPattern(const std::string& origin)
{
    const auto parts = URLComponents::parse(origin);
    if (!parts || !parts->origin())
        return std::nullopt;
    URLComponents withoutPort = *parts;
    withoutPort.port.reset();
    return *withoutPort.origin() + "/*";
}

std::string WebKitCanvasWebView::guardedScript(std::string_view script, const std::string& origin)
{
    // Compares the whole origin, port included, before the script body runs. The origin goes in as
    // an escaped literal, so quotes in it cannot end the string.
    std::string guarded = "if (window.location.origin === " + CanvasCommand::stringLiteral(origin) + ") {\n";
    guarded.append(script);
    guarded += "\n}\n";
    return guarded;
}

void WebKitCanvasWebView::setTrustedOrigin(const std::optional<std::string>& origin)
{
    // An unchanged origin returns early, which avoids removing and adding the same scripts again.
    if (dismantled_ || origin == trustedOrigin_)
        return;
    trustedOrigin_ = origin;
    installPageScripts();
}

void WebKitCanvasWebView::installPageScripts()
{
    // Old scripts go first, even when none follow: without an origin, or with one that gives no
    // pattern, the page gets no scripts.
    webkit_user_content_manager_remove_all_scripts(contentManager_);
    if (!trustedOrigin_)
        return;
    const auto pattern = allowListPattern(*trustedOrigin_);
    if (!pattern)
        return;
    const char* allowList[] = { pattern->c_str(), nullptr };
    const struct {
        std::string_view source;
        WebKitUserScriptInjectionTime time;
    } scripts[] = {
        { chromeScript(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START },
        { runtimeScript(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END },
    };
    // Both scripts go into the top frame only, so documents in embedded frames do not get them.
    for (const auto& script : scripts) {
        const std::string source = guardedScript(script.source, *trustedOrigin_);
        WebKitUserScript* userScript = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              script.time, allowList, nullptr);
        webkit_user_content_manager_add_script(contentManager_, userScript);
        webkit_user_script_unref(userScript);
    }
}

void WebKitCanvasWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data)
{
    auto& self = *static_cast<WebKitCanvasWebView*>(data);
    // The channel exists for whatever page is loaded, so the origin is checked for each message.
    // The test for a missing trusted origin is needed because two empty optionals compare equal.
    if (self.dismantled_ || !self.trustedOrigin_ || self.committedOrigin_ != self.trustedOrigin_)
        return;
    self.messageHandler_.receive(value);
}

// ---------------------------------------------------------------------------
// Navigation signals

gboolean WebKitCanvasWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer data)
{
    auto& self = *static_cast<WebKitCanvasWebView*>(data);
    CanvasNavigationDelegate* delegate = self.delegate_;
    // FALSE leaves the decision to WebKit's default handling, here and for decision types other
    // than navigation and response.
    if (!delegate)
        return FALSE;

    NavigationPolicy policy = NavigationPolicy::allow;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* navigation
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(navigation);
        // The frame is passed as unknown, so a delegate cannot rely on this action being for the
        // main frame.
        const NavigationAction action {
            request ? optionalText(webkit_uri_request_get_uri(request)) : std::nullopt,
            navigationType(webkit_navigation_action_get_navigation_type(navigation)),
            NavigationFrame::unknown,
            webkit_navigation_action_is_redirect(navigation) != FALSE,
        };
        policy = delegate->decidePolicy(action);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        // A status of 0 stands for no HTTP status, as with a response that did not come over HTTP,
        // and is passed on as none.
        const auto status = response ? webkit_uri_response_get_status_code(response) : 0;
        const NavigationResponse navigationResponse {
            response ? optionalText(webkit_uri_response_get_uri(response)) : std::nullopt,
            webkit_response_policy_decision_is_main_frame_main_resource(responseDecision) != FALSE,
            status > 0 ? std::optional<int>(static_cast<int>(status)) : std::nullopt,
        };
        policy = delegate->decideResponsePolicy(navigationResponse);
    } else {
        return FALSE;
    }

    if (policy == NavigationPolicy::cancel) {
        // The decision must be settled before returning TRUE, which tells WebKit that no further
        // handling is needed.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Allowed: WebKit's own handling decides between showing and downloading.
    return FALSE;
}

void WebKitCanvasWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto& self = *static_cast<WebKitCanvasWebView*>(data);
    // State is updated before the delegate hears of it: the delegate may start
    // the next load, or dismantle the view, from its callback.
    switch (event) {
    case WEBKIT_LOAD_STARTED: {
        // Remembers the count until the commit makes it the new document's base. With 10 keys at
        // the start and 12 at the commit, the base becomes 10 and those 2 keys count for the new
        // page.
        self.provisionalKeysBase_ = self.keysHanded_;
        CanvasNavigationHandle handle = self.nextHandle_;
        // A reserved handle means the load was asked for through this class. Otherwise the page or
        // WebKit started it, and it takes the next free number.
        if (self.reservedHandle_)
            handle = *std::exchange(self.reservedHandle_, std::nullopt);
        else
            self.nextHandle_ += 1;
        self.currentHandle_ = handle;
        self.currentFailed_ = false;
        if (auto* delegate = self.delegate_)
            delegate->didStartProvisionalNavigation(handle);
        return;
    }
    case WEBKIT_LOAD_REDIRECTED:
        if (auto* delegate = self.delegate_)
            delegate->didReceiveServerRedirectForProvisionalNavigation(self.currentHandle_);
        return;
    case WEBKIT_LOAD_COMMITTED: {
        // Changes only at the commit, because until then the old document is still running and may
        // send messages.
        self.committedOrigin_ = originOf(self.currentURL());
        // The old document may be replaced without sending textFocusLeft, so the flag would
        // otherwise stay set for a page that has no focus.
        self.pageTextFocus_ = false;
        // Keys handed over since the load started may have gone to the
        // document before; counting them makes the page wait, never lose one.
        self.documentKeysBase_ = std::exchange(self.provisionalKeysBase_, std::nullopt).value_or(self.keysHanded_);
        // The time limit covers the wait up to the commit. A page that then takes long to load its
        // content is not stopped.
        if (self.timeoutHandle_ && self.timeoutHandle_ == self.currentHandle_)
            self.cancelTimeout();
        if (auto* delegate = self.delegate_)
            delegate->didCommit(self.currentHandle_);
        return;
    }
    case WEBKIT_LOAD_FINISHED: {
        // Taken out before the delegate is called, so a load the delegate starts from didFinish
        // does not have its handle wiped afterwards.
        const auto handle = std::exchange(self.currentHandle_, std::nullopt);
        const bool failed = std::exchange(self.currentFailed_, false);
        if (self.timeoutHandle_ && self.timeoutHandle_ == handle)
            self.cancelTimeout();
        // The finish after a failure only closes WebKit's books; the failure
        // was the navigation's end.
        if (failed)
            return;
        if (auto* delegate = self.delegate_)
            delegate->didFinish(handle);
        return;
    }
    }
}

gboolean WebKitCanvasWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* failingURI, GError* error,
                                           gpointer data)
{
    auto& self = *static_cast<WebKitCanvasWebView*>(data);
    // Before a commit the old document stays in place with its own key base, so the count noted
    // for the abandoned load is dropped.
    if (event != WEBKIT_LOAD_COMMITTED)
        self.provisionalKeysBase_.reset();
    auto handle = self.currentHandle_;
    // A load can fail before reporting a start. Claiming the reserved handle lets the caller
    // recognise its request and keeps the next load from taking it.
    if (!handle && self.reservedHandle_)
        handle = std::exchange(self.reservedHandle_, std::nullopt);
    // Tells the finish signal that follows to stay silent, so the delegate does not hear didFinish
    // after a failure.
    self.currentFailed_ = true;
    if (self.timeoutHandle_ && self.timeoutHandle_ == handle)
        self.cancelTimeout();
    const bool timedOut = handle && self.timedOutHandle_ == handle;
    // Cleared on each failure, whether it matched or not, so a later one cannot be mistaken for
    // this timeout.
    self.timedOutHandle_.reset();

    NavigationError failure;
    if (timedOut) {
        failure.localizedDescription = kTimedOutDescription;
        failure.timedOut = true;
    } else {
        // A stopped load and one interrupted by a policy decision are flagged apart, so the
        // delegate can treat them differently from real failures. g_error_matches gives false for
        // a null error.
        failure.isCancellation = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
        failure.interruptedAtPolicyDecision
            = g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        failure.localizedDescription = error && error->message ? error->message : "";
    }
    failure.failedURL = optionalText(failingURI);
    if (auto* delegate = self.delegate_) {
        // After the commit the new document is already showing, so its failure is reported through
        // didFail; earlier ones leave the previous document in place.
        if (event == WEBKIT_LOAD_COMMITTED)
            delegate->didFail(handle, failure);
        else
            delegate->didFailProvisionalNavigation(handle, failure);
    }
    // Handled: no error page replaces what the canvas shows.
    return TRUE;
}

} // namespace plivar
