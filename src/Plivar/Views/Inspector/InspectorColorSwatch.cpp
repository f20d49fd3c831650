#include "Plivar/Views/Inspector/InspectorColorSwatch.hpp"

#include <gtkmm/stylecontext.h>

#include <cmath>

namespace plivar {

namespace {

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
    double radius)
{
    const double degrees = M_PI / 180.0;
    cr->begin_new_sub_path();
    cr->arc(x + width - radius, y + radius, radius, -90 * degrees, 0);
    cr->arc(x + width - radius, y + height - radius, radius, 0, 90 * degrees);
    cr->arc(x + radius, y + height - radius, radius, 90 * degrees, 180 * degrees);
    cr->arc(x + radius, y + radius, radius, 180 * degrees, 270 * degrees);
    cr->close_path();
}

} // namespace

InspectorColorSwatch::InspectorColorSwatch(std::optional<RGBA> color)
    : color_(color)
{
    set_content_width(kWidth);
    set_content_height(kHeight);
    set_size_request(kWidth, kHeight);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_draw_func(sigc::mem_fun(*this, &InspectorColorSwatch::draw));
}

void InspectorColorSwatch::setColor(std::optional<RGBA> color)
{
    if (color == color_)
        return;
    color_ = color;
    queue_draw();
}

void InspectorColorSwatch::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    // Centred in whatever the row allocates.
    const double x = (width - kWidth) / 2.0;
    const double y = (height - kHeight) / 2.0;
    cr->save();
    roundedRectangle(cr, x, y, kWidth, kHeight, 4);
    cr->clip();
    if (color_) {
        cr->set_source_rgba(color_->red, color_->green, color_->blue, color_->alpha);
        cr->paint();
    } else {
        cr->set_source_rgba(1, 1, 1, 0.001);
        cr->paint();
        cr->set_source_rgba(1, 0, 0, 0.5);
        cr->set_line_width(1);
        cr->move_to(x + 2, y + 20);
        cr->line_to(x + 44, y + 2);
        cr->stroke();
    }
    // The border inside the edge: a 1 px stroke on a path inset by half.
    const Gdk::RGBA separator = get_style_context()->get_color();
    cr->set_source_rgba(separator.get_red(), separator.get_green(), separator.get_blue(), 0.15);
    cr->set_line_width(1);
    roundedRectangle(cr, x + 0.5, y + 0.5, kWidth - 1, kHeight - 1, 3.5);
    cr->stroke();
    cr->restore();
}

} // namespace plivar
