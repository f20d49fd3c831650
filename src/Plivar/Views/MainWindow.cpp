#include "Plivar/Views/MainWindow.hpp"

#include "Plivar/Interfaces/MainWindowActions.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/ContentArea.hpp"
#include "Plivar/Views/SidebarSectionSegmentedControl.hpp"
#include "Plivar/Views/StatusBar.hpp"
#include "Plivar/Views/WindowFullscreenObserver.hpp"

#include <adwaita.h>
#include <algorithm>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>
#include <utility>

namespace plivar {

namespace {

namespace Presentation = MainWindowPresentation;

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void replaceChildren(Gtk::Box& box, Gtk::Widget& content)
{
    while (auto* child = box.get_first_child())
        box.remove(*child);
    content.set_hexpand(true);
    content.set_vexpand(true);
    box.append(content);
}

// The sidebar's place in the split view, which gives the sidebar a width of
// its own (at least its minimum) whatever width the window is measured for:
// text that wraps there, as an empty state's explanation does, takes the lines
// of that width. GTK 4.8 measures a wrapped label's height without a width as
// a single line, so the window's minimum height left those lines out and GTK
// complained on every size change that the split view "reports a minimum
// height of 216, but minimum height for width of 1048576 is 232. Expect
// overlapping widgets." Here the height without a width is the height at the
// narrowest width, as it is for any column whose width the window does not set.
class SidebarPlace final : public Gtk::Widget {
public:
    explicit SidebarPlace(Gtk::Widget& child)
        : child_(&child)
    {
        child_->set_parent(*this);
        set_vexpand(true);
        // GTK warns when it finalizes a widget that still holds a child, and
        // the destructor of a widget GTK destroys runs only after that: the
        // child is let go as the widget is destroyed.
        signal_destroy().connect([this] { release(); });
    }
    ~SidebarPlace() override { release(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override
    {
        return child_ ? child_->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
    }

    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override
    {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        if (!child_)
            return;
        child_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        if (orientation != Gtk::Orientation::VERTICAL || forSize >= 0)
            return;
        int narrowest = 0;
        int ignored = 0;
        child_->measure(Gtk::Orientation::HORIZONTAL, -1, narrowest, ignored, ignored, ignored);
        int atNarrowest = 0;
        child_->measure(orientation, narrowest, atNarrowest, ignored, ignored, ignored);
        minimum = std::max(minimum, atNarrowest);
        natural = std::max(natural, minimum);
    }

    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        if (child_)
            child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }

private:
    void release()
    {
        if (child_)
            std::exchange(child_, nullptr)->unparent();
    }

    Gtk::Widget* child_;
};

} // namespace

MainWindow::MainWindow(MainWindowActions& appState,
                       ProjectSessionStore& projectSession,
                       WindowUIStore& windowUI,
                       EngineProcessManager& engineProcess,
                       EngineClient& engineClient,
                       std::shared_ptr<ExternalURLOpening> urlOpener)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , appState_(appState)
    , projectSession_(projectSession)
    , windowUI_(windowUI)
{
    set_name(kAccessibilityIdentifier);
    add_css_class("plivar-main-window");
    set_hexpand(true);
    set_vexpand(true);

    contentArea_ = Gtk::make_managed<ContentArea>(appState_, projectSession_, windowUI_, std::move(urlOpener));
    buildSidebar();
    buildMainColumn();

    statusBar_ = Gtk::make_managed<StatusBar>(engineProcess, engineClient, windowUI_);
    append(*statusBar_);

    fullscreenObserver_ = Gtk::make_managed<WindowFullscreenObserver>(WindowFullscreenObserver::Binding {});
    append(*fullscreenObserver_);

    projectSession_.changed.connect(sigc::mem_fun(*this, &MainWindow::redraw));
    windowUI_.changed.connect(sigc::mem_fun(*this, &MainWindow::redraw));
    appState_.editErrorChanged().connect(sigc::mem_fun(*this, &MainWindow::editErrorChanged));
    // The title and the top edge belong to the window, which is known only
    // once the view is in one.
    signal_realize().connect(sigc::mem_fun(*this, &MainWindow::applyWindowTitle));
    signal_realize().connect(sigc::mem_fun(*this, &MainWindow::watchTopEdge));
    signal_unrealize().connect(sigc::mem_fun(*this, &MainWindow::stopWatchingTopEdge));
    redraw();
}

MainWindow::~MainWindow()
{
    stopWatchingTopEdge();
}

std::string MainWindow::windowTitle() const
{
    return Presentation::windowTitle(projectSession_.projectName());
}

std::string MainWindow::windowSubtitle() const
{
    return Presentation::windowSubtitle(projectSession_.projectDir(), g_get_home_dir());
}

void MainWindow::setSidebarContent(Gtk::Widget& content)
{
    replaceChildren(*sidebarSlot_, content);
}

void MainWindow::setInspectorContent(Gtk::Widget& content)
{
    replaceChildren(*inspectorColumn_, content);
}

namespace {

// A flat libadwaita header bar with `title` in its middle.
GtkWidget* makeHeaderBar(GtkWidget* title)
{
    GtkWidget* header = adw_header_bar_new();
    gtk_widget_add_css_class(header, "flat");
    gtk_widget_add_css_class(header, "plivar-header");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title);
    return header;
}

GtkWidget* makeTitleLabel(Gtk::Label& title)
{
    title.add_css_class("title");
    title.set_single_line_mode(true);
    title.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    title.set_width_chars(5);
    return GTK_WIDGET(title.gobj());
}

} // namespace

void MainWindow::buildSidebar()
{
    sidebarColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    sidebarColumn_->add_css_class("plivar-sidebar");
    sidebarColumn_->set_size_request(Presentation::sidebarMinimumWidth, -1);

    sidebarTitleLabel_ = Gtk::make_managed<Gtk::Label>();
    sidebarHeader_ = makeHeaderBar(makeTitleLabel(*sidebarTitleLabel_));
    // The window's buttons at the trailing edge belong to the main header.
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(sidebarHeader_), FALSE);
    gtk_box_append(sidebarColumn_->gobj(), sidebarHeader_);

