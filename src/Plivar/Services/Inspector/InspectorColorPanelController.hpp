#pragma once
// How the inspector's colour editors (background, text, gradient stops,
// border, ring) reach the application's one colour window: `present` shows
// the window on the editor's working colour and makes `onChange` the
// receiver of every later pick, until another editor presents it. The
// design-system tab has its own presenter over the same window; whichever
// presented last receives the picks.
//
// The editor keeps the returned subscription with its editing state, so
// resetting that state or destroying the editor silences the window for it.
// The application's instance is `sharedInspectorColorPanelController()`
// (Views/ColorChooserPanel); tests build one over a fake panel.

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

} // namespace plivar
