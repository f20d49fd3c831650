#pragma once
// How the design-system tab's colour editors reach the application's one
// colour window: `present` shows the window on the editor's working colour
// and makes `onChange` the receiver of every later pick. The inspector has
// its own presenter over the same window; whichever presented last receives
// the picks, and only it.
//
// A row keeps the returned subscription with its editor state, so a row
// that goes (the list is rebuilt, the tab closed) is never reached again.
// The application's instance is `sharedDesignTokenColorPanelController()`
// (Views/ColorChooserPanel); tests build one over a fake panel.

#include "Plivar/Interfaces/ColorPanel.hpp"

namespace plivar {

class DesignTokenColorPanelController {
public:
    explicit DesignTokenColorPanelController(ColorPanel& panel) : panel_(panel) { }

    [[nodiscard]] ColorPanelSubscription present(const RGBA& color, std::function<void(const RGBA&)> onChange)
    {
        return panel_.present(color, std::move(onChange));
    }

    ColorPanel& panel() { return panel_; }

private:
    ColorPanel& panel_;
};

} // namespace plivar
