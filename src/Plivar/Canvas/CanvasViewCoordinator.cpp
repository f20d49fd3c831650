/*
 * Drives the canvas web view to the address the host asks for and decides which loads the page may
 * make. A request passes through update(), which picks a history step, a script inside the page or
 * a native load; the view then calls back with policy questions and navigation events.
 * activeNavigation_ holds the handle of the load being followed, activeNavigationTargetURL_ where
 * it goes and requestedURL_ what the host wants. Callbacks of other loads are ignored while a
 * followed load is under way, and cancelled or timed-out loads may be retried through one shared
 * pending-retry slot.
 */
#include "Plivar/Canvas/CanvasViewCoordinator.hpp"

#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"
#include "Plivar/Interfaces/ExternalURLOpening.hpp"

#include <glib.h>

#include <utility>

namespace plivar {

namespace {

std::string urlText(const std::optional<std::string>& url)
{
    return url ? *url : std::string("nil");
}

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

std::string modeText(PreviewNavigationMode mode)
{
    return std::string(toString(mode));
}

// The script's answer as debug text: a string as it is, any other value as
// its JSON text, "nil" for no value.
std::string resultText(const CanvasScriptValue& value)
{
    if (!value)
        return "nil";
    if (value->is_string())
        return value->get<std::string>();
    return value->dump();
}

// The comparison ignores ASCII case whatever the locale, so "HTTPS" counts as https. A URL that
// did not parse or has no scheme is not a web page.
bool isHttpScheme(const std::optional<URLComponents>& parts)
{
    if (!parts || !parts->scheme)
        return false;
    const char* scheme = parts->scheme->c_str();
    return g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
}

// Scheme, host and port of two URLs, each compared as an optional value; an
// unparsable URL has none of them.
bool sameSchemeHostAndPort(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    const auto partsA = a ? URLComponents::parse(*a) : std::nullopt;
    const auto partsB = b ? URLComponents::parse(*b) : std::nullopt;
    // Stands in for a URL that is missing or did not parse. Two such URLs therefore compare as
    // equal here, unlike in previewURLsMatch, which refuses them.
    const URLComponents none;
    const URLComponents& left = partsA ? *partsA : none;
    const URLComponents& right = partsB ? *partsB : none;
    return left.scheme == right.scheme && left.host == right.host && left.port == right.port;
}

} // namespace

// lifetime_ holds a pointer to this object for timers, posted turns and script callbacks to watch
// weakly. It expires with the coordinator, so a late callback finds nothing to lock and returns.
// urlOpener_ is a plain pointer that is not owned here.
CanvasViewCoordinator::CanvasViewCoordinator(StateChangedCallback onNavigationStateChanged,
                                             DebugEventCallback onNavigationDebugEvent,
                                             CommittedCallback onNavigationCommitted, ExternalURLOpening* urlOpener)
    : onNavigationStateChanged_(std::move(onNavigationStateChanged))
    , onNavigationDebugEvent_(std::move(onNavigationDebugEvent))
    , onNavigationCommitted_(std::move(onNavigationCommitted))
    , urlOpener_(urlOpener)
    , lifetime_(std::make_shared<CanvasViewCoordinator*>(this))
{
}

// Takes a waiting retry off its clock while the members clearPendingCancelledRetry needs still
// exist.
CanvasViewCoordinator::~CanvasViewCoordinator()
{
    clearPendingCancelledRetry();
}

// The view is not owned and may be null; the code below checks for that before it uses the view. A
// view attached after update() has already named a server gets that server's origin here, since
// adoptDevelopmentServer passes it on only when it changes.
void CanvasViewCoordinator::setWebView(CanvasWebViewDriving* webView)
{
    webView_ = webView;
    if (webView_ && developmentServer_)
        webView_->setTrustedOrigin(developmentServer_->origin());
}

// ---------------------------------------------------------------------------
// The host's update

void CanvasViewCoordinator::update(const std::optional<std::string>& url, const std::optional<std::string>& navigationID,
                                   PreviewNavigationMode mode)
{
    if (!url)
        return;
    // Stored before the duplicate check, so asking for the same address in another mode still
    // changes how later cancellations and policy questions are judged, though nothing is loaded.
    navigationMode_ = mode;
    // The page reports its address in its own spelling ("http://h:p/" for a
    // request of "http://h:p"); that is the page already requested, not a
    // new one to load again.
    if (requestedURL_ == url || previewURLsMatch(requestedURL_, url))
        return;

    // A new request starts with fresh retry budgets and without the marks a previous history step
    // left behind. Keeping them would let an old step's target or settled address cancel loads
    // that belong to this request.
    requestedURL_ = url;
    cancelledNavigationRetryCount_ = 0;
    timedOutLoadRetryCount_ = 0;
    historyStepTargetURL_.reset();
    settledCancelledCommittedNavigationURL_.reset();
    // A retry scheduled for an earlier request must not load over this one.
    clearPendingCancelledRetry();
    // Has to come before a navigation is chosen: shouldSoftNavigate asks isLocalDevelopmentHost,
    // which compares with the server adopted here.
    adoptDevelopmentServer(*url);

    const auto current = page();
    // The page went there itself (its router, a link, a history step) and
    // the host's request only follows it: loading it again would throw away
    // what the page holds and race whatever is asked of the page next.
    if (!navigationID && mode == PreviewNavigationMode::automatic && !activeNavigation_
        && previewURLsMatch(current, url)) {
        report("updateNSViewPageAlreadyShown", { { "target", *url }, { "current", urlText(current) } });
        return;
    }
    report("updateNSViewLoadRequested", { { "mode", modeText(mode) }, { "target", *url }, { "current", urlText(current) } });

    // A forced load tries a neighbouring history entry first, then a navigation started by the
    // page itself, and falls through to a native load when neither fits. The other modes try the
    // page's router and fall through the same way, for instance when no page is shown yet or the
    // target is on another port.
    if (mode == PreviewNavigationMode::forceFullLoad) {
        if (const auto direction = backForwardNavigationTarget(*url)) {
            performBackForwardNavigation(*direction, *url, navigationID);
            return;
        }
        if (shouldBrowserInitiateHardNavigation(current, *url)) {
            report("updateNSViewBrowserHardNavigateRequested",
                   { { "mode", modeText(mode) }, { "target", *url }, { "current", urlText(current) } });
            browserInitiatedHardNavigate(*url);
            return;
        }
    } else if (shouldSoftNavigate(current, *url)) {
        softNavigate(*url, navigationID);
        return;
    }

    // The target is recorded before load() is called, so a callback that arrives during the call
    // already finds where the canvas is heading.
    setLoading(true);
    activeNavigationTargetURL_ = url;
    report("nativeLoadRequested", { { "webViewID", webViewIDText() }, { "target", *url }, { "mode", modeText(mode) } });
    if (webView_)
        activeNavigation_ = webView_->load(*url, kLoadTimeout);
}

// Makes the server of the requested URL the one isLocalDevelopmentHost compares with. A URL
// without an origin leaves no server at all, and from then on no address counts as local. The view
// is told only when the origin differs: going from one page to another on the same host and port
// passes nothing on, while losing the origin passes on an empty value.
void CanvasViewCoordinator::adoptDevelopmentServer(const std::string& url)
{
    auto parts = URLComponents::parse(url);
    const auto newOrigin = parts ? parts->origin() : std::nullopt;
    const auto oldOrigin = developmentServer_ ? developmentServer_->origin() : std::nullopt;
    developmentServer_ = newOrigin ? parts : std::nullopt;
    if (webView_ && newOrigin != oldOrigin)
        webView_->setTrustedOrigin(newOrigin);
}

void CanvasViewCoordinator::reportHostEvent(const std::string& name)
{
    report(name, { { "webViewID", webViewIDText() } });
}

// ---------------------------------------------------------------------------
// Identity and reporting

bool CanvasViewCoordinator::isActive(const std::optional<CanvasNavigationHandle>& navigation) const
{
    // Two missing handles compare as equal: when no load is followed, a callback without a handle
    // counts as active. Callers use this to decide whether the followed state may be cleared.
    return navigation == activeNavigation_;
}

// A callback is foreign only when a followed load is still alive and the callback carries a
// different handle. With load 5 active, an event for 6 is foreign; once 5 is stored as failed, the
// same event is let through, so a load the page starts afterwards can be taken up. A callback
// without a handle is never foreign.
bool CanvasViewCoordinator::isForeign(const std::optional<CanvasNavigationHandle>& navigation) const
{
    return activeNavigation_ && activeNavigation_ != failedActiveNavigation_ && navigation
        && *navigation != *activeNavigation_;
}

std::optional<std::string> CanvasViewCoordinator::page() const
{
    return webView_ ? webView_->currentURL() : std::nullopt;
}

std::string CanvasViewCoordinator::webViewIDText() const
{
    return webView_ ? webView_->webViewID() : std::string("nil");
}

void CanvasViewCoordinator::report(const std::string& name, std::vector<std::pair<std::string_view, std::string>> fields)
{
    if (!onNavigationDebugEvent_)
        return;
    std::string detail;
    for (const auto& [key, value] : fields) {
        if (!detail.empty())
            detail += ' ';
        detail.append(key);
        detail += '=';
        detail += value;
    }
    onNavigationDebugEvent_(name, detail);
}

void CanvasViewCoordinator::setLoading(bool loading)
{
    if (onNavigationStateChanged_)
        onNavigationStateChanged_(loading);
}

// ---------------------------------------------------------------------------
// Navigation callbacks

void CanvasViewCoordinator::didStartProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation)
{
    // A load the page started on our behalf (hard navigation, or a history
    // step without a handle) becomes ours once its request is recognised.
    if ((!activeNavigation_ || activeNavigation_ == failedActiveNavigation_) && activeNavigationTargetURL_
        && lastMainFrameNavigationActionURL_
        && previewURLsMatch(activeNavigationTargetURL_, lastMainFrameNavigationActionURL_))
        activeNavigation_ = navigation;

    const auto fields = std::vector<std::pair<std::string_view, std::string>> { { "webViewID", webViewIDText() },
                                                                                  { "url", urlText(page()) } };
    // Tested after the adoption above, so a load that has just been taken up is not foreign to
    // itself.
    if (isForeign(navigation)) {
        report("didStartProvisionalNavigationIgnored", fields);
        return;
    }
    report("didStartProvisionalNavigation", fields);
    setLoading(true);
}

