#pragma once
// A small colour swatch, 46 × 22 px: a rounded rectangle (radius 4) filled
// with the colour and outlined inside its edge in the separator colour. With
// no colour it shows a red diagonal (from near the lower-left to near the
// upper-right corner) on an invisible fill, and the whole rectangle still
// takes clicks.

#include "Plivar/Views/ColorSwatchArea.hpp"

#include <optional>

namespace plivar {

class InspectorColorSwatch : public ColorSwatchArea {
public:
    static constexpr int kWidth = 46;
    static constexpr int kHeight = 22;

    explicit InspectorColorSwatch(std::optional<RGBA> color = std::nullopt);

private:
    void drawSwatch(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y) override;
};

} // namespace plivar
