#pragma once
// Steers every navigation of the canvas web view.
//
// The coordinator remembers the one navigation the canvas itself started
// (`activeNavigation`, `activeNavigationTargetURL`), tells its callbacks apart
// from those of other navigations (while the active one is in flight, a
// callback whose handle differs from it only reports an "...Ignored" debug
// event; once it has failed, other loads are heard again), and reports through
// three callbacks fixed at construction:
//   onNavigationStateChanged(true)   a navigation starts or is retried;
//   onNavigationStateChanged(false)  one failed and is neither retried,
//                                    awaited nor settled;
//   onNavigationCommitted(url, fullLoad)  a load finished (or a cancelled
//                                    history navigation was settled) with
//                                    the web view showing `url`;
//   onNavigationDebugEvent(name, detail)  everything else, with details of
//                                    "key=value" fields separated by spaces.
//
// `update` turns each newly requested preview URL into exactly one kind of
// navigation: a page load, a client-side route change through the page's
// router, a page load started by the page itself, or a history step. A URL
// the page already shows, requested in automatic mode without a navigation
// while none of the canvas's own is in flight, is the host following a move
// the page made itself: it becomes the request and nothing is loaded. What
// the page may do is decided in `decidePolicy`/`decideResponsePolicy`:
//   - the development server is the origin of the last URL accepted by
//     `update`; "local" means its host (any port); the web view gets the
//     origin so that only its documents receive the page scripts and post;
//   - a main-frame reload that would bring back a page other than the
//     requested one is cancelled and replaced by a load of the requested URL;
//   - a link activation to another host is cancelled and, if it is http(s),
//     opened in the system browser; any main-frame document from another
//     host is cancelled.
// In `forceFullLoad` mode a load the engine cancels before it commits is
// retried once after 0.12 s, and a cancelled history navigation whose page
// already matches the request is settled as committed. A load of the
// requested page that times out before it commits is started again, once per
// request, `kTimedOutRetryDelay` later (the canvas stays loading meanwhile);
// only a second time-out is reported as the failure. The retry never starts
// from inside WebKit's failure callback: the finish WebKit sends after the
// failure would end the new load.
//
// A pending retry (of either kind) is dropped whenever the canvas starts a navigation of its
// own (accepted URL, history step, route change, page-initiated load), so an
// older target never loads over a newer one. Everything runs on the main
// loop; timers and script completions do nothing once the coordinator is
// gone or its web view was taken away.

#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Interfaces/CanvasNavigationDelegate.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"
#include "Support/Async.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

class CanvasWebViewDriving;
class ExternalURLOpening;

class CanvasViewCoordinator final : public CanvasNavigationDelegate {
public:
    enum class NavigationCommitKind {
        fullLoad,
    };

    enum class BackForwardNavigationTarget {
        back,
        forward,
    };

    using StateChangedCallback = std::function<void(bool loading)>;
    using DebugEventCallback = std::function<void(const std::string& name, const std::optional<std::string>& detail)>;
    using CommittedCallback = std::function<void(const std::optional<std::string>& url, NavigationCommitKind kind)>;

    // Loads started by the canvas give up when they have not committed by then.
    static constexpr std::chrono::seconds kLoadTimeout { 60 };
    static constexpr std::chrono::milliseconds kCancelledRetryDelay { 120 };
    // A development server compiling a large project on a busy machine can
    // answer its first page after the load's time-out; a load abandoned then
    // leaves the canvas blank, so it is asked once more.
    static constexpr std::chrono::milliseconds kTimedOutRetryDelay { 120 };
    static constexpr int kTimedOutLoadRetries = 1;

    // `urlOpener` receives http(s) links to other hosts; it must outlive the
    // coordinator (or be null: such links are then only cancelled).
    CanvasViewCoordinator(StateChangedCallback onNavigationStateChanged, DebugEventCallback onNavigationDebugEvent,
                          CommittedCallback onNavigationCommitted, ExternalURLOpening* urlOpener);
    ~CanvasViewCoordinator() override;

    // The web view the coordinator drives, not owned. Set once it exists;
    // cleared when it is dismantled, after which pending work does nothing.
    CanvasWebViewDriving* webView() const { return webView_; }
    void setWebView(CanvasWebViewDriving* webView);

