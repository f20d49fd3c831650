#pragma once
// Paths the views' custom drawing shares. GTK has no continuous
// ("squircle") corners; circular arcs stand in.

#include <cairomm/context.h>

namespace plivar {

// Adds a closed rounded rectangle as a new sub-path; the radius is limited
// to half the shorter side.
void addRoundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
    double radius);

} // namespace plivar