void CanvasViewCoordinator::didReceiveServerRedirectForProvisionalNavigation(
    std::optional<CanvasNavigationHandle> navigation)
{
    // A redirect changes no state; the address finally reached is read in didFinish.
    report(isForeign(navigation) ? "didReceiveServerRedirectForProvisionalNavigationIgnored"
                                 : "didReceiveServerRedirectForProvisionalNavigation",
           { { "webViewID", webViewIDText() }, { "url", urlText(page()) } });
}

void CanvasViewCoordinator::didCommit(std::optional<CanvasNavigationHandle> navigation)
{
    if (isForeign(navigation)) {
        report("didCommitNavigationIgnored", { { "webViewID", webViewIDText() }, { "url", urlText(page()) } });
        return;
    }
    // Once the followed load has committed, a later cancellation may be retried again. Without
    // this, one retry would use up the budget until the host's next request.
    if (isActive(navigation))
        cancelledNavigationRetryCount_ = 0;
    report("didCommitNavigation", { { "webViewID", webViewIDText() }, { "url", urlText(page()) } });
}

void CanvasViewCoordinator::didFinish(std::optional<CanvasNavigationHandle> navigation)
{
    // Read once, so the stored request, the report and the commit callback all speak of the same
    // address.
    const auto current = page();
    if (isForeign(navigation)) {
        report("didFinishNavigationIgnored", { { "webViewID", webViewIDText() }, { "url", urlText(current) } });
        return;
    }
    // The address reached becomes the request. After a redirect from /a to /login, a host that now
    // asks for /login is recognised in update() as asking for the page already there. A load that
    // is not the followed one leaves the request alone.
    if (isActive(navigation)) {
        activeNavigation_.reset();
        activeNavigationTargetURL_.reset();
        if (current)
            requestedURL_ = current;
    }
    // A page has arrived, so a retry still waiting must not load over it.
    clearPendingCancelledRetry();
    report("didFinishNavigation", { { "webViewID", webViewIDText() }, { "url", urlText(current) } });
    // This callback, not setLoading(false), is what tells the host that the load has ended. It
    // also runs for loads the page made itself, as long as they were not foreign.
    if (onNavigationCommitted_)
        onNavigationCommitted_(current, NavigationCommitKind::fullLoad);
}

