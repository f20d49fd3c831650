// The root object's preview navigation: requests, the runtime's soft-navigation
// messages, the canvas view's load reports, the fallbacks that force a page
// load, the route prefetch and the warm-up that ends the configuring phase.

#include "Plivar/App/AppState.hpp"

#include "Plivar/Canvas/RouteLocations.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Stores/EditingStore.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Strings.hpp"

#include <glib-object.h>
#include <glib.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace plivar {

namespace {

// The notice of a page that answered with an error and shows nothing to edit.
constexpr const char* kPageErrorTitle = "Page Shows an Error";

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

// An absent value and the literal text "nil" come out the same, so the result belongs in event
// details and not in decisions.
std::string orNil(const std::optional<std::string>& text)
{
    return text.value_or("nil");
}

std::string modeName(PreviewNavigationMode mode)
{
    return std::string(toString(mode));
}

// A URL or a location relative to the development server split into its
// parts as written; none for text that is not a URI reference.
using LocationParts = RouteLocations::Parts;

std::optional<LocationParts> splitLocation(const std::string& text)
{
    return RouteLocations::splitReference(text, false);
}

// The delimiters are put back here because the parts are held without them: path "/shop", query
// "tab=1" and fragment "top" give "/shop?tab=1#top". A query that is present but empty still adds
// its "?", so "/shop?" stays distinct from "/shop".
std::string locationText(const std::string& path, const LocationParts& parts)
{
    std::string text = path;
    if (parts.query)
        text += "?" + *parts.query;
    if (parts.fragment)
        text += "#" + *parts.fragment;
    return text;
}

// The real canvas web view as forced loads drive it. It holds the web view
// weakly; a load that has not committed within its time-out is stopped.
class WebKitFullLoadDriver final : public CanvasWebViewDriving {
public:
    // Neither the web view nor the evaluator is kept alive by the driver. Each method that touches
    // one has to ask whether it still exists and cope with the answer no.
    WebKitFullLoadDriver(WebKitWebView* webView, std::weak_ptr<CanvasScriptEvaluating> evaluator)
        : evaluator_(std::move(evaluator))
    {
        g_weak_ref_init(&webView_, webView);
        // Only "load-changed": the canvas view handles "load-failed" first and
        // stops its emission. A load that failed leaves the timer armed; it
        // then stops whatever has not committed by the deadline.
        loadChangedHandler_ = g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), this);
    }

    // The signal handler holds a bare pointer to this driver, so it has to be disconnected while
    // the web view lives, or a later load would call into freed memory. If the view is already
    // gone, its handlers went with it and just the weak reference is left to clear.
    ~WebKitFullLoadDriver() override
    {
        cancelTimeout();
        if (auto* view = strongWebView()) {
            g_signal_handler_disconnect(view, loadChangedHandler_);
            g_object_unref(view);
        }
        g_weak_ref_clear(&webView_);
    }

    // The identity is the view's address in hexadecimal. A view that is gone yields "0", so
    // drivers whose views have been destroyed share one ID.
    std::string webViewID() const override
    {
        auto* view = strongWebView();
        char text[32];
        std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(view));
        if (view)
            g_object_unref(view);
        return text;
    }

    // The URI text belongs to the web view, so it is copied into a string before the reference is
    // released. An empty URI counts as none, the same answer as for a view that is gone.
    std::optional<std::string> currentURL() const override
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

    // History steps are the canvas view's own business.
    std::optional<std::string> backItemURL() const override { return std::nullopt; }
    std::optional<std::string> forwardItemURL() const override { return std::nullopt; }
    std::optional<CanvasNavigationHandle> goBack() override { return std::nullopt; }
    std::optional<CanvasNavigationHandle> goForward() override { return std::nullopt; }
    void setTrustedOrigin(const std::optional<std::string>&) override {}

    // Whatever is loading is stopped before the new request goes out, and the deadline is armed
    // after it, replacing that of an earlier forced load. The result is none whether or not a load
    // was started, so a caller learns the outcome from the canvas view's load reports.
    std::optional<CanvasNavigationHandle> load(const std::string& url, std::chrono::seconds timeout) override
    {
        auto* view = strongWebView();
        if (!view)
            return std::nullopt;
        webkit_web_view_stop_loading(view);
        WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
        webkit_web_view_load_request(view, request);
        // Loading does not take over this reference to the request, so it is released here.
        g_object_unref(request);
        g_object_unref(view);
        armTimeout(timeout);
        return std::nullopt;
    }

    // With the evaluator gone, the failure is posted to the main context instead of being
    // delivered inside this call, so a caller does not find its completion running before the call
    // has returned. An empty completion is accepted on that path.
    void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) override
    {
        if (auto evaluator = evaluator_.lock()) {
            evaluator->evaluateJavaScript(script, std::move(completion));
            return;
        }
        if (completion)
            postToMainContext([completion] { completion(CanvasScriptResult::failure("The canvas web view is gone")); });
    }

private:
    // Returns a new strong reference, or null once the view is destroyed. The caller owns that
    // reference and must release it with g_object_unref, or the web view would be kept alive for
    // good.
    WebKitWebView* strongWebView() const { return static_cast<WebKitWebView*>(g_weak_ref_get(&webView_)); }

    // The clock is remembered together with its lifetime, since the timer has to be cancelled on
    // the clock that issued it, even if currentClock() answers with another one by then. One
    // deadline exists at a time: arming cancels the one before.
    void armTimeout(std::chrono::seconds timeout)
    {
        cancelTimeout();
        clock_ = &currentClock();
        clockLifetime_ = clock_->lifetime();
        // The callback captures a weak pointer to the driver's lifetime token and not the driver.
        // Once the driver is destroyed the token is gone, and a timer that still fires does
        // nothing.
        std::weak_ptr<WebKitFullLoadDriver*> weak = lifetime_;
        timer_ = clock_->schedule(timeout, [weak] {
            const auto alive = weak.lock();
            if (!alive)
                return;
            auto& self = **alive;
            // The timer has fired, so its ID is dropped before anything else; a later
            // cancelTimeout must not hand a used ID back to the clock.
            self.timer_.reset();
            if (auto* view = self.strongWebView()) {
                webkit_web_view_stop_loading(view);
                g_object_unref(view);
            }
        });
    }

    // Can be called with no timer pending. When the clock itself has gone, the ID is just
    // forgotten, as the stored pointer to the clock no longer points at anything.
    void cancelTimeout()
    {
        if (timer_ && !clockLifetime_.expired())
            clock_->cancel(*timer_);
        timer_.reset();
    }

    // The started and redirected events leave the deadline running, because it guards against a
    // server that takes the request and never delivers a page. Once the page has committed, a slow
    // remainder is not cut off.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
            static_cast<WebKitFullLoadDriver*>(data)->cancelTimeout();
    }

    // GLib registers the address of this field with the web view, so the driver must stay where it
    // was constructed and must not be copied or moved. It is mutable because reading a weak
    // reference takes a non-const pointer, also from const methods.
    mutable GWeakRef webView_;
    std::weak_ptr<CanvasScriptEvaluating> evaluator_;
    gulong loadChangedHandler_ = 0;
    Clock* clock_ = nullptr;
    std::weak_ptr<void> clockLifetime_;
    std::optional<Clock::TimerId> timer_;
    // Token whose destruction tells a pending timer callback that the driver is gone. Nothing may
    // keep a strong copy beyond a single callback, or the callback would follow a dangling
    // pointer.
    std::shared_ptr<WebKitFullLoadDriver*> lifetime_ = std::make_shared<WebKitFullLoadDriver*>(this);
};

} // namespace

