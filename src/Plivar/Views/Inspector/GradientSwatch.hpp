#pragma once
// A gradient's picture: its stop colours, evenly spaced, along its
// direction ("to-r", "to-br", …; see ColorClassFunctions::gradientEndpoints)
// in a rounded rectangle (radius 4) outlined in the separator colour. A stop
// without a colour, and a gradient without stops, show the control
// background colour.

#include "Plivar/Theme/RGBA.hpp"

#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {

class GradientSwatch : public Gtk::DrawingArea {
public:
    GradientSwatch(int width, int height);

    void show(const std::string& direction, std::vector<std::optional<RGBA>> colors);

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    int width_;
    int height_;
    std::string direction_;
    std::vector<std::optional<RGBA>> colors_;
};

} // namespace plivar