// Ends a cancelled history step as a success, because the page already shows the requested
// address. It does what didFinish does and also remembers the address, so that a reload of it
// right afterwards can be refused. The handle is cleared only if it is the followed one, the
// target in every case.
void CanvasViewCoordinator::settleCancelledCommittedHistoryNavigation(
    const std::optional<CanvasNavigationHandle>& navigation, const NavigationError& error)
{
    const auto current = page();
    if (isActive(navigation))
        activeNavigation_.reset();
    activeNavigationTargetURL_.reset();
    if (current)
        requestedURL_ = current;
    // shouldCancelSettledHistoryReload compares the next reload with this address; decidePolicy
    // clears it after refusing one reload.
    settledCancelledCommittedNavigationURL_ = current;
    clearPendingCancelledRetry();
    report("didFailNavigationSettledAfterCommittedHistoryCancel",
           { { "webViewID", webViewIDText() }, { "url", urlText(current) }, { "error", error.localizedDescription } });
    if (onNavigationCommitted_)
        onNavigationCommitted_(current, NavigationCommitKind::fullLoad);
}

// Used for reports in which the host must tell what kind of failure it was. failedURL and
// cancelled appear only when they apply, so a plain failure has just webViewID, url and error.
std::vector<std::pair<std::string_view, std::string>> CanvasViewCoordinator::failureFields(
    const std::optional<std::string>& current, const NavigationError& error) const
{
    // The host tells a load that was stopped from one that failed by this
    // field; the error text stays last, as it may hold spaces.
    std::vector<std::pair<std::string_view, std::string>> fields { { "webViewID", webViewIDText() },
        { "url", urlText(current) } };
    if (error.failedURL)
        fields.push_back({ "failedURL", *error.failedURL });
    if (error.isCancellation)
        fields.push_back({ "cancelled", "true" });
    fields.push_back({ "error", error.localizedDescription });
    return fields;
}

void CanvasViewCoordinator::didFail(std::optional<CanvasNavigationHandle> navigation, const NavigationError& error)
{
    const auto current = page();
    const auto fields = std::vector<std::pair<std::string_view, std::string>> {
        { "webViewID", webViewIDText() }, { "url", urlText(current) }, { "error", error.localizedDescription }
    };
    if (isForeign(navigation)) {
        report("didFailNavigationIgnored", fields);
        return;
    }
    // Must be tested before the check for a follow-up: that one accepts the same cancellations
    // without asking for a history step, so in the other order no step would ever be settled here.
    if (shouldSettleCancelledCommittedHistoryNavigation(error, current)) {
        settleCancelledCommittedHistoryNavigation(navigation, error);
        return;
    }
    // The requested page is already shown and another load is expected to take over from the
    // cancelled one. The handle is released but the target stays, which is what lets
    // didStartProvisionalNavigation adopt that next load. The loading state stays on meanwhile.
    if (shouldAwaitFollowupCancelledNavigation(error, current)) {
        if (isActive(navigation))
            activeNavigation_.reset();
        report("didFailNavigationAwaitingFollowup", fields);
        return;
    }
    // activeNavigation_ keeps its value, but being marked as failed makes isForeign stop shielding
    // it and lets the next matching load replace it.
    if (isActive(navigation))
        failedActiveNavigation_ = navigation;
    report("didFailNavigation", failureFields(current, error));
    setLoading(false);
}