// -- Requests ------------------------------------------------------------------------

void AppState::beginPreviewNavigation(const std::optional<std::string>& url, const std::string& source,
                                      PreviewNavigationMode mode)
{
    // The fallback tasks carry the address and ID of the navigation before, which this one
    // replaces. The retry count goes back to zero so that the new navigation has its own single
    // retry after a stale commit.
    cancelPreviewNavigationFallbacks();
    pendingForceFullLoadRetryCount_ = 0;
    recordPreviewEvent("beginPreviewNavigationRequested",
                       "source=" + source + " target=" + orNil(url) + " mode=" + modeName(mode));
    // The canvas moves only when the requested address changes; a forced
    // load of the address asked for last (a scenario or sign-in reloading the
    // page shown) would otherwise leave the preview loading for good, as no
    // fallback watches that mode. The web view loads it itself. A finished
    // navigation clears the session's request while the canvas still holds
    // it, so then the page shown is the address asked for last.
    const auto& requested = projectSessionStore_->requestedPreviewURL();
    const bool sameRequest = url
        && (requested == url || (!requested && previewURLsMatch(projectSessionStore_->currentPreviewURL(), url)));
    // sameRequest is worked out before this call because it asks about the address requested
    // before this one, which the session is now told to replace.
    projectSessionStore_->beginPreviewNavigation(url, mode);
    if (mode == PreviewNavigationMode::automatic) {
        // The ID is read after the session has begun the navigation, so that the fallback later
        // compares against the navigation it was set up for. Without an address or an ID, no
        // fallback is started.
        schedulePreviewDispatchFallback(url, projectSessionStore_->previewNavigationID(), source);
    } else if (sameRequest) {
        // sameRequest implies that an address was given, so it can be dereferenced here. With no
        // live web view the request just stays with the session.
        if (const auto page = liveCanvasWebViewDriver()) {
            recordPreviewEvent("beginPreviewNavigationReloadsRequestedPage", "target=" + *url);
            loadCanvasNatively(page, *url);
        }
    }
}

// Opens either the item's own path or the explicit location given with it. An explicit location
// skips the check that the item is openable, as the item then serves for selection and for
// labelling the events. A location the session cannot turn into a preview address ends the call
// without any change.
void AppState::openProjectNavigatorItem(const ProjectNavigatorItem& item,
                                        const std::optional<std::string>& relativeLocation)
{
    std::string location;
    if (relativeLocation) {
        location = *relativeLocation;
    } else {
        if (!item.openable || !item.urlPath)
            return;
        location = *item.urlPath;
    }
    const auto target = projectSessionStore_->previewURL(location);
    if (!target)
        return;
    const auto& session = *projectSessionStore_;
    const auto current = session.currentPreviewURL() ? session.currentPreviewURL() : previewURL();

    // A page that is already shown is selected without being loaded again. While a load is in
    // progress the same address does start a new navigation, because the page known as current may
    // be about to be replaced.
    if (previewURLsMatch(target, current) && !session.isPreviewLoading()) {
        recordPreviewEvent("openProjectNavigatorItemSkipped",
                           "item=" + item.id + " path=" + location + " target=" + *target);
        // The item the user chose stays selected, also when the route map
        // matches another item to the same address.
        navigationStore_->setCurrentPreviewURL(target);
        navigationStore_->setSelectedProjectItemID(item.id);
        return;
    }
    record("navigation.project-route", "Opened project navigator route",
           {{"itemID", item.id}, {"path", location}, {"targetURL", *target}});
    // The prefetch has to come before the navigation begins, since prefetchPreviewRouteIfNeeded
    // declines while the preview is loading.
    prefetchPreviewRouteIfNeeded(location, PreviewNavigationMode::forceFullLoad);
    beginPreviewNavigation(target, "project-navigator:" + item.id, PreviewNavigationMode::forceFullLoad);
    navigationStore_->setSelectedProjectItemID(item.id);
}

// Follows the same path as a navigator item: resolve, stop if the page is already shown and
// settled, otherwise prefetch and then force a full load. On the early return just the navigator's
// address is brought up to date; the view's selection and the end of a rename belong to a new
// navigation.
void AppState::openSavedProjectView(const SavedProjectView& view)
{
    const auto target = projectSessionStore_->previewURL(view.relativeURL);
    if (!target)
        return;
    const auto& session = *projectSessionStore_;
    const auto current = session.currentPreviewURL() ? session.currentPreviewURL() : previewURL();
    if (previewURLsMatch(target, current) && !session.isPreviewLoading()) {
        navigationStore_->setCurrentPreviewURL(target);
        return;
    }
    record("navigation.saved-view", "Opened saved project view",
           {{"savedViewID", view.id}, {"path", view.relativeURL}, {"targetURL", *target}});
    prefetchPreviewRouteIfNeeded(view.relativeURL, PreviewNavigationMode::forceFullLoad);
    beginPreviewNavigation(target, "saved-view:" + view.id, PreviewNavigationMode::forceFullLoad);
    navigationStore_->setSelectedSavedViewID(view.id);
    if (navigationStore_->editingSavedViewID())
        navigationStore_->cancelSavedViewRename(view);
}

void AppState::saveCurrentPreviewAsView()
{
    record("navigation.saved-view.create", "Saved current preview as a bookmarked view");
    navigationStore_->saveCurrentPreviewAsView();
}

// Query and fragment are dropped before the lookup, so "/shop?tab=1" and "/shop" count as one
// route and are requested once.
void AppState::prefetchPreviewRouteIfNeeded(const std::string& relativeLocation, PreviewNavigationMode mode)
{
    const auto parts = splitLocation(relativeLocation);
    const auto path = normalizedPreviewPath(parts ? std::optional<std::string>(parts->path) : std::nullopt);
    if (path.empty() || prefetchedPreviewRoutePaths_.contains(path))
        return;
    const auto& session = *projectSessionStore_;
    // Nothing is requested during a startup phase or a page load. The path is not remembered in
    // that case, so a later call can still request it.
    if (session.phase() || session.isPreviewLoading())
        return;
    recordPreviewEvent("prefetchRouteOnDemand", "path=" + path + " mode=" + modeName(mode));
    // The path is remembered as soon as it has been requested, without waiting for an outcome.
    editingStore_->prefetchRoutes({path});
    prefetchedPreviewRoutePaths_.insert(path);
}

void AppState::noteSlowCanvasScript(const std::string& scriptHead)
{
    logger_.record("canvas.evaluation.slow", "A page script has not answered for 20 s", {{"script", scriptHead}});
}

// The ID has to come from the tree of the document now in the canvas: a committed load replaces
// the document, and its DOM ids start afresh.
void AppState::selectFromTree(const std::string& domId)
{
    record("selection.tree", "Selected element from components sidebar", {{"domId", domId}});
    editingStore_->selectElementInCanvas(domId);
    editingStore_->scrollCanvasToElement(domId);
}

// Without a canvas the answer is an empty value and not an exception. Errors of the evaluation
// itself pass through to the caller; evaluateCanvasStringQuietly is the variant that turns them
// into none.
Task<CanvasScriptValue> AppState::evaluateCanvasJavaScript(std::string script)
{
    // Held for the evaluation: the canvas may be taken away meanwhile, and
    // the evaluator then answers with an error of its own.
    const auto evaluator = canvasScriptEvaluator_.lock();
    if (!evaluator)
        co_return std::nullopt;
    auto evaluation = evaluator->evaluateJavaScript(std::move(script));
    auto value = co_await std::move(evaluation);
    co_return value;
}

