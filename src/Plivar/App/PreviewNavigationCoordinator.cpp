#include "Plivar/App/PreviewNavigationCoordinator.hpp"

#include "Plivar/Automation/PreviewSignIn.hpp"
#include "Plivar/Canvas/RouteLocations.hpp"
#include "Plivar/Canvas/CanvasCommand.hpp"
#include "Plivar/Canvas/URLComponents.hpp"
#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Platform/WebKitFullLoadDriver.hpp"
#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Strings.hpp"

#include <algorithm>
#include <utility>

namespace plivar {

namespace {

// The notice of a page that answered with an error and shows nothing to edit.
constexpr const char* kPageErrorTitle = "Page Shows an Error";

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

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

std::string locationText(const std::string& path, const LocationParts& parts)
{
    std::string text = path;
    if (parts.query)
        text += "?" + *parts.query;
    if (parts.fragment)
        text += "#" + *parts.fragment;
    return text;
}

} // namespace

PreviewNavigationCoordinator::PreviewNavigationCoordinator(ProjectSessionStore& session, NavigationStore& navigation,
                                                           WindowUIStore& windowUI, CanvasBridging& canvasBridge,
                                                           ChaosDiagnosticsLogger& logger,
                                                           std::chrono::milliseconds initialPreviewWarmupDelay,
                                                           Host host)
    : session_(session)
    , navigation_(navigation)
    , windowUI_(windowUI)
    , canvasBridge_(canvasBridge)
    , logger_(logger)
    , initialPreviewWarmupDelay_(initialPreviewWarmupDelay)
    , host_(std::move(host))
{
}

PreviewNavigationCoordinator::~PreviewNavigationCoordinator()
{
    // A page's answer still on its way finds nothing to resume into.
    alive_.reset();
    initialPreviewWarmupTask_.cancel();
    previewDispatchFallbackTask_.cancel();
    previewRenderFallbackTask_.cancel();
    previewRoutePrefetchTask_.cancel();
}

void PreviewNavigationCoordinator::resetForSession()
{
    cancelPreviewNavigationFallbacks();
    previewRoutePrefetchTask_.cancel();
    initialPreviewWarmupTask_.cancel();
    prefetchedPreviewRoutePaths_.clear();
    routePrefetchesHeld_ = false;
    heldRoutePrefetches_.clear();
}

void PreviewNavigationCoordinator::record(const std::string& category, const std::string& message,
                                          std::map<std::string, std::optional<std::string>> metadata)
{
    logger_.record(category, message, metadata);
}

void PreviewNavigationCoordinator::recordPreviewEvent(const std::string& name, const std::optional<std::string>& detail)
{
    session_.recordPreviewEvent(name, detail);
}

void PreviewNavigationCoordinator::recordRouteWarmupEvent(const std::string& name,
                                                          const std::optional<std::string>& detail)
{
    recordPreviewEvent(name, detail);
    // Also in the diagnostic log, where the time an open takes is read from
    // outside: what the warm-up waited for is otherwise lost with the session_.
    record("navigation.preview.route-warmup", name, {{"event", name}, {"detail", detail}});
}

// -- Requests ------------------------------------------------------------------------

void PreviewNavigationCoordinator::beginPreviewNavigation(const std::optional<std::string>& url,
                                                          const std::string& source, PreviewNavigationMode mode)
{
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
    const auto& requested = session_.requestedPreviewURL();
    const bool sameRequest = url
        && (requested == url || (!requested && previewURLsMatch(session_.currentPreviewURL(), url)));
    session_.beginPreviewNavigation(url, mode);
    if (mode == PreviewNavigationMode::automatic) {
        schedulePreviewDispatchFallback(url, session_.previewNavigationID(), source);
    } else if (sameRequest) {
        if (const auto page = liveCanvasWebViewDriver()) {
            recordPreviewEvent("beginPreviewNavigationReloadsRequestedPage", "target=" + *url);
            loadCanvasNatively(page, *url);
        }
    }
}

void PreviewNavigationCoordinator::openProjectNavigatorItem(const ProjectNavigatorItem& item,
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
    const auto target = session_.previewURL(location);
    if (!target)
        return;
    const auto current = session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL();

    if (previewURLsMatch(target, current) && !session_.isPreviewLoading() && !shownPageAnsweredError()) {
        recordPreviewEvent("openProjectNavigatorItemSkipped",
                           "item=" + item.id + " path=" + location + " target=" + *target);
        // The item the user chose stays selected, also when the route map
        // matches another item to the same address.
        navigation_.setCurrentPreviewURL(target);
        navigation_.setSelectedProjectItemID(item.id);
        return;
    }
    record("navigation.project-route", "Opened project navigator route",
           {{"itemID", item.id}, {"path", location}, {"targetURL", *target}});
    prefetchPreviewRouteIfNeeded(location, PreviewNavigationMode::forceFullLoad);
    beginPreviewNavigation(target, "project-navigator:" + item.id, PreviewNavigationMode::forceFullLoad);
    navigation_.setSelectedProjectItemID(item.id);
}

void PreviewNavigationCoordinator::openSavedProjectView(const SavedProjectView& view)
{
    const auto target = session_.previewURL(view.relativeURL);
    if (!target)
        return;
    const auto current = session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL();
    if (previewURLsMatch(target, current) && !session_.isPreviewLoading() && !shownPageAnsweredError()) {
        navigation_.setCurrentPreviewURL(target);
        return;
    }
    record("navigation.saved-view", "Opened saved project view",
           {{"savedViewID", view.id}, {"path", view.relativeURL}, {"targetURL", *target}});
    prefetchPreviewRouteIfNeeded(view.relativeURL, PreviewNavigationMode::forceFullLoad);
    beginPreviewNavigation(target, "saved-view:" + view.id, PreviewNavigationMode::forceFullLoad);
    navigation_.setSelectedSavedViewID(view.id);
    if (navigation_.editingSavedViewID())
        navigation_.cancelSavedViewRename(view);
}

bool PreviewNavigationCoordinator::shownPageAnsweredError() const
{
    // Opening the page shown again is nothing to do, unless the server
    // answered it with an error: it may serve it now.
    const auto& response = session_.lastDocumentResponse();
    const auto shown = session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL();
    return response && response->status >= 400 && previewURLsMatch(response->url, shown);
}

void PreviewNavigationCoordinator::saveCurrentPreviewAsView()
{
    record("navigation.saved-view.create", "Saved current preview as a bookmarked view");
    navigation_.saveCurrentPreviewAsView();
}

void PreviewNavigationCoordinator::prefetchPreviewRouteIfNeeded(const std::string& relativeLocation,
                                                                PreviewNavigationMode mode)
{
    const auto parts = splitLocation(relativeLocation);
    const auto path = normalizedPreviewPath(parts ? std::optional<std::string>(parts->path) : std::nullopt);
    if (path.empty() || prefetchedPreviewRoutePaths_.contains(path))
        return;
    if (session_.phase() || session_.isPreviewLoading())
        return;
    recordPreviewEvent("prefetchRouteOnDemand", "path=" + path + " mode=" + modeName(mode));
    prefetchRoutes({path});
    prefetchedPreviewRoutePaths_.insert(path);
}

Task<CanvasScriptValue> PreviewNavigationCoordinator::evaluateCanvasJavaScript(std::string script)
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

Task<std::optional<std::string>> PreviewNavigationCoordinator::evaluateCanvasStringQuietly(std::string script)
{
    CanvasScriptValue value;
    try {
        auto evaluation = evaluateCanvasJavaScript(std::move(script));
        value = co_await std::move(evaluation);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!value || !value->is_string())
        co_return std::nullopt;
    co_return value->get<std::string>();
}

PreviewSignIn PreviewNavigationCoordinator::previewSignIn()
{
    return PreviewSignIn(session_, navigation_,
        PreviewSignIn::Host {
            .evaluateScript = [this](std::string script) { return evaluateCanvasJavaScript(std::move(script)); },
            .beginNavigation =
                [this](const std::string& url, const std::string& source, PreviewNavigationMode mode) {
                    beginPreviewNavigation(url, source, mode);
                },
            .sessionGeneration = [this] { return host_.sessionGeneration(); },
            .record = [this](const std::string& category, const std::string& message) { record(category, message); },
        });
}

// -- Soft-navigation messages ---------------------------------------------------------

void PreviewNavigationCoordinator::handleNavigationLocationChangedMessage(const BridgeMessage& message)
{
    if (!message.navigationID || message.navigationID != session_.previewNavigationID()) {
        recordPreviewEvent("navigationLocationChangedIgnored",
                           "messageID=" + orNil(message.navigationID)
                               + " activeID=" + orNil(session_.previewNavigationID()));
        return;
    }
    const auto pageURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    if (!pageURL) {
        recordPreviewEvent("navigationLocationChangedIgnored", "messageID=" + *message.navigationID + " pageURL=nil");
        return;
    }
    previewDispatchFallbackTask_.cancel();
    const auto navigationID = *message.navigationID;
    recordPreviewEvent("navigationLocationChangedAccepted", "navigationID=" + navigationID + " pageURL=" + *pageURL);
    session_.recordPreviewNavigationLocationObserved(pageURL);
    session_.markPreviewNavigationCommitted(pageURL, PreviewRenderStrategy::navigationRendered);
    navigation_.setCurrentPreviewURL(pageURL);
    const auto target = session_.requestedPreviewURL() ? session_.requestedPreviewURL() : pageURL;
    schedulePreviewRenderFallback(target, navigationID);
}

void PreviewNavigationCoordinator::handleNavigationRenderedMessage(const BridgeMessage& message)
{
    if (!message.navigationID || message.navigationID != session_.previewNavigationID()) {
        recordPreviewEvent("navigationRenderedIgnored", "messageID=" + orNil(message.navigationID)
                                                            + " activeID=" + orNil(session_.previewNavigationID()));
        return;
    }
    const auto navigationID = *message.navigationID;
    auto renderedURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    if (!renderedURL)
        renderedURL = session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL();

    if (!session_.isAwaitingPreviewRender()
        || session_.previewRenderStrategy() != PreviewRenderStrategy::navigationRendered) {
        recordPreviewEvent("navigationRenderedBackfilledCommit",
                           "navigationID=" + navigationID + " pageURL=" + orNil(renderedURL));
        session_.markPreviewNavigationCommitted(renderedURL, PreviewRenderStrategy::navigationRendered);
    }
    recordPreviewEvent("navigationRenderedAccepted",
                       "navigationID=" + navigationID + " pageURL=" + orNil(message.pageURL));
    session_.recordPreviewNavigationRendered(renderedURL);
    session_.advanceConfiguringProgress(configuringPreviewRenderedProgress);
    session_.setConfiguringStage(ConfiguringStage::preparingWorkspace);
    cancelPreviewNavigationFallbacks();
    session_.finishPreviewNavigation(renderedURL, PreviewCompletion::Path::softNavigation);
    host_.previewCompleted(renderedURL);
    navigation_.setCurrentPreviewURL(renderedURL);
    requestCanvasDomTree();
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(25), 20);
}

