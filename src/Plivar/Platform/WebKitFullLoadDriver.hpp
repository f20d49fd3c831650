#pragma once
// The real canvas web view as forced page loads drive it: a native load of
// an address with a time-out, the page's address and its scripts.
//
// It holds the web view weakly and answers as a missing page once the view is
// gone. A load that has not committed within its time-out is stopped; history
// steps and the trusted origin stay the canvas view's own business, so they
// do nothing here. Main loop only.

#include "Plivar/Interfaces/CanvasWebViewDriving.hpp"

#include "Support/Async.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <webkit/webkit.h>

namespace plivar {

class WebKitFullLoadDriver final : public CanvasWebViewDriving {
public:
    // Scripts go to `evaluator` while it exists, and fail once it is gone.
    WebKitFullLoadDriver(WebKitWebView* webView, std::weak_ptr<CanvasScriptEvaluating> evaluator);
    ~WebKitFullLoadDriver() override;

    std::string webViewID() const override;
    std::optional<std::string> currentURL() const override;

    std::optional<std::string> backItemURL() const override { return std::nullopt; }
    std::optional<std::string> forwardItemURL() const override { return std::nullopt; }
    std::optional<CanvasNavigationHandle> goBack() override { return std::nullopt; }
    std::optional<CanvasNavigationHandle> goForward() override { return std::nullopt; }
    void setTrustedOrigin(const std::optional<std::string>&) override {}

    std::optional<CanvasNavigationHandle> load(const std::string& url, std::chrono::seconds timeout) override;
    void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) override;

private:
    WebKitWebView* strongWebView() const;
    void armTimeout(std::chrono::seconds timeout);
    void cancelTimeout();
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);

    mutable GWeakRef webView_;
    std::weak_ptr<CanvasScriptEvaluating> evaluator_;
    gulong loadChangedHandler_ = 0;
    Clock* clock_ = nullptr;
    std::weak_ptr<void> clockLifetime_;
    std::optional<Clock::TimerId> timer_;
    std::shared_ptr<WebKitFullLoadDriver*> lifetime_ = std::make_shared<WebKitFullLoadDriver*>(this);
};

} // namespace plivar