// Folds a missing canvas, a failed script and a result that is not a string into one answer, none.
// Numbers and objects are not converted, so a script meant for this method has to return text, as
// the page snapshot does with JSON.stringify.
Task<std::optional<std::string>> AppState::evaluateCanvasStringQuietly(std::string script)
{
    CanvasScriptValue value;
    try {
        auto evaluation = evaluateCanvasJavaScript(std::move(script));
        value = co_await std::move(evaluation);
    } catch (const TaskCancelled&) {
        // Cancellation is passed on, and its handler stands before the general one, so that a
        // cancelled task ends instead of carrying on as if the page had given no answer.
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!value || !value->is_string())
        co_return std::nullopt;
    co_return value->get<std::string>();
}

// -- Soft-navigation messages ---------------------------------------------------------

void AppState::handleNavigationLocationChangedMessage(const BridgeMessage& message)
{
    auto& session = *projectSessionStore_;
    // A message counts just for the navigation that is active now. One that arrives late, from a
    // navigation since replaced, or that has no ID is recorded and dropped; taking it would commit
    // the wrong page.
    if (!message.navigationID || message.navigationID != session.previewNavigationID()) {
        recordPreviewEvent("navigationLocationChangedIgnored", "messageID=" + orNil(message.navigationID)
                                                                   + " activeID=" + orNil(session.previewNavigationID()));
        return;
    }
    const auto pageURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    if (!pageURL) {
        recordPreviewEvent("navigationLocationChangedIgnored", "messageID=" + *message.navigationID + " pageURL=nil");
        return;
    }
    // The page has shown that it is moving, so the wait for a first sign of life ends here and the
    // wait for the rendered page begins with the render fallback below.
    previewDispatchFallbackTask_.cancel();
    const auto navigationID = *message.navigationID;
    recordPreviewEvent("navigationLocationChangedAccepted", "navigationID=" + navigationID + " pageURL=" + *pageURL);
    session.recordPreviewNavigationLocationObserved(pageURL);
    // Committing with the navigationRendered strategy makes the navigation wait for the rendered
    // message. completeFullLoadRender then declines, so an element tree arriving in between cannot
    // end the navigation early.
    session.markPreviewNavigationCommitted(pageURL, PreviewRenderStrategy::navigationRendered);
    navigationStore_->setCurrentPreviewURL(pageURL);
    // The render fallback aims at the address that was asked for and not at the one the page
    // reports. If "/a" was requested and the page has moved on to "/b", a forced load starts from
    // "/a" again.
    const auto target = session.requestedPreviewURL() ? session.requestedPreviewURL() : pageURL;
    schedulePreviewRenderFallback(target, navigationID);
}

void AppState::handleNavigationRenderedMessage(const BridgeMessage& message)
{
    // This is the normal end of a soft navigation. It tests the ID as the location message does,
    // completes the session's navigation and then starts the work that has to wait until the
    // preview is no longer loading.
    auto& session = *projectSessionStore_;
    if (!message.navigationID || message.navigationID != session.previewNavigationID()) {
        recordPreviewEvent("navigationRenderedIgnored", "messageID=" + orNil(message.navigationID)
                                                            + " activeID=" + orNil(session.previewNavigationID()));
        return;
    }
    const auto navigationID = *message.navigationID;
    auto renderedURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    // A missing or unreadable address does not reject the message, since its ID already ties it to
    // the active navigation. The page known as current stands in for it.
    if (!renderedURL)
        renderedURL = session.currentPreviewURL() ? session.currentPreviewURL() : previewURL();

    // The rendered message can arrive without an accepted location change before it, or after a
    // commit that waits for an element tree. The commit is then recorded here, so that in the
    // session a soft navigation is committed before it is rendered.
    if (!session.isAwaitingPreviewRender()
        || session.previewRenderStrategy() != PreviewRenderStrategy::navigationRendered) {
        recordPreviewEvent("navigationRenderedBackfilledCommit",
                           "navigationID=" + navigationID + " pageURL=" + orNil(renderedURL));
        session.markPreviewNavigationCommitted(renderedURL, PreviewRenderStrategy::navigationRendered);
    }
    recordPreviewEvent("navigationRenderedAccepted",
                       "navigationID=" + navigationID + " pageURL=" + orNil(message.pageURL));
    session.recordPreviewNavigationRendered(renderedURL);
    session.advanceConfiguringProgress(configuringPreviewRenderedProgress);
    session.setConfiguringStage(ConfiguringStage::preparingWorkspace);
    // Both fallbacks are cancelled before the navigation is finished, as no forced load may follow
    // a page that has rendered.
    cancelPreviewNavigationFallbacks();
    session.finishPreviewNavigation(renderedURL, PreviewCompletion::Path::softNavigation);
    reconcileScenarioApplicationAfterPreviewCompletion(renderedURL);
    navigationStore_->setCurrentPreviewURL(renderedURL);
    // A soft navigation keeps the document, so no load commit comes along to request the element
    // tree; it has to be asked for here.
    requestCanvasDomTree();
    // Runs last because it declines while the preview is loading and ranks routes from the
    // navigation store's current one, which has just been updated.
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(25), 20);
}

// -- Element trees that complete a page load ------------------------------------------

void AppState::handlePageLocationChangedMessage(const BridgeMessage& message)
{
    // Handles a page that changes its own address while no navigation of ours is active. The two
    // stores take over the address, and no loading state, fallback or completion is involved.
    auto& session = *projectSessionStore_;
    const auto pageURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    // A navigation of ours is completed by its own messages and loads; the
    // page's address moves on the way.
    if (!pageURL || session.previewNavigationID() || session.isPreviewLoading()) {
        recordPreviewEvent("pageLocationChangedIgnored",
                           "pageURL=" + orNil(pageURL) + " activeID=" + orNil(session.previewNavigationID()));
        return;
    }
    // Compared as plain text and not with previewURLsMatch, so any difference in the written
    // address is taken over.
    if (session.currentPreviewURL() == pageURL)
        return;
    recordPreviewEvent("pageLocationChangedAccepted", "pageURL=" + *pageURL);
    session.setCurrentPreviewURL(pageURL);
    navigationStore_->setCurrentPreviewURL(pageURL);
}

// Searches depth first and stops at the first match. An absent tree counts as one without the
// element, which also ends the recursion at nodes that have no child list.
bool AppState::domTreeContainsDomId(const std::string& domId, const std::optional<std::vector<DomTreeNode>>& tree)
{
    if (!tree)
        return false;
    for (const auto& node : *tree) {
        if (node.domId == domId)
            return true;
        if (domTreeContainsDomId(domId, node.children))
            return true;
    }
    return false;
}

// A tree without a readable page address does not match. It could come from the document being
// replaced, and accepting it would complete the load for the wrong page.
bool AppState::domTreeMatchesCommittedPreview(const BridgeMessage& message) const
{
    const auto pageURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    if (!pageURL)
        return false;
    const auto& session = *projectSessionStore_;
    return previewURLsMatch(pageURL, session.currentPreviewURL() ? session.currentPreviewURL() : previewURL());
}