// -- Element trees that complete a page load ------------------------------------------

void PreviewNavigationCoordinator::handlePageLocationChangedMessage(const BridgeMessage& message)
{
    const auto pageURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    // A navigation of ours is completed by its own messages and loads; the
    // page's address moves on the way.
    if (!pageURL || session_.previewNavigationID() || session_.isPreviewLoading()) {
        recordPreviewEvent("pageLocationChangedIgnored",
                           "pageURL=" + orNil(pageURL) + " activeID=" + orNil(session_.previewNavigationID()));
        return;
    }
    if (session_.currentPreviewURL() == pageURL)
        return;
    recordPreviewEvent("pageLocationChangedAccepted", "pageURL=" + *pageURL);
    session_.setCurrentPreviewURL(pageURL);
    navigation_.setCurrentPreviewURL(pageURL);
}

bool PreviewNavigationCoordinator::domTreeContainsDomId(const std::string& domId,
                                                        const std::optional<std::vector<DomTreeNode>>& tree)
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

bool PreviewNavigationCoordinator::domTreeMatchesCommittedPreview(const BridgeMessage& message) const
{
    const auto pageURL = message.pageURL ? ProjectSessionStore::parseURL(*message.pageURL) : std::nullopt;
    if (!pageURL)
        return false;
    return previewURLsMatch(pageURL, session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL());
}