void CanvasViewCoordinator::didFailProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation,
                                                         const NavigationError& reported)
{
    // The canvas refuses only responses of other hosts, so a page of the
    // development server stopped at a policy decision was cut short by a
    // newer load of the frame: stopped, as a cancelled load is, not failed.
    NavigationError error = reported;
    if (error.interruptedAtPolicyDecision && isLocalDevelopmentHost(error.failedURL))
        error.isCancellation = true;
    const auto current = page();
    const auto fields = std::vector<std::pair<std::string_view, std::string>> {
        { "webViewID", webViewIDText() }, { "url", urlText(current) }, { "error", error.localizedDescription }
    };
    if (isForeign(navigation)) {
        report("didFailProvisionalNavigationIgnored", fields);
        return;
    }

    // Taken before the handle is cleared below, because isActive would answer differently
    // afterwards and the timeout test still needs the answer.
    const bool wasActive = isActive(navigation);
    // The followed load's own target comes first. For a load that was not followed, or one without
    // a target, the fallback works out whether the host's request is still waiting to be reached.
    std::optional<std::string> retryTarget = wasActive ? activeNavigationTargetURL_ : std::nullopt;
    if (!retryTarget)
        retryTarget = fallbackCancelledRetryTargetURL(current);
    // Only the handle goes. The target stays, since the next test compares the failed address with
    // it and a later start may still be matched to it.
    if (wasActive)
        activeNavigation_.reset();

    // The page's own load of another address (a reload the dev server asked
    // for after a file change) stopped by the load of the page the canvas is
    // heading for: that load goes on, so the canvas is still loading.
    if (error.isCancellation && error.failedURL && activeNavigationTargetURL_
        && !previewURLsMatch(error.failedURL, activeNavigationTargetURL_)) {
        report("didFailProvisionalNavigationIgnored", failureFields(current, error));
        return;
    }
    // From here each case returns on its own: settle what is already shown, then retry a
    // cancellation, then retry a timeout. Only what none of them takes is reported as a failure.
    if (shouldSettleCancelledCommittedHistoryNavigation(error, current)) {
        settleCancelledCommittedHistoryNavigation(navigation, error);
        return;
    }
    // This test and the timeout test below both require a target, so retryTarget holds a value
    // wherever it is dereferenced.
    if (shouldRetryCancelledProvisionalNavigation(error, retryTarget)) {
        report("scheduleCancelledProvisionalRetry",
               { { "webViewID", webViewIDText() }, { "target", urlText(retryTarget) }, { "error", error.localizedDescription } });
        scheduleCancelledProvisionalRetry(*retryTarget);
        return;
    }
    if (shouldRetryTimedOutNavigation(error, wasActive, retryTarget)) {
        report("scheduleTimedOutNavigationRetry",
               { { "webViewID", webViewIDText() }, { "target", *retryTarget }, { "error", error.localizedDescription } });
        scheduleTimedOutNavigationRetry(*retryTarget);
        return;
    }
    // With no retry left, a target kept here would let didStartProvisionalNavigation adopt an
    // unrelated later load that happens to go to the same address.
    if (wasActive || retryTarget)
        activeNavigationTargetURL_.reset();
    report("didFailProvisionalNavigation", failureFields(current, error));
    setLoading(false);
}

// ---------------------------------------------------------------------------
// Cancelled-navigation tests

bool CanvasViewCoordinator::shouldSettleCancelledCommittedHistoryNavigation(
    const NavigationError& error, const std::optional<std::string>& currentURL) const
{
    // Holds for a cancellation in full-load mode when the top frame's last action was a history
    // step and the page already shows the requested address. The action type is the one
    // decidePolicy recorded last.
    return navigationMode_ == PreviewNavigationMode::forceFullLoad
        && lastMainFrameNavigationType_ == NavigationType::backForward && requestedURL_
        && previewURLsMatch(currentURL, requestedURL_) && error.isCancellation;
}

bool CanvasViewCoordinator::shouldAwaitFollowupCancelledNavigation(const NavigationError& error,
                                                                   const std::optional<std::string>& currentURL) const
{
    // The wider form of the test above: any cancellation in full-load mode while the requested
    // page is shown, whatever kind of action led to it.
    return navigationMode_ == PreviewNavigationMode::forceFullLoad && requestedURL_
        && previewURLsMatch(requestedURL_, currentURL) && error.isCancellation;
}

// Names the address still to be reached after a cancellation, or nothing when the mode is not a
// full load, no request was made or the page is already there. With the page on /a and a request
// for /b it answers /b. If the followed target matches the request, the target's own spelling is
// kept.
std::optional<std::string> CanvasViewCoordinator::fallbackCancelledRetryTargetURL(
    const std::optional<std::string>& currentURL) const
{
    if (navigationMode_ != PreviewNavigationMode::forceFullLoad || !requestedURL_)
        return std::nullopt;
    if (previewURLsMatch(currentURL, requestedURL_))
        return std::nullopt;
    if (activeNavigationTargetURL_ && previewURLsMatch(activeNavigationTargetURL_, requestedURL_))
        return activeNavigationTargetURL_;
    return requestedURL_;
}

bool CanvasViewCoordinator::shouldRetryCancelledProvisionalNavigation(const NavigationError& error,
                                                                      const std::optional<std::string>& targetURL) const
{
    return cancelledNavigationRetryCount_ == 0 && navigationMode_ == PreviewNavigationMode::forceFullLoad && targetURL
        && error.isCancellation && sameSchemeHostAndPort(targetURL, page());
}

// Only the followed load is repeated, and only while its target is still what the host wants. The
// count is separate from that of cancelled loads and starts again with each new request.
bool CanvasViewCoordinator::shouldRetryTimedOutNavigation(const NavigationError& error, bool wasActive,
                                                          const std::optional<std::string>& targetURL) const
{
    return error.timedOut && wasActive && targetURL && previewURLsMatch(targetURL, requestedURL_)
        && timedOutLoadRetryCount_ < kTimedOutLoadRetries && webView_;
}

// ---------------------------------------------------------------------------
// Retries

void CanvasViewCoordinator::armPendingRetry(const std::string& targetURL, std::chrono::milliseconds delay,
                                            void (CanvasViewCoordinator::*perform)(const std::string&))
{
    // Both kinds of retry share one timer and one target, so arming either replaces the other.
    // This has to run before retryClock_ changes, because the old timer must be cancelled on the
    // clock that scheduled it. It also empties the stored target, so targetURL must not be a
    // reference to that member.
    clearPendingCancelledRetry();
    pendingCancelledRetryTargetURL_ = targetURL;
    retryClock_ = &currentClock();
    // Remembered because the clock is held by a plain pointer and may be gone by the time the
    // timer is cancelled.
    retryClockLifetime_ = retryClock_->lifetime();
    std::weak_ptr<CanvasViewCoordinator*> weak = lifetime_;
    // The callback owns a copy of the target and watches the coordinator weakly, so it depends on
    // neither the caller's string nor this object outliving the delay.
    pendingCancelledRetryTimer_ = retryClock_->schedule(delay, [weak, targetURL, perform] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        CanvasViewCoordinator& self = **alive;
        // The timer has fired, so its id is dropped first; otherwise the clean-up inside the retry
        // would try to cancel it. The target is then checked again, as the slot may have been
        // emptied or given to another address.
        self.pendingCancelledRetryTimer_.reset();
        if (!self.webView_ || !previewURLsMatch(self.pendingCancelledRetryTargetURL_, targetURL))
            return;
        (self.*perform)(targetURL);
    });
}

