#pragma once
// Preview navigation: moving the canvas to another page of the development
// server, and knowing when that page is really shown.
//
// A navigation is requested here, carried out by the canvas view from the
// session store's requested URL, id and mode, and completed once: by the
// runtime's "navigationRendered" (soft navigation) or by the first element
// tree after a page load. Everything that belongs to a navigation captures
// its id and does nothing once another navigation is current. An automatic
// request that is not dispatched within 3 s, or whose render is not
// reported 4 s after its location changed, is forced to a page load.
//
// The navigation's bookkeeping lives in the project-session store, the
// sidebar's current route in the navigation store; this class keeps only
// what drives navigations: the fallback timers, the forced-load retry, the
// canvas web view as forced loads drive it, and the route prefetch and
// warm-up with the routes already asked for. Its warm-up ends the
// configuring phase once the likely next route has been warmed.
//
// Owned by the root object, which forwards its navigation operations here
// and lends what belongs to the session through `Host`. Every event goes to
// the session's preview event log; the diagnostic log gets the route
// warm-up and the navigations the user asked for. Main loop only.

#include "Plivar/Canvas/CanvasViewCoordinator.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"
#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/PreviewCompletion.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Support/Async.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace plivar {

class CanvasBridging;
class CanvasWebViewDriving;
class ChaosDiagnosticsLogger;
class NavigationStore;
class PreviewSignIn;
class ProjectSessionStore;
class WindowUIStore;
struct ProjectNavigatorItem;
struct SavedProjectView;

class PreviewNavigationCoordinator {
public:
    // What belongs to the open session and stays with the root object.
    struct Host {
        // The page the preview shows or is about to show.
        std::function<std::optional<std::string>()> previewURL;
        // Moved on by every open and close.
        std::function<std::uint64_t()> sessionGeneration;
        // Whether the real canvas web view still exists.
        std::function<bool()> hasCanvasWebView;
        // Whether the first route-map load of the session has ended.
        std::function<bool()> hasResolvedInitialProjectNavigatorLoad;
        // A navigation completed, showing this page.
        std::function<void(const std::optional<std::string>& url)> previewCompleted;
        // A committed load replaced the canvas document.
        std::function<void()> documentReplaced;
        // The configuring phase ended before its deadline.
        std::function<void()> cancelConfiguringDeadline;
    };

    static constexpr std::chrono::milliseconds softNavigationDispatchFallbackDelay {3000};
    static constexpr std::chrono::milliseconds softNavigationRenderFallbackDelay {4000};
    static constexpr std::chrono::seconds forcedFullLoadTimeout {60};

    // The configuring progress once the first page rendered, once the route
    // map loaded, after the warm-up's fixed delay and after its route.
    static constexpr double configuringPreviewRenderedProgress = 0.18;
    static constexpr double configuringNavigatorLoadedProgress = 0.32;
    static constexpr double configuringWarmupDelayTargetProgress = 0.94;
    static constexpr double configuringWarmupRouteTargetProgress = 0.98;

    // `initialPreviewWarmupDelay`: the fixed part of the warm-up before the
    // editor shows.
    PreviewNavigationCoordinator(ProjectSessionStore& session, NavigationStore& navigation, WindowUIStore& windowUI,
                                 CanvasBridging& canvasBridge, ChaosDiagnosticsLogger& logger,
                                 std::chrono::milliseconds initialPreviewWarmupDelay, Host host);
    ~PreviewNavigationCoordinator();
    PreviewNavigationCoordinator(const PreviewNavigationCoordinator&) = delete;
    PreviewNavigationCoordinator& operator=(const PreviewNavigationCoordinator&) = delete;

    // Ends every timer and task, forgets the routes asked for and drops the
    // held prefetches: a project opens or closes.
    void resetForSession();

    // -- Requests ------------------------------------------------------------

