#pragma once
// The colour the class and colour rules work with: four doubles (red, green,
// blue, alpha) in 0...1, always in the sRGB colour space with the sRGB
// transfer function applied. Colours from elsewhere (the colour chooser, the
// canvas) are converted to sRGB before they become an RGBA, so reading the
// components never needs a colour-space check.
//
// DisplayP3Color is the one other space we compute in: the OKLCH editor paints
// previews and slider tracks that sRGB cannot hold. It is a separate type so a
// Display P3 triple can never be mistaken for sRGB; convert it with
// `DesignTokenColorValue::displayP3ToSRGB` before drawing on an sRGB surface.

namespace plivar {

struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    RGBA withAlpha(double newAlpha) const { return { red, green, blue, newAlpha }; }

    // Exact comparison of the four components.
    bool operator==(const RGBA&) const = default;
};

struct DisplayP3Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const DisplayP3Color&) const = default;
};

} // namespace plivar