    sectionSwitch_ = Gtk::make_managed<SidebarSectionSegmentedControl>(SidebarSectionSegmentedControl::Binding {
        .get = [this] { return windowUI_.sidebarSection(); },
        .set = [this](SidebarSection section) { windowUI_.setSidebarSection(section); },
    });
    sectionSwitch_->add_css_class("plivar-sidebar-switch");
    sectionSwitch_->set_margin_start(14);
    sectionSwitch_->set_margin_end(14);
    sidebarColumn_->append(*sectionSwitch_);

    sidebarSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    sidebarSlot_->set_vexpand(true);
    sidebarColumn_->append(*sidebarSlot_);
}

Gtk::Widget& MainWindow::makeHeaderSlot(HeaderSlot& slot, GtkWidget* header, Gtk::Box& column)
{
    slot.header = header;
    slot.column = &column;
    slot.revealer = Gtk::make_managed<Gtk::Revealer>();
    slot.revealer->set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    slot.revealer->set_valign(Gtk::Align::START);
    slot.revealer->add_css_class("plivar-full-screen-toolbar");
    slot.revealer->set_visible(false);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(column);
    overlay->add_overlay(*slot.revealer);
    return *overlay;
}

void MainWindow::placeHeaders(bool overColumns)
{
    if (overColumns == headersOverColumns_)
        return;
    headersOverColumns_ = overColumns;
    toolbarShown_ = false;
    for (auto* slot : {&sidebarHeaderSlot_, &mainHeaderSlot_}) {
        g_object_ref(slot->header);
        if (overColumns) {
            gtk_box_remove(slot->column->gobj(), slot->header);
            slot->revealer->set_reveal_child(false);
            gtk_revealer_set_child(slot->revealer->gobj(), slot->header);
        } else {
            gtk_revealer_set_child(slot->revealer->gobj(), nullptr);
            gtk_box_prepend(slot->column->gobj(), slot->header);
        }
        g_object_unref(slot->header);
        slot->revealer->set_visible(overColumns);
    }
}

