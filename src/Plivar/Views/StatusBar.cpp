/*
 * Shows two indicators, the engine at the start and the dev server at the end, and hides or shows
 * itself with the window's setting. Signals from the engine process and client both lead to
 * `redraw`, which computes each indicator afresh from their current state, so nothing is cached
 * here. Visibility has its own path through `followVisibility`.
 */
#include "Plivar/Views/StatusBar.hpp"

#include "Plivar/Engine/EngineClient.hpp"
#include "Plivar/Engine/EngineProcessManager.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"

#include <gtkmm/separator.h>

namespace plivar {

namespace {

} // namespace

StatusBar::StatusBar(EngineProcessManager& engineProcess, EngineClient& engineClient, WindowUIStore& windowUI)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , engineProcess_(engineProcess)
    , engineClient_(engineClient)
    , windowUI_(windowUI)
{
    add_css_class("plivar-status-bar");
    set_hexpand(true);
    set_valign(Gtk::Align::END);

    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("plivar-status-bar-row");
    engine_ = makeIndicator(*row);
    auto* space = Gtk::make_managed<Gtk::Box>();
    // The expanding empty box takes all spare width and so pushes the second indicator to the far
    // end.
    space->set_hexpand(true);
    row->append(*space);
    devServer_ = makeIndicator(*row);
    append(*row);

    // The bar is a sigc++ trackable object, so these `mem_fun` connections end with it and need no
    // disconnecting.
    engineProcess_.changed.connect(sigc::mem_fun(*this, &StatusBar::redraw));
    engineClient_.isConnectedChanged.connect(sigc::mem_fun(*this, &StatusBar::redraw));
    windowUI_.changed.connect(sigc::mem_fun(*this, &StatusBar::followVisibility));
    redraw();
    followVisibility();
}

StatusBarPresentation::Indicator StatusBar::engineIndicator() const
{
    return StatusBarPresentation::engineIndicator(engineClient_.isConnected(), engineProcess_.enginePort());
}

StatusBarPresentation::Indicator StatusBar::devServerIndicator() const
{
    return StatusBarPresentation::devServerIndicator(engineProcess_.isRunning());
}

// Appends a dot and label to `row` and returns plain pointers to them; the widgets belong to the
// row and live as long as it does.
StatusBar::IndicatorWidgets StatusBar::makeIndicator(Gtk::Box& row)
{
    auto* indicator = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    IndicatorWidgets widgets;
    widgets.dot = Gtk::make_managed<Gtk::Box>();
    widgets.dot->add_css_class("plivar-status-dot");
    widgets.dot->set_valign(Gtk::Align::CENTER);
    widgets.label = Gtk::make_managed<Gtk::Label>();
    widgets.label->add_css_class("dim-label");
    indicator->append(*widgets.dot);
    indicator->append(*widgets.label);
    row.append(*indicator);
    return widgets;
}

void StatusBar::show(const IndicatorWidgets& widgets, const StatusBarPresentation::Indicator& indicator)
{
    // The class is removed as well as added, because the same dot is reused for every state.
    if (indicator.isGreen)
        widgets.dot->add_css_class("up");
    else
        widgets.dot->remove_css_class("up");
    widgets.label->set_text(indicator.text);
}

void StatusBar::redraw()
{
    show(engine_, engineIndicator());
    show(devServer_, devServerIndicator());
}

// Hiding stops no signals, so the indicators are already current when the bar is shown again.
void StatusBar::followVisibility()
{
    set_visible(windowUI_.isStatusBarVisible());
}

} // namespace plivar
