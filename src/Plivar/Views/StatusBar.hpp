#pragma once
// The thin bar along the bottom of the main window: a divider, then on the
// left whether the engine client is connected (and on which port), on the
// right whether the engine process, which runs the development server, is
// running. Each indicator is a green or red dot and a text.
//
// It observes the engine process manager, the engine client and the window
// UI store: every change of the engine values redraws it, and it is shown
// exactly while `isStatusBarVisible` is true (divider included). It keeps
// no state of its own and has no actions. Its connections are bound to the
// widget (a sigc::trackable), so they end when it is destroyed.

#include "Plivar/Services/StatusBarPresentation.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace plivar {

class EngineClient;
class EngineProcessManager;
class WindowUIStore;

class StatusBar : public Gtk::Box {
public:
    StatusBar(EngineProcessManager& engineProcess, EngineClient& engineClient, WindowUIStore& windowUI);

    // What the bar shows now.
    StatusBarPresentation::Indicator engineIndicator() const;
    StatusBarPresentation::Indicator devServerIndicator() const;

private:
    struct IndicatorWidgets {
        Gtk::Box* dot = nullptr;
        Gtk::Label* label = nullptr;
    };

    static IndicatorWidgets makeIndicator(Gtk::Box& row);
    static void show(const IndicatorWidgets& widgets, const StatusBarPresentation::Indicator& indicator);
    void redraw();
    void followVisibility();

    EngineProcessManager& engineProcess_;
    EngineClient& engineClient_;
    WindowUIStore& windowUI_;
    IndicatorWidgets engine_;
    IndicatorWidgets devServer_;
};

} // namespace plivar
