/*
 * Builds and refreshes the one screen the column shows. `redraw` goes through `redraws_` to
 * `redrawOnce`, which picks the screen from the stores and the preview address, lets `show`
 * replace the widgets if the kind of screen changed, and then feeds in the current values. The
 * widgets are managed by GTK and reached through raw pointers that `clear` resets; the canvas view
 * alone is owned here, because it must be dismantled and detached before the widgets around it go.
 */
#include "Plivar/Views/ContentArea.hpp"

#include "Plivar/Interfaces/MainWindowActions.hpp"
#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Services/PreviewNoticePresentation.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Views/CanvasFrame.hpp"
#include "Plivar/Views/CanvasView.hpp"
#include "Plivar/Views/EmptyStateContent.hpp"
#include "Plivar/Views/PreviewLoadingOverlay.hpp"
#include "Plivar/Views/PreviewNoticeStack.hpp"
#include "Plivar/Views/ProgressScreen.hpp"

#include <glibmm/main.h>

namespace plivar {

namespace {

namespace Presentation = MainWindowPresentation;

// Both progress screens share one ProgressScreen widget, so `show` treats a change between them as
// no change of widgets.
bool isProgress(ContentArea::ContentScreen screen)
{
    return screen == ContentArea::ContentScreen::progress || screen == ContentArea::ContentScreen::progressWithError;
}

} // namespace

ContentArea::ContentArea(MainWindowActions& appState, ProjectSessionStore& projectSession, WindowUIStore& windowUI,
                         std::shared_ptr<ExternalURLOpening> urlOpener)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , appState_(appState)
    , projectSession_(projectSession)
    , windowUI_(windowUI)
    , urlOpener_(urlOpener ? std::move(urlOpener) : std::make_shared<WorkspaceURLOpener>())
{
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("plivar-content-area");
    // Builds the first screen at once. If that is the canvas, the root object is already called
    // from inside this constructor.
    redraw();
}

ContentArea::~ContentArea()
{
    // Set before `dismantle`, which itself reports a debug event; the flag stops that last report
    // here. A mere change of screen leaves the flag off, so there the report does go through.
    tearingDown_ = true;
    if (canvas_)
        canvas_->dismantle();
}

void ContentArea::redraw()
{
    redraws_.run([this] { redrawOnce(); });
}

void ContentArea::redrawOnce()
{
    // Held as a copy for the whole pass, so the choice of screen and the address handed to the
    // canvas agree.
    const auto previewURL = appState_.previewURL();
    const auto screen = Presentation::contentScreen(projectSession_.startupError(), projectSession_.phase(),
                                                    previewURL.has_value());
    // After this the pointers belonging to `screen` are set, which the cases below rely on without
    // checking for null.
    show(screen);

    switch (screen) {
    case ContentScreen::progressWithError:
    case ContentScreen::progress: {
        auto name = Presentation::progressProjectName(projectSession_.projectName());
        const auto phase = Presentation::progressPhase(projectSession_.phase());
        // Dropped unless the screen is the one with the error. Going from progressWithError to
        // progress therefore makes `error` differ from what the kept widget holds, and the update
        // below clears it.
        auto error = screen == ContentScreen::progressWithError ? projectSession_.startupError() : std::nullopt;
        // The screen rebuilds itself on every update; the session changes far
        // more often (startup output) than what it shows.
        if (name != progressScreen_->projectName() || phase != progressScreen_->phase()
            || error != progressScreen_->error())
            progressScreen_->update(std::move(name), phase, std::move(error));
        // Kept out of the comparison above: the activity follows the startup output and is passed
        // on in each redraw, without the full `update`.
        progressScreen_->setActivity(
            Presentation::installActivity(projectSession_.phase(), projectSession_.startupActivityLines()));
        break;
    }
    case ContentScreen::emptyState:
        emptyState_->update(projectSession_.recentProjects());
        break;
    case ContentScreen::canvas:
        redrawCanvasStack(previewURL);
        break;
    }
}

void ContentArea::show(ContentScreen screen)
{
    if (screen_ == screen || (screen_ && isProgress(*screen_) && isProgress(screen))) {
        // Recorded even though the widget is kept, so `screen()` still tells the two progress
        // variants apart.
        screen_ = screen;
        return;
    }
    clear();
    screen_ = screen;

    switch (screen) {
    case ContentScreen::progressWithError:
    case ContentScreen::progress:
        // Created without the error, even for progressWithError; `redrawOnce` compares right after
        // `show` and brings the error in within the same pass.
        progressScreen_ = Gtk::make_managed<ProgressScreen>(
            Presentation::progressProjectName(projectSession_.projectName()),
            Presentation::progressPhase(projectSession_.phase()), std::nullopt,
            [this] { appState_.retryOpenProject(); }, [this] { appState_.openProject(); }, urlOpener_);
        progressScreen_->setRecoveryHandlers([this] { appState_.retryOpenProjectInstallingWithNpm(); },
                                             [this](const std::string& logPath) {
                                                 appState_.performOperationFeedbackAction(OperationFeedback::Action {
                                                     .title = "Open Log",
                                                     .kind = OperationFeedback::Action::OpenFile {.file = logPath},
                                                 });
                                             });
        progressScreen_->setOtherWindowHandlers([this] { appState_.showOtherWindow(); },
                                                [this] { appState_.takeOverProject(); });
        shown_ = progressScreen_;
        break;
    case ContentScreen::emptyState:
        emptyState_ = Gtk::make_managed<EmptyStateContent>(
            projectSession_.recentProjects(),
            EmptyStateContent::Callbacks {
                .onOpenProject = [this] { appState_.openProject(); },
                .onOpenRecentProject = [this](const std::string& path) { appState_.openRecentProject(path); },
            });
        shown_ = emptyState_;
        break;
    case ContentScreen::canvas:
        buildCanvasStack();
        shown_ = canvasStack_;
        break;
    }
    append(*shown_);
}

// Empties the column for the next screen. The canvas is taken out first because `canvas_` owns it,
// while the frame around it is managed by GTK and goes with `shown_`. The resets matter because
// the accessors hand these pointers out.
void ContentArea::clear()
{
    retireCanvas();
    if (shown_)
        remove(*shown_);
    shown_ = nullptr;
    progressScreen_ = nullptr;
    emptyState_ = nullptr;
    canvasStack_ = nullptr;
    noticeStack_ = nullptr;
    canvasLayers_ = nullptr;
    canvasFrame_ = nullptr;
    loadingOverlay_ = nullptr;
}

void ContentArea::buildCanvasStack()
{
    canvasStack_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    canvasStack_->set_name("plivar.content.area");
    canvasStack_->set_hexpand(true);
    canvasStack_->set_vexpand(true);

    noticeStack_ = Gtk::make_managed<PreviewNoticeStack>(PreviewNoticeStack::Callbacks {
        .onFeedbackAction =
            [this](const OperationFeedback::Action& action) { appState_.performOperationFeedbackAction(action); },
        // Also ends the banner's pending auto-dismissal.
        .onDismissFeedback = [this] { windowUI_.dismissOperationFeedback(); },
        .onDismissStandingNotice = [this](const std::string& key) { windowUI_.dismissStandingNotice(key); },
        .onDismissExternalChange = [this] { projectSession_.setExternalChangeFile(std::nullopt); },
    });
    const auto insets = Presentation::noticeStackInsets;
    noticeStack_->set_margin_top(insets.top);
    noticeStack_->set_margin_start(insets.leading);
    noticeStack_->set_margin_bottom(insets.bottom);
    noticeStack_->set_margin_end(insets.trailing);
    // Hidden until `redrawCanvasStack` finds a notice to show, so an empty stack takes no margins
    // above the canvas.
    noticeStack_->set_visible(false);
    // Above the canvas, never over it: pages keep their header, navigation
    // and sign-in buttons at the top, and a notice lying there hides them
    // until it is closed. The page gives the notices their height instead.
    canvasStack_->append(*noticeStack_);

    canvasLayers_ = Gtk::make_managed<Gtk::Overlay>();
    canvasLayers_->set_hexpand(true);
    canvasLayers_->set_vexpand(true);
    canvasStack_->append(*canvasLayers_);

    canvasFrame_ = Gtk::make_managed<CanvasFrame>();
    canvasFrame_->set_hexpand(true);
    canvasFrame_->set_vexpand(true);
    canvasLayers_->set_child(*canvasFrame_);

    loadingOverlay_ = Gtk::make_managed<PreviewLoadingOverlay>(std::string(), std::nullopt);
    // Pointer input falls through to what lies beneath, so showing the overlay during a page load
    // does not block the canvas.
    loadingOverlay_->set_can_target(false);
    loadingOverlay_->set_visible(false);
    canvasLayers_->add_overlay(*loadingOverlay_);

    // Creating the view registers its web view with the root object at once.
    canvas_ = std::make_unique<CanvasView>(
        CanvasView::Callbacks {
            .onBridgeMessage =
                [this](const BridgeMessage& message) {
                    if (!tearingDown_)
                        appState_.handleBridgeMessage(message);
                },
            .onNavigationStateChanged =
                [this](bool isLoading) {
                    if (!tearingDown_)
                        appState_.handleCanvasNavigationStateChange(isLoading);
                },
            .onNavigationDebugEvent =
                [this](const std::string& name, const std::optional<std::string>& detail) {
                    if (!tearingDown_)
                        appState_.handleCanvasNavigationDebugEvent(name, detail);
                },
            .onWebViewCreated =
                [this](WebKitWebView* webView, const std::shared_ptr<CanvasScriptEvaluating>& evaluator) {
                    // Runs inside the CanvasView constructor, while `canvas_` is still null and
                    // the view has no parent, so `canvasView()` is of no use to the root object
                    // here. It comes once, at construction, and needs no teardown check.
                    appState_.setCanvasWebView(webView, evaluator);
                },
            .onNavigationCommitted =
                [this](const std::optional<std::string>& url, CanvasView::NavigationCommitKind kind) {
                    if (!tearingDown_)
                        appState_.handleCanvasNavigationCommitted(url, kind);
                },
            // The root object outlives this area and any evaluation of its canvas.
            .onSlowScriptAnswer = [&appState = appState_](const std::string& scriptHead) {
                appState.noteSlowCanvasScript(scriptHead);
            },
        },
        *urlOpener_);
    canvasFrame_->append(*canvas_);
}

void ContentArea::retireCanvas()
{
    if (!canvas_)
        return;
    // Cut off first: the switch may be running inside one of its own callbacks.
    canvas_->dismantle();
    // The cast is unchecked: the widget the view sits in directly has to be a Gtk::Box, which a
    // change to CanvasFrame must keep.
    if (auto* parent = canvas_->get_parent())
        static_cast<Gtk::Box*>(parent)->remove(*canvas_);
    // Freed on a later turn, once no callback of it is on the stack (with the
    // URL opener it refers to).
    std::shared_ptr<CanvasView> retired(canvas_.release());
    // The empty handler exists only to hold its captures until it has run. They sit in a shared
    // pointer because the slot must be copyable; `release` has already left `canvas_` empty for
    // the next canvas.
    Glib::signal_idle().connect_once([retired, opener = urlOpener_] {});
}

void ContentArea::redrawCanvasStack(const std::optional<std::string>& previewURL)
{
    const auto& feedback = windowUI_.operationFeedback();
    const auto& externalChangeFile = projectSession_.externalChangeFile();
    const auto& standing = windowUI_.standingNotices();
    noticeStack_->update(feedback, standing, externalChangeFile);
    // Hidden when these three inputs yield no notice, which gives the stack's height and margins
    // back to the canvas.
    noticeStack_->set_visible(
        !PreviewNoticePresentation::noticeStack(feedback, standing.size(), externalChangeFile).empty());

    const auto insets = Presentation::canvasInsets(windowUI_.isFullScreenWindow());
    canvasFrame_->set_margin_top(insets.top);
    canvasFrame_->set_margin_start(insets.leading);
    canvasFrame_->set_margin_bottom(insets.bottom);
    canvasFrame_->set_margin_end(insets.trailing);

    // Concealed, not hidden: the page keeps rendering while it loads unseen.
    canvasFrame_->setConcealed(!Presentation::isCanvasInteractive(projectSession_.phase()));

    const auto overlay = Presentation::loadingOverlay(projectSession_.phase(), projectSession_.isPreviewLoading(),
                                                      projectSession_.configuringProgressFraction());
    loadingOverlay_->set_visible(overlay.has_value());
    // Without an overlay the old message and progress stay in the hidden widget; the pass that
    // shows it again replaces them.
    if (overlay)
        loadingOverlay_->update(overlay->message, overlay->progress);

    // Last: a new address starts a navigation, whose callbacks may change the
    // stores and ask for another redraw.
    canvas_->update(previewURL, projectSession_.previewNavigationID(), projectSession_.previewNavigationMode());
}

} // namespace plivar
