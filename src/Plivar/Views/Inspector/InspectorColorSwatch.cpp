/*
 * Paints a fixed-size colour swatch at a given origin, either filled with its colour or struck
 * through in red when it has none, and outlines it.
 */
#include "Plivar/Views/Inspector/InspectorColorSwatch.hpp"

#include "Plivar/Views/CairoShapes.hpp"

#include <gtkmm/stylecontext.h>

#include <cmath>

namespace plivar {

InspectorColorSwatch::InspectorColorSwatch(std::optional<RGBA> color)
    : ColorSwatchArea(kWidth, kHeight, color)
{
}

void InspectorColorSwatch::drawSwatch(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y)
{
    const auto& fill = color();
    // The rounded clip also covers the border and ends with the restore, so the caller's context
    // comes back unchanged.
    cr->save();
    addRoundedRectangle(cr, x, y, kWidth, kHeight, 4);
    cr->clip();
    if (fill) {
        cr->set_source_rgba(fill->red, fill->green, fill->blue, fill->alpha);
        cr->paint();
    } else {
        cr->set_source_rgba(1, 1, 1, 0.001);
        cr->paint();
        cr->set_source_rgba(1, 0, 0, 0.5);
        cr->set_line_width(1);
        // The line rises from lower left to upper right. Its offsets are fixed numbers, so they
        // need adjusting if kWidth or kHeight changes.
        cr->move_to(x + 2, y + 20);
        cr->line_to(x + 44, y + 2);
        cr->stroke();
    }
    // The border inside the edge: a 1 px stroke on a path inset by half.
    const Gdk::RGBA separator = get_style_context()->get_color();
    cr->set_source_rgba(separator.get_red(), separator.get_green(), separator.get_blue(), 0.15);
    cr->set_line_width(1);
    addRoundedRectangle(cr, x + 0.5, y + 0.5, kWidth - 1, kHeight - 1, 3.5);
    cr->stroke();
    cr->restore();
}

} // namespace plivar