    // State, for the host and for tests.
    const std::optional<std::string>& requestedURL() const { return requestedURL_; }
    const std::optional<std::string>& activeNavigationTargetURL() const { return activeNavigationTargetURL_; }
    std::optional<CanvasNavigationHandle> activeNavigation() const { return activeNavigation_; }
    PreviewNavigationMode navigationMode() const { return navigationMode_; }
    int cancelledNavigationRetryCount() const { return cancelledNavigationRetryCount_; }
    int timedOutLoadRetryCount() const { return timedOutLoadRetryCount_; }
    const std::optional<std::string>& lastMainFrameNavigationActionURL() const { return lastMainFrameNavigationActionURL_; }
    std::optional<NavigationType> lastMainFrameNavigationType() const { return lastMainFrameNavigationType_; }
    const std::optional<std::string>& pendingCancelledRetryTargetURL() const { return pendingCancelledRetryTargetURL_; }
    bool hasPendingCancelledRetry() const { return pendingCancelledRetryTimer_.has_value(); }
    const std::optional<std::string>& settledCancelledCommittedNavigationURL() const
    {
        return settledCancelledCommittedNavigationURL_;
    }
    // The origin of the development server, from the last accepted URL.
    const std::optional<URLComponents>& developmentServer() const { return developmentServer_; }

    // Applies the host's inputs: copies the mode whenever a URL is given and,
    // for a URL that does not match the last accepted one (`previewURLsMatch`,
    // so a trailing "/" alone is no new address), starts its navigation.
    void update(const std::optional<std::string>& url, const std::optional<std::string>& navigationID,
                PreviewNavigationMode mode);

    // Debug events of the host's own life ("makeNSView", "dismantleNSView").
    void reportHostEvent(const std::string& name);

    // Navigation events (CanvasNavigationDelegate).
    NavigationPolicy decidePolicy(const NavigationAction& action) override;
    NavigationPolicy decideResponsePolicy(const NavigationResponse& response) override;
    void didStartProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation) override;
    void didReceiveServerRedirectForProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation) override;
    void didCommit(std::optional<CanvasNavigationHandle> navigation) override;
    void didFinish(std::optional<CanvasNavigationHandle> navigation) override;
    void didFail(std::optional<CanvasNavigationHandle> navigation, const NavigationError& error) override;
    void didFailProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation,
                                      const NavigationError& error) override;

    // Cancelled-navigation tests.
    bool shouldRetryCancelledProvisionalNavigation(const NavigationError& error,
                                                   const std::optional<std::string>& targetURL) const;
    std::optional<std::string> fallbackCancelledRetryTargetURL(const std::optional<std::string>& currentURL) const;
    bool shouldAwaitFollowupCancelledNavigation(const NavigationError& error,
                                                const std::optional<std::string>& currentURL) const;
    bool shouldSettleCancelledCommittedHistoryNavigation(const NavigationError& error,
                                                         const std::optional<std::string>& currentURL) const;

    // Whether a provisional failure of the canvas's own load of `targetURL`
    // (`wasActive`) is a time-out to try again rather than to report.
    bool shouldRetryTimedOutNavigation(const NavigationError& error, bool wasActive,
                                       const std::optional<std::string>& targetURL) const;

    // Retries.
    void scheduleCancelledProvisionalRetry(const std::string& targetURL);
    void scheduleTimedOutNavigationRetry(const std::string& targetURL);
    void performCancelledProvisionalRetry(const std::string& targetURL, std::string_view reason);
    void postCancelledRetry(const std::string& targetURL, std::string_view reason);
    void clearPendingCancelledRetry();
    void clearSettledCancelledCommittedNavigation() { settledCancelledCommittedNavigationURL_.reset(); }
    bool isStaleLoadOfCurrentPage(const NavigationAction& action) const;
    bool shouldCancelSettledHistoryReload(const std::optional<std::string>& requestURL,
                                          const std::optional<std::string>& currentURL, bool isMainFrame,
                                          NavigationType navigationType) const;

    // Choosing and performing navigations.
    bool shouldSoftNavigate(const std::optional<std::string>& currentURL, const std::string& targetURL) const;
    bool shouldBrowserInitiateHardNavigation(const std::optional<std::string>& currentURL,
                                             const std::string& targetURL) const;
    std::optional<BackForwardNavigationTarget> backForwardNavigationTarget(const std::string& targetURL) const;
    // A step to an entry the page's router wrote stays within the document:
    // the web view loads nothing and reports nothing, so the page is asked
    // first to watch for the step (the runtime's observed navigation), and
    // its address and render messages complete it.
    void performBackForwardNavigation(BackForwardNavigationTarget target, const std::string& targetURL,
                                      const std::optional<std::string>& navigationID);
    void softNavigate(const std::string& targetURL, const std::optional<std::string>& navigationID);
    void browserInitiatedHardNavigate(const std::string& targetURL);

    // True when the URL's host is the development server's host (any port),
    // or another loopback name for the server's own port.
    bool isLocalDevelopmentHost(const std::optional<std::string>& url) const;

    // URL comparisons. Two URLs match when both are present and their
    // schemes, hosts, ports, normalized paths, queries and fragments are
    // equal, compared exactly; a trailing "/" of the path does not count.
    static bool previewURLsMatch(const std::optional<std::string>& a, const std::optional<std::string>& b);
    static std::string normalizedPreviewPath(const std::optional<std::string>& path);

    // The scripts sent to the page; every value is quoted as a script literal.
    // The soft navigation pushes through the page's router once the router
    // can take it (the runtime's `whenRouterReady`): a push asked of it while
    // the page still hydrates is dropped.
    static std::string softNavigationScript(const std::string& targetURL, const std::string& targetPath,
                                            const std::optional<std::string>& navigationID);
    static std::string hardNavigationScript(const std::string& targetURL);
    static std::string observeNavigationScript(const std::optional<std::string>& navigationID);

