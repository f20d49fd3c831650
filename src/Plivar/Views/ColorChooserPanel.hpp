#pragma once
// The application's colour window (see Interfaces/ColorPanel): a non-modal
// window holding a GTK colour chooser with its alpha control and its editor
// shown, transient for the application's active window. Closing it hides it;
// it is never destroyed, and the next `present` shows it again with its
// position kept. Every change of the chooser's colour is reported to the
// last presenter, once per new colour; the starting colour is set with the
// report blocked.
//
// `ColorChooserPanel::shared()` is the one window of the process (created on
// first use, kept until exit); the inspector and the design-system tab reach
// it through one presenter, `sharedColorPanelController()`. Tests may build
// a window of their own.

#include "Plivar/Interfaces/ColorPanel.hpp"
#include "Plivar/Services/Inspector/InspectorColorPanelController.hpp"

#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <memory>

namespace plivar {

class ColorChooserPanel final : public ColorPanel {
public:
    ColorChooserPanel();
    ~ColorChooserPanel() override;

    static ColorChooserPanel& shared();

    bool isShown() const override;

    // The window and its chooser, for tests.
    Gtk::Window& window() { return *window_; }
    GtkColorChooser* chooser() { return GTK_COLOR_CHOOSER(chooser_); }

private:
    void showColor(const RGBA& color) override;
    void hideWindow() override;
    static void rgbaChanged(GObject* chooser, GParamSpec*, gpointer self);

    std::unique_ptr<Gtk::Window> window_;
    GtkWidget* chooser_ = nullptr;
    gulong rgbaHandler_ = 0;
    // The colour last set or reported.
    GdkRGBA reported_ {};
    bool shown_ = false;
};

// The colour editors' presenter over the shared window.
InspectorColorPanelController& sharedColorPanelController();

} // namespace plivar