// Does not count the attempt yet; performCancelledProvisionalRetry does that when the retry really
// runs.
void CanvasViewCoordinator::scheduleCancelledProvisionalRetry(const std::string& targetURL)
{
    armPendingRetry(targetURL, kCancelledRetryDelay, &CanvasViewCoordinator::performScheduledCancelledRetry);
}

// Here "timeout" means that the retry delay has run out, not that a load timed out.
void CanvasViewCoordinator::performScheduledCancelledRetry(const std::string& targetURL)
{
    performCancelledProvisionalRetry(targetURL, "timeout");
}

// Counted when scheduled, unlike a cancelled retry, so the attempt number is already right when
// the load is reported.
void CanvasViewCoordinator::scheduleTimedOutNavigationRetry(const std::string& targetURL)
{
    timedOutLoadRetryCount_ += 1;
    armPendingRetry(targetURL, kTimedOutRetryDelay, &CanvasViewCoordinator::performTimedOutNavigationRetry);
}

// Reached through armPendingRetry, whose callback has already checked that a view exists. It is
// always a native load, even if the page could navigate itself. The report counts the first load
// as attempt 1, so the first retry, with a count of 1, says attempt=2.
void CanvasViewCoordinator::performTimedOutNavigationRetry(const std::string& targetURL)
{
    clearPendingCancelledRetry();
    setLoading(true);
    activeNavigationTargetURL_ = targetURL;
    report("nativeLoadRequested", { { "webViewID", webViewIDText() },
                                    { "target", targetURL },
                                    { "reason", "retry-timed-out" },
                                    { "attempt", std::to_string(timedOutLoadRetryCount_ + 1) } });
    activeNavigation_ = webView_->load(targetURL, kLoadTimeout);
}

// Repeats a cancelled load, either after the delay or from a posted turn. It runs only if the
// pending slot still holds this target, then empties the slot and uses up one attempt before it
// starts anything.
void CanvasViewCoordinator::performCancelledProvisionalRetry(const std::string& targetURL, std::string_view reason)
{
    if (!previewURLsMatch(pendingCancelledRetryTargetURL_, targetURL))
        return;
    clearPendingCancelledRetry();
    cancelledNavigationRetryCount_ += 1;
    setLoading(true);
    activeNavigationTargetURL_ = targetURL;

    // If the page shown is on the same server and at another address, it is asked to go there
    // itself; otherwise the view loads the target natively.
    if (shouldBrowserInitiateHardNavigation(page(), targetURL)) {
        report("retryCancelledProvisionalNavigationBrowserInitiated",
               { { "webViewID", webViewIDText() }, { "target", targetURL }, { "reason", std::string(reason) } });
        browserInitiatedHardNavigate(targetURL);
        return;
    }
    report("retryCancelledProvisionalNavigation",
           { { "webViewID", webViewIDText() }, { "target", targetURL }, { "reason", std::string(reason) } });
    report("nativeLoadRequested", { { "webViewID", webViewIDText() },
                                    { "target", targetURL },
                                    { "reason", "retry-cancelled-provisional-" + std::string(reason) } });
    if (webView_)
        activeNavigation_ = webView_->load(targetURL, kLoadTimeout);
}

void CanvasViewCoordinator::postCancelledRetry(const std::string& targetURL, std::string_view reason)
{
    // On a later turn, once WebKit has the answer to the action being decided.
    std::weak_ptr<CanvasViewCoordinator*> weak = lifetime_;
    // Both texts are copied because the caller's strings end with the policy decision. The view is
    // looked up again on the later turn, since it may have been detached by then.
    postToMainContext([weak, target = targetURL, why = std::string(reason)] {
        const auto alive = weak.lock();
        if (!alive || !(*alive)->webView_)
            return;
        CanvasViewCoordinator& self = **alive;
        // Fills the slot that performCancelledProvisionalRetry checks; without it the retry would
        // return at once. No timer belongs to this entry.
        self.pendingCancelledRetryTargetURL_ = target;
        self.performCancelledProvisionalRetry(target, why);
    });
}

// Empties the slot, and may be called when nothing is waiting. The clock is touched only if it
// still exists, since retryClock_ would otherwise point at a destroyed object.
void CanvasViewCoordinator::clearPendingCancelledRetry()
{
    if (pendingCancelledRetryTimer_ && !retryClockLifetime_.expired())
        retryClock_->cancel(*pendingCancelledRetryTimer_);
    pendingCancelledRetryTimer_.reset();
    pendingCancelledRetryTargetURL_.reset();
}

bool CanvasViewCoordinator::isStaleLoadOfCurrentPage(const NavigationAction& action) const
{
    // A reload of the page being left, or its script loading its own address
    // again (a development server's full reload after a file change): either
    // would take the frame back from the page the canvas is heading for. A
    // script's load counts only while a load of the canvas's own is on its
    // way there; the page's router leads a soft navigation, and its loads are
    // its own. A redirect is the server's answer to a load, not a load of
    // the page: WebKit already shows its address as the page's.
    if (action.navigationType == NavigationType::reload)
        return true;
    // The canvas is on its way if either the load being followed or a waiting retry leads to the
    // requested address. A missing address matches nothing, so with no request this is false.
    const bool headingThere = previewURLsMatch(activeNavigationTargetURL_, requestedURL_)
        || previewURLsMatch(pendingCancelledRetryTargetURL_, requestedURL_);
    return action.navigationType == NavigationType::other && !action.isRedirect
        && navigationMode_ == PreviewNavigationMode::forceFullLoad && headingThere;
}