PreviewCompletion::Path PreviewNavigationCoordinator::previewCompletionPathForFullLoadCommit() const
{
    if (session_.pendingPreviewFallbackReason())
        return PreviewCompletion::Path::hardLoadFallback;
    if (session_.previewNavigationMode() == PreviewNavigationMode::forceFullLoad || session_.previewNavigationID())
        return PreviewCompletion::Path::fullLoad;
    return PreviewCompletion::Path::initialLoad;
}

void PreviewNavigationCoordinator::completeFullLoadRender(const BridgeMessage& message)
{
    if (!session_.isAwaitingPreviewRender() || session_.previewRenderStrategy() != PreviewRenderStrategy::domTree
        || !domTreeMatchesCommittedPreview(message))
        return;
    session_.advanceConfiguringProgress(configuringPreviewRenderedProgress);
    session_.setConfiguringStage(ConfiguringStage::preparingWorkspace);
    const auto completedURL = session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL();
    session_.finishPreviewNavigation(completedURL, previewCompletionPathForFullLoadCommit());
    host_.previewCompleted(completedURL);
    navigation_.setCurrentPreviewURL(completedURL);
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(25), 20);
    scheduleInitialPreviewWarmupIfNeeded();
}

// -- URL helpers ---------------------------------------------------------------------

std::string PreviewNavigationCoordinator::normalizedPreviewPath(const std::optional<std::string>& path)
{
    return RouteLocations::normalizeRoutePath(path);
}

bool PreviewNavigationCoordinator::previewURLsMatch(const std::optional<std::string>& a,
                                                    const std::optional<std::string>& b)
{
    return CanvasViewCoordinator::previewURLsMatch(a, b);
}

std::optional<std::string>
PreviewNavigationCoordinator::resolvedPreviewLocation(const std::optional<std::string>& url)
{
    if (!url)
        return std::nullopt;
    const auto parts = splitLocation(*url);
    if (!parts)
        return std::nullopt;
    return locationText(normalizedPreviewPath(parts->path), *parts);
}

std::optional<std::string>
PreviewNavigationCoordinator::normalizedScenarioRoute(const std::optional<std::string>& route)
{
    if (!route || route->empty())
        return std::nullopt;
    const auto parts = splitLocation(*route);
    if (!parts)
        return route;
    return locationText(normalizedPreviewPath(parts->path), *parts);
}

// -- Fallbacks and forced loads ----------------------------------------------------------

void PreviewNavigationCoordinator::cancelPreviewNavigationFallbacks()
{
    previewDispatchFallbackTask_.cancel();
    previewRenderFallbackTask_.cancel();
}

void PreviewNavigationCoordinator::schedulePreviewDispatchFallback(const std::optional<std::string>& url,
                                                                   const std::optional<std::string>& navigationID,
                                                                   const std::string& source)
{
    previewDispatchFallbackTask_.cancel();
    if (!url || !navigationID)
        return;
    previewDispatchFallbackTask_.start(runPreviewDispatchFallback(*url, *navigationID, source));
}

Task<void> PreviewNavigationCoordinator::runPreviewDispatchFallback(std::string url, std::string navigationID,
                                                                    std::string source)
{
    co_await sleepFor(softNavigationDispatchFallbackDelay);
    // Neither a location change nor a commit has arrived for this navigation.
    if (session_.previewNavigationID() != navigationID || !session_.isPreviewLoading()
        || session_.isAwaitingPreviewRender())
        co_return;
    recordPreviewEvent("previewDispatchFallbackTriggered",
                       "source=" + source + " target=" + url + " navigationID=" + navigationID);
    forceCanvasFullLoad(url, "dispatch-timeout");
}

