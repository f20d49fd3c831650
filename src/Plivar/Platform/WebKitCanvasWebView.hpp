#pragma once
// The canvas's WebKitWebView and everything WebKit-specific around it.
//
// Creating one builds the web view: page JavaScript and the page inspector
// (developer extras) on, WebKit's own context menu off (a right-click shows
// nothing of the browser's), a user-content manager with the "plivar"
// message handler registered. The canvas page scripts (chrome at document start,
// runtime at document end, top frame only) are installed once a trusted
// origin is set, restricted twice: by WebKit's allow-list to the origin's
// scheme and host (WebKit's patterns cannot name a port) and by a guard
// around each script that compares the page's origin, port included. A
// posted message reaches `onMessage` only while the committed top-frame
// document has the trusted origin. WebKit cannot say which frame posted, so
// a subframe of a trusted page could post too.
//
// Navigation signals become CanvasNavigationDelegate callbacks:
//   decide-policy (navigation)  -> decidePolicy (frame unknown, see below)
//   decide-policy (response)    -> decideResponsePolicy
//   load-changed STARTED/REDIRECTED/COMMITTED/FINISHED
//                               -> didStartProvisionalNavigation/...Redirect.../didCommit/didFinish
//   load-failed before commit   -> didFailProvisionalNavigation; after -> didFail
// One handle is synthesised per started load: `load` and the history steps
// reserve the next number and the following STARTED takes it; loads the page
// starts itself get a fresh one. The finish WebKit reports after a failure
// is swallowed, and load-failed is handled (TRUE) so WebKit shows no error
// page of its own. WebKitGTK does not tell a navigation request's frame, so
// requests are reported with NavigationFrame::unknown.
//
// The page reports when its keyboard focus enters or leaves a text editor
// ("textFocusEntered"/"textFocusLeft"); `hasPageTextFocus` keeps the latest
// report for the window's key handling, which cannot wait for an answer from
// the page. A new document starts without one.
//
// The page cannot know which key presses are still on their way to it: WebKit
// hands it one at a time, and a click or a change of focus overtakes the
// rest. So the web view counts the key presses it lets through to the page
// (those no control of the window took first), from the start of the load
// that brought the document, and answers the page's "keyCountRequested" with
// that count at once; the page compares it with the presses it received.
// That message goes no further.
//
// `dismantle` (also run by the destructor) unregisters the message handler,
// disconnects every signal and drops pending timers; the web view keeps
// whatever it shows.

#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"
#include "Plivar/Platform/PlivarScriptMessageHandler.hpp"
#include "Support/Async.hpp"

#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class WebKitScriptEvaluator;

class WebKitCanvasWebView final : public CanvasWebViewDriving {
public:
    explicit WebKitCanvasWebView(PlivarScriptMessageHandler::MessageCallback onMessage);
    ~WebKitCanvasWebView() override;

    // On a machine without a GPU (no DRM render node), has WebKit paint pages
    // on the CPU into shared memory instead of compositing them with a
    // software GL driver, which takes about twice as long per frame, and GTK
    // draw the windows with Cairo without probing GL at all (its GL renderer
    // on the software driver doubles the work of starting the application).
    // Values already in the environment are kept. Must run before WebKit
    // starts its first web process and GTK opens its display; the
    // constructor calls it too, the application calls it first, while it
    // has only one thread.
    static void preferCpuPaintingWithoutAGpu();

    // The web view (owned; a floating reference was sunk). Place it in a
    // container to show it.
    WebKitWebView* webView() const { return webView_; }
    // Evaluates in this web view; the bridge keeps it weakly.
    std::shared_ptr<WebKitScriptEvaluator> scriptEvaluator() const { return evaluator_; }

    // Receives the navigation callbacks; not owned; null stops them.
    void setNavigationDelegate(CanvasNavigationDelegate* delegate) { delegate_ = delegate; }

    void dismantle();
    bool isDismantled() const { return dismantled_; }

    // Whether a text editor in the page holds the keyboard (see above).
    bool hasPageTextFocus() const { return pageTextFocus_; }
    // The canvas web view that `widget` is, if it is one, and whether its
    // page has a text editor holding the keyboard.
    static bool widgetHasPageTextFocus(GtkWidget* widget);

    // CanvasWebViewDriving
    std::string webViewID() const override;
    std::optional<std::string> currentURL() const override;
    std::optional<std::string> backItemURL() const override;
    std::optional<std::string> forwardItemURL() const override;
    std::optional<CanvasNavigationHandle> load(const std::string& url, std::chrono::seconds timeout) override;
    std::optional<CanvasNavigationHandle> goBack() override;
    std::optional<CanvasNavigationHandle> goForward() override;
    void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) override;
    void setTrustedOrigin(const std::optional<std::string>& origin) override;

    // "http://[::1]:3000" -> "http://[::1]/*": WebKit's allow-list pattern for
    // the origin's scheme and host.
    static std::optional<std::string> allowListPattern(const std::string& origin);
    // The script wrapped so that it runs only in a document of `origin`.
    static std::string guardedScript(std::string_view script, const std::string& origin);

private:
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
    static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);

    CanvasNavigationHandle reserveHandle();
    void armTimeout(CanvasNavigationHandle handle, std::chrono::seconds timeout);
    void cancelTimeout();
    void installPageScripts();
    void answerKeyCount();

    WebKitWebView* webView_ = nullptr;
    WebKitUserContentManager* contentManager_ = nullptr;
    std::shared_ptr<WebKitScriptEvaluator> evaluator_;
    PlivarScriptMessageHandler messageHandler_;
    CanvasNavigationDelegate* delegate_ = nullptr;
    std::vector<std::pair<gpointer, gulong>> signalHandlers_;
    bool dismantled_ = false;
    bool pageTextFocus_ = false;
    // Key presses handed to the page since the web view was made, and their
    // number when the load of the shown document (or of one still
    // provisional) started.
    std::int64_t keysHanded_ = 0;
    std::int64_t documentKeysBase_ = 0;
    std::optional<std::int64_t> provisionalKeysBase_;

    std::optional<std::string> trustedOrigin_;
    // Origin of the document the top frame shows (set at each commit).
    std::optional<std::string> committedOrigin_;

    CanvasNavigationHandle nextHandle_ = 1;
    std::optional<CanvasNavigationHandle> reservedHandle_;
    std::optional<CanvasNavigationHandle> currentHandle_;
    bool currentFailed_ = false;

    // One load time-out at a time: arming replaces it.
    std::optional<CanvasNavigationHandle> timeoutHandle_;
    std::optional<Clock::TimerId> timeoutTimer_;
    Clock* timeoutClock_ = nullptr;
    std::weak_ptr<void> timeoutClockLifetime_;
    std::optional<CanvasNavigationHandle> timedOutHandle_;
    std::shared_ptr<WebKitCanvasWebView*> lifetime_;
};

} // namespace plivar