// Recognises the reload that follows a settled history step: it must be for the page shown, the
// page requested and the page that was settled, all at once. Any other reload is left to the later
// rules.
bool CanvasViewCoordinator::shouldCancelSettledHistoryReload(const std::optional<std::string>& requestURL,
                                                             const std::optional<std::string>& currentURL,
                                                             bool isMainFrame, NavigationType navigationType) const
{
    return isMainFrame && navigationType == NavigationType::reload && previewURLsMatch(requestURL, currentURL)
        && previewURLsMatch(requestURL, requestedURL_)
        && previewURLsMatch(requestURL, settledCancelledCommittedNavigationURL_);
}

// ---------------------------------------------------------------------------
// Navigation policy

NavigationPolicy CanvasViewCoordinator::decidePolicy(const NavigationAction& action)
{
    // WebKitGTK cannot tell a subframe's request from the top frame's; such
    // requests count as the top frame's here, and the main document's
    // response is checked again in decideResponsePolicy.
    const bool isMainFrame = action.frame != NavigationFrame::sub;
    const auto& requestURL = action.requestURL;
    const auto current = page();
    const bool matchesCurrent = previewURLsMatch(requestURL, current);
    const bool matchesTarget = previewURLsMatch(requestURL, requestedURL_);

    if (isMainFrame) {
        // Recorded before any decision returns. didStartProvisionalNavigation compares this
        // address with the target to adopt a load, and the settle test reads the type.
        lastMainFrameNavigationActionURL_ = requestURL;
        lastMainFrameNavigationType_ = action.navigationType;
    }

    report("decidePolicyForNavigationAction",
           { { "webViewID", webViewIDText() },
             { "request", urlText(requestURL) },
             { "mainFrame", boolText(isMainFrame) },
             { "type", std::to_string(static_cast<int>(action.navigationType)) },
             { "typeLabel", std::string(navigationTypeLabel(action.navigationType)) },
             { "matchesCurrent", boolText(matchesCurrent) },
             { "matchesTarget", boolText(matchesTarget) } });

    // Without an address there is nothing to compare, so the request goes through before any rule
    // below reads it.
    if (!requestURL)
        return NavigationPolicy::allow;

    // The target is taken out with the first history action, whether or not it matches, so a later
    // step by the user is not measured against it.
    if (isMainFrame && action.navigationType == NavigationType::backForward && historyStepTargetURL_) {
        const std::string target = *std::exchange(historyStepTargetURL_, std::nullopt);
        // The history list can change between choosing a neighbour and stepping to it. If the step
        // was meant for /b but asks for /c, it is cancelled and /b is loaded instead, provided the
        // host still wants /b. With a limit of 2, counts 0 and 1 still allow this; after that the
        // step is judged by the rules below.
        if (!previewURLsMatch(requestURL, target) && previewURLsMatch(target, requestedURL_)
            && cancelledNavigationRetryCount_ < 2) {
            report("cancelledMisdirectedHistoryNavigationAction",
                   { { "webViewID", webViewIDText() }, { "request", *requestURL }, { "target", target } });
            postCancelledRetry(target, "misdirected-history-step");
            return NavigationPolicy::cancel;
        }
    }

    // Applies only when the load would keep the page being left: it matches the page shown but not
    // the request. Reloading the page the host asked for is not affected.
    if (isMainFrame && isStaleLoadOfCurrentPage(action) && matchesCurrent && !matchesTarget && requestedURL_) {
        report("cancelledStaleReloadNavigationAction",
               { { "webViewID", webViewIDText() }, { "request", *requestURL }, { "target", urlText(requestedURL_) } });
        // A retry that is already waiting gives the target, otherwise it is worked out from the
        // request.
        auto retryTarget = pendingCancelledRetryTargetURL_;
        if (!retryTarget)
            retryTarget = fallbackCancelledRetryTargetURL(current);
        // The load is refused even when no retry is posted. The limit keeps a page that reloads
        // itself again and again from causing endless retries.
        if (retryTarget && previewURLsMatch(retryTarget, requestedURL_) && cancelledNavigationRetryCount_ < 2)
            postCancelledRetry(*retryTarget, "cancelled-stale-reload");
        return NavigationPolicy::cancel;
    }

    if (shouldCancelSettledHistoryReload(requestURL, current, isMainFrame, action.navigationType)) {
        report("cancelledSettledHistoryReloadNavigationAction",
               { { "webViewID", webViewIDText() }, { "request", *requestURL }, { "target", urlText(requestedURL_) } });
        // Refuses one reload per settled step. A second reload of the same page, such as one the
        // user asks for, is not stopped by this rule.
        settledCancelledCommittedNavigationURL_.reset();
        return NavigationPolicy::cancel;
    }

    if (isLocalDevelopmentHost(requestURL))
        return NavigationPolicy::allow;

    // Another host, or no host at all (file:, mailto:, custom schemes). A link
    // the user follows opens in the browser, but only when it is a web page.
    if (action.navigationType == NavigationType::linkActivated && !action.isRedirect) {
        if (urlOpener_ && isHttpScheme(URLComponents::parse(*requestURL)))
            urlOpener_->openURL(*requestURL);
        return NavigationPolicy::cancel;
    }
    // A request known to be the top frame's may not leave the development server. One whose frame
    // is unknown passes here, since refusing it would also block subframes of other hosts.
    if (action.frame == NavigationFrame::main)
        return NavigationPolicy::cancel;
    return NavigationPolicy::allow;
}