PreviewCompletion::Path AppState::previewCompletionPathForFullLoadCommit() const
{
    const auto& session = *projectSessionStore_;
    // The fallback reason is tested first because a navigation that fell back to a forced load can
    // still have its ID, and would otherwise be reported as an ordinary full load. What remains
    // without a reason, a forced mode or an ID is the initial load.
    if (session.pendingPreviewFallbackReason())
        return PreviewCompletion::Path::hardLoadFallback;
    if (session.previewNavigationMode() == PreviewNavigationMode::forceFullLoad || session.previewNavigationID())
        return PreviewCompletion::Path::fullLoad;
    return PreviewCompletion::Path::initialLoad;
}

// Completes a full page load. handleCanvasNavigationCommitted sets the domTree strategy and
// requests the tree; the tree that answers ends the load here, if its address is that of the
// committed page. Trees arriving at other times, such as after an edit or during a soft
// navigation, leave the navigation state alone.
void AppState::completeFullLoadRender(const BridgeMessage& message)
{
    auto& session = *projectSessionStore_;
    if (!session.isAwaitingPreviewRender() || session.previewRenderStrategy() != PreviewRenderStrategy::domTree
        || !domTreeMatchesCommittedPreview(message))
        return;
    session.advanceConfiguringProgress(configuringPreviewRenderedProgress);
    session.setConfiguringStage(ConfiguringStage::preparingWorkspace);
    const auto completedURL = session.currentPreviewURL() ? session.currentPreviewURL() : previewURL();
    // The completion path is worked out before the session finishes the navigation, because it
    // depends on the mode, ID and fallback reason of the navigation still in progress.
    session.finishPreviewNavigation(completedURL, previewCompletionPathForFullLoadCommit());
    reconcileScenarioApplicationAfterPreviewCompletion(completedURL);
    navigationStore_->setCurrentPreviewURL(completedURL);
    // Both calls come after the navigation has finished, since each of them declines while the
    // preview is loading.
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(25), 20);
    scheduleInitialPreviewWarmupIfNeeded();
}

// -- URL helpers ---------------------------------------------------------------------

std::string AppState::normalizedPreviewPath(const std::optional<std::string>& path)
{
    return RouteLocations::normalizeRoutePath(path);
}

// Forwards to the canvas coordinator, so that the app and the canvas share one rule for when two
// addresses mean the same page.
bool AppState::previewURLsMatch(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return CanvasViewCoordinator::previewURLsMatch(a, b);
}

// Reduces an address to a location within the site. One with path "/shop", query "tab=1" and
// fragment "top" becomes "/shop?tab=1#top" whatever its host, given that normalizing leaves that
// path as it is. Text that cannot be split gives none.
std::optional<std::string> AppState::resolvedPreviewLocation(const std::optional<std::string>& url)
{
    if (!url)
        return std::nullopt;
    const auto parts = splitLocation(*url);
    if (!parts)
        return std::nullopt;
    return locationText(normalizedPreviewPath(parts->path), *parts);
}

// Differs from resolvedPreviewLocation on bad input: a route that cannot be split is returned as
// written, so it can still be compared or reported. An empty route counts as no route.
std::optional<std::string> AppState::normalizedScenarioRoute(const std::optional<std::string>& route)
{
    if (!route || route->empty())
        return std::nullopt;
    const auto parts = splitLocation(*route);
    if (!parts)
        return route;
    return locationText(normalizedPreviewPath(parts->path), *parts);
}

// -- Fallbacks and forced loads ----------------------------------------------------------

void AppState::cancelPreviewNavigationFallbacks()
{
    // The two tasks cover successive waits of one navigation: the first until the page moves at
    // all, the second from then until it has rendered. A commit or a new navigation makes both
    // pointless.
    previewDispatchFallbackTask_.cancel();
    previewRenderFallbackTask_.cancel();
}

void AppState::schedulePreviewDispatchFallback(const std::optional<std::string>& url,
                                               const std::optional<std::string>& navigationID,
                                               const std::string& source)
{
    // Cancelled before the arguments are tested, so a call without an address or an ID still ends
    // the earlier fallback.
    previewDispatchFallbackTask_.cancel();
    if (!url || !navigationID)
        return;
    previewDispatchFallbackTask_.start(runPreviewDispatchFallback(*url, *navigationID, source));
}

// The strings are taken by value because the coroutine outlives the call that started it, and with
// it the caller's arguments.
Task<void> AppState::runPreviewDispatchFallback(std::string url, std::string navigationID, std::string source)
{
    co_await sleepFor(softNavigationDispatchFallbackDelay);
    // The state is read after the sleep, as the navigation may have been replaced, finished or
    // committed meanwhile. A different ID alone is enough to make this task stand down.
    const auto& session = *projectSessionStore_;
    // Neither a location change nor a commit has arrived for this navigation.
    if (session.previewNavigationID() != navigationID || !session.isPreviewLoading()
        || session.isAwaitingPreviewRender())
        co_return;
    recordPreviewEvent("previewDispatchFallbackTriggered",
                       "source=" + source + " target=" + url + " navigationID=" + navigationID);
    forceCanvasFullLoad(url, "dispatch-timeout");
}

void AppState::schedulePreviewRenderFallback(const std::optional<std::string>& url,
                                             const std::optional<std::string>& navigationID)
{
    previewRenderFallbackTask_.cancel();
    if (!url || !navigationID)
        return;
    previewRenderFallbackTask_.start(runPreviewRenderFallback(*url, *navigationID));
}

// Second stage, after the page has reported its new address. It acts just while the same
// navigation still waits for the rendered message; if a full load has committed meanwhile, the
// strategy is domTree and the element tree completes the navigation instead.
Task<void> AppState::runPreviewRenderFallback(std::string url, std::string navigationID)
{
    co_await sleepFor(softNavigationRenderFallbackDelay);
    const auto& session = *projectSessionStore_;
    if (session.previewNavigationID() != navigationID || !session.isPreviewLoading()
        || !session.isAwaitingPreviewRender()
        || session.previewRenderStrategy() != PreviewRenderStrategy::navigationRendered)
        co_return;
    recordPreviewEvent("previewRenderFallbackTriggered", "target=" + url + " navigationID=" + navigationID);
    forceCanvasFullLoad(url, "render-timeout");
}

// A driver set this way is used whether or not a real web view exists, which is why the flag is
// cleared: liveCanvasWebViewDriver then hands it out without looking at canvasWebView_.
void AppState::setCanvasWebViewDriver(std::shared_ptr<CanvasWebViewDriving> driver)
{
    canvasWebViewDriver_ = std::move(driver);
    canvasWebViewDriverFollowsWebView_ = false;
}

// Takes on the web view and its evaluator together, or gives the driver up when the view is null.
// Replacing the driver releases the one before; an unanswered script of a forced load may hold
// that one a little longer.
void AppState::adoptCanvasWebView(WebKitWebView* webView, const std::shared_ptr<CanvasScriptEvaluating>& evaluator)
{
    canvasScriptEvaluator_ = evaluator;
    if (!webView) {
        canvasWebViewDriver_.reset();
        return;
    }
    canvasWebViewDriver_ = std::make_shared<WebKitFullLoadDriver>(webView, evaluator);
    canvasWebViewDriverFollowsWebView_ = true;
}

std::shared_ptr<CanvasWebViewDriving> AppState::liveCanvasWebViewDriver() const
{
    // The driver of the real web view outlives it; the web view's weak
    // pointer says whether it still exists.
    if (canvasWebViewDriverFollowsWebView_ && !canvasWebView_)
        return nullptr;
    return canvasWebViewDriver_;
}

