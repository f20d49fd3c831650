#pragma once
// Stands in for the colour window: records every colour it was shown on,
// counts presentations, and lets a test pick a colour as the user would
// (`pick`) or close the window (`hide`); the application closes it
// the same way.

#include "Plivar/Interfaces/ColorPanel.hpp"

#include <vector>

namespace plivar {

class FakeColorPanel final : public ColorPanel {
public:
    std::vector<RGBA> shownColors;
    bool shown = false;

    bool isShown() const override { return shown; }

    // What the user does in the window.
    void pick(const RGBA& color) { deliver(color); }
    void hide()
    {
        shown = false;
        changed.emit();
    }

private:
    void showColor(const RGBA& color) override
    {
        shownColors.push_back(color);
        shown = true;
    }
    void hideWindow() override { hide(); }
};

} // namespace plivar
