/*
 * Builds the outline from four corner arcs, with cairo joining them by straight sides.
 */
#include "Plivar/Views/CairoShapes.hpp"

#include <algorithm>
#include <cmath>

namespace plivar {

void addRoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
    double radius)
{
    // A 100 by 20 rectangle with radius 30 gets radius 10; a negative radius becomes 0.
    radius = std::max(0.0, std::min({ radius, width / 2, height / 2 }));
    const double degrees = M_PI / 180.0;
    // Prevents a line from an earlier current point to the first arc.
    cr->begin_new_sub_path();
    cr->arc(x + width - radius, y + radius, radius, -90 * degrees, 0);
    cr->arc(x + width - radius, y + height - radius, radius, 0, 90 * degrees);
    cr->arc(x + radius, y + height - radius, radius, 90 * degrees, 180 * degrees);
    cr->arc(x + radius, y + radius, radius, 180 * degrees, 270 * degrees);
    cr->close_path();
}

} // namespace plivar