    // `source` names the requester in the event log ("project-navigator:<id>",
    // "saved-view:<id>", …).
    void beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                PreviewNavigationMode mode);
    // `relativeLocation` (path with optional query and fragment) replaces the
    // item's own path, for parameterised routes; it is used even for an item
    // that is not openable.
    void openProjectNavigatorItem(const ProjectNavigatorItem& item, const std::optional<std::string>& relativeLocation);
    void openSavedProjectView(const SavedProjectView& view);
    // Bookmarks the location the preview shows, under its default title.
    void saveCurrentPreviewAsView();
    // Asks the runtime to prefetch one route ahead of a navigation, once per
    // route, and never while the project is starting or the preview loading.
    void prefetchPreviewRouteIfNeeded(const std::string& relativeLocation, PreviewNavigationMode mode);

    // -- The canvas page -----------------------------------------------------

    // Keeps the evaluator and drives `webView` (none: there is no canvas web
    // view) for forced loads.
    void adoptCanvasWebView(WebKitWebView* webView, const std::shared_ptr<CanvasScriptEvaluating>& evaluator);
    // Puts `driver` in place of the real web view for forced loads; none
    // means there is no canvas web view.
    void setCanvasWebViewDriver(std::shared_ptr<CanvasWebViewDriving> driver);
    // The script as written, in the canvas page: its value, or no value when
    // the page gives none or there is no canvas; a script error is thrown
    // (CanvasScriptError) unchanged.
    Task<CanvasScriptValue> evaluateCanvasJavaScript(std::string script);
    // The script's value when it is a string; no value when it is anything
    // else or the evaluation fails. Cancellation still stops the caller.
    Task<std::optional<std::string>> evaluateCanvasStringQuietly(std::string script);
    // The page probe and the preview sign-in over this canvas and the
    // stores; a value, held by whoever awaits it.
    PreviewSignIn previewSignIn();

    // -- The runtime's messages ----------------------------------------------

    void handleNavigationLocationChangedMessage(const BridgeMessage& message);
    void handleNavigationRenderedMessage(const BridgeMessage& message);
    // The page changed its address within the document on its own (its
    // router, a history step): while no navigation of ours is under way,
    // the preview and the navigator follow it.
    void handlePageLocationChangedMessage(const BridgeMessage& message);
    // A "domTree" message: completes a page load awaiting its tree.
    void completeFullLoadRender(const BridgeMessage& message);
    // A page the server answered with an error status says so, with the
    // status and the route, whether it shows elements (its error boundary,
    // its not-found page) or none; so does a page left empty by an error in
    // the browser. A page with elements that answered well takes such a
    // notice away.
    void presentPageErrorIfShown(const BridgeMessage& message);
    bool domTreeMatchesCommittedPreview(const BridgeMessage& message) const;
    PreviewCompletion::Path previewCompletionPathForFullLoadCommit() const;
    static bool domTreeContainsDomId(const std::string& domId, const std::optional<std::vector<DomTreeNode>>& tree);

    // -- The canvas view's load reports --------------------------------------

    void handleCanvasNavigationStateChange(bool isLoading);
    bool shouldIgnoreNavigationStateChange(bool isLoading) const;
    void handleCanvasNavigationCommitted(const std::optional<std::string>& url,
                                         CanvasViewCoordinator::NavigationCommitKind kind);
    bool shouldIgnoreFullLoadCommit(const std::optional<std::string>& url) const;
    // A failed load of a page of the development server (not a stopped one),
    // or of another host a page of it sent the canvas to, is a banner
    // offering to load the server's page again, and a session still
    // configuring shows the editor; the banner goes once a page commits.
    void handleCanvasNavigationDebugEvent(const std::string& name, const std::optional<std::string>& detail);
    static bool shouldRecordCanvasNavigationFailureIssue(const std::string& name,
                                                         const std::optional<std::string>& detail);
    static std::optional<std::string> previewDebugEventFieldValue(const std::string& key,
                                                                  const std::optional<std::string>& detail);

    // -- URL helpers ---------------------------------------------------------

    // "" and "/" give "/"; one trailing "/" of a longer path is dropped.
    static std::string normalizedPreviewPath(const std::optional<std::string>& path);
    // Scheme, host, port, normalised path, query and fragment all equal, as
    // exact strings; false when either URL is absent or not a URL.
    static bool previewURLsMatch(const std::optional<std::string>& a, const std::optional<std::string>& b);
    // The URL's location on the development server: normalised path, then
    // "?" query and "#" fragment when present (also when empty).
    static std::optional<std::string> resolvedPreviewLocation(const std::optional<std::string>& url);
    // A scenario's route in the same form; none for an absent or empty route,
    // unchanged when it does not parse.
    static std::optional<std::string> normalizedScenarioRoute(const std::optional<std::string>& route);

    // -- Fallbacks and forced loads ------------------------------------------

    void cancelPreviewNavigationFallbacks();
    void schedulePreviewDispatchFallback(const std::optional<std::string>& url,
                                         const std::optional<std::string>& navigationID, const std::string& source);
    void schedulePreviewRenderFallback(const std::optional<std::string>& url,
                                       const std::optional<std::string>& navigationID);
    // Loads `url` in the canvas web view, by the page itself when it is
    // another page of the local development server, else natively; nothing
    // without a canvas web view.
    void forceCanvasFullLoad(const std::string& url, const std::string& reason);
    static bool shouldBrowserInitiateCanvasFullLoad(const std::optional<std::string>& currentURL,
                                                    const std::string& targetURL);
    // A stale commit of the page shown during a forced load: that load is
    // asked for once more, one loop turn later.
    void retryPendingForceFullLoadIfNeeded(const std::optional<std::string>& staleURL);
    int pendingForceFullLoadRetryCount() const { return pendingForceFullLoadRetryCount_; }

    // -- Route prefetch and warm-up ------------------------------------------

    void schedulePreviewRoutePrefetch(std::chrono::milliseconds delay, std::size_t limit);
    Task<void> performPreviewRouteWarmup(std::vector<std::string> paths);
    Task<void> warmInitialPreviewRoutesBeforeReady(std::size_t limit);
    // Starts the warm-up that ends the configuring phase, once the route map
    // has loaded (or failed) and the first page is shown.
    void scheduleInitialPreviewWarmupIfNeeded();
    void cancelInitialPreviewWarmup();
    // Normalised route paths already prefetched or warmed in this session.
    const std::set<std::string>& prefetchedPreviewRoutePaths() const { return prefetchedPreviewRoutePaths_; }

    // While held, prefetches wait, in order and without repeats: every route
    // they ask for is a compile of the development server, which must not
    // delay the page the editor is waiting for. Releasing sends them in one
    // command; a new session discards them.
    void holdRoutePrefetches();
    void releaseRoutePrefetches();

