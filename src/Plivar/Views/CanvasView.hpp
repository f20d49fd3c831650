#pragma once
// The main window's canvas: the WebKit web view showing the development
// server's page, with the canvas page scripts and the "plivar" message
// channel, placed in a box that fills the canvas area.
//
// Construction builds everything and starts no load; `update` applies the
// current inputs (the requested preview URL, its navigation id and mode) and
// is the only place where a new URL starts a navigation (the coordinator
// chooses which kind). `dismantle` (also run by the destructor) reports
// "dismantleNSView", unregisters the message handler, disconnects every
// signal and detaches the coordinator, so nothing the page or WebKit does
// afterwards reaches the application.
//
// The callbacks are fixed at construction (later values are never picked
// up) and must stay callable until the view is destroyed: destruction
// dismantles, which still reports.
//   onBridgeMessage            every message the page runtime posts that decodes
//                              (required), only from the development server's origin
//   onNavigationStateChanged   loading started (true) / a navigation failed (false)
//   onNavigationDebugEvent     navigation debug events, "key=value" details
//   onWebViewCreated           once, right after the web view exists, with the
//                              evaluator the canvas bridge attaches to
//   onNavigationCommitted      a page load finished (or was settled) on a URL
//
// The web view and the box carry the accessibility identifier
// "plivar.canvas.webview" (as widget name) and the labels "Canvas Web View"
// and "Canvas".

#include "Plivar/Canvas/CanvasViewCoordinator.hpp"
#include "Plivar/Models/BridgeMessage.hpp"
#include "Plivar/Models/PreviewNavigationMode.hpp"

#include <gtkmm/box.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plivar {

class CanvasScriptEvaluating;
class ExternalURLOpening;
class WebKitCanvasWebView;

class CanvasView final : public Gtk::Box {
public:
    using Coordinator = CanvasViewCoordinator;
    using NavigationCommitKind = CanvasViewCoordinator::NavigationCommitKind;

    struct Callbacks {
        std::function<void(const BridgeMessage&)> onBridgeMessage;
        Coordinator::StateChangedCallback onNavigationStateChanged;
        Coordinator::DebugEventCallback onNavigationDebugEvent;
        std::function<void(WebKitWebView*, const std::shared_ptr<CanvasScriptEvaluating>&)> onWebViewCreated;
        Coordinator::CommittedCallback onNavigationCommitted;
        // An awaited page script that has not answered for `kSlowScriptAnswer`.
        std::function<void(const std::string& scriptHead)> onSlowScriptAnswer;
    };

    static constexpr std::chrono::seconds kSlowScriptAnswer {20};

    static constexpr const char* kAccessibilityIdentifier = "plivar.canvas.webview";

    // `urlOpener` takes links that leave the development server; it must
    // outlive the view.
    CanvasView(Callbacks callbacks, ExternalURLOpening& urlOpener);
    ~CanvasView() override;
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    void update(const std::optional<std::string>& url, const std::optional<std::string>& navigationID,
                PreviewNavigationMode mode);
    void dismantle();

    WebKitWebView* webView() const;
    std::shared_ptr<CanvasScriptEvaluating> scriptEvaluator() const;
    Coordinator& coordinator() { return *coordinator_; }

private:
    std::unique_ptr<Coordinator> coordinator_;
    std::unique_ptr<WebKitCanvasWebView> canvasWebView_;
    bool dismantled_ = false;
};

} // namespace plivar