void PreviewNavigationCoordinator::schedulePreviewRenderFallback(const std::optional<std::string>& url,
                                                                 const std::optional<std::string>& navigationID)
{
    previewRenderFallbackTask_.cancel();
    if (!url || !navigationID)
        return;
    previewRenderFallbackTask_.start(runPreviewRenderFallback(*url, *navigationID));
}

Task<void> PreviewNavigationCoordinator::runPreviewRenderFallback(std::string url, std::string navigationID)
{
    co_await sleepFor(softNavigationRenderFallbackDelay);
    if (session_.previewNavigationID() != navigationID || !session_.isPreviewLoading()
        || !session_.isAwaitingPreviewRender()
        || session_.previewRenderStrategy() != PreviewRenderStrategy::navigationRendered)
        co_return;
    recordPreviewEvent("previewRenderFallbackTriggered", "target=" + url + " navigationID=" + navigationID);
    forceCanvasFullLoad(url, "render-timeout");
}

void PreviewNavigationCoordinator::setCanvasWebViewDriver(std::shared_ptr<CanvasWebViewDriving> driver)
{
    canvasWebViewDriver_ = std::move(driver);
    canvasWebViewDriverFollowsWebView_ = false;
}

void PreviewNavigationCoordinator::adoptCanvasWebView(WebKitWebView* webView,
                                                      const std::shared_ptr<CanvasScriptEvaluating>& evaluator)
{
    canvasScriptEvaluator_ = evaluator;
    if (!webView) {
        canvasWebViewDriver_.reset();
        return;
    }
    canvasWebViewDriver_ = std::make_shared<WebKitFullLoadDriver>(webView, evaluator);
    canvasWebViewDriverFollowsWebView_ = true;
}

std::shared_ptr<CanvasWebViewDriving> PreviewNavigationCoordinator::liveCanvasWebViewDriver() const
{
    // The driver of the real web view outlives it; the web view's weak
    // pointer says whether it still exists.
    if (canvasWebViewDriverFollowsWebView_ && !host_.hasCanvasWebView())
        return nullptr;
    return canvasWebViewDriver_;
}