private:
    Task<void> runPreviewDispatchFallback(std::string url, std::string navigationID, std::string source);
    Task<void> runPreviewRenderFallback(std::string url, std::string navigationID);
    Task<void> runPreviewRoutePrefetch(std::chrono::milliseconds delay, std::vector<std::string> routes);
    Task<void> runInitialPreviewWarmup(std::uint64_t sessionGeneration);
    std::vector<std::string> likelyPreviewRoutes(std::size_t limit) const;
    void prefetchRoutes(const std::vector<std::string>& paths);
    // The server answered the page shown with an error status.
    bool shownPageAnsweredError() const;
    void applyNavigationPolicyEvent(const std::optional<std::string>& detail);
    void presentPreviewLoadFailure(const std::optional<std::string>& url, const std::string& error);
    void dismissPreviewLoadFailure(const std::optional<std::string>& committedURL);
    void requestCanvasDomTree();
    void loadCanvasNatively(const std::shared_ptr<CanvasWebViewDriving>& page, const std::string& url);
    std::shared_ptr<CanvasWebViewDriving> liveCanvasWebViewDriver() const;
    void recordPreviewEvent(const std::string& name, const std::optional<std::string>& detail = std::nullopt);
    // A preview event of the route prefetch and warm-up, written to the
    // diagnostic log as well ("navigation.preview.route-warmup").
    void recordRouteWarmupEvent(const std::string& name, const std::optional<std::string>& detail = std::nullopt);
    void record(const std::string& category, const std::string& message,
                std::map<std::string, std::optional<std::string>> metadata = {});

    ProjectSessionStore& session_;
    NavigationStore& navigation_;
    WindowUIStore& windowUI_;
    CanvasBridging& canvasBridge_;
    ChaosDiagnosticsLogger& logger_;
    std::chrono::milliseconds initialPreviewWarmupDelay_;
    Host host_;

    std::weak_ptr<CanvasScriptEvaluating> canvasScriptEvaluator_;
    std::shared_ptr<CanvasWebViewDriving> canvasWebViewDriver_;
    // The driver is the real web view's: it counts only while that exists.
    bool canvasWebViewDriverFollowsWebView_ = false;
    int pendingForceFullLoadRetryCount_ = 0;
    // The page of another host whose answer the canvas refused last: its
    // load then fails, though the host was reached.
    std::optional<std::string> refusedForeignPageURL_;
    // The error status of the last document answered was told with its first
    // element tree.
    bool pageErrorAnnouncedForDocument_ = false;
    // The canvas's load under way was redirected by the server.
    bool provisionalLoadRedirected_ = false;
    std::set<std::string> prefetchedPreviewRoutePaths_;
    bool routePrefetchesHeld_ = false;
    std::vector<std::string> heldRoutePrefetches_;

    TaskHandle previewDispatchFallbackTask_;
    TaskHandle previewRenderFallbackTask_;
    TaskHandle previewRoutePrefetchTask_;
    TaskHandle initialPreviewWarmupTask_;
    // Expires with this object; page answers posted to the main loop check it.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