// Tells whether the page itself may be asked to go to the target. Scheme, host and port must
// agree, the host must be a loopback one, and the two texts must differ. From "/a" to "/b" on one
// local port the page is asked; another port, an identical address or an unknown current page
// leads to a native load.
bool AppState::shouldBrowserInitiateCanvasFullLoad(const std::optional<std::string>& currentURL,
                                                   const std::string& targetURL)
{
    if (!currentURL)
        return false;
    const auto current = URLComponents::parse(*currentURL);
    const auto target = URLComponents::parse(targetURL);
    if (!current || !target)
        return false;
    return current->scheme == target->scheme && current->host == target->host && current->port == target->port
        && isLoopbackHost(target->host) && *currentURL != targetURL;
}

void AppState::forceCanvasFullLoad(const std::string& url, const std::string& reason)
{
    // Without a live web view the method returns before the session is told of a fallback, so no
    // fallback is on record that was never attempted.
    const auto page = liveCanvasWebViewDriver();
    if (!page)
        return;
    auto& session = *projectSessionStore_;
    session.markPreviewNavigationFallback(reason);
    const auto detail = "reason=" + reason + " target=" + url;
    recordPreviewEvent("forceCanvasFullLoad", detail);
    if (!shouldBrowserInitiateCanvasFullLoad(page->currentURL(), url)) {
        loadCanvasNatively(page, url);
        return;
    }
    session.recordBrowserInitiatedPreviewLoadRequested();
    recordPreviewEvent("forceCanvasFullLoadBrowserInitiated", detail);
    // The address goes in as a JavaScript string literal made by CanvasCommand, so quotes or
    // backslashes in it cannot end the literal early. The script returns as soon as it has asked
    // for the move; the load is followed through the canvas view's reports.
    const auto script = "(() => {\n  const targetUrl = " + CanvasCommand::stringLiteral(url)
        + ";\n  if (window.location.href === targetUrl) {\n    return 'already-at-target';\n  }\n"
          "  window.location.assign(targetUrl);\n  return 'location-assign';\n})()";
    // The page answers later: by then a newer navigation or another session
    // may own the canvas, and a native load would overrule it.
    std::weak_ptr<char> alive = alive_;
    const auto navigationID = session.previewNavigationID();
    const auto generation = sessionGeneration_;
    // The completion holds the driver by a shared pointer, so it still exists when the answer
    // arrives, while the app object is checked through its own weak token. A script that succeeded
    // needs nothing more here.
    page->evaluateJavaScript(script, [this, alive, page, url, detail, navigationID,
                                      generation](const CanvasScriptResult& result) {
        if (!alive.lock() || !result.failed() || generation != sessionGeneration_)
            return;
        recordPreviewEvent("forceCanvasFullLoadBrowserInitiatedFailed", detail + " error=" + *result.error);
        const auto& now = *projectSessionStore_;
        // The native load goes ahead just for the navigation that asked for it, and not once that
        // one has ended.
        if (now.previewNavigationID() != navigationID || !now.isPreviewLoading())
            return;
        loadCanvasNatively(page, url);
    });
}

// The driver must not be null; callers obtain it from liveCanvasWebViewDriver and test it first.
// The request is recorded before the load starts, so the session knows of it when the first load
// event comes in.
void AppState::loadCanvasNatively(const std::shared_ptr<CanvasWebViewDriving>& page, const std::string& url)
{
    projectSessionStore_->recordNativePreviewLoadRequested();
    page->load(url, forcedFullLoadTimeout);
}

// Asks once more for a forced load that was overtaken by a commit of another page. The count
// allows one retry until a new navigation or an accepted commit resets it, so a page that keeps
// reloading itself cannot drive an endless series of loads.
void AppState::retryPendingForceFullLoadIfNeeded(const std::optional<std::string>& staleURL)
{
    const auto& session = *projectSessionStore_;
    if (session.previewNavigationMode() != PreviewNavigationMode::forceFullLoad || !session.isPreviewLoading()
        || !session.requestedPreviewURL() || previewURLsMatch(session.requestedPreviewURL(), staleURL)
        || pendingForceFullLoadRetryCount_ != 0)
        return;
    // Counted before the retry is posted, so a second stale commit in the same loop turn does not
    // queue another one.
    ++pendingForceFullLoadRetryCount_;
    const auto target = *session.requestedPreviewURL();
    const auto navigationID = session.previewNavigationID();
    recordPreviewEvent("retryPendingForceFullLoad",
                       "target=" + target + " stale=" + orNil(staleURL) + " navigationID=" + orNil(navigationID));
    // One loop turn later, so whatever the stale commit set off runs first.
    std::weak_ptr<char> alive = alive_;
    postToMainContext([this, alive, target, navigationID] {
        if (!alive.lock())
            return;
        // Tested again because the loop turn in between may have finished the load or begun
        // another navigation; the retry is then dropped.
        const auto& now = *projectSessionStore_;
        if (!now.isPreviewLoading() || now.previewNavigationMode() != PreviewNavigationMode::forceFullLoad
            || now.previewNavigationID() != navigationID || !previewURLsMatch(now.requestedPreviewURL(), target))
            return;
        forceCanvasFullLoad(target, "stale-current-commit");
    });
}

// -- Canvas load reports --------------------------------------------------------------

namespace {

bool isFinishOfThePageBeingLeft(const ProjectSessionStore& session, const std::optional<std::string>& url)
{
    // The web view has decided to go to the requested address but has not
    // started loading it: a load finishing now began before the request (a
    // page that committed and was still loading when the request came), and
    // taking it for the requested one would end the navigation on the page
    // being left and reload that page over the requested one.
    const auto& diagnostics = session.activePreviewNavigationDiagnostics();
    // Say "/b" is requested while "/a" is still loading. With one action counted for the requested
    // target, no load start and no commit, a finish reported for "/a" is recognized as the old
    // page's. Once a start or a commit has been counted, this test no longer applies.
    return session.isPreviewLoading() && url && session.requestedPreviewURL()
        && !AppState::previewURLsMatch(url, session.requestedPreviewURL()) && diagnostics
        && diagnostics->requestedTargetActionCount > 0 && diagnostics->browserLoadStartCount == 0
        && diagnostics->browserCommitCount == 0;
}

} // namespace

// A report that loading has begun is always let through. A report that it has ended is held back
// while a navigation with an ID waits for its page to render, or while the page known as current
// is not the requested one, because loading would then appear over too early.
bool AppState::shouldIgnoreNavigationStateChange(bool isLoading) const
{
    const auto& session = *projectSessionStore_;
    if (isLoading || !session.isPreviewLoading() || !session.previewNavigationID())
        return false;
    if (session.isAwaitingPreviewRender())
        return true;
    if (!session.requestedPreviewURL() || !session.currentPreviewURL())
        return false;
    return !previewURLsMatch(session.requestedPreviewURL(), session.currentPreviewURL());
}

void AppState::handleCanvasNavigationStateChange(bool isLoading)
{
    if (shouldIgnoreNavigationStateChange(isLoading)) {
        recordPreviewEvent("handleCanvasNavigationStateChangeIgnored", "isLoading=" + boolText(isLoading));
        return;
    }
    projectSessionStore_->setPreviewLoading(isLoading);
}

// With "/a" shown and "/b" requested, a commit of "/a" is stale and ignored, while one of "/b" is
// accepted. A commit of a third address, as after a redirect, is accepted too, since it is not the
// page being left.
bool AppState::shouldIgnoreFullLoadCommit(const std::optional<std::string>& url) const
{
    const auto& session = *projectSessionStore_;
    return session.isPreviewLoading() && url && session.requestedPreviewURL() && session.currentPreviewURL()
        && !previewURLsMatch(url, session.requestedPreviewURL()) && previewURLsMatch(url, session.currentPreviewURL());
}

