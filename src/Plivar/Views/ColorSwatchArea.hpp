#pragma once
// The base of the fixed-size colour chips (the inspector rows' swatch, the
// colour editors' preview): a drawing area of one size, centred where it is
// placed, showing an optional colour. It redraws only when the colour
// changes; a subclass draws the chip at the origin it is given.

#include "Plivar/Theme/RGBA.hpp"

#include <gtkmm/drawingarea.h>

#include <optional>

namespace plivar {

class ColorSwatchArea : public Gtk::DrawingArea {
public:
    void setColor(std::optional<RGBA> color);
    const std::optional<RGBA>& color() const { return color_; }

protected:
    ColorSwatchArea(int width, int height, std::optional<RGBA> color);

    // Draws the chip, `swatchWidth()` × `swatchHeight()`, with its top-left
    // corner at (x, y).
    virtual void drawSwatch(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y) = 0;

    int swatchWidth() const { return width_; }
    int swatchHeight() const { return height_; }

private:
    int width_;
    int height_;
    std::optional<RGBA> color_;
};

} // namespace plivar