void MainWindow::watchTopEdge()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window || window == edgeWatcherWindow_)
        return;
    stopWatchingTopEdge();
    // On the window itself, in the capture phase: every motion over it is
    // seen, over the canvas's web view too and over whatever frame the
    // window draws around this view, which would otherwise swallow the one
    // motion of a quick flick that reaches the screen's edge.
    edgeWatcher_ = Gtk::EventControllerMotion::create();
    edgeWatcher_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    edgeWatcher_->signal_motion().connect([this](double, double) { pointerMoved(); });
    edgeWatcher_->signal_enter().connect([this](double, double) { pointerMoved(); });
    window->add_controller(edgeWatcher_);
    edgeWatcherWindow_ = window;
}

void MainWindow::stopWatchingTopEdge()
{
    if (edgeWatcherWindow_ && edgeWatcher_)
        edgeWatcherWindow_->remove_controller(edgeWatcher_);
    edgeWatcher_.reset();
    edgeWatcherWindow_ = nullptr;
}

void MainWindow::pointerMoved()
{
    if (!headersOverColumns_ || !edgeWatcher_ || !edgeWatcherWindow_)
        return;
    // Measured from the top of the window's surface, which in full screen is
    // the top of the screen.
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(edgeWatcher_->gobj()));
    double x = 0, y = 0;
    if (!event || !gdk_event_get_position(event, &x, &y))
        return;
    double left = 0, top = 0;
    mainHeaderSlot_.revealer->translate_coordinates(*edgeWatcherWindow_, 0, 0, left, top);
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(edgeWatcherWindow_->gobj()), &surfaceX, &surfaceY);
    const double toolbarBottom = top + surfaceY + gtk_widget_get_height(mainHeaderSlot_.header);
    const bool shown = Presentation::showsFullScreenToolbar(y, toolbarShown_, toolbarBottom);
    if (shown == toolbarShown_)
        return;
    toolbarShown_ = shown;
    for (auto* slot : {&sidebarHeaderSlot_, &mainHeaderSlot_})
        slot->revealer->set_reveal_child(shown);
}

void MainWindow::buildMainColumn()
{
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);

    // The project's name over its folder, each shortened at its end when
    // the header is narrow.
    windowTitle_ = ADW_WINDOW_TITLE(adw_window_title_new("", ""));
    mainHeader_ = makeHeaderBar(GTK_WIDGET(windowTitle_));

    modeToggle_ = Gtk::make_managed<Gtk::ToggleButton>();
    modeToggle_->set_icon_name(std::string(requiredSymbolicIconName("hand.point.up.left")));
    modeToggle_->set_tooltip_text("Interactive Mode");
    modeToggle_->set_name(kModeToggleIdentifier);
    setAccessibleLabel(*modeToggle_, "Interactive Mode");
    modeToggle_->signal_toggled().connect(sigc::mem_fun(*this, &MainWindow::modeToggled));

    inspectorToggle_ = Gtk::make_managed<Gtk::ToggleButton>();
    inspectorToggle_->set_icon_name(std::string(requiredSymbolicIconName("sidebar.trailing")));
    inspectorToggle_->set_tooltip_text("Toggle Inspector");
    inspectorToggle_->set_name(kInspectorToggleIdentifier);
    setAccessibleLabel(*inspectorToggle_, "Toggle Inspector");
    inspectorToggle_->signal_toggled().connect(sigc::mem_fun(*this, &MainWindow::inspectorToggled));

    // Packed from the trailing edge: the mode toggle ends up first.
    adw_header_bar_pack_end(ADW_HEADER_BAR(mainHeader_), GTK_WIDGET(inspectorToggle_->gobj()));
    adw_header_bar_pack_end(ADW_HEADER_BAR(mainHeader_), GTK_WIDGET(modeToggle_->gobj()));
    gtk_box_append(column->gobj(), mainHeader_);

    auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    columns->set_vexpand(true);
    columns->append(*contentArea_);

    inspectorRevealer_ = Gtk::make_managed<Gtk::Revealer>();
    inspectorRevealer_->set_transition_type(Gtk::RevealerTransitionType::SLIDE_LEFT);
    inspectorRevealer_->set_hexpand(false);
    auto* inspectorFrame = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    inspectorFrame->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    inspectorColumn_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    inspectorColumn_->add_css_class("plivar-inspector-column");
    inspectorColumn_->set_size_request(Presentation::inspectorWidth, -1);
    inspectorColumn_->set_hexpand(false);
    inspectorFrame->append(*inspectorColumn_);
    inspectorRevealer_->set_child(*inspectorFrame);
    columns->append(*inspectorRevealer_);
    column->append(*columns);

    split_ = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    split_->set_hexpand(true);
    split_->set_vexpand(true);
    split_->set_resize_start_child(false);
    split_->set_shrink_start_child(false);
    split_->set_resize_end_child(true);
    split_->set_shrink_end_child(false);
    split_->set_start_child(*Gtk::make_managed<SidebarPlace>(makeHeaderSlot(sidebarHeaderSlot_, sidebarHeader_, *sidebarColumn_)));
    split_->set_end_child(makeHeaderSlot(mainHeaderSlot_, mainHeader_, *column));
    split_->set_position(Presentation::sidebarIdealWidth);
    // The user may widen the sidebar, up to its maximum.
    split_->property_position().signal_changed().connect(sigc::mem_fun(*this, &MainWindow::splitMoved));
    append(*split_);
}

