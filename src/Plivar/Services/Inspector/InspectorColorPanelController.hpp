#pragma once
// How a colour editor reaches the application's one colour window: `present`
// shows the window on the editor's working colour and makes `onChange` the
// receiver of every later pick, until another editor presents it. The
// inspector's editors (background, text, gradient stops, border, ring) and
// the design-system tab's token editors share the window and this presenter;
// whichever presented last receives the picks, and only it.
//
// The editor keeps the returned subscription with its editing state, so
// resetting that state or destroying the editor (a new selection, a token
// list rebuilt) silences the window for it. The application's instance is
// `sharedColorPanelController()` (Views/ColorChooserPanel); tests build one
// over a fake panel.

#include "Plivar/Interfaces/ColorPanel.hpp"

namespace plivar {

class InspectorColorPanelController {
public:
    explicit InspectorColorPanelController(ColorPanel& panel) : panel_(panel) { }

    [[nodiscard]] ColorPanelSubscription present(const RGBA& color, std::function<void(const RGBA&)> onChange)
    {
        return panel_.present(color, std::move(onChange));
    }

    ColorPanel& panel() { return panel_; }

private:
    ColorPanel& panel_;
};

// The design-system tab's name for the same presenter.
using DesignTokenColorPanelController = InspectorColorPanelController;

} // namespace plivar
