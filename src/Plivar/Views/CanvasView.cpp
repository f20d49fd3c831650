/*
 * Places a web view inside a box and ties it to a coordinator that handles its navigation. The
 * constructor creates both, connects them in each direction, and only then hands the web view and
 * script evaluator to the owner. Addresses then flow through `update` to the coordinator until
 * `dismantle` ends the connection, either by an explicit call or from the destructor.
 */
#include "Plivar/Views/CanvasView.hpp"

#include "Plivar/Platform/WebKitCanvasWebView.hpp"
#include "Plivar/Platform/WebKitScriptEvaluator.hpp"

#include <utility>

namespace plivar {

namespace {

void setAccessibleLabel(GtkWidget* widget, const char* label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

} // namespace

// The initialisers move out only the callbacks they name; the slow-answer and created callbacks
// remain usable in the body.
CanvasView::CanvasView(Callbacks callbacks, ExternalURLOpening& urlOpener)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , coordinator_(std::make_unique<Coordinator>(std::move(callbacks.onNavigationStateChanged),
                                                 std::move(callbacks.onNavigationDebugEvent),
                                                 std::move(callbacks.onNavigationCommitted), &urlOpener))
    , canvasWebView_(std::make_unique<WebKitCanvasWebView>(std::move(callbacks.onBridgeMessage)))
{
    GtkWidget* webViewWidget = GTK_WIDGET(canvasWebView_->webView());
    gtk_widget_set_name(webViewWidget, kAccessibilityIdentifier);
    setAccessibleLabel(webViewWidget, "Canvas Web View");
    gtk_widget_set_hexpand(webViewWidget, TRUE);
    gtk_widget_set_vexpand(webViewWidget, TRUE);

    set_name(kAccessibilityIdentifier);
    setAccessibleLabel(GTK_WIDGET(gobj()), "Canvas");
    set_hexpand(true);
    set_vexpand(true);
    gtk_box_append(gobj(), webViewWidget);

    // The coordinator and the web view each need the other, so they are linked after both exist.
    coordinator_->setWebView(canvasWebView_.get());
    canvasWebView_->setNavigationDelegate(coordinator_.get());

    if (callbacks.onSlowScriptAnswer)
        canvasWebView_->scriptEvaluator()->reportSlowAnswers(kSlowScriptAnswer, std::move(callbacks.onSlowScriptAnswer));

    coordinator_->reportHostEvent("makeNSView");
    // Runs last, so the owner receives a web view that is already in the box and has its
    // navigation delegate.
    if (callbacks.onWebViewCreated)
        callbacks.onWebViewCreated(canvasWebView_->webView(), canvasWebView_->scriptEvaluator());
}

CanvasView::~CanvasView()
{
    // Does nothing more if the owner has already dismantled the view.
    dismantle();
}

void CanvasView::update(const std::optional<std::string>& url, const std::optional<std::string>& navigationID,
                        PreviewNavigationMode mode)
{
    // After dismantling, the coordinator has no web view, so late updates are dropped.
    if (dismantled_)
        return;
    coordinator_->update(url, navigationID, mode);
}

void CanvasView::dismantle()
{
    if (dismantled_)
        return;
    // Set before the calls below, so a repeated call made while they run returns at once.
    dismantled_ = true;
    coordinator_->reportHostEvent("dismantleNSView");
    canvasWebView_->dismantle();
    // Cleared last, so the coordinator still has its web view while the event is reported and the
    // web view is dismantled.
    coordinator_->setWebView(nullptr);
}

WebKitWebView* CanvasView::webView() const
{
    return canvasWebView_->webView();
}

std::shared_ptr<CanvasScriptEvaluating> CanvasView::scriptEvaluator() const
{
    return canvasWebView_->scriptEvaluator();
}

} // namespace plivar