bool PreviewNavigationCoordinator::shouldBrowserInitiateCanvasFullLoad(const std::optional<std::string>& currentURL,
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

void PreviewNavigationCoordinator::forceCanvasFullLoad(const std::string& url, const std::string& reason)
{
    const auto page = liveCanvasWebViewDriver();
    if (!page)
        return;
    session_.markPreviewNavigationFallback(reason);
    const auto detail = "reason=" + reason + " target=" + url;
    recordPreviewEvent("forceCanvasFullLoad", detail);
    if (!shouldBrowserInitiateCanvasFullLoad(page->currentURL(), url)) {
        loadCanvasNatively(page, url);
        return;
    }
    session_.recordBrowserInitiatedPreviewLoadRequested();
    recordPreviewEvent("forceCanvasFullLoadBrowserInitiated", detail);
    const auto script = "(() => {\n  const targetUrl = " + CanvasCommand::stringLiteral(url)
        + ";\n  if (window.location.href === targetUrl) {\n    return 'already-at-target';\n  }\n"
          "  window.location.assign(targetUrl);\n  return 'location-assign';\n})()";
    // The page answers later: by then a newer navigation or another session
    // may own the canvas, and a native load would overrule it.
    std::weak_ptr<char> alive = alive_;
    const auto navigationID = session_.previewNavigationID();
    const auto generation = host_.sessionGeneration();
    page->evaluateJavaScript(script, [this, alive, page, url, detail, navigationID,
                                      generation](const CanvasScriptResult& result) {
        if (!alive.lock() || !result.failed() || generation != host_.sessionGeneration())
            return;
        recordPreviewEvent("forceCanvasFullLoadBrowserInitiatedFailed", detail + " error=" + *result.error);
        const auto& now = session_;
        if (now.previewNavigationID() != navigationID || !now.isPreviewLoading())
            return;
        loadCanvasNatively(page, url);
    });
}

void PreviewNavigationCoordinator::loadCanvasNatively(const std::shared_ptr<CanvasWebViewDriving>& page,
                                                      const std::string& url)
{
    session_.recordNativePreviewLoadRequested();
    page->load(url, forcedFullLoadTimeout);
}

void PreviewNavigationCoordinator::retryPendingForceFullLoadIfNeeded(const std::optional<std::string>& staleURL)
{
    if (session_.previewNavigationMode() != PreviewNavigationMode::forceFullLoad || !session_.isPreviewLoading()
        || !session_.requestedPreviewURL() || previewURLsMatch(session_.requestedPreviewURL(), staleURL)
        || pendingForceFullLoadRetryCount_ != 0)
        return;
    ++pendingForceFullLoadRetryCount_;
    const auto target = *session_.requestedPreviewURL();
    const auto navigationID = session_.previewNavigationID();
    recordPreviewEvent("retryPendingForceFullLoad",
                       "target=" + target + " stale=" + orNil(staleURL) + " navigationID=" + orNil(navigationID));
    // One loop turn later, so whatever the stale commit set off runs first.
    std::weak_ptr<char> alive = alive_;
    postToMainContext([this, alive, target, navigationID] {
        if (!alive.lock())
            return;
        const auto& now = session_;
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
    return session.isPreviewLoading() && url && session.requestedPreviewURL()
        && !PreviewNavigationCoordinator::previewURLsMatch(url, session.requestedPreviewURL()) && diagnostics
        && diagnostics->requestedTargetActionCount > 0 && diagnostics->browserLoadStartCount == 0
        && diagnostics->browserCommitCount == 0;
}

} // namespace

bool PreviewNavigationCoordinator::shouldIgnoreNavigationStateChange(bool isLoading) const
{
    if (isLoading || !session_.isPreviewLoading() || !session_.previewNavigationID())
        return false;
    if (session_.isAwaitingPreviewRender())
        return true;
    if (!session_.requestedPreviewURL() || !session_.currentPreviewURL())
        return false;
    return !previewURLsMatch(session_.requestedPreviewURL(), session_.currentPreviewURL());
}

void PreviewNavigationCoordinator::handleCanvasNavigationStateChange(bool isLoading)
{
    if (shouldIgnoreNavigationStateChange(isLoading)) {
        recordPreviewEvent("handleCanvasNavigationStateChangeIgnored", "isLoading=" + boolText(isLoading));
        return;
    }
    session_.setPreviewLoading(isLoading);
}

bool PreviewNavigationCoordinator::shouldIgnoreFullLoadCommit(const std::optional<std::string>& url) const
{
    return session_.isPreviewLoading() && url && session_.requestedPreviewURL() && session_.currentPreviewURL()
        && !previewURLsMatch(url, session_.requestedPreviewURL())
        && previewURLsMatch(url, session_.currentPreviewURL());
}

void PreviewNavigationCoordinator::handleCanvasNavigationCommitted(const std::optional<std::string>& givenURL,
                                                                   CanvasViewCoordinator::NavigationCommitKind)
{
    const auto url = givenURL ? givenURL : host_.previewURL();
    recordPreviewEvent("handleCanvasNavigationCommitted", "kind=fullLoad url=" + orNil(url));
    // Any committed load replaces the document: its editor is gone and its
    // DOM ids start afresh.
    host_.documentReplaced();
    if (shouldIgnoreFullLoadCommit(url)) {
        session_.recordStaleCurrentCommit(url);
        recordPreviewEvent("handleCanvasNavigationCommittedIgnored",
                           "url=" + orNil(url) + " reason=matched-current-preview-during-pending-navigation");
        retryPendingForceFullLoadIfNeeded(url);
        return;
    }
    if (isFinishOfThePageBeingLeft(session_, url)) {
        // The requested load is on its way; nothing to retry.
        recordPreviewEvent("handleCanvasNavigationCommittedIgnored",
                           "url=" + orNil(url) + " reason=finished-page-before-requested-load");
        return;
    }
    cancelPreviewNavigationFallbacks();
    pendingForceFullLoadRetryCount_ = 0;
    dismissPreviewLoadFailure(url);
    session_.markPreviewNavigationCommitted(url, PreviewRenderStrategy::domTree);
    navigation_.setCurrentPreviewURL(url);
    requestCanvasDomTree();
}

void PreviewNavigationCoordinator::requestCanvasDomTree()
{
    // Not awaited: the "domTree" message that answers completes the navigation.
    canvasBridge_.getDomTree(std::nullopt);
}

void PreviewNavigationCoordinator::handleCanvasNavigationDebugEvent(const std::string& name,
                                                                    const std::optional<std::string>& detail)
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

    if (name == "nativeLoadRequested") {
        session_.recordNativePreviewLoadRequested();
    } else if (name == "browserHardNavigateRequested") {
        session_.recordBrowserInitiatedPreviewLoadRequested();
    } else if (name == "cancelledStaleReloadNavigationAction"
               || name == "cancelledSettledHistoryReloadNavigationAction") {
        const auto request = previewDebugEventFieldValue("request", detail);
        session_.recordCancelledSamePageReloadAction(request ? ProjectSessionStore::parseURL(*request) : std::nullopt);
    } else if (name == "decidePolicyForNavigationAction") {
        applyNavigationPolicyEvent(detail);
    } else if (name == "cancelledForeignMainFrameResponse") {
        const auto request = previewDebugEventFieldValue("request", detail);
        refusedForeignPageURL_ = request ? ProjectSessionStore::parseURL(*request) : std::nullopt;
    } else if (name == "mainFrameResponse") {
        const auto status = previewDebugEventFieldValue("status", detail);
        if (urlField && status && !status->empty() && status->find_first_not_of("0123456789") == std::string::npos
            && status->size() <= 3) {
            session_.recordDocumentResponse(*urlField, std::stoi(*status));
            pageErrorAnnouncedForDocument_ = false;
        }
    } else if (name == "didStartProvisionalNavigation") {
        provisionalLoadRedirected_ = false;
        session_.recordBrowserNavigationStarted(eventURL);
    } else if (name == "didReceiveServerRedirectForProvisionalNavigation") {
        provisionalLoadRedirected_ = true;
        session_.recordBrowserNavigationRedirect(eventURL);
    } else if (name == "didCommitNavigation") {
        session_.recordBrowserNavigationCommitted(eventURL);
        // With load-finished, splits a load into the page served and the page run.
        record("navigation.canvas.load-committed", "Canvas page load committed", {{"url", urlField}});
    } else if (name == "didFinishNavigation") {
        session_.recordBrowserNavigationFinished(eventURL);
        // Full page loads are what an open costs most; measured from outside.
        record("navigation.canvas.load-finished", "Canvas page load finished", {{"url", urlField}});
    } else if (name == "didFailNavigation" || name == "didFailProvisionalNavigation") {
        const auto error = previewDebugEventFieldValue("error", detail).value_or("unknown");
        session_.recordBrowserNavigationFailure(error, eventURL,
                                               previewDebugEventFieldValue("cancelled", detail) == "true");
        // The page shown is none before the first load has committed: the
        // address that failed is what the user needs to see.
        const auto failedField = previewDebugEventFieldValue("failedURL", detail);
        const auto failedURL = failedField ? ProjectSessionStore::parseURL(*failedField) : std::nullopt;
        if (shouldRecordCanvasNavigationFailureIssue(name, detail))
            presentPreviewLoadFailure(failedURL ? failedURL : eventURL, error);
    }
}

void PreviewNavigationCoordinator::presentPreviewLoadFailure(const std::optional<std::string>& url,
                                                             const std::string& error)
{
    // Only a page of the development server is the preview. A page of
    // another host failed because a page of the server sent the canvas there:
    // a redirect (a sign-in middleware's, whose provider is out of reach
    // without network or keys), or the page's own script to a host out of
    // reach. That is the preview's failure too, and retrying means asking the
    // server again. A page's script sent to a host that answered is only
    // refused: the page it left stays.
    const auto server = session_.devServerURL() ? URLComponents::parse(*session_.devServerURL()) : std::nullopt;
    const auto page = url ? URLComponents::parse(*url) : std::nullopt;
    if (!server || !page)
        return;
    const bool ofServer = sameLocalServer(*page, *server);
    const bool refused = previewURLsMatch(url, refusedForeignPageURL_);
    const auto wanted = session_.requestedPreviewURL() ? session_.requestedPreviewURL() : host_.previewURL();
    const auto wantedPage = wanted ? URLComponents::parse(*wanted) : std::nullopt;
    if (!ofServer) {
        const auto scheme = page->scheme ? lowercased(*page->scheme) : std::string();
        if ((scheme != "http" && scheme != "https") || !page->host || !wantedPage
            || !sameLocalServer(*wantedPage, *server) || (refused && !provisionalLoadRedirected_))
            return;
    }
    // The navigation ended here: nothing is loading any more, and the page
    // shown is the one it left (or none). Its fallbacks would only load the
    // same address again behind the banner, which offers that itself.
    cancelPreviewNavigationFallbacks();
    pendingForceFullLoadRetryCount_ = 0;
    session_.setPreviewLoading(false);
    // Waiting longer cannot help: the editor shows with the reason instead
    // of the configuring deadline's "still loading" later.
    if (session_.phase() == StartupPhase::configuringProject) {
        initialPreviewWarmupTask_.cancel();
        host_.cancelConfiguringDeadline();
        session_.markPreviewConfigured();
        record("navigation.preview.configured", "Preview configured after a failed load",
               {{"projectPath", session_.projectDir()}, {"error", error}, {"reachedBy", "failed-load"}});
        releaseRoutePrefetches();
    }
    if (ofServer) {
        windowUI_.showOperationFeedback(OperationFeedback {
            .title = "Preview Failed to Load",
            .message = *url + " could not be loaded: " + error,
            .tone = OperationFeedback::Tone::warning,
            .action
            = OperationFeedback::Action {.title = "Reload", .kind = OperationFeedback::Action::ReloadPreview {*url}},
        });
        return;
    }
    const std::string host = *page->host + (page->port ? ":" + std::to_string(*page->port) : std::string());
    const std::string route = wantedPage->path.empty() ? std::string("/") : wantedPage->path;
    windowUI_.showOperationFeedback(OperationFeedback {
        .title = refused ? "Page Left for " + host : "Could Not Reach " + host,
        .message = "The page " + route + " sent the canvas to " + host
            + (refused ? ", outside the project; the canvas shows only the project's own pages."
                       : ", which could not be reached (" + error + ").")
            + " A redirect like this usually comes from sign-in or another service whose keys the project lacks or "
              "holds placeholders for: put the project's keys in .env.local, then retry.",
        .tone = OperationFeedback::Tone::warning,
        .action = OperationFeedback::Action {.title = "Retry", .kind = OperationFeedback::Action::ReloadPreview {*wanted}},
    });
}

void PreviewNavigationCoordinator::presentPageErrorIfShown(const BridgeMessage& message)
{
    if (!message.tree || !message.pageURL)
        return;
    const auto& shown = windowUI_.operationFeedback();
    // The status is the final page's, also after a redirect.
    const auto& response = session_.lastDocumentResponse();
    const auto status = response && previewURLsMatch(response->url, message.pageURL)
        ? std::optional<int>(response->status)
        : std::optional<int>();
    const bool answeredError = status && *status >= 400;
    const bool hasElements = !message.tree->empty();
    if (hasElements && !answeredError) {
        if (shown && shown->title == kPageErrorTitle)
            windowUI_.dismissOperationFeedback();
        return;
    }
    // A page the server answered with an error may still render elements of
    // the project's own: its error boundary (an error.tsx that renders) or its
    // not-found page, often only after a first tree without them. The status
    // belongs to the document, whatever it renders since, so once told the
    // notice stays until a later load of the page answers well: the engine
    // loads it again itself once it serves the page (a fix reached it). A
    // notice the user closed stays closed; one still shown follows what the
    // canvas holds now.
    const bool announced = answeredError && pageErrorAnnouncedForDocument_;
    if (announced && !(shown && shown->title == kPageErrorTitle))
        return;
    // Without an error status, nothing of the project's is on the page only
    // when it failed in the browser after a good answer.
    if (!answeredError && !message.pageError)
        return;
    const auto page = URLComponents::parse(*message.pageURL);
    const std::string route = page ? page->path.empty() ? std::string("/") : page->path : *message.pageURL;
    std::string what;
    if (answeredError)
        what = route + " answered HTTP " + std::to_string(*status)
            + (message.pageError ? " (" + *message.pageError + ")" : std::string());
    else if (status)
        what = route + " answered HTTP " + std::to_string(*status) + " but failed in the browser ("
            + *message.pageError + ")";
    else
        what = route + " failed in the browser (" + *message.pageError + ")";
    OperationFeedback feedback {
        .title = kPageErrorTitle,
        .message = what
            + (hasElements ? ", so the canvas shows the project's error page rather than the page. Fix the error "
                             "and reload, or open another route from the project navigator."
                           : ", so it has no elements to edit. The page shows the error; fix it and reload, or open "
                             "another route from the project navigator."),
        .tone = OperationFeedback::Tone::warning,
        .action = OperationFeedback::Action {.title = "Reload",
                                             .kind = OperationFeedback::Action::ReloadPreview {*message.pageURL}},
    };
    if (answeredError)
        pageErrorAnnouncedForDocument_ = true;
    // Every new tree of the same page says the same: shown once.
    if (shown != feedback)
        windowUI_.showOperationFeedback(std::move(feedback));
}

void PreviewNavigationCoordinator::dismissPreviewLoadFailure(const std::optional<std::string>& committedURL)
{
    // Said of a load that has since succeeded (or an error page left), it would only mislead.
    const auto& shown = windowUI_.operationFeedback();
    if (!shown || !shown->action || !std::holds_alternative<OperationFeedback::Action::ReloadPreview>(shown->action->kind))
        return;
    // The page's element tree often arrives before its load has finished,
    // and with it the notice that the server answered the page with an
    // error: that notice is about the document committed now and stays.
    const auto& response = session_.lastDocumentResponse();
    if (shown->title == kPageErrorTitle && response && response->status >= 400
        && previewURLsMatch(response->url, committedURL))
        return;
    windowUI_.dismissOperationFeedback();
}

void PreviewNavigationCoordinator::applyNavigationPolicyEvent(const std::optional<std::string>& detail)
{
    const auto flag = [&](const std::string& key) { return previewDebugEventFieldValue(key, detail) == "true"; };
    const auto request = previewDebugEventFieldValue("request", detail);
    session_.recordBrowserNavigationAction(request ? ProjectSessionStore::parseURL(*request) : std::nullopt,
                                           flag("mainFrame"), previewDebugEventFieldValue("typeLabel", detail),
                                           flag("matchesCurrent"), flag("matchesTarget"));
}

bool PreviewNavigationCoordinator::shouldRecordCanvasNavigationFailureIssue(const std::string& name,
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

std::optional<std::string>
PreviewNavigationCoordinator::previewDebugEventFieldValue(const std::string& key,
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

void PreviewNavigationCoordinator::prefetchRoutes(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    if (routePrefetchesHeld_) {
        for (const auto& path : paths)
            if (std::find(heldRoutePrefetches_.begin(), heldRoutePrefetches_.end(), path) == heldRoutePrefetches_.end())
                heldRoutePrefetches_.push_back(path);
        return;
    }
    canvasBridge_.prefetchRoutes(paths);
}

void PreviewNavigationCoordinator::holdRoutePrefetches()
{
    routePrefetchesHeld_ = true;
}

void PreviewNavigationCoordinator::releaseRoutePrefetches()
{
    routePrefetchesHeld_ = false;
    auto held = std::exchange(heldRoutePrefetches_, {});
    prefetchRoutes(held);
}

std::vector<std::string> PreviewNavigationCoordinator::likelyPreviewRoutes(std::size_t limit) const
{
    std::vector<std::string> routes;
    const auto& navigation = navigation_;
    for (auto& path : navigation.prioritizedProjectRoutePrefetchPaths(navigation.currentRoutePath())) {
        if (routes.size() >= limit)
            break;
        if (!prefetchedPreviewRoutePaths_.contains(path))
            routes.push_back(std::move(path));
    }
    return routes;
}

void PreviewNavigationCoordinator::schedulePreviewRoutePrefetch(std::chrono::milliseconds delay, std::size_t limit)
{
    previewRoutePrefetchTask_.cancel();
    if (session_.isPreviewLoading() || !navigation_.projectNavigator())
        return;
    auto routes = likelyPreviewRoutes(limit);
    if (routes.empty())
        return;
    // While the editor waits these routes are held, and the warm-up before it
    // shows will take the likely route after them: its request starts now, so
    // that its compile runs during the fixed warm-up rather than after it.
    // The page asks for an address once, so the warm-up shares the request.
    if (routePrefetchesHeld_) {
        if (auto ahead = likelyPreviewRoutes(limit + 1); ahead.size() > limit) {
            recordRouteWarmupEvent("prefetchRouteAheadOfWarmup", ahead.back());
            canvasBridge_.prefetchRoutes({ahead.back()});
        }
    }
    previewRoutePrefetchTask_.start(runPreviewRoutePrefetch(delay, std::move(routes)));
}

Task<void> PreviewNavigationCoordinator::runPreviewRoutePrefetch(std::chrono::milliseconds delay,
                                                                 std::vector<std::string> routes)
{
    if (delay.count() > 0)
        co_await sleepFor(delay);
    co_await checkCancellation();
    if (session_.isPreviewLoading())
        co_return;
    std::vector<std::string> first {routes.front()};
    std::vector<std::string> rest(routes.begin() + 1, routes.end());
    auto warmup = performPreviewRouteWarmup(std::move(first));
    co_await std::move(warmup);
    co_await checkCancellation();
    if (session_.isPreviewLoading() || rest.empty())
        co_return;
    recordRouteWarmupEvent("prefetchRoutesRequested", joined(rest, ","));
    prefetchRoutes(rest);
    prefetchedPreviewRoutePaths_.insert(rest.begin(), rest.end());
}

Task<void> PreviewNavigationCoordinator::performPreviewRouteWarmup(std::vector<std::string> paths)
{
    if (paths.empty())
        co_return;
    const auto list = joined(paths, ",");
    recordRouteWarmupEvent("warmPreviewRoutesRequested", list);
    auto warm = canvasBridge_.warmRoutes(paths);
    const bool warmed = co_await std::move(warm);
    if (warmed)
        prefetchedPreviewRoutePaths_.insert(paths.begin(), paths.end());
    recordRouteWarmupEvent("warmPreviewRoutesCompleted", "paths=" + list + " warmed=" + boolText(warmed));
}

Task<void> PreviewNavigationCoordinator::warmInitialPreviewRoutesBeforeReady(std::size_t limit)
{
    if (limit < 1)
        co_return;
    const auto routes = likelyPreviewRoutes(limit);
    if (routes.empty())
        co_return;
    const auto list = joined(routes, ",");
    recordRouteWarmupEvent("warmPreviewRoutesBeforeReady", list);
    session_.setConfiguringStage(ConfiguringStage::warmingLikelyRoutes);
    session_.advanceConfiguringProgress(configuringWarmupRouteTargetProgress);
    auto warm = canvasBridge_.warmRoutes(routes);
    const bool warmed = co_await std::move(warm);
    if (warmed)
        prefetchedPreviewRoutePaths_.insert(routes.begin(), routes.end());
    recordRouteWarmupEvent("warmPreviewRoutesBeforeReadyCompleted", "paths=" + list + " warmed=" + boolText(warmed));
}

void PreviewNavigationCoordinator::scheduleInitialPreviewWarmupIfNeeded()
{
    if (session_.phase() != StartupPhase::configuringProject || !host_.hasResolvedInitialProjectNavigatorLoad()
        || session_.isPreviewLoading()
        || !(session_.currentPreviewURL() ? session_.currentPreviewURL() : host_.previewURL()))
        return;
    initialPreviewWarmupTask_.cancel();
    const auto likelyRoutes = navigation_.prioritizedProjectRoutePrefetchPaths(navigation_.currentRoutePath());
    recordRouteWarmupEvent("scheduleInitialPreviewWarmup", "prefetchRoutes=" + std::to_string(likelyRoutes.size()));
    initialPreviewWarmupTask_.start(runInitialPreviewWarmup(host_.sessionGeneration()));
}

void PreviewNavigationCoordinator::cancelInitialPreviewWarmup()
{
    initialPreviewWarmupTask_.cancel();
}

Task<void> PreviewNavigationCoordinator::runInitialPreviewWarmup(std::uint64_t sessionGeneration)
{
    session_.setConfiguringStage(ConfiguringStage::preparingWorkspace);
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(initialPreviewWarmupDelay_);
    const long long steps = std::max<long long>(1, delay.count() / 100'000'000);
    session_.advanceConfiguringProgress(configuringNavigatorLoadedProgress);

    auto stillConfiguring = [&] {
        return sessionGeneration == host_.sessionGeneration() && session_.phase() == StartupPhase::configuringProject
            && !session_.isPreviewLoading();
    };
    // Each step ends at its share of the delay counted from the start on the
    // monotonic clock, so timer lateness does not add up over the steps.
    const auto start = currentClock().now();
    for (long long step = 1; step <= steps; ++step) {
        const auto due = start
            + std::max(std::chrono::nanoseconds(1), std::chrono::duration_cast<std::chrono::nanoseconds>(delay * step / steps));
        co_await sleepFor(std::chrono::ceil<std::chrono::milliseconds>(due - currentClock().now()));
        if (!stillConfiguring())
            co_return;
        session_.advanceConfiguringProgress(configuringNavigatorLoadedProgress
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
    if (!stillConfiguring())
        co_return;
    // Released first: the prefetch scheduled next is the editor's, not held.
    releaseRoutePrefetches();
    schedulePreviewRoutePrefetch(std::chrono::milliseconds(0), 8);
    session_.markPreviewConfigured();
    host_.cancelConfiguringDeadline();
    record("navigation.preview.configured", "Preview configured",
           {{"projectPath", session_.projectDir()}, {"reachedBy", "loaded"}});
}

} // namespace plivar