// Sorts a commit into one of three cases: a stale one of the page shown, which may need the load
// repeated; the finish of a page being left, which needs nothing; or the page to show. In the last
// case the session is committed with the domTree strategy, and the requested tree completes the
// load in completeFullLoadRender.
void AppState::handleCanvasNavigationCommitted(const std::optional<std::string>& givenURL,
                                               CanvasViewCoordinator::NavigationCommitKind)
{
    const auto url = givenURL ? givenURL : previewURL();
    recordPreviewEvent("handleCanvasNavigationCommitted", "kind=fullLoad url=" + orNil(url));
    // Any committed load replaces the document: its editor is gone and its
    // DOM ids start afresh.
    forgetCanvasTextEditing(false);
    if (shouldIgnoreFullLoadCommit(url)) {
        projectSessionStore_->recordStaleCurrentCommit(url);
        recordPreviewEvent("handleCanvasNavigationCommittedIgnored",
                           "url=" + orNil(url) + " reason=matched-current-preview-during-pending-navigation");
        // The stale page may have displaced the forced load, so this branch offers a retry, which
        // decides for itself whether one is due.
        retryPendingForceFullLoadIfNeeded(url);
        return;
    }
    if (isFinishOfThePageBeingLeft(*projectSessionStore_, url)) {
        // The requested load is on its way; nothing to retry.
        recordPreviewEvent("handleCanvasNavigationCommittedIgnored",
                           "url=" + orNil(url) + " reason=finished-page-before-requested-load");
        return;
    }
    // The page has arrived by a full load, so fallbacks of a soft navigation must not load it
    // again, and a notice offering to reload is out of date.
    cancelPreviewNavigationFallbacks();
    pendingForceFullLoadRetryCount_ = 0;
    dismissPreviewLoadFailure();
    projectSessionStore_->markPreviewNavigationCommitted(url, PreviewRenderStrategy::domTree);
    navigationStore_->setCurrentPreviewURL(url);
    requestCanvasDomTree();
}

void AppState::requestCanvasDomTree()
{
    // Not awaited: the "domTree" message that answers completes the navigation.
    canvasBridge_->getDomTree(std::nullopt);
}

// Turns the canvas view's named events, whose details are "key=value" text, into calls on the
// session's navigation diagnostics. The event is recorded first, so a name without a branch below
// still leaves a trace.
void AppState::handleCanvasNavigationDebugEvent(const std::string& name, const std::optional<std::string>& detail)
{
    recordPreviewEvent("canvas." + name, detail);
    if (shouldRecordCanvasNavigationFailureIssue(name, detail)) {
        std::map<std::string, std::optional<std::string>> metadata {{"event", name}};
        if (detail)
            metadata["detail"] = *detail;
        record("navigation.canvas.failed", "Canvas navigation failed", std::move(metadata));
    }
    const auto urlField = previewDebugEventFieldValue("url", detail);
    const auto eventURL = urlField ? ProjectSessionStore::parseURL(*urlField) : std::nullopt;
    auto& session = *projectSessionStore_;

    if (name == "nativeLoadRequested") {
        session.recordNativePreviewLoadRequested();
    } else if (name == "browserHardNavigateRequested") {
        session.recordBrowserInitiatedPreviewLoadRequested();
    } else if (name == "cancelledStaleReloadNavigationAction"
               || name == "cancelledSettledHistoryReloadNavigationAction") {
        const auto request = previewDebugEventFieldValue("request", detail);
        session.recordCancelledSamePageReloadAction(request ? ProjectSessionStore::parseURL(*request) : std::nullopt);
    } else if (name == "decidePolicyForNavigationAction") {
        applyNavigationPolicyEvent(detail);
    } else if (name == "mainFrameResponse") {
        const auto status = previewDebugEventFieldValue("status", detail);
        // Nothing but one to three digits is converted, so std::stoi can neither fail nor
        // overflow. "404" is recorded, while an empty text, "-1" or "2000" is passed over.
        if (urlField && status && !status->empty() && status->find_first_not_of("0123456789") == std::string::npos
            && status->size() <= 3)
            session.recordDocumentResponse(*urlField, std::stoi(*status));
    } else if (name == "didStartProvisionalNavigation") {
        session.recordBrowserNavigationStarted(eventURL);
    } else if (name == "didReceiveServerRedirectForProvisionalNavigation") {
        session.recordBrowserNavigationRedirect(eventURL);
    } else if (name == "didCommitNavigation") {
        session.recordBrowserNavigationCommitted(eventURL);
        // With load-finished, splits a load into the page served and the page run.
        record("navigation.canvas.load-committed", "Canvas page load committed", {{"url", urlField}});
    } else if (name == "didFinishNavigation") {
        session.recordBrowserNavigationFinished(eventURL);
        // Full page loads are what an open costs most; measured from outside.
        record("navigation.canvas.load-finished", "Canvas page load finished", {{"url", urlField}});
    } else if (name == "didFailNavigation" || name == "didFailProvisionalNavigation") {
        const auto error = previewDebugEventFieldValue("error", detail).value_or("unknown");
        session.recordBrowserNavigationFailure(error, eventURL,
                                               previewDebugEventFieldValue("cancelled", detail) == "true");
        // The page shown is none before the first load has committed: the
        // address that failed is what the user needs to see.
        const auto failedField = previewDebugEventFieldValue("failedURL", detail);
        const auto failedURL = failedField ? ProjectSessionStore::parseURL(*failedField) : std::nullopt;
        // The same test that decides on the failure record decides on the notice, so a cancelled
        // load is noted in the session's diagnostics but not shown to the user.
        if (shouldRecordCanvasNavigationFailureIssue(name, detail))
            presentPreviewLoadFailure(failedURL ? failedURL : eventURL, error);
    }
}

void AppState::presentPreviewLoadFailure(const std::optional<std::string>& url, const std::string& error)
{
    auto& session = *projectSessionStore_;
    // Only a page of the development server is the preview; a refused
    // foreign page is not its failure.
    const auto server = session.devServerURL() ? URLComponents::parse(*session.devServerURL()) : std::nullopt;
    const auto page = url ? URLComponents::parse(*url) : std::nullopt;
    // An absent or unreadable address on either side ends the call. The lines below can therefore
    // use the address without testing it again.
    if (!server || !page || !sameLocalServer(*page, *server))
        return;
    // Waiting longer cannot help: the editor shows with the reason instead
    // of the configuring deadline's "still loading" later.
    if (session.phase() == StartupPhase::configuringProject) {
        // The warm-up and the deadline are cancelled before the preview is marked configured, so
        // neither of them ends the phase a second time.
        initialPreviewWarmupTask_.cancel();
        configuringDeadlineTask_.cancel();
        session.markPreviewConfigured();
        record("navigation.preview.configured", "Preview configured after a failed load",
               {{"projectPath", session.projectDir()}, {"error", error}, {"reachedBy", "failed-load"}});
        // The held prefetches are let go here because the warm-up that would have released them
        // has just been cancelled.
        editingStore_->releaseRoutePrefetches();
    }
    windowUIStore_->showOperationFeedback(OperationFeedback {
        .title = "Preview Failed to Load",
        .message = *url + " could not be loaded: " + error,
        .tone = OperationFeedback::Tone::warning,
        .action = OperationFeedback::Action {.title = "Reload", .kind = OperationFeedback::Action::ReloadPreview {*url}},
    });
}

