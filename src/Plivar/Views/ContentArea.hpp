#pragma once
// The main window's content column. From the project session it shows, the
// first that applies:
//   - the progress screen with the error, while a startup error is set;
//   - the progress screen, while a phase before configuring runs;
//   - the empty state with the recent projects, while there is no preview
//     address (also while configuring without one);
//   - the canvas stack: the notices (only while there are any) above the
//     canvas, the canvas in a rounded frame, and the loading overlay over it
//     while the project is being configured or a page loads.
// While configuring, the canvas loads unseen (concealed, still rendering) and
// takes no input under the overlay's progress bar; afterwards it is visible
// and interactive.
//
// The canvas view, and with it the web view, exists only while the canvas
// stack is shown: switching to another screen dismantles it at once (nothing
// it does afterwards reaches the root object) and coming back creates a new
// one, which registers its web view again.
//
// `redraw` reads the stores and the root object's preview address and brings
// the column up to date; the owner calls it on every store change. Reads
// only; the buttons call the root object or clear the dismissed notice in its
// store.

#include "Plivar/Views/RedrawCoalescer.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>

namespace plivar {

class CanvasFrame;
class CanvasView;
class EmptyStateContent;
class ExternalURLOpening;
class MainWindowActions;
class PreviewLoadingOverlay;
class PreviewNoticeStack;
class ProgressScreen;
class ProjectSessionStore;
class WindowUIStore;

class ContentArea : public Gtk::Box {
public:
    using ContentScreen = MainWindowPresentation::ContentScreen;

    ContentArea(MainWindowActions& appState, ProjectSessionStore& projectSession, WindowUIStore& windowUI,
                std::shared_ptr<ExternalURLOpening> urlOpener);
    ~ContentArea() override;

    void redraw();

    std::optional<ContentScreen> screen() const { return screen_; }

    // The parts of the screen shown now; none when not shown.
    ProgressScreen* progressScreen() const { return progressScreen_; }
    EmptyStateContent* emptyState() const { return emptyState_; }
    Gtk::Box* canvasStack() const { return canvasStack_; }
    PreviewNoticeStack* noticeStack() const { return noticeStack_; }
    CanvasFrame* canvasFrame() const { return canvasFrame_; }
    CanvasView* canvasView() const { return canvas_.get(); }
    PreviewLoadingOverlay* loadingOverlay() const { return loadingOverlay_; }

private:
    void redrawOnce();
    void show(ContentScreen screen);
    void clear();
    void buildCanvasStack();
    void retireCanvas();
    void redrawCanvasStack(const std::optional<std::string>& previewURL);

    MainWindowActions& appState_;
    ProjectSessionStore& projectSession_;
    WindowUIStore& windowUI_;
    std::shared_ptr<ExternalURLOpening> urlOpener_;

    RedrawCoalescer redraws_;
    std::optional<ContentScreen> screen_;
    Gtk::Widget* shown_ = nullptr;
    ProgressScreen* progressScreen_ = nullptr;
    EmptyStateContent* emptyState_ = nullptr;
    Gtk::Box* canvasStack_ = nullptr;
    PreviewNoticeStack* noticeStack_ = nullptr;
    Gtk::Overlay* canvasLayers_ = nullptr;
    CanvasFrame* canvasFrame_ = nullptr;
    PreviewLoadingOverlay* loadingOverlay_ = nullptr;
    std::unique_ptr<CanvasView> canvas_;
    // Set while the window is torn down: the canvas's last reports must not
    // reach the root object, whose observers redraw widgets already destroyed.
    bool tearingDown_ = false;
};

} // namespace plivar