void MainWindow::redraw()
{
    redraws_.run([this] { redrawOnce(); });
}

void MainWindow::redrawOnce()
{
    applyWindowTitle();

    const bool fullScreen = windowUI_.isFullScreenWindow();
    placeHeaders(fullScreen);
    const bool sidebarVisible = windowUI_.isSidebarVisible();
    sidebarColumn_->set_visible(sidebarVisible);
    split_->get_start_child()->set_visible(sidebarVisible);
    // Without the sidebar, the window's leading buttons move to the main header.
    adw_header_bar_set_show_start_title_buttons(ADW_HEADER_BAR(mainHeader_), !sidebarVisible);
    const std::string sidebarTitle(Presentation::sidebarTitle(windowUI_.sidebarSection()));
    if (sidebarTitleLabel_->get_text().raw() != sidebarTitle)
        sidebarTitleLabel_->set_text(sidebarTitle);
    sectionSwitch_->set_margin_top(Presentation::sidebarSwitchTopInset(fullScreen));
    sectionSwitch_->update();

    inspectorRevealer_->set_reveal_child(windowUI_.showInspector());
    inspectorColumn_->set_margin_top(Presentation::inspectorTopInset(fullScreen));

    updatingToggles_ = true;
    modeToggle_->set_active(!windowUI_.isEditMode());
    inspectorToggle_->set_active(windowUI_.showInspector());
    updatingToggles_ = false;

    fullscreenObserver_->update(WindowFullscreenObserver::Binding {
        .get = [this] { return windowUI_.isFullScreenWindow(); },
        .set = [this](bool fullScreen) { windowUI_.setFullScreenWindow(fullScreen); },
    });

    contentArea_->redraw();
}

void MainWindow::modeToggled()
{
    if (updatingToggles_)
        return;
    const bool interactive = modeToggle_->get_active();
    // The toggle shows the store's mode, not the press: it turns on only once
    // the root object has left edit mode.
    updatingToggles_ = true;
    modeToggle_->set_active(!windowUI_.isEditMode());
    updatingToggles_ = false;
    appState_.setMode(interactive);
}

void MainWindow::inspectorToggled()
{
    if (updatingToggles_)
        return;
    windowUI_.setShowInspector(inspectorToggle_->get_active());
}

void MainWindow::splitMoved()
{
    if (split_->get_position() > Presentation::sidebarMaximumWidth)
        split_->set_position(Presentation::sidebarMaximumWidth);
}

void MainWindow::editErrorChanged()
{
    appState_.presentPendingEditErrorIfNeeded();
}

void MainWindow::applyWindowTitle()
{
    const auto title = windowTitle();
    if (std::string_view(adw_window_title_get_title(windowTitle_)) != title)
        adw_window_title_set_title(windowTitle_, title.c_str());
    const auto subtitle = windowSubtitle();
    if (std::string_view(adw_window_title_get_subtitle(windowTitle_)) != subtitle)
        adw_window_title_set_subtitle(windowTitle_, subtitle.c_str());
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
        if (window->get_title().raw() != title)
            window->set_title(title);
    }
}

} // namespace plivar