private:
    bool isActive(const std::optional<CanvasNavigationHandle>& navigation) const;
    bool isForeign(const std::optional<CanvasNavigationHandle>& navigation) const;
    std::optional<std::string> page() const;
    std::string webViewIDText() const;
    // The fields of a failure report: web view, page, "cancelled=true" for a
    // stopped load, then the error text.
    std::vector<std::pair<std::string_view, std::string>> failureFields(const std::optional<std::string>& current,
                                                                        const NavigationError& error) const;
    void report(const std::string& name, std::vector<std::pair<std::string_view, std::string>> fields);
    void setLoading(bool loading);
    void settleCancelledCommittedHistoryNavigation(const std::optional<CanvasNavigationHandle>& navigation,
                                                   const NavigationError& error);
    void adoptDevelopmentServer(const std::string& url);
    // Arms the one pending retry: `perform` runs `delay` later, unless a
    // navigation of the canvas dropped it or the web view is gone.
    void armPendingRetry(const std::string& targetURL, std::chrono::milliseconds delay,
                         void (CanvasViewCoordinator::*perform)(const std::string&));
    void performScheduledCancelledRetry(const std::string& targetURL);
    void performTimedOutNavigationRetry(const std::string& targetURL);

    CanvasWebViewDriving* webView_ = nullptr;
    std::optional<std::string> requestedURL_;
    std::optional<std::string> activeNavigationTargetURL_;
    std::optional<CanvasNavigationHandle> activeNavigation_;
    // The active navigation once it has failed after its commit: it stays
    // active (its target is still what the canvas waits for), but no further
    // callback of it can come, so it no longer makes other loads foreign. The
    // page may already be loading the target on its own (a forced load the
    // page started while this one was in flight cancels it).
    std::optional<CanvasNavigationHandle> failedActiveNavigation_;
    PreviewNavigationMode navigationMode_ = PreviewNavigationMode::automatic;
    int cancelledNavigationRetryCount_ = 0;
    int timedOutLoadRetryCount_ = 0;
    std::optional<std::string> lastMainFrameNavigationActionURL_;
    std::optional<NavigationType> lastMainFrameNavigationType_;
    std::optional<std::string> pendingCancelledRetryTargetURL_;
    std::optional<Clock::TimerId> pendingCancelledRetryTimer_;
    Clock* retryClock_ = nullptr;
    std::weak_ptr<void> retryClockLifetime_;
    std::optional<std::string> settledCancelledCommittedNavigationURL_;
    // The target of a back or forward step the canvas asked for, until
    // WebKit's action for it comes: the list's item URLs can be out of date
    // (entries the page pushed, a load still in flight), and a step that
    // heads for another page is replaced by a load of the target.
    std::optional<std::string> historyStepTargetURL_;
    std::optional<URLComponents> developmentServer_;

    StateChangedCallback onNavigationStateChanged_;
    DebugEventCallback onNavigationDebugEvent_;
    CommittedCallback onNavigationCommitted_;
    ExternalURLOpening* urlOpener_;

    // Timers and script completions hold this weakly: they do nothing once
    // the coordinator is gone.
    std::shared_ptr<CanvasViewCoordinator*> lifetime_;
};

} // namespace plivar
