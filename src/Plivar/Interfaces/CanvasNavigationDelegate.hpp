#pragma once
// The navigation events of the canvas web view, as the web view reports them
// to whoever steers its navigations (the canvas coordinator). Tests drive it
// with a fake web view; the WebKit adapter maps WebKit's signals onto it.
//
// Every page load the web view starts carries a navigation handle: a number
// that names that load from its provisional start to its finish or failure,
// never reused. Callbacks without a handle (std::nullopt) are possible; the
// receiver treats them as belonging to the navigation it tracks.
//
// Order of one load: decidePolicy (once for the request, again for each
// server redirect), didStartProvisionalNavigation, any number of
// didReceiveServerRedirectForProvisionalNavigation, decideResponsePolicy for
// the main document, didCommit, then didFinish or didFail. A load that ends
// before it commits reports didFailProvisionalNavigation instead and nothing
// after it. Policy callbacks must answer before they return.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

using CanvasNavigationHandle = std::uint64_t;

// The kind of a navigation request, with the numbers debug events print.
enum class NavigationType : int {
    linkActivated = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = -1,
};

// "link", "formSubmitted", "backForward", "reload", "formResubmitted",
// "other"; "unknown" for any other number.
std::string_view navigationTypeLabel(NavigationType type);

// Which frame a request would navigate. WebKitGTK does not say whether a
// navigation request targets the top frame or a subframe, so its adapter
// reports `unknown`; only the main document's response is known for sure.
enum class NavigationFrame {
    main,
    sub,
    unknown,
};

struct NavigationAction {
    std::optional<std::string> requestURL;
    NavigationType navigationType = NavigationType::other;
    NavigationFrame frame = NavigationFrame::unknown;
    // A server redirect of a request already under way, not a new request.
    bool isRedirect = false;

    bool operator==(const NavigationAction&) const = default;
};

// The response of a request, before its content is shown.
struct NavigationResponse {
    std::optional<std::string> url;
    // The document of the top frame, as opposed to a subframe or a resource.
    bool isMainFrameMainResource = false;
    // The HTTP status the server answered with (none for a non-HTTP response).
    std::optional<int> statusCode;

    bool operator==(const NavigationResponse&) const = default;
};

struct NavigationError {
    // The load was stopped before it completed (a newer load replaced it, the
    // page or the engine stopped it), as opposed to failing on its own.
    bool isCancellation = false;
    std::string localizedDescription;
    // The address whose load failed. The page the view shows may be the one
    // before it, or none before the first load has committed.
    std::optional<std::string> failedURL;
    // The load was stopped because it had not committed within its timeout.
    bool timedOut = false;
    // The load was stopped while a policy decision on it was pending: a
    // response the canvas refused, or a newer load of the frame that cut the
    // decision short (the page's own reload while the canvas heads elsewhere).
    bool interruptedAtPolicyDecision = false;

    bool operator==(const NavigationError&) const = default;
};

enum class NavigationPolicy {
    allow,
    cancel,
};

class CanvasNavigationDelegate {
public:
    CanvasNavigationDelegate() = default;
    CanvasNavigationDelegate(const CanvasNavigationDelegate&) = delete;
    CanvasNavigationDelegate& operator=(const CanvasNavigationDelegate&) = delete;
    virtual ~CanvasNavigationDelegate() = default;

    virtual NavigationPolicy decidePolicy(const NavigationAction& action) = 0;
    virtual NavigationPolicy decideResponsePolicy(const NavigationResponse& response) = 0;
    virtual void didStartProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation) = 0;
    virtual void didReceiveServerRedirectForProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation) = 0;
    virtual void didCommit(std::optional<CanvasNavigationHandle> navigation) = 0;
    virtual void didFinish(std::optional<CanvasNavigationHandle> navigation) = 0;
    virtual void didFail(std::optional<CanvasNavigationHandle> navigation, const NavigationError& error) = 0;
    virtual void didFailProvisionalNavigation(std::optional<CanvasNavigationHandle> navigation,
                                              const NavigationError& error) = 0;
};

inline std::string_view navigationTypeLabel(NavigationType type)
{
    switch (type) {
    case NavigationType::linkActivated:
        return "link";
    case NavigationType::formSubmitted:
        return "formSubmitted";
    case NavigationType::backForward:
        return "backForward";
    case NavigationType::reload:
        return "reload";
    case NavigationType::formResubmitted:
        return "formResubmitted";
    case NavigationType::other:
        return "other";
    }
    return "unknown";
}

} // namespace plivar