// Explains an empty element tree when the page shows an error. An empty tree without an error
// status or a browser error stays without a notice, since a page may have no elements for other
// reasons.
void AppState::presentPageWithoutElementsIfErrored(const BridgeMessage& message)
{
    if (!message.tree || !message.pageURL)
        return;
    const auto& shown = windowUIStore_->operationFeedback();
    // Elements are back, so an earlier error notice no longer holds. The title is compared so that
    // a notice about something else stays up.
    if (!message.tree->empty()) {
        if (shown && shown->title == kPageErrorTitle)
            windowUIStore_->dismissOperationFeedback();
        return;
    }
    // A page with nothing of the project's on it because the server answered
    // with an error (its redirect too: the status is the final page's), or
    // because it failed in the browser after a good answer.
    const auto& response = projectSessionStore_->lastDocumentResponse();
    // The last response counts just if it was for this very page. Otherwise the status is left
    // out, and a browser error is then reported without one.
    const auto status = response && previewURLsMatch(response->url, message.pageURL)
        ? std::optional<int>(response->status)
        : std::nullopt;
    const bool answeredError = status && *status >= 400;
    if (!answeredError && !message.pageError)
        return;
    const auto page = URLComponents::parse(*message.pageURL);
    // An address without a path is shown as "/", and one that cannot be parsed is shown whole.
    const std::string route = page ? page->path.empty() ? std::string("/") : page->path : *message.pageURL;
    std::string what;
    // A status of 400 or more wins over a browser error: 404 gives "answered HTTP 404", and 200
    // with a browser error gives "answered HTTP 200 but failed in the browser". The branches that
    // read pageError are reached just when it is present, as the test above has returned
    // otherwise.
    if (answeredError)
        what = route + " answered HTTP " + std::to_string(*status);
    else if (status)
        what = route + " answered HTTP " + std::to_string(*status) + " but failed in the browser ("
            + *message.pageError + ")";
    else
        what = route + " failed in the browser (" + *message.pageError + ")";
    OperationFeedback feedback {
        .title = kPageErrorTitle,
        .message = what
            + ", so it has no elements to edit. The page shows the error; fix it and reload, or open another "
              "route from the project navigator.",
        .tone = OperationFeedback::Tone::warning,
        .action = OperationFeedback::Action {.title = "Reload",
                                             .kind = OperationFeedback::Action::ReloadPreview {*message.pageURL}},
    };
    // Every new tree of the same page says the same: shown once.
    if (shown != feedback)
        windowUIStore_->showOperationFeedback(std::move(feedback));
}

void AppState::dismissPreviewLoadFailure()
{
    // Said of a load that has since succeeded (or an error page left), it would only mislead.
    const auto& shown = windowUIStore_->operationFeedback();
    // Recognized by the reload action and not by the title, so the notice of a failed load and
    // that of an error page are both taken down, and notices with another action are kept.
    if (shown && shown->action && std::holds_alternative<OperationFeedback::Action::ReloadPreview>(shown->action->kind))
        windowUIStore_->dismissOperationFeedback();
}

void AppState::applyNavigationPolicyEvent(const std::optional<std::string>& detail)
{
    // A flag is set just by the text "true"; a missing field counts as false.
    const auto flag = [&](const std::string& key) { return previewDebugEventFieldValue(key, detail) == "true"; };
    const auto request = previewDebugEventFieldValue("request", detail);
    projectSessionStore_->recordBrowserNavigationAction(request ? ProjectSessionStore::parseURL(*request)
                                                                : std::nullopt,
                                                        flag("mainFrame"), previewDebugEventFieldValue("typeLabel", detail),
                                                        flag("matchesCurrent"), flag("matchesTarget"));
}

// Cancellation is recognized in two ways, by the "cancelled" field and by the error text, because
// the details of an event may carry either one.
bool AppState::shouldRecordCanvasNavigationFailureIssue(const std::string& name,
                                                        const std::optional<std::string>& detail)
{
    if (name != "didFailNavigation" && name != "didFailProvisionalNavigation")
        return false;
    if (previewDebugEventFieldValue("cancelled", detail) == "true")
        return false;
    // A cancelled load is not a failure worth a record.
    return previewDebugEventFieldValue("error", detail).value_or("").find("NSURLErrorDomain error -999")
        == std::string::npos;
}