// The second check of the top frame, made when it is certain which resource is the main document.
// A foreign page that decidePolicy let through because its frame was unknown is stopped here,
// while resources other than the main document pass.
NavigationPolicy CanvasViewCoordinator::decideResponsePolicy(const NavigationResponse& response)
{
    if (!response.isMainFrameMainResource)
        return NavigationPolicy::allow;
    if (isLocalDevelopmentHost(response.url)) {
        // The host tells an error page from a page with nothing to edit by it.
        if (response.statusCode)
            report("mainFrameResponse", { { "webViewID", webViewIDText() },
                                          { "url", urlText(response.url) },
                                          { "status", std::to_string(*response.statusCode) } });
        return NavigationPolicy::allow;
    }
    report("cancelledForeignMainFrameResponse", { { "webViewID", webViewIDText() }, { "request", urlText(response.url) } });
    return NavigationPolicy::cancel;
}

// False until update() has named a server, and false for an address that is missing or does not
// parse. In decidePolicy such a request is then treated like one to another host.
bool CanvasViewCoordinator::isLocalDevelopmentHost(const std::optional<std::string>& url) const
{
    if (!url || !developmentServer_)
        return false;
    const auto parts = URLComponents::parse(*url);
    return parts && sameLocalServer(*parts, *developmentServer_);
}

// ---------------------------------------------------------------------------
// Choosing a navigation

bool CanvasViewCoordinator::shouldSoftNavigate(const std::optional<std::string>& currentURL,
                                               const std::string& targetURL) const
{
    // A script can only navigate from a page that is already shown, and the router can only reach
    // pages of its own server. The last comparison is on the exact text, so going from /a to /a/
    // still counts as a navigation although previewURLsMatch treats the two as the same page.
    if (!currentURL)
        return false;
    return sameSchemeHostAndPort(currentURL, targetURL) && isLocalDevelopmentHost(targetURL)
        && *currentURL != targetURL;
}

// A hard navigation from inside the page has the same needs as a soft one: a page on the same
// server and a different address.
bool CanvasViewCoordinator::shouldBrowserInitiateHardNavigation(const std::optional<std::string>& currentURL,
                                                                const std::string& targetURL) const
{
    return shouldSoftNavigate(currentURL, targetURL);
}

