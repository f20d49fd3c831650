#pragma once
// The canvas web view as its navigation coordinator drives it: what it shows,
// loads, history steps and script evaluation, plus the one origin whose
// documents receive the canvas page scripts and may post on the "plivar"
// channel. Platform/WebKitCanvasWebView is the real one; tests use
// Fakes/FakeCanvasWebView.
//
// Loads and history steps return the handle the web view will report the
// resulting navigation under (CanvasNavigationDelegate), or none when it
// cannot tell. Everything runs on the main loop.

#include "Plivar/Interfaces/CanvasNavigationDelegate.hpp"
#include "Plivar/Interfaces/CanvasScriptEvaluating.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace plivar {

class CanvasWebViewDriving {
public:
    CanvasWebViewDriving() = default;
    CanvasWebViewDriving(const CanvasWebViewDriving&) = delete;
    CanvasWebViewDriving& operator=(const CanvasWebViewDriving&) = delete;
    virtual ~CanvasWebViewDriving() = default;

    // The web view's identity in debug details: its address in lower-case
    // hexadecimal without prefix or padding.
    virtual std::string webViewID() const = 0;

    // The page: the URL of the document shown or being loaded; none before the
    // first load.
    virtual std::optional<std::string> currentURL() const = 0;
    virtual std::optional<std::string> backItemURL() const = 0;
    virtual std::optional<std::string> forwardItemURL() const = 0;

    // Starts loading `url` with the default cache policy. A load that has not
    // committed within `timeout` is stopped and fails with a time-out error
    // (not a cancellation).
    virtual std::optional<CanvasNavigationHandle> load(const std::string& url, std::chrono::seconds timeout) = 0;
    virtual std::optional<CanvasNavigationHandle> goBack() = 0;
    virtual std::optional<CanvasNavigationHandle> goForward() = 0;

    // Evaluates a script in the page's world; the completion runs later on the
    // main loop with the value or the page's error message.
    virtual void evaluateJavaScript(const std::string& script, CanvasScriptCompletion completion) = 0;

    // The development server's origin ("http://127.0.0.1:3000"): only its
    // documents get the page scripts, and only messages posted while one of
    // them is shown reach the application. None: no document does.
    virtual void setTrustedOrigin(const std::optional<std::string>& origin) = 0;
};

} // namespace plivar