// Takes the text after the first "key=" up to the next space. The error is the exception and runs
// to the end, as its message contains spaces, so it has to be the last field. From
// "cancelled=false error=Connection refused", "cancelled" gives "false" and "error" gives
// "Connection refused". A key that does not occur gives none.
std::optional<std::string> AppState::previewDebugEventFieldValue(const std::string& key,
                                                                 const std::optional<std::string>& detail)
{
    if (!detail)
        return std::nullopt;
    const auto marker = key + "=";
    const auto found = detail->find(marker);
    if (found == std::string::npos)
        return std::nullopt;
    const auto start = found + marker.size();
    if (key == "error")
        return detail->substr(start);
    const auto end = detail->find(' ', start);
    return detail->substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// -- Route prefetch and warm-up ------------------------------------------------------------

std::vector<std::string> AppState::likelyPreviewRoutes(std::size_t limit) const
{
    // Keeps the navigation store's order of priority and leaves out routes already prefetched or
    // warmed, which do not count towards the limit. With "/a", "/b" and "/c" in order, "/a" done
    // and a limit of 1, the result is "/b".
    std::vector<std::string> routes;
    const auto& navigation = *navigationStore_;
    for (auto& path : navigation.prioritizedProjectRoutePrefetchPaths(navigation.currentRoutePath())) {
        if (routes.size() >= limit)
            break;
        if (!prefetchedPreviewRoutePaths_.contains(path))
            routes.push_back(std::move(path));
    }
    return routes;
}

void AppState::schedulePreviewRoutePrefetch(std::chrono::milliseconds delay, std::size_t limit)
{
    // The earlier task is cancelled even if no new one follows, so a load that has begun is not
    // disturbed by prefetches planned for the page before.
    previewRoutePrefetchTask_.cancel();
    if (projectSessionStore_->isPreviewLoading() || !navigationStore_->projectNavigator())
        return;
    auto routes = likelyPreviewRoutes(limit);
    if (routes.empty())
        return;
    // While the editor waits these routes are held, and the warm-up before it
    // shows will take the likely route after them: its request starts now, so
    // that its compile runs during the fixed warm-up rather than after it.
    // The page asks for an address once, so the warm-up shares the request.
    if (editingStore_->routePrefetchesHeld()) {
        // One route more than the limit is looked up, and the surplus one is requested now. With a
        // limit of 20 and 21 routes open, that is the 21st, the next in line once the first 20 are
        // marked. It is not marked itself, so that warmInitialPreviewRoutesBeforeReady still picks
        // it and waits for it.
        if (auto ahead = likelyPreviewRoutes(limit + 1); ahead.size() > limit) {
            recordRouteWarmupEvent("prefetchRouteAheadOfWarmup", ahead.back());
            canvasBridge_->prefetchRoutes({ahead.back()});
        }
    }
    previewRoutePrefetchTask_.start(runPreviewRoutePrefetch(delay, std::move(routes)));
}

// Warms the most likely route alone and waits for it, then requests the others together without
// waiting, so they do not compete with the first. The list must not be empty, which
// schedulePreviewRoutePrefetch sees to.
Task<void> AppState::runPreviewRoutePrefetch(std::chrono::milliseconds delay, std::vector<std::string> routes)
{
    if (delay.count() > 0)
        co_await sleepFor(delay);
    // Needed besides the sleep, which a delay of zero skips.
    co_await checkCancellation();
    if (projectSessionStore_->isPreviewLoading())
        co_return;
    std::vector<std::string> first {routes.front()};
    std::vector<std::string> rest(routes.begin() + 1, routes.end());
    auto warmup = performPreviewRouteWarmup(std::move(first));
    co_await std::move(warmup);
    co_await checkCancellation();
    // Tested again after the wait, as a navigation may have begun meanwhile and should have the
    // development server to itself.
    if (projectSessionStore_->isPreviewLoading() || rest.empty())
        co_return;
    recordRouteWarmupEvent("prefetchRoutesRequested", joined(rest, ","));
    editingStore_->prefetchRoutes(rest);
    prefetchedPreviewRoutePaths_.insert(rest.begin(), rest.end());
}

// Routes are marked as done just when the canvas reports them warmed; after a failure they stay
// candidates for a later prefetch.
Task<void> AppState::performPreviewRouteWarmup(std::vector<std::string> paths)
{
    if (paths.empty())
        co_return;
    const auto list = joined(paths, ",");
    recordRouteWarmupEvent("warmPreviewRoutesRequested", list);
    auto warm = canvasBridge_->warmRoutes(paths);
    const bool warmed = co_await std::move(warm);
    if (warmed)
        prefetchedPreviewRoutePaths_.insert(paths.begin(), paths.end());
    recordRouteWarmupEvent("warmPreviewRoutesCompleted", "paths=" + list + " warmed=" + boolText(warmed));
}

// The warm-up that the configuring phase waits for. Unlike performPreviewRouteWarmup it picks the
// routes itself and moves the visible stage and progress, which it does before the wait so that
// the user sees what is going on. With a limit of zero or no route left, the stage stays as it
// was.
Task<void> AppState::warmInitialPreviewRoutesBeforeReady(std::size_t limit)
{
    if (limit < 1)
        co_return;
    const auto routes = likelyPreviewRoutes(limit);
    if (routes.empty())
        co_return;
    const auto list = joined(routes, ",");
    recordRouteWarmupEvent("warmPreviewRoutesBeforeReady", list);
    auto& session = *projectSessionStore_;
    session.setConfiguringStage(ConfiguringStage::warmingLikelyRoutes);
    session.advanceConfiguringProgress(configuringWarmupRouteTargetProgress);
    auto warm = canvasBridge_->warmRoutes(routes);
    const bool warmed = co_await std::move(warm);
    if (warmed)
        prefetchedPreviewRoutePaths_.insert(routes.begin(), routes.end());
    recordRouteWarmupEvent("warmPreviewRoutesBeforeReadyCompleted", "paths=" + list + " warmed=" + boolText(warmed));
}

// Does nothing until the project navigator's first load has been resolved and a page is shown and
// settled, so it can be called whenever one of these may have come true. A repeated call starts
// the warm-up over.
void AppState::scheduleInitialPreviewWarmupIfNeeded()
{
    const auto& session = *projectSessionStore_;
    if (session.phase() != StartupPhase::configuringProject || !hasResolvedInitialProjectNavigatorLoad_
        || session.isPreviewLoading() || !(session.currentPreviewURL() ? session.currentPreviewURL() : previewURL()))
        return;
    initialPreviewWarmupTask_.cancel();
    recordRouteWarmupEvent("scheduleInitialPreviewWarmup",
                       "prefetchRoutes="
                           + std::to_string(navigationStore_->prioritizedProjectRoutePrefetchPaths(
                                                                 navigationStore_->currentRoutePath())
                                                .size()));
    // The generation is handed over so that the task can tell later that another session has taken
    // its place.
    initialPreviewWarmupTask_.start(runInitialPreviewWarmup(sessionGeneration_));
}

// Ends the configuring phase in the good case: it waits the fixed delay in small steps that move
// the progress, warms one more likely route, then releases the prefetches and marks the preview
// configured. If the session changes, the phase ends or a load begins on the way, it leaves
// without marking anything.
Task<void> AppState::runInitialPreviewWarmup(std::uint64_t sessionGeneration)
{
    auto& session = *projectSessionStore_;
    session.setConfiguringStage(ConfiguringStage::preparingWorkspace);
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(initialPreviewWarmupDelay_);
    // One step for each full 100 ms of delay, and at least one: 1000 ms gives 10 steps, 250 ms
    // gives 2 steps of 125 ms, and 50 ms gives 1. The minimum also prevents a division by zero
    // below.
    const long long steps = std::max<long long>(1, delay.count() / 100'000'000);
    session.advanceConfiguringProgress(configuringNavigatorLoadedProgress);

    auto stillConfiguring = [&] {
        return sessionGeneration == sessionGeneration_ && session.phase() == StartupPhase::configuringProject
            && !session.isPreviewLoading();
    };
    // Each step ends at its share of the delay counted from the start on the
    // monotonic clock, so timer lateness does not add up over the steps.
    const auto start = currentClock().now();
    for (long long step = 1; step <= steps; ++step) {
        // Multiplied before dividing, so rounding does not build up: with 1000 ms in 10 steps,
        // step 3 is due 300 ms after the start. If step 2 woke 15 ms late, the wait for step 3 is
        // that much shorter.
        const auto due = start
            + std::max(std::chrono::nanoseconds(1), std::chrono::duration_cast<std::chrono::nanoseconds>(delay * step / steps));
        // Rounded up to whole milliseconds, so that the sleep does not ask for less than the time
        // remaining.
        co_await sleepFor(std::chrono::ceil<std::chrono::milliseconds>(due - currentClock().now()));
        if (!stillConfiguring())
            co_return;
        // Progress moves in a straight line between the two marks: after step 5 of 10 it is
        // halfway, and the last step lands on the target.
        session.advanceConfiguringProgress(configuringNavigatorLoadedProgress
                                           + (configuringWarmupDelayTargetProgress - configuringNavigatorLoadedProgress)
                                               * double(step) / double(steps));
    }
    // Routes warmed or prefetched earlier in this open stay so: the page has
    // requested them already, and asking again only makes the development
    // server render them again.
    recordRouteWarmupEvent("refreshPreviewRoutePrefetchBeforeReady");
    auto warm = warmInitialPreviewRoutesBeforeReady(1);
    co_await std::move(warm);
    co_await checkCancellation();
    // The warm-up takes as long as the server needs, so the conditions are tested once more before
    // the phase is ended.
    if (!stillConfiguring())
        co_return;
    // Released first: the prefetch scheduled next is the editor's, not held.
    editingStore_->releaseRoutePrefetches();
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(0), 8);
    session.markPreviewConfigured();
    // The phase has ended normally, so the deadline that would have ended it must not act any
    // more.
    configuringDeadlineTask_.cancel();
    record("navigation.preview.configured", "Preview configured",
           {{"projectPath", session.projectDir()}, {"reachedBy", "loaded"}});
}

// -- Navigation store -----------------------------------------------------------------------

void AppState::setNavigationProjectContext(const std::optional<std::string>& projectDir)
{
    // The store is told of the missing project before it is cleared, so the clearing takes place
    // with no project set.
    navigationStore_->setProjectContext(projectDir);
    if (!projectDir)
        navigationStore_->clear();
}

} // namespace plivar