// Looks only at the direct neighbours in the history, so an entry two steps back is loaded anew.
// If both neighbours match, back is chosen.
std::optional<CanvasViewCoordinator::BackForwardNavigationTarget>
CanvasViewCoordinator::backForwardNavigationTarget(const std::string& targetURL) const
{
    if (!webView_)
        return std::nullopt;
    if (previewURLsMatch(webView_->backItemURL(), targetURL))
        return BackForwardNavigationTarget::back;
    if (previewURLsMatch(webView_->forwardItemURL(), targetURL))
        return BackForwardNavigationTarget::forward;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Performers

void CanvasViewCoordinator::performBackForwardNavigation(BackForwardNavigationTarget target,
                                                         const std::string& targetURL,
                                                         const std::optional<std::string>& navigationID)
{
    clearPendingCancelledRetry();
    settledCancelledCommittedNavigationURL_.reset();
    setLoading(true);
    activeNavigationTargetURL_ = targetURL;
    // Lets decidePolicy check that the step really leads to this address.
    historyStepTargetURL_ = targetURL;
    const bool back = target == BackForwardNavigationTarget::back;
    report("historyNavigationRequested",
           { { "webViewID", webViewIDText() }, { "direction", back ? "back" : "forward" }, { "target", targetURL } });
    if (!webView_) {
        activeNavigation_.reset();
        return;
    }
    // The page runs scripts in the order they are sent, so it watches before
    // the step reaches it. A step that loads another document ends the watch
    // with the page it leaves.
    if (navigationID)
        webView_->evaluateJavaScript(observeNavigationScript(navigationID), [](const CanvasScriptResult&) {});
    // If the view gives no handle for the step, activeNavigation_ stays empty and
    // didStartProvisionalNavigation fills it once the start matches the target stored above.
    activeNavigation_ = back ? webView_->goBack() : webView_->goForward();
}

// Leaves the navigation to the page's router, so no handle and no target are recorded here. The
// script's answer goes only into the debug report; neither outcome turns the loading state off or
// starts another load.
void CanvasViewCoordinator::softNavigate(const std::string& targetURL, const std::optional<std::string>& navigationID)
{
    clearPendingCancelledRetry();
    settledCancelledCommittedNavigationURL_.reset();
    setLoading(true);
    const std::string navigationIDText = urlText(navigationID);
    report("softNavigateRequested",
           { { "webViewID", webViewIDText() }, { "target", targetURL }, { "navigationID", navigationIDText } });
    if (!webView_)
        return;

    const auto parts = URLComponents::parse(targetURL);
    const std::string targetPath = parts ? parts->pathQueryAndFragment() : std::string();
    std::weak_ptr<CanvasViewCoordinator*> weak = lifetime_;
    // The answer may come after the coordinator is gone, so the callback holds copies of the texts
    // and a weak reference.
    webView_->evaluateJavaScript(softNavigationScript(targetURL, targetPath, navigationID),
                                 [weak, targetURL, navigationIDText](const CanvasScriptResult& result) {
                                     const auto alive = weak.lock();
                                     if (!alive)
                                         return;
                                     CanvasViewCoordinator& self = **alive;
                                     if (result.failed()) {
                                         self.report("softNavigateEvaluationFailed",
                                                     { { "webViewID", self.webViewIDText() },
                                                       { "target", targetURL },
                                                       { "navigationID", navigationIDText },
                                                       { "error", *result.error } });
                                         return;
                                     }
                                     self.report("softNavigateEvaluationCompleted",
                                                 { { "webViewID", self.webViewIDText() },
                                                   { "target", targetURL },
                                                   { "navigationID", navigationIDText },
                                                   { "result", resultText(result.value) } });
                                 });
}

// Has the page assign its own location instead of calling load(). This gives no handle, so the old
// one is cleared and the target recorded; when the page's request has passed decidePolicy and
// starts, the matching address makes that load the followed one.
void CanvasViewCoordinator::browserInitiatedHardNavigate(const std::string& targetURL)
{
    clearPendingCancelledRetry();
    settledCancelledCommittedNavigationURL_.reset();
    setLoading(true);
    activeNavigation_.reset();
    activeNavigationTargetURL_ = targetURL;
    report("browserHardNavigateRequested", { { "webViewID", webViewIDText() }, { "target", targetURL } });
    if (!webView_)
        return;

    std::weak_ptr<CanvasViewCoordinator*> weak = lifetime_;
    webView_->evaluateJavaScript(hardNavigationScript(targetURL), [weak, targetURL](const CanvasScriptResult& result) {
        const auto alive = weak.lock();
        if (!alive)
            return;
        CanvasViewCoordinator& self = **alive;
        // Success only means that the script ran. The load itself is followed through the
        // navigation callbacks.
        if (!result.failed()) {
            self.report("browserHardNavigateEvaluationCompleted",
                        { { "webViewID", self.webViewIDText() }, { "target", targetURL }, { "result", resultText(result.value) } });
            return;
        }
        self.report("browserHardNavigateEvaluationFailed",
                    { { "webViewID", self.webViewIDText() }, { "target", targetURL }, { "error", *result.error } });
        // The page could not run the script, so the view loads the target natively. Target and
        // loading state are set again because other callbacks may have changed them while the
        // script was pending.
        self.setLoading(true);
        self.activeNavigationTargetURL_ = targetURL;
        self.report("nativeLoadRequested",
                    { { "webViewID", self.webViewIDText() }, { "target", targetURL }, { "reason", "browser-eval-failed" } });
        if (self.webView_)
            self.activeNavigation_ = self.webView_->load(targetURL, kLoadTimeout);
    });
}

// ---------------------------------------------------------------------------
// URL comparisons and scripts

std::string CanvasViewCoordinator::normalizedPreviewPath(const std::optional<std::string>& path)
{
    if (!path || path->empty() || *path == "/")
        return "/";
    // Drops one slash at the end: "/a/" becomes "/a", while "/a//" becomes "/a/".
    if (path->back() == '/')
        return path->substr(0, path->size() - 1);
    return *path;
}

// Tells whether two addresses name the same page although they may be spelled differently. Only
// the path is normalised; query and fragment must be equal, so /a/ matches /a but /a?x=1 does not.
// A missing or unparsable address matches nothing, not even itself, which is why update() compares
// the texts as well.
bool CanvasViewCoordinator::previewURLsMatch(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return false;
    const auto left = URLComponents::parse(*a);
    const auto right = URLComponents::parse(*b);
    if (!left || !right)
        return false;
    return left->scheme == right->scheme && left->host == right->host && left->port == right->port
        && normalizedPreviewPath(left->path) == normalizedPreviewPath(right->path) && left->query == right->query
        && left->fragment == right->fragment;
}

std::string CanvasViewCoordinator::observeNavigationScript(const std::optional<std::string>& navigationID)
{
    // The comma makes true the value of the whole expression, so the script answers the same with
    // or without the runtime in the page.
    return "window.__plivar?.startObservedNavigation?.(" + CanvasCommand::stringLiteral(navigationID.value_or(""))
        + "), true";
}

std::string CanvasViewCoordinator::softNavigationScript(const std::string& targetURL, const std::string& targetPath,
                                                        const std::optional<std::string>& navigationID)
{
    // Watching starts before the push, so the route change is not missed. The prefetch is only a
    // help: both a thrown error and a rejected promise are dropped. If the runtime offers
    // whenRouterReady, the push is handed to it and may run later. Without a router, or when
    // pushing throws, the page assigns the full URL instead. The returned word names the way taken
    // and ends up in the debug report.
    return "(function () {\n"
           "  const targetUrl = " + CanvasCommand::stringLiteral(targetURL) + ";\n"
           "  const targetPath = " + CanvasCommand::stringLiteral(targetPath) + ";\n"
           "  const navigationID = " + CanvasCommand::stringLiteral(navigationID.value_or("")) + ";\n"
           "  try {\n"
           "    const router = window.next?.router;\n"
           "    if (router && typeof router.push === 'function') {\n"
           "      window.__plivar?.startObservedNavigation?.(navigationID);\n"
           "      if (typeof router.prefetch === 'function') {\n"
           "        try {\n"
           "          Promise.resolve(router.prefetch(targetPath)).catch(function () {});\n"
           "        } catch (prefetchError) {}\n"
           "      }\n"
           "      const push = function () {\n"
           "        try {\n"
           "          router.push(targetPath);\n"
           "        } catch (pushError) {\n"
           "          window.location = targetUrl;\n"
           "        }\n"
           "      };\n"
           "      const whenReady = window.__plivar?.whenRouterReady;\n"
           "      if (typeof whenReady !== 'function') {\n"
           "        push();\n"
           "        return 'next-router-push';\n"
           "      }\n"
           "      return whenReady(push) ? 'next-router-push' : 'next-router-push-when-ready';\n"
           "    }\n"
           "    window.location = targetUrl;\n"
           "    return 'location';\n"
           "  } catch (error) {\n"
           "    window.location = targetUrl;\n"
           "    return 'location-fallback';\n"
           "  }\n"
           "})()";
}

std::string CanvasViewCoordinator::hardNavigationScript(const std::string& targetURL)
{
    // The address is compared as exact text with the page's own. If they are equal the script
    // assigns nothing, and its answer says so in the report.
    return "(function () {\n"
           "  const targetUrl = " + CanvasCommand::stringLiteral(targetURL) + ";\n"
           "  if (window.location.href === targetUrl) return 'already-at-target';\n"
           "  window.location = targetUrl;\n"
           "  return 'location-assign';\n"
           "})()";
}

} // namespace plivar
